/*
 * Runs a vertical or horizontal scroll bar made of four member parts: a background, two arrow
 * buttons and the bar. Each Update applies growth, rebuilds the pictures if the model is marked
 * changed, pulls in linked amounts, places the members while visible and then updates them. Mouse
 * events from the members reach OnEvent, which alters the model's position or rate; the scroll
 * event goes out later, from Refresh, once the values differ from those last reported. The bar
 * length computed in the rebuild is shared by drawing, placement and dragging.
 */
#include "parts/controls/scrollbar_view.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/button_view.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/virtual_keys.h"
#include "parts/core/draw_state.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/key_state.h"
#include "parts/core/parts_registry.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_sprite.h"

namespace partsengine {
namespace {

constexpr SPlainColor kBarColour{150, 150, 150};
constexpr SPlainColor kArrowButtonColour{200, 200, 200};
// Indexed by slot - 1, as kBarDrawings is; the first suffix also names the picture that
// ComputeBarLength measures.
const char* const kStateSuffixes[3] = {"／通常"_sj, "／オン"_sj, "／ダウン"_sj};
const CGUIPlainCG::Drawing kBarDrawings[3] = {&CGUIPlainCG::DrawBevelNormal, &CGUIPlainCG::DrawBevelOn,
                                              &CGUIPlainCG::DrawBevelDown};

// Origin offsets of a size that may be anything a script stored: taken in 64 bits.
int64_t OriginOffsetAlong(int32_t mode, int64_t size, bool horizontalAxis)
{
    // Modes 1 to 9 form a grid of three by three: the column sets the horizontal offset, the row
    // the vertical one. A size of 256 gives -128 on both axes at mode 5, but -256 horizontally and
    // 0 vertically at mode 3. Other modes give 0.
    const bool half = horizontalAxis ? (mode == 2 || mode == 5 || mode == 8) : (mode >= 4 && mode <= 6);
    const bool whole = horizontalAxis ? (mode == 3 || mode == 6 || mode == 9) : (mode >= 7 && mode <= 9);
    return half ? -(size / 2) : whole ? -size : 0;
}

void ShowCG(CGUIPartsView& view, const std::string& name, int32_t slot)
{
    SpritePtr sprite = view.GetStateSprite(kSpriteKindCG, slot);
    if (sprite && sprite->Kind() == kSpriteKindCG) {
        static_cast<CCGSprite*>(sprite.Get())->SetCG(name, 0);
    }
}

void EnsureType(CGUIComponent& member, int32_t type)
{
    if (!member.HasType(type, 1)) {
        member.SetType(type, 1);
    }
}

}  // namespace

CGUIScrollbarView::CGUIScrollbarView(CGUIComponent& owner) : CGUIModelView(kControlVScrollbar, owner)
{
    MuteEvents({kEventChanged, kEventChangedFlg, kEventSelected});
    background_ = CreateMember();
    prevButton_ = CreateMember();
    nextButton_ = CreateMember();
    bar_ = CreateMember();
    for (int i = 0; i < 4; ++i) {
        prevPlain_[i].SetColor(kArrowButtonColour.r, kArrowButtonColour.g, kArrowButtonColour.b);
        nextPlain_[i].SetColor(kArrowButtonColour.r, kArrowButtonColour.g, kArrowButtonColour.b);
    }
    SetVertical();
}

// The drawings of each arrow are in the order normal, on, down, disabled. The button names become
// part of the composed picture names, and setting a different one marks the model changed, so a
// switch of orientation leads to a rebuild at the next Update.
void CGUIScrollbarView::SetOrientation(bool vertical)
{
    vertical_ = vertical;
    using P = CGUIPlainCG;
    static const P::Drawing kUp[4] = {&P::DrawUpArrowNormal, &P::DrawUpArrowOn, &P::DrawUpArrowDown,
                                      &P::DrawUpArrowDisabled};
    static const P::Drawing kDown[4] = {&P::DrawDownArrowNormal, &P::DrawDownArrowOn, &P::DrawDownArrowDown,
                                        &P::DrawDownArrowDisabled};
    static const P::Drawing kLeft[4] = {&P::DrawLeftArrowNormal, &P::DrawLeftArrowOn, &P::DrawLeftArrowDown,
                                        &P::DrawLeftArrowDisabled};
    static const P::Drawing kRight[4] = {&P::DrawRightArrowNormal, &P::DrawRightArrowOn,
                                         &P::DrawRightArrowDown, &P::DrawRightArrowDisabled};
    for (int i = 0; i < 4; ++i) {
        prevPlain_[i].SetDrawing(vertical ? kUp[i] : kLeft[i]);
        nextPlain_[i].SetDrawing(vertical ? kDown[i] : kRight[i]);
    }
    model_.SetPrevButtonName(vertical ? "上ボタン"_sj : "左ボタン"_sj);
    model_.SetNextButtonName(vertical ? "下ボタン"_sj : "右ボタン"_sj);
}

int32_t CGUIScrollbarView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = vertical_ ? model_.width : model_.length;
    height = vertical_ ? model_.length : model_.width;
    return 0;
}

void CGUIScrollbarView::SetFocus(bool on)
{
    if (!on) {
        memberSet_->ClearFocus();
        return;
    }
    memberSet_->SetFocusTo(background_);
}

// Takes the loaded values as already reported; otherwise the next visible Refresh could send a
// scroll event for a mere load.
void CGUIScrollbarView::OnModelLoaded()
{
    lastPosition_ = model_.position;
    lastRate_ = model_.rate;
}

// With dx 0 and dy 10 a vertical bar gets 10 longer and a horizontal one 10 wider. Zero growth
// leaves changed alone, so calling this on each Update forces no rebuild.
void CGUIScrollbarView::Grow(int32_t dx, int32_t dy)
{
    model_.SetLength(SaturatedInt(int64_t{model_.length} + (vertical_ ? dy : dx)));
    model_.SetWidth(SaturatedInt(int64_t{model_.width} + (vertical_ ? dx : dy)));
}

// Growth comes first so that the rebuild sees the new size, and Refresh places the members before
// they are updated. A linked amount that Refresh finds changed marks the model after the rebuild,
// so the new bar length follows at the next Update.
int32_t CGUIScrollbarView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    Grow(dx, dy);
    memberSet_->UpdateMouseOnCursor();
    RebuildIfChanged();
    Refresh(state);
    memberSet_->Update(elapsed, elapsed, state, dx, dy);
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

// A flat wins over a CG, as in UpdateBar, and the picture's own size sets the length. Without
// either, the bar gets the visible share of the track: length 256, two buttons of 24, total 100
// and visible 25 give 208 / 100 * 25, about 52.
int32_t CGUIScrollbarView::ComputeBarLength() const
{
    if (int64_t{model_.total} - model_.visible < 1) {
        return 0;
    }
    const std::string cg = model_.GetBarCGName() + kStateSuffixes[0];
    const std::string flat = model_.GetBarFlatName() + kStateSuffixes[0];
    int32_t w = 0, h = 0;
    if (ControlFlatExists(flat)) {
        GetControlFlatSize(flat, w, h);
        return vertical_ ? h : w;
    }
    if (ControlCGExists(cg)) {
        GetControlCGSize(cg, w, h);
        return vertical_ ? h : w;
    }
    // A zero total with a negative visible amount would make an infinite quotient.
    if (model_.total == 0) {
        return kMinimumBarLength;
    }
    const int32_t bar = SaturateToInt(static_cast<float>(model_.GetTrackLength()) /
                                      static_cast<float>(model_.total) * static_cast<float>(model_.visible));
    // With a track of 208, total 10000 and visible 1 the share is below 1, so the minimum keeps a
    // bar to drag.
    return std::max(bar, kMinimumBarLength);
}

void CGUIScrollbarView::RebuildIfChanged()
{
    if (!model_.changed) {
        return;
    }
    // Cleared before the work, so a change raised during the rebuild is kept for the next Update.
    model_.changed = false;
    barLength_ = ComputeBarLength();
    UpdateButton(*prevButton_, model_.prevSize, model_.GetPrevButtonCGName(), model_.GetPrevButtonFlatName(),
                 prevPlain_);
    UpdateButton(*nextButton_, model_.nextSize, model_.GetNextButtonCGName(), model_.GetNextButtonFlatName(),
                 nextPlain_);
    UpdateBar();
    UpdateBackground();
}

void CGUIScrollbarView::UpdateButton(CGUIComponent& member, int32_t size, const std::string& cgName,
                                     const std::string& flatName, const CGUIPlainCG (&plain)[4])
{
    EnsureType(member, kControlButton);
    CGUIView* view = member.GetView();
    if (view == nullptr || view->GetViewType() != kControlButton) {
        return;
    }
    CGUIButtonModel& button = static_cast<CGUIButtonView*>(view)->Model();
    // A size of 0 keeps the button's former size; Refresh hides such a button.
    if (size != 0) {
        button.SetSize(vertical_ ? model_.width : size, vertical_ ? size : model_.width);
    }
    button.SetEnabled(model_.CanScroll());
    button.SetCGName(cgName);
    button.SetFlatName(flatName);
    // The button model receives pointers into this view's prevPlain_ or nextPlain_, so those
    // arrays must outlive the button's use of them.
    for (int i = 0; i < 4; ++i) {
        button.plainCGs[i] = &plain[i];
    }
    button.SetChanged(true);
}

void CGUIScrollbarView::UpdateBar()
{
    EnsureType(*bar_, kPartsViewType);
    CGUIPartsView* view = PreparePlainMember(*bar_);
    if (view == nullptr) {
        return;
    }
    if (barLength_ <= 0) {
        bar_->Model().shown = false;
        return;
    }
    // Each state chooses its source by itself, so a state without a picture gets a drawn bar while
    // the others keep theirs. Drawn slots use barLength_, which may have been measured from the
    // normal state's picture.
    for (int32_t slot = 1; slot <= 3; ++slot) {
        const std::string cg = model_.GetBarCGName() + kStateSuffixes[slot - 1];
        const std::string flat = model_.GetBarFlatName() + kStateSuffixes[slot - 1];
        if (ControlFlatExists(flat)) {
            GetControlFlats()->Show(*view, flat, slot);
        } else if (ControlCGExists(cg)) {
            ShowCG(*view, cg, slot);
        } else {
            const int32_t w = vertical_ ? model_.width : barLength_;
            const int32_t h = vertical_ ? barLength_ : model_.width;
            const CGUIPlainCG plain(kBarDrawings[slot - 1], kBarColour);
            view->EnsureSlotKind(kSpriteKindConstruction, slot);
            BuildGeneratedImage(
                *view, slot, w, h,
                [&](CConstructionSprite& sprite, int32_t width, int32_t height) {
                    plain.GetDrawing()(sprite, width, height, plain.GetColor());
                },
                SControlText());
        }
    }
}

void CGUIScrollbarView::UpdateBackground()
{
    EnsureType(*background_, kPartsViewType);
    CGUIPartsView* view = PreparePlainMember(*background_);
    if (view == nullptr) {
        return;
    }
    const std::string flat = model_.GetBackgroundFlatName();
    const std::string cg = model_.GetBackgroundCGName();
    if (ControlFlatExists(flat)) {
        GetControlFlats()->Show(*view, flat, 1);
    } else if (ControlCGExists(cg)) {
        ShowCG(*view, cg, 1);
    } else {
        const int32_t track = model_.GetTrackLength();
        view->EnsureSlotKind(kSpriteKindConstruction, 1);
        BuildGeneratedImage(
            *view, 1, vertical_ ? model_.width : track, vertical_ ? track : model_.width,
            [](CConstructionSprite& sprite, int32_t w, int32_t h) {
                sprite.AddBlendFill(w, h, 200, 200, 200);
            },
            SControlText());
    }
    background_->Model().clickAllowed = true;
}

// Refresh passes the model's own amount as the default, so a link to a missing part, or to one
// without a view, leaves that amount as it is. The linked part is measured along the scroll
// direction in its current state.
int32_t CGUIScrollbarView::GetPartsLength(int32_t number, int32_t defaultValue) const
{
    if (number == 0) {
        return defaultValue;
    }
    CPartsRegistry* registry = owner_.GetRegistry();
    CPartsList* list = registry != nullptr ? registry->FindPartsList(number) : nullptr;
    if (list == nullptr || !list->Holds(number)) {
        return defaultValue;
    }
    std::shared_ptr<CGUIComponent> part = list->Find(number);
    CGUIView* view = part ? part->GetView() : nullptr;
    if (view == nullptr) {
        return defaultValue;
    }
    const int32_t state = view->GetState();
    return vertical_ ? view->GetHeight(state) : view->GetWidth(state);
}

void CGUIScrollbarView::Refresh(const SPartsDrawState& state)
{
    const int32_t total = GetPartsLength(model_.totalLink, model_.total);
    // The position has to be brought into the new range: when a linked part shrinks from 400 to
    // 300 with 100 visible, position 250 becomes 200.
    if (total != model_.total) {
        model_.total = total;
        model_.SetScrollPos(model_.position);
        model_.changed = true;
    }
    const int32_t visible = GetPartsLength(model_.visibleLink, model_.visible);
    if (visible != model_.visible) {
        model_.visible = visible;
        model_.SetScrollPos(model_.position);
        model_.changed = true;
    }
    prevButton_->Model().shown = model_.prevSize != 0;
    nextButton_->Model().shown = model_.nextSize != 0;
    bar_->Model().shown = model_.CanScroll();
    // The shown flags above are kept current while hidden, but placement and the scroll event
    // wait. The last reported values stay too, so a move made meanwhile is reported at the next
    // visible Refresh.
    if (!state.visible) {
        return;
    }
    PlaceMembers();
    const CGUIModel& owner = owner_.Model();
    for (CGUIComponent* member : {background_.get(), prevButton_.get(), nextButton_.get(), bar_.get()}) {
        CGUIModel& m = member->Model();
        m.mipmap = owner.mipmap;
        m.soundNames[2] = owner.soundNames[2];
        m.onCursorTransparent = owner.onCursorTransparent;
        m.swipe = owner.swipe;
    }
    prevButton_->Model().soundNames[3] = owner.soundNames[3];
    nextButton_->Model().soundNames[3] = owner.soundNames[3];
    // The rate is compared as well, so a drag within one whole position still sends an event.
    if (model_.position == lastPosition_ && model_.rate == lastRate_) {
        return;
    }
    SScrollEventArgs scroll(model_.position, model_.GetRange());
    subject_.Notify(scroll);
    lastPosition_ = model_.position;
    lastRate_ = model_.rate;
}

// The members share one offset across the bar and differ along it. With length 256, buttons of 24,
// a bar of 52 and rate 0.5, the bar is offset by (208 - 52) * 0.5 = 78 and stands at 102, the
// background at 24 and the next button at 232, before the origin offset is added.
void CGUIScrollbarView::PlaceMembers()
{
    int32_t w = 0, h = 0;
    GetSize(w, h, 1);
    const uint8_t mode = owner_.Model().originMode;
    const int64_t ox = OriginOffsetAlong(mode, w, true);
    const int64_t oy = OriginOffsetAlong(mode, h, false);
    const int64_t along = vertical_ ? oy : ox;
    const int64_t across = vertical_ ? ox : oy;
    // Uses the rate rather than the whole position, so the bar follows a drag smoothly even when
    // the range is small.
    int64_t barOffset = SaturateToInt(
        (static_cast<float>(model_.GetTrackLength()) - static_cast<float>(barLength_)) * model_.rate);
    // A bar picture longer than the track gives a negative offset; the bar then stays at the
    // track's start.
    if (barOffset < 1) {
        barOffset = 0;
    }
    auto place = [&](CGUIComponent& member, int64_t alongValue) {
        const float a = static_cast<float>(alongValue);
        const float c = static_cast<float>(across);
        member.Model().posX = vertical_ ? c : a;
        member.Model().posY = vertical_ ? a : c;
    };
    prevButton_->Model().posX = static_cast<float>(ox);
    prevButton_->Model().posY = static_cast<float>(oy);
    place(*nextButton_, along + model_.length - model_.nextSize);
    place(*bar_, int64_t{model_.prevSize} + along + barOffset);
    place(*background_, int64_t{model_.prevSize} + along);
}

int32_t CGUIScrollbarView::CursorAlong() const
{
    int32_t x = 0, y = 0;
    if (!GetCursorPosInView(x, y)) {
        return 0;
    }
    return vertical_ ? y : x;
}

void CGUIScrollbarView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    CGUIControlView::OnEvent(sender, args);
    if (args == nullptr) {
        return;
    }
    const int32_t code = args->GetEventCode();
    if (code != kEventKeyTrigger && code != kEventKeyDown && code != kEventKeyPress && code != kEventKeyUp) {
        return;
    }
    const std::vector<CGUIMessageVariable> values = args->GetVariables();
    if (values.empty() || values[0].intValue != kKeyLeftButton) {
        return;
    }
    const CGUIComponent* member = MemberOf(sender);
    const bool onBar = member != nullptr && member == bar_.get();
    const bool onBackground = member != nullptr && member == background_.get();
    // Free track length less the bar; the quotients below may be infinite, which SetScrollRate limits.
    const int64_t free = int64_t{model_.length} - barLength_ - model_.nextSize - model_.prevSize;
    switch (code) {
        case kEventKeyTrigger:
            if ((onBar || onBackground) && model_.CanScroll()) {
                // State 3 matches the down slot filled by UpdateBar; the lock set next is held
                // until the key up event.
                SetMemberState(*bar_, 3);
                bar_->Model().stateLock = true;
                dragCursor_ = CursorAlong();
                if (onBackground) {
                    float bx = 0, by = 0;
                    background_->GetScreenPos(bx, by);
                    const float start = vertical_ ? by : bx;
                    // Centres the bar on the cursor: with a free length of 156 and a bar of 52, a
                    // cursor 104 past the background's start gives (104 - 26) / 156 = 0.5.
                    model_.SetScrollRate(
                        (static_cast<float>(dragCursor_) - start - static_cast<float>(barLength_ / 2)) /
                        static_cast<float>(free));
                }
                // Read after a possible jump, so the drag continues from the new place.
                dragRate_ = model_.rate;
            }
            break;
        case kEventKeyDown:
            if ((onBar || onBackground) && model_.CanScroll()) {
                // Measured from the press, not from the previous event, so rounding does not add
                // up: a move of 39 over a free length of 156 adds 0.25 to dragRate_. A cursor that
                // overshoots the end has to come back as far before the bar moves again.
                const int64_t moved = int64_t{CursorAlong()} - dragCursor_;
                model_.SetScrollRate(static_cast<float>(moved) / static_cast<float>(free) + dragRate_);
            }
            break;
        case kEventKeyPress:
            if (member != nullptr && member == prevButton_.get()) {
                // SetScrollPos limits the result, so a step past either end stops there: position
                // 5 with a step of 10 ends at 0.
                model_.SetScrollPos(SaturatedInt(int64_t{model_.position} - model_.clickStep));
            } else if (member != nullptr && member == nextButton_.get()) {
                model_.SetScrollPos(SaturatedInt(int64_t{model_.position} + model_.clickStep));
            }
            break;
        case kEventKeyUp:
            // CanScroll is not tested here: the range may have vanished during the drag, and the
            // lock would then stay on.
            if (onBar || onBackground) {
                bar_->Model().stateLock = false;
            }
            break;
        default:
            break;
    }
}

}  // namespace partsengine
