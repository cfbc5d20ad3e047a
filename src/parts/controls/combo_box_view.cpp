/*
 * Runs a combo box out of four member parts: a background, a text, a button and a list box. Update
 * applies size changes, settles a pending focus loss, rebuilds the members when the model changed,
 * lays them out when visible and then updates them. The list has a model of its own, so look and
 * items are copied to it, while its scroll position and selection are copied back. Input arrives
 * in OnEvent from the members; a chosen row returns as a Selected event, which closes the list and
 * sets the index and text.
 */
#include "parts/controls/combo_box_view.h"

#include <algorithm>

#include "graphics/software_surface.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/button_view.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/scrollbar_model.h"
#include "parts/controls/text_box_view.h"
#include "parts/controls/text_edit.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

constexpr int32_t kKeyEscape = 27;
constexpr SPlainColor kButtonColour{200, 200, 200};

// Both visibility flags have to be set, and a fully transparent member counts as not drawn.
bool IsDrawn(const CGUIModel& model)
{
    return model.shown && model.shownInEditor && model.alpha != 0;
}

}  // namespace

CGUIComboBoxView::CGUIComboBoxView(CGUIComponent& owner) : CGUIModelView(kControlComboBox, owner)
{
    MuteEvents({kEventScroll, kEventChanged, kEventChangedFlg});
    background_ = CreateMember();
    text_ = CreateMember();
    button_ = CreateMember();
    list_ = CreateMember();
    using P = CGUIPlainCG;
    const P::Drawing drawings[3] = {&P::DrawDownArrowNormal, &P::DrawDownArrowOn, &P::DrawDownArrowDown};
    // One drawing for each button state: normal, cursor on, pressed. Rebuild hands them to the
    // button by the same index.
    for (int i = 0; i < 3; ++i) {
        plain_[i] = CGUIPlainCG(drawings[i], kButtonColour);
    }
    // Plain parts from the start, so that the box can take the focus before its first frame.
    PreparePlainMember(*background_);
    PreparePlainMember(*text_);
    button_->SetType(kControlButton, 1);
    list_->SetType(kControlListBox, 1);
    // The list starts closed. Its shown flag is the record of open or closed that IsListShown and
    // ShowList work on; this view keeps no second one.
    list_->Model().shown = false;
}

// The type is checked before the downcast, so null means no view or one of another kind. Callers
// have to test for it.
CGUIListBoxView* CGUIComboBoxView::List() const
{
    CGUIView* view = list_->GetView();
    return view != nullptr && view->GetViewType() == kControlListBox ? static_cast<CGUIListBoxView*>(view)
                                                                     : nullptr;
}

bool CGUIComboBoxView::IsListShown() const
{
    return list_->Model().shown;
}

void CGUIComboBoxView::ShowList(bool shown)
{
    list_->Model().shown = shown;
}

// Gives the closed box alone: an open list adds nothing to the size.
int32_t CGUIComboBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = model_.width;
    height = model_.height;
    return 0;
}

int32_t CGUIComboBoxView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    if (dx != 0 || dy != 0) {
        // Added in 64 bits and then limited, so growth near the int32 limits stops there instead
        // of wrapping.
        model_.width = SaturatedInt(int64_t{model_.width} + dx);
        model_.height = SaturatedInt(int64_t{model_.height} + dy);
        model_.changed = true;
    }
    // OnLostFocus leaves just this flag. By now the new focus is known: if it went to the list,
    // the control still counts as focused and the list stays open.
    if (focusLost_) {
        focusLost_ = false;
        if (!IsFocused()) {
            ShowList(false);
        }
    }
    // Comes before Layout, which needs the list's new height to decide whether it opens down or
    // up.
    if (model_.changed) {
        Rebuild();
    }
    if (state.visible) {
        Layout();
    }
    memberSet_->Update(elapsed, elapsed, state, dx, dy);
    // Scrolling done inside the list is taken into the model, so that a save keeps it.
    // CopyListLook does not write the position back, so the two do not chase each other.
    if (CGUIListBoxView* list = List(); list != nullptr && list->Model().scrollPos != model_.listScrollPos) {
        model_.listScrollPos = list->Model().scrollPos;
        model_.changed = true;
    }
    memberSet_->UpdateMouseOnCursor();
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

void CGUIComboBoxView::Rebuild()
{
    // Cleared first, so that a change raised during the rebuild is kept for the next update.
    model_.changed = false;
    const int32_t marginX = LimitMargin(model_.marginX, model_.width);
    const int32_t marginY = LimitMargin(model_.marginY, model_.height);

    CGUIPartsView* background = PreparePlainMember(*background_);
    if (background != nullptr) {
        // The background ends where the button begins: a box 200 wide gets a picture 184 wide.
        const int64_t width = int64_t{model_.width} - kButtonWidth;
        const bool fromCG = ControlCGExists(model_.cgName);
        // Sizes come from scripts and data: a side no surface can have leaves the old picture.
        if (fromCG || FitsSurface(width, model_.height)) {
            background->EnsureSlotKind(kSpriteKindConstruction, 1);
            SpritePtr sprite = background->GetStateSprite(kSpriteKindConstruction, 1);
            if (sprite && sprite->Kind() == kSpriteKindConstruction) {
                auto& construction = *static_cast<CConstructionSprite*>(sprite.Get());
                // The sprite is used again for each rebuild; without this the old steps would stay
                // in front of the new ones.
                construction.ClearSteps();
                if (fromCG) {
                    construction.AddCreateCGSurface(model_.cgName);
                } else {
                    const auto w = static_cast<int32_t>(width);
                    construction.AddCreateSurface(w, model_.height);
                    construction.AddFillWithAlpha(w, model_.height, 255, 255, 255, 255);
                }
                construction.Build();
            }
        }
    }

    PreparePlainMember(*text_);
    if (CTextSprite* sprite = MemberTextSprite(*text_)) {
        // A copy, because the size is fitted to the box below and must not reach the model, which
        // would save it.
        textsurface::CTextSurfaceProperty font = model_.font;
        const int64_t size = font.GetSize();
        const int64_t stroke = std::max(std::min<int64_t>(CeilToInt(font.GetWeight()), size),
                                        std::min<int64_t>(CeilToInt(font.GetEdgeWeight()), size));
        // The drawn size follows the box's height; the font's own size just caps the stroke and
        // gives the parity. Height 16, margin 2, size 16 and no weights give 16 - 2 * (0 + 2) - 0
        // = 12. A weight of 1.5 makes the stroke 2 and the result 8. An odd font size takes off
        // one more.
        font.SetSize(SaturatedInt(int64_t{model_.height} - 2 * (stroke + marginY) - (size & 1)));
        sprite->SetTextProperty(font);
        // What the left margin, the button and both vertical margins leave: a 200 by 16 box with
        // margins 8 and 2 gives 176 by 12. A box too small for them gives 0, not a negative side.
        sprite->SetSurfaceArea(
            0, 0, SaturatedInt(std::max<int64_t>(int64_t{model_.width} - marginX - kButtonWidth, 0)),
            SaturatedInt(std::max<int64_t>(int64_t{model_.height} - 2 * int64_t{marginY}, 0)));
        sprite->SetText(model_.text);
    }

    if (!button_->HasType(kControlButton, 1)) {
        button_->SetType(kControlButton, 1);
    }
    if (CGUIView* view = button_->GetView(); view != nullptr && view->GetViewType() == kControlButton) {
        CGUIButtonModel& button = static_cast<CGUIButtonView*>(view)->Model();
        button.SetSize(kButtonWidth, model_.height);
        for (int i = 0; i < 3; ++i) {
            // Pointers into this view, not copies, so plain_ has to outlive the button's use of
            // them.
            button.plainCGs[i] = &plain_[i];
        }
        button.SetChanged(true);
    }

    if (CGUIListBoxView* list = List()) {
        CopyListLook(*list);
    }
}

void CGUIComboBoxView::CopyListLook(CGUIListBoxView& list)
{
    CGUIListBoxModel& m = list.Model();
    // Flags the list's model just when a value differs, so a rebuild of the box does not by itself
    // force one of the list.
    auto set = [&m](int32_t& field, int32_t value) {
        if (field != value) {
            field = value;
            m.changed = true;
        }
    };
    // A negative width or height leaves the list's former size, both sides together. The row
    // height that follows is raised to at least 1.
    if (model_.width >= 0 && model_.listSize >= 0) {
        set(m.width, model_.width);
        set(m.height, model_.listSize);
    }
    set(m.rowHeight, std::max(model_.listRowHeight, 1));
    set(m.marginX, model_.listMarginX);
    set(m.marginY, model_.listMarginY);
    m.SetTextProperty(model_.listFont);
    set(m.characterSpacing, model_.listCharacterSpacing);
}

// Runs on each visible update, since the owner's flags, origin mode and screen position, and the
// focus, can change without raising model_.changed.
void CGUIComboBoxView::Layout()
{
    int32_t ox = 0, oy = 0;
    GetOriginOffset(owner_.Model().originMode, model_.width, model_.height, ox, oy);
    const CGUIModel& owner = owner_.Model();
    ForEachMember([&](CGUIComponent& member) {
        CGUIModel& m = member.Model();
        m.mipmap = owner.mipmap;
        m.onCursorTransparent = owner.onCursorTransparent;
        m.swipe = owner.swipe;
    });
    auto place = [](CGUIComponent& member, int64_t x, int64_t y) {
        member.SetPos(static_cast<float>(x), static_cast<float>(y));
    };

    place(*background_, ox, oy);
    background_->Model().clickAllowed = true;
    CopySounds(*background_, true);
    if (IsFocused()) {
        background_->Model().SetMultiplyColor(200, 200, 255);
    } else {
        background_->Model().SetMultiplyColor(255, 255, 255);
    }

    place(*text_, int64_t{ox} + LimitMargin(model_.marginX, model_.width),
          int64_t{oy} + LimitMargin(model_.marginY, model_.height));
    // Has to follow the loop above, which has just given the text the owner's value. The cursor is
    // meant to reach the background, whose clicks OnEvent handles.
    text_->Model().onCursorTransparent = true;

    place(*button_, int64_t{ox} + model_.width - kButtonWidth, oy);
    CopySounds(*button_, true);

    // The list drops over whatever lies below the box, outside the clip of the box's parents.
    list_->SetKeepClip(false);
    const CGUIListBoxView* list = List();
    const int64_t listHeight = list != nullptr ? list->Model().height : 0;
    float sx = 0, sy = 0;
    owner_.GetScreenPos(sx, sy);
    // The list opens downward if it ends above the screen's lower edge. On a screen 600 high, a 16
    // high box at y 500 with a 150 high list ends at 666, so the list opens upward; an exact fit
    // does too.
    if (static_cast<double>(sy) + oy + model_.height + static_cast<double>(listHeight) <
        GetPartsScreenHeight()) {
        list_->Model().originMode = 1;
        place(*list_, ox, int64_t{oy} + model_.height);
    } else {
        // Mode 7 puts the origin at the list's bottom left corner, so its lower edge meets the
        // box's top whatever its height.
        list_->Model().originMode = 7;
        place(*list_, ox, oy);
    }
}

// The cases end in break, not return, because the base call at the end has to see these events
// too.
void CGUIComboBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    CGUIListBoxView* list = List();
    const CGUIComponent* member = MemberOf(sender);
    const std::vector<CGUIMessageVariable> values = args->GetVariables();
    // A key code or a row index, depending on the event; 0 when it carries no values.
    const int32_t value = values.empty() ? 0 : values[0].intValue;
    switch (args->GetEventCode()) {
        case kEventMouseWheel:
            if (list != nullptr && !IsListShown() && values.size() >= 2) {
                // The second value minus the first is the step. From row 3, values 0 and 1 give
                // row 4; values 5 and 0 give -2, raised to 0. The upper end is left to SelectRow.
                const int64_t steps = int64_t{values[1].intValue} - values[0].intValue;
                list->SelectRow(SaturatedInt(std::max<int64_t>(0, model_.selectedIndex + steps)));
            }
            break;
        case kEventMouseClick:
            if (list != nullptr && (member == background_.get() || member == button_.get())) {
                if (model_.GetItemCount() > 0 && !IsListShown()) {
                    // Brings the list to the box's row. A Selected event raised by this would
                    // close the list, so showing it has to come afterwards.
                    list->SelectRow(model_.selectedIndex);
                    ShowList(true);
                } else if (IsListShown()) {
                    ShowList(false);
                }
            }
            break;
        case kEventKeyTrigger:
            // Return does not close the list itself; the Selected event that follows does, through
            // OnSelected.
            if (value == kKeyReturn && list != nullptr && IsListShown()) {
                list->SelectRow(list->GetHoverRow());
            } else if (value == kKeyEscape) {
                ShowList(false);
            }
            break;
        case kEventKeyPress:
            if ((value == kKeyUp || value == kKeyDown) && list != nullptr) {
                // An open list moves its row by one. A closed one opens on the current selection
                // without moving.
                if (IsListShown()) {
                    list->SetCursorRow(
                        SaturatedInt(int64_t{list->GetHoverRow()} + (value == kKeyUp ? -1 : 1)));
                } else {
                    list->SetCursorRow(model_.selectedIndex);
                }
                ShowList(true);
            }
            break;
        case kEventSelected:
            if (member == list_.get()) {
                OnSelected(value);
            }
            break;
        default:
            break;
    }
    CGUIControlView::OnEvent(sender, args);
}

void CGUIComboBoxView::OnSelected(int32_t index)
{
    ShowList(false);
    model_.SetSelectedIndex(index);
    const CGUIListBoxView* list = List();
    // The text comes from the list's own items, the ones the row was chosen from; emptyText serves
    // when there is no list view.
    model_.SetText(list != nullptr ? list->Model().GetItem(index) : model_.emptyText);
}

void CGUIComboBoxView::OnLostFocus()
{
    // Focus moving from the box into its own list is heard as a loss first; whether the control as a
    // whole lost it is known once the new focus is set.
    focusLost_ = true;
}

// The list is collected last, after the parts it may cover, and is passed true whatever the caller
// asked for.
void CGUIComboBoxView::CollectSprites(LLPartsList& out, bool objects)
{
    for (CGUIComponent* member : {background_.get(), text_.get(), button_.get()}) {
        if (CGUIView* view = member->GetView(); view != nullptr && IsDrawn(member->Model())) {
            view->CollectSprites(out, objects);
        }
    }
    if (CGUIView* view = list_->GetView(); view != nullptr && IsDrawn(list_->Model())) {
        view->CollectSprites(out, true);
    }
}

// Both copies are emptied together, because the list works from its own items. The box's text and
// selected index stay.
void CGUIComboBoxView::ClearItems()
{
    model_.items.clear();
    model_.changed = true;
    if (CGUIListBoxView* list = List()) {
        list->Model().items.clear();
        list->Model().changed = true;
    }
}

// The model is set first, so it takes the index even without a list view. The text follows when
// the list reports Selected.
void CGUIComboBoxView::SetSelectedIndex(int32_t index)
{
    model_.SetSelectedIndex(index);
    if (CGUIListBoxView* list = List()) {
        list->SelectRow(index);
    }
}

// Carries a loaded model to the list, with the scroll position and the items, which CopyListLook
// leaves out.
void CGUIComboBoxView::OnModelLoaded()
{
    CGUIListBoxView* list = List();
    if (list == nullptr) {
        return;
    }
    // Set aside because SelectRow can report Selected, and OnSelected then overwrites both values
    // in the model.
    const std::string text = model_.text;
    const int32_t selected = model_.selectedIndex;
    CGUIListBoxModel& m = list->Model();
    if (model_.width >= 0 && model_.listSize >= 0) {
        m.width = model_.width;
        m.height = model_.listSize;
    }
    m.rowHeight = std::max(model_.listRowHeight, 1);
    m.marginX = model_.listMarginX;
    m.marginY = model_.listMarginY;
    // Otherwise the next update would find the list's old position and copy it over the loaded
    // one.
    list->SetScrollPos(model_.listScrollPos);
    m.SetTextProperty(model_.listFont);
    list->SelectRow(selected);
    m.characterSpacing = model_.listCharacterSpacing;
    m.items = model_.items;
    m.changed = true;
    // Puts back the index that the selection made before the items were copied may have changed;
    // the row is then selected again among the loaded items.
    model_.SetSelectedIndex(selected);
    list->SelectRow(selected);
    // Comes last, since the selections above may have replaced the loaded text, which need not
    // equal a row.
    model_.SetText(text);
}

}  // namespace partsengine
