// A text box fed through the real main window: host text and composition
// events pumped by the headless window reach the focused box through the
// window's text input, and the box opens and closes the host's text input.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/sjis_literal.h"
#include "controls_window_fixture.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/input_components.h"
#include "mainsystem/main_window.h"
#include "mainsystem/parts_input_source.h"
#include "mainsystem/window_interfaces.h"
#include "parts/controls/spin_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/input_controller.h"
#include "parts/core/key_state.h"
#include "platform/text_input.h"
#include "platform/window.h"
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

}  // namespace
}  // namespace partsengine
