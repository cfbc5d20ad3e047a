/*
 * Exercises a button from its model's setters and loaders, through the three state pictures its
 * view builds on one member component, to the events that come back out of that member. The usual
 * path is to make the control on a numbered part, change the model and run a frame, because the
 * member is brought up to date by that frame and not by the setters. Generated pictures are
 * compared as lists of recorded construction steps, not as pixels. Saving and loading are judged
 * mainly by comparing dumps, so a field counts as restored when its dump line matches.
 */
#include "parts/controls/button_view.h"

#include <gtest/gtest.h>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "parts/controls/control_text.h"
#include "parts/controls/generated_state_images.h"

namespace partsengine {
namespace {

class Button : public ControlsTest {
protected:
    CGUIButtonView& MakeButton(int32_t number = 5)
    {
        return MakeControl<CGUIButtonView>(number, kControlButton);
    }

    // What a generated image of the button records: the pixel-only surface,
    // the drawing and the text step.
    static CConstructionProcessList Expected(CGUIPlainCG::Drawing drawing, const CGUIButtonModel& m,
                                             int32_t x, int32_t y)
    {
        // Only the recorded list is taken from this sprite. The comparison depends on order, so
        // surface, drawing and text must be added in the same sequence as the view adds them.
        CConstructionSprite scratch(nullptr);
        scratch.AddCreatePixelOnlySurface(m.width, m.height);
        drawing(scratch, m.width, m.height, SPlainColor{m.colour[0], m.colour[1], m.colour[2]});
        scratch.AddText(x, y, m.text, m.font, m.characterSpacing, m.lineSpacing);
        return scratch.GetSteps();
    }
};

TEST_F(Button, WithoutPicturesItShowsGeneratedFacesWithTheTextCentredAndPressedOnePixelLowerRight)
{
    StartTextSurfaces();
    auto& button = MakeButton();
    button.Model().SetTextProperty(PackFont());
    button.Model().SetText("XY");
    Frame(Part(5));
    auto member = button.GetMember();
    // "XY" is 14 x 16 in the pack's font: (200 - 14 - 6) / 2 + 3 and (30 - 16 - 6) / 2 + 3.
    const CGUIPlainCG::Drawing drawings[3] = {&CGUIPlainCG::DrawBevelNormal, &CGUIPlainCG::DrawBevelOn,
                                              &CGUIPlainCG::DrawBevelDown};
    // Slots count from 1 and the drawings from 0, hence the slot - 1 below.
    for (int32_t slot = 1; slot <= 3; ++slot) {
        CConstructionSprite* sprite = SlotConstruction(*member, slot);
        ASSERT_NE(sprite, nullptr) << slot;
        // Slot 3 is the pressed face, whose text moves by one pixel both ways: 94, 8 instead of
        // 93, 7.
        const int32_t shift = slot == 3 ? 1 : 0;
        EXPECT_EQ(sprite->GetSteps(), Expected(drawings[slot - 1], button.Model(), 93 + shift, 7 + shift))
            << slot;
        EXPECT_EQ(sprite->Width(), 200);
        EXPECT_EQ(sprite->Height(), 30);
    }
    // The text set above had marked the model as changed; the frame that rebuilt the pictures must
    // also have cleared the mark.
    EXPECT_FALSE(button.Model().IsChanged());
    EXPECT_EQ(button.GetWidth(2), 200);
    EXPECT_TRUE(member->Model().clickAllowed);
}

TEST_F(Button, StateCGsNamedAfterTheBaseFallBackToGeneratedFacesWhereMissing)
{
    // Only the normal and pressed pictures go into the archive, so slot 2 has to fall back while
    // slots 1 and 3 do not.
    archive->Add("A／通常"_sj, cgtest::SolidQNT(40, 20, {9, 9, 9, 255}));
    archive->Add("A／ダウン"_sj, cgtest::SolidQNT(40, 20, {5, 5, 5, 255}));
    StartCGManager();
    auto& button = MakeButton();
    button.Model().SetCGName("A");
    // The setter derives the state names at once, before a frame runs, in the order normal,
    // on-cursor, down, disabled.
    EXPECT_EQ(button.Model().cgStateNames[1], "A／オン"_sj);
    EXPECT_EQ(button.Model().cgStateNames[3], "A／無効"_sj);
    Frame(Part(5));
    auto member = button.GetMember();
    for (int32_t slot : {1, 3}) {
        CConstructionSprite* sprite = SlotConstruction(*member, slot);
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->GetStepCount(), 2);
        EXPECT_EQ(sprite->GetStep(0),
                  CConstructionProcess::CreateCGSurface(slot == 1 ? "A／通常"_sj : "A／ダウン"_sj));
        EXPECT_EQ(sprite->GetStep(1).command, 7) << "the text goes on the picture";
        EXPECT_EQ(sprite->Width(), 40);
    }
    CConstructionSprite* generated = SlotConstruction(*member, 2);
    ASSERT_NE(generated, nullptr);
    // With no text the centring gives (200 - 0 - 6) / 2 + 3 = 100 and (30 - 0 - 6) / 2 + 3 = 15.
    EXPECT_EQ(generated->GetSteps(), Expected(&CGUIPlainCG::DrawBevelOn, button.Model(), 100, 15))
        << "an empty text placed in the model's 200 x 30";
    int32_t w = 0, h = 0;
    button.GetSize(w, h, 3);
    EXPECT_EQ(w, 40) << "the normal CG's size";
    EXPECT_EQ(h, 20);

    // No frame runs between the rename and the query, so the size comes from the current name. The
    // missing picture gives 0, not the model's width of 200.
    button.Model().SetCGName("B");
    button.GetSize(w, h, 1);
    EXPECT_EQ(w, 0) << "a name decides even when its picture is missing";
}

TEST_F(Button, FlatsComeFirstAndSizeTheButton)
{
    // The fake flats hold sizes for the normal and disabled names alone; the on-cursor and pressed
    // flats do not exist.
    flats.sizes["F／通常"_sj] = {64, 32};
    flats.sizes["F／無効"_sj] = {10, 11};
    auto& button = MakeButton();
    button.Model().SetFlatName("F");
    Frame(Part(5));
    ASSERT_EQ(flats.shown.size(), 1u) << "only the normal flat exists";
    EXPECT_EQ(flats.shown[0], "F／通常@1"_sj);
    EXPECT_EQ(button.GetWidth(1), 64);
    // The size query looks at the enabled flag directly: the height is already the disabled flat's
    // 11 before the next frame shows that flat.
    button.Model().SetEnabled(false);
    EXPECT_EQ(button.GetHeight(1), 11);
    flats.shown.clear();
    Frame(Part(5));
    EXPECT_EQ(flats.shown, (std::vector<std::string>{"F／無効@1"_sj, "F／無効@2"_sj, "F／無効@3"_sj}));
}

TEST_F(Button, ADisabledButtonShowsItsDisabledFaceEverywhereAndKeepsItsClicksAndSounds)
{
    auto& button = MakeButton();
    // The sounds are set on the owner part, and the frame copies them to the member while the
    // button is enabled.
    Part(5).Model().soundNames[2] = "on";
    Part(5).Model().soundNames[3] = "click";
    Frame(Part(5));
    auto member = button.GetMember();
    EXPECT_EQ(member->Model().soundNames[2], "on");
    EXPECT_EQ(member->Model().soundNames[3], "click");

    button.Model().SetEnabled(false);
    Frame(Part(5));
    for (int32_t slot = 1; slot <= 3; ++slot) {
        CConstructionSprite* sprite = SlotConstruction(*member, slot);
        ASSERT_NE(sprite, nullptr);
        // The disabled face keeps its text at 100, 15 in slot 3 too, without the pressed shift.
        EXPECT_EQ(sprite->GetSteps(), Expected(&CGUIPlainCG::DrawBevelDisabled, button.Model(), 100, 15))
            << slot;
    }
    EXPECT_EQ(member->Model().soundNames[2], "");
    EXPECT_EQ(member->Model().soundNames[3], "");

    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    SMouseClickEventArgs click(1, 1, 1);
    // Of the three events sent to the disabled button's member, only the mouse move may reach the
    // part's observers. The click and the value change are held back.
    member->OnEvent(nullptr, &click);
    SMouseMoveEventArgs move(1, 1);
    member->OnEvent(nullptr, &move);
    SChangedEventArgs changed;
    member->OnEvent(nullptr, &changed);
    EXPECT_EQ(log.codes, (std::vector<int32_t>{kEventMouseMove}));
    // No frame follows, so the click gets through only if the flag is read when the event arrives.
    button.Model().SetEnabled(true);
    member->OnEvent(nullptr, &click);
    EXPECT_EQ(log.codes, (std::vector<int32_t>{kEventMouseMove, kEventMouseClick}));
}

TEST_F(Button, TheMemberFollowsTheOriginModeAndTheOwnersInputSettings)
{
    auto& button = MakeButton();
    button.Model().SetSize(100, 40);
    Part(5).Model().originMode = 9;
    Part(5).Model().pixelHitTest = true;
    Part(5).Model().onCursorTransparent = true;
    Part(5).Model().swipe = 2;
    Frame(Part(5));
    const CGUIModel& m = button.GetMember()->Model();
    // Origin mode 9 puts the origin at the lower right corner, so a 100 x 40 member is moved by
    // its whole size, to -100, -40.
    EXPECT_EQ(m.posX, -100.0f);
    EXPECT_EQ(m.posY, -40.0f);
    EXPECT_TRUE(m.pixelHitTest);
    EXPECT_TRUE(m.onCursorTransparent);
    EXPECT_EQ(m.swipe, 2);
    // The loop variable is a reference because the flags must be set in the part's model itself.
    // With them set, the update turns 100 x 40 into 100 + 10 by 40 - 5.
    for (bool& anchored : Part(5).Model().anchor) {
        anchored = true;
    }
    Part(5).Update(16, 16, SPartsDrawState(), 10, -5);
    EXPECT_EQ(button.Model().width, 110) << "growth handed down by a layout";
    EXPECT_EQ(button.Model().height, 35);
}

TEST_F(Button, SavedLoadedAndDumped)
{
    auto& button = MakeButton();
    CGUIButtonModel& m = button.Model();
    // The values lie away from the constructor's 200 x 30, enabled and colour 200, so a field that
    // Save or Load skips shows up as a differing dump line.
    m.SetSize(120, 44);
    m.SetEnabled(false);
    m.SetColour(1, 2, 3);
    m.SetTextProperty(textsurface::CTextSurfaceProperty(2, 18, 10, 20, 30, 1.0f, 2.0f, 40, 50, 60));
    m.SetCGName("ＣＧ"_sj);
    m.SetFlatName("fl\"at");
    m.SetText("line\nnext");
    m.SetTextPosition(7);
    m.SetCharacterSpacing(3);
    m.SetLineSpacing(-2);
    std::string first;
    ASSERT_TRUE(Part(5).Dump("", first));
    // Quotes and line breaks are escaped so that each field stays on one line, and lines end in a
    // carriage return and a line feed.
    EXPECT_NE(first.find("フラット名 = \"fl\\\"at\"\r\n"_sj), std::string::npos);
    EXPECT_NE(first.find("テキスト = \"line\\nnext\"\r\n"_sj), std::string::npos);

    std::vector<uint8_t> block = controltest::SaveBlock(button);
    CGUIButtonModel back;
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.Load(kPartsSaveVersion, in));
    EXPECT_TRUE(back.IsChanged());
    EXPECT_EQ(back.cgStateNames[0], "ＣＧ／通常"_sj) << "state names derived by the load";
    EXPECT_EQ(controltest::DumpOf(back), controltest::DumpOf(m));

    // The whole part through the parts save data's block.
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Part(5).Save(maker));
    fileimage::CFileImageAnalyser partIn(maker.bytes);
    // Nothing has made a button on part 6, so an equal dump means that the load created the
    // control as well as filling its fields.
    ASSERT_TRUE(Part(6).Load(kPartsSaveVersion, partIn));
    std::string second;
    ASSERT_TRUE(Part(6).Dump("", second));
    EXPECT_EQ(second, first);

    controltest::ExpectEveryCutFails<CGUIButtonModel>(
        block, kPartsSaveVersion, [](const CGUIButtonModel& cut) { return cut.width; }, 120);

    controltest::CEXText ex(controltest::DumpOf(m));
    ASSERT_TRUE(ex.Parsed());
    CGUIButtonModel fromDump;
    ASSERT_TRUE(fromDump.LoadEX(ex.Tree()));
    EXPECT_EQ(controltest::DumpOf(fromDump), controltest::DumpOf(m))
        << "the dump reads back as definition data";
}

TEST_F(Button, OlderSaveDataHoldsTheTextPositionAsAnInt)
{
    CGUIButtonModel m;
    m.SetTextPosition(9);
    m.SetLineSpacing(77);
    fileimage::CFileImageMaker maker;
    m.Save(maker);
    std::vector<uint8_t> old = maker.bytes;
    // Widen the one-byte position to the four bytes of version 38.
    const size_t at = old.size() - 9;
    // The zeros go after the position byte because integers are stored low byte first: 9, 0, 0, 0
    // reads as 9.
    old.insert(old.begin() + static_cast<std::ptrdiff_t>(at) + 1, {0, 0, 0});
    CGUIButtonModel back;
    fileimage::CFileImageAnalyser in(old);
    ASSERT_TRUE(back.Load(38, in));
    EXPECT_EQ(back.textPosition, 9);
    EXPECT_EQ(back.lineSpacing, 77);
    fileimage::CFileImageAnalyser asNew(old);
    CGUIButtonModel wrong;
    // Read as version 39, the three extra zeros shift both spacings by three bytes and 77 lands in
    // the top byte of the line spacing. Either a failed load or that wrong value will do.
    EXPECT_FALSE(wrong.Load(39, asNew) && wrong.lineSpacing == 77) << "version 39 reads one byte";
}

TEST_F(Button, DefinitionDataWithoutKeysGivesZerosNotTheConstructorsDefaults)
{
    controltest::CEXText empty("");
    CGUIButtonModel m;
    // Clears the mark first, so that finding it set at the end shows that LoadEX itself sets it,
    // even when it finds no keys.
    m.SetChanged(false);
    ASSERT_TRUE(m.LoadEX(empty.Tree()));
    EXPECT_FALSE(m.enabled) << "without the enabled key the button is disabled";
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.height, 0);
    EXPECT_EQ(m.colour[0], 0);
    EXPECT_EQ(m.font.GetSize(), 0);
    EXPECT_EQ(m.textPosition, 0);
    EXPECT_TRUE(m.IsChanged());

    controltest::CEXText full(
        "サイズ = [80, 24]\n有効 = 1\nボタンの色 = [1, 2, 3]\nフォントサイズ = 20\nフォント色 = [300, -1, 7]\n"_sj
        "ＣＧ名 = \"C\"\nテキスト = \"t\"\nテキスト位置 = 2\n文字間隔 = 4\n行間隔 = 5\n"_sj);
    ASSERT_TRUE(full.Parsed());
    ASSERT_TRUE(m.LoadEX(full.Tree()));
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.width, 80);
    EXPECT_EQ(m.colour[2], 3);
    // Font colour components are clamped to 0 to 255 on reading: 300 becomes 255 and -1 becomes 0.
    EXPECT_EQ(m.font.GetColour(0), 255);
    EXPECT_EQ(m.font.GetColour(1), 0);
    EXPECT_EQ(m.cgStateNames[2], "C／ダウン"_sj);
    EXPECT_EQ(m.text, "t");
    EXPECT_EQ(m.textPosition, 2);
    EXPECT_EQ(m.lineSpacing, 5);
}

TEST_F(Button, SettersMarkTheChangeOnlyWhenAValueDiffers)
{
    CGUIButtonModel m;
    m.SetChanged(false);
    m.SetText("");
    m.SetSize(200, 30);
    m.SetColour(200, 200, 200);
    m.SetCGName("");
    // These are the values a new model already holds. The next call differs by 1 in a single
    // colour component, which is enough to set the mark.
    m.SetTextProperty(textsurface::CTextSurfaceProperty(0, 16, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(m.IsChanged());
    m.SetTextProperty(textsurface::CTextSurfaceProperty(0, 16, 0, 0, 1, 0, 0, 0, 0, 0));
    EXPECT_TRUE(m.IsChanged());
}

TEST_F(Button, TheProgramHearsAMembersClickUnderTheButtonsNumber)
{
    auto& button = MakeControl<CGUIButtonView>(5, kControlButton);
    Part(5).Model().valueA = 42;
    Frame(Part(5));
    // Drops whatever is queued so far, so that the two messages counted below come from the two
    // clicks alone.
    engine->MainScene().Messages().Queue().clear();
    SMouseClickEventArgs click(3, 4, 1);
    button.GetMember()->OnEvent(nullptr, &click);
    // The controller of the member's parts view raises it the same way.
    button.GetMember()->GetPartsView()->GetController()->Subject().Notify(
        click, button.GetMember()->GetPartsView()->GetController().get());
    const auto& queue = engine->MainScene().Messages().Queue();
    // Each route must give exactly one message, and it must carry the part's number and valueA
    // rather than the member's.
    ASSERT_EQ(queue.size(), 2u);
    for (const CGUIMessage& message : queue) {
        EXPECT_EQ(message.number, 5);
        EXPECT_EQ(message.valueA, 42);
        EXPECT_EQ(message.code, kEventMouseClick);
    }
}

}  // namespace
}  // namespace partsengine
