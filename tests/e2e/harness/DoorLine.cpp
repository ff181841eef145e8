// The door on a socket or a pair of pipes.
#include "harness/DoorLine.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

// Runs a door program as a child process on a TCP socket, a Unix socket pair or two pipes, while
// the test plays the caller. Start makes the line and Launch forks the door onto it. Send,
// WaitForBytes and WaitForExit then share Pump, which moves arriving bytes into Got and notes the
// door's exit. A descriptor of -1 means that end is closed or was never opened, and the methods
// test for it before use.
extern char** environ;

namespace e2e {

namespace {

// The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
// back. On failure port keeps its old value, the 0 that Start tests for.
int ListenTcp(int& port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

TcpListener::TcpListener() { Fd = ListenTcp(PortNumber); }

TcpListener::~TcpListener()
{
    if (Fd >= 0) close(Fd);
}

int TcpListener::Accept(int timeoutMs)
{
    if (Fd < 0) return -1;
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    return accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
}

DoorLine::~DoorLine()
{
    // Once Pump has reaped the door, its process number may be reused, so only a door not yet seen
    // to end is killed.
    if (Pid > 0 && !HasExited) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
    }
    for (int fd : {PidFd, ToDoor, FromDoor, BbsEnd})
        if (fd >= 0) close(fd);
}

::testing::AssertionResult DoorLine::Start(LineKind kind, const Command& command, bool keepBbsEnd)
{
    int door = -1, doorOut = -1;
    if (kind == LineKind::Tcp) {
        TcpListener listener;
        if (listener.Port() == 0) return ::testing::AssertionFailure() << "cannot listen on loopback";
        int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(listener.Port()));
        if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return ::testing::AssertionFailure() << "cannot connect: " << strerror(errno);
        // The connect above finishes in the listen queue, so one thread can connect first and
        // accept afterwards.
        door = listener.Accept(DefaultTimeoutMs);
        if (door < 0) return ::testing::AssertionFailure() << "no connection";
        ToDoor = FromDoor = client;
        SocketLine = true;
    } else if (kind == LineKind::Unix) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return ::testing::AssertionFailure() << "socketpair failed";
        ToDoor = FromDoor = pair[0];
        door = pair[1];
        SocketLine = true;
    } else {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return ::testing::AssertionFailure() << "pipe failed";
        ToDoor = in[1];
        door = in[0];
        FromDoor = out[0];
        doorOut = out[1];
    }
    // While this copy is open, the door's exit alone brings no end of file on the socket, so
    // WaitForBytes then fails by timeout, not early.
    if (keepBbsEnd && SocketLine) BbsEnd = dup(door);
    ::testing::AssertionResult started = Launch(door, doorOut >= 0 ? doorOut : door, command);
    close(door);
    if (doorOut >= 0) close(doorOut);
    return started;
}

::testing::AssertionResult DoorLine::StartOn(int fd, const Command& command)
{
    ::testing::AssertionResult started = Launch(fd, fd, command);
    close(fd);
    return started;
}

::testing::AssertionResult DoorLine::Launch(int in, int out, const Command& command)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    auto put = [&env](const std::string& name, const std::string* value) {
        // Comparing the "=" too keeps a name from matching a longer one: LC_ALL compares seven
        // characters. A null value just removes the entry.
        for (size_t i = 0; i < env.size(); ++i)
            if (env[i].compare(0, name.size() + 1, name + "=") == 0) {
                env.erase(env.begin() + static_cast<long>(i));
                break;
            }
        if (value != nullptr) env.push_back(name + "=" + *value);
    };
    const std::string locale = "C.UTF-8";
    // Later steps win: Env may replace this locale, and Unset, applied last, may remove either.
    put("LC_ALL", &locale);
    for (const auto& kv : command.Env) put(kv.first, &kv.second);
    for (const auto& name : command.Unset) put(name, nullptr);
    std::vector<char*> envp, argv;
    for (auto& s : env) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    for (auto& s : command.Argv) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        // Copies made by dup2 lose the close-on-exec flag, so 0, 1 and 2 survive execve while the
        // descriptors opened with that flag close.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || null < 0 || dup2(null, 2) < 0) _exit(127);
        if (!command.Cwd.empty() && chdir(command.Cwd.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        // The parent is not told of a failed execve; it shows as exit code 127, not as a failed
        // Start.
        _exit(127);
    }
    Pid = pid;
    // A pidfd turns readable when the process ends, which lets Pump wait for bytes and exit in one
    // poll.
    PidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (PidFd < 0) return ::testing::AssertionFailure() << "pidfd_open failed";
    // Pump reads until EAGAIN and would hang on a blocking descriptor. On a socket this also makes
    // Send non-blocking, as both ends are one descriptor.
    if (FromDoor >= 0) fcntl(FromDoor, F_SETFL, fcntl(FromDoor, F_GETFL) | O_NONBLOCK);
    return ::testing::AssertionSuccess();
}

void DoorLine::Send(const std::string& bytes)
{
    size_t done = 0;
    while (ToDoor >= 0 && done < bytes.size()) {
        ssize_t n = send(ToDoor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // send works on sockets alone; a pipe answers ENOTSOCK and gets a plain write.
        if (n < 0 && errno == ENOTSOCK) n = write(ToDoor, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The door may itself be stuck writing to a full line. Reading its output here lets
            // both sides move on.
            Pump(10);
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
}

void DoorLine::Pump(int waitMs)
{
    std::vector<pollfd> fds;
    if (FromDoor >= 0) fds.push_back({FromDoor, POLLIN, 0});
    if (PidFd >= 0 && !HasExited) fds.push_back({PidFd, POLLIN, 0});
    if (fds.empty()) return;
    if (poll(fds.data(), fds.size(), waitMs) <= 0) return;
    char buf[4096];
    for (;;) {
        if (FromDoor < 0) break;
        ssize_t n = read(FromDoor, buf, sizeof buf);
        if (n > 0) {
            Got.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // The door's end is closed (or reset): nothing more to read.
            if (FromDoor != ToDoor) close(FromDoor);
            FromDoor = -1;
        }
        break;
    }
    if (!HasExited && waitpid(Pid, &Status, WNOHANG) == Pid) HasExited = true;
}

::testing::AssertionResult DoorLine::WaitForBytes(const std::string& bytes, int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        // The search covers everything received since the start, so bytes that came before this
        // call also count.
        if (Got.find(bytes) != std::string::npos) return ::testing::AssertionSuccess();
        long long left = deadline - NowMs();
        // An exited door may have left unread bytes, so giving up early also needs the end of the
        // stream.
        if (left <= 0 || (HasExited && FromDoor < 0))
            return ::testing::AssertionFailure() << "the door did not send the bytes awaited (" << Got.size()
                                                 << " bytes came" << (HasExited ? ", the door ended" : "") << ")";
        Pump(static_cast<int>(left < 100 ? left : 100));
    }
}

void DoorLine::HangUp(bool reset)
{
    if (reset && SocketLine && ToDoor >= 0) {
        // Lingering for zero seconds makes close drop a TCP connection with a reset instead of an
        // orderly end.
        linger l{1, 0};
        setsockopt(ToDoor, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    // The reading end first: a pipe's door sees its reader gone at once.
    if (FromDoor >= 0 && FromDoor != ToDoor) close(FromDoor);
    if (ToDoor >= 0) close(ToDoor);
    FromDoor = ToDoor = -1;
}

::testing::AssertionResult DoorLine::WaitForExit(int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    while (!HasExited) {
        long long left = deadline - NowMs();
        if (left <= 0) return ::testing::AssertionFailure() << "the door did not end within " << timeoutMs << " ms";
        Pump(static_cast<int>(left < 100 ? left : 100));
    }
    return ::testing::AssertionSuccess();
}

// A door that is still running or was killed by a signal gives -1.
int DoorLine::ExitCode() const { return HasExited && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }

std::string DoorLine::LeftQueued()
{
    std::string left;
    // The copy shares the door's receive queue, so what the door never read is still there;
    // reading it here takes it out.
    if (BbsEnd < 0) return left;
    char buf[256];
    ssize_t n;
    while ((n = recv(BbsEnd, buf, sizeof buf, MSG_DONTWAIT)) > 0) left.append(buf, static_cast<size_t>(n));
    return left;
}

bool NoLockOn(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A lock of length 0 reaches to the end of the file. An open-file-description lock also
    // conflicts with locks this same process holds through another open, which a classic fcntl
    // lock would not.
    bool free = fcntl(fd, F_OFD_SETLK, &lock) == 0;
    close(fd);
    return free;
}

}  // namespace e2e
