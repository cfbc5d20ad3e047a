// The one-line text box in a parts engine: its images built from steps, the
// drawing size, the frame's Changed and Fixed, typed text through the text
// input, the caret scrolled into the box, the highlight, save and load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "controls_fixture.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {
namespace {

// Records what the box asks of the window's text input; typed text and the
// composing state are set by the test.
class CRecordingTextInput : public IPartsTextInput {
public:
    void SetCompositionFont(int32_t height, const std::string& face, int32_t weight) override
    {
        fontHeight = height;
        fontFace = face;
        fontWeight = weight;
    }
    void SetCompositionPoint(int32_t x, int32_t y) override
    {
        pointX = x;
        pointY = y;
    }
    // Starting drops text left from before, so a test must set typed after Focus, not ahead of it.
    void StartCapture() override
    {
        capturing = true;
        typed.clear();
    }
    void StopCapture() override { capturing = false; }
    void OpenIME() override { imeOpen = true; }
    // Closing also ends a composition in progress.
    void CloseIME() override
    {
        imeOpen = false;
        composing = false;
    }
    // Reading leaves the text in place. The box has to call ClearTypedText afterwards, or the next
    // frame would insert the same text again.
    std::string GetTypedText() override { return typed; }
    void ClearTypedText() override { typed.clear(); }
    bool IsComposing() override { return composing; }
    bool HasCandidates() override { return false; }

    int32_t fontHeight = 0;
    std::string fontFace;
    // Starts at -1 so that a weight of 0 passed by the box can be told from no call at all.
    int32_t fontWeight = -1;
    int32_t pointX = 0;
    int32_t pointY = 0;
    bool capturing = false;
    bool imeOpen = false;
    bool composing = false;
    std::string typed;
};

// Hands the recording text input to whoever asks the parts input for one. It is held by value, so
// the pointer stays good as long as this object lives.
class CTextInputSource : public testing::CFakePartsInput {
public:
    IPartsTextInput* GetTextInput() override { return &textInput; }
    CRecordingTextInput textInput;
};

class TextBoxView : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        StartTextSurfaces();
        // The engine moves out of the fixture here, so the tests reach it through GetGUIEngine and
        // no longer through the member.
        SetGUIEngine(std::move(engine));
    }
    void TearDown() override
    {
        // The engine goes before the base tears down and before log is destroyed, since its
        // components may still hold log as an observer.
        SetGUIEngine(nullptr);
        ControlsTest::TearDown();
    }

    CGUIComponent& Box() { return *GetGUIEngine()->MainScene().GetComponent(10); }
    // The cast is right only because the line before it makes component 10 a text box. Each call
    // sets the type again, so tests call this once and keep the reference.
    CGUITextBoxView& View()
    {
        Box().SetType(kControlTextBox, 1);
        return *static_cast<CGUITextBoxView*>(Box().GetView());
    }
    // A box whose text is drawn 16 high with the font pack: X 6, Y 8, Z 4.
    CGUITextBoxView& PackBox(int32_t width = 200)
    {
        CGUITextBoxView& view = View();
        view.Model().width = width;
        // Height 22 leaves a drawing size of 16, the height the font pack's text is drawn at.
        view.Model().height = 22;
        view.Model().SetTextProperty(PackFont());
        // Events are recorded from here on; a test that takes its box from View alone has an empty
        // log.
        Box().Subject().AddObserver(&log);
        return view;
    }
    // Setting the flag and sending the event are two separate steps. Losing the focus takes the
    // same pair, SetFocus(false) and then SendLostFocus.
    void Focus(CGUITextBoxView& view)
    {
        view.SetFocus(true);
        Box().SendFocus();
    }
    // Sends one key event to the box's first member, the background, which takes the keys. Member
    // 1 holds the text sprite and member 2 the caret. A code other than trigger, down or press is
    // sent as a key up.
    void Key(CGUITextBoxView& view, int32_t code, int32_t key)
    {
        std::shared_ptr<CGUIComponent> background = Member(view, 0);
        switch (code) {
            case kEventKeyTrigger: {
                SKeyTriggerEventArgs args(key);
                background->OnEvent(background.get(), &args);
                break;
            }
            case kEventKeyDown: {
                SKeyDownEventArgs args(key);
                background->OnEvent(background.get(), &args);
                break;
            }
            case kEventKeyPress: {
                SKeyPressEventArgs args(key);
                background->OnEvent(background.get(), &args);
                break;
            }
            default: {
                SKeyUpEventArgs args(key);
                background->OnEvent(background.get(), &args);
                break;
            }
        }
    }
    // Sends the four events of one key stroke in their order. Back and Left act on the events
    // before the release, while Return needs the release as well to ask for Fixed.
    void Tap(CGUITextBoxView& view, int32_t key)
    {
        for (int32_t code : {kEventKeyTrigger, kEventKeyDown, kEventKeyPress, kEventKeyUp}) {
            Key(view, code, key);
        }
    }
    void Frame() { ControlsTest::Frame(Box()); }
    // Picks Changed and Fixed out of the log in the order they came, since the log records key
    // events as well.
    std::vector<int32_t> TextEvents() const
    {
        std::vector<int32_t> out;
        for (int32_t code : log.codes) {
            if (code == kEventChanged || code == kEventFixed) {
                out.push_back(code);
            }
        }
        return out;
    }

    CTextInputSource input;
    CEventLog log;
};

// Turns each step into a line of its command, destination and first colour, so two states of an
// image can be compared as lists. A null sprite gives an empty list.
std::vector<std::string> StepNames(CConstructionSprite* sprite)
{
    std::vector<std::string> out;
    if (sprite == nullptr) {
        return out;
    }
    for (int32_t i = 0; i < sprite->GetStepCount(); ++i) {
        const CConstructionProcess step = sprite->GetStep(i);
        std::string line = std::to_string(step.command);
        for (int32_t v : step.destination) {
            line += " " + std::to_string(v);
        }
        for (int32_t v : step.color1) {
            line += " " + std::to_string(v);
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(TextBoxView, BackgroundAndCaretImagesFromSteps)
{
    CGUITextBoxView& view = View();
    view.Model().frameColour[0] = 7;
    Frame();
    CConstructionSprite* background = SlotConstruction(*Member(view, 0), 1);
    CConstructionSprite* caret = SlotConstruction(*Member(view, 2), 1);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(caret, nullptr);
    ASSERT_EQ(background->GetStepCount(), 4);
    EXPECT_EQ(background->GetStep(0).command, 1);
    EXPECT_EQ(background->GetStep(1).command, 3);
    EXPECT_EQ(background->GetStep(1).color1[0], 255);
    EXPECT_EQ(background->GetStep(2).command, 10);
    // The third step starts 1 pixel in and is 198 wide, the width of 200 less one pixel on each
    // side. It carries the frame colour set above, and the fourth step spans the full 200.
    EXPECT_EQ(background->GetStep(2).destination[0], 1);
    EXPECT_EQ(background->GetStep(2).destination[4], 198);
    EXPECT_EQ(background->GetStep(2).color1[0], 7);
    EXPECT_EQ(background->GetStep(3).destination[4], 200);
    EXPECT_EQ(background->Width(), 200);
    EXPECT_EQ(background->Height(), 30);
    EXPECT_EQ(caret->Width(), 1);
    // The caret is as high as the drawing size, which is 24 for the default height of 30.
    EXPECT_EQ(caret->Height(), 24);
    EXPECT_TRUE(Member(view, 0)->Model().clickAllowed);

    // Read only: the grey fill. A zero width keeps the old images.
    view.Model().readOnly = true;
    // A direct write to a field does not raise changed, so the test does it by hand to have the
    // next frame build the images again.
    view.Model().changed = true;
    Frame();
    // The sprite pointer taken before the rebuild is read again here: the steps change within the
    // same sprite.
    EXPECT_EQ(background->GetStep(1).color1[0], 150);
    // Kept as text, because the sprite's own steps would change along with a rebuild.
    const std::vector<std::string> before = StepNames(background);
    view.Model().width = 0;
    view.Model().changed = true;
    Frame();
    EXPECT_EQ(StepNames(background), before);
    // A side no surface can have builds nothing either.
    view.Model().width = 1 << 20;
    // The width is now 1048576. As with zero, the frame must leave the earlier steps alone.
    view.Model().changed = true;
    Frame();
    EXPECT_EQ(StepNames(background), before);
}

TEST_F(TextBoxView, DrawingSizeFollowsTheHeight)
{
    struct SCase {
        int32_t height;
        float weight;
        float edge;
        int32_t size;
    };
    // Height 30 gives 24; a weight or an edge of 1.5 lowers it to 20, and 0.2 with 2.5 to 18. The
    // odd height 31 gives an even 26. The last row is the smallest 32-bit integer, which must come
    // back unchanged; it is written as a subtraction because 2147483648 does not fit an int.
    const SCase cases[] = {{30, 0, 0, 24}, {30, 1.5f, 0, 20},    {30, 0, 1.5f, 20},
                           {31, 0, 0, 26}, {30, 0.2f, 2.5f, 18}, {-2147483647 - 1, 0, 0, -2147483647 - 1}};
    CGUITextBoxView& view = View();
    for (const SCase& c : cases) {
        view.Model().height = c.height;
        // A size that none of the rows expects, so a result taken from the font's own size would
        // fail.
        view.Model().font.SetSize(99);
        view.Model().font.SetWeight(c.weight);
        view.Model().font.SetEdgeWeight(c.edge);
        EXPECT_EQ(view.GetDrawSize(), c.size) << c.height << " " << c.weight << " " << c.edge;
        EXPECT_EQ(view.GetDrawFont().GetSize(), c.size);
    }
}

TEST_F(TextBoxView, TypedTextChangedThenFixedAndFocusLoss)
{
    CGUITextBoxView& view = PackBox();
    Frame();
    // Drops what the first frame sent, so the counts below start with the focus.
    log.Clear();
    Focus(view);
    EXPECT_TRUE(input.textInput.capturing);
    EXPECT_TRUE(input.textInput.imeOpen);

    input.textInput.typed = "X\nY";
    Frame();
    // Typed text arrives in the frame, line feeds removed, and is then cleared.
    EXPECT_EQ(view.Model().text, "XY");
    EXPECT_EQ(input.textInput.typed, "");
    // Two characters that arrive in one frame make one Changed.
    EXPECT_EQ(TextEvents(), std::vector<int32_t>{kEventChanged});

    // Return goes down and up while text still arrives: Fixed waits for the
    // first frame without a change.
    Tap(view, kKeyReturn);
    input.textInput.typed = "Z";
    Frame();
    EXPECT_EQ(TextEvents(), (std::vector<int32_t>{kEventChanged, kEventChanged}));
    // No text is waiting now, so this frame sends the Fixed that the Return asked for. The frame
    // after it must not send a second one.
    Frame();
    EXPECT_EQ(TextEvents(), (std::vector<int32_t>{kEventChanged, kEventChanged, kEventFixed}));
    Frame();
    EXPECT_EQ(TextEvents().size(), 3u);

    // Back at the start changes nothing and says nothing.
    Tap(view, kKeyHome);
    // Home has put the caret at position 0, so Back finds no character before it.
    Tap(view, kKeyBack);
    Frame();
    EXPECT_EQ(view.Model().text, "XYZ");
    EXPECT_EQ(TextEvents().size(), 3u);

    // Losing the focus sends Fixed at once and stops the text input.
    log.Clear();
    // No frame runs between this and the check, so Fixed has to come from the focus event itself.
    // It is sent although the text has not changed since the last Fixed.
    view.SetFocus(false);
    Box().SendLostFocus();
    EXPECT_EQ(TextEvents(), std::vector<int32_t>{kEventFixed});
    EXPECT_FALSE(input.textInput.capturing);
    EXPECT_FALSE(input.textInput.imeOpen);
}

TEST_F(TextBoxView, ComposingInputMethodHoldsBackAndReturn)
{
    CGUITextBoxView& view = PackBox();
    Focus(view);
    input.textInput.typed = "XY";
    Frame();
    // Removes the Changed caused by typing XY, so that whatever follows comes from the two keys.
    log.Clear();
    input.textInput.composing = true;
    Tap(view, kKeyBack);
    Tap(view, kKeyReturn);
    // Two frames run because a Fixed may wait for a frame without a change; one frame alone could
    // miss it.
    Frame();
    Frame();
    EXPECT_EQ(view.Model().text, "XY");
    EXPECT_TRUE(TextEvents().empty());
    // The game's program still sees every key.
    EXPECT_EQ(log.Count(kEventKeyPress), 2);
}

TEST_F(TextBoxView, InputStateZeroClosesTheInputMethodOnFocus)
{
    CGUITextBoxView& view = PackBox();
    view.Model().inputState = false;
    // Set open beforehand, so that the check shows the focus closing it and not just leaving it
    // closed.
    input.textInput.imeOpen = true;
    Focus(view);
    EXPECT_FALSE(input.textInput.imeOpen);
    // Capturing does not depend on the input state: letters must still arrive with the input
    // method closed.
    EXPECT_TRUE(input.textInput.capturing);
    // Takes effect at once on the focused box, without a frame or a new focus event.
    view.SetInputState(true);
    EXPECT_TRUE(input.textInput.imeOpen);
    EXPECT_TRUE(view.Model().inputState);
}

TEST_F(TextBoxView, ReadOnlyClearsTypedTextAndMaximumCutsIt)
{
    CGUITextBoxView& view = PackBox();
    view.Model().readOnly = true;
    Focus(view);
    input.textInput.typed = "X";
    Frame();
    EXPECT_EQ(view.Model().text, "");
    // The refused text is cleared as well; left in place, it would enter the box once readOnly is
    // lifted below.
    EXPECT_EQ(input.textInput.typed, "");

    view.Model().readOnly = false;
    // Counts characters: six two-byte characters are cut to five, which is 10 bytes. With the box
    // full, the X typed later must leave the text as it is.
    view.Model().maxCharacters = 5;
    const std::string kanji = "日"_sj;
    input.textInput.typed = kanji + kanji + kanji + kanji + kanji + kanji;
    Frame();
    EXPECT_EQ(view.Model().text, kanji + kanji + kanji + kanji + kanji);
    input.textInput.typed = "X";
    Frame();
    EXPECT_EQ(view.Model().text, kanji + kanji + kanji + kanji + kanji);
}

TEST_F(TextBoxView, ProgramTextMovesTheCaretToTheStart)
{
    CGUITextBoxView& view = PackBox();
    Focus(view);
    input.textInput.typed = "XY";
    Frame();
    EXPECT_EQ(view.Edit().Caret(), 2);
    log.Clear();
    // This writes to the model without going through the editing. The next frame takes the new
    // text over, puts the caret at 0 and sends Changed as it does for typing.
    view.Model().SetText("ZZZ");
    Frame();
    EXPECT_EQ(view.Edit().Caret(), 0);
    EXPECT_EQ(view.Edit().After(), "ZZZ");
    EXPECT_EQ(TextEvents(), std::vector<int32_t>{kEventChanged});
}

TEST_F(TextBoxView, EndScrollsTheCaretIntoTheBoxAndHomeBack)
{
    CGUITextBoxView& view = PackBox(40);
    Focus(view);
    input.textInput.typed = "XXXXXXXXXX";
    Frame();
    int32_t x = 0;
    // Measured with the view's own drawing font, so the expected offset follows the font in use
    // and is no fixed number.
    ASSERT_TRUE(textsurface::MeasureTextWidth(view.GetDrawFont(), "X", x));
    const int32_t width = 10 * x;
    // The text must be wider than the box, or there would be nothing to scroll.
    ASSERT_GT(width, 40);
    Frame();
    // With an X 6 pixels wide the text is 60 long and the offset 40 - 7 - 60 = -27. The caret then
    // stands at 3 - 27 + 60 = 36.
    EXPECT_EQ(view.GetHorizontalOffset(), 40 - 7 - width);
    // The caret stands 4 pixels left of the right edge.
    EXPECT_EQ(static_cast<int32_t>(Member(view, 2)->Model().posX), 3 + view.GetHorizontalOffset() + width);
    Tap(view, kKeyHome);
    Frame();
    EXPECT_EQ(view.GetHorizontalOffset(), 0);
    // With no offset the caret is back at the 3 pixels by which the text is set in.
    EXPECT_EQ(static_cast<int32_t>(Member(view, 2)->Model().posX), 3);
}

TEST_F(TextBoxView, SelectionHighlightsTheTextSprite)
{
    CGUITextBoxView& view = PackBox();
    Focus(view);
    input.textInput.typed = "XYZ";
    Frame();
    // Shift goes down without a release, so the two Left strokes extend a selection. The caret
    // walks from 3 to 1, which leaves a highlight at 1 covering 2 characters.
    Key(view, kEventKeyDown, kKeyShift);
    Tap(view, kKeyLeft);
    Tap(view, kKeyLeft);
    Frame();
    CTextSprite* sprite = MemberTextSprite(*Member(view, 1));
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->GetHighlights().size(), 1u);
    EXPECT_EQ(sprite->GetHighlights()[0].start, 1);
    EXPECT_EQ(sprite->GetHighlights()[0].count, 2);
    EXPECT_EQ(sprite->GetText(), "XYZ");
    Key(view, kEventKeyUp, kKeyShift);
    // Shift is up by now, so this move ends the selection and the highlight must go from the same
    // sprite.
    Tap(view, kKeyEnd);
    Frame();
    EXPECT_TRUE(sprite->GetHighlights().empty());
}

TEST_F(TextBoxView, LoadTakesTheSavedTextWithoutCreated)
{
    CGUITextBoxView& view = PackBox();
    view.Model().SetText("XY");
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(view.Save(maker));

    // A second box in the same scene, with its own log, so the events of the saved box cannot mix
    // with those of the loaded one.
    CGUIComponent& other = *GetGUIEngine()->MainScene().GetComponent(11);
    other.SetType(kControlTextBox, 1);
    auto& loaded = *static_cast<CGUITextBoxView*>(other.GetView());
    CEventLog otherLog;
    other.Subject().AddObserver(&otherLog);
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(loaded.Load(kPartsSaveVersion, in));
    // Checked before a frame runs: Load itself passes the text to the editing, with the caret at
    // the start.
    EXPECT_EQ(loaded.Edit().Caret(), 0);
    EXPECT_EQ(loaded.Edit().After(), "XY");
    ControlsTest::Frame(other);
    EXPECT_EQ(otherLog.Count(kEventCreated), 0);
    EXPECT_EQ(otherLog.Count(kEventChanged), 0);

    // Ten bytes end inside the saved data, and the load must report this by returning false.
    fileimage::CFileImageAnalyser cut(maker.bytes.data(), 10);
    EXPECT_FALSE(loaded.Load(kPartsSaveVersion, cut));
}

TEST_F(TextBoxView, AClickPlacesTheCaretFromThePartsScreenPosition)
{
    CGUITextBoxView& view = PackBox();
    Box().SetPos(100, 50);
    view.Model().SetText("XYZ");
    Frame();
    Focus(view);
    Frame();
    // The text starts 3 pixels into the box; a quarter cell is 4.
    input.y = 60;
    // The text begins at 103, with cells 6, 8 and 4 wide. At 107 the cursor is 4 pixels in, not
    // yet past the quarter, so the caret stays at 0; 108 is past it and gives 1. At 120 it is 17
    // in: past 6 + 4 for the Y but not past 14 + 4 for the Z, which gives 2. Far to the right the
    // caret stops at 3.
    for (const auto& [x, caret] :
         std::vector<std::pair<int32_t, int32_t>>{{100, 0}, {107, 0}, {108, 1}, {120, 2}, {400, 3}}) {
        input.x = x;
        Tap(view, kKeyLeftButton);
        EXPECT_EQ(view.Edit().Caret(), caret) << x;
    }
    // The composition window follows the caret part as the last frame placed it.
    Frame();
    Frame();
    // The last click left the caret after all three characters, and their widths add up to 6 + 8 +
    // 4 = 18. The 3 is the inset of the text, and it applies downwards too.
    EXPECT_EQ(input.textInput.pointX, 100 + 3 + 18);
    EXPECT_EQ(input.textInput.pointY, 50 + 3);
    EXPECT_EQ(input.textInput.fontHeight, 16);
    EXPECT_EQ(input.textInput.fontFace, "外部フォント"_sj);
}

}  // namespace
}  // namespace partsengine
