// In DOSBox with cycles=max: the host processor time of the DOSBox process
// over a whole run of the door (start, screen, the key waiting, the 16.8 s
// countdown), beside a program that busy-waits the same 16.8 s, one that
// halts between clock readings for as long, and DOSBox starting and ending
// with nothing to run. One more row: a run whose header lock HOOK.COM
// refuses on all 46 attempts, so that the door also waits out 46 pauses of
// 9 ticks by the BIOS clock before its screen and countdown. The door's two
// runs again at a fixed speed (cycles=10000, the DOS tests' setting): with
// cycles=max DOSBox raises its speed while the guest halts, so that the
// tight poll for the first tick edge of each pause, brief on a real machine,
// then costs the host many times its length.
//
// The door's normal run gives its processor time as a ratio to the halting
// wait's at the same speed, whole runs and beyond DOSBox alone. The runs go
// in rounds, every case once a round, and the cases of one speed side by
// side: DOSBox's processor time for the same run moves by a tenth and more
// with the load on the host, and cases measured one after another would
// each get the load of their own minute. An argument names
// another door .COM to measure instead of the one built here (an older
// build, for figures before and after a change).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DosBoxRun.h"

namespace {

const int Runs = 5;

struct Figures {
    double Wall, Processor;
};

Figures Median(std::vector<dosbox::RunCost> costs)
{
    std::sort(costs.begin(), costs.end(),
              [](const dosbox::RunCost& a, const dosbox::RunCost& b) { return a.ProcessorSeconds < b.ProcessorSeconds; });
    const dosbox::RunCost& m = costs[costs.size() / 2];
    return {m.WallSeconds, m.ProcessorSeconds};
}

}  // namespace

int main(int argc, char** argv)
{
    const char* door = argc > 1 ? argv[1] : NODEGLASS_COM;
    const struct {
        const char* What;
        std::vector<std::string> Batch;
        const char* Mkbbs;
        const char* Cycles;
    } cases[] = {
        {"DOSBox alone: start and end", {}, "", "max"},
        {"baseline: busy wait of 16.8 s", {"WAIT B"}, "", "max"},
        {"baseline: halting wait of 16.8 s", {"WAIT H"}, "", "max"},
        {"door: whole run, 16.8 s countdown", {"KEYIN", "NODEGLAS.COM"}, "", "max"},
        {"door: 46 refused header locks (23 s of pauses), then the run", {"HOOK lock=33", "KEYIN", "NODEGLAS.COM"},
         " config.NodeCount=2 config.DelayMethod=0", "max"},
        {"DOSBox alone: start and end", {}, "", "10000"},
        {"baseline: busy wait of 16.8 s", {"WAIT B"}, "", "10000"},
        {"baseline: halting wait of 16.8 s", {"WAIT H"}, "", "10000"},
        {"door: whole run, 16.8 s countdown", {"KEYIN", "NODEGLAS.COM"}, "", "10000"},
        {"door: 46 refused header locks (23 s of pauses), then the run", {"HOOK lock=33", "KEYIN", "NODEGLAS.COM"},
         " config.NodeCount=2 config.DelayMethod=0", "10000"},
    };
    // Round by round, and in a round the cases of one speed all at once:
    // the shared host's load then falls on the door and its baselines
    // alike, not on whichever case happened to run while it lasted.
    const size_t count = sizeof cases / sizeof cases[0];
    std::vector<std::vector<dosbox::RunCost>> costs(count);
    for (int round = 0; round < Runs; ++round) {
        for (size_t first = 0; first < count;) {
            size_t end = first;
            while (end < count && strcmp(cases[end].Cycles, cases[first].Cycles) == 0) ++end;
            std::vector<dosbox::RunCost> got(end - first);
            std::vector<char> ran(end - first, 0);
            std::vector<std::thread> runs;
            for (size_t i = first; i < end; ++i)
                runs.emplace_back([&, i] {
                    const auto& c = cases[i];
                    dosbox::Dir dir;
                    std::string mkbbs = std::string(MKBBS_BIN) + " " + dir.Path() + c.Mkbbs + " >/dev/null";
                    if (system(mkbbs.c_str()) != 0 || !dosbox::CopyFile(door, dir.File("NODEGLAS.COM")) ||
                        !dosbox::CopyFile(HOOK_COM, dir.File("HOOK.COM")) ||
                        !dosbox::CopyFile(KEYIN_COM, dir.File("KEYIN.COM")) ||
                        !dosbox::CopyFile(WAIT_COM, dir.File("WAIT.COM"))) {
                        fprintf(stderr, "cannot set up %s\n", dir.Path().c_str());
                        return;
                    }
                    if (!dosbox::RunBatch(dir, c.Batch, std::string("[cpu]\ncycles=") + c.Cycles + "\n", 120,
                                          &got[i - first])) {
                        fprintf(stderr, "%s: DOSBox did not end\n", c.What);
                        return;
                    }
                    ran[i - first] = 1;
                });
            for (std::thread& t : runs) t.join();
            for (size_t i = first; i < end; ++i) {
                if (!ran[i - first]) return 1;
                costs[i].push_back(got[i - first]);
            }
            first = end;
        }
    }

    printf("Host processor time of DOSBox, median of %d runs; door: %s\n\n", Runs, door);
    printf("| cycles | run | wall | processor | processor beyond DOSBox alone | door / halting wait (whole; beyond alone) |\n"
           "|---|---|---|---|---|---|\n");
    double alone = 0, halting = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        Figures f = Median(costs[i]);
        if (c.Batch.empty()) alone = f.Processor;
        // The ratio for the door's normal run, as long as the halting wait;
        // the run after the refused locks is longer.
        bool isDoor = c.Batch.size() == 2 && c.Batch.back() == "NODEGLAS.COM";
        if (!c.Batch.empty() && c.Batch.back() == "WAIT H") halting = f.Processor;
        printf("| %s | %s | %.2f s | %.2f s | %.2f s |", c.Cycles, c.What, f.Wall, f.Processor, f.Processor - alone);
        if (isDoor && halting > 0)
            printf(" %.2f; %.2f |\n", f.Processor / halting,
                   halting > alone ? (f.Processor - alone) / (halting - alone) : 0.0);
        else
            printf(" |\n");
    }
    return 0;
}
