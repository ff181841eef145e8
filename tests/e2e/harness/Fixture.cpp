// Temporary BBS directories, the fixture tool, file checksums.
#include "harness/Terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

// Gives tests a scratch directory that lives as long as its TempDir, fills a BBS directory by
// running an outside tool, and fingerprints files so a test can tell whether they changed.
// DirChecksums builds on FileChecksum, which reads through ReadWholeFile. The small helpers at the
// end supply a clock for deadlines and strings of a wanted length.
TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. If it fails,
    // Dir stays empty and the destructor has nothing to remove.
    char name[] = "/tmp/ngbbs-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
        return;
    }
    Dir = name;
}

TempDir::~TempDir()
{
    const char* keep = getenv("E2E_KEEP");
    if (Dir.empty()) return;
    if (keep != nullptr && strcmp(keep, "1") == 0) {
        fprintf(stderr, "kept %s\n", Dir.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
}

::testing::AssertionResult MakeBbs(const std::string& dir, const std::vector<std::string>& args)
{
    const std::string tool = MKBBS_BIN;
    if (tool.empty()) return ::testing::AssertionFailure() << "the mkbbs tool is not built";
    std::vector<std::string> all{tool, dir};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : all) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe failed";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return ::testing::AssertionFailure() << "fork failed";
    }
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With our writing end still open, the read loop below would never see end of file.
    close(out[1]);
    std::string messages;
    char buf[1024];
    ssize_t n;
    // The output is drained before waitpid, because a tool blocked on a full pipe would never
    // exit.
    while ((n = read(out[0], buf, sizeof buf)) != 0) {
        if (n > 0) messages.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string command;
    for (const auto& s : all) command += (command.empty() ? "" : " ") + s;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return ::testing::AssertionFailure() << command << " failed: " << messages;
    }
    // Even with exit code 0, any output counts as a failure.
    if (!messages.empty()) {
        return ::testing::AssertionFailure() << command << " printed: " << messages;
    }
    return ::testing::AssertionSuccess();
}

std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

std::string FileChecksum(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    // ReadWholeFile returns an empty string for both a missing and an empty file; this word keeps
    // them apart, as an empty file's sum starts with "0:".
    if (f == nullptr) return "missing";
    fclose(f);
    std::string bytes = ReadWholeFile(path);
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : bytes) {
        // Mixing in the byte before multiplying makes the order of bytes matter; the product wraps
        // at 64 bits.
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[48];
    snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
    return text;
}

std::map<std::string, std::string> DirChecksums(const std::string& dir)
{
    std::map<std::string, std::string> sums;
    std::error_code ec;
    // Subdirectories are not entered, and a directory that cannot be opened gives an empty map.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_regular_file()) {
            sums[entry.path().filename().string()] = FileChecksum(entry.path().string());
        }
    }
    return sums;
}

long long NowMs()
{
    timespec ts;
    // The monotonic clock ignores changes to the wall clock, so deadlines hold. 2 s and 345678901
    // ns give 2345.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Times(const std::string& piece, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

// Repeats text past n bytes and cuts it back: "abc" with 7 gives "abcabca". The text must not be
// empty unless n is 0, as the loop ends by growth.
std::string Sized(const std::string& text, size_t n)
{
    std::string s;
    while (s.size() < n) s += text;
    s.resize(n);
    return s;
}

}  // namespace e2e
