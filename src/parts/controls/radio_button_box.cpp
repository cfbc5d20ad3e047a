/*
 * Makes a group of check boxes exclusive: checking one clears the others, and clearing the checked
 * one by itself is undone. The model keeps only part numbers, and the view looks each one up in
 * the registry when it needs the box. The view is registered as an observer of the listed boxes
 * and learns of a change through OnEvent, which hands it to OnCheckChanged. The ruleEnabled_ flag
 * is off while the view sets checks itself, so its own changes don't start the rule again.
 * Observers are removed before numbers leave the list, since the list is the way to find the
 * boxes.
 */
#include "parts/controls/radio_button_box.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/dump_text.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"

namespace partsengine {

void CGUIRadioButtonBoxModel::AddNumber(int32_t number)
{
    // Removing first keeps each number in the list once and moves a repeated one to the end:
    // adding 5 to 3, 5, 7 gives 3, 7, 5.
    RemoveNumber(number);
    numbers.push_back(number);
    changed = true;
}

// Leaves the changed flag alone and only reports whether something was removed; the callers set
// the flag.
bool CGUIRadioButtonBoxModel::RemoveNumber(int32_t number)
{
    const auto it = std::find(numbers.begin(), numbers.end(), number);
    if (it == numbers.end()) {
        return false;
    }
    numbers.erase(it);
    return true;
}

void CGUIRadioButtonBoxModel::Clear()
{
    if (!numbers.empty()) {
        numbers.clear();
        changed = true;
    }
}

bool CGUIRadioButtonBoxModel::Contains(int32_t number) const
{
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

void CGUIRadioButtonBoxModel::Save(fileimage::CFileImageMaker& maker) const
{
    // The count goes first because Load needs it to know how many numbers follow.
    maker.WriteInt(static_cast<int32_t>(numbers.size()));
    for (int32_t number : numbers) {
        maker.WriteInt(number);
    }
}

bool CGUIRadioButtonBoxModel::Load(fileimage::CFileImageAnalyser& in)
{
    Clear();
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    // The count is only a claim: numbers are added as they are read, so a short block fails early.
    for (int32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        if (!in.ReadInt(number)) {
            return false;
        }
        // A number stored twice ends up once, at its later place: 4, 9, 4 loads as 9, 4.
        AddNumber(number);
    }
    // Set here as well, since an empty list loaded over an empty one would otherwise leave no
    // mark.
    changed = true;
    return true;
}

bool CGUIRadioButtonBoxModel::Dump(CDumpText& dump, const PartsNumberToText& toText) const
{
    if (numbers.empty()) {
        return true;
    }
    std::string line = "チェックボックスリスト = ["_sj;
    for (int32_t number : numbers) {
        // Parts are written as the text toText gives for them, escaped so that a quote inside
        // can't end the string; LoadEX turns such texts back into numbers.
        line += "\"" + EscapeEXString(toText(number)) + "\", ";
    }
    dump.AddLine(line + "]");
    return true;
}

bool CGUIRadioButtonBoxModel::LoadEX(const common::CEXTreeReader& tree, const TextToPartsNumber& toNumber)
{
    Clear();
    const common::CEXArrayReader list(tree.GetArray("チェックボックスリスト"_sj));
    const int32_t size = list.GetSize();
    for (int32_t i = 0; i < size; ++i) {
        AddNumber(toNumber(list.GetString(i, "")));
    }
    changed = true;
    return true;
}

CGUIRadioButtonBoxView::CGUIRadioButtonBoxView(CGUIComponent& owner)
    : CGUIModelView(kControlRadioButtonBox, owner, false)
{
    for (int32_t code = 0; code < kEventCodeCount; ++code) {
        const bool passes = code == kEventDragged || code == kEventChanged || code == kEventCreated ||
                            code == kEventFixed || code == kEventClosing;
        // Mutes every code but the five above; kEventChangedFlg isn't muted either, though it
        // isn't one of those that pass.
        if (!passes && code != kEventChangedFlg) {
            subject_.SetMute(code, true);
        }
    }
}

CGUIRadioButtonBoxView::~CGUIRadioButtonBoxView()
{
    // The boxes hold a pointer to this view as their observer and may outlive it.
    DetachCheckBoxes();
}

// Has a side effect: a listed part of another type is turned into a check box. Null means the box
// itself, no registry, no such part, or a part whose view didn't become a check box.
CGUICheckBoxView* CGUIRadioButtonBoxView::CheckBoxOf(int32_t number) const
{
    // Loaded data may list the box itself: making it a check box would destroy this view mid-call.
    if (number == owner_.GetNumber()) {
        return nullptr;
    }
    CPartsRegistry* registry = owner_.GetRegistry();
    std::shared_ptr<CGUIComponent> part = registry != nullptr ? registry->FindComponent(number) : nullptr;
    if (!part) {
        return nullptr;
    }
    if (!part->HasType(kControlCheckBox, 1)) {
        part->SetType(kControlCheckBox, 1);
    }
    CGUIView* view = part->GetView();
    // The view type is checked first because static_cast makes no check of its own.
    return view != nullptr && view->GetViewType() == kControlCheckBox ? static_cast<CGUICheckBoxView*>(view)
                                                                      : nullptr;
}

void CGUIRadioButtonBoxView::AttachCheckBoxes()
{
    for (size_t i = 0; i < model_.numbers.size();) {
        if (CGUICheckBoxView* box = CheckBoxOf(model_.numbers[i])) {
            // Removing before adding leaves a single registration however often this runs, so one
            // change isn't reported twice.
            box->RemoveCheckObserver(this);
            box->AddCheckObserver(this);
            ++i;
        } else {
            // The index stays, because the next number moves into the gap: if 9 is gone from 4, 9,
            // 12, then 12 is looked at next in the same place.
            model_.numbers.erase(model_.numbers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

bool CGUIRadioButtonBoxView::IsOtherChecked(int32_t except) const
{
    for (int32_t number : model_.numbers) {
        if (number == except) {
            continue;
        }
        if (const CGUICheckBoxView* box = CheckBoxOf(number); box != nullptr && box->Model().checked) {
            return true;
        }
    }
    return false;
}

bool CGUIRadioButtonBoxView::IsAnyChecked() const
{
    // The box's own number is never listed.
    return IsOtherChecked(owner_.GetNumber());
}

void CGUIRadioButtonBoxView::AddCheckBox(int32_t number)
{
    if (number == owner_.GetNumber()) {
        return;
    }
    CPartsRegistry* registry = owner_.GetRegistry();
    std::shared_ptr<CGUIComponent> part = registry != nullptr ? registry->FindComponent(number) : nullptr;
    // Stricter than CheckBoxOf: a part that isn't yet a check box is refused, not converted.
    if (!part || !part->HasType(kControlCheckBox, 1) || part->GetView() == nullptr ||
        part->GetView()->GetViewType() != kControlCheckBox) {
        return;
    }
    auto* box = static_cast<CGUICheckBoxView*>(part->GetView());
    // A listed box added again keeps its check: it is the one the exclusive rule keeps.
    if (box->Model().checked && IsOtherChecked(number)) {
        // With the rule on, clearing a box that is already observed would be answered by checking
        // it again. A checked box 8 that joins while 3 is checked loses its check, and 3 keeps its
        // own.
        ruleEnabled_ = false;
        box->SetCheck(false);
        ruleEnabled_ = true;
    }
    box->RemoveCheckObserver(this);
    box->AddCheckObserver(this);
    model_.AddNumber(number);
    AttachCheckBoxes();
}

void CGUIRadioButtonBoxView::RemoveCheckBox(int32_t number)
{
    // An unlisted number must not turn an unrelated part into a check box.
    if (!model_.Contains(number)) {
        return;
    }
    if (CGUICheckBoxView* box = CheckBoxOf(number)) {
        // Done while the number is still listed; AttachCheckBoxes below no longer reaches this
        // box.
        box->RemoveCheckObserver(this);
    }
    if (model_.RemoveNumber(number)) {
        model_.changed = true;
    }
    AttachCheckBoxes();
}

void CGUIRadioButtonBoxView::DetachCheckBoxes()
{
    for (int32_t number : model_.numbers) {
        if (CGUICheckBoxView* box = CheckBoxOf(number)) {
            box->RemoveCheckObserver(this);
        }
    }
    model_.Clear();
    AttachCheckBoxes();
}

void CGUIRadioButtonBoxView::OnCheckChanged(CGUICheckBoxView& sender)
{
    // The SetCheck calls below come back here as changes of their own, and this stops them.
    if (!ruleEnabled_) {
        return;
    }
    ruleEnabled_ = false;
    if (sender.Model().checked) {
        SChangedEventArgs changed;
        // Sent before the other boxes are cleared, so a listener may still find the former one
        // checked.
        subject_.Notify(changed);
        // The walk may change types and so the list's parts; it runs over a copy.
        const std::vector<int32_t> numbers = model_.numbers;
        for (int32_t number : numbers) {
            CGUICheckBoxView* box = CheckBoxOf(number);
            if (box != nullptr && box != &sender) {
                box->SetCheck(false);
            }
        }
    } else {
        // The group gives up a check only by checking another box, so a cleared one is set again,
        // and no changed event is sent.
        sender.SetCheck(true);
    }
    ruleEnabled_ = true;
}

void CGUIRadioButtonBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    const int32_t code = args->GetEventCode();
    // A box's own changed event stops here; the group sends its own from OnCheckChanged when a box
    // becomes checked.
    if (code == kEventChanged) {
        return;
    }
    if (code == kEventChangedFlg) {
        // Only a sender whose part has a check box view starts the rule; the event goes no further
        // in either case.
        const CGUIComponent* part = SenderPart(sender);
        if (auto* box = part != nullptr ? dynamic_cast<CGUICheckBoxView*>(part->GetView()) : nullptr) {
            OnCheckChanged(*box);
        }
        return;
    }
    CGUIControlView::OnEvent(sender, args);
}

}  // namespace partsengine
