// The layout box, radio button box, message window and spin box functions: each makes
// the part the control it drives (a part of another type starts again as a
// new control), then stores or reads one property of the control's model.
#include <string>

#include "parts/animation/flat_sprite.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/message_window_view.h"
#include "parts/controls/radio_button_box.h"
#include "parts/controls/spin_box_view.h"
#include "parts/core/gui_parts_view.h"
#include "parts/library/partsengine_control_support.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine::library {

namespace {

// Hands out the model, since the layout box handlers touch nothing of the view. The pointer is
// borrowed from the view, so use it within the call and do not store it. Null means there is no
// such control: setters then do nothing and getters answer the declared default through Get.
CGUILayoutBoxModel* LayoutBoxOf(const ryn3vm::CCallFrame& call)
{
    auto* view = ControlOf<CGUILayoutBoxView>(call, kControlLayoutBox);
    return view != nullptr ? &view->Model() : nullptr;
}

// Returns the view, because adding, removing and detaching check boxes are the view's work; the
// queries go on to Model() from here.
CGUIRadioButtonBoxView* RadioBoxOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUIRadioButtonBoxView>(call, kControlRadioButtonBox);
}

// For handlers that need the window's member parts, its text setter or a rebuild. Those that deal
// with plain properties go through MessageWindowModelOf instead.
CGUIMessageWindowView* MessageWindowOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUIMessageWindowView>(call, kControlMessageWindow);
}

CGUIMessageWindowModel* MessageWindowModelOf(const ryn3vm::CCallFrame& call)
{
    auto* view = MessageWindowOf(call);
    return view != nullptr ? &view->Model() : nullptr;
}

// SetValue and SelectAll need the view itself; the other spin box handlers take the model from
// SpinBoxModelOf.
CGUISpinBoxView* SpinBoxOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUISpinBoxView>(call, kControlSpinBox);
}

CGUISpinBoxModel* SpinBoxModelOf(const ryn3vm::CCallFrame& call)
{
    auto* view = SpinBoxOf(call);
    return view != nullptr ? &view->Model() : nullptr;
}

// The sprite of a member's state slot 1, made the kind first; null when the
// member or the kind's sprite cannot be had.
template <typename Sprite>
Sprite* MemberSprite(const std::shared_ptr<CGUIComponent>& member, int32_t kind)
{
    // Each step passes a missing piece on as null, so callers test just the final pointer: no
    // member gives no view, no view gives an empty SpritePtr, and that gives null.
    CGUIPartsView* view = member ? member->GetPartsView() : nullptr;
    const SpritePtr sprite = view != nullptr ? view->GetStateSprite(kind, 1) : SpritePtr();
    // The cast also gives null when the slot holds a sprite of another class. The local SpritePtr
    // is released on return, so the raw pointer is good only while the part keeps that sprite: use
    // it at once, and fetch it again after anything that may replace it.
    return sprite ? dynamic_cast<Sprite*>(sprite.Get()) : nullptr;
}

// Even a query that comes through here can change the part, since MemberSprite asks for the slot
// as a flat before it looks at it.
CFlatSprite* WindowFlatOf(CGUIMessageWindowView& view)
{
    return MemberSprite<CFlatSprite>(view.GetWindowMember(), kSpriteKindFlat);
}

// The same lookup on the text member. ShowAtOnce and IsMessageShown both use it, so they act on
// and ask about the same sprite.
CTextSprite* MessageTextOf(CGUIMessageWindowView& view)
{
    return MemberSprite<CTextSprite>(view.GetTextMember(), kSpriteKindText);
}

}  // namespace

namespace fn {

ScriptValue LayoutBoxSetLayoutType(const ryn3vm::CCallFrame& call)
{
    if (auto* box = LayoutBoxOf(call)) {
        // The byte form keeps the low eight bits and checks no range: 257 is stored as 1 and -1 as
        // 255. The model's changed flag travels with the field, so the store and the mark for a
        // new layout stay together.
        StoreChanged(box->layoutType, ArgumentAs<uint8_t>(call, 1), box->changed);
    }
    return Void();
}

ScriptValue LayoutBoxGetLayoutType(const ryn3vm::CCallFrame& call)
{
    // Get tests the pointer before the lambda runs, so the lambda may rely on a model. The byte is
    // then turned into the result type the function declares.
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.layoutType; });
}

ScriptValue LayoutBoxSetWrap(const ryn3vm::CCallFrame& call)
{
    if (auto* box = LayoutBoxOf(call)) {
        // One call sets two properties against the same flag. They are read back by two functions,
        // LayoutBoxGetWrap for the switch and LayoutBoxGetWrapSize for the number.
        StoreChanged(box->wrapAllowed, call.Bool(1), box->changed);
        StoreChanged(box->wrapSize, call.Float(2), box->changed);
    }
    return Void();
}

ScriptValue LayoutBoxGetWrap(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.wrapAllowed; });
}

ScriptValue LayoutBoxGetWrapSize(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.wrapSize; });
}

ScriptValue LayoutBoxSetWrapSizeAsRate(const ryn3vm::CCallFrame& call)
{
    if (auto* box = LayoutBoxOf(call)) {
        // Changes how the wrap size is to be read, not the number: a stored 300 stays 300 when
        // this is switched on, so a script that changes the unit has to set the size as well.
        StoreChanged(box->wrapSizeIsRate, call.Bool(1), box->changed);
    }
    return Void();
}

ScriptValue LayoutBoxGetWrapSizeAsRate(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.wrapSizeIsRate; });
}

ScriptValue LayoutBoxSetAlignment(const ryn3vm::CCallFrame& call)
{
    if (auto* box = LayoutBoxOf(call)) {
        StoreChanged(box->alignment, ArgumentAs<uint8_t>(call, 1), box->changed);
    }
    return Void();
}

ScriptValue LayoutBoxGetAlignment(const ryn3vm::CCallFrame& call)
{
    // Asks the model's GetAlignment where the sibling getters read their field. The answer need
    // not be the byte LayoutBoxSetAlignment stored, so do not replace this with the plain field.
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.GetAlignment(); });
}

ScriptValue LayoutBoxSetPadding(const ryn3vm::CCallFrame& call)
{
    if (auto* box = LayoutBoxOf(call)) {
        // The four getters below fix what each element means: 0 top, 1 bottom, 2 left, 3 right.
        // This is neither clockwise nor x before y, so keep setter and getters in step when
        // touching either.
        StoreInts(box->padding, call, box->changed);
    }
    return Void();
}

ScriptValue LayoutBoxGetPaddingTop(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.padding[0]; });
}

ScriptValue LayoutBoxGetPaddingBottom(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.padding[1]; });
}

ScriptValue LayoutBoxGetPaddingLeft(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.padding[2]; });
}

ScriptValue LayoutBoxGetPaddingRight(const ryn3vm::CCallFrame& call)
{
    return Get(call, LayoutBoxOf(call), [](const CGUILayoutBoxModel& m) { return m.padding[3]; });
}

ScriptValue RadioBoxHasCheckBox(const ryn3vm::CCallFrame& call)
{
    auto* box = RadioBoxOf(call);
    // Written out rather than passed to Get, because the answer depends on a second argument.
    // ResultOf makes a bool whatever the function declares, where Get would follow the declared
    // type.
    return box != nullptr ? ResultOf(box->Model().Contains(call.Int(1))) : Default(call);
}

ScriptValue RadioBoxClearCheckBoxes(const ryn3vm::CCallFrame& call)
{
    if (auto* box = RadioBoxOf(call)) {
        // Goes through the view and not by emptying Model().numbers, so that the view can let go
        // of the check boxes as well as forget their numbers.
        box->DetachCheckBoxes();
    }
    return Void();
}

ScriptValue RadioBoxAddCheckBox(const ryn3vm::CCallFrame& call)
{
    if (auto* box = RadioBoxOf(call)) {
        // The check box is named by its part number; this handler does not look that part up
        // itself.
        box->AddCheckBox(call.Int(1));
    }
    return Void();
}

ScriptValue RadioBoxRemoveCheckBox(const ryn3vm::CCallFrame& call)
{
    if (auto* box = RadioBoxOf(call)) {
        box->RemoveCheckBox(call.Int(1));
    }
    return Void();
}

ScriptValue RadioBoxGetCheckBoxCount(const ryn3vm::CCallFrame& call)
{
    auto* box = RadioBoxOf(call);
    // The cast picks the int32_t overload of ResultOf. A bare size_t converts equally well to
    // several of them, and the call would be ambiguous.
    return box != nullptr ? ResultOf(static_cast<int32_t>(box->Model().numbers.size())) : Default(call);
}

ScriptValue RadioBoxGetCheckBox(const ryn3vm::CCallFrame& call)
{
    auto* box = RadioBoxOf(call);
    if (box == nullptr) {
        return Default(call);
    }
    // A reference into the model, not a copy; nothing between here and the return may change the
    // list.
    const std::vector<int32_t>& numbers = box->Model().numbers;
    const int32_t index = call.Int(1);
    // An index outside the list answers 0, which names no part, and not the declared default,
    // which is kept for a missing box. With numbers {12, 15}, index 1 answers 15, while 2 and -1
    // both answer 0.
    return ResultOf(index >= 0 && static_cast<std::size_t>(index) < numbers.size()
                        ? numbers[static_cast<std::size_t>(index)]
                        : int32_t{0});
}

ScriptValue MessageWindowSetActive(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        StoreChanged(m->active, call.Bool(1), m->changed);
    }
    return Void();
}

ScriptValue MessageWindowSetInactiveMultiplyColor(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // Elements 0, 1 and 2 are red, green and blue, as the three getters below read them.
        StoreInts(m->inactiveMultiply, call, m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetInactiveMultiplyColorR(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.inactiveMultiply[0]; });
}

ScriptValue MessageWindowGetInactiveMultiplyColorG(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.inactiveMultiply[1]; });
}

ScriptValue MessageWindowGetInactiveMultiplyColorB(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.inactiveMultiply[2]; });
}

ScriptValue MessageWindowSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // Names go through the model's own setters, which leaves it to the model what else a new
        // image means; do not assign cgName directly here.
        m->SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue MessageWindowGetCGName(const ryn3vm::CCallFrame& call)
{
    // A string skips the declared-type switch in DeclaredResult, which is for numbers, and becomes
    // a string result. The lambda returns a copy, so the result does not depend on the model
    // staying unchanged.
    return Get(call, MessageWindowModelOf(call), [](const CGUIMessageWindowModel& m) { return m.cgName; });
}

ScriptValue MessageWindowSetFlatName(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        m->SetFlatName(call.String(1));
    }
    return Void();
}

ScriptValue MessageWindowGetFlatName(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call), [](const CGUIMessageWindowModel& m) { return m.flatName; });
}

ScriptValue MessageWindowSetWaitFrame(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // Stored without touching the changed flag: the number is compared when
        // MessageWindowIsWaitFrameReached asks, so a new one takes effect at the next query with
        // no rebuild.
        m->waitFrame = call.Int(1);
    }
    return Void();
}

ScriptValue MessageWindowGetWaitFrame(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call), [](const CGUIMessageWindowModel& m) { return m.waitFrame; });
}

// A window whose frame part can hold no flat has nothing to wait for.
ScriptValue MessageWindowIsWaitFrameReached(const ryn3vm::CCallFrame& call)
{
    auto* view = MessageWindowOf(call);
    if (view == nullptr) {
        return Default(call);
    }
    const CFlatSprite* flat = WindowFlatOf(*view);
    // Reached means at or past the frame, so a poll that misses the exact frame still succeeds.
    // With a wait frame of 30, frame 29 answers false, and 30 and 45 answer true.
    return ResultOf(flat == nullptr || flat->GetCurrentFrame() >= view->Model().waitFrame);
}

ScriptValue MessageWindowRestartFrameFlat(const ryn3vm::CCallFrame& call)
{
    auto* view = MessageWindowOf(call);
    if (view == nullptr) {
        return Default(call);
    }
    // A window without a flat still answers true below; the default is for a missing window.
    // Compare MessageWindowSeekFrameFlatToEnd, which treats the two cases alike.
    if (CFlatSprite* flat = WindowFlatOf(*view)) {
        flat->Restart();
    }
    return ResultOf(true);
}

ScriptValue MessageWindowSeekFrameFlatToEnd(const ryn3vm::CCallFrame& call)
{
    auto* view = MessageWindowOf(call);
    CFlatSprite* flat = view != nullptr ? WindowFlatOf(*view) : nullptr;
    // A missing window and a missing flat both end in the default. Otherwise the answer is what
    // the seek itself reports.
    return flat != nullptr ? ResultOf(flat->SeekToEnd()) : Default(call);
}

ScriptValue MessageWindowSetKeyWaitMarkCG(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // The four values go in as one set: image name, then loop start, loop count and loop time,
        // the order in which the getter below writes them back.
        m->SetKeyWaitMarkCG(call.String(1), call.Int(2), call.Int(3), call.Int(4));
    }
    return Void();
}

ScriptValue MessageWindowGetKeyWaitMarkCG(const ryn3vm::CCallFrame& call)
{
    // With no window the four references are left as the script had them. The result is the same
    // either way, so a script cannot tell from it whether they were written.
    if (auto* m = MessageWindowModelOf(call)) {
        call.SetString(1, m->mark.cgName);
        call.SetInt(2, m->mark.loopStart);
        call.SetInt(3, m->mark.loopCount);
        call.SetInt(4, m->mark.loopTime);
    }
    return Void();
}

ScriptValue MessageWindowSetKeyWaitMarkFlatName(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // The mark keeps its flat name apart from its image name, and each has its own setter and
        // getter.
        m->SetKeyWaitMarkFlatName(call.String(1));
    }
    return Void();
}

ScriptValue MessageWindowGetKeyWaitMarkFlatName(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.mark.flatName; });
}

ScriptValue MessageWindowSetKeyWaitMarkPos(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // The position lies in the mark, but the flag is the window model's: the mark has none of
        // its own used here. Elements 0 to 2 are x, y and z.
        StoreInts(m->mark.position, call, m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetKeyWaitMarkX(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.mark.position[0]; });
}

ScriptValue MessageWindowGetKeyWaitMarkY(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.mark.position[1]; });
}

ScriptValue MessageWindowGetKeyWaitMarkZ(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.mark.position[2]; });
}

ScriptValue MessageWindowSetKeyWaitMarkShown(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        StoreChanged(m->markShown, call.Bool(1), m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetKeyWaitMarkShown(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call), [](const CGUIMessageWindowModel& m) { return m.markShown; });
}

ScriptValue MessageWindowSetMessage(const ryn3vm::CCallFrame& call)
{
    if (auto* view = MessageWindowOf(call)) {
        // Text goes in through the view in a single call with its other arguments, while
        // MessageWindowGetText reads the model, so it can answer before the text part has been
        // laid out.
        view->SetText(call.String(1), call.Int(2), call.String(3), call.Int(4), call.Int(5));
    }
    return Void();
}

ScriptValue MessageWindowGetText(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call), [](const CGUIMessageWindowModel& m) { return m.text; });
}

// A message set in the same frame is laid out first: clearing the changed
// flag alone would leave the text part empty until the next change.
ScriptValue MessageWindowShowAtOnce(const ryn3vm::CCallFrame& call)
{
    if (auto* view = MessageWindowOf(call)) {
        if (view->Model().changed) {
            // Must come before the text sprite is fetched and finished. The other way round,
            // FinishText would complete the old text, and the new message would be laid out
            // afterwards and still run at its own speed.
            view->Rebuild();
        }
        if (CTextSprite* text = MessageTextOf(*view)) {
            text->FinishText();
        }
    }
    return Void();
}

ScriptValue MessageWindowIsMessageShown(const ryn3vm::CCallFrame& call)
{
    auto* view = MessageWindowOf(call);
    if (view == nullptr) {
        return Default(call);
    }
    // A pending change means the text part may still hold the previous message, whose completion
    // says nothing about the new one. Without this test, a script polling right after setting a
    // message could be told at once that it is shown.
    if (view->Model().changed) {
        return ResultOf(false);
    }
    const CTextSprite* text = MessageTextOf(*view);
    // With no text sprite there is nothing left to show, so the answer is true, and a script
    // waiting on it does not hang.
    return ResultOf(text == nullptr || text->IsTextComplete());
}

ScriptValue MessageWindowSetTextArea(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        const common::CRect area(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
        // The rectangle is compared and stored as a whole, so one changed edge counts as a change
        // of the area. The arguments are x, y, width and height, not two corners.
        StoreChanged(m->textArea, area, m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetTextArea(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        call.SetInt(1, m->textArea.pos.x);
        call.SetInt(2, m->textArea.pos.y);
        call.SetInt(3, m->textArea.size.cx);
        call.SetInt(4, m->textArea.size.cy);
    }
    return Void();
}

ScriptValue MessageWindowSetTextPosition(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // Cut to its low byte like the layout type, with no check against known positions.
        StoreChanged(m->textPosition, ArgumentAs<uint8_t>(call, 1), m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetTextPosition(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.textPosition; });
}

ScriptValue MessageWindowSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // Slots 1 to 10 are type, size, three colour channels, weight, three edge channels and
        // edge weight. Channels are clamped on the way in, so 300 becomes 255 and -5 becomes 0,
        // and a getter answers the clamped values.
        m->SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

// Unlike the spin box's, each reference given is written, whatever the others are.
ScriptValue MessageWindowGetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        WriteGivenFontReferences(call, m->font);
    }
    return Void();
}

ScriptValue MessageWindowSetTextSpeed(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        StoreChanged(m->characterSpeed, call.Int(1), m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetTextSpeed(const ryn3vm::CCallFrame& call)
{
    return Get(call, MessageWindowModelOf(call),
               [](const CGUIMessageWindowModel& m) { return m.characterSpeed; });
}

ScriptValue MessageWindowSetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        // Argument 1 is the space between characters and argument 2 the space between lines; both
        // are set on each call, so a script changing one must pass the other's current value.
        StoreChanged(m->characterSpacing, call.Int(1), m->changed);
        StoreChanged(m->lineSpacing, call.Int(2), m->changed);
    }
    return Void();
}

ScriptValue MessageWindowGetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MessageWindowModelOf(call)) {
        call.SetInt(1, m->characterSpacing);
        call.SetInt(2, m->lineSpacing);
    }
    return Void();
}

ScriptValue SpinBoxSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetSize(call.Int(1), call.Int(2));
    }
    return Void();
}

ScriptValue SpinBoxSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue SpinBoxGetFont(const ryn3vm::CCallFrame& call)
{
    // Asked before SpinBoxModelOf, because that call turns the part into a spin box. A call with a
    // wrong or missing reference thus changes no part and writes none of the ten values.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* m = SpinBoxModelOf(call)) {
        WriteFontRecord(call, m->font);
    }
    return Void();
}

ScriptValue SpinBoxSetReadOnly(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetReadOnly(call.Bool(1));
    }
    return Void();
}

ScriptValue SpinBoxGetReadOnly(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.readOnly; });
}

ScriptValue SpinBoxSetValue(const ryn3vm::CCallFrame& call)
{
    if (auto* view = SpinBoxOf(call)) {
        // Goes through the view so that the shown text follows the value. The model's own
        // SetValue, used by the bound setters below, changes the number alone.
        view->SetValue(call.Float(1));
    }
    return Void();
}

ScriptValue SpinBoxGetValue(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.value; });
}

ScriptValue SpinBoxSetDefaultValue(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetDefaultValue(call.Float(1));
    }
    return Void();
}

ScriptValue SpinBoxGetDefaultValue(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.defaultValue; });
}

// A new bound takes the value within it; the text part shows the old value
// until the value is set again.
ScriptValue SpinBoxSetMax(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        const float maximum = call.Float(1);
        // An equal bound skips both steps, so repeating a setter does not set the value again.
        if (!(m->maximum == maximum)) {
            m->SetMaximum(maximum);
            // The value is set to itself so that the model fits it to the new bound, which must
            // therefore be stored first. With value 80 and the maximum lowered from 100 to 50,
            // this leaves 50.
            m->SetValue(m->value);
        }
    }
    return Void();
}

ScriptValue SpinBoxGetMax(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.maximum; });
}

ScriptValue SpinBoxSetMin(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        const float minimum = call.Float(1);
        if (!(m->minimum == minimum)) {
            m->SetMinimum(minimum);
            // The same step from below: with value 5 and the minimum raised from 0 to 10, the
            // value becomes 10.
            m->SetValue(m->value);
        }
    }
    return Void();
}

ScriptValue SpinBoxGetMin(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.minimum; });
}

ScriptValue SpinBoxSetStep(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetStep(call.Float(1));
    }
    return Void();
}

ScriptValue SpinBoxGetStep(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.step; });
}

ScriptValue SpinBoxSetDecimals(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetDecimals(call.Int(1));
    }
    return Void();
}

ScriptValue SpinBoxGetDecimals(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.decimals; });
}

// Makes the setter and the three channel getters of one colour. The function names are pasted
// together, so a search for SpinBoxGetFrameColorR finds no definition: look for FrameColor. Each
// pasted name needs its declaration in the handler list or the build fails. The setter gets the
// three channels unclamped, and the getters read elements 0, 1 and 2 of the field.
#define VEYRA_SPIN_BOX_COLOUR(Name, setter, field)                                                    \
    ScriptValue SpinBoxSet##Name(const ryn3vm::CCallFrame& call)                                      \
    {                                                                                                 \
        if (auto* m = SpinBoxModelOf(call)) {                                                         \
            m->setter(call.Int(1), call.Int(2), call.Int(3));                                         \
        }                                                                                             \
        return Void();                                                                                \
    }                                                                                                 \
    ScriptValue SpinBoxGet##Name##R(const ryn3vm::CCallFrame& call)                                   \
    {                                                                                                 \
        return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.field[0]; }); \
    }                                                                                                 \
    ScriptValue SpinBoxGet##Name##G(const ryn3vm::CCallFrame& call)                                   \
    {                                                                                                 \
        return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.field[1]; }); \
    }                                                                                                 \
    ScriptValue SpinBoxGet##Name##B(const ryn3vm::CCallFrame& call)                                   \
    {                                                                                                 \
        return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.field[2]; }); \
    }

// Four uses give sixteen handlers. Name is the script's spelling, while setter and field are
// members of CGUISpinBoxModel; a mismatched pair would compile and read back another colour.
VEYRA_SPIN_BOX_COLOUR(BackColor, SetBackgroundColour, backgroundColour)
VEYRA_SPIN_BOX_COLOUR(ReadOnlyBackColor, SetReadOnlyBackgroundColour, readOnlyBackgroundColour)
VEYRA_SPIN_BOX_COLOUR(FrameColor, SetFrameColour, frameColour)
VEYRA_SPIN_BOX_COLOUR(SelectColor, SetSelectionColour, selectionColour)
#undef VEYRA_SPIN_BOX_COLOUR

ScriptValue SpinBoxSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        m->SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue SpinBoxGetCGName(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.cgName; });
}

ScriptValue SpinBoxSetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* m = SpinBoxModelOf(call)) {
        // One spacing value here, unlike the message window's pair: no line spacing is taken.
        m->SetCharacterSpacing(call.Int(1));
    }
    return Void();
}

ScriptValue SpinBoxGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, SpinBoxModelOf(call), [](const CGUISpinBoxModel& m) { return m.characterSpacing; });
}

ScriptValue SpinBoxSelectAll(const ryn3vm::CCallFrame& call)
{
    if (auto* view = SpinBoxOf(call)) {
        // Acts on the view and stores nothing in the model here; a part that was not a spin box
        // becomes one first.
        view->SelectAll();
    }
    return Void();
}

}  // namespace fn

}  // namespace partsengine::library
