#include "parts/core/gui_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_model.h"
#include "parts/core/projection.h"

namespace partsengine {
namespace {

class GUIComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        SetPartsDisplayScale(1.0f);
        CreateDefaultProjection(1280, 720);
        stack = std::make_unique<CGUIControllerStack>();
        stack->PushLayer(11, 10, -1);
    }
    void TearDown() override
    {
        stack.reset();
        SetPartsScreenSize(0, 0);
        SetPartsDisplayScale(1.0f);
    }
    CGUIComponent& Part(int32_t n) { return *stack->GetComponent(n); }
    void Frame() { stack->Update(16, 16, true, 1.0f, 1.0f); }
    std::pair<float, float> Screen(int32_t n)
    {
        float x = 0, y = 0;
        Part(n).GetScreenPos(x, y);
        return {x, y};
    }

    std::unique_ptr<CGUIControllerStack> stack;
};

TEST_F(GUIComponentTest, PositionsFoldDownTheTree)
{
    Part(1).SetPos(100, 50);
    Part(1).AddChild(2);
    Part(2).SetPos(10, 20);
    Frame();
    EXPECT_NEAR(Screen(1).first, 100, 1e-2);
    EXPECT_NEAR(Screen(1).second, 50, 1e-2);
    EXPECT_NEAR(Screen(2).first, 110, 1e-2);
    EXPECT_NEAR(Screen(2).second, 70, 1e-2);
}

TEST_F(GUIComponentTest, UpdateLockOneLetsOneMoreUpdateRun)
{
    Part(1).SetPos(10, 10);
    Part(1).Model().updateLock = 1;
    Frame();
    EXPECT_EQ(Part(1).Model().updateLock, 2);
    EXPECT_NEAR(Screen(1).first, 10, 1e-2);
    Part(1).SetPos(300, 10);
    Frame();
    EXPECT_NEAR(Screen(1).first, 10, 1e-2);
    Part(1).Model().updateLock = 0;
    Frame();
    EXPECT_NEAR(Screen(1).first, 300, 1e-2);
}

TEST_F(GUIComponentTest, AnchorsMoveOnlyPartsHeldAtTheFarSide)
{
    struct Case {
        const char* name;
        bool left, right;
        float x;
    };
    for (const Case& c : {Case{"right only", false, true, 140}, Case{"left and right", true, true, 100},
                          Case{"left only", true, false, 100}, Case{"none", false, false, 100}}) {
        SCOPED_TRACE(c.name);
        CGUIComponent& part = Part(1);
        part.SetPos(100, 0);
        part.Model().anchor[2] = c.left;
        part.Model().anchor[3] = c.right;
        part.Update(0, 0, SPartsDrawState(), 40, 0);
        EXPECT_FLOAT_EQ(part.GetPosX(), c.x);
    }
    CGUIComponent& part = Part(2);
    part.Model().anchor[1] = true;
    part.Update(0, 0, SPartsDrawState(), 0, 25);
    EXPECT_FLOAT_EQ(part.GetPosY(), 25);
}

TEST_F(GUIComponentTest, RatePositionsAreFractionsOfTheScreen)
{
    CGUIComponent& part = Part(1);
    part.Model().positionAsRate = true;
    part.SetPos(640, 360);
    EXPECT_FLOAT_EQ(part.Model().posX, 0.5f);
    EXPECT_FLOAT_EQ(part.Model().posY, 0.5f);
    EXPECT_FLOAT_EQ(part.GetPosX(), 640);
    EXPECT_FLOAT_EQ(part.GetPosY(), 360);
    SetPartsDisplayScale(2.0f);
    part.SetPos(320, 180);
    EXPECT_FLOAT_EQ(part.Model().posX, 0.5f);
    // Before the screen size is known nothing can be a rate of it.
    SetPartsScreenSize(0, 0);
    part.SetPos(640, 360);
    EXPECT_EQ(part.Model().posX, 0.0f);
    EXPECT_EQ(part.Model().posY, 0.0f);
    EXPECT_EQ(part.GetPosX(), 0.0f);
}

TEST_F(GUIComponentTest, AHiddenOrTransparentPartStillWalksItsChildren)
{
    Part(1).Model().alpha = 0;
    Part(1).SetPos(5, 5);
    Part(1).AddChild(2);
    Part(2).SetPos(10, 0);
    Part(3).Model().shown = false;
    Part(3).AddChild(4);
    Part(4).SetPos(7, 0);
    Frame();
    EXPECT_EQ(Part(2).GetDrawState().alpha, 0);
    EXPECT_NEAR(Screen(2).first, 15, 1e-2);
    EXPECT_FALSE(Part(4).GetDrawState().visible);
    EXPECT_NEAR(Screen(4).first, 7, 1e-2);
}

TEST_F(GUIComponentTest, ColoursAlphaAndLinksReachTheDrawState)
{
    CGUIComponent& part = Part(1);
    part.Model().SetAddColor(10, 20, 30);
    part.Model().subtractMode = true;
    part.Model().alpha = 200;
    part.Model().followsMessageWindowEffect = true;
    part.Model().followsMessageWindowShown = true;
    part.Model().SetMultiplyColor(200, 100, 255);
    stack->Update(0, 0, false, 0.5f, 0.5f);
    const SPartsDrawState& state = part.GetDrawState();
    EXPECT_EQ(state.add[0], -10);
    EXPECT_EQ(state.add[2], -30);
    EXPECT_EQ(state.multiply[0], 100);  // 200 x 0.5, then folded under 255
    EXPECT_EQ(state.alpha, 100);
    EXPECT_FALSE(state.visible);
    // An on-cursor link to a part that does not exist leaves it fully shown.
    part.Model().followsOnCursor = 999;
    part.TickFade(16);
    EXPECT_FLOAT_EQ(part.Model().alphaRate, 1.0f);
}

TEST_F(GUIComponentTest, LayersSortByGlobalZThenScreenYThenX)
{
    struct Spot {
        int32_t number, z;
        float x, y;
    };
    const Spot spots[] = {
        {1, 5, 0, 0}, {2, 0, 50, 300}, {3, 0, 10, 100}, {4, 0, 500, 100}, {5, -1, 900, 900}};
    for (const Spot& s : spots) {
        Part(s.number).Model().z = s.z;
        Part(s.number).SetPos(s.x, s.y);
    }
    // The order comes from the positions of the frame before.
    Frame();
    Frame();
    std::vector<int32_t> order;
    for (const SPartsSortKey* key : stack->FindLayerByRoot(10)->GetSortedKeys()) {
        order.push_back(key->part->GetNumber());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{5, 3, 4, 2, 1}));
}

// Frames whose keys are already in order and frames that reorder them: a
// change of Z or place between frames shows in the very next frame's order,
// and equal keys still come out as the sort leaves them.
TEST_F(GUIComponentTest, TheDrawOrderFollowsChangesBetweenFrames)
{
    auto order = [this] {
        std::vector<int32_t> numbers;
        for (const SPartsSortKey* key : stack->FindLayerByRoot(10)->GetSortedKeys()) {
            numbers.push_back(key->part->GetNumber());
        }
        return numbers;
    };
    for (int32_t n = 1; n <= 5; ++n) {
        Part(n).Model().z = n;
        Part(n).SetPos(0, 0);
    }
    Frame();
    Frame();
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    Part(1).Model().z = 10;
    Part(4).Model().z = 0;
    Frame();
    EXPECT_EQ(order(), (std::vector<int32_t>{4, 2, 3, 5, 1}));
    // Back in order by Z alone again, then two parts tied on Z parted by Y.
    Part(1).Model().z = 1;
    Part(4).Model().z = 4;
    Frame();
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    Part(2).Model().z = 3;
    Part(2).SetPos(0, 40);
    Frame();
    Frame();
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 3, 2, 4, 5}));
}

// Frames ordered by Z alone, then a tie: the tied parts are parted by the places the frame before gave them,
// not by places left from an older frame.
TEST_F(GUIComponentTest, AFirstTieOnZIsPartedByTheLastFramesPlaces)
{
    auto order = [this] {
        std::vector<int32_t> numbers;
        for (const SPartsSortKey* key : stack->FindLayerByRoot(10)->GetSortedKeys()) {
            numbers.push_back(key->part->GetNumber());
        }
        return numbers;
    };
    for (int32_t n = 1; n <= 3; ++n) {
        Part(n).Model().z = n;
        Part(n).SetPos(0, 0);
    }
    Frame();
    Frame();
    Part(2).SetPos(0, 50);
    Part(3).SetPos(0, 10);
    Frame();
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3}));
    Part(2).Model().z = 3;
    Frame();
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 3, 2})) << "part 3 at y 10 is above part 2 at y 50";
}

// Hundreds of parts on a few Z values and a coarse grid of places, so that many keys tie: the layer's order
// is the one a sort of the keys in tree order gives, ties included, frame after frame.
TEST_F(GUIComponentTest, ManyTiedPartsDrawInTheOrderASortOfTheTreeGives)
{
    constexpr int32_t kParts = 300;
    for (int32_t n = 1; n <= kParts; ++n) {
        Part(n).Model().z = n % 3;
        Part(n).SetPos(static_cast<float>((n * 7) % 4 * 10), static_cast<float>((n * 13) % 3 * 10));
        if (n % 10 == 0) {
            Part(n).AddChild(1000 + n);
            Part(1000 + n).Model().z = -(n % 2);
        }
    }
    Frame();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // Places as the frame before left them, as the frame's own sort takes them.
        std::vector<SPartsSortKey*> expected;
        stack->GetComponent(10)->CollectSortKeys(expected);
        for (SPartsSortKey* key : expected) {
            key->UpdateScreenPosition();
        }
        std::sort(expected.begin(), expected.end(),
                  [](const SPartsSortKey* a, const SPartsSortKey* b) { return *a < *b; });
        Frame();
        const std::vector<SPartsSortKey*>& sorted = stack->FindLayerByRoot(10)->GetSortedKeys();
        ASSERT_EQ(sorted.size(), expected.size());
        int ties = 0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(sorted[i]->part->GetNumber(), expected[i]->part->GetNumber()) << "at " << i;
            ties += i > 0 && !(*sorted[i - 1] < *sorted[i]) ? 1 : 0;
        }
        EXPECT_GT(ties, 100);
        // The next frame raises one part above the rest and moves another onto a place of its own.
        Part(frame + 1).Model().z = 5;
        Part(kParts - frame).SetPos(15, 15);
    }
}

TEST_F(GUIComponentTest, AnUpdateWithoutLayersMakesTheTopLayer)
{
    CGUIControllerStack empty;
    empty.Update(16, 16, true, 1, 1);
    EXPECT_EQ(empty.GetLayerCount(), 1);
}

TEST_F(GUIComponentTest, EveryChangeToTheRootsProjectionReachesThePartsTheNextFrame)
{
    Part(1).AddChild(2);
    CGUIModel& root = stack->GetComponent(10)->Model();
    Frame();
    const CProjection* kept = Part(2).GetDrawState().projection.get();
    ASSERT_NE(kept, nullptr);
    Frame();
    // Nothing changed: the parts keep the holder they had.
    EXPECT_EQ(Part(2).GetDrawState().projection.get(), kept);

    CProjection wide, nearlyThirty, flat, negativeZero, positiveZero;
    wide.Setup(1920, 1080, 30.0f);
    nearlyThirty.Setup(1280, 720, std::nextafter(30.0f, 31.0f));
    flat.Setup(1280, 720, -1.0f);
    negativeZero.Setup(1280, 720, -0.0f);
    positiveZero.Setup(1280, 720, 0.0f);
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"set up with other sides", [&] { root.projection.Setup(1920, 1080, 30.0f); }},
        {"set up as it was", [&] { root.projection.Setup(1280, 720, 30.0f); }},
        {"assigned, an angle one step off", [&] { root.projection = nearlyThirty; }},
        {"assigned back", [&] { root.projection.Setup(1280, 720, 30.0f); }},
        {"orthographic", [&] { root.projection = flat; }},
        {"angle -0", [&] { root.projection = negativeZero; }},
        {"angle +0", [&] { root.projection = positiveZero; }},
        {"copied from another part's model", [&] { root.projection = Part(3).Model().projection; }},
        {"assigned a wider one", [&] { root.projection = wide; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        Frame();
        for (int32_t n : {1, 2}) {
            ASSERT_NE(Part(n).GetDrawState().projection, nullptr);
            EXPECT_TRUE(Part(n).GetDrawState().GetProjection().IdenticalTo(root.projection));
        }
    }
    EXPECT_EQ(Part(2).GetDrawState().GetProjection().GetWidth(), 1920);
}

TEST(ProjectionTest, IdenticalOnlyWhenEveryBitMatches)
{
    CProjection a, b;
    a.Setup(1280, 720, 30.0f);
    b.Setup(1280, 720, 30.0f);
    EXPECT_TRUE(a.IdenticalTo(b));
    EXPECT_TRUE(CProjection().IdenticalTo(CProjection()));
    b.Setup(1280, 720, std::nextafter(30.0f, 31.0f));
    EXPECT_FALSE(a.IdenticalTo(b));
    // Interchangeable by SameAs, yet drawn with other signs.
    a.Setup(1280, 720, 0.0f);
    b.Setup(1280, 720, -0.0f);
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(a.IdenticalTo(b));
    b.Setup(1280, 721, 0.0f);
    EXPECT_FALSE(a.IdenticalTo(b));
    EXPECT_FALSE(a.IdenticalTo(CProjection()));
}

}  // namespace
}  // namespace partsengine
