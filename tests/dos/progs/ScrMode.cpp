// SCRMODE N: sets the text screen to N rows of 80 columns, 50 (the 8x8
// font, INT 10h AX = 1112h) or 28 (the 8x14 font, AX = 1111h) on a VGA, or
// with N = 132 to 132 columns of 25 rows (the S3's text mode 55h); blanks
// all of it in light grey on black and puts the cursor at the top left.
// Ends with 0, or 1 when N is another figure or the BIOS did not take it.
#include "platform/dos/Dos.h"

extern "C" void ProgramMain()
{
    uint16_t psp = OwnSegment();
    uint8_t len = uint8_t(PeekWord(psp, 0x80) & 0xFF);
    uint8_t n = 0;
    for (uint8_t i = 1; i <= len; ++i) {
        uint8_t c = uint8_t(PeekWord(psp, uint16_t(0x80 + i)) & 0xFF);
        if (c >= '0' && c <= '9') n = uint8_t(n * 10 + (c - '0'));
    }
    uint8_t rows = 25, cols = 80;
    if (n == 50 || n == 28) {
        rows = n;
        Call(0x10, n == 50 ? 0x1112 : 0x1111, 0x0000);
    } else if (n == 132) {
        cols = n;
        Call(0x10, 0x0055);
    } else {
        Terminate(1);
    }
    if (uint8_t(PeekWord(0x40, 0x84) + 1) != rows || uint8_t(PeekWord(0x40, 0x4A)) != cols) Terminate(1);
    Call(0x10, 0x0600, 0x0700, 0x0000, RegMake(uint8_t(rows - 1), uint8_t(cols - 1)));
    Call(0x10, 0x0200, 0, 0, 0);
    Terminate(0);
}
