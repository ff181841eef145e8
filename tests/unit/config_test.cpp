/*
 * Opens CONFIG.SL2 on the fake platform and checks where it is looked for, which files are turned
 * down and which settings reach the globals. Most tests put a file and perhaps ZARED in place,
 * call OpenConfigOnly and then look at two separate results: whether the run exited, and whether
 * the open returned true. A file that is not found or cannot be opened gives false, while a wrong
 * size, an old version or a failed read ends the run with a message. The fake keeps its files and
 * call log until the next Reset, so loops that add files reset it for each case.
 */
#include <gtest/gtest.h>
#include <string>
#include "bbsdata/Config.h"
#include "bbsdata/UserFile.h"
#include "multitask/Multitasker.h"
#include "multitask/Pause.h"
#include "sharefile/RetriedIo.h"
#include "sharefile/SharedFile.h"
#include "tests/unit/BbsFixture.h"

namespace {

std::string Text(const PString& s) { return std::string(reinterpret_cast<const char*>(s.Chars), s.Len); }

PString P(const std::string& s)
{
    PString p;
    PStrClear(p);
    PStrAppendBytes(p, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    return p;
}

// Stands before the first OpenBbsFiles of a test. Later runs in the same test leave it out, so
// that they carry on from the state the first run left.
void StartUp()
{
    DetectMultitasker();
    InitSharedFiles();
    InitBbsFiles();
}

// Lives outside the run so that the captureless lambda can set it and the test can read it
// afterwards.
bool OpenedConfig = false;

fake::RunResult OpenConfigOnly()
{
    // Cleared first: if OpenBbsFiles ends the run, the assignment below is not reached, and a true
    // from an earlier open would remain.
    OpenedConfig = false;
    return fake::Run([] {
        StartUp();
        OpenedConfig = OpenBbsFiles(OpenConfigFile);
    });
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_F(ConfigTest, AddBackslash)
{
    // An empty string and a bare drive must stay as they are. With a backslash added, the current
    // directory would turn into the root directory, and "D:" into the root of D.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"D:\\BBS", "D:\\BBS\\"}, {"D:\\BBS\\", "D:\\BBS\\"}, {"D:", "D:"}, {"BBS", "BBS\\"}};
    for (const auto& c : cases) {
        PString dir = P(c.in);
        AddBackslash(dir);
        EXPECT_EQ(Text(dir), c.out) << c.in;
    }
}

TEST_F(ConfigTest, CurrentDirectoryFirstAndZaredNotRead)
{
    fixture::Config cfg;
    // Both files are valid and differ only in the system name, which therefore tells which of them
    // was read.
    cfg.SystemName = "Here";
    fake::AddFile("CONFIG.SL2", cfg.Bytes());
    cfg.SystemName = "There";
    fake::AddFile("D:\\BBS\\CONFIG.SL2", cfg.Bytes());
    fake::SetEnv("ZARED", "D:\\BBS");
    auto r = OpenConfigOnly();
    EXPECT_FALSE(r.Exited);
    EXPECT_TRUE(OpenedConfig);
    EXPECT_EQ(Text(BbsDir), "");
    EXPECT_EQ(Text(Config.SystemName), "Here");
    EXPECT_EQ(fake::CountCalls("getenv"), 0);
}

TEST_F(ConfigTest, ZaredDirectories)
{
    const struct {
        const char* zared;
        const char* file;
        const char* bbsDir;
    } cases[] = {
        {"D:\\BBS", "D:\\BBS\\CONFIG.SL2", "D:\\BBS\\"},
        {"D:\\BBS\\", "D:\\BBS\\CONFIG.SL2", "D:\\BBS\\"},
        {"D:", "D:CONFIG.SL2", "D:"},
    };
    // Each value must lead to exactly one search of the joined path, and BbsDir must keep the
    // prefix in the form that file names are appended to.
    for (const auto& c : cases) {
        fake::Reset();
        fake::AddFile(c.file, fixture::Config().Bytes());
        fake::SetEnv("ZARED", c.zared);
        auto r = OpenConfigOnly();
        EXPECT_FALSE(r.Exited) << c.zared;
        EXPECT_TRUE(OpenedConfig) << c.zared;
        EXPECT_EQ(Text(BbsDir), c.bbsDir);
        EXPECT_EQ(fake::CountCalls(std::string("find ") + c.file), 1) << c.zared;
    }
}

TEST_F(ConfigTest, OnlyTheFirstSixtyCharactersOfZaredCount)
{
    // 3 + 57 characters make 60. ZARED adds "XYZ\" behind them, which the cut drops; the backslash
    // is then added to what is left. Had all 64 characters counted, the search would go to a
    // directory that holds no file.
    const std::string dir = "C:\\" + std::string(57, 'A');  // 60 characters
    fake::AddFile(dir + "\\CONFIG.SL2", fixture::Config().Bytes());
    fake::SetEnv("ZARED", dir + "XYZ\\");
    auto r = OpenConfigOnly();
    EXPECT_FALSE(r.Exited);
    EXPECT_TRUE(OpenedConfig);
    EXPECT_EQ(Text(BbsDir), dir + "\\");
}

TEST_F(ConfigTest, NotFoundAnywhereFails)
{
    fixture::Config cfg;
    // A valid file in a directory that the search does not name, so the failure comes from where
    // it looks.
    fake::AddFile("ELSEWHERE\\CONFIG.SL2", cfg.Bytes());
    auto r = OpenConfigOnly();
    EXPECT_FALSE(r.Exited);
    EXPECT_FALSE(OpenedConfig);
    // Without ZARED the second search repeats the first.
    EXPECT_EQ(fake::CountCalls("find CONFIG.SL2"), 2);
    EXPECT_EQ(fake::CountCalls("getenv ZARED"), 1);
    EXPECT_EQ(fake::OpenHandles(), 0);
}

TEST_F(ConfigTest, HiddenDirectoryAndReadOnlyAreNotOpened)
{
    // Three kinds of entry that must give a plain false without ending the run.
    fake::AddFile("CONFIG.SL2", fixture::Config().Bytes(), AttrHidden | AttrArchive);
    EXPECT_FALSE(OpenConfigOnly().Exited);
    EXPECT_FALSE(OpenedConfig);

    fake::Reset();
    fake::AddDirectory("CONFIG.SL2");
    EXPECT_FALSE(OpenConfigOnly().Exited);
    EXPECT_FALSE(OpenedConfig);

    fake::Reset();
    fake::AddFile("CONFIG.SL2", fixture::Config().Bytes(), AttrReadOnly | AttrArchive);
    EXPECT_FALSE(OpenConfigOnly().Exited);
    EXPECT_FALSE(OpenedConfig);
    // The read-only file is found by the search, so one open is tried; its refusal leaves no
    // handle behind.
    EXPECT_EQ(fake::CountCalls("open CONFIG.SL2"), 1);
    EXPECT_EQ(fake::OpenHandles(), 0);
}

bool HandlerRan = false;
// Shows that the mismatch leaves through the installed exit handlers.
void RecordHandler() { HandlerRan = true; }

TEST_F(ConfigTest, WrongSizeIsAMismatchBeforeAnyOpen)
{
    // One byte short, one byte long, and empty.
    for (size_t size : {size_t(6857), size_t(6859), size_t(0)}) {
        fake::Reset();
        fixture::Config cfg;
        cfg.Size = size;
        fake::AddFile("CONFIG.SL2", cfg.Bytes());
        HandlerRan = false;
        auto r = fake::Run([] {
            StartUp();
            InstallExitHandler(RecordHandler);
            // Two files are asked for, yet no open may appear in the log: the size has to be
            // judged from the search result alone.
            OpenBbsFiles(OpenConfigFile | OpenNodeFileBit);
        });
        EXPECT_TRUE(r.Exited);
        EXPECT_EQ(r.Code, 1) << size;
        EXPECT_EQ(fake::ConsoleOutput(), "Version mismatch -- Please run CONFIG program\r\n");
        EXPECT_EQ(fake::CountCalls("open"), 0) << size;
        EXPECT_TRUE(HandlerRan);
    }
}

TEST_F(ConfigTest, VersionCheck)
{
    // 199 and 200 are the two sides of the limit. The negative values show that the comparison is
    // signed: read as unsigned, -1 would be 65535 and pass. Unlike the size, the version comes
    // from the opened file, so a refusal has a handle to close.
    const struct {
        int16_t version;
        bool accepted;
    } cases[] = {{199, false}, {200, true}, {225, true}, {-1, false}, {-32768, false}};
    for (const auto& c : cases) {
        fake::Reset();
        fixture::Config cfg;
        cfg.Version = c.version;
        fake::AddFile("CONFIG.SL2", cfg.Bytes());
        auto r = OpenConfigOnly();
        if (c.accepted) {
            EXPECT_FALSE(r.Exited) << c.version;
            EXPECT_TRUE(OpenedConfig);
            EXPECT_EQ(fake::ConsoleOutput(), "");
        } else {
            EXPECT_TRUE(r.Exited) << c.version;
            EXPECT_EQ(r.Code, 1);
            EXPECT_EQ(fake::ConsoleOutput(), "Version mismatch -- Please run CONFIG program\r\n");
            EXPECT_EQ(fake::OpenHandles(), 0) << "the mismatch closes the files";
        }
    }
}

TEST_F(ConfigTest, SettingsHandedOn)
{
    // Only a count above 1 turns multinode on; 1, 0 and -3 leave it off. The delay method is
    // handed on as it is, 7 included, and so is a node number higher than the node count.
    const struct {
        int16_t nodeCount;
        uint8_t delayMethod;
        bool multinode;
    } cases[] = {{1, 0, false}, {0, 1, false}, {-3, 2, false}, {2, 7, true}, {250, 2, true}};
    for (const auto& c : cases) {
        fake::Reset();
        fixture::Config cfg;
        cfg.NodeCount = c.nodeCount;
        cfg.NodeNumber = 3;
        cfg.DelayMethod = c.delayMethod;
        cfg.SystemName = "Lighthouse";
        cfg.DataPath = "C:\\SL\\DATA\\";
        // Needs more than 16 bits: a reader that took only the two low bytes would get 4464.
        cfg.CurrentUserRecord = 70000;
        fake::AddFile("CONFIG.SL2", cfg.Bytes());
        ASSERT_FALSE(OpenConfigOnly().Exited);
        EXPECT_EQ(MultinodeActive, c.multinode) << c.nodeCount;
        EXPECT_EQ(DelayMethod, c.delayMethod);
        EXPECT_EQ(TotalNodes, c.nodeCount);
        EXPECT_EQ(CurrentNode, 3);
        EXPECT_EQ(Text(Config.SystemName), "Lighthouse");
        EXPECT_EQ(Text(Config.DataPath), "C:\\SL\\DATA\\");
        EXPECT_EQ(Config.CurrentUserRecord, 70000);
        EXPECT_TRUE(ConfigOpen);
    }
}

TEST_F(ConfigTest, FailedReadTakesTheErrorExit)
{
    fake::AddFile("CONFIG.SL2", fixture::Config().Bytes());
    // One read of this file fails with result 100, and that result has to become both the exit
    // code and the number in the message.
    fake::FailNext(fake::OpRead, 100, 1, "CONFIG.SL2");
    auto r = OpenConfigOnly();
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 100);
    EXPECT_EQ(fake::ConsoleOutput(), "Runtime error 100 at ReadConfig.\r\n");
}

TEST_F(ConfigTest, SecondOpenSearchesOnlyTheDirectoryFound)
{
    fake::AddFile("D:\\BBS\\CONFIG.SL2", fixture::Config().Bytes());
    fake::SetEnv("ZARED", "D:\\BBS");
    ASSERT_FALSE(OpenConfigOnly().Exited);
    ASSERT_TRUE(OpenedConfig);
    // Empties the log so that the counts below cover the second open alone.
    fake::ClearCalls();
    auto r = fake::Run([] {
        // The directory found by the first run is still in BbsDir, so the reopen needs neither
        // ZARED nor a search of the current directory.
        CloseBbsFiles();
        OpenedConfig = OpenBbsFiles(OpenConfigFile);
    });
    EXPECT_FALSE(r.Exited);
    EXPECT_TRUE(OpenedConfig);
    EXPECT_EQ(fake::CountCalls("getenv"), 0);
    EXPECT_EQ(fake::CountCalls("find D:\\BBS\\CONFIG.SL2"), 1);
    EXPECT_EQ(fake::CountCalls("find"), 1);
}

TEST_F(ConfigTest, CloseBbsFilesTwiceChangesNothing)
{
    fake::AddFile("CONFIG.SL2", fixture::Config().Bytes());
    ASSERT_FALSE(OpenConfigOnly().Exited);
    EXPECT_EQ(fake::OpenHandles(), 1);
    // The second close finds nothing open. It must not raise a file error, which would show as an
    // exit and a line on the console.
    auto r = fake::Run([] {
        CloseBbsFiles();
        CloseBbsFiles();
    });
    EXPECT_FALSE(r.Exited);
    EXPECT_EQ(fake::OpenHandles(), 0);
    EXPECT_EQ(fake::ConsoleOutput(), "");
}

}  // namespace
