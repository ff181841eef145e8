// USER.SL2 through the shared-file layer. The exit hook closes it at every
// end of the program, so a header lock is never left behind.
#include "bbsdata/UserFile.h"
#include "bbsdata/Config.h"

SharedFile UserFile;

void InitUserFile()
{
    MemCopy(&UserFile, &BlankSharedFile, sizeof UserFile);
    InstallExitHandler(UserExitHook);
}

bool OpenUserFile()
{
    // DataPath is used as stored: no backslash is added.
    if (!NameBbsFile(UserFile.File, Config.DataPath, "USER.SL2")) return false;
    return ShareOpen(UserFile);
}

void ReadUserRecord(uint8_t* buffer, int32_t n)
{
    // Only the first UserBufferSize bytes of a longer record are read.
    ReadSharedRecord(UserFile, n, buffer, UserBufferSize);
}

void CloseUserFile() { ShareClose(UserFile); }

void UserExitHook()
{
    // The platform's chain runs the handler installed before this one next.
    if (UserFile.IsOpen) CloseUserFile();
}
