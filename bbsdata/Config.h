// Finding, checking and reading CONFIG.SL2, and opening and closing the
// plain BBS files.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"
#include "bbsdata/Records.h"

enum : uint8_t { OpenConfigFile = 1, OpenNodeFileBit = 2, OpenChatFileBit = 4 };

extern ConfigRecord Config;
extern PString BbsDir;
extern FileRec ConfigFile;
extern bool ConfigOpen;
extern int16_t CurrentNode;
extern int16_t TotalNodes;

void InitBbsFiles();
bool OpenBbsFiles(uint8_t flags);
void CloseBbsFiles();
void AddBackslash(PString& dir);
// Names `f` as `dir` followed by `file`. False, with `f` unnamed, when the
// directory holds a NUL: DOS would cut the name there and so reach another
// file than the one meant, so such a name names no file at all.
bool NameBbsFile(FileRec& f, const PString& dir, const char* file);
void ReadConfig();
[[noreturn]] void ReportVersionMismatch();
