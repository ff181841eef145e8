// An ending signal that comes while the door holds the header lock of
// USER.SL2: the header read is refused once (EAGAIN: another node's lock,
// as the host reports it), the door pauses before it tries again, and the
// signal comes in that pause. The run ends through the exit handlers with
// 255, and the door's own unlock and close release the lock before the end.
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <string>
#include "DoorRun.h"
#include "harness/Terminal.h"

namespace {

TEST(HostSignalExit, EndingSignalWhileTheHeaderLockIsHeldReleasesIt)
{
    e2e::TempDir bbs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path(), {"config.NodeCount=2", "config.DelayMethod=2"}));
    const auto files = e2e::DirChecksums(bbs.Path());
    hostfaults::RunOptions clean;
    clean.Dir = bbs.Path();
    const hostfaults::DoorRun base = RunFaultingDoor(clean);
    long headerRead = -1;
    for (const auto& t : base.Trace)
        if (headerRead < 0 && t.Kind == "read" && t.Object == "USER.SL2") headerRead = t.Number;
    ASSERT_GE(headerRead, 0);

    for (int sig : {SIGTERM, SIGUSR1, SIGRTMIN}) {
        SCOPED_TRACE(sig);
        hostfaults::RunOptions o;
        o.Dir = bbs.Path();
        o.Fault = std::to_string(headerRead) + " " + std::to_string(EAGAIN) + " once";
        o.Stop = "poll sleep 1";  // the first sleep of the pause after the refused read
        o.AtStop = [sig](int, pid_t door) { ASSERT_EQ(kill(door, sig), 0); };
        const hostfaults::DoorRun r = RunFaultingDoor(o);
        EXPECT_FALSE(r.Hung);
        EXPECT_EQ(r.Code, 255);
        // In the trace: the lock, the refused read, then the unlock and the
        // close of the exit handler, and no second attempt at the read.
        int locked = -1, unlocked = -1, closed = -1, reads = 0;
        for (size_t i = 0; i < r.Trace.size(); ++i) {
            const auto& t = r.Trace[i];
            if (t.Object != "USER.SL2") continue;
            if (t.Kind == "fcntl-lock" && t.Lock == "SETLK:W:0:12" && t.Result == 0) locked = int(i);
            if (t.Kind == "fcntl-lock" && t.Lock == "SETLK:U:0:12" && t.Result == 0) unlocked = int(i);
            if (t.Kind == "close") closed = int(i);
            reads += t.Kind == "read";
        }
        EXPECT_GE(locked, 0);
        EXPECT_GT(unlocked, locked);
        EXPECT_GT(closed, unlocked);
        EXPECT_EQ(reads, 1);
        EXPECT_TRUE(hostfaults::SameModes(r.Before, r.After));
        EXPECT_EQ(e2e::DirChecksums(bbs.Path()), files);
    }
}

}  // namespace
