// The generated state images: their step lists, the record around them, and the pictures the steps
// build, compared with PNGs committed beside this file (reviewed when they were made).
// VEYRA_UPDATE_GOLDEN=1 writes the pictures again.
#include "parts/controls/generated_state_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cgconv/picture_writers.h"
#include "control_test_support.h"
#include "images/cg_manager_fixture.h"
#include "images/decode_png.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/sprites/ll_parts.h"
#include "support/source_path.h"

namespace partsengine {
namespace {

using Step = CConstructionProcess;
using Steps = std::vector<Step>;
using SpriteHolder = common::CInterfacePtr<CConstructionSprite>;

}  // namespace

// Failures name the fields the drawings set.
void PrintTo(const CConstructionProcess& s, std::ostream* os)
{
    *os << "{" << s.command << " d(" << s.destination[0] << "," << s.destination[1] << "," << s.destination[2]
        << "," << s.destination[3] << "," << s.destination[4] << "," << s.destination[5] << ") c1("
        << s.color1[0] << "," << s.color1[1] << "," << s.color1[2] << ") c2(" << s.color2[0] << ","
        << s.color2[1] << "," << s.color2[2] << ")}";
}

namespace {

// Copies the steps out by index, so the result can be compared as a whole vector and stays usable
// after the sprite is released.
Steps StepsOf(const CConstructionSprite& sprite)
{
    Steps steps;
    for (int32_t i = 0; i < sprite.GetStepCount(); ++i) {
        steps.push_back(sprite.GetStep(i));
    }
    return steps;
}

// Runs one drawing on a fresh sprite and hands back what it recorded. No surface step is added and
// nothing is built, so index 0 is the drawing's own first step. The steps are copied out before
// the holder lets go of the sprite on return.
Steps Record(CGUIPlainCG::Drawing drawing, int32_t w, int32_t h, SPlainColor base)
{
    SpriteHolder sprite(new CConstructionSprite(nullptr));
    drawing(*sprite.Get(), w, h, base);
    return StepsOf(*sprite.Get());
}

// Grey shorthand: the one level goes into all three channels, so tests that must tell channels
// apart call Step directly instead.
Step Rect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c)
{
    return Step::DrawRect(x, y, w, h, c, c, c);
}

// The ends are kept in the order given. The arrow rows below list the higher x first, so swapping
// the ends here or in an expectation breaks the match.
Step Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c)
{
    return Step::DrawLine(x1, y1, x2, y2, c, c, c);
}

// The six frame steps of a w x h surface in grey levels.
Steps Frame(int32_t w, int32_t h, int32_t light, int32_t dark)
{
    // For 24 x 24 this gives a top bar on rows 0-1, a bottom bar from row 22, left lines at x = 0
    // and 1, and right lines at x = 22 and 23. The lines are deliberately uneven: x = 0 runs from
    // 2 to 22, x = 1 and x = 22 from 2 to 21, and x = 23 from 1 to 21. A pressed look passes a
    // light value darker than the dark one, as in Frame(24, 24, 150, 240).
    return {
        Rect(0, 0, w, 2, light),     Rect(0, h - 2, w, 2, dark),         Line(0, 2, 0, h - 2, light),
        Line(1, 2, 1, h - 3, light), Line(w - 2, 2, w - 2, h - 3, dark), Line(w - 1, 1, w - 1, h - 3, dark)};
}

// Joins the parts in argument order, which matters because the tests compare step by step: a
// bevel's gradation has to come before its frame.
Steps Concat(std::initializer_list<Steps> parts)
{
    Steps all;
    for (const Steps& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Returns a one-element list rather than a Step, so it can be an expectation by itself or a part
// for Concat.
Steps Gradation(int32_t w, int32_t h, int32_t from, int32_t to)
{
    return {Step::Gradation(w, h, from, from, from, to, to, to)};
}

// All cases use base 200, so the expected greys read as offsets: the normal gradation is +10 to
// -10 (210 to 190) and its frame +40 and -90 (240 and 110), while the down state uses 0 to -20 and
// -50 and +40. The sizes of 7 and 8 pin the frame's limit: one side of 7 is enough to drop it, and
// 8 x 8 still has it.
TEST(PlainCG, BevelsStepByStep)
{
    struct Case {
        const char* name;
        CGUIPlainCG::Drawing drawing;
        int32_t w;
        int32_t h;
        Steps expected;
    };
    const Case cases[] = {
        {"normal 24x24", &CGUIPlainCG::DrawBevelNormal, 24, 24,
         Concat({Gradation(24, 24, 210, 190), Frame(24, 24, 240, 110)})},
        {"on", &CGUIPlainCG::DrawBevelOn, 24, 24,
         Concat({Gradation(24, 24, 240, 220), Frame(24, 24, 240, 110)})},
        {"down", &CGUIPlainCG::DrawBevelDown, 24, 24,
         Concat({Gradation(24, 24, 200, 180), Frame(24, 24, 150, 240)})},
        {"on pressed", &CGUIPlainCG::DrawBevelOnPressed, 24, 24,
         Concat({Gradation(24, 24, 230, 210), Frame(24, 24, 150, 240)})},
        {"disabled: a pale pass, then one in the base colour", &CGUIPlainCG::DrawBevelDisabled, 24, 24,
         Concat({Gradation(24, 24, 240, 230), Frame(24, 24, 230, 240), Gradation(24, 24, 240, 230),
                 Frame(24, 24, 230, 240)})},
        {"7 wide: gradation, no frame", &CGUIPlainCG::DrawBevelNormal, 7, 24, Gradation(7, 24, 210, 190)},
        {"7 high: gradation, no frame", &CGUIPlainCG::DrawBevelNormal, 24, 7, Gradation(24, 7, 210, 190)},
        {"8 x 8 is framed", &CGUIPlainCG::DrawBevelNormal, 8, 8,
         Concat({Gradation(8, 8, 210, 190), Frame(8, 8, 240, 110)})},
        {"non-square 30 x 12", &CGUIPlainCG::DrawBevelNormal, 30, 12,
         Concat({Gradation(30, 12, 210, 190), Frame(30, 12, 240, 110)})},
    };
    for (const Case& c : cases) {
        // The whole list is compared, so an extra, missing or reordered step fails as well as a
        // wrong value.
        EXPECT_EQ(Record(c.drawing, c.w, c.h, {200, 200, 200}), c.expected) << c.name;
    }
}

TEST(PlainCG, ColoursAreComputedPerChannelUnclampedButNeverWrap)
{
    // Three different channels show that each gets its own offset: 250, 5, 100 becomes 260, 15,
    // 110 at +10 and 240, -5, 90 at -10. Results above 255 and below 0 are expected to stay in the
    // steps as they are.
    const Steps steps = Record(&CGUIPlainCG::DrawBevelNormal, 24, 24, {250, 5, 100});
    // One gradation and six frame steps. The assertion stops the test before the indexing below
    // could run past a shorter list.
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0], Step::Gradation(24, 24, 260, 15, 110, 240, -5, 90));
    EXPECT_EQ(steps[1], Step::DrawRect(0, 0, 24, 2, 290, 45, 140));
    EXPECT_EQ(steps[2], Step::DrawRect(0, 22, 24, 2, 160, -85, 10));

    // A base colour at the ends of int stays there instead of overflowing.
    const Steps extreme = Record(&CGUIPlainCG::DrawBevelNormal, 24, 24, {INT32_MAX, INT32_MIN, 0});
    ASSERT_EQ(extreme.size(), 7u);
    // Each channel saturates by itself: INT32_MAX + 10 stays INT32_MAX while INT32_MAX - 10 is
    // exact, and INT32_MIN does the reverse. The zero channel shows plain 10 and -10.
    EXPECT_EQ(extreme[0],
              Step::Gradation(24, 24, INT32_MAX, INT32_MIN + 10, 10, INT32_MAX - 10, INT32_MIN, -10));
}

// The arrow's rows for a 24 x 24 surface: x0 = y0 = 7.2, aw = ah = 9.6, half width 4.8, ten rows.
TEST(PlainCG, ArrowRows)
{
    SpriteHolder up(new CConstructionSprite(nullptr));
    CGUIPlainCG::AddUpArrow(*up.Get(), 24, 24, {0, 0, 0}, false);
    // Row i lies at y = 7 + i, and its ends are i / 2 rounded up away from x = 12: row 3 runs from
    // 14 to 10, row 9 from 17 to 7.
    const Steps expectedUp = {Line(12, 7, 12, 7, 0),   Line(13, 8, 11, 8, 0),   Line(13, 9, 11, 9, 0),
                              Line(14, 10, 10, 10, 0), Line(14, 11, 10, 11, 0), Line(15, 12, 9, 12, 0),
                              Line(15, 13, 9, 13, 0),  Line(16, 14, 8, 14, 0),  Line(16, 15, 8, 15, 0),
                              Line(17, 16, 7, 16, 0)};
    EXPECT_EQ(StepsOf(*up.Get()), expectedUp) << "row 0 is the tip, a single point at x = 12";

    // Down: the same rows mirrored, y = ah - i + y0; moved by one in the down state.
    SpriteHolder down(new CConstructionSprite(nullptr));
    // Row 0 is at 9.6 + 7.2 = 16.8, cut to 16, and the down state's shift makes it 17. Row 9 is at
    // 7.8, cut to 7, then 8. The same shift moves x, so the tip is at 13 and the last row runs
    // from 18 to 8.
    CGUIPlainCG::AddDownArrow(*down.Get(), 24, 24, {0, 0, 0}, true);
    const Steps downSteps = StepsOf(*down.Get());
    ASSERT_EQ(downSteps.size(), 10u);
    EXPECT_EQ(downSteps.front(), Line(13, 17, 13, 17, 0));
    EXPECT_EQ(downSteps.back(), Line(18, 8, 8, 8, 0));

    // Left and right walk columns; a 40 x 20 surface tells the sides apart: 16 columns of half height 4.
    SpriteHolder left(new CConstructionSprite(nullptr));
    // Here x0 = 12 and the vertical centre is 10. Column 0 is the tip at x = 12, and column 15 at
    // x = 27 has a half height of 3.75, which reaches 14 and 6. The colour 1, 2, 3 would reveal
    // swapped channels.
    CGUIPlainCG::AddLeftArrow(*left.Get(), 40, 20, {1, 2, 3}, false);
    const Steps leftSteps = StepsOf(*left.Get());
    ASSERT_EQ(leftSteps.size(), 16u);
    EXPECT_EQ(leftSteps.front(), Step::DrawLine(12, 10, 12, 10, 1, 2, 3));
    EXPECT_EQ(leftSteps.back(), Step::DrawLine(27, 14, 27, 6, 1, 2, 3));
    SpriteHolder right(new CConstructionSprite(nullptr));
    // The mirror of the left arrow: x = 16 - i + 12, so the tip is at 28 and column 15 at 13, with
    // the same half heights.
    CGUIPlainCG::AddRightArrow(*right.Get(), 40, 20, {1, 2, 3}, false);
    const Steps rightSteps = StepsOf(*right.Get());
    ASSERT_EQ(rightSteps.size(), 16u);
    EXPECT_EQ(rightSteps.front(), Step::DrawLine(28, 10, 28, 10, 1, 2, 3));
    EXPECT_EQ(rightSteps.back(), Step::DrawLine(13, 14, 13, 6, 1, 2, 3));
}

TEST(PlainCG, CheckMarkStrokes)
{
    // 24 x 24: x0 = y0 = 4.8, cw = ch = 14.4, stroke length 2, four columns then ten.
    SpriteHolder sprite(new CConstructionSprite(nullptr));
    // Every column is a vertical line from y to y + 2. The first four, x = 4 to 7, step down from
    // 12 to 15; the next ten, x = 8 to 17, climb from 16 to 7.
    CGUIPlainCG::AddCheckMark(*sprite.Get(), 24, 24, false);
    const Steps expected = {Line(4, 12, 4, 14, 0),   Line(5, 13, 5, 15, 0),   Line(6, 14, 6, 16, 0),
                            Line(7, 15, 7, 17, 0),   Line(8, 16, 8, 18, 0),   Line(9, 15, 9, 17, 0),
                            Line(10, 14, 10, 16, 0), Line(11, 13, 11, 15, 0), Line(12, 12, 12, 14, 0),
                            Line(13, 11, 13, 13, 0), Line(14, 10, 14, 12, 0), Line(15, 9, 15, 11, 0),
                            Line(16, 8, 16, 10, 0),  Line(17, 7, 17, 9, 0)};
    EXPECT_EQ(StepsOf(*sprite.Get()), expected);

    // Too narrow for the first stroke: the second starts at the box's left edge.
    SpriteHolder narrow(new CConstructionSprite(nullptr));
    // With a width of 5 the box starts at x = 1 and is 3 wide. The second stroke still climbs its
    // full height but in two columns, so y drops by 5 between them (16 to 11) where the 24 wide
    // mark drops by 1.
    CGUIPlainCG::AddCheckMark(*narrow.Get(), 5, 24, false);
    const Steps narrowSteps = StepsOf(*narrow.Get());
    ASSERT_EQ(narrowSteps.size(), 2u) << "F = 0, G = 2";
    EXPECT_EQ(narrowSteps[0], Line(1, 16, 1, 18, 0));
    EXPECT_EQ(narrowSteps[1], Line(2, 11, 2, 13, 0));
}

TEST(PlainCG, MarksOfEachDrawing)
{
    // bevelSteps doubles as the index of the first mark step, since marks are recorded after the
    // bevel: 7 for one gradation and frame, 14 for the two passes of a disabled bevel. The down
    // states expect the mark one pixel right and down, so the up arrow's tip moves from 12, 7 to
    // 13, 8.
    struct Case {
        CGUIPlainCG::Drawing drawing;
        size_t bevelSteps;
        Step firstMarkStep;
    };
    // 24 x 24 in base 100: arrows in black, grey 180 when disabled; the check mark stays black.
    const Case cases[] = {
        {&CGUIPlainCG::DrawUpArrowNormal, 7, Line(12, 7, 12, 7, 0)},
        {&CGUIPlainCG::DrawUpArrowOn, 7, Line(12, 7, 12, 7, 0)},
        {&CGUIPlainCG::DrawUpArrowDown, 7, Line(13, 8, 13, 8, 0)},
        {&CGUIPlainCG::DrawUpArrowDisabled, 14, Line(12, 7, 12, 7, 180)},
        {&CGUIPlainCG::DrawDownArrowNormal, 7, Line(12, 16, 12, 16, 0)},
        {&CGUIPlainCG::DrawDownArrowDisabled, 14, Line(12, 16, 12, 16, 180)},
        {&CGUIPlainCG::DrawLeftArrowDown, 7, Line(8, 13, 8, 13, 0)},
        {&CGUIPlainCG::DrawRightArrowOn, 7, Line(16, 12, 16, 12, 0)},
        {&CGUIPlainCG::DrawCheckNormal, 7, Line(4, 12, 4, 14, 0)},
        {&CGUIPlainCG::DrawCheckDown, 7, Line(5, 13, 5, 15, 0)},
        {&CGUIPlainCG::DrawCheckDisabled, 14, Line(4, 12, 4, 14, 0)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Steps steps = Record(cases[i].drawing, 24, 24, {100, 100, 100});
        // Guards the index on the next line: a drawing that recorded only its bevel would
        // otherwise be read past its end.
        ASSERT_GT(steps.size(), cases[i].bevelSteps) << i;
        EXPECT_EQ(steps[cases[i].bevelSteps], cases[i].firstMarkStep) << i;
    }
}

TEST(PlainCG, SidesNoSurfaceCanHaveAddNoMarkSteps)
{
    // Sizes come from scripts and saved data unbounded: one line per row would be billions of steps.
    for (auto [w, h] : {std::pair{INT32_MAX, 24}, std::pair{24, INT32_MAX}, std::pair{16385, 16385}}) {
        // Seven steps mean the bevel alone. The up arrow walks rows and the left arrow columns,
        // yet both must refuse when either side is too large, not just the side they walk. 16385
        // is the first refused size, one above the largest allowed.
        EXPECT_EQ(Record(&CGUIPlainCG::DrawUpArrowNormal, w, h, {0, 0, 0}).size(), 7u) << w << " x " << h;
        EXPECT_EQ(Record(&CGUIPlainCG::DrawLeftArrowNormal, w, h, {0, 0, 0}).size(), 7u) << w << " x " << h;
        EXPECT_EQ(Record(&CGUIPlainCG::DrawCheckNormal, w, h, {0, 0, 0}).size(), 7u) << w << " x " << h;
    }
    // The largest side still gets its rows, and negative sides get none.
    EXPECT_EQ(Record(&CGUIPlainCG::DrawUpArrowNormal, 24, 16384, {0, 0, 0}).size(), 7u + 6554u);
    // One step is the gradation alone, as a negative side is also below the frame's minimum of 8.
    // INT32_MIN checks that the size arithmetic copes with the lowest value.
    EXPECT_EQ(Record(&CGUIPlainCG::DrawUpArrowNormal, -24, -24, {0, 0, 0}).size(), 1u);
    EXPECT_EQ(Record(&CGUIPlainCG::DrawCheckNormal, INT32_MIN, INT32_MIN, {0, 0, 0}).size(), 1u);
}

// Gives the tests an installed construction worker and a parts object whose sprite slots can be
// filled and inspected.
class PlainCGParts : public cgtest::CGManagerTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first and the worker is installed before the parts exist. TearDown
        // undoes this in reverse.
        cgtest::CGManagerTest::SetUp();
        InstallConstructionSprites(&worker);
        parts = common::CInterfacePtr<CLLParts>(new CLLParts(0, nullptr));
    }
    void TearDown() override
    {
        // The parts and their sprites are released while the worker is still installed. The worker
        // is then uninstalled before the fixture's members are destroyed, so no pointer to it
        // stays behind.
        parts = {};
        InstallConstructionSprites(nullptr);
        cgtest::CGManagerTest::TearDown();
    }

    CConstructionWorker worker;
    common::CInterfacePtr<CLLParts> parts;
};

TEST_F(PlainCGParts, AddProcessFillsTheStateSlotAndClearsDirty)
{
    CGUIPlainCG plain;
    EXPECT_FALSE(plain.IsDirty());
    // The object starts clean and without a drawing, so this call must not turn slot 1 into a
    // construction sprite.
    plain.AddProcess(*parts.Get(), 24, 24, 1);
    EXPECT_EQ(parts->GetSprite(1)->Kind(), kSpriteKindCG) << "no drawing adds nothing and leaves the slot";

    plain.SetColor(200, 200, 200);
    plain.SetDrawing(&CGUIPlainCG::DrawBevelOn);
    EXPECT_TRUE(plain.IsDirty());
    plain.AddProcess(*parts.Get(), 24, 24, 1);
    EXPECT_FALSE(plain.IsDirty());
    SpritePtr slot = parts->GetSprite(1);
    ASSERT_TRUE(slot);
    // The cast below is only valid for a construction sprite, so a wrong kind has to end the test
    // here.
    ASSERT_EQ(slot->Kind(), kSpriteKindConstruction);
    EXPECT_EQ(StepsOf(static_cast<CConstructionSprite&>(*slot.Get())),
              Concat({Gradation(24, 24, 240, 220), Frame(24, 24, 240, 110)}));

    // A slot of another kind becomes a construction sprite; slots outside 0-3 are left alone.
    parts->EnsureSprite(kSpriteKindCG, 2);
    plain.AddProcess(*parts.Get(), 24, 24, 2);
    ASSERT_TRUE(parts->GetSprite(2));
    EXPECT_EQ(parts->GetSprite(2)->Kind(), kSpriteKindConstruction);
    // Nothing is checked after these two calls; they only have to return without touching memory
    // outside the slots.
    plain.AddProcess(*parts.Get(), 24, 24, 4);
    plain.AddProcess(*parts.Get(), 24, 24, -1);

    // Setting the same drawing again changes nothing; another one marks it.
    plain.SetDrawing(&CGUIPlainCG::DrawBevelOn);
    EXPECT_FALSE(plain.IsDirty());
    plain.SetDrawing(&CGUIPlainCG::DrawCheckOn);
    EXPECT_TRUE(plain.IsDirty());
    // The object is already dirty from DrawCheckOn, and removing the drawing must not clear that.
    // The next AddProcess does clear it, although with no drawing it leaves slot 3 as a CG sprite.
    plain.SetDrawing(nullptr);
    EXPECT_TRUE(plain.IsDirty());
    plain.AddProcess(*parts.Get(), 24, 24, 3);
    EXPECT_FALSE(plain.IsDirty());
    EXPECT_EQ(parts->GetSprite(3)->Kind(), kSpriteKindCG);
}

// Every drawing built on its own surface of a non-square size, so a swapped width and height shows.
TEST_F(PlainCGParts, BuiltPicturesMatchTheirGoldens)
{
    struct Case {
        const char* name;
        CGUIPlainCG::Drawing drawing;
    };
    const Case cases[] = {
        {"up_normal", &CGUIPlainCG::DrawUpArrowNormal},
        {"up_on", &CGUIPlainCG::DrawUpArrowOn},
        {"up_down", &CGUIPlainCG::DrawUpArrowDown},
        {"up_disabled", &CGUIPlainCG::DrawUpArrowDisabled},
        {"down_normal", &CGUIPlainCG::DrawDownArrowNormal},
        {"down_on", &CGUIPlainCG::DrawDownArrowOn},
        {"down_down", &CGUIPlainCG::DrawDownArrowDown},
        {"down_disabled", &CGUIPlainCG::DrawDownArrowDisabled},
        {"left_normal", &CGUIPlainCG::DrawLeftArrowNormal},
        {"left_on", &CGUIPlainCG::DrawLeftArrowOn},
        {"left_down", &CGUIPlainCG::DrawLeftArrowDown},
        {"left_disabled", &CGUIPlainCG::DrawLeftArrowDisabled},
        {"right_normal", &CGUIPlainCG::DrawRightArrowNormal},
        {"right_on", &CGUIPlainCG::DrawRightArrowOn},
        {"right_down", &CGUIPlainCG::DrawRightArrowDown},
        {"right_disabled", &CGUIPlainCG::DrawRightArrowDisabled},
        {"bevel_normal", &CGUIPlainCG::DrawBevelNormal},
        {"bevel_on", &CGUIPlainCG::DrawBevelOn},
        {"bevel_down", &CGUIPlainCG::DrawBevelDown},
        {"bevel_on_pressed", &CGUIPlainCG::DrawBevelOnPressed},
        {"bevel_disabled", &CGUIPlainCG::DrawBevelDisabled},
        {"check_normal", &CGUIPlainCG::DrawCheckNormal},
        {"check_on", &CGUIPlainCG::DrawCheckOn},
        {"check_down", &CGUIPlainCG::DrawCheckDown},
        {"check_disabled", &CGUIPlainCG::DrawCheckDisabled},
    };
    constexpr int32_t kW = 28;
    constexpr int32_t kH = 20;
    for (const Case& c : cases) {
        // The three base channels differ, so a channel mix-up changes the picture, which a grey
        // base would hide.
        CGUIPlainCG plain(c.drawing, {150, 160, 200});
        // Slot 1 is reused by every case. Ensuring the kind first makes the cast below valid, and
        // ClearSteps drops the steps left by the previous case.
        parts->EnsureSprite(kSpriteKindConstruction, 1);
        auto& sprite = static_cast<CConstructionSprite&>(*parts->GetSprite(1).Get());
        sprite.ClearSteps();
        // The surface step has to be recorded before the drawing's steps, which need a surface to
        // draw on.
        sprite.AddCreatePixelOnlySurface(kW, kH);
        plain.AddProcess(*parts.Get(), kW, kH, 1);
        CConstructionProcessList list;
        for (const Step& step : StepsOf(sprite)) {
            list.Add(step);
        }
        // Starts as true so that the check below passes only if Build itself reports success.
        bool failed = true;
        SurfaceHolder built = worker.Build(list, failed);
        ASSERT_TRUE(built) << c.name;
        EXPECT_FALSE(failed) << c.name;
        const std::filesystem::path path =
            controltest::GoldenFolder() / (std::string("plain_cg_") + c.name + ".png");
        // In update mode the picture is written and the comparison skipped, so such a run proves
        // only that each drawing builds and encodes.
        if (controltest::UpdatingGoldens()) {
            std::vector<uint8_t> png;
            ASSERT_TRUE(cgconv::EncodePNG(*built.Get(), png));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        decodecg::CDecodePNG decoder;
        common::CInterfacePtr<ICGSurface> golden(decoder.Decode(png.data(), static_cast<int>(png.size()),
                                                                surfacefactory::GetSurfaceFactory().Get()));
        ASSERT_TRUE(golden) << path;
        // Sizes are compared before any pixel, because the loops below address both surfaces with
        // the same coordinates.
        ASSERT_EQ(golden->GetWidth(), built->GetWidth()) << c.name;
        ASSERT_EQ(golden->GetHeight(), built->GetHeight()) << c.name;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Only the first three bytes of each pixel are compared. Going pixel by pixel lets
                // the failure name the first differing position, and the assertion then ends the
                // whole test, so later cases are not reached.
                ASSERT_EQ(std::memcmp(built->GetPixelAddress(x, y), golden->GetPixelAddress(x, y), 3), 0)
                    << c.name << " differs at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
}  // namespace partsengine
