// CONFIG.SL2: found in the BBS directory (the current one, else ZARED),
// checked for size and version, read once and kept for the whole run. Also
// the entry points that open and close the plain BBS files.
#include "bbsdata/Config.h"
#include "bbsdata/NodeFiles.h"
#include "multitask/Pause.h"
#include "sharefile/RetriedIo.h"

ConfigRecord Config;
PString BbsDir;
FileRec ConfigFile;
bool ConfigOpen;
int16_t CurrentNode;
int16_t TotalNodes;

namespace {

const uint8_t ShareOpenMode = 66;        // read/write, deny none

// `dir` followed by `file`; false when the directory holds a NUL: DOS would
// cut the name there and so reach another file than the one meant.
bool JoinName(const PString& dir, const char* file, PString& name)
{
    for (uint8_t i = 0; i < dir.Len; ++i)
        if (dir.Chars[i] == 0) return false;
    name = dir;
    PStrAppend(name, file);
    return true;
}

// Searches BbsDir for CONFIG.SL2; true when it is there.
bool SearchConfig(SearchRec& found)
{
    PString name;
    return JoinName(BbsDir, "CONFIG.SL2", name) && FindFirst(name, ConfigSearchAttr, found) == 0;
}

void CloseIfOpen(bool isOpen, FileRec& f)
{
    if (!isOpen) return;
    FileClose(f);
    (void)IoResult();
}

}  // namespace

void InitBbsFiles()
{
    ConfigOpen = false;
    NodesOpen = false;
    ChatOpen = false;
    SetFileMode(ShareOpenMode);
    PStrClear(BbsDir);
    MemFill(&Config, 0, sizeof Config);
}

void AddBackslash(PString& dir)
{
    if (dir.Len == 0) return;
    uint8_t last = dir.Chars[dir.Len - 1];
    if (last == ':' || last == '\\') return;
    PStrAppendChar(dir, '\\');
}

bool NameBbsFile(FileRec& f, const PString& dir, const char* file)
{
    PString name;
    if (!JoinName(dir, file, name)) return false;
    FileAssign(f, name);
    return true;
}

void ReadConfig()
{
    MemFill(&Config, 0, sizeof Config);
    FileSeek(ConfigFile, 0);
    uint16_t code = IoResult();
    if (code != 0) RunError(code, "ReadConfig");
    FileBlockRead(ConfigFile, Config.Raw, 1);
    code = IoResult();
    if (code != 0) RunError(code, "ReadConfig");
    UnpackConfig(Config);
}

bool OpenBbsFiles(uint8_t flags)
{
    bool success = true;

    if (flags & OpenConfigFile) {
        AddBackslash(BbsDir);
        SearchRec found;
        bool present = SearchConfig(found);
        if (!present && BbsDir.Len == 0) {
            PString zared;
            GetEnv("ZARED", zared);
            if (zared.Len > ZaredLimit) zared.Len = ZaredLimit;
            BbsDir = zared;
            AddBackslash(BbsDir);
            present = SearchConfig(found);
        }
        if (!present) {
            success = false;
        } else {
            // The size is checked before the file is opened: a record of
            // another layout is another version of the BBS.
            if (found.Size != ConfigRecordSize) ReportVersionMismatch();
            NameBbsFile(ConfigFile, BbsDir, "CONFIG.SL2");  // BbsDir passed the search: no NUL
            FileReset(ConfigFile, ConfigRecordSize);
            if (IoResult() != 0)
                success = false;
            else
                ConfigOpen = true;
        }
    }

    if (success) {
        ReadConfig();
        MultinodeActive = Config.NodeCount > 1;
        DelayMethod = Config.DelayMethod;
        if (Config.Version < LowestConfigVersion) ReportVersionMismatch();
        CurrentNode = Config.NodeNumber;
        TotalNodes = Config.NodeCount;
    }
    if (success && (flags & OpenNodeFileBit) && !OpenNodeFile()) success = false;
    if (success && (flags & OpenChatFileBit) && !OpenChatFile()) success = false;
    if (!success) CloseBbsFiles();
    return success;
}

void CloseBbsFiles()
{
    // The flags stay set: a second call closes nothing more, and the result
    // of closing an already closed file is dropped with the rest.
    CloseIfOpen(ConfigOpen, ConfigFile);
    CloseIfOpen(NodesOpen, NodeFile);
    CloseIfOpen(ChatOpen, ChatFile);
}

void ReportVersionMismatch()
{
    WriteLine("Version mismatch -- Please run CONFIG program");
    CloseBbsFiles();
    DosExit(1);
}
