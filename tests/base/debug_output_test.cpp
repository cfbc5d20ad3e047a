/*
 * Checks where debug text goes: to the debugger or the console, to the IDE through shared memory,
 * and to the output log. The fixture replaces each destination with a list of strings, and the
 * tests compare those lists. ProvideMainSystem makes the IDE window and the log available; a test
 * that does not call it shows the state before the main system exists.
 */
#include "base/debug_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/output_log.h"
#include "platform/debug_console.h"
#include "platform/shared_memory.h"

namespace {

// The count starts at 1 for the fixture's own reference. Release only counts down and deletes
// nothing, as the object is a member of the fixture.
class FakeLog : public IOutputLog {
public:
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    void AddTextToDefault(const char* text) override { texts.emplace_back(text); }

    int32_t count = 1;
    std::vector<std::string> texts;
};

class FakeIDE : public IIDEWnd {
public:
    std::uint64_t GetWindowHandle() override { return window; }
    std::uint64_t window = 0x1234;
};

// Captures every destination; the main system is a table of interfaces.
class DebugOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VEYRA_OBJECT_NAMESPACE", ("debug-output-" + std::to_string(std::random_device{}())).c_str(),
               1);
        platform::SetDebuggerTextSink([this](std::string_view text) { debugger.emplace_back(text); });
        platform::SetConsoleSink([this](std::string_view text) { console.emplace_back(text); });
        // Plays the receiving side: it opens the mapping during the notification and copies it at
        // its full size, so a terminating NUL or any surplus byte shows up in the comparison.
        common::SetIDENotifier([this](std::uint64_t window) {
            platform::SharedMemory mapping;
            ASSERT_TRUE(mapping.Open(common::kIDEOutputMappingName));
            ide.push_back(std::string(reinterpret_cast<const char*>(mapping.Data()), mapping.Size()));
            windows.push_back(window);
        });
    }

    void TearDown() override
    {
        // The log kept by the output code points into this fixture, so it has to be let go before
        // the fixture is destroyed.
        OutputLogRelease();
        common::SetInterfaceProvider({});
        common::SetIDENotifier({});
        common::SetConsoleMode(false);
        platform::SetDebuggerTextSink({});
        platform::SetConsoleSink({});
        unsetenv("VEYRA_OBJECT_NAMESPACE");
    }

    void ProvideMainSystem()
    {
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            if (id == IID_IIDEWnd) {
                return &ideWindow;
            }
            if (id == IID_IOutputLog) {
                // Counted even when the answer is null, so a test can tell repeated searches from
                // a kept pointer.
                ++logQueries;
                return withLog ? &log : nullptr;
            }
            return nullptr;
        });
    }

    std::vector<std::string> debugger;
    std::vector<std::string> console;
    std::vector<std::string> ide;
    std::vector<std::uint64_t> windows;
    FakeLog log;
    FakeIDE ideWindow;
    bool withLog = true;
    int logQueries = 0;
};

using Texts = std::vector<std::string>;

TEST_F(DebugOutputTest, EveryDestinationReceivesTheTextUnchanged)
{
    common::SetConsoleMode(true);
    ProvideMainSystem();
    // Three Shift_JIS characters in six bytes. The second byte, 0x5C, is also the backslash, so
    // any treatment of it as an escape would show. With the NUL the IDE gets 7 bytes, and the
    // explicit length is needed because a plain literal would end at that NUL.
    common::DebugOutput("\x83\x5C\x83t\x83g");

    EXPECT_TRUE(debugger.empty()) << "the console takes the debugger output's place";
    EXPECT_EQ(console, Texts{"\x83\x5C\x83t\x83g"});
    EXPECT_EQ(ide, Texts{std::string("\x83\x5C\x83t\x83g\0", 7)}) << "the text and one NUL, nothing more";
    EXPECT_EQ(windows, std::vector<std::uint64_t>{0x1234});
    EXPECT_EQ(log.texts, Texts{"\x83\x5C\x83t\x83g"});
}

// One terminal channel at a time, so a terminal that shows both prints each
// line once.
TEST_F(DebugOutputTest, ConsoleModeMakesTheConsoleTheOnlyTerminalChannel)
{
    common::DebugOutput("a");
    common::SetConsoleMode(true);
    common::DebugOutput("b");
    EXPECT_EQ(debugger, (Texts{"a"}));
    EXPECT_EQ(console, Texts{"b"});
}

TEST_F(DebugOutputTest, BeforeTheMainSystemOnlyDebuggerAndConsole)
{
    common::SetConsoleMode(true);
    common::DebugOutput("early");
    EXPECT_TRUE(debugger.empty());
    EXPECT_EQ(console, Texts{"early"});
    EXPECT_TRUE(ide.empty());
    EXPECT_TRUE(log.texts.empty());
}

TEST_F(DebugOutputTest, EmptyTextAndLineForm)
{
    common::SetConsoleMode(true);
    ProvideMainSystem();
    // An empty text is still sent: the console gets an empty string and the IDE a single NUL. The
    // line form adds one LF, which makes "x" three bytes with its NUL.
    common::DebugOutput("");
    common::DebugOutputLine("x");
    EXPECT_TRUE(debugger.empty());
    EXPECT_EQ(console, (Texts{"", "x\n"}));
    EXPECT_EQ(ide, (Texts{std::string(1, '\0'), std::string("x\n\0", 3)}));
}

TEST_F(DebugOutputTest, AMappingStillHeldByTheReceiverSkipsOnlyTheIDE)
{
    ProvideMainSystem();
    platform::SharedMemory previous;
    // Holds the mapping under the same name, as a receiver that has not finished would. The text
    // is lost for the IDE only and is not sent again after Close.
    ASSERT_TRUE(previous.Create(common::kIDEOutputMappingName, 4));
    common::DebugOutput("lost");
    EXPECT_TRUE(ide.empty());
    EXPECT_EQ(debugger, Texts{"lost"});
    EXPECT_EQ(log.texts, Texts{"lost"});

    previous.Close();
    common::DebugOutput("next");
    EXPECT_EQ(ide, Texts{std::string("next\0", 5)});
}

TEST_F(DebugOutputTest, NoWindowHandleMeansNoIDE)
{
    ProvideMainSystem();
    ideWindow.window = 0;
    common::DebugOutput("t");
    EXPECT_TRUE(ide.empty());
    EXPECT_EQ(log.texts, Texts{"t"});
}

TEST_F(DebugOutputTest, LogIsAskedForUntilFoundThenKeptWithItsOwnReference)
{
    withLog = false;
    ProvideMainSystem();
    common::DebugOutput("1");
    common::DebugOutput("2");
    // A null answer is not remembered, so two outputs make two queries. The third finds the log
    // and the fourth uses the kept pointer, which leaves the total at 3. Texts "1" and "2" are not
    // delivered later.
    EXPECT_EQ(logQueries, 2);

    withLog = true;
    common::DebugOutput("3");
    common::DebugOutput("4");
    EXPECT_EQ(logQueries, 3);
    EXPECT_EQ(log.texts, (Texts{"3", "4"}));
    // One reference belongs to the fixture and one to the output code, which OutputLogRelease
    // gives back.
    EXPECT_EQ(log.count, 2);

    EXPECT_TRUE(OutputLogRelease());
    EXPECT_EQ(log.count, 1);
}

}  // namespace
