// The whole door run on the fake platform, from a fuzzed BBS and fuzzed
// behaviour of the other nodes (DoorRunFrame.h). Every run must end with one
// of the door's outcomes, hold no region lock at its end, leave CONFIG.SL2
// and USER.SL2 as the other nodes left them, and change NODES.SL2 only by
// zero records appended up to the node count. A broken rule aborts.
#include <stdint.h>
#include <stddef.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "door/Program.h"
#include "platform/fake/FakePlatform.h"
#include "tests/fuzz/DoorRunFrame.h"

namespace {

[[noreturn]] void Broken(const char* rule, const std::string& detail)
{
    std::fprintf(stderr, "door run: %s (%s)\n", rule, detail.c_str());
    std::abort();
}

// The detail is only worked out when the rule is broken.
#define Require(holds, rule, detail)        \
    do {                                    \
        if (!(holds)) Broken(rule, detail); \
    } while (0)

enum Kind { KindConfig, KindUser, KindNodes };

// A BBS file as the other nodes leave it: what it held at the start, and
// what it holds after their changes (not the door's).
struct Model {
    std::string Name;
    Kind Of;
    uint8_t Attr;
    std::vector<uint8_t> Start;
    std::vector<uint8_t> Now;
};

int16_t I16(const std::vector<uint8_t>& b, size_t at)
{
    if (b.size() < at + 2) return 0;
    return int16_t(uint16_t(b[at] | (b[at + 1] << 8)));
}

// A length-prefixed directory text as the door takes it: the stored length
// cut to the field's room.
std::string Dir(const std::vector<uint8_t>& b, size_t at, size_t room)
{
    if (b.size() <= at) return "";
    size_t n = b[at] < room ? b[at] : room;
    std::string s;
    for (size_t i = 0; i < n && at + 1 + i < b.size(); ++i) s += char(b[at + 1 + i]);
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

struct Scene {
    frame::Frame In;
    std::map<std::string, Model> Files;  // by upper-cased name
    std::string Target[4];               // file names of the event targets
    std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> Regions;
    std::set<uint16_t> Scripted;         // codes of scripted failures
    bool CloseFails = false;             // a close is scripted to fail
    bool UnlockEnds = false;             // an unlock is scripted to fail with a code that ends the run
    bool UnlockRefusedForGood = false;   // every unlock from some point on is scripted to fail
    bool BreakPressed = false;
    size_t NextEvent = 0;
    uint32_t Releases = 0;

    Model* Find(const std::string& name)
    {
        auto it = Files.find(Upper(name));
        return it == Files.end() ? nullptr : &it->second;
    }

    void Place(const std::string& name, Kind of, const std::vector<uint8_t>& bytes, uint8_t attr = AttrArchive)
    {
        if (Find(name) != nullptr) return;  // two places that are one name: the first stands
        Files[Upper(name)] = Model{name, of, attr, bytes, bytes};
        fake::AddFile(name, bytes, attr);
    }

    void NoteFailure(fake::Op op, uint16_t code, int times = 1)
    {
        Scripted.insert(code);
        UnlockRefusedForGood = UnlockRefusedForGood || (op == fake::OpUnlock && times < 0);
        CloseFails = CloseFails || op == fake::OpClose;
        UnlockEnds = UnlockEnds || (op == fake::OpUnlock && (code == 1 || code == 6 || code == 36));
    }

    void Apply(const frame::Event& e)
    {
        const uint8_t target = e.Target % 5;
        const std::string name = target < 4 ? Target[target] : std::string();
        Model* m = target < 4 ? Find(name) : nullptr;
        const fake::Op op = fake::Op((e.A & 15) % 9);
        const uint16_t code = frame::FailCodes[(e.A >> 4) % frame::FailCodeCount];
        switch (e.Kind % frame::EventKinds) {
        case frame::EventLock:
            if (m == nullptr) break;
            fake::OtherNodeLock(m->Name, e.A, e.B == 0 ? 1 : e.B);
            Regions[m->Name].push_back({e.A, e.B == 0 ? 1u : e.B});
            break;
        case frame::EventUnlock:
            if (m == nullptr) break;
            for (const auto& r : Regions[m->Name]) fake::OtherNodeUnlock(m->Name, r.first, r.second);
            Regions[m->Name].clear();
            break;
        case frame::EventGrow: {
            if (m == nullptr || m->Of == KindConfig) break;
            std::vector<uint8_t> more;
            if (m->Of == KindUser) {
                for (size_t i = 0; i < e.B % 2048u; ++i) more.push_back(uint8_t(e.A + 31 * i));
            } else {
                more.assign(128 * (e.B % 4u + 1), 0);  // another door growing the node file
            }
            fake::GrowBehind(m->Name, more);
            m->Now.insert(m->Now.end(), more.begin(), more.end());
            break;
        }
        case frame::EventCut: {
            if (m == nullptr || m->Of != KindUser) break;
            size_t cut = e.B % 2048u;
            m->Now.resize(m->Now.size() > cut ? m->Now.size() - cut : 0);
            fake::AddFile(m->Name, m->Now, m->Attr);
            break;
        }
        case frame::EventFailNext: {
            if (target < 4 && m == nullptr) break;
            int times = (e.B & 0x80) != 0 ? -1 : int(e.B % 4) + 1;
            fake::FailNext(op, code, times, name);
            NoteFailure(op, code, times);
            break;
        }
        case frame::EventFailAfter:
            fake::FailAfter(op, int(e.B % 64), code);
            NoteFailure(op, code);
            break;
        case frame::EventBreak:
            fake::PressBreak();
            BreakPressed = true;
            break;
        default: break;
        }
    }

    // Events due at the release just counted (or, with 0, before the run).
    void ApplyDue()
    {
        while (NextEvent < Order.size() && In.Events[Order[NextEvent]].At <= Releases)
            Apply(In.Events[Order[NextEvent++]]);
    }
    std::vector<size_t> Order;  // events by At, stable
};

Scene* Active = nullptr;

bool IsRelease(uint8_t number, uint16_t ax)
{
    return number == 0x28 || (number == 0x15 && ax == 0x1000) || (number == 0x21 && ax == 0xEE01) ||
           (number == 0x2F && ax == 0x1680);
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The code of the error exit's line ("Runtime error NNN at PLACE.") that ends
// the output, or -1 when the output does not end with one.
int ErrorExitLine(const std::string& out)
{
    const std::string head = "Runtime error ";
    size_t at = out.rfind(head);
    if (at == std::string::npos || (at != 0 && (at < 2 || out.compare(at - 2, 2, "\r\n") != 0))) return -1;
    std::string rest = out.substr(at + head.size());
    if (rest.size() < 3 + 4 + 1 + 3 || rest.compare(3, 4, " at ") != 0 || !EndsWith(rest, ".\r\n")) return -1;
    int code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return -1;
        code = code * 10 + (rest[i] - '0');
    }
    for (size_t i = 7; i < rest.size() - 3; ++i)
        if (!((rest[i] >= 'A' && rest[i] <= 'Z') || (rest[i] >= 'a' && rest[i] <= 'z'))) return -1;
    return code;
}

// Where the file report that ends the output begins (`word`, " Error ", a
// number, " on file ", one of `names`), or npos when none ends it. A name may
// hold any byte (it is drawn, not obeyed), so the report is matched from its
// end.
size_t FileReportAt(const std::string& out, const char* word, const std::string* names, size_t count)
{
    for (size_t n = 0; n < count; ++n) {
        const std::string tail = " on file " + names[n].substr(0, 79) + "\r\n";
        if (!EndsWith(out, tail)) continue;
        std::string before = out.substr(0, out.size() - tail.size());
        size_t digits = 0;
        while (digits < before.size() && before[before.size() - 1 - digits] >= '0' &&
               before[before.size() - 1 - digits] <= '9')
            ++digits;
        if (digits == 0 || digits > 5) continue;
        before.resize(before.size() - digits);
        const std::string head = std::string(word) + " Error ";
        if (EndsWith(before, head)) return before.size() - head.size();
    }
    return std::string::npos;
}

// True when bytes [from, to) of `b` are all zero (compared in blocks, which
// keeps a check of a large file cheap).
bool ZeroFrom(const std::vector<uint8_t>& b, size_t from, size_t to)
{
    static const uint8_t Zeros[4096] = {};
    for (size_t at = from; at < to; at += sizeof Zeros) {
        size_t n = to - at < sizeof Zeros ? to - at : sizeof Zeros;
        if (std::memcmp(b.data() + at, Zeros, n) != 0) return false;
    }
    return true;
}

// NODES.SL2 against what the other nodes made of it: its whole records kept,
// every byte past them zero or as it was, nothing beyond the records the node
// count asks for and the other nodes' growth. `complete` tells whether
// every record up to the node count is there.
void CheckNodes(const Model& m, int16_t nodeCount, const std::vector<uint8_t>& now, bool& complete)
{
    const size_t whole = m.Start.size() / 128 * 128;
    Require(now.size() >= m.Now.size(), "NODES.SL2 shortened", m.Name);
    Require(whole == 0 || std::memcmp(now.data(), m.Start.data(), whole) == 0, "NODES.SL2 record changed", m.Name);
    const bool grows = int32_t(m.Start.size() / 128) <= int32_t(nodeCount);
    if (!grows) {
        Require(now == m.Now, "NODES.SL2 changed although it held every record", m.Name);
        complete = true;
        return;
    }
    const size_t wanted = (size_t(nodeCount) + 1) * 128;
    // The other nodes append at the end as it is then, after the door's
    // records or before them.
    const size_t appended = m.Now.size() - m.Start.size();
    Require(now.size() <= (wanted > m.Start.size() ? wanted : m.Start.size()) + appended, "NODES.SL2 grown too far",
            m.Name + ": " + std::to_string(m.Start.size()) + " bytes, " + std::to_string(m.Now.size()) +
                " with the other nodes' records, " + std::to_string(now.size()) + " at the end, node count " +
                std::to_string(nodeCount));
    // The trailing part of a record may have been zeroed; past the old end
    // there are only zero records, the door's and the other nodes'.
    for (size_t i = whole; i < m.Start.size() && i < now.size(); ++i)
        Require(now[i] == 0 || now[i] == m.Start[i], "NODES.SL2 partial record changed",
                m.Name + " byte " + std::to_string(i));
    Require(m.Start.size() >= now.size() || ZeroFrom(now, m.Start.size(), now.size()),
            "NODES.SL2 growth not zero", m.Name);
    complete = now.size() >= wanted;
}

// A node file grown by more records than this is not run: each record more
// repeats the same write, and the search would spend its time there.
const int32_t MaxGrowth = 4096;

// False when the input is not run.
bool RunOnce(const uint8_t* data, size_t size)
{
    Scene run;
    run.In = frame::Decode(data, size);
    const frame::Frame& in = run.In;
    fake::Reset();
    MemFill(UserBuffer, 0, sizeof UserBuffer);
    MemFill(NodeZeroBuffer, 0, sizeof NodeZeroBuffer);

    const uint8_t* version = frame::DosVersions[in.Machine & 7];
    fake::SetDosVersion(version[0], version[1]);
    fake::SetReleaseStep(1000u * (8u + 2u * (in.Machine >> 3)));

    std::vector<uint8_t> config = in.Config;
    if ((in.Setup & frame::SetupExactConfig) == 0) config.resize(ConfigRecordSize, 0);
    const std::string bbsDir = (in.Setup & frame::SetupZared) != 0 ? "D:\\BBS\\" : "";
    if (!bbsDir.empty()) fake::SetEnv("ZARED", "D:\\BBS");
    const std::string dataPath = Dir(config, 155, 45);
    const int16_t nodeCount = I16(config, 59);
    if (int32_t(nodeCount) + 1 - int32_t(in.Nodes.size() / 128) > MaxGrowth) return false;

    run.Target[frame::TargetConfig] = bbsDir + "CONFIG.SL2";
    run.Target[frame::TargetUser] = dataPath + "USER.SL2";
    run.Target[frame::TargetNodesData] = dataPath + "NODES.SL2";
    run.Target[frame::TargetNodesBbs] = bbsDir + "NODES.SL2";
    run.Place(run.Target[frame::TargetConfig], KindConfig, config,
              (in.Setup & frame::SetupConfigReadOnly) != 0 ? AttrArchive | AttrReadOnly : AttrArchive);
    switch ((in.Setup & frame::SetupUserPlace) >> 1) {
    case 0: run.Place(run.Target[frame::TargetUser], KindUser, in.User); break;
    case 2:
        run.Target[frame::TargetUser] = bbsDir + "USER.SL2";
        run.Place(run.Target[frame::TargetUser], KindUser, in.User);
        break;
    case 3: run.Place(run.Target[frame::TargetUser], KindUser, in.User, AttrArchive | AttrReadOnly); break;
    default: break;
    }
    const unsigned nodesPlace = (in.Setup & frame::SetupNodesPlace) >> 3;
    if (nodesPlace == 0 || nodesPlace == 2) run.Place(run.Target[frame::TargetNodesData], KindNodes, in.Nodes);
    if (nodesPlace == 1 || nodesPlace == 2) run.Place(run.Target[frame::TargetNodesBbs], KindNodes, in.Nodes);
    if ((in.Setup & frame::SetupNoKey) == 0) fake::PushKeys(" ");

    for (size_t i = 0; i < in.Events.size(); ++i) run.Order.push_back(i);
    for (size_t i = 1; i < run.Order.size(); ++i)
        for (size_t j = i; j > 0 && in.Events[run.Order[j]].At < in.Events[run.Order[j - 1]].At; --j)
            std::swap(run.Order[j], run.Order[j - 1]);
    run.ApplyDue();
    Active = &run;
    fake::SetIntrHandler([](uint8_t number, Registers& regs) {
        uint16_t ax = regs.AX;
        fake::DefaultIntr(number, regs);
        if (IsRelease(number, ax) && Active != nullptr) {
            ++Active->Releases;
            Active->ApplyDue();
        }
    });
    fake::RunResult r = fake::Run(DoorMain);
    Active = nullptr;
    fake::SetIntrHandler(nullptr);

    // The outcome.
    const std::string out = fake::ConsoleOutput();
    if (std::getenv("DOOR_RUN_SHOW") != nullptr) std::fwrite(out.data(), 1, out.size(), stderr);
    if (std::getenv("DOOR_RUN_CALLS") != nullptr)
        for (const std::string& call : fake::Calls()) std::fprintf(stderr, "%s\n", call.c_str());
    const std::string tail = out.substr(out.size() > 100 ? out.size() - 100 : 0);
    Require(r.Exited, "the run returned instead of ending", "");
    // An unlock refused with a code that ends the run, in the exit handler
    // that closes the user file, ends it before the close: the lock then goes
    // with the process's handles, as DOS closes them at every end.
    // An unlock refused on every one of its 46 tries leaves the lock to the
    // process end as well.
    Require(fake::LocksHeld() == 0 || run.UnlockEnds || (run.UnlockRefusedForGood && fake::CountCalls("lock 1 ") >= 46),
            "a region lock held at the end", std::to_string(fake::LocksHeld()));
    const bool countdown = fake::CountCalls("delay 800") == 21;
    const int errorExit = ErrorExitLine(out);
    bool normal = false;
    if (errorExit >= 0) {
        // The platform's error exit: its code on the line and as exit code.
        Require(errorExit == r.Code, "error exit code differs from its line", tail);
        Require(r.Code == 100 || r.Code == 203 || r.Code == 33 || run.Scripted.count(uint16_t(r.Code)) != 0,
                "error exit with a code nothing can give", tail);
    } else if (r.Code == 0) {
        normal = countdown;
        Require(countdown || out == "Could not open CONFIG.SL2\r\n", "exit 0 that is neither end", tail);
    } else if (r.Code == 1) {
        Require(EndsWith(out, "Version mismatch -- Please run CONFIG program\r\n"), "exit 1 without its line",
                tail);
    } else if (r.Code == 2) {
        // The exit handler that closes the user file may report a refused
        // unlock after the report that ended the run.
        std::string report = out;
        size_t unlock = FileReportAt(report, "UNLOCK", run.Target, 4);
        if (unlock != std::string::npos) report.resize(unlock);
        Require(FileReportAt(report, "READ", run.Target, 4) != std::string::npos ||
                    FileReportAt(report, "WRITE", run.Target, 4) != std::string::npos ||
                    EndsWith(report, "\r\nInvalid file handle\r\n") ||
                    EndsWith(report, "\r\nShare not detected.  Load SHARE.EXE or equivalent.\r\n") ||
                    EndsWith(report, "\r\nSHARE buffer overflow\r\n") ||
                    EndsWith(report, "DOS 3.3 or higher is required for running multinode systems.\r\n"),
                "exit 2 without a sharing or transfer report", tail);
    } else {
        Require(r.Code == 255 && run.BreakPressed, "an exit code the door does not define",
                std::to_string(r.Code) + ": " + tail);
    }
    if (normal) {
        // A close that fails is let go; the file then stays open.
        Require(fake::OpenHandles() == 0 || run.CloseFails, "a file open after the normal end", "");
        Require(fake::OutstandingBlocks() == 0, "a memory block kept after the normal end", "");
        Require(fake::Attribute() == 0x07, "colours not reset at the normal end", "");
        Require(fake::BreakChecking(), "break checking left off at the normal end", "");
    }

    // The files.
    bool nodesComplete = false;
    bool anyNodes = false;
    for (const auto& entry : run.Files) {
        const Model& m = entry.second;
        const std::vector<uint8_t> now = fake::FileBytes(m.Name);
        if (m.Of == KindNodes) {
            bool complete = false;
            CheckNodes(m, nodeCount, now, complete);
            anyNodes = true;
            nodesComplete = nodesComplete || complete;
        } else {
            Require(now == m.Now, m.Of == KindConfig ? "CONFIG.SL2 changed" : "USER.SL2 changed", m.Name);
        }
    }
    if (normal) Require(anyNodes && (nodeCount < 0 || nodesComplete), "normal end without the node records", "");
    // What the run took is given back before the next one.
    fake::Reset();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunOnce(data, size) ? 0 : -1;  // -1: not worth keeping
}
