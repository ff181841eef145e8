// USER.SL2: the caller's record, read through the shared-file layer; the file
// is closed at every end of the program.
#pragma once
#include <stdint.h>
#include "sharefile/SharedFile.h"

extern SharedFile UserFile;

void InitUserFile();
bool OpenUserFile();
// Reads record n (counted from 1) into `buffer` of UserBufferSize bytes.
void ReadUserRecord(uint8_t* buffer, int32_t n);
void CloseUserFile();
void UserExitHook();
