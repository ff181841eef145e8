// NODES.SL2 and CHAT.SL2: opened for OpenBbsFiles, grown to the node count,
// records read and written through the retried transfers.
#pragma once
#include <stdint.h>
#include "platform/Platform.h"
#include "bbsdata/Records.h"

extern FileRec NodeFile;
extern FileRec ChatFile;
extern bool NodesOpen;
extern bool ChatOpen;
extern uint8_t CurrentNodeRecord[NodeRecordSize];

int16_t NodeRecordCount();
void ReadNodeRecord(uint8_t* buffer, int16_t n);
void WriteNodeRecord(const uint8_t* buffer, int16_t n);
int16_t ChatRecordCount();
void WriteChatRecord(const uint8_t* buffer, int16_t n);

// The node-file and chat-file steps of OpenBbsFiles; false when the file
// could not be opened (or, for the chat file, created).
bool OpenNodeFile();
bool OpenChatFile();
