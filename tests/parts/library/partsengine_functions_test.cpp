// The engine, layer, message and any-part functions over a real engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parts/core/gui_controller.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/gui_parts_view.h"
#include "partsengine_fixture.h"
#include "platform/debug_console.h"

namespace partslibtest {
namespace {

using PartsEngineLayers = PartsEngineTest;

TEST_F(PartsEngineLayers, AFullListGivesNoRootAndKeepsNoNumbers)
{
    const int32_t first = RunInt(3, Int(0));
    ASSERT_GT(first, 0);
    // Starts from the current count, so the loop fills the list exactly, however many layers the
    // first push left.
    for (int i = Stack().GetLayerCount(); i < partsengine::kMaxLayers; ++i) {
        ASSERT_GT(RunInt(3, Int(0)), 0);
    }
    // Taking a number and giving it back shows which one comes next. Had the refused push kept a
    // number, the last allocation would give a different one.
    const int32_t taken = Stack().Registry().LayerNumbers().Allocate();
    Stack().Registry().LayerNumbers().Free(taken);
    EXPECT_EQ(RunInt(3, Int(0)), 0);
    EXPECT_EQ(RunInt(10), partsengine::kMaxLayers);
    // The refused push gave its two numbers back.
    EXPECT_EQ(Stack().Registry().LayerNumbers().Allocate(), taken);
}

TEST_F(PartsEngineLayers, MovesAndLookupsClampTheirIndex)
{
    const int32_t a = RunInt(3, Int(0));
    const int32_t b = RunInt(3, Int(a));
    const int32_t c = RunInt(3, Int(b));
    ASSERT_EQ(RunInt(10), 3);
    // The order is a, b, c. Index 99 is clamped to 2, the end of the list, and -5 below to 0,
    // which restores the first order.
    Run(7, Int(a), Int(99));
    EXPECT_EQ(RunInt(8, Int(a)), 2);
    Run(7, Int(a), Int(-5));
    EXPECT_EQ(RunInt(8, Int(a)), 0);
    // A number that is no layer's root has no index and gives -1.
    EXPECT_EQ(RunInt(8, Int(12345)), -1);
    Run(5, Int(b));
    // For function 9, -1 is not clamped to 0, which would give a: it means the active layer, here
    // b. 99 is clamped to the last layer, c.
    EXPECT_EQ(RunInt(9, Int(-1)), b);
    EXPECT_EQ(RunInt(9, Int(99)), c);
    EXPECT_EQ(RunInt(6), b);
}

TEST_F(PartsEngineLayers, PopCollectsThePartsAndKeepsTheLastLayer)
{
    const int32_t a = RunInt(3, Int(0));
    int page = -1;
    // Layer a is the only one, so the pop is refused and the array keeps the 9 it came with.
    Run(4, IntArray(page, {9}), Int(a));
    EXPECT_EQ(RunInt(10), 1);
    EXPECT_EQ(ArrayValues(page), std::vector<int32_t>{9});
    const int32_t b = RunInt(3, Int(a));
    Run(66, Int(20), Int(1), Int(2));  // made under the active layer b
    // Makes part 21 as a child of 20, so the collected list has to reach below the layer's direct
    // children.
    Run(171, Int(20), Int(21));
    // The numbers are listed parent before child, and b's own root is not among them.
    Run(4, IntArray(page, {}), Int(b));
    EXPECT_EQ(ArrayValues(page), (std::vector<int32_t>{20, 21}));
    EXPECT_EQ(RunInt(10), 1);
}

TEST_F(PartsEngineLayers, InputNestingNeverGoesBelowZero)
{
    RunInt(3, Int(0));
    Run(14);
    Run(14);
    EXPECT_EQ(Stack().GetInputStartCount(), 2);
    EXPECT_TRUE(Stack().GetLayer(0)->GetInput()->IsStarted());
    // One of two starts is still open, so the layer's input keeps running until the second stop.
    Run(15);
    EXPECT_TRUE(Stack().GetLayer(0)->GetInput()->IsStarted());
    Run(15);
    // One stop too many: the count goes 2, 1, 0 and stays at 0.
    Run(15);
    EXPECT_EQ(Stack().GetInputStartCount(), 0);
    EXPECT_FALSE(Stack().GetLayer(0)->GetInput()->IsStarted());
    // This start brings the count to 1. Had the extra stop left it at -1, it would only reach 0
    // and the layer pushed next would not start.
    Run(14);
    // A layer pushed while input is nested starts at once.
    const int32_t root = RunInt(3, Int(0));
    EXPECT_TRUE(Stack().FindLayerByRoot(root)->GetInput()->IsStarted());
}

TEST_F(PartsEngineLayers, InputEnabledFlagChangesOnlyOnADifferentValue)
{
    // Input is enabled in a new engine. Function 16 sets the given value and does not toggle, so a
    // second false leaves it false.
    EXPECT_TRUE(BoolOf(Run(17)));
    Run(16, Bool(false));
    EXPECT_FALSE(BoolOf(Run(17)));
    Run(16, Bool(false));
    EXPECT_FALSE(BoolOf(Run(17)));
    Run(16, Bool(true));
    EXPECT_TRUE(BoolOf(Run(17)));
}

TEST_F(PartsEngineLayers, ALayersOwnPartIsNotDeleted)
{
    const int32_t root = RunInt(3, Int(0));
    std::vector<std::string> lines;
    // The sink holds a reference to the local list, so it must be removed before the test ends.
    // That happens ahead of the ASSERT below, which could leave the test early.
    platform::SetDebuggerTextSink([&](std::string_view text) { lines.emplace_back(text); });
    Run(0, Int(root));
    platform::SetDebuggerTextSink({});
    // The root is still there; the refusal shows only as a debugger line that names its number.
    EXPECT_TRUE(BoolOf(Run(2, Int(root))));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(std::to_string(root)), std::string::npos);
}

TEST_F(PartsEngineLayers, ReleaseFreesTheProgramsNumber)
{
    // Function 1 only reserves a number, out of a range of 1,000,000; the part itself appears with
    // the first call that uses the number, here 79.
    const int32_t number = RunInt(1);
    ASSERT_GE(number, 1000010000);
    ASSERT_LT(number, 1001010000);
    EXPECT_FALSE(BoolOf(Run(2, Int(number))));
    Run(79, Int(number), Int(3));
    EXPECT_TRUE(BoolOf(Run(2, Int(number))));
    Run(0, Int(number));
    EXPECT_FALSE(BoolOf(Run(2, Int(number))));
    // Deleting the part also released its number, so the next request gets the same one.
    EXPECT_EQ(RunInt(1), number);
}

using PartsEngineMessages = PartsEngineTest;

TEST_F(PartsEngineMessages, AnEmptyQueueAnswersItsDefaults)
{
    // Function 58 answers the number of the part that sent the current message, so 0 means there
    // is none. The tags and the code use -1 instead.
    EXPECT_EQ(RunInt(58), 0);
    EXPECT_EQ(RunInt(59), -1);
    EXPECT_EQ(RunInt(60), -1);
    EXPECT_EQ(RunInt(61), -1);
    EXPECT_EQ(RunInt(62, Int(-1)), 0);
    EXPECT_EQ(TextOf(Run(65, Int(0))), "");
}

TEST_F(PartsEngineMessages, APartsMessagesComeFirstAndTagsAreCopied)
{
    Run(66, Int(4), Int(40), Int(41));
    EXPECT_EQ(RunInt(67, Int(4)), 40);
    // Unlike many getters, function 67 makes no part: a missing one answers -1 and stays missing.
    EXPECT_EQ(RunInt(67, Int(8)), -1);
    EXPECT_FALSE(BoolOf(Run(2, Int(8))));
    partsengine::CGUIMessageList& messages = Engine().MainScene().Messages();
    // Posts the messages straight into the list, with codes 3, 5 and 6; the middle one has no
    // sender.
    messages.OnEvent(Engine().MainScene().FindComponent(4).get(), 3, {});
    messages.OnEvent(nullptr, 5, {});
    messages.OnEvent(Engine().MainScene().FindComponent(4).get(), 6, {});
    EXPECT_EQ(RunInt(61), 3);
    // The current message carries the two tags given to part 4 by function 66.
    EXPECT_EQ(RunInt(59), 40);
    EXPECT_EQ(RunInt(60), 41);
    // Drops the message with code 3, so 5 is current. Function 57 then asks for part 4, and 6
    // becomes current although 5 came before it.
    Run(56);
    EXPECT_EQ(RunInt(61), 5);
    Run(57, Int(4));
    EXPECT_EQ(RunInt(61), 6);
    EXPECT_EQ(RunInt(58), 4);
    // Clears the list, so function 58 is back at its default.
    Run(55);
    EXPECT_EQ(RunInt(58), 0);
}

using PartsEngineAnyPart = PartsEngineTest;

TEST_F(PartsEngineAnyPart, ScreenCornersFollowTheOriginMode)
{
    Run(78, Int(5), Float(200.0f), Float(100.0f));
    partsengine::CGUIComponent& part = *Engine().MainScene().FindComponent(5);
    // The cast holds because the fixture's recording sprites supply the low-level parts. The
    // sprite gets its size by hand, so no picture has to be loaded.
    auto* sprite =
        static_cast<partstest::CRecordingLLParts*>(part.GetPartsView()->GetLLParts().Get())->Sprite(1);
    sprite->hasSprite = true;
    sprite->width = 101;
    sprite->height = 41;
    struct Row {
        int mode;
        float left;
        float top;
    };
    // Halves are taken in integer division.
    for (const Row& row :
         std::vector<Row>{{1, 200, 100}, {5, 150, 80}, {9, 99, 59}, {3, 99, 100}, {7, 200, 59}}) {
        // The part stands at (200, 100) with a size of 101 by 41. Mode 5 centres it: 200 - 101 / 2
        // = 150 and 100 - 41 / 2 = 80. Mode 9 takes off the full size, giving 99 and 59; modes 3
        // and 7 do so on one axis only.
        SCOPED_TRACE(row.mode);
        Run(96, Int(5), Int(row.mode));
        // The corners come from the placement of the last update.
        Run(12, Int(16), Int(16), Bool(true), Float(1.0f), Float(1.0f));
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(Int(5));
        for (int i = 0; i < 8; ++i) {
            frame.push_back(Ref(typecode::kRefFloat, i));
        }
        frame.push_back(Int(1));
        RunFrame(88, std::move(frame));
        // The corners come as x and y pairs: top left, top right, bottom left, bottom right.
        const std::vector<float> expected = {row.left, row.top,      row.left + 101, row.top,
                                             row.left, row.top + 41, row.left + 101, row.top + 41};
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(SlotFloat(i), expected[static_cast<std::size_t>(i)], 0.01f) << i;
        }
        EXPECT_NEAR(FloatOf(Run(90, Int(5), Int(1))), row.left, 0.01f);
        EXPECT_NEAR(FloatOf(Run(91, Int(5), Int(1))), row.top, 0.01f);
        // Function 88 has just left the same top left corner in these slots; without clearing
        // them, a function 89 that wrote nothing would still pass.
        Slot(0) = Slot(1) = 0;
        Run(89, Int(5), Ref(typecode::kRefFloat, 0), Ref(typecode::kRefFloat, 1), Int(1));
        EXPECT_NEAR(SlotFloat(0), row.left, 0.01f);
        EXPECT_NEAR(SlotFloat(1), row.top, 0.01f);
    }
}

TEST_F(PartsEngineAnyPart, AGetterMakesThePartAndNumberZeroMakesNone)
{
    EXPECT_FLOAT_EQ(FloatOf(Run(80, Int(50))), 0.0f);
    EXPECT_TRUE(BoolOf(Run(2, Int(50))));
    // For number 0 each function has its own default. Function 175 answers 0 here, but -1 when a
    // real parent lacks the child.
    EXPECT_EQ(RunInt(97, Int(0)), 1);
    EXPECT_EQ(RunInt(162, Int(0)), 1);
    EXPECT_EQ(RunInt(75, Int(0), Int(1)), -1);
    EXPECT_EQ(RunInt(175, Int(0), Int(3)), 0);
}

TEST_F(PartsEngineAnyPart, TheClipAreaTurnsOnOnlyForNewValues)
{
    Run(135, Int(5), Int(1), Int(2), Int(3), Int(4));
    EXPECT_TRUE(BoolOf(Run(134, Int(5))));
    // Turned off by hand, the clip area stays off when the same four values are set again; one new
    // value, 4 to 5, turns it back on.
    Run(133, Int(5), Bool(false));
    Run(135, Int(5), Int(1), Int(2), Int(3), Int(4));
    EXPECT_FALSE(BoolOf(Run(134, Int(5))));
    Run(135, Int(5), Int(1), Int(2), Int(3), Int(5));
    EXPECT_TRUE(BoolOf(Run(134, Int(5))));
    EXPECT_EQ(RunInt(139, Int(5)), 5);
}

TEST_F(PartsEngineAnyPart, ChildrenAreInsertedMovedAndReleased)
{
    Run(171, Int(10), Int(11));
    Run(171, Int(10), Int(12));
    // Index -3 is clamped to 0, so the children become 13, 11, 12.
    Run(172, Int(10), Int(13), Int(-3));
    EXPECT_EQ(RunInt(176, Int(10), Int(0)), 13);
    // Part 11 is already a child, so it is moved, not added: index 99 puts it last, giving 13, 12,
    // 11, and the count stays at 3.
    Run(172, Int(10), Int(11), Int(99));
    EXPECT_EQ(RunInt(176, Int(10), Int(2)), 11);
    EXPECT_EQ(RunInt(175, Int(10), Int(99)), -1);
    EXPECT_EQ(RunInt(174, Int(10)), 3);
    EXPECT_EQ(RunInt(168, Int(12)), 10);
    Run(173, Int(10), Int(12));
    EXPECT_FALSE(BoolOf(Run(169, Int(10), Int(12))));
    EXPECT_NE(RunInt(168, Int(12)), 10);
    // Two children are left, so index 7 is past the end and gives 0.
    EXPECT_EQ(RunInt(176, Int(10), Int(7)), 0);
}

TEST_F(PartsEngineAnyPart, ACycleIsRefusedWithItsMessage)
{
    Run(171, Int(1), Int(2));
    Run(171, Int(2), Int(3));
    // Part 1 is already above 3 through 2, so it cannot go under 3. Both parents stay as they were
    // and a notice is raised.
    Run(171, Int(3), Int(1));
    EXPECT_EQ(RunInt(168, Int(3)), 2);
    EXPECT_NE(RunInt(168, Int(1)), 3);
    ASSERT_FALSE(notices.empty());
    // Number 0 is no child: nothing is added and part 1 keeps its one child.
    Run(171, Int(1), Int(0));
    EXPECT_EQ(RunInt(174, Int(1)), 1);
}

TEST_F(PartsEngineAnyPart, ParentZeroMovesThePartToTheEndOfItsLayerRoot)
{
    Run(79, Int(30), Int(0));
    // A second part, so that moving 30 to the end can be told from leaving it in place.
    Run(79, Int(31), Int(0));
    const int32_t root = RunInt(168, Int(30));
    ASSERT_GT(root, 0);
    Run(167, Int(30), Int(0));
    EXPECT_EQ(RunInt(168, Int(30)), root);
    // The last index is one less than the number of children.
    EXPECT_EQ(RunInt(175, Int(root), Int(30)), RunInt(174, Int(root)) - 1);
}

TEST_F(PartsEngineAnyPart, SoundNamesOutsideTheFourSlotsAreIgnored)
{
    // The slots are 0 to 3. A name for slot 4 is dropped, and reading slot 4 or -1 gives an empty
    // text.
    Run(195, Int(6), String("click"), Int(3));
    Run(195, Int(6), String("lost"), Int(4));
    EXPECT_EQ(TextOf(Run(196, Int(6), Int(3))), "click");
    EXPECT_EQ(TextOf(Run(196, Int(6), Int(4))), "");
    EXPECT_EQ(TextOf(Run(196, Int(6), Int(-1))), "");
}

TEST_F(PartsEngineAnyPart, TheLabelIsKeptOnlyInDevelopmentMode)
{
    // Nothing here turns development mode on, so the label is dropped and reads back empty.
    Run(181, Int(6), String("label"));
    EXPECT_EQ(TextOf(Run(182, Int(6))), "");
}

}  // namespace
}  // namespace partslibtest
