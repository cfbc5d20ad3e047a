/*
 * Checks that breakpoints stay in step across three places: the list tested while a program runs,
 * the text file that keeps them between sessions, and the debug information that turns source
 * lines into code positions. The fixture supplies a temporary folder and a small line table, and
 * the toggle, switch and reload tests pass list and file together and then inspect both. The
 * condition test needs neither folder nor debug information: it adds records at chosen positions
 * and asks the list whether each would stop.
 */
#include "debugtools/break_point.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "debugtools/debug_file.h"
#include "platform/host_fs.h"
#include "qcfasm/debug_info_writer.h"

namespace dpanalysis {
namespace {

class BreakPointTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The DP folder has to exist before a test writes to it. base_ is the same folder as host_
        // in engine form, and the breakpoint file lies below it at DP\BreakPointFile.txt.
        host_ =
            std::filesystem::temp_directory_path() / ("veyra-bp-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_ / "DP");
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), base_));
        // main.qasm: lines 0 and 1 have no code, 2 is at 10, 3 has none, 4 is at 20.
        qcfasm::DebugInfo info;
        qcfasm::DebugSourceFile main;
        main.name = "main.qasm";
        // The index is the line counted from 0 and the value its code position, with -1 for no
        // code. Both files share one range of positions, so 30 belongs to other.qasm alone.
        main.lines = {-1, -1, 10, -1, 20};
        qcfasm::DebugSourceFile other;
        other.name = "other.qasm";
        other.lines = {30};
        info.files = {main, other};
        const std::vector<std::uint8_t> bytes = qcfasm::BuildDebugInfo(info);
        ASSERT_TRUE(debugFile_.LoadImage(bytes.data(), bytes.size()));
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }

    void WriteFile(const std::string& text)
    {
        ASSERT_TRUE(filesystem::WriteFileFromMemory(base_ + "\\DP\\BreakPointFile.txt", text.data(),
                                                    static_cast<std::int32_t>(text.size())));
    }

    // Returns the bytes unchanged, so the comparisons also cover the CR LF line ends.
    std::string ReadFile()
    {
        std::vector<char> bytes;
        filesystem::ReadFileToVector(base_ + "\\DP\\BreakPointFile.txt", bytes);
        return std::string(bytes.begin(), bytes.end());
    }

    std::filesystem::path host_;
    std::string base_;
    debugfile::CDebugFile debugFile_;
};

TEST_F(BreakPointTest, ToggleOnALineWithoutCodeStopsAtTheEarlierLineAndKeepsTheClickedOne)
{
    CBreakPointFile file(base_);
    CBreakPointList list;
    ToggleBreakPoint(list, file, debugFile_, 0, 3);
    ASSERT_EQ(list.GetPoints().size(), 1u);
    const CBreakPoint& point = list.GetPoints().front();
    EXPECT_EQ(point.GetLine(), 3);
    EXPECT_EQ(point.GetPosition(), 10);
    EXPECT_EQ(point.GetDisplayText(), "○ main.qasm(4)"_sj);
    EXPECT_EQ(ReadFile(), "main.qasm\r\n4\r\n1\r\n\r\n0\r\n");
    EXPECT_TRUE(list.Test(10, SEvalContext{}));
    EXPECT_FALSE(list.Test(20, SEvalContext{}));

    // A line before any code gets nothing.
    ToggleBreakPoint(list, file, debugFile_, 0, 1);
    EXPECT_EQ(list.GetPoints().size(), 1u);

    // A second toggle on the same line takes the record out of the list and its five lines out of
    // the file.
    ToggleBreakPoint(list, file, debugFile_, 0, 3);
    EXPECT_TRUE(list.GetPoints().empty());
    EXPECT_EQ(ReadFile(), "");
}

TEST_F(BreakPointTest, SwitchFlipsAnExistingRecordAndItsFileEntryOnly)
{
    CBreakPointFile file(base_);
    CBreakPointList list;
    ToggleBreakPoint(list, file, debugFile_, 0, 4);
    // Switching keeps the record and changes only its enabled state: the third line of the group
    // goes from 1 to 0, the mark becomes a cross, and position 20 no longer stops.
    SwitchBreakPoint(list, file, 0, 4);
    EXPECT_EQ(list.GetPoints().front().GetDisplayText(), "× main.qasm(5)"_sj);
    EXPECT_FALSE(list.Test(20, SEvalContext{}));
    EXPECT_EQ(ReadFile(), "main.qasm\r\n5\r\n0\r\n\r\n0\r\n");
    const std::string before = ReadFile();
    SwitchBreakPoint(list, file, 0, 2);
    EXPECT_EQ(ReadFile(), before);
    EXPECT_EQ(list.GetPoints().size(), 1u);
}

TEST_F(BreakPointTest, ReloadReadsEveryGroupAndKeepsDefaultsForBadNumbers)
{
    WriteFile(
        "main.qasm\r\n3\r\n1\r\n\r\n0\r\n"          // line 2, enabled
        "other.qasm\r\nabc\r\n0\r\nx > 1\r\n1\r\n"  // bad line number: line 0, disabled
        "gone.qasm\r\n1\r\n1\r\n\r\n0\r\n"          // no such source file: file only
        "main.qasm\r\n5\r\n1\r\nx\r\nzz\r\n"        // bad kind: kind 0
        "main.qasm\n");                             // a name alone: line 0, disabled, no code there
    CBreakPointFile file(base_);
    CBreakPointList list;
    ReloadBreakPoints(list, file, debugFile_);
    // The file object keeps all five groups, even those that cannot be placed; the list takes only
    // those with a known source file and a code position.
    ASSERT_EQ(file.GetPoints().size(), 5u);
    EXPECT_EQ(file.GetPoints()[1].line, 0);
    EXPECT_FALSE(file.GetPoints()[1].enabled);
    EXPECT_EQ(file.GetPoints()[1].condition, "x > 1");
    EXPECT_EQ(file.GetPoints()[3].kind, conditionkind::kNone);
    EXPECT_EQ(file.GetPoints()[4].line, 0);
    EXPECT_FALSE(file.GetPoints()[4].enabled);

    std::vector<std::string> texts;
    for (const CBreakPoint& point : list.GetPoints()) {
        texts.push_back(point.GetDisplayText());
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"○ main.qasm(3)"_sj, "× other.qasm(1)"_sj, "○ main.qasm(5)"_sj}));
}

TEST_F(BreakPointTest, MissingFileOrFolderGivesNoPoints)
{
    CBreakPointFile file(base_ + "\\nowhere");
    file.Load();
    EXPECT_TRUE(file.GetPoints().empty());
    // Creates a folder under the breakpoint file's own name, so the path exists but cannot be read
    // as a file.
    std::filesystem::create_directories(host_ / "DP" / "BreakPointFile.txt");
    CBreakPointFile folder(base_);
    folder.Load();
    EXPECT_TRUE(folder.GetPoints().empty());
}

TEST(BreakPointConditionTest, KindsMarksAndStops)
{
    CBreakPointList list;
    // The expression always yields 2, so after the first test only the remembered value can decide
    // the outcome.
    CBreakPoint& changed = list.Add(0, "a", 0, 100, true, "1 + 1", conditionkind::kWhenChanged);
    EXPECT_EQ(changed.GetDisplayText(), "◎ a(1)"_sj);
    // The last value starts empty: the first test stops, the same value again does not.
    EXPECT_TRUE(list.Test(100, SEvalContext{}));
    EXPECT_FALSE(list.Test(100, SEvalContext{}));

    // The text does not parse, so the record carries the triangle as soon as it is added, before
    // any test, and never stops.
    CBreakPoint& broken = list.Add(0, "a", 1, 200, true, "1 +* 2", conditionkind::kWhenTrue);
    EXPECT_EQ(broken.GetDisplayText(), "△ a(2)"_sj);
    EXPECT_FALSE(list.Test(200, SEvalContext{}));

    // This one parses and starts with the normal condition mark. The division fails only when
    // evaluated, and that failed test turns the mark into the triangle.
    CBreakPoint& failing = list.Add(0, "a", 2, 300, true, "1 / 0", conditionkind::kWhenTrue);
    EXPECT_EQ(failing.GetDisplayText(), "◎ a(3)"_sj);
    EXPECT_FALSE(list.Test(300, SEvalContext{}));
    EXPECT_EQ(failing.GetDisplayText(), "△ a(3)"_sj);

    // Both records share position 400. The first is false, and the second, which would stop
    // unconditionally, is not consulted.
    list.Add(0, "a", 3, 400, true, "2 > 3", conditionkind::kWhenTrue);
    list.Add(0, "a", 4, 400, true, "", conditionkind::kNone);
    // The first enabled record at the position decides.
    EXPECT_FALSE(list.Test(400, SEvalContext{}));
    list.Add(0, "a", 5, 500, true, "3 > 2", conditionkind::kWhenTrue);
    EXPECT_TRUE(list.Test(500, SEvalContext{}));
    // Removal goes by file and line, here 0 and 5, not by position 500. The result tells whether a
    // record was found, so the repeat returns false.
    EXPECT_TRUE(list.Remove(0, 5));
    EXPECT_FALSE(list.Remove(0, 5));
}

}  // namespace
}  // namespace dpanalysis
