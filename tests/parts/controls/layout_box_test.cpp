// The layout box: effective alignments, the arrangement of its children by type, alignment, wrap and
// padding with hidden children taking no room, its measured size (held inside int), and its save, dump
// and definition forms.
#include "parts/controls/layout_box.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/button_view.h"
#include "parts/controls/controls_fixture.h"
#include "parts/controls/dump_text.h"

namespace partsengine {
namespace {

// Checks how a layout box places and measures its child buttons, and how its model is stored and
// read back. The fixture makes the box as part 1, and Child hangs sized buttons under it.
// Positions are written into the children by a frame, so tests call Frame before reading Pos,
// while width and height are asked of the box directly. The box pointer belongs to the current
// parts engine and must be fetched again whenever that engine is replaced.
class LayoutBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        box = &MakeControl<CGUILayoutBoxView>(1, kControlLayoutBox);
    }

    // A child button of w x h under the box.
    CGUIComponent& Child(int32_t number, int32_t w, int32_t h)
    {
        // The link goes by part number, so it can be made before that part is given its button
        // view.
        Part(1).AddChild(number);
        auto& button = MakeControl<CGUIButtonView>(number, kControlButton);
        button.Model().SetSize(w, h);
        return Part(number);
    }

    std::pair<float, float> Pos(int32_t number)
    {
        return {Part(number).Model().posX, Part(number).Model().posY};
    }

    CGUILayoutBoxView* box = nullptr;
};

using P = std::pair<float, float>;

TEST_F(LayoutBox, EffectiveAlignment)
{
    struct Case {
        uint8_t type;
        bool wrap;
        uint8_t stored;
        uint8_t effective;
    };
    // Without wrapping, a column (type 1) keeps 2 and 9, a row (type 2) keeps 3 and 4, and both
    // turn 5 into 1. With wrapping the column and row cases all give 1, while type 0 keeps its 5
    // even then.
    const Case cases[] = {
        {1, false, 5, 1}, {1, false, 2, 2}, {1, true, 2, 1}, {1, true, 8, 1},  {1, false, 9, 9},
        {2, false, 5, 1}, {2, false, 4, 4}, {2, true, 6, 1}, {2, false, 3, 3}, {0, true, 5, 5},
    };
    for (const Case& c : cases) {
        CGUILayoutBoxModel model;
        model.layoutType = c.type;
        model.wrapAllowed = c.wrap;
        model.alignment = c.stored;
        EXPECT_EQ(model.GetAlignment(), c.effective) << int(c.type) << " " << c.wrap << " " << int(c.stored);
    }
}

TEST_F(LayoutBox, Arrangements)
{
    // Wrapping at 60: 30 + 40 = 70 is too long, so the second child starts a new column at x 20,
    // and the third fits below it at 40 + 10 = 50. The box is then 40 x 50.
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t alignment;
        bool wrap;
        float wrapSize;
        // In the order top, bottom, left, right. The last case's {1, 2, 3, 4} puts the first child
        // at 3, 1 and measures 3 + 40 + 4 = 47 by 1 + 40 + 10 + 2 = 53.
        int32_t padding[4];
        bool hideSecond;
        P first, second, third;
        int32_t width, height;
    };
    // Children: 20 x 30, 20 x 40, 10 x 10.
    const Case cases[] = {
        {"column with padding", 1, 1, false, 200, {5, 0, 10, 0}, false, {10, 5}, {10, 35}, {10, 75}, 30, 85},
        {"column wrapping at 60", 1, 1, true, 60, {0, 0, 0, 0}, false, {0, 0}, {20, 0}, {20, 40}, 40, 50},
        {"row from the top-left for centre",
         2,
         5,
         false,
         200,
         {0, 0, 0, 0},
         false,
         {0, 0},
         {20, 0},
         {40, 0},
         50,
         40},
        {"column up from the bottom-right",
         1,
         9,
         false,
         200,
         {0, 0, 0, 0},
         false,
         {20, 80},
         {20, 50},
         {20, 10},
         20,
         80},
        {"a hidden child is placed but takes no room",
         1,
         1,
         false,
         200,
         {0, 0, 0, 0},
         true,
         {0, 0},
         {0, 30},
         {0, 30},
         20,
         40},
        {"row wrapping at 45 with padding",
         2,
         1,
         true,
         45,
         {1, 2, 3, 4},
         false,
         {3, 1},
         {23, 1},
         {3, 41},
         47,
         53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case drops the children of the one before. It also ends the old
        // box, so the pointer is set again right after.
        engine = std::make_unique<CGUIEngine>();
        box = &MakeControl<CGUILayoutBoxView>(1, kControlLayoutBox);
        Child(2, 20, 30);
        Child(3, 20, 40);
        Child(4, 10, 10);
        Part(3).Model().shown = !c.hideSecond;
        CGUILayoutBoxModel& m = box->Model();
        m.layoutType = c.type;
        m.alignment = c.alignment;
        m.wrapAllowed = c.wrap;
        m.wrapSize = c.wrapSize;
        std::copy(c.padding, c.padding + 4, m.padding);
        Frame(Part(1));
        EXPECT_EQ(Pos(2), c.first);
        EXPECT_EQ(Pos(3), c.second);
        EXPECT_EQ(Pos(4), c.third);
        EXPECT_EQ(box->GetWidth(1), c.width);
        EXPECT_EQ(box->GetHeight(1), c.height);
        // Positions refer to the point the child's origin mode names. With alignment 9, the first
        // child's 20, 80 is its bottom-right corner, so its 20 x 30 covers y 50 to 80.
        EXPECT_EQ(Part(4).Model().originMode, m.GetAlignment());
    }
}

TEST_F(LayoutBox, FreeArrangementAndExtremeSizes)
{
    box->Model().layoutType = 0;
    EXPECT_EQ(box->GetWidth(1), 0) << "no children at all";
    // A box without children measures 0, but one whose only child is hidden measures INT32_MIN, so
    // code using the size has to cope with that value.
    Child(2, 20, 30).Model().shown = false;
    EXPECT_EQ(box->GetWidth(1), INT32_MIN) << "children that all do not count";
    EXPECT_EQ(box->GetHeight(1), INT32_MIN);
    Part(1).Model().originMode = 9;
    Frame(Part(1));  // the origin offset of INT32_MIN does not overflow

    Part(2).Model().shown = true;
    Part(2).Model().posX = 5;
    Part(2).Model().originMode = 5;
    // The size is the far edge seen from the box's origin, not the span of the child. Centred on x
    // 5, a 20 wide child ends at 5 - 10 + 20 = 15; centred on y 0, a 30 high one ends at 15.
    EXPECT_EQ(box->GetWidth(1), 15);
    EXPECT_EQ(box->GetHeight(1), 15);

    // A wrap size far outside int and margins at the ends of int stay inside int.
    box->Model().layoutType = 1;
    box->Model().wrapAllowed = true;
    box->Model().wrapSize = 1e30f;
    // Two margins of INT32_MAX around a child 30 high pass the range of int, so the height is held
    // at INT32_MAX instead of wrapping round.
    Part(2).Model().margin[0] = INT32_MAX;
    Part(2).Model().margin[1] = INT32_MAX;
    EXPECT_EQ(box->GetHeight(1), INT32_MAX);
    Frame(Part(1));
    box->Model().padding[2] = INT32_MIN;
    // The left padding plus the child's width of 20 still fits in int, so this sum must be exact
    // and not held at the limit.
    EXPECT_EQ(box->GetWidth(1), INT32_MIN + 20);
    Frame(Part(1));
}

TEST_F(LayoutBox, WrapSizeAsARateOfTheScreen)
{
    box->Model().wrapSizeIsRate = true;
    box->Model().wrapSize = 0.5f;
    EXPECT_FLOAT_EQ(box->GetWrapSizePixels(), 360.0f) << "half the 720 high screen for a column";
    // Cleared first, so that the flag seen below can only have been set by SetWrapSizePixels. The
    // 72 pixels are stored as 72 / 720 = 0.1.
    box->Model().changed = false;
    box->SetWrapSizePixels(72.0f, true);
    EXPECT_FLOAT_EQ(box->Model().wrapSize, 0.1f);
    EXPECT_TRUE(box->Model().changed);
    // Stretching the box along its axis keeps the wrap size in step.
    SPartsDrawState state;
    // The 72 pixels of stretch are turned into a rate before they are added: 0.1 + 72 / 720 = 0.2.
    box->Update(16, state, 0, 72);
    EXPECT_FLOAT_EQ(box->Model().wrapSize, 0.2f);
}

TEST_F(LayoutBox, SaveDumpAndDefinitionData)
{
    CGUILayoutBoxModel model;
    model.layoutType = 2;
    model.wrapAllowed = true;
    model.wrapSize = 12.5f;
    model.wrapSizeIsRate = true;
    model.alignment = 6;
    model.padding[0] = 1;
    model.padding[3] = -4;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    EXPECT_EQ(maker.bytes.size(), 1u + 1u + 4u + 1u + 1u + 16u);
    CGUILayoutBoxModel loaded;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(loaded.Load(45, in));
    EXPECT_EQ(loaded.layoutType, 2);
    EXPECT_TRUE(loaded.wrapAllowed);
    EXPECT_EQ(loaded.wrapSize, 12.5f);
    EXPECT_TRUE(loaded.wrapSizeIsRate);
    EXPECT_EQ(loaded.alignment, 6);
    EXPECT_EQ(loaded.padding[3], -4);
    for (size_t cut = 0; cut < maker.bytes.size(); ++cut) {
        // Every shorter length must fail, down to no bytes at all, so no field of the block is
        // optional.
        fileimage::CFileImageAnalyser part(maker.bytes.data(), cut);
        CGUILayoutBoxModel partial;
        EXPECT_FALSE(partial.Load(45, part)) << cut;
    }

    // Before version 39 the type and the alignment are ints whose low byte counts.
    fileimage::CFileImageMaker old;
    old.WriteInt(0x102);
    old.WriteBool(false);
    old.WriteFloat(3.0f);
    old.WriteBool(false);
    old.WriteInt(0x309);
    for (int i = 0; i < 4; ++i) {
        old.WriteInt(i);
    }
    CGUILayoutBoxModel fromOld;
    fileimage::CFileImageAnalyser oldIn(old.bytes.data(), old.bytes.size());
    // 38 is the last version with the wide fields: 0x102 is read as 2 and 0x309 as 9. Reading them
    // as single bytes would shift every field after them.
    ASSERT_TRUE(fromOld.Load(38, oldIn));
    EXPECT_EQ(fromOld.layoutType, 2);
    EXPECT_EQ(fromOld.alignment, 9);
    EXPECT_EQ(fromOld.padding[3], 3);

    std::string out;
    CDumpText dump("", out);
    model.Dump(dump);
    EXPECT_EQ(out,
              "レイアウトタイプ = 2\r\n折り返し許可 = 1\r\n折り返しサイズ = 12.500000\r\n"_sj
              "折り返しサイズをレートとして認識する = 1\r\n配置 = 6\r\nパディング = [1, 0, 0, -4]\r\n"_sj);

    // The dump itself serves as definition data, so the names it writes must be the ones LoadEX
    // looks up. Each line is put under the entry P with a star and a tab in front.
    for (int32_t version : {4, 5}) {
        std::string indented = "P\r\n";
        size_t start = 0;
        while (start < out.size()) {
            // The search relies on every dump line ending in a line break, the last one included;
            // the 2 takes the break along with the line.
            const size_t end = out.find("\r\n", start);
            indented += "*\t" + out.substr(start, end + 2 - start);
            start = end + 2;
        }
        common::CInterfacePtr<IEXReader> reader =
            exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(indented.data()), indented.size());
        auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
        ASSERT_NE(root, nullptr);
        CGUILayoutBoxModel fromEX;
        ASSERT_TRUE(fromEX.LoadEX(common::CEXTreeReader(root->FindEntry("P")), version));
        EXPECT_EQ(fromEX.layoutType, 2);
        EXPECT_EQ(fromEX.alignment, 6);
        EXPECT_EQ(fromEX.wrapSize, 12.5f);
        EXPECT_EQ(fromEX.padding[3], -4);
        EXPECT_EQ(fromEX.wrapSizeIsRate, version > 4) << "version 4 ignores the rate flag";
    }
}

}  // namespace
}  // namespace partsengine
