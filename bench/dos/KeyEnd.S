// The resident INT 16h handler of KEYEND.COM. The first key check or key
// read (AH = 00h, 01h, 10h, 11h) notes the BIOS tick; the first one at least
// KeyEndTicks ticks later ends the program that made it, as if it had ended
// itself with code 0. Every call goes on to the BIOS until then, and all of
// them after.
        .code16
        .section .hook, "awx"
        .globl KeyEndInt16, KeyEndOld16, KeyEndTicks

KeyEndInt16:
        cmpb $2, %cs:State
        je 2f
        testb $0xEE, %ah     // AH is 00h, 01h, 10h or 11h
        jnz 2f
        pushw %ax
        pushw %ds
        movw $0x40, %ax
        movw %ax, %ds
        movw 0x6C, %ax
        popw %ds
        cmpb $0, %cs:State
        jne 3f
        movb $1, %cs:State
        movw %ax, %cs:Started
3:      subw %cs:Started, %ax
        cmpw %cs:KeyEndTicks, %ax
        popw %ax
        jb 2f
        movb $2, %cs:State
        sti
        movw $0x4C00, %ax
        int $0x21
2:      ljmpw *%cs:KeyEndOld16

        .p2align 1
KeyEndOld16:  .long 0
KeyEndTicks:  .word 0
Started:      .word 0
State:        .byte 0   // 0 no key call yet, 1 counting, 2 the program was ended
