// On FreeDOS under qemu (SeaBIOS, the kernel's own idle call, SHARE): the
// host processor time of qemu over each of the door's three waits, beside a
// program that halts between tick readings for as long, all in one boot:
//   - the key wait, 30 s: KEYEND ends the door 546 ticks after the first
//     key check it sees (FreeCOM's between two batch lines, or else the
//     door's: either way some 30 s of the door's wait);
//   - the countdown: a key is waiting, the door paints, takes it and counts
//     down 16.8 s to its end;
//   - the refused header locks: SPAWN holds the header of USER.SL2 under
//     SHARE and starts the door, which tries 46 times about half a second
//     apart; the stretch runs from the first refusal to the last, as
//     LOCKLOG reports them: the 45 pauses between (some 450 ticks).
// Each stretch lies between two lines on the debug port (SPAWN /M marks,
// LOCKLOG's lines), at which the host reads qemu's user and system time
// from /proc; a stretch between marks holds the start of its program as
// its halting baseline's does. Several boots go side by side; the table
// gives the median of each figure, and of each wait's ratio to its
// baseline in the same boot with their range: under TCG a halting guest
// costs qemu about a hundredth of its time, and such small figures move by
// a third from boot to boot.
// A first run of the door, unmeasured, comes before them all: under TCG,
// qemu translates the door's code and the video BIOS's the first time they
// run, which cost about a second of host time, five times the key wait's own.
// KVM where /dev/kvm is there, else TCG. An argument names another door's
// NODEGLAS.COM to measure instead of the one built here (an older build,
// for figures before and after a change).
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FreeDos.h"

namespace {

const int Boots = 7;

struct Reading {
    double Wall, Processor;
};

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// utime + stime (fields 14 and 15) of a process, in seconds.
double ProcessorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return 0;
    std::istringstream fields(stat.substr(at + 2));
    std::string f;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) user = std::stoull(f);
        if (i == 15) system = std::stoull(f);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

struct Stretch {
    const char* Name;
    const char* What;
    const char* Baseline;  // the halting stretch it is measured against, or null
};

const Stretch Stretches[] = {
    {"halt30", "halting program, 30 s", nullptr},
    {"keywait", "door: key wait of 30 s", "halt30"},
    {"halt16", "halting program, 16.8 s", nullptr},
    {"countdown", "door: 16.8 s countdown", "halt16"},
    {"halt25", "halting program, 24.7 s", nullptr},
    {"locks", "door: the pauses of 46 refused header locks", "halt25"},
};

// The lines of a stretch between its two marks.
std::vector<std::string> Marked(const char* name, const std::vector<std::string>& lines)
{
    std::vector<std::string> out = {std::string("SPAWN /M ") + name + " begin"};
    out.insert(out.end(), lines.begin(), lines.end());
    out.push_back(std::string("SPAWN /M ") + name + " end");
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (freedos::Folder().empty()) {
        printf("FreeDOS benchmark skipped: %s\n", freedos::Missing);
        return 0;
    }
    const std::string door = argc > 1 ? argv[1] : dosbox::DoorCom();
    std::mutex lock;
    std::map<std::string, std::vector<double>> processor, wall, ratio;
    std::vector<std::thread> boots;
    bool failed = false;
    for (int b = 0; b < Boots; ++b)
        boots.emplace_back([&] {
            // One node for the key wait and the countdown, two (sharing the
            // header's lock) for the refused locks.
            char single[] = "/tmp/ngbench-XXXXXX", multi[] = "/tmp/ngbench-XXXXXX";
            if (mkdtemp(single) == nullptr || mkdtemp(multi) == nullptr) return;
            const std::string mk = std::string(MKBBS_BIN) + " ";
            if (system((mk + single + " >/dev/null").c_str()) != 0 ||
                system((mk + multi + " config.NodeCount=2 config.DelayMethod=0 >/dev/null").c_str()) != 0)
                return;
            dosbox::Options one, two;
            one.Dir = single;
            two.Dir = multi;
            one.Programs = two.Programs = {door, WAIT_COM, KEYEND_COM};
            one.Clear = two.Clear = false;
            for (const std::vector<std::string>& part :
                 {std::vector<std::string>{"KEYIN", "NODEGLAS"}, Marked("halt30", {"WAIT H 546"}), {"KEYEND 546"}, Marked("keywait", {"NODEGLAS"}),
                  Marked("halt16", {"WAIT H 306"}), {"KEYIN"}, Marked("countdown", {"NODEGLAS"})})
                one.Lines.insert(one.Lines.end(), part.begin(), part.end());
            for (const std::vector<std::string>& part :
                 {Marked("halt25", {"WAIT H 450"}), {"LOCKLOG", "KEYIN", "SPAWN /L USER.SL2 %RUNNER%\\NODEGLAS.COM"}})
                two.Lines.insert(two.Lines.end(), part.begin(), part.end());
            std::map<std::string, Reading> begun;
            std::map<std::string, Reading> got;
            freedos::Machine m;
            m.Start = {"SHARE"};
            m.TimeoutSeconds = 400;
            m.OnLine = [&](const std::string& line, pid_t qemu) {
                if (line.rfind("5C al=00", 0) == 0 && line.find(" cf=1 ") != std::string::npos) {
                    // A refused lock: the first begins the stretch, each ends it.
                    const Reading now = {Now(), ProcessorSeconds(qemu)};
                    if (!begun.count("locks")) begun["locks"] = now;
                    got["locks"] = {now.Wall - begun["locks"].Wall, now.Processor - begun["locks"].Processor};
                    return;
                }
                std::istringstream words(line);
                std::string mark, name, edge;
                if (!(words >> mark >> name >> edge) || mark != "mark") return;
                const Reading now = {Now(), ProcessorSeconds(qemu)};
                if (edge == "begin") begun[name] = now;
                if (edge == "end" && begun.count(name))
                    got[name] = {now.Wall - begun[name].Wall, now.Processor - begun[name].Processor};
            };
            const freedos::Boot boot = freedos::Run(m, {one, two});
            std::lock_guard<std::mutex> hold(lock);
            if (!boot.Finished || got.size() != sizeof Stretches / sizeof Stretches[0]) {
                fprintf(stderr, "a boot did not run to its end:\n%s\n", boot.Log.c_str());
                for (const std::string& l : boot.Lines) fprintf(stderr, "%s\n", l.c_str());
                failed = true;
            }
            for (const auto& [name, r] : got) {
                processor[name].push_back(r.Processor);
                wall[name].push_back(r.Wall);
            }
            // Each wait against its baseline of the same boot.
            for (const Stretch& st : Stretches)
                if (st.Baseline != nullptr && got.count(st.Name) && got[st.Baseline].Processor > 0)
                    ratio[st.Name].push_back(got[st.Name].Processor / got[st.Baseline].Processor);
            system(("rm -rf " + std::string(single) + " " + multi).c_str());
        });
    for (std::thread& t : boots) t.join();
    if (failed) return 1;

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    printf("Host processor time of qemu (%s), median of %d boots; door: %s\n\n",
           access("/dev/kvm", R_OK | W_OK) == 0 ? "KVM" : "TCG", Boots, door.c_str());
    printf("| stretch | wall | processor | door / halting program, median (lowest-highest) of the boots |\n"
           "|---|---|---|---|\n");
    for (const Stretch& s : Stretches) {
        printf("| %s | %.2f s | %.2f s |", s.What, median(wall[s.Name]), median(processor[s.Name]));
        const std::vector<double>& r = ratio[s.Name];
        if (!r.empty())
            printf(" %.2f (%.2f-%.2f) |\n", median(r), *std::min_element(r.begin(), r.end()),
                   *std::max_element(r.begin(), r.end()));
        else
            printf(" |\n");
    }
    return 0;
}
