/*
 * Exercises an output log in three ways: by direct calls on the log object, by viewer messages to
 * the plug-in that owns it, and by numbered calls through the script library. Channels are
 * addressed by index, with 0 there from construction, and text collects in them until it is saved,
 * cleared or sent as a block. A viewer file in the DP folder decides whether the library's calls
 * take effect, so tests create it with Write before expecting results. Auto-saved files appear
 * only when the last holder lets the log go, which is why several tests control lifetimes with
 * scopes and resets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "debugtools/output_log_library.h"
#include "log_folder_fixture.h"

namespace {

using debugtoolstest::CLibraryCaller;
using dplogviewer::CDPLog;

class DPLogTest : public debugtoolstest::LogFolderTest {};

// The default channel takes index 0 at construction, so the first Create returns 1 and the second
// 2, even for the same name. Text for the default channel must not leak into channel 1.
TEST_F(DPLogTest, FreshLogHasOnlyTheDefaultChannel)
{
    common::CInterfacePtr<CDPLog> log(new CDPLog());
    EXPECT_EQ(log->GetChannelCount(), 1);
    EXPECT_EQ(log->Create("mine"), 1);
    EXPECT_EQ(log->Create("mine"), 2) << "names need not be unique";
    log->AddTextToDefault("debug");
    EXPECT_EQ(log->GetText(0), "debug");
    EXPECT_EQ(log->GetText(1), "");
}

// A line feed gains a carriage return only when the byte before it is not one already. So "\n\n"
// becomes "\r\n\r\n", "a\r\r\nb" stays as it is, and a lone carriage return is left alone.
TEST_F(DPLogTest, AddTextEndsLinesWithCRLF)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a\nb", "a\r\nb"},       {"a\r\nb", "a\r\nb"},     {"a\rb", "a\rb"}, {"\n\n", "\r\n\r\n"},
        {"a\r\r\nb", "a\r\r\nb"}, {"ソ\n"_sj, "ソ\r\n"_sj}, {"", ""},
    };
    for (const Case& c : cases) {
        // A new log for each case, because AddText appends and earlier cases would otherwise show
        // up in the text.
        common::CInterfacePtr<CDPLog> log(new CDPLog());
        log->AddText(0, c.in.c_str());
        EXPECT_EQ(log->GetText(0), c.out) << testing::PrintToString(c.in);
    }
    common::CInterfacePtr<CDPLog> log(new CDPLog());
    log->AddText(1, "x");
    log->AddText(-1, "x");
    log->ClearText(1);
    EXPECT_EQ(log->GetChannelCount(), 1) << "an index outside the channels does nothing";
}

// SaveText returns true only for an existing channel and a bare file name. Separators of either
// kind, a drive prefix, the dot names and an empty name are refused, and a refused call must leave
// no file behind.
TEST_F(DPLogTest, SaveTextWritesOnlyPlainNamesInTheLogFolder)
{
    common::CInterfacePtr<CDPLog> log(new CDPLog());
    const std::int32_t channel = log->Create("game");
    log->AddText(channel, "one\ntwo");
    struct Case {
        std::string name;
        std::int32_t index;
        bool saved;
    };
    // The channel made above has index 1. The two "other.txt" rows have an acceptable name, so it
    // is the index, past the end or negative, that makes them fail.
    const Case cases[] = {
        {"plain.txt", channel, true},
        {"ソ.txt"_sj, channel, true},  // its trail byte is the separator's byte
        {"..\\x.txt", channel, false},
        {"a\\b.txt", channel, false},
        {"a/b.txt", channel, false},
        {"\\tmp\\x.txt", channel, false},
        {"C:x.txt", channel, false},
        {"..", channel, false},
        {".", channel, false},
        {"", channel, false},
        {"other.txt", 5, false},
        {"other.txt", -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log->SaveText(c.index, c.name.c_str()), c.saved) << c.name;
    }
    EXPECT_EQ(Read("LOG/plain.txt"), "one\r\ntwo");
    EXPECT_EQ(Read("x.txt"), "<missing>");
    EXPECT_EQ(Read("LOG/other.txt"), "<missing>");
    // Counting files in the whole tree also catches a file written under an unexpected name. The
    // two are plain.txt and the Shift-JIS name; the count is taken before empty.txt is saved,
    // which would make it three.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(host_)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u) << "nothing written outside the log folder";

    // An empty channel still produces a file: Read gives an empty string here, where an absent
    // file would give "<missing>".
    log->ClearText(channel);
    EXPECT_TRUE(log->SaveText(channel, "empty.txt"));
    EXPECT_EQ(Read("LOG/empty.txt"), "");
}

TEST_F(DPLogTest, AutoSaveNamesAreWrittenWhenTheLogGoesAway)
{
    {
        // This pointer is the only reference, so the log is destroyed at the closing brace, and
        // that is when the auto-save files are written.
        common::CInterfacePtr<CDPLog> log(new CDPLog());
        const std::int32_t kept = log->Create("kept");
        const std::int32_t dropped = log->Create("dropped");
        log->AddText(kept, "k");
        log->AddText(dropped, "d");
        log->AddTextToDefault("ketri");
        EXPECT_TRUE(log->SetAutoSaveName(kept, "kept.txt"));
        EXPECT_TRUE(log->SetAutoSaveName(dropped, "dropped.txt"));
        EXPECT_TRUE(log->ClearAutoSaveName(dropped));
        // Setting the name succeeds because only the index is checked at this point. The path is
        // refused later, when the log goes away, so escape.txt must not appear above the log
        // folder.
        EXPECT_TRUE(log->SetAutoSaveName(0, "..\\escape.txt"));
        EXPECT_FALSE(log->SetAutoSaveName(9, "x.txt"));
        EXPECT_FALSE(log->ClearAutoSaveName(9));
        EXPECT_EQ(Read("LOG/kept.txt"), "<missing>") << "not before the log goes away";
    }
    EXPECT_EQ(Read("LOG/kept.txt"), "k");
    EXPECT_EQ(Read("LOG/dropped.txt"), "<missing>");
    EXPECT_EQ(Read("escape.txt"), "<missing>");
}

TEST_F(DPLogTest, ChannelBlockHoldsEveryNameAndText)
{
    common::CInterfacePtr<CDPLog> log(new CDPLog());
    log->AddTextToDefault("a");
    log->Create("B");
    log->SetAutoSaveName(1, "never sent");
    const std::vector<std::uint8_t> block = log->MakeChannelBlock();
    // The block is a four-byte little-endian channel count, then each channel's name and text,
    // both ended by a zero. That makes 4 + 6 + 2 + 2 + 1 = 15 bytes, the last being channel B's
    // empty text. The length is passed explicitly because the literal holds zeros, and the
    // auto-save name is not part of the block.
    const std::string expected = std::string("\2\0\0\0Ketri\0a\0B\0\0", 15);
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);
}

TEST_F(DPLogTest, PluginOffersTheLogOnlyWhileTheToolExists)
{
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> sent;
    std::vector<std::uint64_t> fronted;
    plugin_.Reset(new dplogviewer::CDPLogViewer(
        [&sent](std::uint64_t tool, const char*, std::uint32_t message, const std::vector<std::uint8_t>& b) {
            EXPECT_EQ(tool, 0x1234u);
            sent.emplace_back(message, b);
        },
        [&fronted](std::uint64_t tool) {
            fronted.push_back(tool);
            return true;
        }));
    EXPECT_STREQ(plugin_->GetMenuText(), "ログビューア(&L)"_sj);
    EXPECT_TRUE(plugin_->Initialize());
    EXPECT_EQ(plugin_->GetInterface(IID_IOutputLog), nullptr);
    // Each spelling is created and removed on its own, so it must be found without help from the
    // others. The plug-in was initialised before any of them existed, so the answer has to follow
    // the disk at each call.
    for (const char* tool : {"DP/DPLogViewer", "DP/DPLogViewer.exe", "DP/dplogviewer.EXE"}) {
        Write(tool, "");
        EXPECT_EQ(plugin_->GetInterface(IID_IOutputLog), static_cast<IOutputLog*>(plugin_->GetLog())) << tool;
        std::filesystem::remove(host_ / tool);
    }
    std::filesystem::create_directories(host_ / "DP/DPLogViewer.exe");
    EXPECT_EQ(plugin_->GetInterface(IID_IOutputLog), nullptr) << "a folder is no tool";

    EXPECT_FALSE(plugin_->IsRunning());
    // The hello's last argument identifies the tool. The sender callback checks that the same
    // value comes back with each block.
    plugin_->OnMessage(7, dplogviewer::kToolHello, 0, 0x1234);
    EXPECT_TRUE(plugin_->IsRunning());
    EXPECT_TRUE(plugin_->Start()) << "a running tool is not started again";
    EXPECT_EQ(fronted, std::vector<std::uint64_t>{0x1234}) << "its window comes to the front instead";
    plugin_->GetLog()->AddTextToDefault("x");
    // Channel 5 does not exist, so the text of channel 0 must survive; the later clear with index
    // 0 does empty it.
    plugin_->OnMessage(7, dplogviewer::kClearChannel, 0, 5);
    EXPECT_EQ(plugin_->GetLog()->GetText(0), "x");
    // The reply carries the same message number as the request, with the channel block as its
    // data.
    plugin_->OnMessage(7, dplogviewer::kChannelRequest, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, dplogviewer::kChannelRequest);
    EXPECT_EQ(sent[0].second, plugin_->GetLog()->MakeChannelBlock());
    plugin_->OnMessage(7, dplogviewer::kClearChannel, 0, 0);
    EXPECT_EQ(plugin_->GetLog()->GetText(0), "");
    EXPECT_TRUE(plugin_->Stop());
    EXPECT_FALSE(plugin_->IsRunning());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].first, dplogviewer::kToolClosed);
}

TEST_F(DPLogTest, LogOutlivesThePluginWhileTheLibraryHoldsIt)
{
    Write("DP/DPLogViewer.exe", "");
    MakePlugin();
    CLibraryCaller library(dplogviewer::OutputLogDispatch);
    // This first call makes the library take its own reference to the log, which later keeps it
    // alive without the plug-in.
    EXPECT_EQ(library.Call(0, {"mine"}).value, 1u);
    library.Call(1, {1, "kept"});
    EXPECT_TRUE(library.Call(4, {1, "late.txt"}).value);
    plugin_.Reset();
    EXPECT_EQ(Read("LOG/late.txt"), "<missing>") << "the library still holds the log";
    // Dropping the library's reference frees the log, and only then is late.txt written.
    OutputLogRelease();
    EXPECT_EQ(Read("LOG/late.txt"), "kept");
}

// Runs one table twice through the same library object, first without the viewer file and then
// with it. Going by their arguments and effects, functions 0 to 5 create a channel, add text,
// clear, save, set an auto-save name and remove it. The second pass expects Create to return 1, so
// the failed first pass must not leave a channel behind.
TEST_F(DPLogTest, OutputLogLibraryWithAndWithoutTheTool)
{
    CLibraryCaller library(dplogviewer::OutputLogDispatch);
    MakePlugin();
    // Rows with type 0 are checked for their type alone, as their value is not compared. Row order
    // matters: the save comes before the final clear, so the file holds the line while the channel
    // ends up empty.
    struct Case {
        int function;
        std::vector<debugtoolstest::SArg> args;
        std::int32_t type;
        std::uint32_t without;
        std::uint32_t with;
    };
    // Results without the tool, then with it on a fresh log.
    const Case cases[] = {
        {0, {"game"}, 10, static_cast<std::uint32_t>(-1), 1},
        {1, {1, "line\n"}, 0, 0, 0},
        {3, {1, "game.txt"}, 10, 0, 1},
        {3, {9, "game.txt"}, 10, 0, 0},
        {3, {1, "..\\game.txt"}, 10, 0, 0},
        {4, {1, "auto.txt"}, 47, 0, 1},
        {5, {1}, 47, 0, 1},
        {5, {9}, 47, 0, 0},
        {2, {1}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ryn3vm::ScriptValue result = library.Call(c.function, c.args);
        EXPECT_EQ(result.type, c.type) << c.function;
        if (c.type != 0) {
            EXPECT_EQ(result.value, c.without) << c.function;
        }
    }
    // 6 is one past the last function in the table and gives type -1, with or without the tool.
    EXPECT_EQ(library.Call(6, {}).type, -1);
    EXPECT_EQ(Read("LOG/game.txt"), "<missing>");

    Write("DP/DPLogViewer.exe", "");
    for (const Case& c : cases) {
        const ryn3vm::ScriptValue result = library.Call(c.function, c.args);
        EXPECT_EQ(result.type, c.type) << c.function;
        if (c.type != 0) {
            EXPECT_EQ(result.value, c.with) << c.function;
        }
    }
    EXPECT_EQ(Read("LOG/game.txt"), "line\r\n");
    EXPECT_EQ(plugin_->GetLog()->GetText(1), "") << "function 2 cleared it";
    EXPECT_EQ(library.Call(6, {}).type, -1);
}

TEST_F(DPLogTest, DebugLinesFromManyThreadsReachTheDefaultChannelWhole)
{
    Write("DP/DPLogViewer.exe", "");
    MakePlugin();
    // Written before the library has asked for the log, so the line must be kept without a script
    // call to prompt it.
    common::DebugOutputLine("before any script call");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                common::DebugOutputLine("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                        " end");
            }
        });
    }
    CLibraryCaller library(dplogviewer::OutputLogDispatch);
    // The main thread adds channels and text while the workers write, so the channel list grows
    // during their appends. Each call to function 0 adds one channel, which gives 200 + 1 at the
    // end.
    for (int i = 0; i < kLines; ++i) {
        const auto channel = static_cast<std::int32_t>(library.Call(0, {"c"}).value);
        library.Call(1, {channel, "x"});
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::istringstream text(plugin_->GetLog()->GetText(0));
    std::set<std::string> lines;
    std::string line;
    int count = 0;
    // getline splits at the line feed and leaves the carriage return on the line. An empty line,
    // or one without that ending, would mean two writers had mixed their bytes; emptiness is
    // checked first because back() needs a character.
    while (std::getline(text, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line;
        lines.insert(line.substr(0, line.size() - 1));
        ++count;
    }
    // 4 * 200 + 1 = 801. The count catches a line written twice, which the set would merge, and
    // the set catches a lost or broken one.
    EXPECT_EQ(count, kThreads * kLines + 1);
    EXPECT_EQ(lines.count("before any script call"), 1u);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            EXPECT_EQ(lines.count("thread " + std::to_string(t) + " line " + std::to_string(i) + " end"), 1u);
        }
    }
    EXPECT_EQ(plugin_->GetLog()->GetChannelCount(), kLines + 1);
}

}  // namespace
