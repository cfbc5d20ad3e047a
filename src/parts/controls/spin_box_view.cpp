/*
 * Joins a text box and two buttons into one control that edits the number held by the model.
 * OnEvent turns clicks, keys, wheel notches and typed text into model changes. Update then hands
 * changed settings to the parts in Rebuild, places them in LayOut and updates them, an order that
 * lets the parts work with current sizes. The number exists both in the model and as the field's
 * text: ShowValue copies it out, and OnEvent parses it back. Step raises Fixed at once, while
 * Changed waits for LayOut to compare the value with the last one reported.
 */
#include "parts/controls/spin_box_view.h"

#include <algorithm>
#include <cmath>

#include "base/sjis_literal.h"
#include "parts/controls/assign_if_changed.h"
#include "parts/controls/button_view.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/text_box_view.h"
#include "parts/controls/virtual_keys.h"
#include "parts/core/gui_component.h"
#include "parts/core/key_state.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

CGUISpinBoxView::CGUISpinBoxView(CGUIComponent& owner) : CGUIModelView(kControlSpinBox, owner)
{
    MuteEvents({kEventScroll, kEventChangedFlg, kEventSelected});
    textBox_ = CreateMember();
    upButton_ = CreateMember();
    downButton_ = CreateMember();
    // The type is set before the cast below, which looks at the view the part has by then.
    textBox_->SetType(kControlTextBox, 1);
    if (CGUITextBoxView* box = GetTextBoxView()) {
        box->Model().inputState = false;
    }
    if (IPartsTextInput* input = GetPartsTextInput()) {
        input->CloseIME();
    }
    struct SButton {
        const std::shared_ptr<CGUIComponent>& part;
        uint8_t originMode;
        const char* text;
    };
    // The origin modes belong with LayOut, which puts the up button at the top right corner of the
    // box and the down button at the bottom right one. Change them together.
    const SButton buttons[] = {{upButton_, 3, "▲"_sj}, {downButton_, 9, "▼"_sj}};
    for (const SButton& b : buttons) {
        b.part->SetType(kControlButton, 1);
        b.part->Model().originMode = b.originMode;
        if (CGUIButtonView* view = ButtonOf(b.part)) {
            view->Model().SetTextPosition(5);
            view->Model().SetText(b.text);
        }
    }
}

CGUISpinBoxView::~CGUISpinBoxView() = default;

// Null when the part has no view or one of another class, so the result is tested before use.
CGUITextBoxView* CGUISpinBoxView::GetTextBoxView() const
{
    return dynamic_cast<CGUITextBoxView*>(textBox_->GetView());
}

CGUIButtonView* CGUISpinBoxView::ButtonOf(const std::shared_ptr<CGUIComponent>& member) const
{
    return dynamic_cast<CGUIButtonView*>(member->GetView());
}

// The text is written even when the value stays the same, which replaces anything half typed.
// Unlike Step this raises no Fixed; a difference goes out as Changed from the next LayOut.
void CGUISpinBoxView::SetValue(float value)
{
    model_.SetValue(value);
    ShowValue();
}

void CGUISpinBoxView::ShowValue()
{
    if (CGUITextBoxView* box = GetTextBoxView()) {
        box->Model().SetText(model_.FormatValue());
    }
}

// With value 9, step 5 and maximum 10, Step(1) computes 14 and stores 10. The field is written
// before Fixed goes out, so a listener finds the model and the text in agreement.
void CGUISpinBoxView::Step(int32_t n)
{
    model_.SetValue(static_cast<float>(n) * model_.step + model_.value);
    ShowValue();
    SFixedEventArgs fixed;
    subject_.Notify(fixed);
}

void CGUISpinBoxView::SelectAll()
{
    if (CGUITextBoxView* box = GetTextBoxView()) {
        box->SelectAll();
    }
}

int32_t CGUISpinBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = model_.width;
    height = model_.height;
    return 0;
}

void CGUISpinBoxView::SetFocus(bool on)
{
    if (on) {
        memberSet_->SetFocusTo(textBox_);
    } else {
        memberSet_->ClearFocus();
    }
}

void CGUISpinBoxView::OnFocus()
{
    // The layer tells the spin box, never its text field, which holds the
    // focus flag already: the field starts taking typed text here.
    if (CGUIView* box = textBox_->GetView()) {
        box->OnFocus();
    }
}

void CGUISpinBoxView::OnLostFocus()
{
    // The field's flag is cleared by now; it still stops taking text.
    if (CGUIView* box = textBox_->GetView()) {
        box->OnLostFocus();
    }
}

int32_t CGUISpinBoxView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // The sum is made in 64 bits and then cut to the 32-bit range, so a large growth cannot
    // overflow. The mark makes the rebuild below run in this same update.
    if (dx != 0 || dy != 0) {
        model_.width = SaturateToInt32(int64_t{model_.width} + dx);
        model_.height = SaturateToInt32(int64_t{model_.height} + dy);
        model_.SetChanged(true);
    }
    memberSet_->UpdateMouseOnCursor();
    if (model_.IsChanged()) {
        Rebuild();
    }
    LayOut(state);
    // The inner parts are sized from the box at the rebuild: a growth handed
    // on would widen the text field twice.
    memberSet_->Update(elapsed, elapsed, state, 0, 0);
    // Raised at the end of each update, not just the first, when the parts are already sized and
    // placed.
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

void CGUISpinBoxView::Rebuild()
{
    // Lowered before the work, so that a change marked while the rebuild runs is kept for the next
    // update.
    model_.SetChanged(false);
    const int32_t w = model_.width, h = model_.height;
    if (CGUITextBoxView* box = GetTextBoxView()) {
        CGUITextBoxModel& m = box->Model();
        bool changed = false;
        // A box of 200 by 30 gives a field 172 wide. The buttons are as wide as the box is high,
        // so field and button add up to 202, two more than the box.
        AssignIfChanged(m.width, SaturateToInt32(int64_t{w} - h + 2), changed);
        AssignIfChanged(m.height, h, changed);
        AssignIfChanged(m.readOnly, model_.readOnly, changed);
        AssignColourIfChanged(m.backgroundColour, model_.backgroundColour, changed);
        AssignColourIfChanged(m.readOnlyBackgroundColour, model_.readOnlyBackgroundColour, changed);
        AssignColourIfChanged(m.frameColour, model_.frameColour, changed);
        AssignColourIfChanged(m.selectionColour, model_.selectionColour, changed);
        AssignIfChanged(m.characterSpacing, model_.characterSpacing, changed);
        // Joined with the old mark, so a change the field still has pending is not lost when
        // nothing differs here.
        m.changed = m.changed || changed;
        m.SetTextProperty(model_.font);
        m.SetCGName(model_.GetBackgroundCGName());
        // Typing under way is not overwritten.
        if (!box->IsFocused()) {
            ShowValue();
        }
    }
    textsurface::CTextSurfaceProperty buttonFont = model_.font;
    // Half the box height less 2, which is 13 for a height of 30, so the arrows scale with the
    // buttons and not with the font of the field.
    buttonFont.SetSize(h / 2 - 2);
    struct SButton {
        const std::shared_ptr<CGUIComponent>& part;
        int32_t height;
        std::string cgName;
    };
    // The down button takes what the integer halving leaves: a height of 31 gives 15 and 16, which
    // together fill the box.
    const SButton buttons[] = {
        {upButton_, h / 2, model_.GetUpButtonCGName()},
        {downButton_, SaturateToInt32(int64_t{h} - h / 2), model_.GetDownButtonCGName()}};
    for (const SButton& b : buttons) {
        if (CGUIButtonView* view = ButtonOf(b.part)) {
            view->Model().SetSize(h, b.height);
            view->Model().SetTextProperty(buttonFont);
            view->Model().SetCGName(b.cgName);
        }
        CGUIModel& m = b.part->Model();
        m.stateLock = model_.readOnly;
        const int32_t* tint = model_.readOnlyBackgroundColour;
        // White is set explicitly in the other branch, as the tint would otherwise stay on the
        // buttons after read-only is switched off.
        if (model_.readOnly) {
            m.SetMultiplyColor(tint[0], tint[1], tint[2]);
        } else {
            m.SetMultiplyColor(255, 255, 255);
        }
    }
}

// Places the parts while the box is shown. The Changed check at the end stands outside that test,
// so a hidden box reports its value too.
void CGUISpinBoxView::LayOut(const SPartsDrawState& state)
{
    if (state.visible) {
        const int32_t w = model_.width, h = model_.height;
        int32_t ox = 0, oy = 0;
        GetOriginOffset(owner_.Model().originMode, w, h, ox, oy);
        const CGUIModel& own = owner_.Model();
        // Copied on each shown update because these settings live in the owner's model, which the
        // change mark of the spin box model does not cover.
        for (const auto& part : {textBox_, upButton_, downButton_}) {
            CGUIModel& m = part->Model();
            m.mipmap = own.mipmap;
            m.soundNames[2] = own.soundNames[2];
            m.soundNames[3] = own.soundNames[3];
            m.onCursorTransparent = own.onCursorTransparent;
            m.swipe = own.swipe;
        }
        // With an offset of 0, 0 and a box of 200 by 30, the field goes to 0, 0, the up button to
        // 200, 0 and the down button to 200, 30.
        textBox_->SetPos(static_cast<float>(ox), static_cast<float>(oy));
        upButton_->SetPos(static_cast<float>(SaturateToInt32(int64_t{ox} + w)), static_cast<float>(oy));
        downButton_->SetPos(static_cast<float>(SaturateToInt32(int64_t{ox} + w)),
                            static_cast<float>(SaturateToInt32(int64_t{oy} + h)));
    }
    // A value that is not a number equals no other: it is reported once.
    const bool bothNaN = std::isnan(model_.value) && std::isnan(lastReported_);
    // Several changes between two updates give one Changed, and a value that has come back to the
    // reported one gives none. The last reported value starts at 0, so a box that begins at 5
    // reports on its first update.
    if (model_.value != lastReported_ && !bothNaN) {
        SChangedEventArgs changed;
        subject_.Notify(changed);
        lastReported_ = model_.value;
    }
}

// Having no text input counts as not busy.
bool CGUISpinBoxView::IsIMEBusy() const
{
    IPartsTextInput* input = GetPartsTextInput();
    return input != nullptr && (input->HasCandidates() || input->IsComposing());
}

// A sender that belongs to no member gives null and matches nothing.
bool CGUISpinBoxView::IsFrom(IEventSender* sender, const std::shared_ptr<CGUIComponent>& member) const
{
    const CGUIComponent* part = MemberOf(sender);
    return part != nullptr && part == member.get();
}

void CGUISpinBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    const int32_t code = args->GetEventCode();
    // While the IME composes or lists candidates, the arrow keys serve it, so stepping is held
    // back as in a read-only box. The cases for typed text do not use this flag.
    const bool locked = model_.readOnly || IsIMEBusy();
    switch (code) {
        case kEventMouseWheel: {
            // The base handler gets the event even when the box is locked; the lock stops just the
            // step.
            CGUIControlView::OnEvent(sender, args);
            const auto& wheel = static_cast<SMouseWheelEventArgs&>(*args);
            // Opposite notches cancel: 3 forward and 1 backward make two steps. Equal counts add
            // nothing but still raise Fixed through Step.
            if (!locked) {
                // A notch away from the player raises the value.
                Step(SaturateToInt32(int64_t{wheel.forward} - wheel.backward));
            }
            return;
        }
        case kEventKeyPress: {
            CGUIControlView::OnEvent(sender, args);
            if (locked) {
                return;
            }
            const int32_t key = static_cast<SKeyPressEventArgs&>(*args).value;
            // A click counts when it comes from one of the two buttons, so clicking the text field
            // steps nothing. The arrow keys work from whichever part sent them.
            if (key == kKeyLeftButton && IsFrom(sender, upButton_)) {
                Step(1);
            } else if (key == kKeyLeftButton && IsFrom(sender, downButton_)) {
                Step(-1);
            } else if (key == kKeyUp) {
                Step(1);
            } else if (key == kKeyDown) {
                Step(-1);
            }
            return;
        }
        case kEventChanged: {
            if (!IsFrom(sender, textBox_)) {
                break;
            }
            CGUITextBoxView* box = GetTextBoxView();
            float number = 0;
            // The field is not rewritten here, so text such as "1." stays as typed. With a maximum
            // of 100, typing 150 stores 100 while the field goes on showing 150 until Fixed. A
            // lone "-" does not parse and leaves the value alone.
            if (box != nullptr && ParseSpinBoxNumber(box->Model().text, number)) {
                model_.SetValue(number);
            }
            // The field's own Changed ends here; the box raises its own from LayOut.
            return;
        }
        case kEventFixed: {
            if (!IsFrom(sender, textBox_)) {
                break;
            }
            CGUIControlView::OnEvent(sender, args);
            CGUITextBoxView* box = GetTextBoxView();
            const std::string text = box != nullptr ? box->Model().text : std::string();
            float number = 0;
            // Three outcomes: a number is stored clamped, empty text brings back the default
            // value, and other text such as "abc" keeps the value held so far.
            if (ParseSpinBoxNumber(text, number)) {
                model_.SetValue(number);
            } else if (text.empty()) {
                model_.SetValue(model_.defaultValue);
            }
            // Needed in all three outcomes, since Rebuild leaves a focused field alone: rejected
            // or clamped text gives way to the stored value.
            ShowValue();
            return;
        }
        default:
            break;
    }
    // Reached by the codes not handled above and by a Changed or Fixed that did not come from the
    // text field.
    CGUIControlView::OnEvent(sender, args);
}

}  // namespace partsengine
