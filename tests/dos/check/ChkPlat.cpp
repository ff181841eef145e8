// CHKPLAT.COM: NGCHECK's platform on DOS, on NODES.SL2 as the test made it
// (128 bytes of 'N' in the current directory). One run writes record 1,
// sizes the file and reads the record back, through its handle and through
// a second one; creates NEW.SL2, writes it and reads it back; and ends with
// DosExit(7). A second run ends with a file open whose record's memory is
// used again before the end (as the door's catch-up copy's own record is
// once an end inside it has left that call): the run still closes the
// file's DOS handle. Each finding is one "name value" line on standard
// output; after the runs, DOS's own size of NODES.SL2.
#include "platform/dos/Dos.h"
#include "platform/dos/check/CheckPlatform.h"

namespace {

void Line(const char* name, int32_t value)
{
    PString s;
    PStrAssign(s, name);
    PStrAppendChar(s, ' ');
    PStrAppendInt(s, value);
    PStrAppend(s, "\r\n");
    Call(0x21, 0x4000, 1, s.Len, uint16_t(reinterpret_cast<uintptr_t>(s.Chars)));
}

bool Filled(const uint8_t* bytes, uint16_t count, uint8_t value)
{
    for (uint16_t i = 0; i < count; ++i)
        if (bytes[i] != value) return false;
    return true;
}

void Open(FileRec& f, const char* name, bool create)
{
    PString text;
    PStrAssign(text, name);
    FileAssign(f, text);
    if (create)
        FileRewrite(f, 1);
    else
        FileReset(f, 1);
}

void Body()
{
    FileRec f;
    Open(f, "NODES.SL2", false);
    Line("open", IoResult());
    uint8_t record[128];
    MemFill(record, 'W', sizeof record);
    FileSeek(f, 128);
    FileBlockWrite(f, record, sizeof record);
    Line("write", IoResult());
    Line("size", FileSize(f));
    uint8_t back[128];
    MemFill(back, 0, sizeof back);
    FileSeek(f, 128);
    FileBlockRead(f, back, sizeof back);
    Line("read", IoResult());
    Line("read-written", Filled(back, sizeof back, 'W'));

    FileRec g;
    Open(g, "NODES.SL2", false);
    Line("second-size", FileSize(g));
    MemFill(back, 0, sizeof back);
    FileSeek(g, 0);
    FileBlockRead(g, back, sizeof back);
    Line("second-read-first", Filled(back, sizeof back, 'N'));
    FileSeek(g, 128);
    FileBlockRead(g, back, sizeof back);
    Line("second-read-written", Filled(back, sizeof back, 'W'));
    FileSeek(g, 256);
    FileBlockRead(g, back, 1);
    Line("past-the-end", IoResult());

    FileRec c;
    Open(c, "NEW.SL2", true);
    Line("create", IoResult());
    Line("new-size", FileSize(c));
    FileBlockWrite(c, record, 3);
    Line("new-size-written", FileSize(c));
    FileSeek(c, 0);
    MemFill(back, 0, sizeof back);
    FileBlockRead(c, back, 3);
    Line("new-read", IoResult());
    Line("new-read-written", Filled(back, 3, 'W'));
    FileClose(c);
    Open(c, "NEW.SL2", false);
    Line("new-reopen", IoResult());
    Line("new-reopen-size", FileSize(c));
    DosExit(7);
}

uint16_t LeftHandle = 0;

// Opens NODES.SL2 in a record of this call's own and leaves it open.
__attribute__((noinline)) void OpenAndLeave()
{
    FileRec t;
    Open(t, "NODES.SL2", false);
    LeftHandle = IoResult() == 0 ? t.Handle : 0;
}

// Uses the stack where OpenAndLeave's record was.
__attribute__((noinline)) void UseTheStack()
{
    volatile uint8_t bytes[256];
    for (uint16_t i = 0; i < sizeof bytes; ++i) bytes[i] = 0;
}

void EndWithAFileLeft()
{
    OpenAndLeave();
    UseTheStack();
    DosExit(9);
}

}  // namespace

extern "C" void ProgramMain()
{
    TakeVectors();
    static check::RunRecord record;
    check::Run(check::LockMode::Dos, Body, record);
    Line("end-exit", record.End == check::EndKind::Exit);
    Line("end-code", record.Code);
    Line("events", record.Seen.Count);
    check::Run(check::LockMode::Dos, EndWithAFileLeft, record);
    Line("left-opened", LeftHandle != 0);
    // A close of a handle the run closed fails (carry).
    Line("left-closed", LeftHandle != 0 && Carry(Call(0x21, 0x3E00, LeftHandle)));
    FileRec f;
    PString name;
    PStrAssign(name, "NODES.SL2");
    FileAssign(f, name);
    DosFileReset(f, 1);
    Line("disk-size", DosFileSize(f));
    DosFileClose(f);
    Terminate(0);
}
