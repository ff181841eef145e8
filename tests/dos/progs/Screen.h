// What the screen test programs share: the file name on the command line
// and the screen's rows as the BIOS keeps them.
#pragma once
#include "platform/dos/Dos.h"

// The command tail (PSP:80h) without its blanks and CR, as a zero-ended name.
inline void CommandName(char* name, uint8_t room)
{
    uint16_t psp = OwnSegment();
    uint8_t len = uint8_t(PeekWord(psp, 0x80) & 0xFF);
    uint8_t n = 0;
    for (uint8_t i = 1; i <= len && n < room - 1; ++i) {
        char c = char(PeekWord(psp, uint16_t(0x80 + i)) & 0xFF);
        if (c != ' ' && c != '\r') name[n++] = c;
    }
    name[n] = 0;
}

// The rows an EGA or later BIOS keeps at 0040h:0084h (INT 10h AH = 12h
// BL = 10h answers there); 25 without one or without a sane figure.
inline uint8_t BiosRows()
{
    bool ega = RegLo(Call(0x10, 0x1200, 0x0010).BX) != 0x10;
    uint8_t rows = ega ? uint8_t(PeekWord(0x40, 0x84) + 1) : 25;
    return rows < 25 || rows > 60 ? 25 : rows;
}
