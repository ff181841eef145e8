// A temporary directory for the POSIX host's tests, removed at the end.
#pragma once
#include <stdlib.h>
#include <string>

class HostTestDir {
public:
    HostTestDir()
    {
        char name[] = "/tmp/ngpXXXXXX";
        Dir = mkdtemp(name) != nullptr ? name : "";
    }
    ~HostTestDir()
    {
        if (!Dir.empty()) {
            std::string cmd = "chmod -R u+w '" + Dir + "' && rm -rf '" + Dir + "'";
            (void)system(cmd.c_str());
        }
    }
    HostTestDir(const HostTestDir&) = delete;
    HostTestDir& operator=(const HostTestDir&) = delete;
    const std::string& Path() const { return Dir; }
    // Makes the directories and an empty file at `rel` (a trailing '/': only directories).
    void Make(const std::string& rel) const
    {
        std::string path = Dir + "/" + rel;
        std::string dir = path.substr(0, path.rfind('/'));
        std::string cmd = "mkdir -p '" + dir + "'";
        if (path.back() != '/') cmd += " && : > '" + path + "'";
        (void)system(cmd.c_str());
    }

private:
    std::string Dir;
};
