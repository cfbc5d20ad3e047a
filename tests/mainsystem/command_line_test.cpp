/*
 * Checks how a command line is cut into name and value pairs and how the main system acts on them.
 * The cutter is tested alone on a table of lines. The fixture tests hand whole lines to
 * ParseCommandLine and read the outcome from the system's getters, the collected notices and the
 * console flags, which lie outside the system object.
 */
#include "base/sjis_literal.h"
#include "mainsystem/cmd_line_cutter.h"

#include <gtest/gtest.h>

#include "base/debug_output.h"
#include "base/user_notice.h"
#include "game_folder.h"
#include "mainsystem/main_system.h"

namespace {

using mainsystem::CCmdLineCutter;
using Pairs = std::vector<CCmdLineCutter::Pair>;

TEST(CmdLineCutterTest, CutsSwitchesAndArguments)
{
    struct Case {
        std::string line;
        bool ok;
        Pairs pairs;
    };
    const Case cases[] = {
        {"", true, {}},
        {"   ", true, {}},
        {"-H=1A2B", true, {{"H", "1A2B"}}},
        {"/D=\"my plug ins\" -C=1", true, {{"D", "my plug ins"}, {"C", "1"}}},
        {"game \"two words\" -A=", true, {{"", "game"}, {"", "two words"}, {"A", ""}}},
        // A trail byte 0x20 never ends an unquoted value, 0x22 never a quoted one.
        {"-D=\x81\x20x \"\x81\x22\"", true, {{"D", "\x81\x20x"}, {"", "\x81\x22"}}},
        {"-C=1 -D", false, {}},
        {"-D x", false, {}},
        {"-D=\"open", false, {}},
        {"\"open", false, {}},
    };
    for (const Case& c : cases) {
        CCmdLineCutter cutter;
        EXPECT_EQ(cutter.Cut(c.line), c.ok) << c.line;
        // Pairs are compared only after a successful cut, so a failing line promises nothing about
        // what the cutter then holds.
        if (c.ok) {
            EXPECT_EQ(cutter.GetPairs(), c.pairs) << c.line;
        }
    }
}

class ParseCommandLineTest : public mainsystemtest::GameFolderTest {
protected:
    mainsystem::CMainSystem system;
};

TEST_F(ParseCommandLineTest, AppliesTheSwitchesInOrder)
{
    system.ParseCommandLine("-H=1A2B /D=\"a b\" -A=x -D=later -h=99 other");
    // The handle is read as hexadecimal, and the later -h=99 leaves it alone because switch names
    // are case sensitive. Of the two -D values the last one wins.
    EXPECT_EQ(system.GetIDEWindow(), 0x1A2Bu);
    EXPECT_EQ(system.GetDLLFolderSwitch(), "later");
    EXPECT_TRUE(system.IsTraceAtStart());
    EXPECT_FALSE(usernotice::IsConsoleMode());
    EXPECT_TRUE(notices_.empty());
}

TEST_F(ParseCommandLineTest, BadHandleIsReportedAndIgnored)
{
    system.ParseCommandLine("-H=xyz -D=plug");
    EXPECT_EQ(system.GetIDEWindow(), 0u);
    EXPECT_EQ(system.GetDLLFolderSwitch(), "plug");
    EXPECT_EQ(notices_, std::vector<std::string>{"実行引数【 H 】のパラメータが不明です"_sj});
}

TEST_F(ParseCommandLineTest, AFailedCutAppliesNothing)
{
    // The closing -D has no equals sign, so the cut fails and the three well-formed switches
    // before it are dropped too.
    system.ParseCommandLine("-H=1 -C=1 -A=1 -D");
    EXPECT_EQ(system.GetIDEWindow(), 0u);
    EXPECT_FALSE(system.IsTraceAtStart());
    EXPECT_FALSE(usernotice::IsConsoleMode());
    EXPECT_TRUE(notices_.empty());
}

TEST_F(ParseCommandLineTest, ConsoleSwitchSetsBothFlags)
{
    system.ParseCommandLine("-C=1");
    EXPECT_TRUE(usernotice::IsConsoleMode());
    EXPECT_TRUE(common::IsConsoleMode());
}

}  // namespace
