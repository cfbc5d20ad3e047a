/*
 * Checks the panel control by what it would draw: a test makes a panel, changes its model, runs a
 * frame and then compares the construction steps recorded in slot 1 of the panel's member with a
 * list written out by hand. The frame has to come between the change and the look at the member,
 * because the image is built and the owner's settings are taken over there. The remaining tests
 * need no picture and cover growth by anchors and the saved, dumped and definition forms of the
 * model.
 */
#include "parts/controls/panel_view.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"

namespace partsengine {
namespace {

class Panel : public ControlsTest {
protected:
    CGUIPanelView& MakePanel(int32_t number = 5) { return MakeControl<CGUIPanelView>(number, kControlPanel); }
};

TEST_F(Panel, ADefaultPanelIsAnOpaqueLightGreyRectangle)
{
    auto& panel = MakePanel();
    Frame(Part(5));
    CConstructionSprite* sprite = SlotConstruction(*panel.GetMember(), 1);
    ASSERT_NE(sprite, nullptr);
    CConstructionSprite expected(nullptr);
    expected.AddCreateSurface(200, 200);
    expected.AddFillWithAlpha(200, 200, 220, 220, 220, 255);
    EXPECT_EQ(sprite->GetSteps(), expected.GetSteps());
    EXPECT_EQ(sprite->Width(), 200);
    EXPECT_EQ(panel.GetWidth(3), 200);
}

// The four numbers are bands at the top, bottom, left and right, and zero adds no step. A band is
// cut to the panel: 80 becomes 50 on a panel 50 high. The bottom and right bands start at size
// minus band, so 10 gives 40. A negative band is not cut, hence 50 + 3 = 53, and INT32_MIN would
// start beyond int and is held at INT32_MAX.
TEST_F(Panel, AlphaBandsClippedToTheSizeInTheirOrder)
{
    struct SCase {
        int32_t bands[4];
        std::vector<CConstructionProcess> steps;
    };
    const SCase cases[] = {
        {{20, 0, 0, 0}, {CConstructionProcess::AlphaGradationV(0, 100, 20, 0, 128)}},
        {{80, 0, 0, 0}, {CConstructionProcess::AlphaGradationV(0, 100, 50, 0, 128)}},
        {{0, 10, 0, 0}, {CConstructionProcess::AlphaGradationV(40, 100, 10, 128, 0)}},
        {{0, 0, 30, 0}, {CConstructionProcess::AlphaGradationH(0, 30, 50, 0, 128)}},
        {{0, 0, 0, 200}, {CConstructionProcess::AlphaGradationH(0, 100, 50, 128, 0)}},
        {{5, 6, 7, 8},
         {CConstructionProcess::AlphaGradationV(0, 100, 5, 0, 128),
          CConstructionProcess::AlphaGradationV(44, 100, 6, 128, 0),
          CConstructionProcess::AlphaGradationH(0, 7, 50, 0, 128),
          CConstructionProcess::AlphaGradationH(92, 8, 50, 128, 0)}},
        {{0, -3, 0, 0}, {CConstructionProcess::AlphaGradationV(53, 100, -3, 128, 0)}},
        {{0, INT32_MIN, 0, 0}, {CConstructionProcess::AlphaGradationV(INT32_MAX, 100, INT32_MIN, 128, 0)}},
    };
    // Each case gets a panel of its own, so no steps left by the case before can be mistaken for
    // its result.
    int32_t number = 10;
    for (const SCase& c : cases) {
        auto& panel = MakePanel(number++);
        panel.SetSize(100, 50);
        panel.SetColor(1, 2, 3, 128);
        std::copy(c.bands, c.bands + 4, panel.Model().gradation);
        Frame(panel.GetOwnerComponent());
        CConstructionSprite* sprite = SlotConstruction(*panel.GetMember(), 1);
        ASSERT_NE(sprite, nullptr);
        CConstructionProcessList expected;
        expected.Add(CConstructionProcess::CreateSurface(100, 50));
        expected.Add(CConstructionProcess::FillWithAlpha(100, 50, 1, 2, 3, 128));
        for (const CConstructionProcess& step : c.steps) {
            expected.Add(step);
        }
        EXPECT_EQ(sprite->GetSteps(), expected)
            << c.bands[0] << " " << c.bands[1] << " " << c.bands[2] << " " << c.bands[3];
    }
}

TEST_F(Panel, NoSizeKeepsThePreviousImageAndAnEqualColourDoesNotRebuild)
{
    auto& panel = MakePanel();
    Frame(Part(5));
    panel.SetColor(220, 220, 220, 255);
    EXPECT_FALSE(panel.Model().IsChanged());
    // A width of 0 leaves nothing to build, so the image of the first frame, 200 wide, has to stay
    // in the slot.
    panel.SetSize(0, 40);
    Frame(Part(5));
    CConstructionSprite* sprite = SlotConstruction(*panel.GetMember(), 1);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Width(), 200) << "the previous image";
}

TEST_F(Panel, TheMemberTakesTheOwnersInputSettingsAndSounds)
{
    auto& panel = MakePanel();
    CGUIModel& owner = Part(5).Model();
    owner.clickAllowed = true;
    owner.pixelHitTest = true;
    owner.soundNames[3] = "click";
    // With this origin mode the member of a panel 200 wide is placed half its width to the left,
    // at -100.
    owner.originMode = 5;
    Frame(Part(5));
    const CGUIModel& member = panel.GetMember()->Model();
    EXPECT_TRUE(member.clickAllowed);
    EXPECT_TRUE(member.pixelHitTest);
    EXPECT_EQ(member.soundNames[3], "click");
    EXPECT_EQ(member.posX, -100.0f);
    EXPECT_EQ(panel.GetPartsView(), panel.GetMember()->GetPartsView());
}

TEST_F(Panel, AGrowingPanelGrowsItsChildrenOnlyThroughTheirAnchors)
{
    auto& panel = MakePanel();
    for (bool& anchored : Part(5).Model().anchor) {
        anchored = true;
    }
    // The last two arguments are the growth: 200 + 30 and 200 + 20, taken because all anchors are
    // set.
    Part(5).Update(16, 16, SPartsDrawState(), 30, 20);
    EXPECT_EQ(panel.Model().width, 230);
    EXPECT_EQ(panel.Model().height, 220);
}

TEST_F(Panel, SavedLoadedDumpedAndReadFromDefinitionData)
{
    auto& panel = MakePanel();
    panel.SetSize(64, -8);
    panel.SetColor(300, -1, 2, 3);
    panel.Model().gradation[1] = 9;
    const std::vector<uint8_t> block = controltest::SaveBlock(panel);
    // Ten ints of four bytes: two for the size, four for the colour and four for the bands.
    ASSERT_EQ(block.size(), 40u);
    CGUIPanelModel back;
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.Load(34, in));
    EXPECT_EQ(back.colour[0], 300) << "taken as stored";
    EXPECT_EQ(controltest::DumpOf(back),
              "サイズ = [64, -8]\r\n色 = [300, -1, 2, 3]\r\nアルファグラデーション = [0, 9, 0, 0]\r\n"_sj);
    controltest::ExpectEveryCutFails<CGUIPanelModel>(
        block, 45, [](const CGUIPanelModel& cut) { return cut.width; }, 64);

    controltest::CEXText ex(controltest::DumpOf(back));
    CGUIPanelModel fromDump;
    ASSERT_TRUE(fromDump.LoadEX(ex.Tree()));
    EXPECT_EQ(controltest::DumpOf(fromDump), controltest::DumpOf(back));
    controltest::CEXText empty("");
    // An empty tree still loads, and it overwrites the values read just before with zeros instead
    // of keeping them.
    ASSERT_TRUE(fromDump.LoadEX(empty.Tree()));
    EXPECT_EQ(controltest::DumpOf(fromDump),
              "サイズ = [0, 0]\r\n色 = [0, 0, 0, 0]\r\nアルファグラデーション = [0, 0, 0, 0]\r\n"_sj);
}

}  // namespace
}  // namespace partsengine
