/*
 * Shows and edits text of several lines through five member parts: a background, the text, a caret
 * and two scroll bars. Each Update rebuilds the pictures if the model changed, then Refresh places
 * the members, takes typed text and passes the result on to the text sprite and the model. The
 * text lives both in the model and, split around the caret, in edit_; Refresh brings the two
 * together. The scroll bars hold the scroll position, which the wheel, the caret and loading move
 * and which the text and caret are drawn by. Keys reach edit_ through OnEvent, and edit_ calls
 * back through the ITextEditHost methods.
 */
#include "parts/controls/multi_text_box_view.h"

#include <algorithm>
#include <limits>

#include "base/file_image.h"
#include "graphics/software_surface.h"
#include "images/cg_manager.h"
#include "images/text_surface_manager.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/scrollbar_model.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/key_state.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

// The member becomes a scroll bar on its first use and stays the one made then.
CGUIScrollbarModel* BarModelOf(CGUIComponent& bar, int32_t type)
{
    // The cast gives null both when there is no view and when the view is of another type, so
    // either case leads to SetType.
    auto* view = dynamic_cast<CGUIScrollbarView*>(bar.GetView());
    if (view == nullptr) {
        bar.SetType(type, 1);
        view = dynamic_cast<CGUIScrollbarView*>(bar.GetView());
    }
    // Still null if SetType left no scroll bar view, so callers check the result.
    return view != nullptr ? &view->Model() : nullptr;
}

}  // namespace

CGUIMultiTextBoxView::CGUIMultiTextBoxView(CGUIComponent& owner) : CGUIModelView(kControlMultiTextBox, owner)
{
    MuteEvents({kEventScroll, kEventChangedFlg, kEventSelected});
    background_ = CreateMember();
    text_ = CreateMember();
    caret_ = CreateMember();
    verticalBar_ = CreateMember();
    horizontalBar_ = CreateMember();
    // The two bars are left out here: VerticalBar and HorizontalBar give them their type at the
    // first call.
    for (CGUIComponent* member : {background_.get(), text_.get(), caret_.get()}) {
        PreparePlainMember(*member);
    }
}

CGUIMultiTextBoxView::~CGUIMultiTextBoxView() = default;

CGUIScrollbarModel* CGUIMultiTextBoxView::VerticalBar()
{
    return BarModelOf(*verticalBar_, kControlVScrollbar);
}

CGUIScrollbarModel* CGUIMultiTextBoxView::HorizontalBar()
{
    return BarModelOf(*horizontalBar_, kControlHScrollbar);
}

int32_t CGUIMultiTextBoxView::GetCell() const
{
    return model_.font.GetDrawHeight();
}

int32_t CGUIMultiTextBoxView::GetLinePitch() const
{
    // A cell of 24 with a line spacing of 4 gives a pitch of 28. The sum is made in 64 bits
    // because the spacing comes from the model unchecked.
    return SaturatedInt(int64_t{GetCell()} + model_.lineSpacing);
}

int32_t CGUIMultiTextBoxView::CharWidth(const std::string& character) const
{
    int32_t width = 0;
    // A character that can't be measured takes no width, so one failure doesn't spoil the sum for
    // the line.
    return textsurface::MeasureTextWidth(model_.font, character, width) ? width : 0;
}

// Walks the text once, adding a pitch per line feed and keeping the widest line. With cell 20,
// line spacing 4, character spacing 2 and characters 10 wide, "ab\nc" has lines of 24 and 12 and
// two pitches of 24, which gives 22 by 44. Empty text measures 0 by 0.
void CGUIMultiTextBoxView::MeasureContent(const std::string& text, int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (text.empty()) {
        return;
    }
    const int64_t pitch = GetLinePitch();
    // Starts at one pitch because the first line has no line feed before it; a line feed at the
    // very end therefore counts as one more, empty line.
    int64_t h = pitch;
    int64_t w = 0;
    int64_t line = 0;
    for (size_t i = 0; i < text.size();) {
        // Steps by whole Shift_JIS characters, so that a two-byte character is measured as one and
        // never cut in half.
        const size_t size = SJISCharSize(text, i);
        if (size == 1 && text[i] == '\n') {
            h += pitch;
            w = std::max(w, line);
            line = 0;
        } else {
            line += int64_t{CharWidth(text.substr(i, size))} + model_.characterSpacing;
        }
        i += size;
    }
    // The last line has no line feed to close it, so it's compared here.
    width = SaturatedInt(std::max(w, line) - model_.characterSpacing);
    height = SaturatedInt(h - model_.lineSpacing);
}

int32_t CGUIMultiTextBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = std::max(model_.width, 0);
    height = std::max(model_.height, 0);
    return height;
}

void CGUIMultiTextBoxView::OriginOffset(int32_t& x, int32_t& y) const
{
    GetOriginOffset(owner_.Model().originMode, model_.width, model_.height, x, y);
}

// The thickness is the picture's side across the bar: its width for a vertical bar, its height for
// a horizontal one. A null bar, a bar without a picture and a picture of size 0 all get the
// default of 16.
int32_t CGUIMultiTextBoxView::BarThickness(CGUIScrollbarModel* bar, bool vertical) const
{
    if (bar == nullptr) {
        return kDefaultBarThickness;
    }
    const std::string name = bar->GetBackgroundCGName();
    const int32_t side =
        name.empty() ? 0 : (vertical ? cgmanager::GetCGWidth(name) : cgmanager::GetCGHeight(name));
    return side > 0 ? side : kDefaultBarThickness;
}

// The rectangle the text shows in, with the origin offset included. The padding order is top,
// bottom, left, right. A box 300 wide with 5 left and right and a vertical bar of 16 leaves 300 -
// 5 - 5 - 16 = 274. Large paddings can make the width or height negative, and callers have to
// allow for that.
CGUIMultiTextBoxView::SArea CGUIMultiTextBoxView::TextArea() const
{
    int32_t ox = 0, oy = 0;
    OriginOffset(ox, oy);
    int64_t backgroundWidth = model_.width;
    int64_t backgroundHeight = model_.height;
    if (!model_.backgroundCGName.empty()) {
        // A background picture larger than the box widens the area; a smaller one doesn't shrink
        // it.
        backgroundWidth = std::max<int64_t>(backgroundWidth, cgmanager::GetCGWidth(model_.backgroundCGName));
        backgroundHeight =
            std::max<int64_t>(backgroundHeight, cgmanager::GetCGHeight(model_.backgroundCGName));
    }
    // Reads the views directly since this const method can't call VerticalBar or HorizontalBar,
    // which may create them. A bar without a view takes no room, nor does a hidden one.
    const CGUIView* verticalView = verticalBar_->GetView();
    const CGUIView* horizontalView = horizontalBar_->GetView();
    const int64_t vw = model_.verticalBarShown && verticalView != nullptr ? verticalView->GetWidth(1) : 0;
    const int64_t hh =
        model_.horizontalBarShown && horizontalView != nullptr ? horizontalView->GetHeight(1) : 0;
    SArea area;
    area.width = SaturatedInt(backgroundWidth - model_.padding[3] - model_.padding[2] - vw);
    area.height = SaturatedInt(backgroundHeight - model_.padding[1] - model_.padding[0] - hh);
    area.left = int64_t{ox} + model_.padding[2];
    area.top = int64_t{oy} + model_.padding[0];
    area.right = area.left + area.width;
    area.bottom = area.top + area.height;
    return area;
}

int32_t CGUIMultiTextBoxView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // dx and dy are growth, added to the stored size. Setting the flag here makes the rebuild
    // below happen in this same call.
    if (dx != 0 || dy != 0) {
        model_.width = SaturatedInt(int64_t{model_.width} + dx);
        model_.height = SaturatedInt(int64_t{model_.height} + dy);
        model_.changed = true;
    }
    // Advanced before Refresh, which reads the clock to decide whether the caret is in its shown
    // half.
    edit_.blinkClock = AddMilliseconds(edit_.blinkClock, elapsed);
    if (model_.changed) {
        BuildFrameImages();
    }
    Refresh(state);
    memberSet_->Update(elapsed, elapsed, state, dx, dy);
    // Comes after Refresh, since it reads the screen position of the caret part that Refresh has
    // just moved.
    if (IsFocused() && IsInActiveMainLayer(owner_)) {
        PlaceCompositionWindow();
    }
    memberSet_->UpdateMouseOnCursor();
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

void CGUIMultiTextBoxView::BuildFrameImages()
{
    // Cleared first, so a change flagged while the images are built is kept for the next Update.
    model_.changed = false;
    if (CTextSprite* sprite = MemberTextSprite(*text_)) {
        sprite->SetTextProperty(model_.font);
        sprite->SetShowLineBreaks(true);
        sprite->SetJoinDashes(false);
        sprite->SetCharacterSpacing(model_.characterSpacing);
        sprite->SetLineSpacing(model_.lineSpacing);
    }
    const int32_t w = model_.width;
    const int32_t h = model_.height;
    // Without a positive size no picture is built, but the text settings above and the bars below
    // are still brought up to date.
    if (w > 0 && h > 0) {
        if (CConstructionSprite* background = MemberConstruction(*background_)) {
            BuildBoxBackground(*background, model_, model_.backgroundCGName, false);
        }
        const int32_t cell = GetCell();
        if (CConstructionSprite* caret = MemberConstruction(*caret_);
            caret != nullptr && FitsSurface(1, cell)) {
            caret->ClearSteps();
            // The caret is an opaque column one pixel wide and one cell high in the font's colour.
            // PlaceCaret later shows just the part of it that lies inside the text area.
            caret->AddCreateSurface(1, cell);
            caret->AddFillWithAlpha(1, cell, model_.font.GetColour(0), model_.font.GetColour(1),
                                    model_.font.GetColour(2), 255);
            caret->Build();
        }
    }

    int32_t contentWidth = 0, contentHeight = 0;
    MeasureContent(model_.text, contentWidth, contentHeight);
    CGUIScrollbarModel* vertical = VerticalBar();
    CGUIScrollbarModel* horizontal = HorizontalBar();
    // The names go in before BarThickness runs, because it asks the bar for its background
    // picture.
    if (vertical != nullptr) {
        vertical->SetCGName(model_.verticalBarCGName);
    }
    if (horizontal != nullptr) {
        horizontal->SetCGName(model_.horizontalBarCGName);
    }
    // A hidden bar counts as 0 thick, which lets the other bar run along the full side and gives
    // its room back to the text.
    const int32_t vw = model_.verticalBarShown ? BarThickness(vertical, true) : 0;
    const int32_t hh = model_.horizontalBarShown ? BarThickness(horizontal, false) : 0;
    verticalBar_->Model().shown = model_.verticalBarShown;
    horizontalBar_->Model().shown = model_.horizontalBarShown;
    if (vertical != nullptr) {
        // The vertical bar stops above the horizontal one. With a height of 200, a horizontal bar
        // of 16 and paddings of 4 above and below, its length is 184 and its visible part 200 - 4
        // - 4 - 16 = 176, set against the whole content height as the total.
        vertical->SetLength(SaturatedInt(int64_t{h} - hh));
        vertical->SetWidth(vw);
        vertical->SetPrevSize(vw);
        vertical->SetNextSize(vw);
        vertical->SetTotal(contentHeight);
        vertical->SetVisible(SaturatedInt(int64_t{h} - model_.padding[1] - model_.padding[0] - hh));
    }
    if (horizontal != nullptr) {
        horizontal->SetLength(SaturatedInt(int64_t{w} - vw));
        horizontal->SetWidth(hh);
        horizontal->SetPrevSize(hh);
        horizontal->SetNextSize(hh);
        horizontal->SetTotal(contentWidth);
        horizontal->SetVisible(SaturatedInt(int64_t{w} - model_.padding[3] - model_.padding[2] - vw));
    }
    for (CGUIComponent* member : {background_.get(), caret_.get(), text_.get()}) {
        PreparePlainMember(*member);
    }
    background_->Model().clickAllowed = true;
}

void CGUIMultiTextBoxView::Refresh(const SPartsDrawState& state)
{
    // Hidden by default on every pass; it is shown again further down only for a focused box in
    // the active main layer.
    caret_->Model().shown = false;
    if (!state.visible) {
        // An invisible box skips all placing and typing but still reports text that has changed
        // since the last notice.
        SendChanged();
        return;
    }
    // Edits reach the model at once through OnTextEdited, so a difference here means the model's
    // text was set from elsewhere. It then replaces the text in edit_; without this step the line
    // near the end would write the old text back over it.
    if (model_.text != edit_.Whole()) {
        edit_.TakeText(model_.text);
    }
    const CGUIModel& owner = owner_.Model();
    // Copied on every visible refresh, so a change to the owner's settings reaches all members,
    // the bars included, without marking the model as changed.
    ForEachMember([&](CGUIComponent& member) {
        CGUIModel& m = member.Model();
        m.mipmap = owner.mipmap;
        m.soundNames[2] = owner.soundNames[2];
        m.soundNames[3] = owner.soundNames[3];
        m.onCursorTransparent = owner.onCursorTransparent;
        m.swipe = owner.swipe;
    });
    int32_t ox = 0, oy = 0;
    OriginOffset(ox, oy);
    background_->SetPos(static_cast<float>(ox), static_cast<float>(oy));
    text_->SetPos(static_cast<float>(int64_t{ox} + model_.padding[2]),
                  static_cast<float>(int64_t{oy} + model_.padding[0]));
    CGUIScrollbarModel* vertical = VerticalBar();
    CGUIScrollbarModel* horizontal = HorizontalBar();
    // Read after VerticalBar and HorizontalBar, whose first call creates the views measured here.
    const int32_t barWidth = verticalBar_->GetView() != nullptr ? verticalBar_->GetView()->GetWidth(1) : 0;
    const int32_t barHeight =
        horizontalBar_->GetView() != nullptr ? horizontalBar_->GetView()->GetHeight(1) : 0;
    // The bars sit against the right and bottom edges: an offset of 0, a width of 300 and a bar of
    // 16 put the vertical one at 284.
    verticalBar_->SetPos(static_cast<float>(int64_t{ox} + model_.width - barWidth), static_cast<float>(oy));
    horizontalBar_->SetPos(static_cast<float>(ox),
                           static_cast<float>(int64_t{oy} + model_.height - barHeight));

    if (IsFocused() && IsInActiveMainLayer(owner_)) {
        const SCaret caret = PlaceCaret();
        // Shown in the first half of each second: a clock of 1300 leaves 300 and shows it, 1700
        // leaves 700 and hides it.
        caret_->Model().shown = caret.visible && edit_.blinkClock % 1000 < 500;
        TakeTypedText();
        // A one-time request, made by TakeTypedText among others. It is served before the scroll
        // positions are read below, so the text is drawn at the new position in this same pass.
        if (edit_.scrollRequest) {
            edit_.scrollRequest = false;
            ScrollToCaret();
        }
    }
    CTextSprite* sprite = MemberTextSprite(*text_);
    if (sprite != nullptr) {
        sprite->SetText(edit_.Whole());
        // Losing the focus hides the highlight, even if a selection is still held.
        if (!edit_.HasSelection() || !IsFocused()) {
            if (!sprite->GetHighlights().empty()) {
                sprite->ClearHighlights();
            }
        } else if (edit_.Caret() != edit_.GetHighlightedCaret()) {
            // Redone only when the caret has moved since the last highlight. The anchor may lie on
            // either side, so the ends are sorted first: anchor 7 and caret 3 highlight 4 from
            // position 3.
            const int32_t lo = std::min(edit_.GetAnchor(), edit_.Caret());
            const int32_t hi = std::max(edit_.GetAnchor(), edit_.Caret());
            sprite->ClearHighlights();
            if (lo != hi) {
                const int32_t(&c)[3] = model_.selectionColour;
                sprite->AddHighlight(lo, hi - lo, c[0], c[1], c[2]);
            }
            edit_.SetHighlightedCaret(edit_.Caret());
        }
    }
    const SArea area = TextArea();
    const int32_t scrollX = horizontal != nullptr ? horizontal->position : 0;
    const int32_t scrollY = vertical != nullptr ? vertical->position : 0;
    if (sprite != nullptr) {
        // Scrolling moves the window cut out of the laid-out text; the text part itself stays
        // where it is.
        sprite->SetSurfaceArea(scrollX, scrollY, area.width, area.height);
    }
    // The model receives the final text and scroll positions, which OnModelLoaded hands back to
    // the bars after a load.
    model_.SetText(edit_.Whole());
    model_.verticalScrollPos = scrollY;
    model_.horizontalScrollPos = scrollX;
    SendChanged();
}

// Finds the caret by measuring the text before it, and also moves and clips the caret part, so
// calling it has an effect on screen. The returned x and y are relative to the box, while the
// visibility test adds the origin offset to compare with TextArea.
CGUIMultiTextBoxView::SCaret CGUIMultiTextBoxView::PlaceCaret()
{
    const CGUIScrollbarModel* vertical = VerticalBar();
    const CGUIScrollbarModel* horizontal = HorizontalBar();
    const std::string& before = edit_.Before();
    // The caret's line: what follows the last line feed before the caret.
    size_t lineStart = 0;
    int64_t lineFeeds = 0;
    for (size_t i = 0; i < before.size(); i += SJISCharSize(before, i)) {
        if (SJISCharSize(before, i) == 1 && before[i] == '\n') {
            lineStart = i + 1;
            ++lineFeeds;
        }
    }
    const std::string& after = edit_.After();
    // In the middle of a line the caret stands after the character spacing, right before the next
    // character. At a line's end that last spacing is taken off: three characters 10 wide with
    // spacing 2 give 36 in the middle and 34 at the end.
    const bool atLineEnd = after.empty() || after[0] == '\n';
    int64_t lineWidth = 0;
    const std::string line = before.substr(lineStart);
    for (size_t i = 0; i < line.size();) {
        const size_t size = SJISCharSize(line, i);
        lineWidth += int64_t{CharWidth(line.substr(i, size))} + model_.characterSpacing;
        i += size;
    }
    if (atLineEnd) {
        lineWidth -= model_.characterSpacing;
    }
    const int64_t cell = GetCell();
    SCaret caret;
    caret.x = SaturatedInt(int64_t{model_.padding[2]} + lineWidth -
                           (horizontal != nullptr ? horizontal->position : 0));
    // Two line feeds before the caret, a pitch of 24, a top padding of 4 and a scroll position of
    // 10 give 4 + 48 - 10 = 42.
    caret.y = SaturatedInt(int64_t{model_.padding[0]} + lineFeeds * GetLinePitch() -
                           (vertical != nullptr ? vertical->position : 0));
    int32_t ox = 0, oy = 0;
    OriginOffset(ox, oy);
    const SArea area = TextArea();
    const int64_t cx = int64_t{ox} + caret.x;
    const int64_t cy = int64_t{oy} + caret.y;
    // How much of the caret sticks out above and below the text area. A cell of 20 that starts 5
    // above the area has a top clip of 5: the part is moved down to the area's edge and 15 of it
    // is shown.
    const int64_t topClip = std::max<int64_t>(area.top - cy, 0);
    const int64_t bottomClip = std::max<int64_t>(cy + cell - area.bottom, 0);
    caret_->SetPos(static_cast<float>(cx), static_cast<float>(cy + topClip));
    const int64_t shown = cell - topClip - bottomClip;
    // When more is cut than the cell is high there is nothing to show, and the sprite keeps its
    // former surface area.
    if (shown >= 0) {
        if (CConstructionSprite* sprite = MemberConstruction(*caret_)) {
            sprite->SetSurfaceArea(0, 0, 1, SaturatedInt(shown));
        }
    }
    // Any vertical overlap is enough, so a half-scrolled line still shows its caret. The right
    // edge itself counts as inside, so a caret standing exactly on it is not lost.
    caret.visible = cx <= area.right && area.left <= cx + 1 && cy < area.bottom && area.top < cy + cell;
    return caret;
}

// Scrolls by the smallest distance that brings the caret inside and does nothing in a direction
// where it already fits.
void CGUIMultiTextBoxView::ScrollToCaret()
{
    const int32_t cell = GetCell();
    if (cell < 2) {
        return;
    }
    // Measured again because the text or the caret may have changed since the last placing.
    const SCaret caret = PlaceCaret();
    int32_t ox = 0, oy = 0;
    OriginOffset(ox, oy);
    const SArea area = TextArea();
    const int64_t cx = int64_t{ox} + caret.x;
    const int64_t cy = int64_t{oy} + caret.y;
    if (CGUIScrollbarModel* horizontal = HorizontalBar()) {
        if (area.left > cx) {
            horizontal->SetScrollPos(SaturatedInt(int64_t{horizontal->position} - (area.left - cx)));
        } else if (area.right < cx + 1) {
            // The caret is one pixel wide: with the area ending at 274 and the caret at 300, the
            // position grows by 300 + 1 - 274 = 27.
            horizontal->SetScrollPos(SaturatedInt(int64_t{horizontal->position} + (cx + 1 - area.right)));
        }
    }
    if (CGUIScrollbarModel* vertical = VerticalBar()) {
        if (area.top > cy) {
            vertical->SetScrollPos(SaturatedInt(int64_t{vertical->position} - (area.top - cy)));
        } else if (area.bottom < cy + cell) {
            // The full cell must fit: an area ending at 200, a caret at 190 and a cell of 20
            // scroll down by 10.
            vertical->SetScrollPos(SaturatedInt(int64_t{vertical->position} + (cy + cell - area.bottom)));
        }
    }
}

void CGUIMultiTextBoxView::TakeTypedText()
{
    IPartsTextInput* input = GetPartsTextInput();
    if (input == nullptr) {
        return;
    }
    // Sets the size and face of the text being composed, so that it matches the font of the box.
    input->SetCompositionFont(GetCell(),
                              textsurface::CTextSurfaceProperty::GetFontName(model_.font.GetFontType()), 0);
    if (!model_.readOnly) {
        const std::string typed = input->GetTypedText();
        if (!typed.empty()) {
            edit_.Insert(typed, *this);
            // Only leaves a request; Refresh scrolls right after this method returns.
            edit_.scrollRequest = true;
        }
    }
    // Done for a read-only box too, or its ignored typing would pile up and be inserted once the
    // box became writable.
    input->ClearTypedText();
}

void CGUIMultiTextBoxView::PlaceCompositionWindow()
{
    IPartsTextInput* input = GetPartsTextInput();
    if (input == nullptr) {
        return;
    }
    float x = 0, y = 0;
    caret_->GetScreenPos(x, y);
    float left = 0, top = 0;
    owner_.GetScreenPos(left, top);
    const SArea area = TextArea();
    // A negative area counts as 0, so the upper limit can't fall below the lower one, which
    // std::clamp requires. A box at 100 with an area 274 wide holds the point between 100 and 374.
    const int64_t right = int64_t{RoundToInt(left)} + std::max(area.width, 0);
    const int64_t bottom = int64_t{RoundToInt(top)} + std::max(area.height, 0);
    const int64_t px =
        std::clamp<int64_t>(RoundToInt(x), RoundToInt(left), std::max<int64_t>(RoundToInt(left), right));
    const int64_t py =
        std::clamp<int64_t>(RoundToInt(y), RoundToInt(top), std::max<int64_t>(RoundToInt(top), bottom));
    input->SetCompositionPoint(SaturatedInt(px), SaturatedInt(py));
}

void CGUIMultiTextBoxView::SendChanged()
{
    // Compares with the text of the last notice, so several edits between two calls give a single
    // event. The copy is taken before the listeners run, so a change one of them makes differs
    // from lastText_ and is reported by a later call.
    const std::string whole = edit_.Whole();
    if (whole != lastText_) {
        SChangedEventArgs changed;
        subject_.Notify(changed);
        lastText_ = whole;
    }
}

bool CGUIMultiTextBoxView::IsIMEBusy() const
{
    if (!IsFocused()) {
        return false;
    }
    IPartsTextInput* input = GetPartsTextInput();
    // An open composition or candidate list means that keys may belong to the input method;
    // OnEvent passes this on with each key.
    return input != nullptr && (input->IsComposing() || input->HasCandidates());
}

bool CGUIMultiTextBoxView::IsBarMember(const IEventSender* sender) const
{
    const CGUIComponent* member = MemberOf(sender);
    return member != nullptr && (member == verticalBar_.get() || member == horizontalBar_.get());
}

void CGUIMultiTextBoxView::OnWheel(const IEventArgs& args)
{
    const std::vector<CGUIMessageVariable> values = args.GetVariables();
    // Both counts are needed for the difference below, so an event with fewer values is ignored.
    if (values.size() < 2) {
        return;
    }
    CGUIScrollbarModel* vertical = VerticalBar();
    if (vertical == nullptr) {
        return;
    }
    // Three character cells per notch towards the player, without the line spacing.
    const int64_t notches = int64_t{values[1].intValue} - values[0].intValue;
    // Counts of 0 and 2 with a cell of 20 move the position by 2 * 20 * 3 = 120.
    vertical->SetScrollPos(SaturatedInt(int64_t{vertical->position} + notches * GetCell() * 3));
}

void CGUIMultiTextBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    const int32_t code = args->GetEventCode();
    if (code == kEventMouseWheel) {
        OnWheel(*args);
    }
    // Everything is passed on with its first sender, before the key is handled, so listeners to a
    // key event still find the text as it was before that key.
    subject_.Notify(*args, sender);
    // Only codes from key trigger to key up go on to the editor; the test relies on the key codes
    // lying next to each other.
    if (code < kEventKeyTrigger || code > kEventKeyUp) {
        return;
    }
    const int32_t key = KeyCodeOf(*args);
    // A click on a scroll bar must scroll and not move the caret to the place under the bar.
    if (key == kKeyLeftButton && IsBarMember(sender)) {
        return;
    }
    edit_.OnMultiLineKey(KeyEventOf(code), key, IsIMEBusy(), *this);
    // Unlike scrollRequest, which waits for Refresh, this flag is served as soon as the key has
    // been handled.
    if (edit_.scrollNow) {
        edit_.scrollNow = false;
        ScrollToCaret();
    }
}

void CGUIMultiTextBoxView::PlaceCaretAtCursor(CTextEdit& edit)
{
    int32_t cx = 0, cy = 0;
    if (!GetCursorPosInView(cx, cy)) {
        return;
    }
    float left = 0, top = 0;
    owner_.GetScreenPos(left, top);
    int32_t ox = 0, oy = 0;
    OriginOffset(ox, oy);
    // Turns the cursor position into one inside the text area: cursor 150, box at 100, no offset
    // and a left padding of 5 give 45. Scrolling isn't included yet; the bar positions are passed
    // on separately.
    const int32_t px = SaturatedInt(int64_t{cx} - RoundToInt(left) - ox - model_.padding[2]);
    const int32_t py = SaturatedInt(int64_t{cy} - RoundToInt(top) - oy - model_.padding[0]);
    const CGUIScrollbarModel* vertical = VerticalBar();
    const CGUIScrollbarModel* horizontal = HorizontalBar();
    PlaceCaretAtPoint(edit, px, py, horizontal != nullptr ? horizontal->position : 0,
                      vertical != nullptr ? vertical->position : 0, GetCell() / 4, GetLinePitch(),
                      model_.characterSpacing, [this](const std::string& c) { return CharWidth(c); });
}

void CGUIMultiTextBoxView::OpenIME()
{
    if (IPartsTextInput* input = GetPartsTextInput()) {
        input->OpenIME();
    }
}

void CGUIMultiTextBoxView::OnFocus()
{
    // Starts the blink in its shown half, so the caret appears at once.
    edit_.blinkClock = 0;
    if (IPartsTextInput* input = GetPartsTextInput()) {
        input->StartCapture();
        input->OpenIME();
    }
}

void CGUIMultiTextBoxView::OnLostFocus()
{
    edit_.EndSelection();
    // The release of these keys may go elsewhere once the focus is gone, and a flag left set would
    // act on the first key after the focus returns.
    edit_.shiftHeld = false;
    edit_.ctrlHeld = false;
    if (IPartsTextInput* input = GetPartsTextInput()) {
        input->CloseIME();
        input->StopCapture();
        // Drops what was typed but not yet taken, so that it doesn't turn up in the next box that
        // reads the input.
        input->ClearTypedText();
    }
}

void CGUIMultiTextBoxView::SelectAll()
{
    // With the split at npos the whole text lies before the caret; the anchor at 0 then makes the
    // selection cover all of it.
    edit_.SetSplit(model_.text, std::string::npos);
    edit_.SetAnchor(0);
}

void CGUIMultiTextBoxView::OnModelLoaded()
{
    // The bars hold the live position, so the loaded one has to be given to them; otherwise
    // Refresh would overwrite the model with the bars' own.
    if (CGUIScrollbarModel* vertical = VerticalBar()) {
        vertical->SetScrollPos(model_.verticalScrollPos);
    }
    if (CGUIScrollbarModel* horizontal = HorizontalBar()) {
        horizontal->SetScrollPos(model_.horizontalScrollPos);
    }
    // Taking the loaded text as already reported keeps the load itself from raising a changed
    // event.
    lastText_ = model_.text;
    edit_.TakeText(lastText_);
}

}  // namespace partsengine
