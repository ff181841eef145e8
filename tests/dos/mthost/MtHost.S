// The resident handlers of MTHOST.COM. They answer the multitasker checks
// as the host of the block's Kind would and count every check and every
// time-slice release, by phase of the door's run; everything else goes on
// to the handler that was there before, so HOOK.COM can sit behind them.
//
// On entry the stack holds IP, CS and FLAGS of the caller.
#include "MtState.h"

        .code16
        .section .hook, "awx"
        .globl Mt, MtInt21, MtInt2F, MtInt15, MtInt28, MtInt1A, MtInt16

        .p2align 2
Mt:
        .space MT_SIZE

#define F(f) %cs:Mt+f
// A doubleword count one up.
#define COUNT(f) addw $1, F(f); adcw $0, F(f)+2
// The count of the current phase one up; none after the door's end.
#define BUMP(f) pushw %bx; movw F(MT_PHASE), %bx; cmpw $MT_PHASES, %bx; jae 9f; shlw $2, %bx; \
        addw $1, %cs:Mt+f(%bx); adcw $0, %cs:Mt+f+2(%bx); 9: popw %bx
// A release call, for the pass accounting of the pauses.
#define RELEASED incw F(MT_SINCE_READING)
// The BIOS tick count's low word into AX.
#define TICK pushw %ds; movw $0x40, %ax; movw %ax, %ds; movw 0x6C, %ax; popw %ds

// ------------------------------------------------------------------ INT 21h
MtInt21:
        cmpb $0x5C, %ah
        je Fn5C
        cmpw $0x2B01, %ax
        je Fn2B
        cmpb $0x30, %ah
        je Fn30
        cmpb $0xE4, %ah
        je FnE4
        cmpb $0xEA, %ah
        je FnEA
        cmpw $0xEE01, %ax
        je FnEE
        cmpb $0x4C, %ah
        je Fn4C
Chain21:
        ljmpw *F(MT_OLD21)

Fn5C:
        cmpb $0, %al
        je Lock
        cmpb $(MT_QUERY & 0xFF), %al
        jne Chain21
        cmpw $MT_MAGIC, %bx
        jne Chain21
        // The query: the block to ES:DI, at most CX bytes.
        pushw %ds
        pushw %si
        pushw %di
        pushw %cx
        pushw %cs
        popw %ds
        movw $Mt, %si
        cmpw $MT_SIZE, %cx
        jbe 1f
        movw $MT_SIZE, %cx
1:      cld
        rep movsb
        popw %cx
        popw %di
        popw %si
        popw %ds
        notw %bx
        pushw %bp
        movw %sp, %bp
        andw $0xFFFE, 6(%bp)
        popw %bp
        iret

// A lock call starts the next attempt: the gap since the last one, in
// ticks, and a new pause for the pass accounting.
Lock:
        cmpw $0, F(MT_PHASE)
        jne Chain21
        pushw %ax
        pushw %dx
        COUNT(MT_LOCKS)
        movw $0, F(MT_IN_PAUSE)
        movw $0, F(MT_SINCE_READING)
        TICK
        movw %ax, %dx
        subw F(MT_LAST_LOCK_TICK), %dx
        movw %ax, F(MT_LAST_LOCK_TICK)
        cmpw $1, F(MT_LOCKS)
        jne 1f
        cmpw $0, F(MT_LOCKS)+2
        je 3f
1:      cmpw F(MT_GAP_MIN), %dx
        jae 2f
        movw %dx, F(MT_GAP_MIN)
2:      cmpw F(MT_GAP_MAX), %dx
        jbe 3f
        movw %dx, F(MT_GAP_MAX)
3:      popw %dx
        popw %ax
        jmp Chain21

// DESQview's check: only with 'DE' 'SQ' in CX and DX.
Fn2B:
        cmpw $0x4445, %cx
        jne Chain21
        cmpw $0x5351, %dx
        jne Chain21
        COUNT(MT_CK_DESQVIEW)
        cmpw $2, F(MT_KIND)
        jne Chain21
        movb $0, %al
        iret

// OS/2 2.x tells its DOS programs major version 20.
Fn30:
        COUNT(MT_CK_30)
        cmpw $5, F(MT_KIND)
        jne Chain21
        pushfw
        lcallw *F(MT_OLD21)
        movb $20, %al
        iret

FnE4:
        COUNT(MT_CK_E4)
        cmpw $1, F(MT_KIND)
        jne Chain21
        movb F(MT_DDOS_AL), %al
        iret

FnEA:
        COUNT(MT_CK_EA)
        cmpw $1, F(MT_KIND)
        jne Chain21
        iret

FnEE:
        BUMP(MT_REE)
        RELEASED
        cmpw $1, F(MT_KIND)
        jne Chain21
        iret

// The door's end: the countdown's last tick; nothing counts from here.
Fn4C:
        cmpw $MT_PHASES, F(MT_PHASE)
        jae Chain21
        pushw %ax
        TICK
        movw %ax, F(MT_END_TICK)
        popw %ax
        movw $MT_PHASES, F(MT_PHASE)
        jmp Chain21

// ------------------------------------------------------------------ INT 2Fh
MtInt2F:
        cmpw $0x1600, %ax
        je Fn1600
        cmpw $0x4680, %ax
        je Fn4680
        cmpw $0x1680, %ax
        je Fn1680
Chain2F:
        ljmpw *F(MT_OLD2F)

// Windows 3.10 in enhanced mode: AL = major 3, AH = minor 10.
Fn1600:
        COUNT(MT_CK_1600)
        cmpw $4, F(MT_KIND)
        jne Chain2F
        movw $0x0A03, %ax
        iret

Fn4680:
        COUNT(MT_CK_4680)
        cmpw $3, F(MT_KIND)
        jne Chain2F
        xorw %ax, %ax
        iret

// The virtual-machine release: answered (AL = 00h) by Windows in enhanced
// mode and by OS/2.
Fn1680:
        BUMP(MT_R2F)
        RELEASED
        cmpw $4, F(MT_KIND)
        je 1f
        cmpw $5, F(MT_KIND)
        jne Chain2F
1:      movb $0, %al
        iret

// ------------------------------------------------------------------ INT 15h
MtInt15:
        cmpw $0x1000, %ax
        je Fn1000
        cmpw $0x8300, %ax
        je Fn8300
        cmpw $0x8301, %ax
        je Fn8301
Chain15:
        ljmpw *F(MT_OLD15)

Fn1000:
        BUMP(MT_R15)
        RELEASED
        cmpw $2, F(MT_KIND)
        jne Chain15
        iret

// The event wait goes to the BIOS, its answer (carry) back as given;
// scripted, it is refused as by a BIOS without it (AH = 86h, carry), or
// taken (carry clear) and never ended, its flag never set.
Fn8300:
        BUMP(MT_EV)
        cmpw $1, F(MT_EVENT_MODE)
        jne 2f
        movb $0x86, %ah
        pushw %bp
        movw %sp, %bp
        jmp 1f
2:      cmpw $2, F(MT_EVENT_MODE)
        jne 3f
        BUMP(MT_EV_OK)
        pushw %bp
        movw %sp, %bp
        andw $0xFFFE, 6(%bp)
        popw %bp
        iret
3:      pushfw
        lcallw *F(MT_OLD15)
        pushw %bp
        movw %sp, %bp
        jc 1f
        andw $0xFFFE, 6(%bp)
        popw %bp
        BUMP(MT_EV_OK)
        iret
1:      orw $1, 6(%bp)
        popw %bp
        iret

Fn8301:
        BUMP(MT_EV_CANCEL)
        jmp Chain15

// ------------------------------------------------------------------ INT 28h
MtInt28:
        BUMP(MT_R28)
        RELEASED
        ljmpw *F(MT_OLD28)

// ------------------------------------------------------------------ INT 1Ah
// A time-of-day reading in the first phase is one pass of a pause: after
// exactly one release when the loop gives its slice up as it should. Before
// the pause's first release it belongs to the wait for the first edge.
MtInt1A:
        cmpb $0, %ah
        jne 9f
        cmpw $0, F(MT_PHASE)
        jne 9f
        cmpw $0, F(MT_SINCE_READING)
        jne 1f
        cmpw $0, F(MT_IN_PAUSE)
        jne 2f
        COUNT(MT_EDGE)
        jmp 9f
2:      COUNT(MT_BARE)
        jmp 9f
1:      COUNT(MT_PASSES)
        movw $1, F(MT_IN_PAUSE)
        decw F(MT_SINCE_READING)
        pushw %ax
        movw F(MT_SINCE_READING), %ax
        addw %ax, F(MT_EXTRA)
        adcw $0, F(MT_EXTRA)+2
        popw %ax
        movw $0, F(MT_SINCE_READING)
9:      ljmpw *F(MT_OLD1A)

// ------------------------------------------------------------------ INT 16h
// The first poll starts the key wait, whose first polls the script answers
// with "no key" (ZF set); the key read starts the countdown.
MtInt16:
        cmpb $0x01, %ah
        je Fn1601
        cmpb $0x00, %ah
        je Fn1600Key
Chain16:
        ljmpw *F(MT_OLD16)

Fn1601:
        cmpw $0, F(MT_PHASE)
        jne 1f
        movw $1, F(MT_PHASE)
1:      BUMP(MT_POLLS)
        cmpw $1, F(MT_PHASE)
        jne Chain16
        cmpw $0, F(MT_KEYWAIT_LEFT)
        je Chain16
        decw F(MT_KEYWAIT_LEFT)
        pushw %bp
        movw %sp, %bp
        orw $0x40, 6(%bp)
        popw %bp
        iret

Fn1600Key:
        cmpw $2, F(MT_PHASE)
        jae Chain16
        movw $2, F(MT_PHASE)
        pushw %ax
        TICK
        movw %ax, F(MT_KEY_TICK)
        popw %ax
        jmp Chain16
