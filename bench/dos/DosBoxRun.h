// DOSBox, headless, on a directory of its own mounted as C:.
#pragma once
#include <string>
#include <vector>

namespace dosbox {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end.
class Dir {
public:
    Dir();
    ~Dir();
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    const std::string& Path() const { return Root; }
    std::string File(const std::string& name) const { return Root + "/" + name; }

private:
    std::string Root;
};

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
bool CopyFile(const std::string& from, const std::string& to);

// What a run of DOSBox cost the host.
struct RunCost {
    double WallSeconds = 0;
    double ProcessorSeconds = 0;  // user and system time of the DOSBox process
};

// Runs `lines` as RUN.BAT in `dir` (C:, also the current directory) with a
// configuration of the run's own, and returns when DOSBox has ended: true
// then, false when it could not start or did not end in `limitSeconds`
// (it is killed then). `conf` is added to the configuration.
bool RunBatch(const Dir& dir, const std::vector<std::string>& lines, const std::string& conf = "",
              int limitSeconds = 90, RunCost* cost = nullptr);

}  // namespace dosbox
