// Which multitasker hosts the door, found once at start-up, and the release
// of the door's time slice to it on every pass of a pause loop.
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/Platform.h"

uint8_t MultitaskerKind = 0;
uint8_t VmReleaseAvailable = 1;

namespace {

const uint8_t KindNone = 0;
const uint8_t KindDoubleDos = 1;
const uint8_t KindDesqview = 2;
const uint8_t KindWindowsStandard = 3;
const uint8_t KindWindowsEnhanced = 4;
const uint8_t KindOs2 = 5;

// One interrupt with AX set and every other register 0; returns what the
// service left in AX.
uint16_t CallAx(uint8_t number, uint16_t ax)
{
    Registers regs = {};
    regs.AX = ax;
    Intr(number, regs);
    return regs.AX;
}

}  // namespace

bool DesqviewPresent()
{
    // Without DESQview this is DOS's set-date call with an impossible date,
    // which DOS refuses with AL = FFh and leaves the date alone.
    Registers regs = {};
    regs.AX = 0x2B01;
    regs.CX = 0x4445;  // 'DE'
    regs.DX = 0x5351;  // 'SQ'
    regs.ES = 0x00B0;
    regs.DI = 0x0000;
    Intr(0x21, regs);
    return RegLo(regs.AX) != 0xFF;
}

bool WindowsEnhancedPresent()
{
    uint8_t al = RegLo(CallAx(0x2F, 0x1600));
    return al != 0x00 && al != 0x80;
}

bool Os2Present()
{
    // OS/2 2.x reports DOS major version 20 to its DOS programs.
    return RegLo(CallAx(0x21, 0x3000)) == 20;
}

bool WindowsStandardPresent() { return CallAx(0x2F, 0x4680) == 0x0000; }

bool DoubleDosPresent() { return RegLo(CallAx(0x21, 0xE400)) != 0x00; }

void SetUpDoubleDos()
{
    if (MultitaskerKind != KindDoubleDos) return;
    // AL = 1: the visible partition; AL = 2: the invisible one, which is
    // told so with function EAh (its answer does not matter).
    if (RegLo(CallAx(0x21, 0xE400)) == 2) CallAx(0x21, 0xEA00);
}

void DetectMultitasker()
{
    VmReleaseAvailable = 1;
    DelayMethod = 0;
    MultitaskerKind = KindNone;

    // DESQview first; the later tests run only while nothing has answered,
    // and a test after the deciding one is not issued at all.
    if (DesqviewPresent())
        MultitaskerKind = KindDesqview;
    else if (WindowsEnhancedPresent())
        MultitaskerKind = KindWindowsEnhanced;
    else if (Os2Present())
        MultitaskerKind = KindOs2;
    else if (WindowsStandardPresent())
        MultitaskerKind = KindWindowsStandard;
    else if (DoubleDosPresent())
        MultitaskerKind = KindDoubleDos;

    SetUpDoubleDos();
    SetHostMultitasker(MultitaskerKind);
}

void GiveUpTimeSlice()
{
    if (MultitaskerKind == KindDesqview) {
        CallAx(0x15, 0x1000);  // give up the processor
    } else if (MultitaskerKind == KindDoubleDos) {
        CallAx(0x21, 0xEE01);  // give away one 55 ms slice
    } else {
        // Kinds 0, 3, 4 and 5: the virtual-machine release while the host
        // takes it (AL = 00h), then for good the DOS idle interrupt.
        bool released = false;
        if (VmReleaseAvailable == 1) {
            if (RegLo(CallAx(0x2F, 0x1680)) == 0x00)
                released = true;
            else
                VmReleaseAvailable = 0;
        }
        if (!released) CallAx(0x28, 0x0000);
    }
    EnableInterrupts();
}
