// Finding, checking and reading CONFIG.SL2, and opening and closing the
// plain BBS files.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"
#include "bbsdata/Records.h"

enum : uint8_t { OpenConfigFile = 1, OpenNodeFileBit = 2, OpenChatFileBit = 4 };

// The search for CONFIG.SL2 takes read-only and archive entries: no hidden,
// system or directory ones.
const uint8_t ConfigSearchAttr = 0x21;
// The most of ZARED's value that is taken as the BBS directory.
const uint8_t ZaredLimit = 60;
// The oldest CONFIG.SL2 version the door reads.
const int16_t LowestConfigVersion = 200;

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
