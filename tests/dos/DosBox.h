// Runs DOS programs in a headless DOSBox, for the tests and benchmarks of
// the DOS door.
//
// Use:
//     dosbox::Options o;
//     o.Dir = bbs.Path();              // mounted as C:, the current directory
//     o.Keys = "x";                    // put in the BIOS keyboard buffer first
//     o.Lines = {"NODEGLAS"};          // DOS command lines, run in order
//     dosbox::Result r = dosbox::Run(o);
//     r.ExitCode                       // ERRORLEVEL after the last line
//     r.Dump                           // the screen after the last line, in the
//                                      // common dump format (see tests/e2e)
//
// Each run has a DOSBox of its own, with its own configuration file and home
// directory, so runs can go side by side. DOSBox runs at a fixed 10000
// cycles a millisecond; Options.ConfigLines can change that ("[cpu]",
// "cycles=max"), but with "max" DOSBox's clock falls behind the host's
// whenever the host is busy. The runner's files live in
// C:\RUNNER (Dir/RUNNER on the host), which is on the PATH: the door
// (NODEGLAS.COM), the test programs KEYIN (puts the keys of its command tail
// into the BIOS buffer; ^C is Ctrl-C, ^@ Ctrl-Break's empty word; Enter
// without a tail), SCRDUMP NAME (writes video
// memory, the cursor and the row count to NAME) and FILL (leaves a non-zero pattern in the
// memory the next program gets), any Options.Programs, the batch file and
// the results (EXIT.TXT, SCREEN.BIN). Outside C:\RUNNER nothing is added to
// Dir. A line may call SCRDUMP itself for a screen at that point; DumpOf
// reads such a file.
//
// The batch starts with CLS (unless Options.Clear is false), then KEYIN
// with Options.Keys when there are any, then the lines. The time of every
// file that the batch writes and closes in C:\RUNNER is taken from the host
// as it happens (Result.Written), so that a line like
// "ECHO x >C:\RUNNER\START.TXT" marks a moment without any wait.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace dosbox {

struct Options {
    std::string Dir;
    std::vector<std::string> Lines;
    std::string Keys;
    bool Clear = true;
    std::vector<std::string> Programs;     // host paths of more .COM files for C:\RUNNER
    std::vector<std::string> ConfigLines;  // appended to DOSBox's configuration (e.g. "[dos]", "ver=3.20")
    int TimeoutSeconds = 120;
};

struct Result {
    bool Finished = false;  // the batch ran to its end and DOSBox quit in time
    int ExitCode = -1;      // ERRORLEVEL after the last line, 0-255; -1 unknown
    std::string Dump;       // screen after the last line, its top 25 rows; empty when missing
    std::string AllRows;    // the same screen with every row it has (43- and 50-line modes)
    int Rows = 0;           // the screen's rows
    int CursorRow = -1;     // 0-based
    int CursorCol = -1;
    double Seconds = 0;     // DOSBox's whole run, from the host's clock
    std::map<std::string, double> Written;  // C:\RUNNER file name -> seconds after the start
    std::string Log;        // DOSBox's own output, for failure messages
};

Result Run(const Options& options);

// The dump of a SCRDUMP file (4000 bytes of cells, then the cursor's row and
// column, the row count and the cells of the rows below the 25th): its top
// 25 rows, or with `allRows` every row (`rows` gets their count); empty
// when the file is missing or short.
std::string DumpOf(const std::string& path, int* cursorRow = nullptr, int* cursorCol = nullptr, bool allRows = false,
                   int* rows = nullptr);

// "name value" lines (HOOK /C's counts) into a map; the value is the rest
// of the line.
std::map<std::string, std::string> Counts(const std::string& text);

// The pieces of a run that other DOS runners share (tests/dos/FreeDos.h):
// the batch of one run (CLS, KEYIN, the lines, the exit code into
// RUNNER\EXIT.TXT and the screen into RUNNER\SCREEN.BIN, where `runner` is
// the DOS path of Dir/RUNNER; the exit code through IF ERRORLEVEL and
// labels that begin with `label`, or with an empty `label` in one line
// through %ERRORLEVEL%, for a shell that expands it);
// Dir/RUNNER made afresh with the programs in it (false and `log` says why);
// and the exit code and screen read from Dir/RUNNER after the run.
std::string CaseBatch(const Options& options, const std::string& runner, const std::string& label);
bool PrepareRunner(const Options& options, std::string* log);
void ReadResults(const std::string& runner, Result& result);

// The host's monotonic clock in seconds; a whole file (empty when it cannot
// be read); a file written afresh (false when that failed).
double Now();
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& text);

// Where the door's .COM and the test programs were built.
std::string DoorCom();
std::string ProgramCom(const std::string& name);  // "KEYIN" -> .../KEYIN.COM

}  // namespace dosbox
