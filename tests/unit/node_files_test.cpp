/*
 * Opens the BBS files through OpenBbsFiles on a fake disk and checks the resulting bytes, the
 * logged file calls and the open handles. Each scenario builds a CONFIG.SL2 from a
 * fixture::Config, adds the data files it needs and calls Open, which leaves the result in Opened.
 * The node and chat files hold one record more than NodeCount, because record 0 counts too, and a
 * shorter file is extended with zero records. A missing node file makes the open fail, while a
 * missing chat file is created.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bbsdata/Config.h"
#include "bbsdata/NodeFiles.h"
#include "multitask/Multitasker.h"
#include "sharefile/SharedFile.h"
#include "tests/unit/BbsFixture.h"

namespace {

// Carries the result of OpenBbsFiles out of the lambda, since fake::Run returns a RunResult. Open
// clears it first, so a run that exits early cannot show the result of the one before.
bool Opened = false;

// Performs the start-up steps in order, inside fake::Run so that a fatal file error comes back as
// Exited and a Code instead of ending the test program. Check Exited before relying on Opened.
fake::RunResult Open(uint8_t flags)
{
    Opened = false;
    return fake::Run([flags] {
        DetectMultitasker();
        InitSharedFiles();
        InitBbsFiles();
        Opened = OpenBbsFiles(flags);
    });
}

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// Starts each test with an empty fake disk and log. Tests with several scenarios call fake::Reset
// again between them and must then add CONFIG.SL2 anew, even when cfg is unchanged.
class NodeFilesTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

// Node records are 128 bytes and the file needs NodeCount + 1 of them. Growth starts after the
// last whole record: 300 bytes hold two, so with three nodes records 2 and 3 are written at 256
// and 384, and the old bytes 256 to 299 become zero. NodeCount -1 asks for no records, and a file
// that is long enough is never shortened.
TEST_F(NodeFilesTest, GrowthToTheNodeCount)
{
    const struct {
        const char* what;
        size_t sizeBefore;
        int16_t nodeCount;
        int16_t nodeNumber;
        size_t sizeAfter;
        size_t firstZeroByte;  // bytes before this keep their old content
    } cases[] = {
        {"empty file, two nodes", 0, 2, 1, 384, 0},
        {"300 bytes, three nodes: the partial record is overwritten", 300, 3, 1, 512, 256},
        {"already long enough", 640, 3, 2, 640, 640},
        {"exactly NodeCount records", 384, 3, 3, 512, 384},
        {"NodeCount 0, empty file", 0, 0, 0, 128, 0},
        {"NodeCount negative", 256, -1, 0, 256, 256},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fixture::Config cfg;
        cfg.NodeCount = c.nodeCount;
        cfg.NodeNumber = c.nodeNumber;
        fake::AddFile("CONFIG.SL2", cfg.Bytes());
        // The filler is nonzero so that kept bytes can be told from the zero bytes of added
        // records.
        fake::AddFile("NODES.SL2", Filled(c.sizeBefore, 0xAA));
        auto r = Open(OpenConfigFile | OpenNodeFileBit);
        ASSERT_FALSE(r.Exited) << c.what << ": " << fake::ConsoleOutput();
        EXPECT_TRUE(Opened) << c.what;
        std::vector<uint8_t> after = fake::FileBytes("NODES.SL2");
        ASSERT_EQ(after.size(), c.sizeAfter) << c.what;
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i], i < c.firstZeroByte ? 0xAA : 0x00) << c.what << " at byte " << i;
        }
        // One write per added record: from 0 to 384 bytes takes three, and a file that is long
        // enough takes none.
        EXPECT_EQ(fake::CountCalls("write NODES.SL2"), int((c.sizeAfter - c.firstZeroByte) / 128)) << c.what;
        // The current node's record is read after the growth.
        EXPECT_EQ(fake::CountCalls("read NODES.SL2 " + std::to_string(c.nodeNumber * 128) + " 128"), 1) << c.what;
    }
}

// The first half finds the node file in BbsDir after one failed try in DataPath. The second shows
// that directory and file name are joined as they stand, without adding a backslash, and that a
// missing node file is not created.
TEST_F(NodeFilesTest, DataPathThenBbsDirNeverCreated)
{
    fixture::Config cfg;
    cfg.DataPath = "C:\\SL\\DATA\\";
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("NODES.SL2", fixture::Concat({fixture::NodeRecord(9, 1), fixture::NodeRecord(0, 0)}));
    ASSERT_FALSE(Open(OpenConfigFile | OpenNodeFileBit).Exited);
    EXPECT_TRUE(Opened) << "found in BbsDir when missing from DataPath";
    EXPECT_EQ(fake::CountCalls("open C:\\SL\\DATA\\NODES.SL2"), 1);
    EXPECT_EQ(fake::CountCalls("open NODES.SL2"), 1);

    fake::Reset();
    cfg.DataPath = "C:\\SL\\DATA";  // no trailing backslash: names a file that is not there
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("C:\\SL\\DATA\\NODES.SL2", Filled(256, 0));
    ASSERT_FALSE(Open(OpenConfigFile | OpenNodeFileBit).Exited);
    EXPECT_FALSE(Opened);
    EXPECT_EQ(fake::CountCalls("open C:\\SL\\DATANODES.SL2"), 1);
    EXPECT_EQ(fake::CountCalls("create"), 0);
    EXPECT_FALSE(fake::FileExists("NODES.SL2"));
    EXPECT_EQ(fake::OpenHandles(), 0) << "CONFIG.SL2 closed again";
}

// DOS would cut such a name at the NUL and open "VICTIM" instead: nothing is
// opened, created or written under it.
TEST_F(NodeFilesTest, DirectoryHoldingANulNamesNoFile)
{
    fixture::Config cfg;
    // The explicit length keeps the NUL in the string; built from the literal alone, it would end
    // before it.
    cfg.DataPath = std::string("VICTIM\0", 7);
    // Five node records would be needed, so if the 10-byte VICTIM were opened by mistake, growth
    // would overwrite it and the byte comparison would show it.
    cfg.NodeCount = 4;
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("VICTIM", std::vector<uint8_t>(10, 'v'));
    ASSERT_FALSE(Open(OpenConfigFile | OpenNodeFileBit | OpenChatFileBit).Exited);
    EXPECT_FALSE(Opened);
    EXPECT_EQ(fake::FileBytes("VICTIM"), std::vector<uint8_t>(10, 'v'));
    EXPECT_EQ(fake::CountCalls("open VICTIM"), 0);

    fake::Reset();
    // The same for the chat file, which matters more there because a missing chat file is normally
    // created.
    cfg.ChatPath = std::string("VICTIM\0", 7);
    cfg.DataPath = "";
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("VICTIM", std::vector<uint8_t>(10, 'v'));
    ASSERT_FALSE(Open(OpenConfigFile | OpenChatFileBit).Exited);
    EXPECT_FALSE(Opened);
    EXPECT_EQ(fake::CountCalls("create"), 0);
    EXPECT_EQ(fake::FileBytes("VICTIM"), std::vector<uint8_t>(10, 'v'));
}

// The 384 bytes already hold the three records that NodeCount 2 needs, so nothing is grown. Record
// 5 would begin at 640, past the end, and the failed read ends the run with code 2.
TEST_F(NodeFilesTest, NodeNumberBeyondTheFileIsAFatalRead)
{
    fixture::Config cfg;
    cfg.NodeCount = 2;
    cfg.NodeNumber = 5;
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("NODES.SL2", Filled(384, 0));
    auto r = Open(OpenConfigFile | OpenNodeFileBit);
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(fake::ConsoleOutput(), "READ Error 100 on file NODES.SL2\r\n");
    EXPECT_EQ(fake::FileBytes("NODES.SL2").size(), 384u) << "nothing written";
}

// Chat records are 512 bytes, so NodeCount 2 needs 3 * 512 = 1536 bytes. The three scenarios are a
// missing file, one that is too short, and a creation that fails.
TEST_F(NodeFilesTest, ChatFileOpenedCreatedAndGrown)
{
    fixture::Config cfg;
    cfg.NodeCount = 2;
    cfg.DataPath = "DATA\\";
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    // Missing: created in DataPath and grown to NodeCount + 1 zero records.
    ASSERT_FALSE(Open(OpenConfigFile | OpenChatFileBit).Exited);
    EXPECT_TRUE(Opened);
    EXPECT_TRUE(ChatOpen);
    EXPECT_EQ(fake::FileBytes("DATA\\CHAT.SL2"), Filled(3 * 512, 0));
    EXPECT_EQ(fake::CountCalls("create DATA\\CHAT.SL2"), 1);

    // Present in ChatPath with one record: records 1 and 2 are added.
    fake::Reset();
    cfg.ChatPath = "CHAT\\";
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("CHAT\\CHAT.SL2", Filled(512, 7));
    ASSERT_FALSE(Open(OpenConfigFile | OpenChatFileBit).Exited);
    EXPECT_TRUE(Opened);
    // The existing record must survive in front: 512 bytes of 7, then 1024 zero bytes.
    std::vector<uint8_t> expect = Filled(512, 7);
    expect.resize(3 * 512, 0);
    EXPECT_EQ(fake::FileBytes("CHAT\\CHAT.SL2"), expect);
    EXPECT_EQ(fake::CountCalls("create"), 0);

    // Neither opened nor created: the open fails and everything is closed.
    fake::Reset();
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::FailNext(fake::OpCreate, 5);
    // A refused creation is an ordinary failure: OpenBbsFiles returns false and the run does not
    // exit.
    ASSERT_FALSE(Open(OpenConfigFile | OpenChatFileBit).Exited);
    EXPECT_FALSE(Opened);
    EXPECT_EQ(fake::OpenHandles(), 0);
}

// A record starts at its number times the record size: 300 * 128 = 38400 and 100 * 512 = 51200.
// Both exceed 32767, so an offset worked out in signed 16-bit arithmetic would fail here. The
// files already hold 301 records, so opening them adds nothing.
TEST_F(NodeFilesTest, RecordPositions)
{
    fixture::Config cfg;
    cfg.NodeCount = 300;
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    fake::AddFile("NODES.SL2", Filled(301 * 128, 0));
    fake::AddFile("CHAT.SL2", Filled(301 * 512, 0));
    ASSERT_FALSE(Open(OpenConfigFile | OpenNodeFileBit | OpenChatFileBit).Exited);
    ASSERT_TRUE(Opened);
    // Drops the calls made while opening, so the counts below cover just the two record writes.
    fake::ClearCalls();
    auto r = fake::Run([] {
        uint8_t node[NodeRecordSize] = {};
        uint8_t chat[ChatRecordSize] = {};
        WriteNodeRecord(node, 300);
        WriteChatRecord(chat, 100);
        // The counts include record 0, hence 301 for 300 nodes.
        EXPECT_EQ(NodeRecordCount(), 301);
        EXPECT_EQ(ChatRecordCount(), 301);
    });
    EXPECT_FALSE(r.Exited);
    EXPECT_EQ(fake::CountCalls("write NODES.SL2 38400 128"), 1);
    EXPECT_EQ(fake::CountCalls("write CHAT.SL2 51200 512"), 1);
}

}  // namespace
