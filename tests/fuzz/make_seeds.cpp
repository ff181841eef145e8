// Writes the seed inputs of the fuzz targets into <dir>/door_run and
// <dir>/records: a few BBSes and other-node scripts that reach the door's
// outcomes (normal end, growth, the catch-up, waits on locks, the failure
// exits). Run once when the framing changes; the seeds live in the tree.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "tests/fuzz/DoorRunFrame.h"
#include "tests/unit/BbsFixture.h"

namespace {

using frame::Event;

// The configuration up to its last used field; the target pads it to 6858.
std::vector<uint8_t> ConfigPrefix(const fixture::Config& c)
{
    std::vector<uint8_t> b = c.Bytes();
    b.resize(820);
    return b;
}

std::vector<uint8_t> Nodes(int16_t count)
{
    std::vector<std::vector<uint8_t>> n = {fixture::NodeRecord(1000, 52)};
    for (int i = 1; i <= count; ++i) n.push_back(fixture::NodeRecord(0, 0));
    return fixture::Concat(n);
}

frame::Frame Bbs(const fixture::Config& c, int16_t nodeRecords)
{
    frame::Frame f;
    f.Config = ConfigPrefix(c);
    f.User = fixture::UserFile({fixture::User().Bytes()});
    f.Nodes = Nodes(nodeRecords);
    return f;
}

void Save(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
}

uint16_t FailCode(uint16_t code)
{
    for (size_t i = 0; i < frame::FailCodeCount; ++i)
        if (frame::FailCodes[i] == code) return uint16_t(i);
    return 0;
}

// The A of a failure event: operation and code.
uint16_t FailA(fake::Op op, uint16_t code) { return uint16_t(op | (FailCode(code) << 4)); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 1;
    }
    const std::filesystem::path door = std::filesystem::path(argv[1]) / "door_run";
    const std::filesystem::path records = std::filesystem::path(argv[1]) / "records";

    fixture::Config one;
    Save(door, "single_node", frame::Encode(Bbs(one, 1)));

    fixture::Config multi;
    multi.NodeCount = 3;
    multi.NodeNumber = 2;
    multi.DataPath = "C:\\SL\\DATA\\";
    multi.DelayMethod = 2;
    {
        // A node file of 300 bytes: records 2 and 3 are grown.
        frame::Frame f = Bbs(multi, 1);
        f.Nodes.resize(300, 7);
        f.Machine = 1 << 3;
        Save(door, "multinode_growth", frame::Encode(f));
    }
    {
        // Another node holds the header lock, and lets go a few pauses in.
        frame::Frame f = Bbs(multi, 3);
        f.Events = {Event{0, frame::EventLock, frame::TargetUser, 0, 12},
                    Event{40, frame::EventUnlock, frame::TargetUser, 0, 0}};
        Save(door, "header_lock_released", frame::Encode(f));
    }
    {
        // The caller's record is appended by another node while the door
        // waits for the header: the read at the old end catches up.
        fixture::Config c = multi;
        c.CurrentUserRecord = 2;
        frame::Frame f = Bbs(c, 3);
        f.Events = {Event{0, frame::EventLock, frame::TargetUser, 0, 12},
                    Event{20, frame::EventGrow, frame::TargetUser, 0x41, 256},
                    Event{21, frame::EventUnlock, frame::TargetUser, 0, 0}};
        Save(door, "user_grown_behind", frame::Encode(f));
    }
    {
        // The node file's records are locked and the user file is cut while
        // the door waits; the reads give up.
        frame::Frame f = Bbs(multi, 3);
        f.Events = {Event{0, frame::EventLock, frame::TargetNodesData, 0, 128},
                    Event{10, frame::EventCut, frame::TargetUser, 0, 200}};
        Save(door, "node_record_locked", frame::Encode(f));
    }
    {
        fixture::Config c = one;
        c.Version = 199;
        Save(door, "old_version", frame::Encode(Bbs(c, 1)));
    }
    {
        frame::Frame f = Bbs(one, 1);
        f.Config = one.Bytes();
        f.Config.pop_back();
        f.Setup = frame::SetupExactConfig;
        Save(door, "short_config", frame::Encode(f));
    }
    {
        frame::Frame f = Bbs(one, 1);
        f.Setup = 1 << 1;  // no USER.SL2
        Save(door, "user_missing", frame::Encode(f));
    }
    {
        // Reads denied a few times, then a file size that cannot be had.
        frame::Frame f = Bbs(multi, 3);
        f.Events = {Event{0, frame::EventFailNext, frame::TargetUser, FailA(fake::OpRead, 5), 2},
                    Event{0, frame::EventFailAfter, frame::TargetAny, FailA(fake::OpSize, 6), 1}};
        Save(door, "failures", frame::Encode(f));
    }
    {
        // CONFIG.SL2 through ZARED, the node file only in the BBS directory.
        fixture::Config c = one;
        c.DataPath = "D:\\BBS\\DATA\\";
        frame::Frame f = Bbs(c, 1);
        f.Setup = frame::SetupZared | (1 << 3);
        Save(door, "zared", frame::Encode(f));
    }
    {
        fixture::Config c = multi;
        c.CurrentUserRecord = 9;  // past the end
        frame::Frame f = Bbs(c, 3);
        f.Events = {Event{3, frame::EventBreak, frame::TargetAny, 0, 0}};
        Save(door, "record_past_end", frame::Encode(f));
    }

    // Records: a whole configuration record, and a record whose every length
    // byte claims more than its field holds.
    Save(records, "config", one.Bytes());
    Save(records, "user", fixture::User().Bytes());
    Save(records, "long_lengths", std::vector<uint8_t>(900, 0xFF));
    return 0;
}
