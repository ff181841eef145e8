// What the benchmarks that run the real door share: starting a program on a
// new 25 x 80 pseudo-terminal in a directory, and finding the build
// directory the door and mkbbs were built in.
#pragma once
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// Starts `program` in `dir` on a new pseudo-terminal of 25 x 80, with
// LC_ALL=C.UTF-8 and without ZARED. With `bytesAsWritten` the terminal's
// output processing is off, so what the master reads is exactly what the
// program wrote. Returns the master side and sets `pid`; -1 on failure.
inline int StartOnPty(const std::string& program, const std::string& dir, bool bytesAsWritten, pid_t& pid)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const char* slaveName = ptsname(master);
    if (slaveName == nullptr) return -1;
    std::string slavePath = slaveName;
    pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setsid();
        int slave = open(slavePath.c_str(), O_RDWR);
        if (slave < 0) _exit(127);
        ioctl(slave, TIOCSCTTY, 0);
        winsize size = {25, 80, 0, 0};
        ioctl(slave, TIOCSWINSZ, &size);
        if (bytesAsWritten) {
            termios t;
            tcgetattr(slave, &t);
            t.c_oflag &= ~tcflag_t(OPOST);
            tcsetattr(slave, TCSANOW, &t);
        }
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(master);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("ZARED");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return master;
}

// The build directory: the one above this program's own bench/ directory.
// Empty when it cannot be found.
inline std::string BuildDir()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    self[n] = 0;
    return std::filesystem::path(self).parent_path().parent_path().string();
}
