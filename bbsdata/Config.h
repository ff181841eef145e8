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
void ReadConfig();
[[noreturn]] void ReportVersionMismatch();
