// The resident block of MTHOST.COM: the host it plays, and what it counted.
// The handlers (MtHost.S) address the fields by these offsets; the C++ side
// checks that its struct has the same layout.
#pragma once

// AX and BX of the private query call (INT 21h); the resident copy answers
// with BX inverted and the block copied to ES:DI, at most CX bytes.
#define MT_QUERY 0x5CB7
#define MT_MAGIC 0x4D54

// The phases of the door's run that the counts are kept for: up to the
// first keyboard poll (start-up and the retry pauses), up to the key read
// (the key wait), up to the door's end (the countdown); then nothing counts.
#define MT_PHASES 3

#define MT_KIND 0            // the MultitaskerKind values; 0 answers nothing
#define MT_DDOS_AL 2         // DoubleDOS's partition: 1 visible, 2 invisible
#define MT_KEYWAIT_LEFT 4    // key-wait polls still to answer "no key"
#define MT_PHASE 6
#define MT_OLD21 8
#define MT_OLD2F 12
#define MT_OLD15 16
#define MT_OLD28 20
#define MT_OLD1A 24
#define MT_OLD16 28
#define MT_IN_PAUSE 32       // 1 after a released clock reading, up to the next lock
#define MT_LAST_LOCK_TICK 34
#define MT_GAP_MIN 36        // ticks between two lock calls
#define MT_GAP_MAX 38
#define MT_KEY_TICK 40       // the tick of the key read
#define MT_END_TICK 42       // the tick of the door's end (4Ch)
#define MT_SINCE_READING 44  // release calls since the last clock reading or lock
#define MT_EVENT_MODE 46     // the event wait: 0 to the BIOS, 1 refused, 2 taken and never ended
#define MT_CK_DESQVIEW 48    // detection calls, every phase
#define MT_CK_1600 52
#define MT_CK_30 56
#define MT_CK_4680 60
#define MT_CK_E4 64
#define MT_CK_EA 68
#define MT_LOCKS 72          // lock calls (5Ch, AL = 0)
#define MT_PASSES 76         // clock readings with a release since the one before
#define MT_BARE 80           // readings inside a pause's loop without one
#define MT_EXTRA 84          // release calls beyond the first between two readings
// Per phase, MT_PHASES doublewords each:
#define MT_R15 88            // INT 15h AX = 1000h
#define MT_REE 100           // INT 21h AX = EE01h
#define MT_R2F 112           // INT 2Fh AX = 1680h
#define MT_R28 124           // INT 28h
#define MT_EV 136            // INT 15h AX = 8300h, the event wait
#define MT_EV_OK 148         //   of them taken by the BIOS (carry clear)
#define MT_EV_CANCEL 160     // INT 15h AX = 8301h
#define MT_POLLS 172         // INT 16h AH = 01h
#define MT_EDGE 184          // readings of the pauses' first-edge waits, each pause's start included
#define MT_SIZE 188

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct MtState {
    uint16_t Kind, DdosAl, KeyWaitLeft, Phase;
    uint16_t Old21[2], Old2F[2], Old15[2], Old28[2], Old1A[2], Old16[2];
    uint16_t InPause, LastLockTick, GapMin, GapMax, KeyTick, EndTick, SinceReading, EventMode;
    uint32_t CheckDesqview, Check1600, Check30, Check4680, CheckE4, CallEA;
    uint32_t Locks, Passes, Bare, Extra;
    uint32_t R15[MT_PHASES], REE[MT_PHASES], R2F[MT_PHASES], R28[MT_PHASES];
    uint32_t Ev[MT_PHASES], EvOk[MT_PHASES], EvCancel[MT_PHASES], Polls[MT_PHASES];
    uint32_t Edge;
};

static_assert(offsetof(MtState, Phase) == MT_PHASE, "layout");
static_assert(offsetof(MtState, Old16) == MT_OLD16, "layout");
static_assert(offsetof(MtState, InPause) == MT_IN_PAUSE, "layout");
static_assert(offsetof(MtState, EndTick) == MT_END_TICK, "layout");
static_assert(offsetof(MtState, SinceReading) == MT_SINCE_READING, "layout");
static_assert(offsetof(MtState, EventMode) == MT_EVENT_MODE, "layout");
static_assert(offsetof(MtState, CheckDesqview) == MT_CK_DESQVIEW, "layout");
static_assert(offsetof(MtState, CallEA) == MT_CK_EA, "layout");
static_assert(offsetof(MtState, Locks) == MT_LOCKS, "layout");
static_assert(offsetof(MtState, Extra) == MT_EXTRA, "layout");
static_assert(offsetof(MtState, R15) == MT_R15, "layout");
static_assert(offsetof(MtState, REE) == MT_REE, "layout");
static_assert(offsetof(MtState, R2F) == MT_R2F, "layout");
static_assert(offsetof(MtState, R28) == MT_R28, "layout");
static_assert(offsetof(MtState, Ev) == MT_EV, "layout");
static_assert(offsetof(MtState, EvOk) == MT_EV_OK, "layout");
static_assert(offsetof(MtState, EvCancel) == MT_EV_CANCEL, "layout");
static_assert(offsetof(MtState, Polls) == MT_POLLS, "layout");
static_assert(offsetof(MtState, Edge) == MT_EDGE, "layout");
static_assert(sizeof(MtState) == MT_SIZE, "layout");
#endif
