// The door's run: start-up, the files opened and read, the screen painted,
// every file closed again, one key, the countdown, the end.
#include "door/Program.h"
#include "bbsdata/Config.h"
#include "bbsdata/NodeFiles.h"
#include "bbsdata/UserFile.h"
#include "door/StatusScreen.h"
#include "multitask/Multitasker.h"
#include "platform/Platform.h"
#include "sharefile/SharedFile.h"

uint8_t UserBuffer[UserBufferSize];
uint8_t NodeZeroBuffer[NodeRecordSize];

namespace {

// The message names CONFIG.SL2 whichever file could not be opened; the exit
// code is 0 so that the BBS carries on with the caller.
[[noreturn]] void CouldNotOpen()
{
    WriteLine("Could not open CONFIG.SL2");
    DosExit(0);
}

}  // namespace

void RunCountdown()
{
    SetForeground(14);
    WriteCStr(" DELAY");
    SetForeground(15);
    WriteCStr(": ");
    SetForeground(11);
    for (int32_t n = 20; n >= 0; --n) {
        SetBreakCheck(false);
        Delay(800);
        WriteInt(n);
        WriteChar(' ');
    }
}

void DoorStart()
{
    ConsoleStart();
    DetectMultitasker();
    InitSharedFiles();
    InitBbsFiles();
    InitUserFile();
    SetDirectOutput(false);
    SetBreakCheck(false);

    if (!OpenBbsFiles(OpenConfigFile | OpenNodeFileBit)) CouldNotOpen();
    if (!OpenUserFile()) {
        CloseBbsFiles();  // OpenBbsFiles closes its own files when it fails
        CouldNotOpen();
    }
    ReadUserRecord(UserBuffer, Config.CurrentUserRecord);
    ReadNodeRecord(NodeZeroBuffer, 0);
}

void CloseDoorFiles()
{
    CloseUserFile();
    CloseBbsFiles();
}

void DoorMain()
{
    DoorStart();
    PaintStatusScreen(UserBuffer);
    CloseDoorFiles();

    // No BBS file is open from here on: nothing is held while the caller reads.
    (void)ReadKey();
    RunCountdown();
    ResetColours();
    SetBreakCheck(true);
    DosExit(0);
}
