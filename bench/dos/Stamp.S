// The clock of the DOS benchmarks and the key-read hook of STAMP.COM.
//
// StampNow: EAX = the BIOS tick count's low word in the high half and the
// timer chip's count since that tick in the low half, in units of
// 1/1193182 s. Channel 0 must run in mode 2 (StampClockStart), where the
// count falls by one a unit. Changes EAX only.
        .code16
        .text
        .globl StampNow, StampClockStart, StampClockStop, StampInt16, StampInt10, StampExec
        .globl StampOld16, StampOld10, StampAt, StampArmed, StampClearAt, StampClearArmed
        .globl StampCalls, StampClearCalls, StampCounting

StampNow:
        pushw %ds
        pushw %bx
        pushw %dx
        movw $0x40, %ax
        movw %ax, %ds
1:      movw 0x6C, %bx
        movb $0x00, %al      // latch channel 0
        outb %al, $0x43
        inb $0x40, %al
        movb %al, %dl
        inb $0x40, %al
        movb %al, %dh
        cmpw 0x6C, %bx       // a tick between: read again
        jne 1b
        negw %dx             // units since the tick (65536 - count)
        movw %bx, %ax
        shll $16, %eax
        movw %dx, %ax
        popw %dx
        popw %bx
        popw %ds
        retl

// Channel 0 in mode 2 with the BIOS divisor (65536), so the tick rate stays.
StampClockStart:
        movb $0x34, %al
        jmp 1f
// Back to mode 3, the BIOS's own.
StampClockStop:
        movb $0x36, %al
1:      cli
        outb %al, $0x43
        xorb %al, %al
        outb %al, $0x40
        outb %al, $0x40
        sti
        retl

// While armed, the first key read or key check (AH = 00h, 01h, 10h, 11h)
// takes the time into StampAt and ends the program that made it, as if it
// had ended itself with code 0.
StampInt16:
        cmpb $0, %cs:StampArmed
        je 2f
        cmpb $0x00, %ah
        je 1f
        cmpb $0x01, %ah
        je 1f
        cmpb $0x10, %ah
        je 1f
        cmpb $0x11, %ah
        jne 2f
1:      calll StampNow
        movl %eax, %cs:StampAt
        movb $0, %cs:StampArmed
        sti
        movw $0x4C00, %ax
        int $0x21
2:      ljmpw *%cs:StampOld16

// While armed, the first clear of the whole screen (INT 10h AX = 0600h)
// takes the time into StampClearAt. In the run that counts (StampCounting),
// every call up to the key read is counted in StampCalls and those before
// the clear in StampClearCalls; in the others the clear puts the BIOS's
// vector back, so that the calls after it, the ones measured, go straight
// to the BIOS (STAMP hooks the vector again for each run). The call goes on
// to the BIOS.
StampInt10:
        cmpb $0, %cs:StampCounting
        je 2f
        cmpb $0, %cs:StampArmed
        je 1f
        addl $1, %cs:StampCalls
2:      cmpb $0, %cs:StampClearArmed
        je 1f
        cmpw $0x0600, %ax
        jne 1f
        pushl %eax
        calll StampNow
        movl %eax, %cs:StampClearAt
        movl %cs:StampCalls, %eax
        decl %eax
        movl %eax, %cs:StampClearCalls
        cmpb $0, %cs:StampCounting
        jne 3f
        pushw %ds
        xorw %ax, %ax
        movw %ax, %ds
        movl %cs:StampOld10, %eax
        cli
        movl %eax, 0x40
        sti
        popw %ds
3:      popl %eax
        movb $0, %cs:StampClearArmed
1:      ljmpw *%cs:StampOld10

// StampExec(name, block): DOS EXEC (4B00h) with DS:DX = name, ES:BX = the
// parameter block; every register but CS:IP may come back changed, so they
// are all kept here. Returns AX: 0 or the DOS error code.
StampExec:
        pushl %ebp
        movl %esp, %ebp
        pushal
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        movl 8(%ebp), %edx
        movl 12(%ebp), %ebx
        movw %ss, %cs:SavedSs
        movw %sp, %cs:SavedSp
        movw $0x4B00, %ax
        int $0x21
        cli
        movw %cs:SavedSs, %ss
        movzwl %cs:SavedSp, %esp
        sti
        jc 1f
        xorw %ax, %ax
1:      movw %ax, %cs:ExecResult
        popw %gs
        popw %fs
        popw %es
        popw %ds
        popal
        movzwl %cs:ExecResult, %eax
        popl %ebp
        retl

        .data
        .p2align 2
StampOld16:  .long 0
StampOld10:  .long 0
StampAt:     .long 0
StampClearAt: .long 0
StampCalls:  .long 0
StampClearCalls: .long 0
SavedSs:     .word 0
SavedSp:     .word 0
ExecResult:  .word 0
StampArmed:  .byte 0
StampClearArmed: .byte 0
StampCounting: .byte 0
