// Start-up of the test programs: DOS has set CS = DS = ES = SS to the PSP and
// the stack at the top of the segment. Clears .bss, runs main, ends with its
// result as the exit code.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        // The compiler's code addresses the stack through ESP and EBP.
        movzwl %sp, %esp
        xorl %ebp, %ebp
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        xorb %al, %al
        rep stosb
        calll main
        movb $0x4C, %ah
        int $0x21
