/*
 * Runs DOS command lines in a DOSBox without display or sound and tells whether it ended by
 * itself, and at what cost in time. A Dir owns the temporary directory that DOSBox sees as drive
 * C:, so programs and results pass through it as ordinary files. Results have to be read before
 * the Dir is destroyed, because its destructor deletes the whole tree.
 */
#include "DosBoxRun.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace dosbox {

Dir::Dir()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosbox.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // On failure Root stays empty, which RunBatch refuses and the destructor skips.
    if (mkdtemp(name.data())) Root = name.data();
}

Dir::~Dir()
{
    if (Root.empty()) return;
    // FTW_DEPTH visits contents before their directory, so remove finds each directory empty;
    // FTW_PHYS keeps the walk from following links out of the tree.
    nftw(
        Root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing first lets a failed write show in the result.
    return bool(out.flush());
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    // Testing the source here tells a missing file from an empty one.
    return in && WriteFile(to, ReadFile(from));
}

bool RunBatch(const Dir& dir, const std::vector<std::string>& lines, const std::string& conf, int limitSeconds,
              RunCost* cost)
{
    if (dir.Path().empty()) return false;
    std::string batch;
    for (const std::string& l : lines) batch += l + "\r\n";
    // The configuration lives beside the mounted directory, not in it.
    const std::string confPath = dir.Path() + ".conf";
    const std::string config =
        "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncore=normal\n[mixer]\nnosound=true\n"
        "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n" +
        conf + "\n[autoexec]\n";
    if (!WriteFile(dir.File("RUN.BAT"), batch) || !WriteFile(confPath, config)) return false;

    const std::string mount = "mount c \"" + dir.Path() + "\"";
    std::vector<std::string> args = {"dosbox",   "-conf", confPath, "-noconsole", "-c", mount, "-c", "c:",
                                     "-c", "call RUN.BAT", "-c", "exit"};
    std::vector<char*> argv;
    // These pointers go into the strings of args, so args must not change from here on.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        // Inherited values are dropped, leaving the dummy drivers as the sole setting.
        if (s.rfind("SDL_VIDEODRIVER=", 0) != 0 && s.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(s);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    struct timespec started, ended_at;
    clock_gettime(CLOCK_MONOTONIC, &started);
    int spawned = posix_spawnp(&pid, "dosbox", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        unlink(confPath.c_str());
        return false;
    }
    // The process's descriptor becomes readable when it ends.
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (pidfd >= 0) {
        struct pollfd p = {pidfd, POLLIN, 0};
        ended = poll(&p, 1, limitSeconds * 1000) == 1;
        close(pidfd);
    }
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    struct rusage usage = {};
    // Also needed after a kill: it reaps the process and fills in its usage.
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &ended_at);
    if (cost) {
        // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2 - 0.8 = 1.2.
        cost->WallSeconds = double(ended_at.tv_sec - started.tv_sec) + double(ended_at.tv_nsec - started.tv_nsec) / 1e9;
        cost->ProcessorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    unlink(confPath.c_str());
    // Any exit code counts as success; death by a signal does not.
    return ended && WIFEXITED(status);
}

}  // namespace dosbox
