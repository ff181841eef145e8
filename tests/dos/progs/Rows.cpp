// ROWS N: sets the text screen to N rows, 50 (the 8x8 font, INT 10h
// AX = 1112h) or 28 (the 8x14 font, AX = 1111h) on a VGA, blanks all of it
// in light grey on black and puts the cursor at the top left. Ends with 0,
// or 1 when N is another figure or the BIOS did not take it.
#include "platform/dos/Dos.h"

extern "C" void ProgramMain()
{
    uint16_t psp = OwnSegment();
    uint8_t len = uint8_t(PeekWord(psp, 0x80) & 0xFF);
    uint8_t rows = 0;
    for (uint8_t i = 1; i <= len; ++i) {
        uint8_t c = uint8_t(PeekWord(psp, uint16_t(0x80 + i)) & 0xFF);
        if (c >= '0' && c <= '9') rows = uint8_t(rows * 10 + (c - '0'));
    }
    uint16_t font = rows == 50 ? 0x1112 : rows == 28 ? 0x1111 : 0;
    if (font == 0) Terminate(1);
    Call(0x10, font, 0x0000);
    if (uint8_t(PeekWord(0x40, 0x84) + 1) != rows) Terminate(1);
    Call(0x10, 0x0600, 0x0700, 0x0000, RegMake(uint8_t(rows - 1), 79));
    Call(0x10, 0x0200, 0, 0, 0);
    Terminate(0);
}
