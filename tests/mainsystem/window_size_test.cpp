/*
 * Checks the arithmetic that sizes and places the window, using plain numbers and no real window.
 * One group covers a drag: which edge moved, and how the rectangle is corrected to the view's
 * shape within the limits. Another covers the placement at start, from a saved, given or centred
 * position to the retry at the smaller sub view, and the last pulls a window back onto its screen.
 * Cases mix outer sizes, which include the frame, with client sizes, which do not, so the frame
 * has to be added or removed when following a number. Derived lengths drop their fraction.
 */
#include "mainsystem/window_size.h"

#include <gtest/gtest.h>

namespace {

using mainwindow::SEdges;
using mainwindow::SizingEdge;

// A frame 8 wide and 40 high around the client area, a desktop from (0, 0)
// whose largest window is 1936 by 1120; the view is 1280 by 720.
mainwindow::SSizingLimits Limits()
{
    // The frame figures are totals for both sides together, so the largest client area is 1936 - 8
    // = 1928 wide and 1120 - 40 = 1080 high.
    mainwindow::SSizingLimits limits;
    limits.frameWidth = 8;
    limits.frameHeight = 40;
    limits.maxTrackWidth = 1936;
    limits.maxTrackHeight = 1120;
    return limits;
}

// Both rectangles are outer ones, frame included: a dragged width of 968 means a client 960 wide.
struct SizingCase {
    SizingEdge edge;
    SEdges dragged;
    SEdges expected;
};

// ApplyAspectRule corrects the rectangle in place, so it works on a copy and the case keeps its
// input. The edge in the trace tells which table row failed.
void ExpectSizing(const SizingCase& c)
{
    SCOPED_TRACE(static_cast<int>(c.edge));
    SEdges rect = c.dragged;
    ASSERT_TRUE(mainwindow::ApplyAspectRule(rect, c.edge, 1280, 720, Limits()));
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
}

// A side edge lets the width decide and moves the bottom; the top or bottom edge lets the height
// decide and moves the right. At a corner the dimension asking for the larger window leads. From
// {100, 200, 500, 800} the client is 392 by 560; 560 high asks for 995 wide, more than 392, so the
// height leads and the right side becomes 100 + 995 + 8 = 1103. When a corner correction passes
// the desktop's edge, the whole rectangle shifts: a top of 300 - 580 = -280 becomes 0 and the
// bottom 580.
TEST(AspectRuleTest, EachEdgeKeepsTheViewShapeMovingTheSidesItShould)
{
    // A client 960 wide asks for 540 high; one 450 high for 800 wide.
    const SizingCase cases[] = {
        {SizingEdge::Right, {100, 100, 1068, 400}, {100, 100, 1068, 680}},
        {SizingEdge::Left, {100, 100, 1068, 400}, {100, 100, 1068, 680}},
        {SizingEdge::Bottom, {100, 100, 2000, 590}, {100, 100, 908, 590}},
        {SizingEdge::Top, {100, 100, 2000, 590}, {100, 100, 908, 590}},
        // Width leads: the top moves up past the desktop and is brought back.
        {SizingEdge::TopLeft, {100, 100, 1068, 300}, {100, 0, 1068, 580}},
        // Height leads: the width follows on the right.
        {SizingEdge::TopRight, {100, 200, 500, 800}, {100, 200, 1103, 800}},
        {SizingEdge::TopRight, {100, 200, 1068, 390}, {100, 0, 1068, 580}},
        {SizingEdge::BottomLeft, {100, 100, 1068, 300}, {100, 100, 1068, 680}},
        {SizingEdge::BottomLeft, {600, 100, 1000, 1000}, {0, 100, 1536, 1000}},
        {SizingEdge::BottomRight, {100, 100, 1068, 1000}, {100, 100, 1636, 1000}},
        {SizingEdge::BottomRight, {100, 100, 1068, 300}, {100, 100, 1068, 680}},
        // A rectangle above or left of the desktop first moves inside it whole.
        {SizingEdge::Right, {-50, -30, 918, 100}, {0, 0, 968, 580}},
    };
    for (const SizingCase& c : cases) {
        ExpectSizing(c);
    }
}

// The side opposite the dragged one stays fixed when the limit applies. For Left, the 1920 wide
// client makes an outer width of 1928, so the left side becomes 2508 - 1928 = 580 while the right
// stays. For Top, 1084 high plus 40 gives 1124, and the top becomes 1540 - 1124 = 416.
TEST(AspectRuleTest, TheTrackLimitPullsTheMovedEdgeBackAndCorrectsTheOther)
{
    const SizingCase cases[] = {
        // 2400 wide asks for 1350 high; at most 1080 fits, which takes 1920.
        {SizingEdge::Right, {0, 0, 2408, 100}, {0, 0, 1928, 1120}},
        {SizingEdge::Left, {100, 0, 2508, 100}, {580, 0, 2508, 1120}},
        // 1500 high asks for 2666 wide; at most 1928 fits, which takes 1084.
        {SizingEdge::Bottom, {0, 0, 100, 1540}, {0, 0, 1936, 1124}},
        {SizingEdge::Top, {0, 0, 100, 1540}, {0, 416, 1936, 1540}},
    };
    for (const SizingCase& c : cases) {
        ExpectSizing(c);
    }
}

// A view width of 0 gives no shape to keep, and None means that no edge is being dragged. Both
// return false and must leave the rectangle exactly as it came.
TEST(AspectRuleTest, AViewWithoutSizeOrAMoveChangesNothing)
{
    SEdges rect{0, 0, 500, 500};
    EXPECT_FALSE(mainwindow::ApplyAspectRule(rect, SizingEdge::Right, 0, 720, Limits()));
    EXPECT_FALSE(mainwindow::ApplyAspectRule(rect, SizingEdge::None, 1280, 720, Limits()));
    EXPECT_EQ(rect, (SEdges{0, 0, 500, 500}));
}

// Two neighbouring sides that changed together name a corner. In the last case all four sides
// shift, by 100 across and 200 down, so the size is the same and the change is a move, not a
// resize.
TEST(AspectRuleTest, TheDraggedEdgeIsTheSideThatMoved)
{
    const SEdges before{100, 100, 500, 400};
    const struct {
        SEdges after;
        SizingEdge edge;
    } cases[] = {
        {{100, 100, 600, 400}, SizingEdge::Right},     {{50, 100, 500, 400}, SizingEdge::Left},
        {{100, 100, 500, 450}, SizingEdge::Bottom},    {{100, 80, 500, 400}, SizingEdge::Top},
        {{90, 80, 500, 400}, SizingEdge::TopLeft},     {{100, 80, 520, 400}, SizingEdge::TopRight},
        {{90, 100, 500, 420}, SizingEdge::BottomLeft}, {{100, 100, 520, 420}, SizingEdge::BottomRight},
        {{200, 300, 600, 600}, SizingEdge::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mainwindow::EdgeFromMove(before, c.after), c.edge)
            << c.after.left << "," << c.after.top << "," << c.after.right << "," << c.after.bottom;
    }
}

// A starting state with no saved or given place. With the frame, the view needs 1288 by 760 and
// the sub view 808 by 490, which decides which of them fits the screen sizes used below.
mainwindow::SPlacementState Screen(int width, int height)
{
    mainwindow::SPlacementState state;
    state.frameWidth = 8;
    state.frameHeight = 40;
    state.viewWidth = 1280;
    state.viewHeight = 720;
    state.subViewWidth = 800;
    state.subViewHeight = 450;
    state.screenWidth = width;
    state.screenHeight = height;
    return state;
}

TEST(PlacementTest, CentresTheViewWhenItFitsAndTakesSavedOrGivenPlaces)
{
    const mainwindow::SPlacementState state = Screen(1920, 1080);
    const mainwindow::SPlacement centred = mainwindow::PlanPlacement(state, {});
    EXPECT_TRUE(centred.placed);
    EXPECT_EQ(centred.clientWidth, 1280);
    EXPECT_EQ(centred.width, 1288);
    EXPECT_EQ(centred.x, (1920 - 1288) / 2);
    EXPECT_EQ(centred.y, (1080 - 760) / 2);
    EXPECT_EQ(mainwindow::PlacementResult(centred, false), 0);

    // The frame leaves 1912 by 1040 for the client on this screen. A 3000 by 2000 size is 3:2, so
    // the height limits it: 1040 high gives 1560 wide.
    mainwindow::SPlacementState saved = state;
    saved.savedX = -200;
    saved.savedY = -10;
    saved.savedWidth = 3000;
    saved.savedHeight = 2000;
    const mainwindow::SPlacement fromFile = mainwindow::PlanPlacement(saved, {.useSaved = true});
    EXPECT_TRUE(fromFile.placed) << "a saved placement counts as placed";
    EXPECT_EQ(fromFile.clientWidth, 1560) << "a saved size larger than the screen shrinks in its shape";
    EXPECT_EQ(fromFile.clientHeight, 1040);
    EXPECT_EQ(fromFile.x, 0) << "and comes onto the screen";
    EXPECT_EQ(fromFile.y, 0) << "a title bar above the screen comes down";
    EXPECT_EQ(mainwindow::PlanPlacement(saved, {}).clientWidth, 1280) << "unless the saved one is not wanted";

    const mainwindow::SPlacement given =
        mainwindow::PlanPlacement(state, {.sizeGiven = true, .width = 640, .height = 360, .x = 7, .y = 9});
    EXPECT_EQ(given.clientHeight, 360);
    EXPECT_EQ(given.x, 7);
    EXPECT_EQ(given.y, 9);

    // In full screen the current client size is kept and put at the screen's corner, even though
    // the saved placement is asked for.
    mainwindow::SPlacementState full = state;
    full.fullScreen = true;
    full.clientWidth = 1920;
    full.clientHeight = 1080;
    const mainwindow::SPlacement covering = mainwindow::PlanPlacement(full, {.useSaved = true});
    EXPECT_EQ(covering.x, 0);
    EXPECT_EQ(covering.clientWidth, 1920);
}

// Fitting shrinks first and then moves, each axis on its own. An 800 by 600 client is 808 by 640
// outside, so its furthest corner on 1920 by 1080 is (1112, 440). A 1066 by 600 client on a 1024
// wide screen gets 1016 wide, and 1016 * 600 / 1066 gives 571 high. A saved place of -1, -1
// without a size counts as no place at all.
TEST(PlacementTest, ARememberedPlacementIsFittedToTheScreenItStartsOn)
{
    struct Case {
        const char* name;
        int x, y, width, height;  // saved
        int screenX, screenWidth, screenHeight;
        int wantX, wantY, wantWidth, wantHeight;  // outer corner, client size
    };
    const Case cases[] = {
        {"fits: as saved", 100, 50, 800, 600, 0, 1920, 1080, 100, 50, 800, 600},
        {"past the right and bottom edges: moved back", 1500, 900, 800, 600, 0, 1920, 1080, 1112, 440, 800,
         600},
        {"left of the screen: moved right", -900, 10, 800, 600, 0, 1920, 1080, 0, 10, 800, 600},
        {"wider than the screen: shrunk in shape", 0, 0, 1066, 600, 0, 1024, 768, 0, 0, 1016, 571},
        {"a screen to the right of another", 0, 0, 800, 600, 1920, 1280, 1024, 1920, 0, 800, 600},
        {"a place without a size of the player's: the view's size there", 100, 50, 0, 0, 0, 1920, 1080, 100,
         50, 1280, 720},
        {"such a place past the screen: moved back", 1500, 900, 0, 0, 0, 1920, 1080, 632, 320, 1280, 720},
        {"neither place nor size: centred", -1, -1, 0, 0, 0, 1920, 1080, 316, 160, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainwindow::SPlacementState state = Screen(c.screenWidth, c.screenHeight);
        // Saved positions are desktop coordinates, so a place at 0 lies left of a screen that
        // begins at 1920 and is moved to its edge.
        state.screenX = c.screenX;
        state.savedX = c.x;
        state.savedY = c.y;
        state.savedWidth = c.width;
        state.savedHeight = c.height;
        const mainwindow::SPlacement placement = mainwindow::PlanPlacement(state, {.useSaved = true});
        EXPECT_EQ(placement.x, c.wantX);
        EXPECT_EQ(placement.y, c.wantY);
        EXPECT_EQ(placement.clientWidth, c.wantWidth);
        EXPECT_EQ(placement.clientHeight, c.wantHeight);
        EXPECT_LE(placement.width, c.screenWidth);
        EXPECT_LE(placement.height, c.screenHeight);
    }
}

// The result is 0 when the first try fits, 1 when the sub view had to be used and 2 when even that
// is too large. A retry needs a failed first try, a scale of 1 and a sub view with a size; the
// second try is never followed by a third.
TEST(PlacementTest, AViewTooLargeIsRetriedAtTheSubViewSizeOnlyAtFullScale)
{
    const mainwindow::SPlacementState small = Screen(1024, 768);
    const mainwindow::SPlacementRequest first;
    const mainwindow::SPlacement tooLarge = mainwindow::PlanPlacement(small, first);
    EXPECT_FALSE(tooLarge.placed);
    ASSERT_TRUE(mainwindow::ShouldRetryAtSubView(tooLarge, small, first, 1.0f));
    EXPECT_FALSE(mainwindow::ShouldRetryAtSubView(tooLarge, small, first, 0.5f));
    const mainwindow::SPlacementRequest second{.secondTry = true};
    const mainwindow::SPlacement retried = mainwindow::PlanPlacement(small, second);
    EXPECT_EQ(retried.clientWidth, 800);
    EXPECT_EQ(mainwindow::PlacementResult(retried, true), 1);
    EXPECT_FALSE(mainwindow::ShouldRetryAtSubView(retried, small, second, 1.0f));

    // The sub view needs 808 by 490 with its frame, more than 640 by 400 in both directions.
    const mainwindow::SPlacementState tiny = Screen(640, 400);
    const mainwindow::SPlacement stillTooLarge = mainwindow::PlanPlacement(tiny, second);
    EXPECT_EQ(mainwindow::PlacementResult(stillTooLarge, true), 2);
    mainwindow::SPlacementState noSubView = small;
    noSubView.subViewWidth = 0;
    noSubView.subViewHeight = 0;
    EXPECT_FALSE(mainwindow::ShouldRetryAtSubView(tooLarge, noSubView, first, 1.0f));
}

// The frame openbox draws (1 at the sides, a 20-row title bar, 5 at the
// bottom) on a 1024 x 768 screen, and a 1024 x 768 view.
TEST(PullBackTest, AWindowPastTheScreenComesBackShrunkInTheViewsShape)
{
    // These are the thicknesses of the four sides, not a rectangle. On a 1024 by 768 screen they
    // leave 1022 by 743 for the client.
    const SEdges frame{1, 20, 1, 5};
    struct Case {
        const char* name;
        SEdges client;
        SEdges screen;
        int shapeWidth, shapeHeight, extraHeight;
        SEdges expected;
    };
    // In the first case the height limits the size: 743 high allows 990 wide, which in turn gives
    // 742 high, hence 991 and 762 from the corner (1, 20). With 20 extra rows only 743 - 20 = 723
    // belong to the picture, so the width is 964 and the rows are added back below. On the low
    // screen 600 - 25 = 575 rows allow 766 wide and 574 high, starting at 1024 + 1 = 1025.
    const Case cases[] = {
        {"given 1022 x 766 below the title bar: the largest 4:3 the screen holds",
         {1, 20, 1023, 786},
         {0, 0, 1024, 768},
         1024,
         768,
         0,
         {1, 20, 991, 762}},
        {"on the screen: unchanged",
         {100, 100, 900, 700},
         {0, 0, 1024, 768},
         1024,
         768,
         0,
         {100, 100, 900, 700}},
        {"past the right and bottom edges: moved back at its size",
         {600, 500, 1400, 1100},
         {0, 0, 1024, 768},
         1024,
         768,
         0,
         {223, 163, 1023, 763}},
        {"no shape kept: each side held to the screen",
         {1, 20, 1201, 820},
         {0, 0, 1024, 768},
         0,
         0,
         0,
         {1, 20, 1023, 763}},
        {"a bar above the picture keeps its rows outside the shape",
         {1, 20, 1023, 786},
         {0, 0, 1024, 768},
         1024,
         768,
         20,
         {1, 20, 965, 763}},
        {"a low screen to the right of another",
         {1000, 20, 2024, 788},
         {1024, 0, 2048, 600},
         1024,
         768,
         0,
         {1025, 20, 1791, 594}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SEdges got = mainwindow::PullBackOnScreen(c.client, frame, c.screen, c.shapeWidth,
                                                        c.shapeHeight, c.extraHeight);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.right, c.expected.right);
        EXPECT_EQ(got.bottom, c.expected.bottom);
        // The whole window, frame included, lies on the screen.
        EXPECT_GE(got.left - frame.left, c.screen.left);
        EXPECT_GE(got.top - frame.top, c.screen.top);
        EXPECT_LE(got.right + frame.right, c.screen.right);
        EXPECT_LE(got.bottom + frame.bottom, c.screen.bottom);
    }
}

}  // namespace
