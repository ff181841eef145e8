// The resident handlers of HOOK.COM: INT 21h functions 5Ch (region lock and
// unlock), 3Fh (read) and 2Bh (set date), and INT 1Ah function 00h (time of
// day), answered or passed on as the block `Hook` scripts them; INT 10h
// function 06h, where the first clear of the whole screen takes a copy of
// the screen as it stood (what a program wrote before it cleared). The
// scripted DOS function meets a critical error (INT 24h) as in DOS, and the
// scripted unlock call raises a break (INT 23h or 1Bh). HookInt23 stands for
// the Ctrl-C handler a BBS leaves: it asks DOS to end the program; HookInt1B
// for DOS's Ctrl-Break handler: DOS raises INT 23h at its next call.
//
// On entry the stack holds IP, CS and FLAGS of the caller; a refusal or a
// grant sets or clears CF in those stacked flags, so IRET hands it back.
#include "HookState.h"

        .code16
        .section .hook, "awx"
        .globl Hook, HookInt21, HookInt1A, HookInt10, HookInt23, HookInt1B

        .p2align 1
Hook:
        .space HS_SIZE
HookScreen:
        .space HOOK_SCREEN_SIZE

#define FIELD(f) %cs:Hook+f

HookInt21:
        cmpw $0, FIELD(HS_BREAK_PENDING)
        je 1f
        movw $0, FIELD(HS_BREAK_PENDING)
        call DosBreak
1:      cmpw $0, FIELD(HS_IN_CRITICAL)
        je 1f
        cmpb $0x0C, %ah
        jbe 1f
        incw FIELD(HS_CRIT_DOS_CALLS)
1:      cmpb $0x4C, %ah
        je Ending
        cmpb FIELD(HS_CRIT_FUNCTION), %ah
        je Critical
Dispatch:
        cmpb $0x5C, %ah
        je Region
        cmpb $0x3F, %ah
        je Read
        cmpb $0x2B, %ah
        je SetDate
Chain21:
        ljmpw *FIELD(HS_OLD21)

Region:
        cmpb $0, %al
        je Lock
        cmpb $1, %al
        je Unlock
        cmpw $HOOK_MAGIC, %bx
        jne Chain21
        cmpb $HOOK_QUERY, %al
        je 1f
        cmpb $HOOK_QUERY_SCREEN, %al
        jne Chain21
        // The queries: the block or the screen copied to ES:DI, at most CX
        // bytes.
1:      pushw %ds
        pushw %si
        pushw %di
        pushw %cx
        pushw %cs
        popw %ds
        movw $Hook, %si
        cmpw $HS_SIZE, %cx
        jbe 2f
        movw $HS_SIZE, %cx
2:      cmpb $HOOK_QUERY, %al
        je 1f
        popw %cx
        pushw %cx
        movw $HookScreen, %si
        cmpw $HOOK_SCREEN_SIZE, %cx
        jbe 1f
        movw $HOOK_SCREEN_SIZE, %cx
1:      cld
        rep movsb
        popw %cx
        popw %di
        popw %si
        popw %ds
        notw %bx
        jmp Granted

// Every lock and unlock is answered here, never by DOS: refused while the
// script says so, granted after; with the script's pass, counted and left
// to DOS.
Lock:
        incw FIELD(HS_LOCK_CALLS)
        movw %dx, FIELD(HS_LOCK_OFFSET)
        movw %cx, FIELD(HS_LOCK_OFFSET+2)
        movw %di, FIELD(HS_LOCK_LENGTH)
        movw %si, FIELD(HS_LOCK_LENGTH+2)
        cmpw $0, FIELD(HS_PASS_REGIONS)
        jne Chain21
        cmpw $0, FIELD(HS_LOCK_LEFT)
        je Granted
        cmpw $HOOK_ALWAYS, FIELD(HS_LOCK_LEFT)
        je 1f
        decw FIELD(HS_LOCK_LEFT)
1:      incw FIELD(HS_LOCKS_REFUSED)
        movw FIELD(HS_LOCK_CODE), %ax
        jmp Refused

Unlock:
        incw FIELD(HS_UNLOCK_CALLS)
        pushw %ax
        movw FIELD(HS_UNLOCK_CALLS), %ax
        cmpw FIELD(HS_BREAK_AT), %ax
        popw %ax
        jne 1f
        call RaiseBreak
1:      cmpw $0, FIELD(HS_PASS_REGIONS)
        jne Chain21
        cmpw $0, FIELD(HS_UNLOCK_LEFT)
        je Granted
        cmpw $HOOK_ALWAYS, FIELD(HS_UNLOCK_LEFT)
        je 1f
        decw FIELD(HS_UNLOCK_LEFT)
1:      incw FIELD(HS_UNLOCKS_REFUSED)
        movw FIELD(HS_UNLOCK_CODE), %ax
        jmp Refused

// A read of the scripted size is refused while refusals are left; every
// other read goes on to DOS untouched.
Read:
        incw FIELD(HS_READ_CALLS)
        cmpw $0, FIELD(HS_READ_LEFT)
        je Chain21
        cmpw $0, FIELD(HS_READ_SIZE)
        je 1f
        cmpw %cx, FIELD(HS_READ_SIZE)
        jne Chain21
1:      cmpw $HOOK_ALWAYS, FIELD(HS_READ_LEFT)
        je 2f
        decw FIELD(HS_READ_LEFT)
2:      incw FIELD(HS_READS_REFUSED)
        movw FIELD(HS_READ_CODE), %ax
        jmp Refused

// DOS answers the set-date call; the hook counts the calls and the dates
// DOS took (AL = 0).
SetDate:
        incw FIELD(HS_DATE_SET_CALLS)
        pushfw
        lcallw *FIELD(HS_OLD21)
        cmpb $0, %al
        jne 1f
        incw FIELD(HS_DATES_SET)
1:      iret

// With the script's cli, the answer clears IF in the stacked flags too: the
// caller goes on with interrupts off, as after some resident programs.
Granted:
        pushw %bp
        movw %sp, %bp
        andw $0xFFFE, 6(%bp)
        jmp 1f

Refused:
        pushw %bp
        movw %sp, %bp
        orw $1, 6(%bp)
1:      cmpw $0, FIELD(HS_ANSWER_CLI)
        je 2f
        andw $0xFDFF, 6(%bp)
2:      popw %bp
        iret

// The end of a program: the hook notes its PSP, then DOS ends it.
Ending:
        pushw %ax
        pushw %bx
        movb $0x62, %ah
        pushfw
        lcallw *FIELD(HS_OLD21)
        movw %bx, FIELD(HS_ENDED_PSP)
        popw %bx
        popw %ax
        jmp Chain21

// A critical error on the scripted call, raised as DOS raises it: AH the
// kind (bit 0 clear: a read; bits 1-2: directory 2, data 3; from DOS 3.10
// on bits 3-5: fail, retry and ignore allowed, fail unless the script
// forbids it), AL the drive (2: C:), DI the error code, BP:SI a device
// header. The answer is applied as DOS applies it: ignore lets the call go
// on to DOS, retry raises the error again while errors are left, abort ends
// the program (AH = 4Ch, code 0), fail returns carry with code 83 (an abort
// before DOS 3 or where fail is not allowed).
Critical:
        cmpw $0, FIELD(HS_CRIT_LEFT)
        je Dispatch
        cmpb $0x3F, %ah
        jne 1f
        cmpw $0, FIELD(HS_CRIT_SIZE)
        je 1f
        cmpw %cx, FIELD(HS_CRIT_SIZE)
        jne Dispatch
1:      pushw %ax
Raise:
        cmpw $HOOK_ALWAYS, FIELD(HS_CRIT_LEFT)
        je 1f
        decw FIELD(HS_CRIT_LEFT)
1:      incw FIELD(HS_CRIT_RAISED)
        pushw %bx
        pushw %cx
        pushw %dx
        pushw %si
        pushw %di
        pushw %bp
        pushw %ds
        pushw %es
        movb $0x04, %ah
        cmpb $0x3F, FIELD(HS_CRIT_FUNCTION)
        jne 1f
        movb $0x06, %ah
1:      cmpw $0x030A, FIELD(HS_DOS_VERSION)
        jb 1f
        orb $0x30, %ah
        cmpw $0, FIELD(HS_CRIT_NO_FAIL)
        jne 1f
        orb $0x08, %ah
1:      movb $2, %al
        movw FIELD(HS_CRIT_CODE), %di
        movw %cs, %bp
        movw $FakeDevice, %si
        movw $1, FIELD(HS_IN_CRITICAL)
        int $0x24
        movw $0, FIELD(HS_IN_CRITICAL)
        // Every register but AX as it was given: the ones the hook set,
        // and the rest as the caller had them (saved below, 8 words up).
        pushw %es
        pushw %ds
        pushw %bp
        pushw %di
        pushw %si
        pushw %dx
        pushw %cx
        pushw %bx
        movw %sp, %bp
        movw 0(%bp), %bx
        cmpw 30(%bp), %bx
        jne 2f
        movw 2(%bp), %bx
        cmpw 28(%bp), %bx
        jne 2f
        movw 4(%bp), %bx
        cmpw 26(%bp), %bx
        jne 2f
        cmpw $FakeDevice, 6(%bp)
        jne 2f
        movw 8(%bp), %bx
        cmpw FIELD(HS_CRIT_CODE), %bx
        jne 2f
        movw %cs, %bx
        cmpw %bx, 10(%bp)
        jne 2f
        movw 12(%bp), %bx
        cmpw 18(%bp), %bx
        jne 2f
        movw 14(%bp), %bx
        cmpw 16(%bp), %bx
        jne 2f
        cmpb $3, %al
        jbe 3f
2:      incw FIELD(HS_CRIT_CLOBBERED)
3:      addw $16, %sp
        popw %es
        popw %ds
        popw %bp
        popw %di
        popw %si
        popw %dx
        popw %cx
        popw %bx
        cmpb $3, %al
        ja CritAbort
        pushw %bx
        movzbw %al, %bx
        addw %bx, %bx
        incw %cs:Hook+HS_CRIT_ANSWERS(%bx)
        popw %bx
        cmpb $0, %al
        je CritIgnore
        cmpb $1, %al
        je CritRetry
        cmpb $2, %al
        je CritAbort
        cmpw $0x0300, FIELD(HS_DOS_VERSION)
        jb CritAbort
        cmpw $0x030A, FIELD(HS_DOS_VERSION)
        jb 1f
        cmpw $0, FIELD(HS_CRIT_NO_FAIL)
        jne CritAbort
1:      popw %ax
        movw $83, %ax
        jmp Refused
CritRetry:
        cmpw $0, FIELD(HS_CRIT_LEFT)
        jne Raise
CritIgnore:
        popw %ax
        jmp Dispatch
CritAbort:
        popw %ax
        movw $0x4C00, %ax
        int $0x21

// A block device header: no next driver, attribute 0 (a block device), one unit.
        .p2align 1
FakeDevice:
        .word 0xFFFF, 0xFFFF, 0x0000, 0, 0
        .byte 1
        .space 7

// The scripted break. Ctrl-Break: the BIOS's INT 1Bh. Ctrl-C: INT 23h as DOS
// issues it when it sees the key; a handler that returns by RETF with carry
// set asks DOS to end the program, which it does with code 0.
RaiseBreak:
        incw FIELD(HS_BREAKS_RAISED)
        cmpw $0x1B, FIELD(HS_BREAK_VECTOR)
        jne DosBreak
        int $0x1B
        ret
DosBreak:
        pushw %ax
        pushw %bp
        movw %sp, %bp
        clc
        int $0x23
        jc 2f
3:      movw %bp, %sp
        popw %bp
        popw %ax
        ret
2:      cmpw %sp, %bp
        je 3b
        movw $0x4C00, %ax
        int $0x21

HookInt23:
        stc
        lret

HookInt1B:
        movw $1, FIELD(HS_BREAK_PENDING)
        iret

// The time of day comes from the BIOS; the scripted reading reports the
// midnight flag on top of it.
HookInt1A:
        cmpb $0, %ah
        je 1f
        ljmpw *FIELD(HS_OLD1A)
1:      pushfw
        lcallw *FIELD(HS_OLD1A)
        addw $1, FIELD(HS_CLOCK_READINGS)
        adcw $0, FIELD(HS_CLOCK_READINGS+2)
        cmpw $0, FIELD(HS_MIDNIGHT_AT)
        je 2f
        pushw %ax
        movw FIELD(HS_CLOCK_READINGS), %ax
        cmpw FIELD(HS_MIDNIGHT_AT), %ax
        popw %ax
        jne 2f
        movw $0, FIELD(HS_MIDNIGHT_AT)
        movb $1, %al
        incw FIELD(HS_MIDNIGHTS)
2:      iret

// AX = 0600h clears the whole window given; the first time, the screen of
// page 0 and its cursor are copied first.
HookInt10:
        cmpw $0x0600, %ax
        jne 1f
        cmpw $0, FIELD(HS_SNAPPED)
        jne 1f
        movw $1, FIELD(HS_SNAPPED)
        pushw %ds
        pushw %es
        pushw %si
        pushw %di
        pushw %cx
        pushw %cs
        popw %es
        movw $0xB800, %si
        movw %si, %ds
        xorw %si, %si
        movw $HookScreen, %di
        movw $2000, %cx
        cld
        rep movsw
        movw $0x40, %si
        movw %si, %ds
        movw 0x50, %cx          // page 0: column, then row
        movb %ch, %es:(%di)
        movb %cl, %es:1(%di)
        popw %cx
        popw %di
        popw %si
        popw %es
        popw %ds
1:      ljmpw *FIELD(HS_OLD10)
