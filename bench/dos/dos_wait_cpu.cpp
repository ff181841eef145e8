// In DOSBox: the host processor time of the DOSBox process for each of the
// door's three waits, beside a program that halts between clock readings
// for as long, and DOSBox starting and ending with nothing to run:
//   - the key wait, 30 s: the door starts, paints and waits for a key that
//     never comes; KEYEND ends it 546 ticks after its first key check;
//   - the countdown: a key is waiting when the door starts, so it paints,
//     takes the key and counts down 16.8 s to its end;
//   - the 46 pauses of a header lock that HOOK refuses on every attempt (9
//     ticks by the BIOS clock after each); KEYEND ends the door at its first
//     key check, after the screen.
// Each at cycles=max and at a fixed speed (cycles=10000, the DOS tests'
// setting): with cycles=max DOSBox raises its speed while the guest halts,
// so that any tight poll costs the host many times what it would at a fixed
// speed.
//
// Each wait's processor time is given as a ratio to its halting program's:
// whole runs, and beyond DOSBox alone. The runs go in rounds, every case once
// a round, and the cases of one speed side by side: DOSBox's processor time
// for the same run moves by a tenth and more with the load on the host, and
// cases measured one after another would each get the load of their own
// minute. An argument names another door .COM to measure instead of the one
// built here (an older build, for figures before and after a change).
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

// What one run is: a halting program, the door in one of its waits, or
// DOSBox alone.
enum Kind { Alone, Halting, Door };

struct Case {
    const char* What;
    Kind Is;
    std::vector<std::string> Batch;
    const char* Mkbbs;
};

// 546 ticks are 30.0 s, 306 are 16.8 s; the 46 pauses (10 ticks apart) and
// the door's start around them last some 470 ticks (25.8 s).
const Case Cases[] = {
    {"DOSBox alone: start and end", Alone, {}, ""},
    {"halting program, 30 s", Halting, {"WAIT H 546"}, ""},
    {"door: key wait of 30 s", Door, {"KEYEND 546", "NODEGLAS.COM"}, ""},
    {"halting program, 16.8 s", Halting, {"WAIT H 306"}, ""},
    {"door: 16.8 s countdown", Door, {"KEYIN", "NODEGLAS.COM"}, ""},
    {"halting program, 25.8 s", Halting, {"WAIT H 470"}, ""},
    {"door: 46 refused header locks", Door, {"HOOK lock=33", "KEYEND 0", "NODEGLAS.COM"},
     " config.NodeCount=2 config.DelayMethod=0"},
};
const char* const Speeds[] = {"max", "10000"};

}  // namespace

int main(int argc, char** argv)
{
    const char* door = argc > 1 ? argv[1] : NODEGLASS_COM;
    const size_t count = sizeof Cases / sizeof Cases[0];
    const size_t speeds = sizeof Speeds / sizeof Speeds[0];
    // Round by round, and in a round the cases of one speed all at once:
    // the shared host's load then falls on the door and its baselines
    // alike, not on whichever case happened to run while it lasted.
    std::vector<std::vector<dosbox::RunCost>> costs(count * speeds);
    for (int round = 0; round < Runs; ++round) {
        for (size_t s = 0; s < speeds; ++s) {
            std::vector<dosbox::RunCost> got(count);
            std::vector<char> ran(count, 0);
            std::vector<std::thread> runs;
            for (size_t i = 0; i < count; ++i)
                runs.emplace_back([&, i, s] {
                    const Case& c = Cases[i];
                    dosbox::Dir dir;
                    std::string mkbbs = std::string(MKBBS_BIN) + " " + dir.Path() + c.Mkbbs + " >/dev/null";
                    if (system(mkbbs.c_str()) != 0 || !dosbox::CopyFile(door, dir.File("NODEGLAS.COM")) ||
                        !dosbox::CopyFile(HOOK_COM, dir.File("HOOK.COM")) ||
                        !dosbox::CopyFile(KEYIN_COM, dir.File("KEYIN.COM")) ||
                        !dosbox::CopyFile(KEYEND_COM, dir.File("KEYEND.COM")) ||
                        !dosbox::CopyFile(WAIT_COM, dir.File("WAIT.COM"))) {
                        fprintf(stderr, "cannot set up %s\n", dir.Path().c_str());
                        return;
                    }
                    if (!dosbox::RunBatch(dir, c.Batch, std::string("[cpu]\ncycles=") + Speeds[s] + "\n", 120,
                                          &got[i])) {
                        fprintf(stderr, "%s: DOSBox did not end\n", c.What);
                        return;
                    }
                    ran[i] = 1;
                });
            for (std::thread& t : runs) t.join();
            for (size_t i = 0; i < count; ++i) {
                if (!ran[i]) return 1;
                costs[s * count + i].push_back(got[i]);
            }
        }
    }

    printf("Host processor time of DOSBox, median of %d runs; door: %s\n\n", Runs, door);
    printf("| cycles | run | wall | processor | beyond DOSBox alone | door / halting program (whole; beyond alone) |\n"
           "|---|---|---|---|---|---|\n");
    for (size_t s = 0; s < speeds; ++s) {
        double alone = 0, halting = 0;
        for (size_t i = 0; i < count; ++i) {
            const Case& c = Cases[i];
            Figures f = Median(costs[s * count + i]);
            if (c.Is == Alone) alone = f.Processor;
            if (c.Is == Halting) halting = f.Processor;
            printf("| %s | %s | %.2f s | %.2f s | %.2f s |", Speeds[s], c.What, f.Wall, f.Processor,
                   f.Processor - alone);
            if (c.Is == Door && halting > 0)
                printf(" %.2f; %.2f |\n", f.Processor / halting,
                       halting > alone ? (f.Processor - alone) / (halting - alone) : 0.0);
            else
                printf(" |\n");
        }
    }
    return 0;
}
