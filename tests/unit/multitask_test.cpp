// Multitasker detection and the time-slice release, by the interrupts issued.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "platform/fake/FakePlatform.h"

namespace {

// What a host answers. Every field left at its default answers as plain DOS.
struct Host {
    bool Desqview = false;        // 2B01h with the DESQview registers: AL = 00h
    uint8_t WinEnhancedAl = 0;    // 1600h: AL on return
    uint8_t DosMajor = 5;         // 30h: AL on return
    bool WinStandard = false;     // 4680h: AX = 0000h
    uint8_t DoubleDosAl = 0;      // E4h: AL on return
    bool VmRelease = false;       // 1680h: AL = 00h
};

// Plays the host for one interrupt. The first matching branch sets AX and returns, so
// DetectMultitasker and GiveUpTimeSlice see that value. Whatever the Host does not claim drops to
// the end of the chain, where the fake platform gives its default answer.
void Answer(const Host& host, uint8_t number, Registers& regs)
{
    // A 2B01h call with other registers than the exact check also ends at the default answer,
    // because the remaining branches of the chain are then skipped.
    if (number == 0x21 && regs.AX == 0x2B01 && host.Desqview) {
        // DESQview answers only the exact check: 'DE' 'SQ' and ES:DI = 00B0h:0000h.
        if (regs.CX == 0x4445 && regs.DX == 0x5351 && regs.ES == 0x00B0 && regs.DI == 0) {
            regs.AX = 0x0000;
            return;
        }
    } else if (number == 0x2F && regs.AX == 0x1600) {
        // AH keeps 16h and AL carries the result. In the cases below 03h counts as enhanced mode,
        // while 00h and 80h do not.
        regs.AX = RegMake(0x16, host.WinEnhancedAl);
        return;
    } else if (number == 0x21 && RegHi(regs.AX) == 0x30) {
        // The major version goes in AL and AH, the minor version, is 0: DosMajor 20 gives AX =
        // 0014h.
        regs.AX = RegMake(0, host.DosMajor);
        return;
    } else if (number == 0x2F && regs.AX == 0x4680 && host.WinStandard) {
        regs.AX = 0x0000;
        return;
    } else if (number == 0x21 && RegHi(regs.AX) == 0xE4 && host.DoubleDosAl != 0) {
        regs.AX = RegMake(0xE4, host.DoubleDosAl);
        return;
    } else if (number == 0x2F && regs.AX == 0x1680 && host.VmRelease) {
        // AL = 00h says the release call is supported; AH still holds the 16h of the request.
        regs.AX = 0x1600;
        return;
    }
    fake::DefaultIntr(number, regs);
}

// Copies the log entries from index `from` to the end. Taking the log's size as a mark before a
// call and passing it here afterwards isolates what that call issued; `from` must not exceed the
// current size.
std::vector<std::string> LoggedSince(size_t from)
{
    const auto& calls = fake::Calls();
    return std::vector<std::string>(calls.begin() + long(from), calls.end());
}

using Lines = std::vector<std::string>;

// The full series of checks, in order, when no host is recognised. A host that is found ends the
// series early, so its case lists a shorter one; DoubleDOS is checked last and adds calls of its
// own.
const Lines PlainChecks = {"intr 21 AX=2B01", "intr 2F AX=1600", "intr 21 AX=3000", "intr 2F AX=4680",
                           "intr 21 AX=E400"};

// Runs detection and then three releases against each host, comparing the exact interrupt log, so
// an extra, missing or reordered call fails. The Host initialisers are positional: Host{false, 0,
// 20} means no DESQview, 1600h answering 0 and DOS major version 20, so a new field belongs at the
// end of Host.
TEST(MultitaskerTest, DetectionAndRelease)
{
    const struct {
        const char* what;
        Host host;
        // Expected MultitaskerKind: 0 none, 1 DoubleDOS, 2 DESQview, 3 Windows real or standard
        // mode, 4 Windows enhanced mode, 5 OS/2.
        uint8_t kind;
        Lines detection;     // every interrupt DetectMultitasker issues
        // Differs from laterRelease where 1680h is tried and not supported: the first release
        // issues it, falls back to INT 28h, and the later ones go straight to INT 28h.
        Lines firstRelease;  // the calls of the first GiveUpTimeSlice
        Lines laterRelease;  // the calls of the second and third
    } cases[] = {
        {"plain DOS: 1680h falls back once", Host{}, 0, PlainChecks,
         {"intr 2F AX=1680", "intr 28 AX=0000", "enable"},
         {"intr 28 AX=0000", "enable"}},
        {"Windows 1600h answering 80h is no enhanced mode", Host{false, 0x80}, 0, PlainChecks,
         {"intr 2F AX=1680", "intr 28 AX=0000", "enable"},
         {"intr 28 AX=0000", "enable"}},
        {"Windows enhanced mode", Host{false, 0x03, 5, false, 0, true}, 4,
         {"intr 21 AX=2B01", "intr 2F AX=1600"},
         {"intr 2F AX=1680", "enable"},
         {"intr 2F AX=1680", "enable"}},
        {"DESQview is tested first, before a Windows that answers too",
         Host{true, 0x03, 5, true, 0, true}, 2, {"intr 21 AX=2B01"},
         {"intr 15 AX=1000", "enable"},
         {"intr 15 AX=1000", "enable"}},
        {"OS/2 reports DOS 20", Host{false, 0, 20, false, 0, true}, 5,
         {"intr 21 AX=2B01", "intr 2F AX=1600", "intr 21 AX=3000"},
         {"intr 2F AX=1680", "enable"},
         {"intr 2F AX=1680", "enable"}},
        {"OS/2 without the VM release falls back like plain DOS", Host{false, 0, 20}, 5,
         {"intr 21 AX=2B01", "intr 2F AX=1600", "intr 21 AX=3000"},
         {"intr 2F AX=1680", "intr 28 AX=0000", "enable"},
         {"intr 28 AX=0000", "enable"}},
        {"Windows real or standard mode", Host{false, 0, 5, true}, 3,
         {"intr 21 AX=2B01", "intr 2F AX=1600", "intr 21 AX=3000", "intr 2F AX=4680"},
         {"intr 2F AX=1680", "intr 28 AX=0000", "enable"},
         {"intr 28 AX=0000", "enable"}},
        {"DoubleDOS, visible partition: asked again, no EAh", Host{false, 0, 5, false, 1}, 1,
         {"intr 21 AX=2B01", "intr 2F AX=1600", "intr 21 AX=3000", "intr 2F AX=4680",
          "intr 21 AX=E400", "intr 21 AX=E400"},
         {"intr 21 AX=EE01", "enable"},
         {"intr 21 AX=EE01", "enable"}},
        {"DoubleDOS, invisible partition: one EAh", Host{false, 0, 5, false, 2}, 1,
         {"intr 21 AX=2B01", "intr 2F AX=1600", "intr 21 AX=3000", "intr 2F AX=4680",
          "intr 21 AX=E400", "intr 21 AX=E400", "intr 21 AX=EA00"},
         {"intr 21 AX=EE01", "enable"},
         {"intr 21 AX=EE01", "enable"}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        Host host = c.host;
        // The handler holds its own copy of the host, so it does not depend on this loop's
        // variables staying alive.
        fake::SetIntrHandler([host](uint8_t n, Registers& r) { Answer(host, n, r); });
        // Left-overs that detection must set back.
        MultitaskerKind = 9;
        VmReleaseAvailable = 0;
        DelayMethod = 7;

        DetectMultitasker();
        EXPECT_EQ(MultitaskerKind, c.kind) << c.what;
        // The platform is told the same kind, once detection has ended.
        EXPECT_EQ(fake::HostMultitasker(), int(c.kind)) << c.what;
        EXPECT_EQ(DelayMethod, 0) << c.what;
        // Detection sets this to 1 even for hosts without 1680h; it is the first release that
        // finds out whether the call works.
        EXPECT_EQ(VmReleaseAvailable, 1) << c.what;
        EXPECT_EQ(LoggedSince(0), c.detection) << c.what;

        // The mark is taken again before each release, so each comparison covers one
        // GiveUpTimeSlice alone.
        size_t mark = fake::Calls().size();
        GiveUpTimeSlice();
        EXPECT_EQ(LoggedSince(mark), c.firstRelease) << c.what;
        for (int i = 0; i < 2; ++i) {
            mark = fake::Calls().size();
            GiveUpTimeSlice();
            EXPECT_EQ(LoggedSince(mark), c.laterRelease) << c.what << ", release " << i + 2;
        }
    }
}

// Function 2Bh is DOS's set-date call, and the DESQview check passes 'DE' and 'SQ' as the date: CX
// = 4445h is year 17477, DH = 53h month 83, DL = 51h day 81. DOS rejects such a date, so the check
// must leave the clock's date alone. No handler is installed here, so the fake platform itself
// answers.
TEST(MultitaskerTest, DesqviewCheckOnPlainDosLeavesTheDate)
{
    fake::Reset();
    DosDate before = fake::Date();
    DetectMultitasker();
    DosDate after = fake::Date();
    EXPECT_EQ(MultitaskerKind, 0);
    EXPECT_EQ(after.Year, before.Year);
    EXPECT_EQ(after.Month, before.Month);
    EXPECT_EQ(after.Day, before.Day);
}

}  // namespace
