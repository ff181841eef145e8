// The resident handlers of HOOK.COM: INT 21h functions 5Ch (region lock and
// unlock), 3Fh (read) and 2Bh (set date), and INT 1Ah function 00h (time of
// day), answered or passed on as the block `Hook` scripts them; INT 10h
// function 06h, where the first clear of the whole screen takes a copy of
// the screen as it stood (what a program wrote before it cleared).
//
// On entry the stack holds IP, CS and FLAGS of the caller; a refusal or a
// grant sets or clears CF in those stacked flags, so IRET hands it back.
#include "HookState.h"

        .code16
        .section .hook, "awx"
        .globl Hook, HookInt21, HookInt1A, HookInt10

        .p2align 1
Hook:
        .space HS_SIZE
HookScreen:
        .space HOOK_SCREEN_SIZE

#define FIELD(f) %cs:Hook+f

HookInt21:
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
// script says so, granted after.
Lock:
        incw FIELD(HS_LOCK_CALLS)
        movw %dx, FIELD(HS_LOCK_OFFSET)
        movw %cx, FIELD(HS_LOCK_OFFSET+2)
        movw %di, FIELD(HS_LOCK_LENGTH)
        movw %si, FIELD(HS_LOCK_LENGTH+2)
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

Granted:
        pushw %bp
        movw %sp, %bp
        andw $0xFFFE, 6(%bp)
        popw %bp
        iret

Refused:
        pushw %bp
        movw %sp, %bp
        orw $1, 6(%bp)
        popw %bp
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
