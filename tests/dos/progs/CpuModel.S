# The start-up's processor check run on the answers of a processor chosen
# by CpuModel (0: 8086/8088, 1: 80186/80188, 2: 80286, 3: 80386): the same
# decision as NODEGLAS.COM's, with FLAGS and the shift count answered as
# that processor would answer them.
#include "platform/dos/CpuCheck.inc"
        .code16

.macro MODEL_FLAGS
        callw ModelFlags
.endm

.macro MODEL_SHIFT
        callw ModelShift
.endm

        .text
        .globl ModelCpuCheck
# Returns when the modelled processor is a 386 or later; else the check
# writes its line and ends the program with exit code 3.
ModelCpuCheck:
        CPU_CHECK MODEL_FLAGS, MODEL_SHIFT
        retl

# AX written to FLAGS, read back into AX: bits 12-15 always set on the
# 8086 and 80186, always clear on the 80286 in real mode, bit 15 always
# clear on the 80386.
ModelFlags:
        cmpb $2, CpuModel
        jb 1f
        je 2f
        andw $0x7FFF, %ax
        retw
1:
        orw $0xF000, %ax
        retw
2:
        andw $0x0FFF, %ax
        retw

# FFh shifted right by 21h places: the 8086 shifts 33 times, the others
# once (the count modulo 32).
ModelShift:
        movb $0x7F, %al
        cmpb $0, CpuModel
        jne 3f
        movb $0, %al
3:
        retw

        .section .note.GNU-stack, "", @progbits
