// The resident handler of GARBLE.COM: every INT 10h goes on to the BIOS,
// and what comes back is what the service returns and nothing more. Every
// general register but SP is changed: the high halves of all of them, ESI,
// EDI and EBP whole, and the low words (or bytes) of AX, BX, CX and DX that
// the function asked for (AH) does not return, as the table GarbleKeep says
// (set up by Garble.cpp); the arithmetic flags in the flags handed back are
// turned over. The garbage changes from call to call. The segment registers
// and SP are left alone. The handler keeps what it needs in memory of its
// own, so a call made from inside the BIOS would overwrite it: the BIOS's
// own calls do not come through the vector.
#include "GarbleState.h"

        .code16
        .section .hook, "awx"
        .globl GarbleInt10, GarbleKeep, GarbleOld10, GarbleCalls, GarbleSignature

        .p2align 2
GarbleSignature:
        .ascii GARBLE_SIGNATURE
GarbleCalls:
        .long 0
GarbleOld10:
        .long 0
Returned:                       // EAX, EBX, ECX, EDX and EBP as the BIOS left them
        .long 0, 0, 0, 0, 0
Given:
        .word 0
Keep:
        .byte 0
GarbleKeep:
        .space 256

// KEEP bit, from, register: the register as the BIOS returned it (kept at
// `from`) when the function's table entry has the bit.
        .macro KEEP bit, from, reg
        testb $\bit, %cs:Keep
        jz 1f
        mov %cs:\from, \reg
1:
        .endm

GarbleInt10:
        movw %ax, %cs:Given
        pushfw
        lcallw *%cs:GarbleOld10
        movl %eax, %cs:Returned
        movl %ebx, %cs:Returned+4
        movl %ecx, %cs:Returned+8
        movl %edx, %cs:Returned+12
        movl %ebp, %cs:Returned+16
        movzbw %cs:Given+1, %bx
        movb %cs:GarbleKeep(%bx), %bl
        movb %bl, %cs:Keep
        addl $1, %cs:GarbleCalls
        movl %cs:GarbleCalls, %esi
        imull $0x9E3779B1, %esi, %esi
        // A garbage value of its own in each register.
        movl %esi, %eax
        roll $3, %eax
        movl %esi, %ebx
        roll $9, %ebx
        movl %esi, %ecx
        roll $11, %ecx
        movl %esi, %edx
        roll $17, %edx
        movl %esi, %ebp
        roll $13, %ebp
        movl %esi, %edi
        roll $21, %edi
        roll $1, %esi
        // Then what the service returns.
        KEEP GARBLE_KEEP_AX, Returned, %ax
        KEEP GARBLE_KEEP_BH, Returned+5, %bh
        KEEP GARBLE_KEEP_BL, Returned+4, %bl
        KEEP GARBLE_KEEP_CX, Returned+8, %cx
        KEEP GARBLE_KEEP_DX, Returned+12, %dx
        KEEP GARBLE_KEEP_BP, Returned+16, %bp
        // The caller's flags as the BIOS handed them back, their arithmetic
        // ones turned over (IRET takes them from the stack).
        pushw %bp
        movw %sp, %bp
        xorw $0x08D5, 6(%bp)
        popw %bp
        iret

// GarbleProbe(block): INT 10h with EAX, EBX, ECX, EDX, ESI, EDI and EBP
// from the block (seven doublewords), and everything that comes back
// stored there, then DS and ES (a word each). Every register of the caller
// is kept.
        .text
        .globl GarbleProbe
GarbleProbe:
        pushal
        pushw %ds
        pushw %es
        movw %sp, %bp
        movw 40(%bp), %bx               // past the registers kept and the return address
        movw %bx, %cs:ProbeBlock
        movl %cs:0(%bx), %eax
        movl %cs:8(%bx), %ecx
        movl %cs:12(%bx), %edx
        movl %cs:16(%bx), %esi
        movl %cs:20(%bx), %edi
        movl %cs:24(%bx), %ebp
        movl %cs:4(%bx), %ebx
        int $0x10
        pushl %ebx
        movw %cs:ProbeBlock, %bx
        movl %eax, %cs:0(%bx)
        popl %cs:4(%bx)
        movl %ecx, %cs:8(%bx)
        movl %edx, %cs:12(%bx)
        movl %esi, %cs:16(%bx)
        movl %edi, %cs:20(%bx)
        movl %ebp, %cs:24(%bx)
        movw %ds, %cs:28(%bx)
        movw %es, %cs:30(%bx)
        popw %es
        popw %ds
        popal
        retl

        .data
ProbeBlock:
        .word 0
