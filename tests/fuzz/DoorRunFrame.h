// The input of the whole-run fuzz target: a BBS (CONFIG.SL2, USER.SL2 and
// NODES.SL2 bytes, where each file lies) and what the other nodes and the
// machine do while the door runs, in one byte string.
//
//   byte 0      Setup bits (below)
//   byte 1      Machine: bits 0-2 the DOS version (DosVersions), bits 3-7
//               the time a time-slice release takes, 8 + 2 * value ms
//   byte 2      the number of events (at most MaxEvents)
//   8 bytes     each event: At (u16), Kind, Target, A (u16), B (u16)
//   u16 + bytes CONFIG.SL2: without SetupExactConfig a file of 6858 bytes
//               that starts with these bytes; with it, these bytes whole
//   u16 + bytes USER.SL2
//   the rest    NODES.SL2
//
// Integers are little-endian. Missing bytes read as zero, so every byte
// string is an input.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <vector>

namespace frame {

enum : uint8_t {
    SetupExactConfig = 0x01,
    SetupUserPlace = 0x06,   // 0 in DataPath, 1 missing, 2 in the BBS directory, 3 read-only in DataPath
    SetupNodesPlace = 0x18,  // 0 in DataPath, 1 in the BBS directory, 2 both, 3 missing
    SetupZared = 0x20,       // CONFIG.SL2 in the ZARED directory, not the current one
    SetupNoKey = 0x40,       // the caller's input has ended
    SetupConfigReadOnly = 0x80,
};

const uint8_t DosVersions[8][2] = {{5, 0}, {3, 30}, {3, 20}, {2, 11}, {4, 0}, {6, 22}, {3, 31}, {7, 10}};

// What another node or the machine does, before the run (At 0) or at the
// At-th time-slice release, which only the pauses between retries make.
enum EventKind : uint8_t {
    EventLock,       // another node locks B bytes (at least 1) from offset A
    EventUnlock,     // it lets go of every region it holds on the file
    EventGrow,       // USER.SL2: B % 2048 more bytes; NODES.SL2: B % 4 + 1 zero records
    EventCut,        // USER.SL2 loses its last B % 2048 bytes
    EventFailNext,   // operation (A & 15) % 9 on the file fails with code (A >> 4): B % 4 + 1 times, or for good when B & 0x80
    EventFailAfter,  // operation (A & 15) % 9 on any file fails once with code (A >> 4), after B % 64 that pass
    EventBreak,      // the break key
    EventKinds,
};
// Target % 5: which file an event is about.
enum Target : uint8_t { TargetConfig, TargetUser, TargetNodesData, TargetNodesBbs, TargetAny };

// Result codes that scripted failures use (A >> 4, modulo the count).
const uint16_t FailCodes[] = {1, 2, 3, 4, 5, 6, 12, 18, 25, 33, 36, 100, 101, 103};
const size_t FailCodeCount = sizeof FailCodes / sizeof FailCodes[0];

const size_t MaxEvents = 24;

struct Event {
    uint16_t At;
    uint8_t Kind;
    uint8_t Target;
    uint16_t A;
    uint16_t B;
};

struct Frame {
    uint8_t Setup = 0;
    uint8_t Machine = 0;
    std::vector<Event> Events;
    std::vector<uint8_t> Config, User, Nodes;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    uint8_t U8() { return At < Size ? Data[At++] : 0; }
    uint16_t U16()
    {
        uint16_t lo = U8();
        return uint16_t(lo | (uint16_t(U8()) << 8));
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        size_t take = n < Size - At ? n : Size - At;
        std::vector<uint8_t> b(Data + At, Data + At + take);
        At += take;
        return b;
    }
    std::vector<uint8_t> Rest() { return Bytes(Size - At); }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
};

inline Frame Decode(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Frame f;
    f.Setup = in.U8();
    f.Machine = in.U8();
    size_t events = in.U8() % (MaxEvents + 1);
    for (size_t i = 0; i < events; ++i) {
        Event e;
        e.At = in.U16();
        e.Kind = in.U8();
        e.Target = in.U8();
        e.A = in.U16();
        e.B = in.U16();
        f.Events.push_back(e);
    }
    f.Config = in.Bytes(in.U16());
    f.User = in.Bytes(in.U16());
    f.Nodes = in.Rest();
    return f;
}

inline void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Blobs longer than 65535 bytes are cut.
inline std::vector<uint8_t> Encode(const Frame& f)
{
    std::vector<uint8_t> out = {f.Setup, f.Machine, uint8_t(f.Events.size())};
    for (const Event& e : f.Events) {
        PutU16(out, e.At);
        out.push_back(e.Kind);
        out.push_back(e.Target);
        PutU16(out, e.A);
        PutU16(out, e.B);
    }
    for (const std::vector<uint8_t>* blob : {&f.Config, &f.User}) {
        size_t n = blob->size() < 0xFFFF ? blob->size() : 0xFFFF;
        PutU16(out, uint16_t(n));
        out.insert(out.end(), blob->begin(), blob->begin() + long(n));
    }
    out.insert(out.end(), f.Nodes.begin(), f.Nodes.end());
    return out;
}

}  // namespace frame
