// A layer's focused part as the program sees it: functions 70 and 71 move and
// read a view's focus, the frame update (12) tracks it, function 18 names it,
// and the parts hear Focus and LostFocus once per move, whoever moved it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_events.h"
#include "parts/sprites/ll_parts.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {
namespace focustracking {

constexpr int kSetFocus = 70;
constexpr int kHasFocus = 71;
constexpr int kFocusedNumber = 18;
constexpr int kUpdate = 12;
constexpr int kRelease = 0;
constexpr int kAddChild = 171;
constexpr int kActiveRoot = 6;
constexpr int kPushLayer = 3;

// The focus events of the parts it observes, as (number, code), in order.
class CFocusLog : public partsengine::IEventObserver {
public:
    void OnEvent(partsengine::IEventSender* sender, partsengine::IEventArgs* args) override
    {
        const int32_t code = args->GetEventCode();
        if (code == partsengine::kEventFocus || code == partsengine::kEventLostFocus) {
            seen.emplace_back(partsengine::SenderPart(sender)->GetNumber(), code);
        }
    }
    std::vector<std::pair<int32_t, int32_t>> Take() { return std::exchange(seen, {}); }
    std::vector<std::pair<int32_t, int32_t>> seen;
};

using Events = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t kFocus = partsengine::kEventFocus;
constexpr int32_t kLost = partsengine::kEventLostFocus;

// Real low-level parts: hit areas to click.
class LayerFocusTracking : public PartsEngineTest {
protected:
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        partsengine::InstallLLPartsFactory();
    }
    void Frame() { Run(kUpdate, Int(16), Int(16), Bool(false), Float(1.0f), Float(1.0f)); }
    void Observe(int32_t number) { Engine().MainScene().GetComponent(number)->Subject().AddObserver(&log); }

    CFocusLog log;
};

TEST_F(LayerFocusTracking, TheProgramsFocusIsNamedAndSentAtTheNextUpdate)
{
    Observe(40);
    Observe(41);
    EXPECT_EQ(RunInt(kFocusedNumber), 0);
    Run(kSetFocus, Int(40));
    EXPECT_TRUE(BoolOf(Run(kHasFocus, Int(40))));
    EXPECT_EQ(RunInt(kFocusedNumber), 0) << "the layer learns of it at its update";
    EXPECT_TRUE(log.seen.empty()) << "the view's own change sends nothing";
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 40);
    EXPECT_EQ(log.Take(), (Events{{40, kFocus}}));
    Frame();
    EXPECT_TRUE(log.seen.empty()) << "an unchanged focus is not sent again";

    Run(kSetFocus, Int(41));
    EXPECT_FALSE(BoolOf(Run(kHasFocus, Int(40))));
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 41);
    EXPECT_EQ(log.Take(), (Events{{40, kLost}, {41, kFocus}}));
    Frame();
    EXPECT_TRUE(log.seen.empty());

    // The program's messages carry the same events.
    auto& queue = Engine().MainScene().Messages().Queue();
    int focus = 0;
    int lost = 0;
    for (const auto& message : queue) {
        focus += message.code == kFocus ? 1 : 0;
        lost += message.code == kLost ? 1 : 0;
    }
    EXPECT_EQ(focus, 2);
    EXPECT_EQ(lost, 1);
}

TEST_F(LayerFocusTracking, TheFirstFocusedPartFromTheRootDownWins)
{
    // Both views have the focus (a second layer's input could leave it so);
    // the parent comes first from the root.
    Run(kAddChild, Int(50), Int(51));
    Observe(50);
    Observe(51);
    Engine().MainScene().GetComponent(51)->GetView()->SetFocus(true);
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 51);
    Engine().MainScene().GetComponent(50)->GetView()->SetFocus(true);
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 50);
    EXPECT_EQ(log.Take(), (Events{{51, kFocus}, {51, kLost}, {50, kFocus}}));
}

TEST_F(LayerFocusTracking, ADeletedOrMovedFocusedPartIsForgotten)
{
    Observe(41);
    Run(kSetFocus, Int(40));
    Frame();
    ASSERT_EQ(RunInt(kFocusedNumber), 40);
    Run(kRelease, Int(40));
    EXPECT_EQ(RunInt(kFocusedNumber), 0);
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 0);

    // A focused part moved within its layer loses the focus with the move,
    // once, and is not given it back by the next update.
    Run(kSetFocus, Int(41));
    Frame();
    ASSERT_EQ(log.Take(), (Events{{41, kFocus}}));
    Run(kAddChild, Int(42), Int(41));
    EXPECT_EQ(RunInt(kFocusedNumber), 0);
    EXPECT_FALSE(BoolOf(Run(kHasFocus, Int(41))));
    EXPECT_EQ(log.Take(), (Events{{41, kLost}}));
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 0);
    EXPECT_TRUE(log.seen.empty());
}

// Focus the player's clicks move and focus the program moves reach the parts
// the same way: once per move, at the update that sees it.
TEST_F(LayerFocusTracking, ClicksAndTheProgramMoveTheFocusAlike)
{
    partsengine::testing::CFakePartsInput input;
    input.x = 600;
    input.y = 600;
    for (const int32_t number : {60, 61}) {
        Run(725, Int(number), Int(50), Int(50), Int(1));
        Run(78, Int(number), Float(100.0f * static_cast<float>(number - 59)), Float(100.0f));
        Run(179, Int(number), Bool(true));
        Observe(number);
    }
    Run(14);
    Frame();
    const auto click = [&](int32_t x) {
        input.x = x;
        input.y = 120;
        Frame();
        input.keys.insert(1);
        Frame();
        input.keys.erase(1);
        Frame();
    };
    click(120);
    EXPECT_EQ(RunInt(kFocusedNumber), 60);
    EXPECT_EQ(log.Take(), (Events{{60, kFocus}}));
    click(220);
    EXPECT_EQ(RunInt(kFocusedNumber), 61);
    EXPECT_EQ(log.Take(), (Events{{60, kLost}, {61, kFocus}}));
    Run(kSetFocus, Int(60));
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 60);
    EXPECT_EQ(log.Take(), (Events{{61, kLost}, {60, kFocus}}));
}

// A layer's root is a part like the others for function 70: the layer's flags
// are cleared and the root is focused, named and sent its Focus. A root of a
// layer below the active one is focused within its own layer.
TEST_F(LayerFocusTracking, TheProgramFocusesALayerRoot)
{
    Observe(40);
    Run(kSetFocus, Int(40));
    Frame();
    ASSERT_EQ(log.Take(), (Events{{40, kFocus}}));
    const int32_t root = RunInt(kActiveRoot);
    Observe(root);

    Run(kSetFocus, Int(root));
    EXPECT_TRUE(BoolOf(Run(kHasFocus, Int(root))));
    EXPECT_FALSE(BoolOf(Run(kHasFocus, Int(40)))) << "the layer's other flags are cleared";
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), root);
    EXPECT_EQ(log.Take(), (Events{{40, kLost}, {root, kFocus}}));

    // Back to a part of the layer: the root gives the focus up again.
    Run(kSetFocus, Int(40));
    Frame();
    EXPECT_EQ(RunInt(kFocusedNumber), 40);
    EXPECT_EQ(log.Take(), (Events{{root, kLost}, {40, kFocus}}));

    // The lower layer's root: the upper layer's focus stays.
    const int32_t upper = RunInt(kPushLayer, Int(root));
    ASSERT_NE(upper, root);
    Run(kSetFocus, Int(41));
    Run(kSetFocus, Int(root));
    EXPECT_TRUE(BoolOf(Run(kHasFocus, Int(41))));
    EXPECT_TRUE(BoolOf(Run(kHasFocus, Int(root))));
    EXPECT_FALSE(BoolOf(Run(kHasFocus, Int(40))));
}

}  // namespace focustracking
}  // namespace
}  // namespace partslibtest
