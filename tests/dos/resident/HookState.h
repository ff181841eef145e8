// The resident block of HOOK.COM: its script and its counts. The handlers
// (Hook.S) address the fields by these offsets; the C++ side checks that its
// struct has the same layout.
#pragma once

// BX of the private query call (INT 21h, AX = 5CA5h); the resident copy
// answers with BX inverted.
#define HOOK_MAGIC 0x4E47
#define HOOK_QUERY 0xA5
// AX = 5CA6h: the screen as it stood at the first clear, 4000 bytes of
// character and attribute pairs, then the cursor's row and column.
#define HOOK_QUERY_SCREEN 0xA6
#define HOOK_SCREEN_SIZE 4002
// A count of refusals that never runs out.
#define HOOK_ALWAYS 0xFFFF
// The vectors recorded at install, in HS_VECTORS' order.
#define HOOK_VECTOR_LIST 0x1B, 0x22, 0x23, 0x24

#define HS_LOCK_CODE 0
#define HS_LOCK_LEFT 2
#define HS_UNLOCK_CODE 4
#define HS_UNLOCK_LEFT 6
#define HS_READ_CODE 8
#define HS_READ_SIZE 10
#define HS_READ_LEFT 12
#define HS_MIDNIGHT_AT 14
#define HS_LOCK_CALLS 16
#define HS_LOCKS_REFUSED 18
#define HS_UNLOCK_CALLS 20
#define HS_UNLOCKS_REFUSED 22
#define HS_READ_CALLS 24
#define HS_READS_REFUSED 26
#define HS_MIDNIGHTS 28
#define HS_DATE_SET_CALLS 30
#define HS_DATES_SET 32
#define HS_CLOCK_READINGS 36
#define HS_LOCK_OFFSET 40
#define HS_LOCK_LENGTH 44
#define HS_OLD21 48
#define HS_OLD1A 52
#define HS_OLD10 56
#define HS_SNAPPED 60
#define HS_CRIT_FUNCTION 62
#define HS_CRIT_CODE 64
#define HS_CRIT_LEFT 66
#define HS_CRIT_SIZE 68
#define HS_CRIT_RAISED 70
#define HS_CRIT_ANSWERS 72
#define HS_CRIT_CLOBBERED 80
#define HS_CRIT_DOS_CALLS 82
#define HS_IN_CRITICAL 84
#define HS_BREAK_AT 86
#define HS_BREAK_VECTOR 88
#define HS_BREAKS_RAISED 90
#define HS_ENDED_PSP 92
#define HS_DOS_VERSION 94
#define HS_VECTORS 96
#define HS_BREAK_PENDING 112
#define HS_CRIT_NO_FAIL 114
#define HS_ANSWER_CLI 116
#define HS_PASS_REGIONS 118
#define HS_SIZE 120

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct HookState {
    // The script. A "left" count falls by one at each refusal; HOOK_ALWAYS
    // never falls. ReadSize 0 matches reads of any size. MidnightAt 0: no
    // midnight; it falls to 0 once the flag was reported.
    uint16_t LockCode, LockLeft;
    uint16_t UnlockCode, UnlockLeft;
    uint16_t ReadCode, ReadSize, ReadLeft;
    uint16_t MidnightAt;
    // What the hook saw.
    uint16_t LockCalls, LocksRefused;
    uint16_t UnlockCalls, UnlocksRefused;
    uint16_t ReadCalls, ReadsRefused;
    uint16_t Midnights;
    uint16_t DateSetCalls, DatesSet;  // every 2Bh call; those DOS accepted
    uint16_t Reserved;
    uint32_t ClockReadings;           // a pause polls the clock by the thousand
    uint32_t LockOffset, LockLength;  // of the last lock call
    uint16_t Old21[2], Old1A[2];      // offset, segment
    uint16_t Old10[2];
    uint16_t Snapped;                 // 1 once the screen was taken
    // The critical-error script: the DOS function (AH) whose calls meet a
    // critical error, 0 for none; the error code (DI); how many errors are
    // left; for reads, the size they match (0: any).
    uint16_t CritFunction, CritCode, CritLeft, CritSize;
    // What the handler did: errors raised, its answers by AL (ignore, retry,
    // abort, fail), the errors after which a register other than AX was not
    // as given (or AL above 3), DOS calls above 0Ch made from inside it.
    uint16_t CritRaised, CritAnswers[4], CritClobbered, CritDosCalls;
    uint16_t InCritical;
    // The break script: the unlock call on which the break comes (0: none)
    // and the vector raised for it (23h: DOS's Ctrl-C, 1Bh: Ctrl-Break).
    uint16_t BreakAt, BreakVector, BreaksRaised;
    uint16_t EndedPsp;                // of the last program that ended (4Ch)
    uint16_t DosVersion;              // major in the high byte
    uint16_t Vectors[4][2];           // HOOK_VECTOR_LIST at install
    uint16_t BreakPending;            // a Ctrl-Break DOS has yet to act on
    uint16_t CritNoFail;              // 1: the errors do not allow Fail
    uint16_t AnswerCli;               // 1: the hook's own answers return with interrupts off
    uint16_t PassRegions;             // 1: locks and unlocks are counted and left to DOS
};

static_assert(offsetof(HookState, LockLeft) == HS_LOCK_LEFT, "layout");
static_assert(offsetof(HookState, UnlockCode) == HS_UNLOCK_CODE, "layout");
static_assert(offsetof(HookState, UnlockLeft) == HS_UNLOCK_LEFT, "layout");
static_assert(offsetof(HookState, ReadCode) == HS_READ_CODE, "layout");
static_assert(offsetof(HookState, ReadSize) == HS_READ_SIZE, "layout");
static_assert(offsetof(HookState, ReadLeft) == HS_READ_LEFT, "layout");
static_assert(offsetof(HookState, MidnightAt) == HS_MIDNIGHT_AT, "layout");
static_assert(offsetof(HookState, LockCalls) == HS_LOCK_CALLS, "layout");
static_assert(offsetof(HookState, LocksRefused) == HS_LOCKS_REFUSED, "layout");
static_assert(offsetof(HookState, UnlockCalls) == HS_UNLOCK_CALLS, "layout");
static_assert(offsetof(HookState, UnlocksRefused) == HS_UNLOCKS_REFUSED, "layout");
static_assert(offsetof(HookState, ReadCalls) == HS_READ_CALLS, "layout");
static_assert(offsetof(HookState, ReadsRefused) == HS_READS_REFUSED, "layout");
static_assert(offsetof(HookState, ClockReadings) == HS_CLOCK_READINGS, "layout");
static_assert(offsetof(HookState, Midnights) == HS_MIDNIGHTS, "layout");
static_assert(offsetof(HookState, DateSetCalls) == HS_DATE_SET_CALLS, "layout");
static_assert(offsetof(HookState, DatesSet) == HS_DATES_SET, "layout");
static_assert(offsetof(HookState, LockOffset) == HS_LOCK_OFFSET, "layout");
static_assert(offsetof(HookState, LockLength) == HS_LOCK_LENGTH, "layout");
static_assert(offsetof(HookState, Old21) == HS_OLD21, "layout");
static_assert(offsetof(HookState, Old1A) == HS_OLD1A, "layout");
static_assert(offsetof(HookState, Old10) == HS_OLD10, "layout");
static_assert(offsetof(HookState, Snapped) == HS_SNAPPED, "layout");
static_assert(offsetof(HookState, CritFunction) == HS_CRIT_FUNCTION, "layout");
static_assert(offsetof(HookState, CritCode) == HS_CRIT_CODE, "layout");
static_assert(offsetof(HookState, CritLeft) == HS_CRIT_LEFT, "layout");
static_assert(offsetof(HookState, CritSize) == HS_CRIT_SIZE, "layout");
static_assert(offsetof(HookState, CritRaised) == HS_CRIT_RAISED, "layout");
static_assert(offsetof(HookState, CritAnswers) == HS_CRIT_ANSWERS, "layout");
static_assert(offsetof(HookState, CritClobbered) == HS_CRIT_CLOBBERED, "layout");
static_assert(offsetof(HookState, CritDosCalls) == HS_CRIT_DOS_CALLS, "layout");
static_assert(offsetof(HookState, InCritical) == HS_IN_CRITICAL, "layout");
static_assert(offsetof(HookState, BreakAt) == HS_BREAK_AT, "layout");
static_assert(offsetof(HookState, BreakVector) == HS_BREAK_VECTOR, "layout");
static_assert(offsetof(HookState, BreaksRaised) == HS_BREAKS_RAISED, "layout");
static_assert(offsetof(HookState, EndedPsp) == HS_ENDED_PSP, "layout");
static_assert(offsetof(HookState, DosVersion) == HS_DOS_VERSION, "layout");
static_assert(offsetof(HookState, Vectors) == HS_VECTORS, "layout");
static_assert(offsetof(HookState, BreakPending) == HS_BREAK_PENDING, "layout");
static_assert(offsetof(HookState, CritNoFail) == HS_CRIT_NO_FAIL, "layout");
static_assert(offsetof(HookState, AnswerCli) == HS_ANSWER_CLI, "layout");
static_assert(offsetof(HookState, PassRegions) == HS_PASS_REGIONS, "layout");
static_assert(sizeof(HookState) == HS_SIZE, "layout");
#endif
