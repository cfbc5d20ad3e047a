/*
 * Tests how a stack of GUI layers places, moves, pops and activates its layers, and how parts and
 * input follow them. A layer is pushed with its auxiliary number first and its root number second,
 * and the new layer becomes the active one, under whose root later parts are hung. The base layer
 * stands apart: it is found by root but has no index and is not counted. Tests with case tables
 * build a stack of their own for each case, so that no case inherits the order or active layer of
 * the one before.
 */
#include "parts/core/gui_controller_stack.h"

#include <gtest/gtest.h>

#include <vector>

#include "parts/core/gui_component.h"
#include "parts/core/gui_model.h"

namespace partsengine {
namespace {

class GUIControllerStackTest : public ::testing::Test {
protected:
    // Root numbers bottom first.
    std::vector<int32_t> Roots() const
    {
        std::vector<int32_t> roots;
        for (int32_t i = 0; i < stack.GetLayerCount(); ++i) {
            roots.push_back(stack.GetLayer(i)->GetRootNumber());
        }
        return roots;
    }
    // Gives 0 when no layer is active, so a failed expectation reports a number instead of
    // dereferencing null.
    int32_t ActiveRoot() const
    {
        return stack.GetActiveLayer() ? stack.GetActiveLayer()->GetRootNumber() : 0;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with only the base
    // layer.
    CGUIControllerStack stack;
};

TEST_F(GUIControllerStackTest, AFreshStackHasItsLockedBaseLayer)
{
    ASSERT_NE(stack.GetBaseLayer(), nullptr);
    EXPECT_EQ(stack.GetBaseLayer()->GetRootNumber(), kLayerNumberFirst);
    EXPECT_EQ(stack.GetBaseLayer()->GetAuxiliaryNumber(), kLayerNumberFirst + 1);
    EXPECT_EQ(stack.GetLayerCount(), 0);
    EXPECT_EQ(stack.GetRootNumberAt(0), -1);
    EXPECT_TRUE(stack.IsSystemLocked(kLayerNumberFirst));
    // The base root exists, yet this lookup gives null because the number is system locked.
    EXPECT_EQ(stack.GetComponentUnlessLocked(kLayerNumberFirst), nullptr);
    EXPECT_FALSE(stack.IsSystemLocked(5));
    EXPECT_EQ(stack.FindComponent(5), nullptr);
    EXPECT_EQ(stack.FindLayerByRoot(kLayerNumberFirst), stack.GetBaseLayer());
}

// Position -1 means just above the active layer: with 20 active at index 1, layer 99 lands at
// index 2. Other positions insert before the layer at that index, and one past the end appends.
TEST_F(GUIControllerStackTest, PushPlacesByPositionAndActivates)
{
    struct Case {
        const char* name;
        int32_t position;
        std::vector<int32_t> roots;
    };
    // Layers 10, 20, 30 with 20 active; then 99 is pushed.
    for (const Case& c :
         {Case{"after the active", -1, {10, 20, 99, 30}}, Case{"inside", 0, {99, 10, 20, 30}},
          Case{"at the end", 3, {10, 20, 30, 99}}, Case{"past the end", 50, {10, 20, 30, 99}}}) {
        SCOPED_TRACE(c.name);
        CGUIControllerStack s;
        for (int32_t root : {10, 20, 30}) {
            // Position 99 exceeds the layer count, so each push appends and the order is 10, 20,
            // 30.
            s.PushLayer(root + 1, root, 99);
        }
        // The pushes left 30 active; without this step the -1 case would put 99 at the end.
        s.SetActiveLayer(s.FindLayerByRoot(20));
        s.PushLayer(100, 99, c.position);
        std::vector<int32_t> roots;
        for (int32_t i = 0; i < s.GetLayerCount(); ++i) {
            roots.push_back(s.GetLayer(i)->GetRootNumber());
        }
        EXPECT_EQ(roots, c.roots);
        EXPECT_EQ(s.GetActiveLayer()->GetRootNumber(), 99);
        EXPECT_TRUE(s.IsSystemLocked(99));
        EXPECT_TRUE(s.IsSystemLocked(100));
    }
}

TEST_F(GUIControllerStackTest, NewPartsHangUnderTheActiveRootAndNotTheSystemParts)
{
    stack.PushLayer(11, 10, -1);
    stack.PushLayer(21, 20, -1);
    // Layer 20 became active when pushed, so 10 must be chosen again before the parts are created.
    stack.SetActiveLayer(stack.FindLayerByRoot(10));
    stack.GetComponent(5);
    stack.GetComponent(6);
    EXPECT_EQ(stack.FindComponent(10)->Model().children, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(stack.FindComponent(20)->Model().children.empty());
    EXPECT_EQ(stack.FindComponent(5)->GetLayerRoot(), stack.FindComponent(10).get());
    // The auxiliary part is not hung under its root; its parent number stays 0.
    EXPECT_EQ(stack.FindComponent(11)->Model().parentNumber, 0);
}

TEST_F(GUIControllerStackTest, PartsWithoutALayerMakeTheTopLayerFirst)
{
    stack.GetComponent(5);
    ASSERT_EQ(stack.GetLayerCount(), 1);
    const int32_t root = stack.GetLayer(0)->GetRootNumber();
    // The base layer already holds the first two numbers. The layer made on demand takes the next
    // two, auxiliary first and root second, the reverse of the base layer.
    EXPECT_EQ(root, kLayerNumberFirst + 3);
    EXPECT_EQ(stack.GetLayer(0)->GetAuxiliaryNumber(), kLayerNumberFirst + 2);
    EXPECT_EQ(stack.FindComponent(root)->Model().children, std::vector<int32_t>{5});
}

// Values come back depth first: 5, then its child 6, then 7, giving 50, 60, 70. The earlier
// content of the vector is dropped, and the root and auxiliary parts add no values.
TEST_F(GUIControllerStackTest, PoppingHandsBackValuesAndRemovesTheWholeLayer)
{
    stack.PushLayer(11, 10, -1);
    stack.PushLayer(21, 20, -1);
    stack.GetComponent(5)->Model().valueA = 50;
    stack.FindComponent(5)->AddChild(6);
    stack.FindComponent(6)->Model().valueA = 60;
    stack.GetComponent(7)->Model().valueA = 70;
    std::vector<int32_t> values = {1};
    stack.PopLayerByRoot(values, 20);
    EXPECT_EQ(values, (std::vector<int32_t>{50, 60, 70}));
    for (int32_t gone : {5, 6, 7, 20, 21}) {
        EXPECT_EQ(stack.FindComponent(gone), nullptr) << gone;
    }
    EXPECT_EQ(Roots(), std::vector<int32_t>{10});
    EXPECT_EQ(ActiveRoot(), 10);
    // The last layer stays.
    stack.PopLayer(values, 0);
    // A pop that removes nothing still empties the vector, so the 50, 60, 70 from the pop before
    // are gone.
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(Roots(), std::vector<int32_t>{10});
}

TEST_F(GUIControllerStackTest, PopChoosesItsLayerAndTheNextActive)
{
    struct Case {
        const char* name;
        int32_t active;
        int32_t root;
        std::vector<int32_t> roots;
        int32_t nowActive;
    };
    // When the active layer goes, the one below takes over, as 10 does for 20. At index 0 there is
    // none below, so the new bottom layer 20 does. Popping another layer leaves the active one
    // alone.
    for (const Case& c : {Case{"unknown root pops the active", 20, 77, {10, 30}, 10},
                          Case{"active at index 0", 10, 10, {20, 30}, 20},
                          Case{"another than the active", 30, 20, {10, 30}, 30}}) {
        SCOPED_TRACE(c.name);
        CGUIControllerStack s;
        for (int32_t root : {10, 20, 30}) {
            s.PushLayer(root + 1, root, 99);
        }
        s.SetActiveLayer(s.FindLayerByRoot(c.active));
        std::vector<int32_t> values;
        s.PopLayerByRoot(values, c.root);
        std::vector<int32_t> roots;
        for (int32_t i = 0; i < s.GetLayerCount(); ++i) {
            roots.push_back(s.GetLayer(i)->GetRootNumber());
        }
        EXPECT_EQ(roots, c.roots);
        EXPECT_EQ(s.GetActiveLayer()->GetRootNumber(), c.nowActive);
    }
}

// The position refers to the order before the move. Moving 10 to 1 means before 20, where it
// already is, so nothing changes; moving it to 3 means after 30. Positions out of range are
// clamped to the ends, and an unknown root changes nothing.
TEST_F(GUIControllerStackTest, MoveLayerLandsBeforeTheLayerAtThePosition)
{
    struct Case {
        int32_t root;
        int32_t position;
        std::vector<int32_t> roots;
    };
    for (const Case& c : {Case{10, 1, {10, 20, 30}}, Case{10, 0, {10, 20, 30}}, Case{10, 3, {20, 30, 10}},
                          Case{10, 99, {20, 30, 10}}, Case{30, 0, {30, 10, 20}}, Case{30, -5, {30, 10, 20}},
                          Case{20, 3, {10, 30, 20}}, Case{77, 0, {10, 20, 30}}}) {
        SCOPED_TRACE(::testing::Message() << c.root << " to " << c.position);
        CGUIControllerStack s;
        for (int32_t root : {10, 20, 30}) {
            s.PushLayer(root + 1, root, 99);
        }
        s.MoveLayer(c.root, c.position);
        std::vector<int32_t> roots;
        for (int32_t i = 0; i < s.GetLayerCount(); ++i) {
            roots.push_back(s.GetLayer(i)->GetRootNumber());
        }
        EXPECT_EQ(roots, c.roots);
    }
}

TEST_F(GUIControllerStackTest, RootNumbersByIndex)
{
    for (int32_t root : {10, 20, 30}) {
        stack.PushLayer(root + 1, root, 99);
    }
    stack.SetActiveLayer(stack.FindLayerByRoot(20));
    // Index -1 asks for the active layer, while 99 is clamped to the last one.
    EXPECT_EQ(stack.GetRootNumberAt(-1), 20);
    EXPECT_EQ(stack.GetRootNumberAt(0), 10);
    EXPECT_EQ(stack.GetRootNumberAt(99), 30);
    stack.SetActiveLayer(nullptr);
    // With no active layer set, the top layer's index stands in, so -1 now gives 30 instead of 20.
    EXPECT_EQ(stack.GetActiveIndex(), 2);
    EXPECT_EQ(stack.GetRootNumberAt(-1), 30);
}

TEST_F(GUIControllerStackTest, NoMoreThanTenThousandLayers)
{
    for (int32_t i = 0; i < kMaxLayers; ++i) {
        // An assertion rather than an expectation, so the first refused push ends the test instead
        // of repeating the failure thousands of times.
        ASSERT_GT(stack.PushNewLayerAfter(0), 0);
    }
    EXPECT_EQ(stack.GetLayerCount(), kMaxLayers);
    EXPECT_EQ(stack.PushNewLayerAfter(0), -1);
    stack.PushLayer(2, 1, -1);
    EXPECT_EQ(stack.GetLayerCount(), kMaxLayers);
    // The refused push must not leave its root part registered without a layer.
    EXPECT_EQ(stack.FindComponent(1), nullptr);
}

TEST_F(GUIControllerStackTest, ClearLeavesNoBaseLayerAndNoParts)
{
    stack.PushLayer(11, 10, -1);
    stack.GetComponent(5);
    stack.Clear();
    EXPECT_EQ(stack.GetBaseLayer(), nullptr);
    EXPECT_EQ(stack.GetLayerCount(), 0);
    EXPECT_EQ(stack.FindLayerByRoot(kLayerNumberFirst), nullptr);
    std::vector<int32_t> used;
    // The registry is checked as well as the layers, since roots, auxiliaries and part 5 all have
    // to give up their numbers.
    stack.Registry().CollectUsedNumbers(used);
    EXPECT_TRUE(used.empty());
}

// Starts are counted: two begins need two ends before the inputs stop, and a further end leaves
// the count at 0.
TEST_F(GUIControllerStackTest, InputStartsNestAndANewLayerJoinsWhileStarted)
{
    stack.PushLayer(11, 10, -1);
    stack.PushLayer(21, 20, -1);
    auto started = [&] {
        // The base layer comes first, then the layers from bottom to top.
        std::vector<bool> out{stack.GetBaseLayer()->GetInput()->IsStarted()};
        for (int32_t i = 0; i < stack.GetLayerCount(); ++i) {
            out.push_back(stack.GetLayer(i)->GetInput()->IsStarted());
        }
        return out;
    };
    EXPECT_EQ(started(), (std::vector<bool>{false, false, false}));
    stack.BeginInput();
    EXPECT_EQ(started(), (std::vector<bool>{true, true, true}));
    stack.BeginInput();
    EXPECT_EQ(stack.GetInputStartCount(), 2);
    // A layer pushed while input runs starts with the others.
    stack.PushLayer(31, 30, -1);
    EXPECT_EQ(started(), (std::vector<bool>{true, true, true, true}));
    stack.EndInput();
    EXPECT_EQ(started(), (std::vector<bool>{true, true, true, true})) << "still one start open";
    stack.EndInput();
    EXPECT_EQ(started(), (std::vector<bool>{false, false, false, false}));
    stack.EndInput();
    EXPECT_EQ(stack.GetInputStartCount(), 0) << "never below 0";
    stack.PushLayer(41, 40, -1);
    // Each push went above the active layer, so index 3 is the new layer 40. It stays stopped
    // because no start is open.
    EXPECT_FALSE(stack.GetLayer(3)->GetInput()->IsStarted());
}

TEST_F(GUIControllerStackTest, StartingInputClearsTheFocusOfEveryLayer)
{
    stack.PushLayer(11, 10, -1);
    auto part = stack.GetComponent(5);
    part->GetView()->SetFocus(true);
    ASSERT_TRUE(part->GetView()->IsFocused());
    stack.StartAllInputControllers();
    EXPECT_FALSE(part->GetView()->IsFocused());
    // Focus is set again because the start cleared it; otherwise the next check would pass without
    // ClearFocusFlags doing anything.
    part->GetView()->SetFocus(true);
    stack.GetLayer(0)->ClearFocusFlags();
    EXPECT_FALSE(part->GetView()->IsFocused());
    stack.StopAllInputControllers();
    EXPECT_FALSE(stack.GetLayer(0)->GetInput()->IsStarted());
    // Without a base layer only the layers take part.
    stack.Clear();
    // No expectation follows: the check is that both calls return when there is no base layer and
    // no other layer.
    stack.StartAllInputControllers();
    stack.StopAllInputControllers();
}

TEST_F(GUIControllerStackTest, LayerIndexByRoot)
{
    for (int32_t root : {10, 20, 30}) {
        stack.PushLayer(root + 1, root, 99);
    }
    struct Case {
        int32_t root, index;
    };
    // The base root gives -1 although FindLayerByRoot finds it, and 11 gives -1 because it is an
    // auxiliary number, not a root.
    for (const Case& c : {Case{10, 0}, Case{30, 2}, Case{kLayerNumberFirst, -1}, Case{11, -1}, Case{0, -1}}) {
        EXPECT_EQ(stack.FindLayerIndex(c.root), c.index) << c.root;
    }
}

}  // namespace
}  // namespace partsengine
