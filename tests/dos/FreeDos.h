// Runs DOS programs on FreeDOS (its kernel, FreeCOM and, when asked, its
// SHARE) under qemu with SeaBIOS, several runs a boot, for the tests and
// benchmarks of the DOS door on a real DOS.
//
// Use:
//     freedos::Machine m;
//     m.Start = {"SHARE"};                   // DOS lines once, at the boot's start
//     dosbox::Options a, b;                  // the runs, as for DOSBox
//     a.Dir = ...; a.Keys = "x"; a.Lines = {"NODEGLAS"};
//     freedos::Boot boot = freedos::Run(m, {a, b});
//     boot.Runs[0].ExitCode, .Dump, .Marks  // as DOSBox's, and the debug lines
//
// The folder with the boot floppy and SHARE.COM comes from the environment
// setting NODEGLASS_FREEDOS (Folder()). Each boot has a directory of its
// own (under TMPDIR) with a copy of the floppy as A: and a FAT hard disk as
// C:. Run k's Dir becomes C:\Ck, its current directory, with Dir/RUNNER as
// for DOSBox (the door, KEYIN, SCRDUMP, FILL and Options.Programs; on the
// PATH, in the setting RUNNER as a DOS path), and C:\BIN holds SPAWN,
// LOCKLOG (tests/dos/freedos), NGCHECK and SHARE for every run. After the
// boot every Ck is copied back into its Dir. A run's batch is the DOSBox
// runner's (dosbox::CaseBatch); Options.ConfigLines and TimeoutSeconds are
// DOSBox's alone. Bytes that the programs write to the debug port E9h
// (SPAWN's reports, LOCKLOG's lines) are the boot's Lines, and each run's
// own are its Marks. A mark "monitor CMD" (SPAWN /M monitor CMD) has the
// runner send CMD to qemu's monitor and then Enter to the keyboard, for a
// PAUSE after it: the run goes on once the command is done. qemu ends when the last run is done (SPAWN /Q through
// the debug-exit port), or is killed at Machine.TimeoutSeconds.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "DosBox.h"

namespace freedos {

// NODEGLASS_FREEDOS as an absolute path; empty when unset or when the
// folder lacks the floppy (freedos-boot-1440k.img) or SHARE.COM.
std::string Folder();
// The one line that says what to set when Folder() is empty.
const char* const Missing =
    "set NODEGLASS_FREEDOS to a folder holding a FreeDOS boot floppy (freedos-boot-1440k.img) and SHARE.COM: "
    "FreeDOS's own 1.44 MB boot floppy and its SHARE serve";

struct Machine {
    std::vector<std::string> Start;  // DOS lines run once, before the first run (e.g. "SHARE", "LOCKLOG")
    std::string Version;             // "3.20": CONFIG.SYS's VERSION= line makes the kernel report it
    // A second floppy drive, B:, with a blank disk that a run takes out
    // (before DOS reads it) with "SPAWN /M monitor eject -f floppy1" and
    // "PAUSE > NUL".
    bool DriveB = false;
    int TimeoutSeconds = 300;
    // Each debug line as it comes, with qemu's process id (for the
    // benchmarks' readings of its processor time at a mark).
    std::function<void(const std::string& line, pid_t qemu)> OnLine;
};

struct Result : dosbox::Result {
    std::vector<std::string> Marks;  // the run's debug lines, in order
};

struct Boot {
    bool Finished = false;            // qemu ended by SPAWN /Q after the last run, in time
    std::vector<Result> Runs;         // one for each run given
    std::vector<std::string> Lines;   // every debug line of the boot
    std::string Log;                  // qemu's and mtools' messages, for failures
    double Seconds = 0;               // qemu's whole run
};

Boot Run(const Machine& machine, const std::vector<dosbox::Options>& runs);

// Where SPAWN and LOCKLOG were built.
std::string ProgramCom(const std::string& name);

}  // namespace freedos
