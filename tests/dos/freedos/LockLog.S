// The resident INT 21h handler of LOCKLOG.COM: every region lock and unlock
// (function 5Ch, AL 0 or 1) goes on to DOS, and DOS's answer is written to
// the debug port E9h as one line, with the low word of the BIOS tick count
// at the answer (all numbers in hex):
//     5C al=00 at=00000000 len=0000000C cf=1 ax=0021 tick=04D2
// Every other call goes on to DOS untouched. The caller gets DOS's flags
// and registers back as DOS gave them.
        .code16
        .section .hook, "awx"
        .globl LockLogInt21, LockLogOld21

LockLogInt21:
        cmpb $0x5C, %ah
        jne 1f
        cmpb $1, %al
        jbe Region
1:      ljmpw *%cs:LockLogOld21

Region:
        movb %al, %cs:Function
        movw %cx, %cs:AtHigh
        movw %dx, %cs:AtLow
        movw %si, %cs:LenHigh
        movw %di, %cs:LenLow
        pushf
        lcallw *%cs:LockLogOld21
        // DOS's answer: AX and the flags, kept as they are for the caller.
        pushf
        popw %cs:Answer
        pushw %ax
        pushw %bx
        pushw %dx
        pushw %ds
        movw %ax, %bx
        pushw %cs
        popw %ds
        movw $Head, %dx
        call Text
        movb Function, %al
        call Hex8
        movw $At, %dx
        call Text
        movw AtHigh, %ax
        call Hex16
        movw AtLow, %ax
        call Hex16
        movw $Len, %dx
        call Text
        movw LenHigh, %ax
        call Hex16
        movw LenLow, %ax
        call Hex16
        movw $Cf, %dx
        call Text
        movb $'0', %al
        testb $1, Answer
        jz 2f
        movb $'1', %al
2:      outb %al, $0xE9
        movw $Ax, %dx
        call Text
        movw %bx, %ax
        call Hex16
        movw $Tick, %dx
        call Text
        pushw %es
        movw $0x40, %ax
        movw %ax, %es
        movw %es:0x6C, %ax
        popw %es
        call Hex16
        movb $10, %al
        outb %al, $0xE9
        popw %ds
        popw %dx
        popw %bx
        popw %ax
        pushw %cs:Answer
        popf
        // Back to the caller with DOS's flags, not those it called with.
        lretw $2

// The zero-ended text at DS:DX to the port.
Text:
        pushw %si
        movw %dx, %si
3:      lodsb
        testb %al, %al
        jz 4f
        outb %al, $0xE9
        jmp 3b
4:      popw %si
        ret

Hex16:
        pushw %ax
        movb %ah, %al
        call Hex8
        popw %ax
Hex8:
        pushw %ax
        shrb $4, %al
        call Digit
        popw %ax
Digit:
        pushw %ax
        andb $15, %al
        addb $'0', %al
        cmpb $'9', %al
        jbe 5f
        addb $7, %al
5:      outb %al, $0xE9
        popw %ax
        ret

        .p2align 1
LockLogOld21: .long 0
Answer:  .word 0
AtHigh:  .word 0
AtLow:   .word 0
LenHigh: .word 0
LenLow:  .word 0
Function: .byte 0
Head:    .asciz "5C al="
At:      .asciz " at="
Len:     .asciz " len="
Cf:      .asciz " cf="
Ax:      .asciz " ax="
Tick:    .asciz " tick="
