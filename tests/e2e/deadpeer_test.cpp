// A TCP caller that vanishes without a close (its machine gone, a gateway
// dropped, a NAT that forgot the connection): after the screen, every
// packet of the caller's side is dropped. The door and the caller are in
// network namespaces of the test's own, joined by a pair of virtual links;
// the caller's link is taken down. Needs root (skipped otherwise).
#include <fcntl.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "harness/DoorLine.h"
#include "harness/Terminal.h"

namespace {

using e2e::Command;
using e2e::DoorLine;
using e2e::NowMs;
using e2e::TempDir;

const char* const Prompt = "Press Any Key To Continue......";
const char* const DoorAddress = "10.213.0.1";
const char* const CallerAddress = "10.213.0.2";
// The README's bound: about 30 s after the caller was last heard from.
const long long DeadPeerBoundMs = 40000;

bool Run(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Two namespaces, the door's and the caller's, with a virtual link between
// them; removed again (with their links) at the end.
class Network {
public:
    explicit Network(std::string& why)
    {
        const std::string id = std::to_string(getpid());
        DoorNs = "ngdoor" + id;
        CallerNs = "ngcaller" + id;
        CallerLink = "ngc" + id;
        const std::string doorLink = "ngd" + id;
        if (!Run("ip netns add " + DoorNs)) {
            why = "network namespaces are unavailable (ip netns add failed)";
            DoorNs.clear();
            return;
        }
        if (!Run("ip netns add " + CallerNs)) {
            why = "a second network namespace could not be made";
            CallerNs.clear();
            return;
        }
        if (!Run("ip link add " + doorLink + " netns " + DoorNs + " type veth peer name " + CallerLink + " netns " +
                 CallerNs) ||
            !Run("ip -n " + DoorNs + " addr add " + DoorAddress + "/30 dev " + doorLink) ||
            !Run("ip -n " + CallerNs + " addr add " + CallerAddress + "/30 dev " + CallerLink) ||
            !Run("ip -n " + DoorNs + " link set " + doorLink + " up") ||
            !Run("ip -n " + CallerNs + " link set " + CallerLink + " up")) {
            why = "no virtual link between the namespaces (veth)";
            return;
        }
        Ready = true;
    }
    ~Network()
    {
        if (!CallerNs.empty()) Run("ip netns del " + CallerNs);
        if (!DoorNs.empty()) Run("ip netns del " + DoorNs);
    }
    bool Up() const { return Ready; }

    // A connection from the caller's namespace to the door's: the door's
    // end in `door`, the caller's in `caller`.
    ::testing::AssertionResult Connect(int& door, int& caller)
    {
        int self = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int doorNs = open(("/run/netns/" + DoorNs).c_str(), O_RDONLY | O_CLOEXEC);
        int callerNs = open(("/run/netns/" + CallerNs).c_str(), O_RDONLY | O_CLOEXEC);
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        int listener = -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, DoorAddress, &address.sin_addr);
        socklen_t length = sizeof address;
        if (self < 0 || doorNs < 0 || callerNs < 0) {
            result = ::testing::AssertionFailure() << "cannot open the namespaces";
        } else if (setns(doorNs, CLONE_NEWNET) != 0 ||
                   (listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0 ||
                   bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                   listen(listener, 1) != 0 ||
                   getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            result = ::testing::AssertionFailure() << "no listener in the door's namespace";
        } else if (setns(callerNs, CLONE_NEWNET) != 0 ||
                   (caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0 ||
                   connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                   (door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
            result = ::testing::AssertionFailure() << "no connection between the namespaces";
        }
        if (self >= 0 && setns(self, CLONE_NEWNET) != 0) result = ::testing::AssertionFailure() << "lost the namespace";
        for (int fd : {self, doorNs, callerNs, listener})
            if (fd >= 0) close(fd);
        return result;
    }

    // Every packet to and from the caller is dropped from now on.
    bool DropCaller() { return Run("ip -n " + CallerNs + " link set " + CallerLink + " down"); }

private:
    std::string DoorNs, CallerNs, CallerLink;
    bool Ready = false;
};

// Reads the caller's end until `text` has come.
bool ReadUntil(int fd, const std::string& text, int timeoutMs)
{
    std::string got;
    const long long end = NowMs() + timeoutMs;
    while (got.find(text) == std::string::npos) {
        const long long left = end - NowMs();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// The caller's packets are dropped while the door waits for the key: the
// door finds the peer gone and ends as a hang-up within the bound, holding
// no lock, the BBS files as they were, and the sysop's log says so.
TEST(DeadPeer, VanishedTcpCallerEndsTheRunAsAHangUp)
{
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    std::string why;
    Network net(why);
    if (!net.Up()) GTEST_SKIP() << why;
    TempDir bbs, logs;
    ASSERT_TRUE(e2e::MakeBbs(bbs.Path()));
    const auto before = e2e::DirChecksums(bbs.Path());
    int door = -1, caller = -1;
    ASSERT_TRUE(net.Connect(door, caller));
    Command c;
    c.Argv = {NODEGLASS_BIN};
    c.Cwd = bbs.Path();
    c.Unset = {"ZARED", "NODEGLASS_TELNET"};
    c.Env = {{"NODEGLASS_LOG", logs.File("log")}};
    DoorLine d;
    ASSERT_TRUE(d.StartOn(door, c));
    ASSERT_TRUE(ReadUntil(caller, Prompt, e2e::DefaultTimeoutMs));
    ASSERT_TRUE(net.DropCaller());
    const long long dropped = NowMs();
    const ::testing::AssertionResult ended = d.WaitForExit(static_cast<int>(DeadPeerBoundMs));
    const long long took = NowMs() - dropped;
    RecordProperty("dead_peer_ms", std::to_string(took));
    ASSERT_TRUE(ended) << "still waiting " << took << " ms after the caller's packets were dropped";
    EXPECT_EQ(d.ExitCode(), 255);
    EXPECT_TRUE(e2e::NoLockOn(bbs.File("USER.SL2")));
    EXPECT_TRUE(e2e::NoLockOn(bbs.File("NODES.SL2")));
    EXPECT_EQ(e2e::DirChecksums(bbs.Path()), before);
    const std::string log = e2e::ReadWholeFile(logs.File("log"));
    EXPECT_NE(log.find("hang-up, exit 255; the caller's line is gone"), std::string::npos) << log;
    close(caller);
}

}  // namespace
