// In DOSBox: the time from the start of the door to its painted screen (its
// first key read), beside a program that paints the same 4000 bytes with the
// fewest BIOS calls (PAINT.COM: the clear, then a cursor set and one counted
// write a run), and the INT 10h calls each makes. Emulated time, from the
// timer chip, for three processor speeds of DOSBox; at the end the door's
// medians over the baseline's, side by side.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "DosBoxRun.h"

namespace {

const int Runs = 20;

// The figures of every run but the first, which loads the program into
// DOSBox's caches and, with cycles=max, runs while DOSBox settles its speed:
// start to key read, start to the clear, the clear to the key read; and the
// INT 10h calls of the first run, all of them and those from the clear on
// (every run makes the same).
struct Figures {
    std::vector<double> Total, ToClear, Painting;
    unsigned long Calls = 0, PaintCalls = 0;
};

double Ms(unsigned long units) { return double(units) * 1000.0 / 1193182.0; }

Figures Read(const std::string& text)
{
    Figures f;
    std::istringstream in(text);
    std::string line;
    unsigned long total = 0, clear = 0;
    if (std::getline(in, line)) sscanf(line.c_str(), "%lu %lu %lu %lu", &total, &clear, &f.Calls, &f.PaintCalls);
    while (std::getline(in, line)) {
        if (sscanf(line.c_str(), "%lu %lu", &total, &clear) != 2 || clear == 0) continue;
        f.Total.push_back(Ms(total));
        f.ToClear.push_back(Ms(clear));
        f.Painting.push_back(Ms(total - clear));
    }
    for (auto* v : {&f.Total, &f.ToClear, &f.Painting}) std::sort(v->begin(), v->end());
    return f;
}

double Median(const std::vector<double>& ms) { return ms.empty() ? 0.0 : ms[ms.size() / 2]; }

// The door's median over the baseline's, "-" without figures.
std::string Ratio(const std::vector<double>& door, const std::vector<double>& baseline)
{
    if (door.empty() || baseline.empty() || Median(baseline) <= 0) return "-";
    char text[32];
    snprintf(text, sizeof text, "%.2f", Median(door) / Median(baseline));
    return text;
}

void Row(const char* what, const std::vector<double>& ms)
{
    if (ms.empty()) {
        printf("| %s | no figures | | |\n", what);
        return;
    }
    printf("| %s | %.2f ms | %.2f ms | %.2f ms |\n", what, ms.front(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main()
{
    const struct {
        const char* Name;
        const char* Conf;
    } speeds[] = {
        {"cycles=3000 (DOSBox's real-mode default)", "cycles=fixed 3000"},
        {"cycles=10000 (the DOS tests' setting)", "cycles=fixed 10000"},
        {"cycles=max", "cycles=max"},
    };
    printf("Start to painted screen in DOSBox, emulated time, %d runs each after a first one\n\n", Runs);
    std::string summary;
    for (const auto& speed : speeds) {
        dosbox::Dir dir;
        std::string mkbbs = std::string(MKBBS_BIN) + " " + dir.Path() + " >/dev/null";
        if (system(mkbbs.c_str()) != 0 || !dosbox::CopyFile(NODEGLASS_COM, dir.File("NODEGLAS.COM")) ||
            !dosbox::CopyFile(STAMP_COM, dir.File("STAMP.COM")) || !dosbox::CopyFile(PAINT_COM, dir.File("PAINT.COM"))) {
            fprintf(stderr, "cannot set up %s\n", dir.Path().c_str());
            return 1;
        }
        std::string conf = std::string("[cpu]\n") + speed.Conf + "\n";
        bool ran = dosbox::RunBatch(dir,
                                    {"STAMP DOOR.TXT " + std::to_string(Runs + 1) + " NODEGLAS.COM",
                                     "COPY SCREEN.BIN DOOR.BIN", "STAMP PAINT.TXT " + std::to_string(Runs + 1) + " PAINT.COM DOOR.BIN"},
                                    conf, 300);
        std::string doorScreen = dosbox::ReadFile(dir.File("DOOR.BIN"));
        // The cells and the cursor.
        bool same = ran && doorScreen.size() == 4002 && doorScreen == dosbox::ReadFile(dir.File("SCREEN.BIN"));
        printf("%s; the two screens %s\n\n", speed.Name, same ? "are equal" : "DIFFER");
        printf("| | min | median | max |\n|---|---|---|---|\n");
        Figures door = Read(dosbox::ReadFile(dir.File("DOOR.TXT")));
        Figures paint = Read(dosbox::ReadFile(dir.File("PAINT.TXT")));
        Row("door: start to the painted screen", door.Total);
        Row("door: start to its clear (files read, before painting)", door.ToClear);
        Row("door: the clear to the painted screen", door.Painting);
        Row("baseline: start to the painted screen", paint.Total);
        Row("baseline: the clear to the painted screen", paint.Painting);
        printf("\nINT 10h calls: door %lu (%lu from its clear on), baseline %lu (%lu)\n\n", door.Calls,
               door.PaintCalls, paint.Calls, paint.PaintCalls);
        char line[256];
        snprintf(line, sizeof line, "| %s | %.2f ms | %.2f ms | %s | %lu | %lu | %.2f ms | %.2f ms | %s |\n",
                 speed.Conf, Median(door.Painting), Median(paint.Painting),
                 Ratio(door.Painting, paint.Painting).c_str(), door.PaintCalls, paint.PaintCalls,
                 Median(door.Total), Median(paint.Total), Ratio(door.Total, paint.Total).c_str());
        summary += line;
    }
    printf("The door beside the baseline, medians\n\n");
    printf("| speed | door: the clear to the painted screen | baseline | ratio | door's INT 10h calls | baseline's "
           "| door: start to the painted screen | baseline | ratio |\n|---|---|---|---|---|---|---|---|---|\n%s",
           summary.c_str());
    return 0;
}
