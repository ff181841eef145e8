// KEYIN [keys]: puts keys into the BIOS keyboard buffer (INT 16h AH = 05h),
// so that a program run after it finds them waiting. Each character of the
// command tail after the first blank is one key (scan code 0), except that
// ^C is Ctrl-C (code 3, scan code 2Eh) and ^@ the empty word (0000h) that
// the BIOS leaves for Ctrl-Break; with no tail the key is Enter. Exit code 1
// when the buffer is full.
#include "platform/dos/Dos.h"

namespace {
bool Put(uint8_t scan, uint8_t ascii) { return RegLo(Call(0x16, 0x0500, 0, RegMake(scan, ascii)).AX) == 0; }
}

extern "C" void ProgramMain()
{
    uint16_t psp = OwnSegment();
    uint8_t len = uint8_t(PeekWord(psp, 0x80) & 0xFF);
    uint8_t start = 1;
    if (len > 0 && uint8_t(PeekWord(psp, 0x81) & 0xFF) == ' ') ++start;
    bool ok = true;
    if (len < start)
        ok = Put(0x1C, 13);
    for (uint8_t i = start; i <= len; ++i) {
        uint8_t c = uint8_t(PeekWord(psp, uint16_t(0x80 + i)) & 0xFF);
        uint8_t next = i < len ? uint8_t(PeekWord(psp, uint16_t(0x81 + i)) & 0xFF) : 0;
        if (c == '^' && (next == 'C' || next == 'c')) {
            ok = Put(0x2E, 3) && ok;
            ++i;
        } else if (c == '^' && next == '@') {
            ok = Put(0, 0) && ok;
            ++i;
        } else {
            ok = Put(0, c) && ok;
        }
    }
    Terminate(ok ? 0 : 1);
}
