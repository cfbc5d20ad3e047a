// The scroll bar's model: position and rate kept in the range, ranges of unclamped ints, the member
// names composed from the base names, and the save, dump and definition forms.
#include "parts/controls/scrollbar_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/dump_text.h"
#include "support/ex_tree_text.h"

namespace partsengine {
namespace {

using testsupport::CEXTree;

// Writes the fields directly, past the setters, so extreme amounts arrive unchanged and nothing is
// clamped before the call under test. Position and rate start at 0.
CGUIScrollbarModel Range(int32_t total, int32_t visible)
{
    CGUIScrollbarModel model;
    model.total = total;
    model.visible = visible;
    return model;
}

// The range is total minus visible, the position is clamped to 0 up to that range, and the rate is
// position divided by range: 100 - 1 = 99, so 33 gives 33/99. With a range of zero or less there
// is nothing to divide by, and the rate is set to 1.
TEST(Scrollbar, SetScrollPosKeepsPositionAndRateInTheRange)
{
    struct Case {
        int32_t total;
        int32_t visible;
        int32_t asked;
        int32_t position;
        float rate;
    };
    // In the extreme rows INT32_MAX - INT32_MIN is 4294967295 and INT32_MAX + 1 is 2147483648.
    // Both are held at 2147483647, which is why that number is the divisor. INT32_MIN - INT32_MAX
    // is negative and counts as nothing to scroll.
    const Case cases[] = {
        {100, 1, 200, 99, 1.0f},
        {100, 1, -5, 0, 0.0f},
        {100, 1, 33, 33, 33.0f / 99.0f},
        {100, 1, 99, 99, 1.0f},
        {10, 10, 5, 0, 1.0f},  // nothing to scroll: position 0, rate at the end
        {10, 20, -3, 0, 1.0f},
        {11, 10, 1, 1, 1.0f},
        // Unclamped ints: the range is taken in 64 bits and held inside int.
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 1.0f},
        {INT32_MAX, -1, 5, 5, 5.0f / 2147483647.0f},
        {INT32_MIN, INT32_MAX, 7, 0, 1.0f},
        {0, -2147483647 - 1, 1000, 1000, 1000.0f / 2147483647.0f},
    };
    for (const Case& c : cases) {
        CGUIScrollbarModel model = Range(c.total, c.visible);
        model.SetScrollPos(c.asked);
        EXPECT_EQ(model.position, c.position) << c.total << " " << c.visible << " " << c.asked;
        EXPECT_FLOAT_EQ(model.rate, c.rate) << c.total << " " << c.visible << " " << c.asked;
    }
}

// The rate is clamped to 0 up to 1 first, and the position is then rate times range, cut to a
// whole number: 0.999 x 10 = 9.99 gives 9. The rate is not recomputed from that position, so a
// slow drag keeps its fraction. Unlike SetScrollPos, an empty range leaves the given rate alone.
TEST(Scrollbar, SetScrollRateMovesThePositionInWholeSteps)
{
    struct Case {
        int32_t total;
        int32_t visible;
        float asked;
        int32_t position;
        float rate;
    };
    // NaN compares false with everything, so it can slip through a clamp made of plain
    // comparisons; the table expects it at the end of the range, like infinity.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In the last two rows the range is 2147483647, which as a float rounds to 2147483648. So 0.75
    // gives 1610612736, and a rate of 1 would give a number one too large for int, which has to be
    // held at INT32_MAX.
    const Case cases[] = {
        {20, 10, 0.999f, 9, 0.999f},  // truncated, and the rate kept as given
        {20, 10, 0.5f, 5, 0.5f},
        {10, 10, 0.5f, 0, 0.5f},  // nothing to scroll still takes the rate
        {20, 10, 1.5f, 10, 1.0f},
        {20, 10, -0.5f, 0, 0.0f},
        {20, 10, nan, 10, 1.0f},
        {20, 10, inf, 10, 1.0f},
        {20, 10, -inf, 0, 0.0f},
        {INT32_MAX, INT32_MIN, 1.0f, INT32_MAX, 1.0f},
        {INT32_MAX, INT32_MIN, 0.75f, 1610612736, 0.75f},
    };
    for (const Case& c : cases) {
        CGUIScrollbarModel model = Range(c.total, c.visible);
        model.SetScrollRate(c.asked);
        EXPECT_EQ(model.position, c.position) << c.asked;
        EXPECT_FLOAT_EQ(model.rate, c.rate) << c.asked;
    }
}

// The setters only ever raise the flag, so the test clears it by hand before each step that is to
// be judged.
TEST(Scrollbar, ChangedOnlyOnADifference)
{
    CGUIScrollbarModel model = Range(20, 10);
    EXPECT_TRUE(model.changed) << "a new model builds its members";
    model.changed = false;
    model.SetScrollPos(0);
    EXPECT_FALSE(model.changed) << "position 0 and rate 0 are what it has";
    model.SetScrollRate(0.5f);
    EXPECT_TRUE(model.changed);
    model.changed = false;
    // 0.55 x 10 = 5.5 is cut to 5, the position it already had, so only the rate differs.
    model.SetScrollRate(0.55f);
    EXPECT_EQ(model.position, 5);
    EXPECT_TRUE(model.changed) << "the same position with another rate is a change";

    model.changed = false;
    model.SetClickStep(5);
    EXPECT_FALSE(model.changed) << "the click step shows nothing";
    // 256 is the length a new model starts with, so setting it again is no difference.
    model.SetLength(256);
    model.SetCGName("");
    EXPECT_FALSE(model.changed);
    model.SetLength(300);
    EXPECT_TRUE(model.changed);
    model.changed = false;
    model.SetOverwriteBarFlatName("x");
    EXPECT_TRUE(model.changed);
}

// A new amount keeps the position where it can and recomputes the rate from it, not the other way
// round. Range 40 becomes 90 and position 40 stays, with rate 40/90; then 100 - 80 = 20 cuts the
// position to 20, the new end.
TEST(Scrollbar, ANewTotalOrVisibleAmountReclampsThePosition)
{
    CGUIScrollbarModel model = Range(50, 10);
    model.SetScrollPos(40);
    EXPECT_FLOAT_EQ(model.rate, 1.0f);
    model.changed = false;
    model.SetTotal(100);
    EXPECT_EQ(model.position, 40);
    EXPECT_FLOAT_EQ(model.rate, 40.0f / 90.0f);
    EXPECT_TRUE(model.changed);

    model.SetVisible(80);
    EXPECT_EQ(model.position, 20);
    EXPECT_FLOAT_EQ(model.rate, 1.0f);
    model.changed = false;
    model.SetVisible(80);
    EXPECT_FALSE(model.changed);
}

// The track is the length less both buttons, 256 - 24 - 24 = 208 by default. The result is held
// inside int at both ends instead of wrapping round.
TEST(Scrollbar, TrackLengthOfUnclampedSizes)
{
    CGUIScrollbarModel model;
    EXPECT_EQ(model.GetTrackLength(), 208);
    model.length = INT32_MIN;
    model.prevSize = INT32_MAX;
    model.nextSize = INT32_MAX;
    EXPECT_EQ(model.GetTrackLength(), INT32_MIN);
    model.length = INT32_MAX;
    // nextSize is still INT32_MAX here, so the sum is INT32_MAX + 2147483648 - INT32_MAX =
    // 2147483648, just one above what int can hold.
    model.prevSize = INT32_MIN;
    EXPECT_EQ(model.GetTrackLength(), INT32_MAX);
}

// A name is the base name, a separator and the member's own part. The two button parts are set
// from outside, as they depend on the direction of the bar. An overwrite name replaces the whole
// composed name, not just its last part, and picture names and flat names are overwritten
// separately.
TEST(Scrollbar, ComposedNames)
{
    CGUIScrollbarModel model;
    model.SetPrevButtonName("上ボタン"_sj);
    model.SetNextButtonName("下ボタン"_sj);
    EXPECT_EQ(model.GetBarCGName(), "");
    model.overwriteBarCGName = "bar";
    EXPECT_EQ(model.GetBarCGName(), "") << "an overwrite name needs the base name";

    model.cgName = "sb";
    model.flatName = "fl";
    model.overwriteNextFlatName = "next";
    EXPECT_EQ(model.GetPrevButtonCGName(), "sb／上ボタン"_sj);
    EXPECT_EQ(model.GetNextButtonCGName(), "sb／下ボタン"_sj);
    EXPECT_EQ(model.GetBarCGName(), "bar");
    EXPECT_EQ(model.GetBackgroundCGName(), "sb／背景"_sj);
    EXPECT_EQ(model.GetPrevButtonFlatName(), "fl／上ボタン"_sj);
    EXPECT_EQ(model.GetNextButtonFlatName(), "next");
    EXPECT_EQ(model.GetBarFlatName(), "fl／バー"_sj);
    EXPECT_EQ(model.GetBackgroundFlatName(), "fl／背景"_sj);
}

// All values differ from one another, so two fields swapped in saving or loading show up. Position
// and rate do not belong together on purpose of the comparison: 120 / 450 is about 0.267, so a
// load that recomputed the rate of 0.25 would be noticed.
CGUIScrollbarModel Sample()
{
    CGUIScrollbarModel model;
    model.length = 300;
    model.width = 20;
    model.prevSize = 18;
    model.nextSize = 19;
    model.total = 500;
    model.visible = 50;
    model.position = 120;
    model.rate = 0.25f;
    model.clickStep = 7;
    model.cgName = "cg";
    model.overwritePrevCGName = "pc";
    model.overwriteNextCGName = "nc";
    model.overwriteBarCGName = "bc";
    model.overwriteBackgroundCGName = "gc";
    model.flatName = "fl";
    model.overwritePrevFlatName = "pf";
    model.overwriteNextFlatName = "nf";
    model.overwriteBarFlatName = "bf";
    model.overwriteBackgroundFlatName = "gf";
    model.totalLink = 11;
    model.visibleLink = 12;
    return model;
}

// The changed flag is left out, since a load sets it and the tests look at it separately. The rate
// is compared exactly, which works because 0.25 has an exact float form.
void ExpectSame(const CGUIScrollbarModel& a, const CGUIScrollbarModel& b)
{
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.prevSize, b.prevSize);
    EXPECT_EQ(a.nextSize, b.nextSize);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.clickStep, b.clickStep);
    EXPECT_EQ(a.cgName, b.cgName);
    EXPECT_EQ(a.overwritePrevCGName, b.overwritePrevCGName);
    EXPECT_EQ(a.overwriteNextCGName, b.overwriteNextCGName);
    EXPECT_EQ(a.overwriteBarCGName, b.overwriteBarCGName);
    EXPECT_EQ(a.overwriteBackgroundCGName, b.overwriteBackgroundCGName);
    EXPECT_EQ(a.flatName, b.flatName);
    EXPECT_EQ(a.overwritePrevFlatName, b.overwritePrevFlatName);
    EXPECT_EQ(a.overwriteNextFlatName, b.overwriteNextFlatName);
    EXPECT_EQ(a.overwriteBarFlatName, b.overwriteBarFlatName);
    EXPECT_EQ(a.overwriteBackgroundFlatName, b.overwriteBackgroundFlatName);
    EXPECT_EQ(a.totalLink, b.totalLink);
    EXPECT_EQ(a.visibleLink, b.visibleLink);
}

TEST(Scrollbar, SaveAndLoadAtVersions45And36)
{
    const CGUIScrollbarModel saved = Sample();
    fileimage::CFileImageMaker maker;
    saved.Save(maker);

    CGUIScrollbarModel loaded;
    // A new model starts out changed, so the flag is cleared to show that it is the load that
    // raises it.
    loaded.changed = false;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(loaded.Load(45, in));
    ExpectSame(loaded, saved);
    EXPECT_TRUE(loaded.changed);

    // Data of version 36 has no overwrite names: the ten names are only the two base names.
    fileimage::CFileImageMaker old;
    // In stored order: length, width, previous size, next size, total, visible and position. Rate,
    // click step, the two names and the two links follow.
    for (int32_t value : {300, 20, 18, 19, 500, 50, 120}) {
        old.WriteInt(value);
    }
    old.WriteFloat(0.25f);
    old.WriteInt(7);
    old.WriteString("cg");
    old.WriteString("fl");
    old.WriteInt(11);
    old.WriteInt(12);
    CGUIScrollbarModel fromOld;
    // Filled beforehand, because an untouched field and one reset by the load would otherwise look
    // the same.
    fromOld.overwriteBarCGName = "kept";
    fileimage::CFileImageAnalyser oldIn(old.bytes.data(), old.bytes.size());
    ASSERT_TRUE(fromOld.Load(36, oldIn));
    EXPECT_EQ(fromOld.cgName, "cg");
    EXPECT_EQ(fromOld.flatName, "fl");
    EXPECT_EQ(fromOld.overwriteBarCGName, "kept") << "older data leaves the overwrite names as they were";
    EXPECT_EQ(fromOld.totalLink, 11);
    EXPECT_EQ(fromOld.visibleLink, 12);
}

// Every shorter piece of the data is tried, from no bytes to all but the last. The changed flag
// must stay down each time, so it may be raised only after the last field has been read.
TEST(Scrollbar, LoadFailsAtEveryCut)
{
    fileimage::CFileImageMaker maker;
    Sample().Save(maker);
    for (size_t cut = 0; cut < maker.bytes.size(); ++cut) {
        CGUIScrollbarModel model;
        model.changed = false;
        fileimage::CFileImageAnalyser in(maker.bytes.data(), cut);
        EXPECT_FALSE(model.Load(45, in)) << cut;
        EXPECT_FALSE(model.changed) << cut;
    }
}

TEST(Scrollbar, DumpAndDefinitionData)
{
    CGUIScrollbarModel model = Sample();
    // A quote and a backslash have to be escaped in the dump, or the text could not be read back
    // below.
    model.cgName = "a\"b\\c";
    std::string out;
    CDumpText dump("*\t", out);
    ASSERT_TRUE(model.Dump(dump, [](int32_t n) { return "part" + std::to_string(n); }));
    const std::string expected =
        "*\t長さ = 300\r\n"_sj
        "*\t幅 = 20\r\n"_sj
        "*\t前サイズ = 18\r\n"_sj
        "*\t次サイズ = 19\r\n"_sj
        "*\t全体スクロール量 = 500\r\n"_sj
        "*\t表示量 = 50\r\n"_sj
        "*\tスクロール位置 = 120\r\n"_sj
        "*\tスクロールレート = 0.250000\r\n"_sj
        "*\tボタンクリック移動量 = 7\r\n"_sj
        "*\tＣＧ名 = \"a\\\"b\\\\c\"\r\n"_sj
        "*\t上書き前ＣＧ名 = \"pc\"\r\n"_sj
        "*\t上書き次ＣＧ名 = \"nc\"\r\n"_sj
        "*\t上書きバーＣＧ名 = \"bc\"\r\n"_sj
        "*\t上書き背景ＣＧ名 = \"gc\"\r\n"_sj
        "*\tフラット名 = \"fl\"\r\n"_sj
        "*\t上書き前フラット名 = \"pf\"\r\n"_sj
        "*\t上書き次フラット名 = \"nf\"\r\n"_sj
        "*\t上書きバーフラット名 = \"bf\"\r\n"_sj
        "*\t上書き背景フラット名 = \"gf\"\r\n"_sj
        "*\t全体スクロール量サイズ連動 = \"part11\"\r\n"_sj
        "*\t表示量サイズ連動 = \"part12\"\r\n"_sj;
    EXPECT_EQ(out, expected);

    // The dump reads back as definition data, the links through the caller's conversion.
    CEXTree tree(out);
    CGUIScrollbarModel loaded;
    loaded.changed = false;
    // Undoes the naming used for the dump: "part11" gives 11, and a text without that prefix gives
    // 0, which means no link.
    ASSERT_TRUE(loaded.LoadEX(tree.Tree(), [](const std::string& text) {
        return text.rfind("part", 0) == 0 ? std::stoi(text.substr(4)) : 0;
    }));
    // The rate survives the text form because 0.25 is written in full with six decimals.
    ExpectSame(loaded, model);
    EXPECT_TRUE(loaded.changed);

    // Missing keys give 0, 0.0 and empty names, not the constructor's values; links by number by default.
    CEXTree sparse("*\t全体スクロール量サイズ連動 = \"42\"\r\n*\t表示量サイズ連動 = \"x\"\r\n"_sj);
    CGUIScrollbarModel fromSparse;
    ASSERT_TRUE(fromSparse.LoadEX(sparse.Tree()));
    EXPECT_EQ(fromSparse.length, 0);
    EXPECT_EQ(fromSparse.width, 0);
    EXPECT_EQ(fromSparse.total, 0);
    EXPECT_EQ(fromSparse.visible, 0);
    EXPECT_EQ(fromSparse.clickStep, 0);
    // Without a conversion function the text itself is read as a number, so "42" gives 42 and "x"
    // gives 0.
    EXPECT_EQ(fromSparse.totalLink, 42);
    EXPECT_EQ(fromSparse.visibleLink, 0);
}

}  // namespace
}  // namespace partsengine
