/*
 * Drives a spin box and its model through clamping, stepping, typing, layout, saving and loading,
 * and checks values, texts and reported events. Most tests use a fixture that makes the box on a
 * numbered part, attaches an event log to it and sends events straight to the inner text field or
 * buttons. Wheel, keys, buttons and typed text change the model at once, while Changed and Created
 * events, inner sizes and the read-only look appear when a frame runs, so tests call Frame before
 * checking those. The last test sends host wheel and composition events through the real main
 * window instead.
 */
#include "parts/controls/spin_box_view.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "controls_window_fixture.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/ini_file.h"
#include "mainsystem/input_components.h"
#include "mainsystem/input_engine.h"
#include "mainsystem/main_window.h"
#include "mainsystem/parts_input_source.h"
#include "mainsystem/window_interfaces.h"
#include "parts/controls/button_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/input_controller.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "support/window_main_system.h"
#include "vm/main_system_interfaces.h"

namespace partsengine {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

// The window's text input as far as the spin box asks it.
class CFakeTextInput : public IPartsTextInput {
public:
    void SetCompositionFont(int32_t, const std::string&, int32_t) override {}
    void SetCompositionPoint(int32_t, int32_t) override {}
    void StartCapture() override {}
    void StopCapture() override {}
    void OpenIME() override { open = true; }
    void CloseIME() override
    {
        open = false;
        ++closes;
    }
    std::string GetTypedText() override { return {}; }
    void ClearTypedText() override {}
    bool IsComposing() override { return composing; }
    bool HasCandidates() override { return candidates; }

    // Starts open, so finding it closed after a box was made proves that making the box closed it.
    bool open = true;
    int closes = 0;
    bool composing = false;
    bool candidates = false;
};

class CInputWithText : public testing::CFakePartsInput {
public:
    IPartsTextInput* GetTextInput() override { return &text; }
    CFakeTextInput text;
};

class SpinBox : public ControlsTest {
protected:
    // The log observes the box's own part, so an event sent to an inner field or button is counted
    // only when the spin box raises or passes on one itself.
    CGUISpinBoxView& MakeSpinBox(int32_t number = 5)
    {
        auto& spin = MakeControl<CGUISpinBoxView>(number, kControlSpinBox);
        Part(number).Subject().AddObserver(&log);
        return spin;
    }
    void TearDown() override
    {
        // The log is detached while the engine and its parts still exist, before the base
        // teardown. Both part numbers used in this fixture are covered, whichever of them a test
        // made.
        if (engine) {
            for (int32_t n : {5, 6}) {
                Part(n).Subject().RemoveObserver(&log);
            }
        }
        ControlsTest::TearDown();
    }

    static std::string ShownText(CGUISpinBoxView& spin) { return spin.GetTextBoxView()->Model().text; }
    // The text field's own events, as its text changes or is confirmed.
    static void Typed(CGUISpinBoxView& spin, const std::string& text, int32_t code)
    {
        // The event arguments carry no text, so the text has to be in the field's model before the
        // event is sent. Any code other than kEventChanged sends a Fixed.
        spin.GetTextBoxView()->Model().text = text;
        if (code == kEventChanged) {
            SChangedEventArgs changed;
            spin.GetTextBox()->OnEvent(nullptr, &changed);
        } else {
            SFixedEventArgs fixed;
            spin.GetTextBox()->OnEvent(nullptr, &fixed);
        }
    }
    static void Press(CGUIComponent& from, int32_t key)
    {
        SKeyPressEventArgs press(key);
        from.OnEvent(nullptr, &press);
    }

    CEventLog log;
};

TEST_F(SpinBox, ClampingAndStepsWithTheirFixedEvent)
{
    CGUISpinBoxModel m;
    EXPECT_EQ(m.maximum, kLargest);
    EXPECT_EQ(m.minimum, -kLargest);
    m.minimum = -1;
    m.maximum = 10;
    struct SCase {
        float in, out;
    };
    // NaN compares false with both bounds, so a plain pair of range tests would let it through;
    // here it has to become the minimum, -1. The infinities go to the bound on their side.
    const SCase cases[] = {{-5, -1},       {20, 10},       {3.5f, 3.5f}, {std::nanf(""), -1},
                           {INFINITY, 10}, {-INFINITY, -1}};
    for (const SCase& c : cases) {
        EXPECT_EQ(m.Clamp(c.in), c.out) << c.in;
    }
    // Bounds that cross: every value is the minimum.
    m.minimum = 5;
    m.maximum = 2;
    // The result depends on the order of the two limits: 9 cut to the maximum 2 and then raised to
    // the minimum 5 gives 5, while the opposite order would give 2.
    EXPECT_EQ(m.Clamp(0), 5);
    EXPECT_EQ(m.Clamp(9), 5);

    auto& spin = MakeSpinBox();
    // The argument of Step is multiplied by this step: 1 + 1 * 0.5 = 1.5. Halves are exact in a
    // float, which is why the checks below can compare for equality.
    spin.Model().step = 0.5f;
    spin.Model().decimals = 1;
    spin.SetValue(1);
    spin.Step(1);
    EXPECT_EQ(spin.Model().value, 1.5f);
    EXPECT_EQ(ShownText(spin), "1.5");
    // SetValue raises no Fixed; the one counted comes from Step, which also refreshes the shown
    // text without a frame.
    EXPECT_EQ(log.Count(kEventFixed), 1);
    // The next step would reach 2 and is cut back to 1.5, yet it still counts as a confirmed
    // entry.
    spin.Model().maximum = 1.5f;
    spin.Step(1);
    EXPECT_EQ(spin.Model().value, 1.5f) << "the maximum holds";
    EXPECT_EQ(log.Count(kEventFixed), 2) << "Fixed also without a change";
}

TEST_F(SpinBox, TheValueIsShownWithItsDecimalsHeldWithinTwenty)
{
    auto& spin = MakeSpinBox();
    struct SCase {
        int32_t decimals;
        float value;
        std::string shown;
    };
    // Negative counts act as 0 and counts above 20 as 20. 2.5 lies exactly halfway and is shown as
    // 2, the even neighbour, and 0.5 is exact in binary, so its further digits are zeros.
    const SCase cases[] = {{0, 2.5f, "2"},
                           {2, 2.5f, "2.50"},
                           {-7, 2.5f, "2"},
                           {20, 0.5f, "0.50000000000000000000"},
                           {1000000, 0.5f, "0.50000000000000000000"},
                           {INT32_MAX, 0.5f, "0.50000000000000000000"}};
    for (const SCase& c : cases) {
        spin.Model().decimals = c.decimals;
        spin.SetValue(c.value);
        // Several rows repeat the same value and differ only in the decimals, so the text is
        // written again explicitly.
        spin.ShowValue();
        EXPECT_EQ(ShownText(spin), c.shown) << c.decimals;
        // The limit applies while formatting only; the model keeps even INT32_MAX as it was set.
        EXPECT_EQ(spin.Model().decimals, c.decimals) << "the stored count is kept";
    }
}

TEST_F(SpinBox, InnerPartsSizedFromTheBox)
{
    struct SCase {
        int32_t w, h;
        int32_t boxWidth, upHeight, downHeight, buttonFont;
    };
    // The field takes the width less the height plus 2: 100 - 30 + 2 = 72. The buttons are as wide
    // as the box is high and share its height, the lower one taking the odd pixel: 31 gives 15 and
    // 16.
    const SCase cases[] = {{100, 30, 72, 15, 15, 13}, {100, 31, 71, 15, 16, 13}, {200, 30, 172, 15, 15, 13}};
    auto& spin = MakeSpinBox();
    for (const SCase& c : cases) {
        spin.Model().SetSize(c.w, c.h);
        // SetSize changes the model alone; the inner parts get their sizes when the frame runs.
        Frame(Part(5));
        const auto& box = spin.GetTextBoxView()->Model();
        EXPECT_EQ(box.width, c.boxWidth);
        EXPECT_EQ(box.height, c.h);
        auto* up = dynamic_cast<CGUIButtonView*>(spin.GetUpButton()->GetView());
        auto* down = dynamic_cast<CGUIButtonView*>(spin.GetDownButton()->GetView());
        ASSERT_TRUE(up != nullptr && down != nullptr);
        EXPECT_EQ(up->Model().width, c.h);
        EXPECT_EQ(up->Model().height, c.upHeight);
        EXPECT_EQ(down->Model().height, c.downHeight);
        EXPECT_EQ(up->Model().font.GetSize(), c.buttonFont);
        EXPECT_EQ(up->Model().text, "▲"_sj);
        EXPECT_EQ(down->Model().text, "▼"_sj);
        // The up button is placed at the right edge and the down button at the lower edge of the
        // box. These positions belong together with the origin modes 3 and 9, so one can't change
        // without the other.
        EXPECT_EQ(spin.GetUpButton()->GetPosX(), static_cast<float>(c.w));
        EXPECT_EQ(spin.GetUpButton()->Model().originMode, 3);
        EXPECT_EQ(spin.GetDownButton()->GetPosY(), static_cast<float>(c.h));
        EXPECT_EQ(spin.GetDownButton()->Model().originMode, 9);
    }
    // A growth handed down by an anchored parent sizes the parts once.
    spin.Model().SetSize(100, 30);
    Frame(Part(5));
    SPartsDrawState state;
    // The growth of 10 and 4 makes the box 110 by 34. The field must follow within this same
    // Update, as no further frame runs before the checks: 110 - 34 + 2 = 78.
    spin.Update(16, state, 10, 4);
    EXPECT_EQ(spin.Model().width, 110);
    EXPECT_EQ(spin.GetTextBoxView()->Model().width, 110 - 34 + 2);
    EXPECT_EQ(spin.GetTextBoxView()->Model().height, 34);

    // The CG names of the parts follow the base name.
    spin.Model().SetCGName("S");
    Frame(Part(5));
    EXPECT_EQ(spin.GetTextBoxView()->Model().cgName, "S／背景"_sj);
    EXPECT_EQ(dynamic_cast<CGUIButtonView*>(spin.GetUpButton()->GetView())->Model().cgName, "S／上ボタン"_sj);
    EXPECT_EQ(dynamic_cast<CGUIButtonView*>(spin.GetDownButton()->GetView())->Model().cgName,
              "S／下ボタン"_sj);
    spin.Model().SetCGName("");
    EXPECT_EQ(spin.Model().GetUpButtonCGName(), "");
}

TEST_F(SpinBox, WheelKeysAndButtonsStepUnlessReadOnlyOrComposing)
{
    // Declared before the box is made, because making the box already closes the input method
    // through this object.
    CInputWithText input;
    auto& spin = MakeSpinBox();
    EXPECT_FALSE(input.text.open) << "made with the input method closed";
    Frame(Part(5));
    // The first argument counts notches that step up, the second notches that step down: 0 + 1 =
    // 1, then 1 - 2 = -1.
    SMouseWheelEventArgs away(1, 0), toward(0, 2);
    spin.GetTextBox()->OnEvent(nullptr, &away);
    EXPECT_EQ(spin.Model().value, 1);
    spin.GetTextBox()->OnEvent(nullptr, &toward);
    EXPECT_EQ(spin.Model().value, -1);
    EXPECT_EQ(log.Count(kEventMouseWheel), 2) << "the wheel is passed on as well";
    Press(*spin.GetUpButton(), 1);
    Press(*spin.GetUpButton(), 1);
    EXPECT_EQ(spin.Model().value, 1);
    Press(*spin.GetDownButton(), 1);
    EXPECT_EQ(spin.Model().value, 0);
    // Key 38 on the field steps up and key 40 steps down. Key 1, the left press, steps only when
    // it comes from one of the buttons.
    Press(*spin.GetTextBox(), 38);
    EXPECT_EQ(spin.Model().value, 1);
    Press(*spin.GetTextBox(), 40);
    Press(*spin.GetTextBox(), 40);
    EXPECT_EQ(spin.Model().value, -1);
    Press(*spin.GetTextBox(), 1);
    EXPECT_EQ(spin.Model().value, -1) << "a left press on the field steps nothing";

    // A composition or an open candidate list keeps the value.
    input.text.composing = true;
    spin.GetTextBox()->OnEvent(nullptr, &away);
    Press(*spin.GetUpButton(), 1);
    input.text.composing = false;
    input.text.candidates = true;
    Press(*spin.GetTextBox(), 38);
    EXPECT_EQ(spin.Model().value, -1);
    input.text.candidates = false;

    // Read-only: nothing steps, the buttons hold their state and are tinted.
    spin.Model().SetReadOnly(true);
    // The lock and the tint reach the buttons with a frame, both when read-only is set and when it
    // is taken back.
    Frame(Part(5));
    spin.GetTextBox()->OnEvent(nullptr, &away);
    Press(*spin.GetUpButton(), 1);
    Press(*spin.GetTextBox(), 38);
    EXPECT_EQ(spin.Model().value, -1);
    // A reference, not a copy, so the checks after the second frame see the button's updated
    // state.
    const CGUIModel& up = spin.GetUpButton()->Model();
    EXPECT_TRUE(up.stateLock);
    EXPECT_EQ(up.multiply[0], 150);
    EXPECT_TRUE(spin.GetTextBoxView()->Model().readOnly);
    spin.Model().SetReadOnly(false);
    Frame(Part(5));
    EXPECT_FALSE(up.stateLock);
    EXPECT_EQ(up.multiply[0], 255);
}

TEST_F(SpinBox, TypedNumbersAreTakenAndNotANumberIsTheMinimumOnce)
{
    auto& spin = MakeSpinBox();
    spin.Model().minimum = -5;
    spin.Model().maximum = 5;
    spin.Model().defaultValue = 2;
    // Lets the first frame report its events before the log is cleared, so they don't mix with
    // those counted below.
    Frame(Part(5));
    log.Clear();
    struct SCase {
        std::string text;
        int32_t code;
        float value;
    };
    // The rows build on each other, each starting from the value the row before left. Text that is
    // no number keeps the value, as "abc" leaves 3.25, while numbers are clamped: 99 and inf
    // become 5, nan becomes -5.
    const SCase cases[] = {
        {"3.25", kEventChanged, 3.25f}, {"abc", kEventChanged, 3.25f}, {"99", kEventChanged, 5},
        {"", kEventChanged, 5},         {"", kEventFixed, 2},          {"zz", kEventFixed, 2},
        {"-1.5", kEventFixed, -1.5f},   {"nan", kEventChanged, -5},    {"inf", kEventFixed, 5},
    };
    for (const SCase& c : cases) {
        Typed(spin, c.text, c.code);
        EXPECT_EQ(spin.Model().value, c.value) << c.text << " " << c.code;
    }
    // One for each kEventFixed row, including "zz", which changes nothing. The Changed rows add
    // none.
    EXPECT_EQ(log.Count(kEventFixed), 4) << "Fixed of the field is passed on";
    log.Clear();
    Typed(spin, "nan", kEventChanged);
    // NaN is unequal even to itself, so a stored NaN would look like a new value in every frame.
    // Turning it into the minimum on entry ends that after one report.
    for (int i = 0; i < 3; ++i) {
        Frame(Part(5));
    }
    EXPECT_EQ(spin.Model().value, -5);
    EXPECT_EQ(log.Count(kEventChanged), 1) << "a typed nan is reported once, not every frame";
    // A Fixed shows the value again in the field.
    Typed(spin, "zz", kEventFixed);
    EXPECT_EQ(ShownText(spin), "-5");
}

TEST_F(SpinBox, ChangedOncePerFrameOfADifferentValueAndCreatedOnce)
{
    auto& spin = MakeSpinBox();
    spin.SetValue(4);
    Frame(Part(5));
    // Each frame compares the value with the last one reported, which starts at 0, so a first
    // value of 0 would raise no Changed.
    EXPECT_EQ(log.Count(kEventChanged), 1) << "the first value is not 0";
    EXPECT_EQ(log.Count(kEventCreated), 1);
    spin.SetValue(5);
    spin.SetValue(6);
    // The intermediate 5 is never reported: two settings before one frame give one Changed, and
    // the second frame finds nothing new.
    Frame(Part(5));
    Frame(Part(5));
    EXPECT_EQ(log.Count(kEventChanged), 2);
    EXPECT_EQ(log.Count(kEventCreated), 1);

    // Restored from saved data: no Created.
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Part(5).Save(maker));
    fileimage::CFileImageAnalyser in(maker.bytes);
    // Load builds the spin box on part 6 itself, so MakeSpinBox isn't used and the log has to be
    // attached by hand below.
    ASSERT_TRUE(Part(6).Load(kPartsSaveVersion, in));
    auto* restored = dynamic_cast<CGUISpinBoxView*>(Part(6).GetView());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Model().value, 6);
    Part(6).Subject().AddObserver(&log);
    log.Clear();
    Frame(Part(6));
    EXPECT_EQ(log.Count(kEventCreated), 0);
}

TEST_F(SpinBox, SavedLoadedDumpedAndDefinitionDefaults)
{
    CGUISpinBoxModel m;
    m.SetSize(120, 24);
    m.SetTextProperty(textsurface::CTextSurfaceProperty(2, 18, 10, 20, 30, 1.5f, 2.0f, 40, 50, 60));
    m.SetReadOnly(true);
    m.minimum = -10;
    m.maximum = 10;
    m.SetValue(7.5f);
    m.SetDefaultValue(1);
    m.SetStep(0.25f);
    m.SetDecimals(2);
    // The colours get different numbers in every channel, so two of them swapped in saving or
    // loading would show as a difference between the dumps.
    m.SetBackgroundColour(1, 2, 3);
    m.SetReadOnlyBackgroundColour(4, 5, 6);
    m.SetFrameColour(7, 8, 9);
    m.SetSelectionColour(10, 11, 12);
    // The quote inside the name makes the dump escape it; unescaped, it would end the string early
    // when the dump is parsed again below.
    m.SetCGName("名\"前"_sj);
    m.SetCharacterSpacing(3);
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(m.Save(maker));
    CGUISpinBoxModel back;
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(back.Load(kPartsSaveVersion, in));
    const std::string dump = controltest::DumpOf(m);
    EXPECT_EQ(controltest::DumpOf(back), dump);
    EXPECT_NE(dump.find("ＣＧ名 = \"名\\\"前\"\r\n"_sj), std::string::npos) << dump;
    EXPECT_NE(dump.find("フォント色 = [10, 20, 30]\r\n"_sj), std::string::npos) << dump;
    controltest::ExpectEveryCutFails<CGUISpinBoxModel>(
        maker.bytes, kPartsSaveVersion, [](const CGUISpinBoxModel& cut) { return cut.width; }, 120);

    // Saved data whose value lies outside its bounds is clamped on load.
    CGUISpinBoxModel wide;
    // The members are assigned directly, so 50 stands above the maximum of 3 when the model is
    // saved.
    wide.value = 50;
    wide.maximum = 3;
    fileimage::CFileImageMaker wideMaker;
    wide.Save(wideMaker);
    fileimage::CFileImageAnalyser wideIn(wideMaker.bytes);
    CGUISpinBoxModel clamped;
    ASSERT_TRUE(clamped.Load(kPartsSaveVersion, wideIn));
    EXPECT_EQ(clamped.value, 3);

    // The dump reads back as definition data.
    controltest::CEXText ex(dump);
    ASSERT_TRUE(ex.Parsed());
    CGUISpinBoxModel fromEX;
    fromEX.LoadEX(ex.Tree());
    // Comparing dumps checks writer and reader together: what one dumps, the other must read back
    // to the same text.
    EXPECT_EQ(controltest::DumpOf(fromEX), dump);

    // Without keys: the definition's defaults.
    controltest::CEXText other("表示 = 1\n"_sj);
    CGUISpinBoxModel bare;
    // A size other than the default shows that LoadEX resets what the data doesn't name instead of
    // keeping it. The changed flag is cleared after this, so that finding it set can only come
    // from LoadEX.
    bare.SetSize(1, 1);
    bare.SetChanged(false);
    bare.LoadEX(other.Tree());
    EXPECT_TRUE(bare.IsChanged());
    EXPECT_EQ(controltest::DumpOf(bare), controltest::DumpOf(CGUISpinBoxModel()));
}

// A spin box under the real main window: the wheel over it steps the value,
// but not while the window's input method composes.
using SpinBoxInWindow = ControlsInWindowTest;

TEST_F(SpinBoxInWindow, AComposingInputMethodHoldsTheWheel)
{
    CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(10);
    part.SetType(kControlSpinBox, 1);
    // The program lets the part take the wheel.
    part.Model().wheelEnabled = true;
    // The cast is unchecked and relies on SetType having just made the part a spin box.
    auto& spin = *static_cast<CGUISpinBoxView*>(part.GetView());
    CEventLog log;
    part.Subject().AddObserver(&log);
    EXPECT_FALSE(platform::textinput::IsOpen()) << "made with the input method closed";
    StartInput();
    Frame();
    // The pointer has to rest on the box before the wheel turns, and frames run after each host
    // event so that it gets through to the part.
    ASSERT_TRUE(platform::synthetic::Move(Host(), 20, 10));
    Frame();
    Frame();
    ASSERT_TRUE(platform::synthetic::Wheel(Host(), 1.0f));
    Frame();
    Frame();
    ASSERT_EQ(log.Count(kEventMouseWheel), 1);
    ASSERT_EQ(spin.Model().value, 1) << "a notch away from the player steps up";

    // The player's input method composes once the program opens it.
    static_cast<IInputString*>(window_->GetInterface(IID_IInputString))->OpenIME();
    ASSERT_TRUE(
        platform::textinput::synthetic::Compose(Host().Handle(), reinterpret_cast<const char*>(u8"に")));
    Frame();
    ASSERT_TRUE(platform::synthetic::Wheel(Host(), 1.0f));
    Frame();
    Frame();
    EXPECT_EQ(spin.Model().value, 1);

    ASSERT_TRUE(platform::textinput::synthetic::Compose(Host().Handle(), ""));
    Frame();
    ASSERT_TRUE(platform::synthetic::Wheel(Host(), 1.0f));
    Frame();
    Frame();
    // The notch turned during the composition is dropped, not saved up: the value goes from 1 to
    // 2, not to 3.
    EXPECT_EQ(spin.Model().value, 2);
    // The log is local to this test while the part lives on in the engine, so it must be detached
    // before it goes out of scope.
    part.Subject().RemoveObserver(&log);
}

}  // namespace
}  // namespace partsengine
