// The scroll bar functions over a real engine with the control views: the
// vertical set and its horizontal twin 39 numbers further on.
#include <gtest/gtest.h>

#include <string>

#include "parts/controls/gui_control_view.h"
#include "parts/controls/scrollbar_view.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

constexpr int kVertical = 267;
constexpr int kHorizontal = 306;

class PartsEngineScrollbars : public PartsEngineTest, public ::testing::WithParamInterface<int> {
protected:
    // The function that does for this direction what vertical function `vertical` does.
    int F(int vertical) const { return vertical - kVertical + GetParam(); }
    int Type() const
    {
        return GetParam() == kVertical ? partsengine::kControlVScrollbar : partsengine::kControlHScrollbar;
    }

    partsengine::CGUIScrollbarView* Bar(int number)
    {
        const auto part = Engine().MainScene().FindComponent(number);
        return part ? dynamic_cast<partsengine::CGUIScrollbarView*>(part->GetView()) : nullptr;
    }
};

TEST_P(PartsEngineScrollbars, TheSizeGoesAcrossAndAlongByDirection)
{
    // (20, 300) on a vertical bar and (300, 20) on a horizontal one: 20 across, 300 along.
    if (GetParam() == kVertical) {
        Run(F(267), Int(5), Int(20), Int(300));
    } else {
        Run(F(267), Int(5), Int(300), Int(20));
    }
    auto* bar = Bar(5);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetViewType(), Type());
    EXPECT_EQ(bar->Model().width, 20);
    EXPECT_EQ(bar->Model().length, 300);
    // The same size again leaves the changed flag clear; one new side sets it.
    bar->Model().changed = false;
    Run(F(267), Int(5), Int(GetParam() == kVertical ? 20 : 300), Int(GetParam() == kVertical ? 300 : 20));
    EXPECT_FALSE(bar->Model().changed);
    Run(F(267), Int(5), Int(21), Int(21));
    EXPECT_TRUE(bar->Model().changed);
    EXPECT_EQ(bar->Model().width, 21);
    EXPECT_EQ(bar->Model().length, 21);

    Run(F(268), Int(5), Int(7));
    Run(F(269), Int(5), Int(-9));
    EXPECT_EQ(RunInt(F(270), Int(5)), 7);
    EXPECT_EQ(RunInt(F(271), Int(5)), -9);
}

TEST_P(PartsEngineScrollbars, ABarOfTheOtherDirectionStartsAgain)
{
    const int other = GetParam() == kVertical ? kHorizontal : kVertical;
    Run(other - kVertical + 268, Int(5), Int(3));
    Run(other - kVertical + 282, Int(5), String("bar"));
    Run(F(268 + 4), Int(5), Int(100));  // the total, through this direction's function
    auto* bar = Bar(5);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetViewType(), Type());
    EXPECT_EQ(RunInt(F(270), Int(5)), 24) << "a new model's previous size";
    EXPECT_EQ(TextOf(Run(F(283), Int(5))), "");
}

struct SRangeCase {
    int total;
    int visible;
    int position;
    // Applied last: 0 total, 1 visible.
    int which;
    int value;
    int expectedPosition;
    float expectedRate;
};

TEST_P(PartsEngineScrollbars, ANewTotalOrVisibleAmountRefitsThePosition)
{
    const SRangeCase cases[] = {
        {100, 10, 90, 1, 20, 80, 1.0f},    // the range shrinks under the position
        {100, 10, 45, 0, 190, 45, 0.25f},  // the position stays, the rate follows
        {100, 10, 90, 0, 5, 0, 1.0f},      // nothing left to scroll
        {100, 10, 90, 1, 10, 90, 1.0f},    // an equal value changes nothing
    };
    for (const SRangeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.total << "/" << c.visible << "/" << c.position);
        Run(F(272), Int(5), Int(c.total));
        Run(F(273), Int(5), Int(c.visible));
        Run(F(274), Int(5), Int(c.position));
        ASSERT_EQ(RunInt(F(279), Int(5)), c.position);
        Bar(5)->Model().changed = false;
        Run(F(c.which == 0 ? 272 : 273), Int(5), Int(c.value));
        EXPECT_EQ(RunInt(F(279), Int(5)), c.expectedPosition);
        EXPECT_FLOAT_EQ(FloatOf(Run(F(280), Int(5))), c.expectedRate);
        const bool equal = c.value == (c.which == 0 ? c.total : c.visible);
        EXPECT_EQ(Bar(5)->Model().changed, !equal);
    }
}

TEST_P(PartsEngineScrollbars, PositionAndRateAreClampedAndDeriveEachOther)
{
    Run(F(272), Int(5), Int(110));
    Run(F(273), Int(5), Int(10));
    Run(F(274), Int(5), Int(1000));
    EXPECT_EQ(RunInt(F(279), Int(5)), 100) << "above the range: the range";
    EXPECT_FLOAT_EQ(FloatOf(Run(F(280), Int(5))), 1.0f);
    Run(F(274), Int(5), Int(-20));
    EXPECT_EQ(RunInt(F(279), Int(5)), 0);
    Run(F(275), Int(5), Float(0.25f));
    EXPECT_EQ(RunInt(F(279), Int(5)), 25);
    EXPECT_FLOAT_EQ(FloatOf(Run(F(280), Int(5))), 0.25f);
    Run(F(275), Int(5), Float(7.0f));
    EXPECT_EQ(RunInt(F(279), Int(5)), 100);
    EXPECT_FLOAT_EQ(FloatOf(Run(F(280), Int(5))), 1.0f);
    // An int where the rate is declared is converted by the reader.
    Run(F(275), Int(5), Int(0));
    EXPECT_EQ(RunInt(F(279), Int(5)), 0);
}

TEST_P(PartsEngineScrollbars, TheClickStepIsNotAChangeOfTheLook)
{
    Run(F(276), Int(5), Int(1));
    Bar(5)->Model().changed = false;
    Run(F(276), Int(5), Int(12));
    EXPECT_EQ(RunInt(F(281), Int(5)), 12);
    EXPECT_FALSE(Bar(5)->Model().changed);
}

TEST_P(PartsEngineScrollbars, NamesComeBackAsStoredAndAnEqualNameChangesNothing)
{
    for (int set = 282; set <= 300; set += 2) {
        SCOPED_TRACE(set);
        const std::string name = "name" + std::to_string(set);
        Run(F(set), Int(5), String(name));
        EXPECT_EQ(TextOf(Run(F(set + 1), Int(5))), name);
        Bar(5)->Model().changed = false;
        Run(F(set), Int(5), String(name));
        EXPECT_FALSE(Bar(5)->Model().changed);
    }
    // Each name went to its own field.
    EXPECT_EQ(Bar(5)->Model().cgName, "name282");
    EXPECT_EQ(Bar(5)->Model().overwriteBackgroundCGName, "name290");
    EXPECT_EQ(Bar(5)->Model().flatName, "name292");
    EXPECT_EQ(Bar(5)->Model().overwriteBackgroundFlatName, "name300");
}

// The amount in use is the linked part's length along the bar as soon as the
// link is set, before the view copies it; a link to no part is the stored amount.
TEST_P(PartsEngineScrollbars, ALinkedPartsLengthIsTheAmountInUse)
{
    Run(211, Int(40), Int(GetParam() == kVertical ? 30 : 400), Int(GetParam() == kVertical ? 400 : 30));
    Run(F(272), Int(5), Int(100));
    Run(F(273), Int(5), Int(10));
    Run(F(302), Int(5), Int(40));
    EXPECT_EQ(RunInt(F(304), Int(5)), 40);
    EXPECT_EQ(RunInt(F(277), Int(5)), 400);
    EXPECT_EQ(Bar(5)->Model().total, 100) << "the getter stores nothing";
    EXPECT_EQ(RunInt(F(278), Int(5)), 10);

    Run(F(303), Int(5), Int(41));
    EXPECT_EQ(RunInt(F(305), Int(5)), 41);
    EXPECT_EQ(RunInt(F(278), Int(5)), 10) << "no part 41: the stored amount";
    EXPECT_FALSE(Engine().MainScene().FindComponent(41)) << "the getter makes no part";

    Bar(5)->Model().changed = false;
    Run(F(302), Int(5), Int(40));
    EXPECT_FALSE(Bar(5)->Model().changed);
    Run(F(302), Int(5), Int(0));
    EXPECT_TRUE(Bar(5)->Model().changed);
    EXPECT_EQ(RunInt(F(277), Int(5)), 100);
}

INSTANTIATE_TEST_SUITE_P(Directions, PartsEngineScrollbars, ::testing::Values(kVertical, kHorizontal),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kVertical ? std::string("Vertical")
                                                            : std::string("Horizontal");
                         });

}  // namespace
}  // namespace partslibtest
