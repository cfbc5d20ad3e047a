/*
 * Builds a scrolling list from member parts: a background, two highlights, a scrollbar and a text
 * part for each row that fits. RebuildIfChanged turns the model into surfaces, row members and the
 * bar's range; ConfigureMembers places the members and fills in the texts. The current position
 * lives in the scrollbar's model, and ConfigureMembers copies it back to the list's own. Input
 * changes the selection, the hover row or the bar, and keyboardMode_ decides whether the cursor
 * may set the hover row.
 */
#include "parts/controls/list_box_view.h"

#include <algorithm>

#include "graphics/software_surface.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/button_view.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/key_state.h"
#include "parts/core/projection.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

constexpr int32_t kLeftButton = 1;
constexpr int32_t kRightButton = 2;
constexpr int32_t kWheelRowsPerNotch = 3;

// The slot-1 construction sprite of a plain member, emptied; null when the member has no parts view.
CConstructionSprite* ClearedConstruction(CGUIPartsView* view)
{
    if (view == nullptr) {
        return nullptr;
    }
    view->EnsureSlotKind(kSpriteKindConstruction, 1);
    SpritePtr sprite = view->GetStateSprite(kSpriteKindConstruction, 1);
    if (!sprite || sprite->Kind() != kSpriteKindConstruction) {
        return nullptr;
    }
    auto* construction = static_cast<CConstructionSprite*>(sprite.Get());
    // The old steps go first, or a rebuild would add its steps to the previous ones.
    construction->ClearSteps();
    return construction;
}

}  // namespace

CGUIListBoxView::CGUIListBoxView(CGUIComponent& owner) : CGUIModelView(kControlListBox, owner)
{
    MuteEvents({kEventScroll, kEventChanged, kEventChangedFlg});
    background_ = CreateMember();
    selection_ = CreateMember();
    hover_ = CreateMember();
    bar_ = CreateMember();
}

int32_t CGUIListBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = model_.width;
    height = model_.height;
    return 0;
}

// The floor of 1 keeps the divisions by row height from dividing by zero when the stored value is
// 0.
int32_t CGUIListBoxView::GetLayoutRowHeight() const
{
    return std::max(model_.rowHeight, 1);
}

// Turns the bar member into a vertical scrollbar if it is not one yet. The result can still be
// null, so callers check it.
CGUIScrollbarView* CGUIListBoxView::ScrollBar()
{
    auto* view = dynamic_cast<CGUIScrollbarView*>(bar_->GetView());
    if (view == nullptr || !view->IsVertical()) {
        bar_->SetType(kControlVScrollbar, 1);
        view = dynamic_cast<CGUIScrollbarView*>(bar_->GetView());
    }
    return view;
}

int32_t CGUIListBoxView::ScrollPosition()
{
    CGUIScrollbarView* bar = ScrollBar();
    return bar != nullptr ? bar->Model().position : 0;
}

// The model takes the row as given, whatever the bar makes of it; the next ConfigureMembers
// replaces it with the bar's position.
void CGUIListBoxView::SetScrollPos(int32_t row)
{
    if (CGUIScrollbarView* bar = ScrollBar()) {
        bar->Model().SetScrollPos(row);
    }
    if (row != model_.scrollPos) {
        model_.scrollPos = row;
        model_.changed = true;
    }
}

// Keyboard mode stops ConfigureMembers from replacing this row with the one under the cursor. The
// list scrolls just far enough: height 150 and rows of 16 show 9 of 20 items, so from position 0
// row 9 asks for 9 + 1 - 9 = 1 and becomes the bottom row. An empty list gives row 0.
void CGUIListBoxView::SetCursorRow(int32_t row)
{
    keyboardMode_ = true;
    const int32_t count = model_.GetItemCount();
    hoverRow_ = count == 0 ? 0 : std::clamp(row, 0, count - 1);
    CGUIScrollbarView* bar = ScrollBar();
    if (bar == nullptr) {
        return;
    }
    const int64_t position = bar->Model().position;
    const int64_t shown = std::min<int64_t>(model_.height / GetLayoutRowHeight(), count);
    if (hoverRow_ < position) {
        bar->Model().SetScrollPos(hoverRow_);
    } else if (hoverRow_ >= position + shown) {
        bar->Model().SetScrollPos(SaturatedInt(int64_t{hoverRow_} + 1 - shown));
    }
}

// The flag lets ConfigureMembers scroll a new selection into view. The event carries the index the
// model holds after the call, not the argument.
void CGUIListBoxView::SelectRow(int32_t row)
{
    scrollToSelection_ = true;
    model_.SetSelectedIndex(row);
    hoverRow_ = row;
    SSelectedEventArgs selected(model_.selectedIndex);
    subject_.Notify(selected);
}

// Both sides change or neither does: from 200 by 150, a change of -250 and 10 is refused whole
// because the width would be -50. The 64-bit sums let a huge change saturate instead of
// overflowing.
void CGUIListBoxView::Grow(int32_t dx, int32_t dy)
{
    const int32_t width = SaturatedInt(int64_t{model_.width} + dx);
    const int32_t height = SaturatedInt(int64_t{model_.height} + dy);
    if ((width != model_.width || height != model_.height) && width >= 0 && height >= 0) {
        model_.width = width;
        model_.height = height;
        model_.changed = true;
    }
}

void CGUIListBoxView::RebuildIfChanged()
{
    if (!model_.changed) {
        return;
    }
    // Cleared before the build, so a change raised while building stays for the next call.
    model_.changed = false;
    const int32_t height = std::max(model_.height, kMinimumBuildHeight);
    const int32_t count = model_.GetItemCount();
    const int32_t shown = std::min(height / GetLayoutRowHeight(), count);
    // Heights come from scripts and data unbounded: rows past the first surface's worth of pixels get no
    // member, so a huge list cannot make a part per row of the data.
    BuildRows(std::min(shown, std::max(1, surfacefactory::kMaxSurfaceSide / GetLayoutRowHeight())), height);
    BuildHighlight(*selection_, 100, 100);
    BuildHighlight(*hover_, 200, 200);
    if (CGUIScrollbarView* bar = ScrollBar()) {
        // The bar works in rows, so its position is the index of the top row. It gets `shown`
        // without the cap applied for BuildRows.
        CGUIScrollbarModel& m = bar->Model();
        m.SetVisible(shown);
        m.SetLength(height);
        m.SetWidth(kBarWidth);
        m.SetPrevSize(kBarWidth);
        m.SetNextSize(kBarWidth);
        m.SetTotal(count);
    }
    BuildBackground(height);
}

// Grows or shrinks the set of row members, reusing those that exist, and gives each the same font
// and area. The texts are set later, in ConfigureMembers.
void CGUIListBoxView::BuildRows(int32_t count, int32_t height)
{
    const int32_t marginX = LimitMargin(model_.marginX, model_.width);
    const int32_t marginY = LimitMargin(model_.marginY, height);
    const int64_t rowHeight = GetLayoutRowHeight();
    const textsurface::CTextSurfaceProperty& font = model_.font;
    const int64_t size = font.GetSize();
    // The row's cell less the margins and the stroke on both sides, as a text of that size draws.
    const int64_t stroke = std::max(std::min<int64_t>(CeilToInt(font.GetWeight()), size),
                                    std::min<int64_t>(CeilToInt(font.GetEdgeWeight()), size));
    const int64_t even = size + (size & 1);
    textsurface::CTextSurfaceProperty rowFont = font;
    // The font's own size cancels out except for its parity and its cap on the stroke. Row height
    // 16, margin 2 and no stroke give 16 + 16 - 4 - 16 = 12 for size 16, and 15 + 16 - 4 - 16 = 11
    // for size 15.
    rowFont.SetSize(SaturatedInt(size + rowHeight - 2 * (stroke + marginY) - even));

    while (static_cast<int32_t>(rows_.size()) < count) {
        rows_.push_back(CreateMember());
    }
    while (static_cast<int32_t>(rows_.size()) > count) {
        memberSet_->RemoveMember(rows_.back());
        rows_.pop_back();
    }
    // Floored at 0, so margins larger than the row give an empty area, not a negative one.
    const int32_t areaWidth = SaturatedInt(std::max<int64_t>(int64_t{model_.width} - marginX - kBarWidth, 0));
    const int32_t areaHeight = SaturatedInt(std::max<int64_t>(rowHeight - 2 * int64_t{marginY}, 0));
    for (const auto& row : rows_) {
        PreparePlainMember(*row);
        if (CTextSprite* sprite = MemberTextSprite(*row)) {
            sprite->SetTextProperty(rowFont);
            sprite->SetSurfaceArea(0, 0, areaWidth, areaHeight);
        }
    }
}

// Red stays at 255, so the lower green and blue of the selection make it a stronger red than the
// hover. The strip ends where the scrollbar begins.
void CGUIListBoxView::BuildHighlight(CGUIComponent& member, int32_t green, int32_t blue)
{
    CGUIPartsView* view = PreparePlainMember(member);
    const int64_t width = int64_t{model_.width} - kBarWidth;
    const int32_t rowHeight = GetLayoutRowHeight();
    // Sizes come from scripts and data: a side no surface can have leaves the old picture.
    if (!FitsSurface(width, rowHeight)) {
        return;
    }
    if (CConstructionSprite* sprite = ClearedConstruction(view)) {
        const auto w = static_cast<int32_t>(width);
        sprite->AddCreateSurface(w, rowHeight);
        sprite->AddFillWithAlpha(w, rowHeight, 255, green, blue, 200);
        sprite->Build();
    }
}

void CGUIListBoxView::BuildBackground(int32_t height)
{
    background_->Model().clickAllowed = true;
    CGUIPartsView* view = PreparePlainMember(*background_);
    if (ControlCGExists(model_.cgName)) {
        if (CConstructionSprite* sprite = ClearedConstruction(view)) {
            sprite->AddCreateCGSurface(model_.cgName);
            sprite->Build();
        }
        return;
    }
    const int64_t width = int64_t{model_.width} - kBarWidth;
    if (!FitsSurface(width, height)) {
        return;
    }
    if (CConstructionSprite* sprite = ClearedConstruction(view)) {
        const auto w = static_cast<int32_t>(width);
        sprite->AddCreatePixelOnlySurface(w, height);
        sprite->AddBlendFill(w, height, 255, 255, 255);
        sprite->Build();
    }
}

// Sets the row under the cursor, or -1 outside the rows. Over a blank line past the last item the
// earlier hover row stays.
void CGUIListBoxView::UpdateHoverRow(int32_t ox, int32_t oy, int32_t position)
{
    int32_t cx = 0, cy = 0;
    float sx = 0, sy = 0;
    owner_.GetScreenPos(sx, sy);
    const double left = double{sx} + ox;
    const double top = double{sy} + oy;
    const double rowHeight = GetLayoutRowHeight();
    const double bottom = top + rowHeight * static_cast<double>(rows_.size());
    const bool inside = GetCursorPosInView(cx, cy) && IsOnCursor() && left <= cx &&
                        cx <= left + (static_cast<double>(model_.width) - kBarWidth) && top <= cy &&
                        cy <= bottom;
    if (!inside) {
        hoverRow_ = -1;
        return;
    }
    // With top 100, row height 16, cursor y 132 and position 5, this is 32 / 16 + 5 = 7.
    const int32_t row = SaturateToInt((cy - top) / rowHeight + position);
    if (row < model_.GetItemCount()) {
        hoverRow_ = row;
    }
}

void CGUIListBoxView::CopyOwnerSettings(bool selectionShown, bool hoverShown)
{
    const CGUIModel& owner = owner_.Model();
    auto copy = [&](CGUIComponent& member) {
        CGUIModel& m = member.Model();
        m.mipmap = owner.mipmap;
        m.onCursorTransparent = owner.onCursorTransparent;
        m.swipe = owner.swipe;
    };
    if (selectionShown && hoverShown) {
        return;
    }
    if (selectionShown) {
        copy(*selection_);
    } else if (hoverShown) {
        copy(*hover_);
    } else {
        ForEachMember(copy);
    }
}

void CGUIListBoxView::ConfigureMembers()
{
    const int32_t position = ScrollPosition();
    const int32_t count = model_.GetItemCount();
    const int64_t rowHeight = GetLayoutRowHeight();
    const int64_t shown = std::min<int64_t>(model_.height / rowHeight, count);
    const int32_t marginX = LimitMargin(model_.marginX, model_.width);
    const int32_t marginY = LimitMargin(model_.marginY, model_.height);
    int32_t ox = 0, oy = 0;
    GetOriginOffset(owner_.Model().originMode, model_.width, model_.height, ox, oy);

    if (!keyboardMode_) {
        UpdateHoverRow(ox, oy, position);
    }
    const int32_t selected = model_.selectedIndex;
    // Covers fully shown rows: position 5 with 9 shown means rows 5 to 13.
    auto inView = [&](int64_t row) { return position <= row && row < position + shown; };
    const bool selectionShown = inView(selected);
    const bool hoverShown = (IsOnCursor() || keyboardMode_) && inView(hoverRow_);
    CopyOwnerSettings(selectionShown, hoverShown);

    auto place = [](CGUIComponent& member, int64_t x, int64_t y) {
        member.SetPos(static_cast<float>(x), static_cast<float>(y));
    };
    if (selectionShown) {
        place(*selection_, ox, (int64_t{selected} - position) * rowHeight + oy);
        selection_->Model().onCursorTransparent = true;
    }
    selection_->Model().shown = selectionShown;
    if (hoverShown) {
        place(*hover_, ox, (int64_t{hoverRow_} - position) * rowHeight + oy);
    }
    hover_->Model().shown = hoverShown;
    // Set after CopyOwnerSettings, which can write the owner's value over this flag; the rows
    // below need the same order.
    hover_->Model().onCursorTransparent = true;

    place(*bar_, int64_t{model_.width} - kBarWidth + ox, oy);
    CopySounds(*bar_, true);

    // Scrolls by the least that shows the row: with 9 shown from 0, selecting row 12 asks for 12 -
    // 9 + 1 = 4, so rows 4 to 12. The code below still uses the position read at the top, so the
    // move shows on the next call.
    if (selected != lastSelection_ && scrollToSelection_) {
        if (CGUIScrollbarView* bar = ScrollBar()) {
            if (selected < position) {
                bar->Model().SetScrollPos(selected);
            } else if (selected >= position + shown) {
                bar->Model().SetScrollPos(SaturatedInt(selected - shown + 1));
            }
        }
        scrollToSelection_ = false;
        lastSelection_ = selected;
    }
    place(*background_, ox, oy);

    for (size_t i = 0; i < rows_.size(); ++i) {
        CGUIComponent& row = *rows_[i];
        // The members stay in place while the data scrolls past, so a line beyond the last item
        // needs an empty text to drop its old one.
        if (count > 0) {
            if (CTextSprite* sprite = MemberTextSprite(row)) {
                const int64_t index = int64_t{position} + static_cast<int64_t>(i);
                sprite->SetText(index < count ? model_.GetItem(static_cast<int32_t>(index)) : std::string());
            }
        }
        place(row, int64_t{marginX} + ox, rowHeight * static_cast<int64_t>(i) + oy + marginY);
        row.Model().onCursorTransparent = true;
    }
    // Picks up moves made on the bar itself. Raising `changed` also makes the next
    // RebuildIfChanged do a full rebuild after a scroll.
    if (position != model_.scrollPos) {
        model_.scrollPos = position;
        model_.changed = true;
    }
}

// Handles the list's share of an event, then passes it on to the base class; a null `args` skips
// both.
void CGUIListBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    const std::vector<CGUIMessageVariable> values = args->GetVariables();
    switch (args->GetEventCode()) {
        case kEventMouseMove:
            // Movement over the background hands the hover row back to the cursor.
            if (MemberOf(sender) == background_.get()) {
                keyboardMode_ = false;
            }
            break;
        case kEventMouseWheel:
            if (values.size() >= 2) {
                if (CGUIScrollbarView* bar = ScrollBar()) {
                    // The second value scrolls down and the first up: 0 and 2 move the position by
                    // 2 * 3 = 6 rows.
                    const int64_t notches = int64_t{values[1].intValue} - values[0].intValue;
                    bar->Model().SetScrollPos(
                        SaturatedInt(bar->Model().position + notches * kWheelRowsPerNotch));
                }
            }
            break;
        case kEventMouseClick:
            if (values.size() >= 3 &&
                (values[2].intValue == kLeftButton || values[2].intValue == kRightButton)) {
                OnMouseClick(*args);
            }
            break;
        default:
            break;
    }
    CGUIControlView::OnEvent(sender, args);
}

// Relies on OnEvent having checked that the values exist. With top 50, row height 16, y 98 and
// position 4 the row is 48 / 16 + 4 = 7. Clicks on the bar or on blank lines select nothing.
void CGUIListBoxView::OnMouseClick(const IEventArgs& args)
{
    const std::vector<CGUIMessageVariable> values = args.GetVariables();
    const double x = values[0].intValue;
    const double y = values[1].intValue;
    float sx = 0, sy = 0;
    owner_.GetScreenPos(sx, sy);
    int32_t gx = 0, gy = 0;
    GetOriginOffset(owner_.Model().originMode, model_.width, model_.height, gx, gy);
    CGUIScrollbarView* bar = ScrollBar();
    const double barWidth = bar != nullptr ? bar->GetWidth(1) : 0;
    const double left = double{sx} + gx;
    const double top = double{sy} + gy;
    const double rowHeight = GetLayoutRowHeight();
    const double trackWidth = static_cast<double>(model_.width) - barWidth;
    if (!(left <= x && x <= left + trackWidth && top <= y &&
          y <= top + rowHeight * static_cast<double>(rows_.size()))) {
        return;
    }
    const int32_t row = SaturateToInt((y - top) / rowHeight + (bar != nullptr ? bar->Model().position : 0));
    if (row >= model_.GetItemCount()) {
        return;
    }
    // Unlike SelectRow, this leaves scrollToSelection_ alone, since the click landed on a row
    // already on screen. The event goes out last, so a listener finds the new selection in place.
    model_.SetSelectedIndex(row);
    hoverRow_ = row;
    SSelectedEventArgs selected(row);
    subject_.Notify(selected);
}

void CGUIListBoxView::OnModelLoaded()
{
    // Marks the loaded selection as already handled; otherwise ConfigureMembers could scroll to it
    // and lose the loaded position.
    lastSelection_ = model_.selectedIndex;
    // The bar's range is still its own until the next rebuild gives it the list's.
    if (CGUIScrollbarView* bar = ScrollBar()) {
        bar->Model().SetScrollPos(model_.scrollPos);
    }
}

}  // namespace partsengine
