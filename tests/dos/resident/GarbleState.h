// What GARBLE.COM's resident handler (Garble.S) and its installer
// (Garble.cpp) share: the signature that finds the resident copy, and the
// bits of the table that says, by function (AH), what INT 10h returns.
#pragma once

#define GARBLE_SIGNATURE "GARBLE10"
#define GARBLE_SIGNATURE_SIZE 8

#define GARBLE_KEEP_AX 0x01
#define GARBLE_KEEP_BH 0x02
#define GARBLE_KEEP_BL 0x04
#define GARBLE_KEEP_BX (GARBLE_KEEP_BH | GARBLE_KEEP_BL)
#define GARBLE_KEEP_CX 0x08
#define GARBLE_KEEP_DX 0x10
#define GARBLE_KEEP_BP 0x20
