// The typed view getters of a part, a controller stack and the main scene,
// over the real control views; and whether a part's layer is the active one.
#include "parts/core/typed_views.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/combo_box_view.h"
#include "parts/controls/form_group_view.h"
#include "parts/controls/form_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/message_window_view.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/radio_button_box.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/spin_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/controls/user_component_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

// Gives each test a fresh global GUI engine with the real control views installed. TearDown drops
// the engine while the view factory is still in place, and clears the factory and the screen size
// after it.
class TypedViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
        InstallControlViews();
        SetGUIEngine(std::make_unique<CGUIEngine>());
    }
    void TearDown() override
    {
        SetGUIEngine(nullptr);
        SetControlViewFactory(nullptr);
        SetPartsScreenSize(0, 0);
    }
    // Goes through the global engine at each call, so it must not be used once a test has set that
    // engine to null.
    CGUIControllerStack& Stack() { return GetGUIEngine()->MainScene().Stack(); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
    // engine's whole life.
    partstest::CRecordingPartsScope sprites;
};

// One row of the getter table: a view type number with the two ways to reach that view, through a
// part and through a stack. Both functions return the base class, so getters of different view
// classes fit in one list.
struct SGetters {
    int32_t type;
    std::function<CGUIView*(CGUIComponent&)> ofPart;
    std::function<CGUIView*(CGUIControllerStack&, int32_t)> ofStack;
};

// View is deduced from both member pointers, so a row that pairs getters of two different view
// classes does not compile.
template <class View>
SGetters Getters(int32_t type, View* (CGUIComponent::*ofPart)(),
                 View* (CGUIControllerStack::*ofStack)(int32_t))
{
    // The lambdas convert the typed pointer to CGUIView*. A null pointer stays null in that
    // conversion, so the tests can still see a getter's refusal.
    return {type, [ofPart](CGUIComponent& p) -> CGUIView* { return (p.*ofPart)(); },
            [ofStack](CGUIControllerStack& s, int32_t n) -> CGUIView* { return (s.*ofStack)(n); }};
}

std::vector<SGetters> AllGetters()
{
    using C = CGUIComponent;
    using S = CGUIControllerStack;
    // The numbers are what GetViewType must report after the getter has run, so a new row needs
    // the type number of its view. The two scrollbar getters return the same class and are told
    // apart by 2 and 3 alone.
    return {Getters(0, &C::GetButtonView, &S::GetButtonView),
            Getters(1, &C::GetCheckBoxView, &S::GetCheckBoxView),
            Getters(2, &C::GetVerticalScrollbarView, &S::GetVerticalScrollbarView),
            Getters(3, &C::GetHorizontalScrollbarView, &S::GetHorizontalScrollbarView),
            Getters(4, &C::GetTextBoxView, &S::GetTextBoxView),
            Getters(5, &C::GetListBoxView, &S::GetListBoxView),
            Getters(6, &C::GetComboBoxView, &S::GetComboBoxView),
            Getters(7, &C::GetMultiTextBoxView, &S::GetMultiTextBoxView),
            Getters(8, &C::GetLayoutBoxView, &S::GetLayoutBoxView),
            Getters(9, &C::GetRadioButtonBoxView, &S::GetRadioButtonBoxView),
            Getters(10, &C::GetMessageWindowView, &S::GetMessageWindowView),
            Getters(11, &C::GetSpinBoxView, &S::GetSpinBoxView),
            Getters(12, &C::GetPanelView, &S::GetPanelView),
            Getters(13, &C::GetFormView, &S::GetFormView),
            Getters(14, &C::GetFormGroupView, &S::GetFormGroupView),
            Getters(15, &C::GetUserComponentView, &S::GetUserComponentView),
            Getters(16, &C::GetPartsView, &S::GetPartsView)};
}

// One part is taken through all 17 types in turn, so apart from the first row each getter also has
// to convert a part that already had another control's view.
TEST_F(TypedViewsTest, EachGetterMakesThePartItsTypeAndHandsOutItsView)
{
    // The reference is used across all the conversions, which works because the stack keeps the
    // part itself and only its view and type change.
    CGUIComponent& part = *Stack().GetComponent(10);
    for (const SGetters& g : AllGetters()) {
        SCOPED_TRACE(g.type);
        CGUIView* view = g.ofPart(part);
        ASSERT_NE(view, nullptr);
        // The getter must hand out the part's own current view, not a second one beside it.
        EXPECT_EQ(view, part.GetView());
        EXPECT_EQ(part.GetView()->GetViewType(), g.type);
        // Asked again, the same view: the type is kept, not made anew.
        EXPECT_EQ(g.ofPart(part), view);

        // The stack's getter makes the part first; none below 1.
        const int32_t number = 100 + g.type;
        // The numbers run from 100 to 116, clear of part 10, so this check proves that the part
        // found later was made by the stack's getter.
        EXPECT_FALSE(Stack().FindComponent(number));
        CGUIView* made = g.ofStack(Stack(), number);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, Stack().FindComponent(number)->GetView());
        // Part numbers start at 1: 0 and negative numbers give null.
        EXPECT_EQ(g.ofStack(Stack(), 0), nullptr);
        EXPECT_EQ(g.ofStack(Stack(), -5), nullptr);
    }
    // A plain part of a sprite kind is already a parts view: its kind stays.
    part.SetType(kSpriteKindText, 1);
    // A getter that set the type regardless would lose the text kind given just above, which the
    // next check would show.
    ASSERT_NE(part.GetPartsView(), nullptr);
    EXPECT_EQ(part.GetPartsType(1), kSpriteKindText);
}

// Both directions share one view class, so the difference is read from the part's type: 3 for the
// horizontal bar and 2 for the vertical one, as in the getter table.
TEST_F(TypedViewsTest, TheHorizontalBarIsHorizontalAndTheVerticalOneIsNot)
{
    CGUIScrollbarView* across = Stack().GetHorizontalScrollbarView(20);
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(Stack().FindComponent(20)->GetPartsType(1), 3);
    int32_t members = 0;
    // Counts the parts the bar is made of; the same count is taken from the vertical bar for
    // comparison.
    across->ForEachMember([&](CGUIComponent&) { ++members; });
    CGUIScrollbarView* down = Stack().GetVerticalScrollbarView(21);
    ASSERT_NE(down, nullptr);
    int32_t downMembers = 0;
    down->ForEachMember([&](CGUIComponent&) { ++downMembers; });
    EXPECT_EQ(members, downMembers) << "both bars have their buttons";
    // Needed beside the equality, which would also hold if neither bar had any members.
    EXPECT_GT(members, 0);
    // The same part asked as the other direction becomes that bar.
    EXPECT_NE(Stack().GetVerticalScrollbarView(20), nullptr);
    EXPECT_EQ(Stack().FindComponent(20)->GetPartsType(1), 2);
}

// Each getter here makes its part, numbers 30 to 37, in the main scene; the second scene must stay
// without them.
TEST_F(TypedViewsTest, TheMainSceneGettersWorkOnTheMainSceneOnly)
{
    EXPECT_NE(GetButtonViewOfMainScene(30), nullptr);
    EXPECT_NE(GetCheckBoxViewOfMainScene(31), nullptr);
    EXPECT_NE(GetTextBoxViewOfMainScene(32), nullptr);
    EXPECT_NE(GetListBoxViewOfMainScene(33), nullptr);
    EXPECT_NE(GetComboBoxViewOfMainScene(34), nullptr);
    EXPECT_NE(GetMultiTextBoxViewOfMainScene(35), nullptr);
    EXPECT_NE(GetSpinBoxViewOfMainScene(36), nullptr);
    EXPECT_NE(GetPartsViewOfMainScene(37), nullptr);
    for (int32_t n = 30; n <= 37; ++n) {
        EXPECT_TRUE(GetGUIEngine()->MainScene().HasComponent(n)) << n;
        EXPECT_FALSE(GetGUIEngine()->SecondScene().HasComponent(n)) << n;
    }
    EXPECT_EQ(GetButtonViewOfMainScene(0), nullptr);
    // With no engine there is no main scene, and the getters answer null even for numbers that had
    // a part a moment ago. TearDown then sets the engine to null once more, which has to be
    // harmless.
    SetGUIEngine(nullptr);
    EXPECT_EQ(GetButtonViewOfMainScene(30), nullptr);
    EXPECT_EQ(GetSpinBoxViewOfMainScene(36), nullptr);
}

TEST_F(TypedViewsTest, WithoutTheControlsAPartKeepsItsViewAndTheGetterAnswersNull)
{
    // The factory goes before part 40 is made, so there is nothing that could build a button view
    // for it.
    SetControlViewFactory(nullptr);
    CGUIComponent& part = *Stack().GetComponent(40);
    EXPECT_EQ(part.GetButtonView(), nullptr);
    // The refused change leaves the part with the kind it was created with, so it still counts as
    // a parts view below.
    EXPECT_EQ(part.GetPartsType(1), kSpriteKindCG);
    EXPECT_NE(part.GetPartsView(), nullptr);
}

// Walks through the three ways a layer is chosen: the top one by default, a stored active one, and
// the top one again once the stored one is cleared. Parts 50 and 51 sit in different layers, so at
// each step one must answer true and the other false.
TEST_F(TypedViewsTest, APartIsInTheActiveControllerWhenItsLayerIsTheActiveOrTopOne)
{
    CGUIControllerStack& stack = Stack();
    EXPECT_TRUE(stack.GetComponent(50)->IsInActiveController());
    EXPECT_EQ(stack.GetLayerCount(), 1) << "the part made the top layer to hang under";
    const int32_t lower = stack.GetRootNumberAt(0);
    const int32_t upper = stack.PushNewLayerAfter(lower);
    // Made after the push, so this part hangs under the new upper layer while part 50 stays in the
    // lower one.
    stack.GetComponent(51);
    // This part has no layer of its own, only part 51 as its owner, so its answer has to come from
    // the owner's layer.
    auto inner = std::make_shared<CGUIComponent>(0, &stack.Registry(), nullptr, stack.GetComponent(51).get());
    EXPECT_TRUE(stack.GetComponent(51)->IsInActiveController());
    EXPECT_TRUE(inner->IsInActiveController()) << "through its owner";
    EXPECT_FALSE(stack.GetComponent(50)->IsInActiveController());
    // A stored layer wins over the top one: part 50 becomes active although its layer lies below
    // that of part 51.
    stack.SetActiveLayer(stack.FindLayerByRoot(lower));
    EXPECT_TRUE(stack.GetComponent(50)->IsInActiveController());
    EXPECT_FALSE(stack.GetComponent(51)->IsInActiveController());
    // With none stored, the top layer counts.
    stack.SetActiveLayer(nullptr);
    EXPECT_TRUE(stack.GetComponent(51)->IsInActiveController());
    // The new layer sits at index 1, directly above the lower one at index 0, which confirms that
    // part 51 was in the top layer.
    EXPECT_EQ(stack.GetRootNumberAt(1), upper);
    // A part of no layer is in none.
    auto loose = std::make_shared<CGUIComponent>(60, nullptr, nullptr, nullptr);
    EXPECT_FALSE(loose->IsInActiveController());
}

}  // namespace
}  // namespace partsengine
