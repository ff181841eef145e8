// Runs a tool as a child process and collects what it printed.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct ToolResult {
    int Code = -1;       // exit code; -1 when it did not exit
    std::string Output;  // standard output and standard error together
};

// argv[0] is the program; in the child only, `unset` is removed, then `env` set.
inline ToolResult RunTool(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& env = {},
                          const std::vector<std::string>& unset = {})
{
    ToolResult r;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& name : unset) unsetenv(name.c_str());
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        dup2(out[1], 1);
        dup2(out[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) != 0) {
        if (n > 0) r.Output.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid > 0 && WIFEXITED(status)) r.Code = WEXITSTATUS(status);
    return r;
}

// A fresh temporary directory, removed with everything in it.
struct ScratchDir {
    std::string Path;
    ScratchDir()
    {
        char name[] = "/tmp/ngtools-XXXXXX";
        if (mkdtemp(name) != nullptr) Path = name;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
};

}  // namespace tools
