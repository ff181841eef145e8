// NODES.SL2 (128-byte records) and CHAT.SL2 (512-byte records): plain byte
// files without a header, grown with zero records to hold every node.
#include "bbsdata/NodeFiles.h"
#include "bbsdata/Config.h"
#include "sharefile/RetriedIo.h"

FileRec NodeFile;
FileRec ChatFile;
bool NodesOpen;
bool ChatOpen;
uint8_t CurrentNodeRecord[NodeRecordSize];

namespace {

// Whole records in an open byte file. Counted in 32 bits: a file of more
// than 32767 records is always long enough, so it is never grown over.
int32_t WholeRecords(FileRec& f, uint16_t recordSize)
{
    int32_t size = FileSize(f);
    uint16_t code = IoResult();
    if (code != 0) RunError(code, "FileSize");
    return size / recordSize;
}

int16_t Clamp16(int32_t count) { return count > 32767 ? int16_t(32767) : int16_t(count); }

bool OpenIn(FileRec& f, const PString& dir, const char* file)
{
    if (!NameBbsFile(f, dir, file)) return false;
    FileReset(f, 1);
    return IoResult() == 0;
}

}  // namespace

int16_t NodeRecordCount() { return Clamp16(WholeRecords(NodeFile, NodeRecordSize)); }

void ReadNodeRecord(uint8_t* buffer, int16_t n)
{
    ReadRetried(NodeFile, buffer, int32_t(n) * NodeRecordSize, NodeRecordSize);
}

void WriteNodeRecord(const uint8_t* buffer, int16_t n)
{
    WriteRetried(NodeFile, buffer, int32_t(n) * NodeRecordSize, NodeRecordSize);
}

int16_t ChatRecordCount() { return Clamp16(WholeRecords(ChatFile, ChatRecordSize)); }

void WriteChatRecord(const uint8_t* buffer, int16_t n)
{
    WriteRetried(ChatFile, buffer, int32_t(n) * ChatRecordSize, ChatRecordSize);
}

bool OpenNodeFile()
{
    // The node file is never created: without it the BBS is not set up.
    if (!OpenIn(NodeFile, Config.DataPath, "NODES.SL2") && !OpenIn(NodeFile, BbsDir, "NODES.SL2"))
        return false;
    NodesOpen = true;

    // Records past the last whole one are written as zeros up to TotalNodes;
    // a trailing partial record is overwritten by the first of them.
    if (WholeRecords(NodeFile, NodeRecordSize) <= TotalNodes) {
        MemFill(CurrentNodeRecord, 0, sizeof CurrentNodeRecord);
        int32_t first = WholeRecords(NodeFile, NodeRecordSize);
        for (int32_t n = first; n <= TotalNodes; ++n) WriteNodeRecord(CurrentNodeRecord, int16_t(n));
    }
    ReadNodeRecord(CurrentNodeRecord, CurrentNode);
    return true;
}

bool OpenChatFile()
{
    const PString& dir = Config.ChatPath.Len != 0 ? Config.ChatPath : Config.DataPath;
    if (!NameBbsFile(ChatFile, dir, "CHAT.SL2")) return false;
    FileReset(ChatFile, 1);
    if (IoResult() != 0) {
        FileRewrite(ChatFile, 1);
        if (IoResult() != 0) return false;
    }
    if (WholeRecords(ChatFile, ChatRecordSize) <= TotalNodes) {
        uint8_t zero[ChatRecordSize];
        MemFill(zero, 0, sizeof zero);
        int32_t first = WholeRecords(ChatFile, ChatRecordSize);
        for (int32_t n = first; n <= TotalNodes; ++n) WriteChatRecord(zero, int16_t(n));
    }
    ChatOpen = true;
    return true;
}
