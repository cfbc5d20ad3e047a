// A text box fed through the real main window: host text and composition
// events pumped by the headless window reach the focused box through the
// window's text input, and the box opens and closes the host's text input.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/sjis_literal.h"
#include "controls_window_fixture.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/input_components.h"
#include "mainsystem/main_window.h"
#include "mainsystem/parts_input_source.h"
#include "mainsystem/window_interfaces.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/spin_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/input_controller.h"
#include "parts/core/key_state.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "support/window_main_system.h"
#include "vm/main_system_interfaces.h"

namespace partsengine {
namespace {

const char* Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// USB keyboard usages of the keys the box answers.
constexpr int kUsageReturn = 0x28;
constexpr int kUsageBackspace = 0x2A;

class TextBoxIme : public ControlsInWindowTest {
protected:
    IInputString& WindowInput()
    {
        return *static_cast<IInputString*>(window_->GetInterface(IID_IInputString));
    }
    CGUITextBoxView& Box(bool inputState = true)
    {
        CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(10);
        part.SetType(kControlTextBox, 1);
        auto& view = *static_cast<CGUITextBoxView*>(part.GetView());
        view.Model().height = 22;
        view.Model().inputState = inputState;
        // The program starts the layers' input before it takes any.
        if (CGUIInputController* input = GetGUIEngine()->MainScene().Stack().GetActiveOrTop().GetInput()) {
            input->Start();
        }
        return view;
    }
    // A click inside the box gives it the focus.
    void Click()
    {
        ASSERT_TRUE(platform::synthetic::Move(Host(), 20, 10));
        Frame();
        ASSERT_TRUE(platform::synthetic::Button(Host(), 1, true, 20, 10));
        Frame();
        ASSERT_TRUE(platform::synthetic::Button(Host(), 1, false, 20, 10));
        Frame();
    }
    void Press(int usage)
    {
        ASSERT_TRUE(platform::synthetic::Key(Host(), usage, true));
        Frame();
        ASSERT_TRUE(platform::synthetic::Key(Host(), usage, false));
        Frame();
    }
};

TEST_F(TextBoxIme, TypedJapaneseReachesTheFocusedBoxAsShiftJIS)
{
    CGUITextBoxView& view = Box();
    Frame();
    Click();
    ASSERT_TRUE(view.IsFocused());
    EXPECT_TRUE(platform::textinput::IsOpen());

    ASSERT_TRUE(platform::synthetic::Text(Host(), Utf8(u8"日本")));
    Frame();
    EXPECT_EQ(view.Model().text, "\x93\xFA\x96\x7B");
    EXPECT_EQ(view.Edit().Caret(), 2);
}

TEST_F(TextBoxIme, PendingCompositionHoldsBackAndReturn)
{
    CGUITextBoxView& view = Box();
    CEventLog log;
    GetGUIEngine()->MainScene().GetComponent(10)->Subject().AddObserver(&log);
    Frame();
    Click();
    ASSERT_TRUE(platform::synthetic::Text(Host(), Utf8(u8"日本")));
    Frame();
    ASSERT_EQ(view.Model().text, "日本"_sj);

    ASSERT_TRUE(platform::textinput::synthetic::Compose(Host().Handle(), Utf8(u8"に")));
    Frame();
    log.Clear();
    Press(kUsageBackspace);
    Press(kUsageReturn);
    Frame();
    EXPECT_EQ(view.Model().text, "日本"_sj);
    EXPECT_EQ(log.Count(kEventFixed), 0);
    // The program still sees the keys.
    EXPECT_GT(log.Count(kEventKeyPress), 0);

    // The composition ends: the same keys edit again.
    ASSERT_TRUE(platform::textinput::synthetic::Compose(Host().Handle(), ""));
    Frame();
    Press(kUsageBackspace);
    EXPECT_EQ(view.Model().text, "日"_sj);
    Press(kUsageReturn);
    Frame();
    EXPECT_EQ(log.Count(kEventFixed), 1);
}

TEST_F(TextBoxIme, InputStateZeroClosesTheInputMethodAndFocusLossStopsCapture)
{
    CGUITextBoxView& closed = Box(false);
    Frame();
    Click();
    ASSERT_TRUE(closed.IsFocused());
    EXPECT_FALSE(platform::textinput::IsOpen());

    closed.SetInputState(true);
    EXPECT_TRUE(platform::textinput::IsOpen());

    // Focus moves away: the input method closes and typing is not kept.
    closed.SetFocus(false);
    GetGUIEngine()->MainScene().GetComponent(10)->SendLostFocus();
    EXPECT_FALSE(platform::textinput::IsOpen());
    ASSERT_TRUE(platform::synthetic::Text(Host(), Utf8(u8"x")));
    Frame();
    EXPECT_EQ(closed.Model().text, "");
    EXPECT_EQ(GetInputText(), "");
}

// With the input method closed keys still type: a text box whose "入力状態"
// is off, the spin box's number field and "InputString" after a text box
// lost the focus all take typed characters; only composing needs it open.
class TypingWithInputMethodClosed : public TextBoxIme {};

TEST_F(TypingWithInputMethodClosed, KeysTypeInEveryFieldAndOnlyComposingNeedsItOpen)
{
    enum class Target { kOpenBox, kClosedBox, kSpinBox, kInputString };
    struct Case {
        const char* name;
        Target target;
        bool open;
    };
    const Case cases[] = {
        {"text box with the input method on", Target::kOpenBox, true},
        {"text box with the input method off", Target::kClosedBox, false},
        {"spin box", Target::kSpinBox, false},
        {"InputString after a text box lost the focus", Target::kInputString, false},
    };
    enum class Kind { kType, kCompose, kBack };
    struct Step {
        Kind kind;
        const char* utf8;
        // The text the target holds afterwards: in a box, and in "InputString",
        // which collects characters only.
        std::string box;
        std::string string;
        bool composing;
    };
    const Step steps[] = {
        {Kind::kType, "1", "1", "1", false},
        {Kind::kCompose, Utf8(u8"に"), "1", "1", true},
        {Kind::kType, "2", "12", "12", false},
        {Kind::kType, Utf8(u8"〜"), "12\x81\x60", "12\x81\x60", false},
        {Kind::kBack, "", "12", "12\x81\x60", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(10);
        CGUITextBoxView* box = nullptr;
        if (c.target == Target::kSpinBox) {
            part.SetType(kControlSpinBox, 1);
            auto& spin = *static_cast<CGUISpinBoxView*>(part.GetView());
            spin.Model().SetMaximum(1000);
            box = spin.GetTextBoxView();
            GetGUIEngine()->MainScene().Stack().GetActiveOrTop().GetInput()->Start();
        } else {
            box = &Box(c.target != Target::kClosedBox);
        }
        ASSERT_NE(box, nullptr);
        box->Model().text.clear();
        Frame();
        Click();
        ASSERT_TRUE(box->IsFocused());
        if (c.target == Target::kInputString) {
            box->SetFocus(false);
            part.SendLostFocus();
            Frame();
            WindowInput().BeginInput();
        }
        EXPECT_EQ(WindowInput().IsIMEOpen(), c.open);
        // The spin box's field shows its value, and typing goes after it.
        const std::string shown = box->Model().text;
        EXPECT_EQ(shown, c.target == Target::kSpinBox ? "0" : "");
        for (const Step& step : steps) {
            SCOPED_TRACE(step.box);
            switch (step.kind) {
                case Kind::kType:
                    ASSERT_TRUE(platform::textinput::synthetic::Type(Host().Handle(), step.utf8))
                        << "the host takes typed keys";
                    Frame();
                    break;
                case Kind::kCompose:
                    ASSERT_TRUE(platform::textinput::synthetic::Compose(Host().Handle(), step.utf8));
                    Frame();
                    break;
                case Kind::kBack:
                    Press(kUsageBackspace);
                    break;
            }
            EXPECT_EQ(WindowInput().IsComposing(), c.open && step.composing);
            if (c.target == Target::kInputString) {
                EXPECT_EQ(WindowInput().GetText(), step.string);
            } else {
                EXPECT_EQ(box->Model().text, shown + step.box);
            }
        }
        if (c.target == Target::kSpinBox) {
            EXPECT_EQ(static_cast<CGUISpinBoxView*>(part.GetView())->Model().value, 12.0f);
        }
        // The next case starts from a part that is not focused.
        WindowInput().EndInput();
        box->SetFocus(false);
        part.SendLostFocus();
        Frame();
    }
}

// A key pressed with Alt types nothing, wherever typing goes: the one-line
// box, the multi-line box and "InputString" take the characters of plain and
// shifted keys and of AltGr (the right Alt of a layout that types with it, and
// Ctrl+Alt, which stands for it), never those of an Alt chord. The host sends
// a key's text right after the key, as X does.
class AltChordsTypeNothing : public TextBoxIme {
protected:
    static constexpr int kUsageA = 0x04;
    static constexpr int kUsageQ = 0x14;
    static constexpr int kUsageZ = 0x1D;
    static constexpr int kUsageOne = 0x1E;
    static constexpr int kUsageLeftCtrl = 0xE0;
    static constexpr int kUsageLeftShift = 0xE1;
    static constexpr int kUsageLeftAlt = 0xE2;
    static constexpr int kUsageRightAlt = 0xE6;

    void TearDown() override
    {
        platform::synthetic::UseHostLayout();
        TextBoxIme::TearDown();
    }
    // The modifiers go down in order, then the key with its text; everything
    // comes up again in the opposite order, each edge in a frame of its own.
    void Chord(const std::vector<int>& modifiers, int key, const char* utf8)
    {
        for (const int modifier : modifiers) {
            ASSERT_TRUE(platform::synthetic::Key(Host(), modifier, true));
            Frame();
        }
        ASSERT_TRUE(platform::synthetic::Key(Host(), key, true));
        ASSERT_TRUE(platform::synthetic::Text(Host(), utf8));
        Frame();
        Frame();
        ASSERT_TRUE(platform::synthetic::Key(Host(), key, false));
        Frame();
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
            ASSERT_TRUE(platform::synthetic::Key(Host(), *modifier, false));
            Frame();
        }
    }
};

TEST_F(AltChordsTypeNothing, OnlyPlainShiftedAndAltGrKeysTypeIntoEveryField)
{
    struct SChord {
        const char* name;
        std::vector<int> modifiers;
        int key;
        const char* typed;
        // The layout's right Alt is AltGr.
        bool altGrLayout;
        bool types;
    };
    const SChord chords[] = {
        {"plain", {}, kUsageA, "a", false, true},
        {"Alt", {kUsageLeftAlt}, kUsageQ, "q", false, false},
        {"Shift", {kUsageLeftShift}, kUsageA, "A", false, true},
        {"Alt+Shift", {kUsageLeftAlt, kUsageLeftShift}, kUsageZ, "Z", false, false},
        {"Alt with a digit", {kUsageLeftAlt}, kUsageOne, "1", false, false},
        {"the right Alt of a layout without AltGr", {kUsageRightAlt}, kUsageQ, "q", false, false},
        {"AltGr", {kUsageRightAlt}, kUsageQ, "@", true, true},
        {"AltGr+Shift", {kUsageRightAlt, kUsageLeftShift}, kUsageOne, "!", true, true},
        {"Ctrl+Alt", {kUsageLeftCtrl, kUsageLeftAlt}, kUsageQ, "@", false, true},
        {"plain after them", {}, kUsageOne, "1", false, true},
    };
    enum class Target { kTextBox, kMultiLineBox, kInputString };
    for (const Target target : {Target::kTextBox, Target::kMultiLineBox, Target::kInputString}) {
        SCOPED_TRACE(target == Target::kTextBox        ? "text box"
                     : target == Target::kMultiLineBox ? "multi-line box"
                                                       : "InputString");
        CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(10);
        std::string* text = nullptr;
        switch (target) {
            case Target::kTextBox:
                text = &Box().Model().text;
                break;
            case Target::kMultiLineBox: {
                part.SetType(kControlMultiTextBox, 1);
                text = &static_cast<CGUIMultiTextBoxView*>(part.GetView())->Model().text;
                GetGUIEngine()->MainScene().Stack().GetActiveOrTop().GetInput()->Start();
                break;
            }
            case Target::kInputString:
                part.SetType(-1, 1);
                break;
        }
        if (text != nullptr) {
            text->clear();
            Frame();
            Click();
            ASSERT_TRUE(part.GetView()->IsFocused());
        } else {
            WindowInput().BeginInput();
        }
        std::string expected;
        for (const SChord& chord : chords) {
            SCOPED_TRACE(chord.name);
            platform::synthetic::SetAltGrLayout(chord.altGrLayout);
            ASSERT_NO_FATAL_FAILURE(Chord(chord.modifiers, chord.key, chord.typed));
            if (chord.types) {
                expected += chord.typed;
            }
            EXPECT_EQ(text != nullptr ? *text : WindowInput().GetText(), expected);
        }
        // The next case starts from a part that is not focused.
        WindowInput().EndInput();
        if (text != nullptr) {
            part.GetView()->SetFocus(false);
            part.SendLostFocus();
        }
        Frame();
    }
}

// The window gets the focus back (a dialog of its own closed, the player came
// back with Alt+Tab) and the chord follows before the next frame, as on a
// loaded machine, or the host reports the Alt still held right after the focus:
// activation forgets the keys pressed elsewhere, never the ones pressed after
// it, so the Alt still makes a chord and the key types nothing. A plain key in
// the same place types, and a key left down when the focus went is forgotten.
TEST_F(AltChordsTypeNothing, AChordRightAfterTheFocusReturnsTypesNothing)
{
    struct SCase {
        const char* name;
        // A frame runs after each group of events: the host's events of one
        // group reach the window's queue together.
        std::vector<std::vector<std::pair<int, bool>>> groups;
        const char* typed;
        bool types;
    };
    const SCase cases[] = {
        {"the chord queued with the focus",
         {{{kUsageLeftAlt, true}, {kUsageQ, true}, {kUsageQ, false}, {kUsageLeftAlt, false}}},
         "q",
         false},
        {"Alt reported held with the focus, the key a frame later",
         {{{kUsageLeftAlt, true}}, {{kUsageQ, true}}, {{kUsageQ, false}, {kUsageLeftAlt, false}}},
         "q",
         false},
        {"Alt and Shift queued with the focus",
         {{{kUsageLeftAlt, true}, {kUsageLeftShift, true}, {kUsageZ, true}},
          {{kUsageZ, false}, {kUsageLeftShift, false}, {kUsageLeftAlt, false}}},
         "Z",
         false},
        {"a plain key queued with the focus", {{{kUsageA, true}, {kUsageA, false}}}, "a", true},
    };
    CGUITextBoxView& view = Box();
    Frame();
    Click();
    ASSERT_TRUE(view.IsFocused());
    std::string expected;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::synthetic::Focus(Host(), false));
        Frame();
        ASSERT_TRUE(platform::synthetic::Focus(Host(), true));
        for (const auto& group : c.groups) {
            for (const auto& [usage, down] : group) {
                ASSERT_TRUE(platform::synthetic::Key(Host(), usage, down));
                // The host sends a key's text right after its press.
                if (down && usage != kUsageLeftAlt && usage != kUsageLeftShift) {
                    ASSERT_TRUE(platform::synthetic::Text(Host(), c.typed));
                }
            }
            Frame();
        }
        Frame();
        if (c.types) {
            expected += c.typed;
        }
        EXPECT_EQ(view.Model().text, expected);
        for (const int key : {platform::VK_MENU, platform::VK_SHIFT, int{'Q'}, int{'Z'}, int{'A'}}) {
            EXPECT_GE(platform::GetKeyState(key), 0) << "key " << key << " is left down";
        }
    }

    // Shift goes down here and comes up in another window.
    ASSERT_TRUE(platform::synthetic::Key(Host(), kUsageLeftShift, true));
    Frame();
    ASSERT_LT(platform::GetKeyState(platform::VK_SHIFT), 0);
    ASSERT_TRUE(platform::synthetic::Focus(Host(), false));
    Frame();
    ASSERT_TRUE(platform::synthetic::Focus(Host(), true));
    Frame();
    EXPECT_GE(platform::GetKeyState(platform::VK_SHIFT), 0) << "the Shift released elsewhere is still down";
}

}  // namespace
}  // namespace partsengine
