# Start-up of a tiny-model .COM and the machine's one software-interrupt call.
#
# DOS loads the .COM at offset 100h of its segment with CS = DS = ES = SS.
# The start-up makes sure the program owns the whole 64 KiB segment, puts
# the stack at its top, clears .bss (DOS hands out memory as the last
# program left it), runs the constructors of .init_array and calls
# ProgramMain, which never returns. The compiler's 16-bit code uses 32-bit
# registers and addresses, so the upper halves of ESP and of the
# frame registers must be zero: they are set here. Before any of that, in
# 8086 instructions only (from the entry up to StartupChecked), the
# processor check and the check of the segment's room.
#
# The image opens with a jump over the version banner (.version, which
# Com.ld places right after the jump): a DOS tool that reads the .COM as a
# text and stops at Ctrl-Z shows the banner's line and nothing more.
#include "platform/dos/CpuCheck.inc"
        .code16
        .section .start, "ax"
        .globl _start
_start:
        jmp StartBody
        .section .start.body, "ax"
StartBody:
        cld
        CPU_CHECK CPU_FLAGS_ROUND, CPU_SHIFT_PROBE
        movw %cs, %ax
        movw 2, %bx                 # the PSP's first segment past our memory
        subw %ax, %bx
        cmpw $0x1000, %bx
        jae 1f
        movw $NoRoom, %dx
        movb $0x09, %ah
        int $0x21
        movw $0x4CCB, %ax           # exit code 203: no room
        int $0x21
1:
StartupChecked:
        cli
        movl $__stack_top, %esp
        sti
        xorl %ebp, %ebp
        xorl %eax, %eax
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        shrw $2, %cx                # four bytes a step: both ends are aligned
        rep stosl
        movw $__init_array_start, %si
2:
        cmpw $__init_array_end, %si
        jae 3f
        pushw %si
        movl (%si), %eax
        calll *%eax
        popw %si
        addw $4, %si
        jmp 2b
3:
        calll ProgramMain
        movw $0x4CFF, %ax
        int $0x21

NoRoom:
        .ascii "Runtime error 203 at start.\r\n$"

# IntrCall(regs, number): issues software interrupt `number` with the
# registers of the block `regs` (AX, BX, CX, DX, SI, DI, DS, ES, then the
# flags, one word each) and stores the registers and flags the service
# returns there. Each interrupt number has its own INT instruction in the
# table below, so the call is a real software interrupt, never a jump into
# its handler.
        .text
        .globl IntrCall
IntrCall:
        pushal
        pushw %ds
        pushw %es
        movl 40(%esp), %esi         # past the registers kept and the return address
        movzbw 44(%esp), %bx
        movw %bx, %ax
        addw %bx, %bx
        addw %ax, %bx               # three bytes a table entry
        addw $IntrTable, %bx
        movw %bx, %cs:IntrTarget
        movw %si, %cs:IntrBlock
        movw 0(%si), %ax
        movw 2(%si), %bx
        movw 4(%si), %cx
        movw 6(%si), %dx
        movw 10(%si), %di
        pushw 12(%si)
        pushw 14(%si)
        movw 8(%si), %si
        popw %es
        popw %ds
        callw *%cs:IntrTarget
        pushfw
        pushw %bx
        movw %cs:IntrBlock, %bx
        movw %ax, %cs:0(%bx)
        popw %cs:2(%bx)
        popw %cs:16(%bx)
        movw %cx, %cs:4(%bx)
        movw %dx, %cs:6(%bx)
        movw %si, %cs:8(%bx)
        movw %di, %cs:10(%bx)
        movw %ds, %cs:12(%bx)
        movw %es, %cs:14(%bx)
        popw %es
        popw %ds
        popal
        retl

IntrTable:
        .set n, 0
        .rept 256
        .byte 0xCD, n               # INT n
        retw
        .set n, n + 1
        .endr

# The break handlers (INT 1Bh, the BIOS's Ctrl-Break, and INT 23h, DOS's
# Ctrl-C): while break checking is on they note the break, which the next
# console read or write acts on; while it is off they do nothing. Either
# way they return to the interrupted code, which goes on.
        .globl BreakHandler
BreakHandler:
        cmpb $0, %cs:BreakCheckOn
        je 4f
        movb $1, %cs:BreakSeen
4:
        iret

# The critical-error handler (INT 24h). DOS is inside its critical section
# here, so the handler calls nothing: it gives the answer that TakeVectors
# chose (Fail, or Abort before DOS 3) in AL, Abort too where DOS says in AH
# bit 3 that Fail is not allowed (DOS 3.10 on), and keeps every other
# register.
        .globl CriticalHandler
CriticalHandler:
        movb %cs:CriticalAnswer, %al
        cmpb $0, %cs:CriticalFlagsGiven
        je 5f
        testb $0x08, %ah
        jnz 5f
        movb $2, %al
5:
        iret

# The end handler, where the PSP's terminate address points while the door
# runs: DOS comes here after an end it forced (the process is gone, the
# parent's stack is in use, INT 22h-24h are back from the PSP). INT 1Bh and
# INT 22h still point into the door's freed memory: both go back to what
# the door found, and the parent goes on at its own terminate address.
        .globl EndHandler
EndHandler:
        cli
        pushw %ax
        pushw %ds
        xorw %ax, %ax
        movw %ax, %ds
        movw %cs:OldBreakVector, %ax
        movw %ax, 0x1B*4
        movw %cs:OldBreakVector+2, %ax
        movw %ax, 0x1B*4+2
        movw %cs:OldTerminate, %ax
        movw %ax, 0x22*4
        movw %cs:OldTerminate+2, %ax
        movw %ax, 0x22*4+2
        popw %ds
        popw %ax
        sti
        ljmpw *%cs:OldTerminate

        .data
IntrTarget:
        .word 0
IntrBlock:
        .word 0

        .section .note.GNU-stack, "", @progbits
