/*
 * Runs a one-line text box each frame and draws it through three member parts. Key events reach
 * the CTextEdit through OnEvent, while text typed into the window is collected in Refresh; both
 * write back to the model. Update rebuilds the pictures when the model has changed, then Refresh
 * takes over text set from outside, scrolls to the caret, fills the sprite and sends the events.
 * Drawing and mouse placement share `offset_`, the text's horizontal shift in pixels, which is
 * negative when the text is scrolled to the left.
 */
#include "parts/controls/text_box_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/file_image.h"
#include "graphics/software_surface.h"
#include "images/cg_manager.h"
#include "images/text_surface_manager.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/scrollbar_model.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/key_state.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

// Converting a float outside int's range is undefined in C++, so both ends are tested first.
// 2147483520 is the largest float below 2^31. A NaN is unequal to itself and gives 0.
int32_t TruncateToInt(float value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483520.0f) {
        return 2147483520;
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void BuildBoxBackground(CConstructionSprite& background, const CGUIEditBoxModel& model,
                        const std::string& cgName, bool pixelOnly)
{
    const int32_t w = model.width;
    const int32_t h = model.height;
    if (!cgName.empty()) {
        const int32_t cgWidth = std::max(cgmanager::GetCGWidth(cgName), 0);
        const int32_t cgHeight = std::max(cgmanager::GetCGHeight(cgName), 0);
        const int32_t sw = std::max(w, cgWidth);
        const int32_t sh = std::max(h, cgHeight);
        // Sizes come from scripts and data: a side no surface can have leaves
        // the old picture.
        if (FitsSurface(sw, sh)) {
            background.ClearSteps();
            background.AddCreateSurface(sw, sh);
            background.AddCGStep(cgName, cgWidth, cgHeight, cgWidth, cgHeight);
            background.Build();
        }
        return;
    }
    if (!FitsSurface(w, h)) {
        return;
    }
    const int32_t(&fill)[3] = model.readOnly ? model.readOnlyBackgroundColour : model.backgroundColour;
    const int32_t(&frame)[3] = model.frameColour;
    background.ClearSteps();
    if (pixelOnly) {
        background.AddCreatePixelOnlySurface(w, h);
    } else {
        background.AddCreateSurface(w, h);
    }
    background.AddFill(w, h, fill[0], fill[1], fill[2]);
    // The frame is two one-pixel rectangles: for a 200 by 30 box, one at (1, 1) sized 198 by 28
    // and one on the outer edge. They come after the fill, which would otherwise cover them.
    background.AddDrawRect(1, 1, w - 2, h - 2, frame[0], frame[1], frame[2]);
    background.AddDrawRect(0, 0, w, h, frame[0], frame[1], frame[2]);
    background.Build();
}

// A code that is not one of the first three becomes Up, so the caller must make sure it has a key
// event, as OnEvent does with its range check.
EKeyEvent KeyEventOf(int32_t code)
{
    switch (code) {
        case kEventKeyTrigger:
            return EKeyEvent::Trigger;
        case kEventKeyDown:
            return EKeyEvent::Down;
        case kEventKeyPress:
            return EKeyEvent::Press;
        default:
            return EKeyEvent::Up;
    }
}

int32_t KeyCodeOf(const IEventArgs& args)
{
    const std::vector<CGUIMessageVariable> values = args.GetVariables();
    return values.empty() ? 0 : values.front().intValue;
}

bool IsInActiveMainLayer(CGUIComponent& part)
{
    CGUIEngine* engine = GetGUIEngine();
    CGUIComponent* root = part.GetLayerRoot();
    if (engine == nullptr || root == nullptr) {
        return false;
    }
    return root->GetOwningController() == &engine->MainScene().Stack().GetActiveOrTop();
}

int32_t CeilToInt(float value)
{
    return TruncateToInt(std::ceil(value));
}

int32_t RoundToInt(float value)
{
    return TruncateToInt(std::round(value));
}

CTextSprite* MemberTextSprite(CGUIComponent& member)
{
    CGUIPartsView* view = member.GetPartsView();
    if (view == nullptr) {
        return nullptr;
    }
    return view->GetSlotSprite<CTextSprite>(kSpriteKindText, 1).Get();
}

CGUITextBoxView::CGUITextBoxView(CGUIComponent& owner) : CGUIModelView(kControlTextBox, owner)
{
    MuteEvents({kEventScroll, kEventChangedFlg, kEventSelected});
    background_ = CreateMember();
    text_ = CreateMember();
    caret_ = CreateMember();
    // Plain parts from the start, so that the box can take the focus before
    // its first frame.
    for (CGUIComponent* member : {background_.get(), text_.get(), caret_.get()}) {
        PreparePlainMember(*member);
    }
}

CGUITextBoxView::~CGUITextBoxView() = default;

int32_t CGUITextBoxView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // A resize changes the model itself, with the sums made in 64 bits and held inside int, and
    // forces new pictures.
    if (dx != 0 || dy != 0) {
        model_.width = SaturatedInt(int64_t{model_.width} + dx);
        model_.height = SaturatedInt(int64_t{model_.height} + dy);
        model_.changed = true;
    }
    edit_.blinkClock = AddMilliseconds(edit_.blinkClock, elapsed);
    memberSet_->UpdateMouseOnCursor();
    if (model_.changed) {
        BuildImages();
    }
    Refresh(state);
    memberSet_->Update(elapsed, elapsed, state, dx, dy);
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

int32_t CGUITextBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = std::max(model_.width, 0);
    height = std::max(model_.height, 0);
    if (!model_.cgName.empty()) {
        width = std::max(width, cgmanager::GetCGWidth(model_.cgName));
        height = std::max(height, cgmanager::GetCGHeight(model_.cgName));
    }
    return height;
}

int32_t CGUITextBoxView::GetDrawSize() const
{
    // A 30-pixel box gives 24; a 31-pixel one gives 25, raised to the even 26. The larger of the
    // font's weight and edge weight, rounded up, then comes off twice: a weight of 1 turns 24 into
    // 22. A very low box can give zero or less.
    int64_t size = int64_t{model_.height} - 6;
    if ((size & 1) != 0) {
        ++size;
    }
    const int64_t margin =
        std::max(CeilToInt(model_.font.GetWeight()), CeilToInt(model_.font.GetEdgeWeight()));
    return SaturatedInt(size - 2 * margin);
}

textsurface::CTextSurfaceProperty CGUITextBoxView::GetDrawFont() const
{
    textsurface::CTextSurfaceProperty font = model_.font;
    font.SetSize(GetDrawSize());
    return font;
}

int32_t CGUITextBoxView::CharWidth(const std::string& character) const
{
    int32_t width = 0;
    return textsurface::MeasureTextWidth(GetDrawFont(), character, width) ? width : 0;
}

void CGUITextBoxView::BuildImages()
{
    model_.changed = false;
    const int32_t w = model_.width;
    const int32_t h = model_.height;
    if (w > 0 && h > 0) {
        if (CConstructionSprite* background = MemberConstruction(*background_)) {
            BuildBoxBackground(*background, model_, model_.cgName, true);
        }
        // The caret is one pixel wide, in the font's colour, and six pixels shorter than the box,
        // which leaves three above and three below.
        if (CConstructionSprite* caret = MemberConstruction(*caret_);
            caret != nullptr && FitsSurface(1, h - 6)) {
            caret->ClearSteps();
            caret->AddCreatePixelOnlySurface(1, h - 6);
            caret->AddFill(1, h - 6, model_.font.GetColour(0), model_.font.GetColour(1),
                           model_.font.GetColour(2));
            caret->Build();
        }
    }
    for (CGUIComponent* member : {background_.get(), caret_.get(), text_.get()}) {
        PreparePlainMember(*member);
    }
    background_->Model().clickAllowed = true;
}

void CGUITextBoxView::Refresh(const SPartsDrawState& state)
{
    // Hidden by default, and shown again only for a visible, focused box in the active layer
    // during the first half of each second.
    caret_->Model().shown = false;
    if (state.visible) {
        // The two texts differ when something other than the editing set the model's; the edit
        // then takes it over before anything is measured.
        if (model_.text != edit_.Whole()) {
            edit_.TakeText(model_.text);
        }
        int32_t w = 0, h = 0;
        GetSize(w, h, 1);
        const textsurface::CTextSurfaceProperty font = GetDrawFont();
        int32_t ox = 0, oy = 0;
        GetOriginOffset(owner_.Model().originMode, w, h, ox, oy);
        // Kept for PlaceCaretAtCursor, which has to undo the same shift.
        originX_ = ox;
        const CGUIModel& owner = owner_.Model();
        for (CGUIComponent* member : {background_.get(), text_.get(), caret_.get()}) {
            CGUIModel& m = member->Model();
            m.mipmap = owner.mipmap;
            m.soundNames[2] = owner.soundNames[2];
            m.soundNames[3] = owner.soundNames[3];
            m.onCursorTransparent = owner.onCursorTransparent;
            m.swipe = owner.swipe;
        }
        background_->SetPos(static_cast<float>(ox), static_cast<float>(oy));
        text_->SetPos(static_cast<float>(int64_t{ox} + 3), static_cast<float>(int64_t{oy} + 3));
        CTextSprite* sprite = MemberTextSprite(*text_);
        if (sprite != nullptr) {
            sprite->SetTextProperty(font);
            sprite->SetCharacterSpacing(model_.characterSpacing);
        }
        if (IsFocused() && IsInActiveMainLayer(owner_)) {
            // At the end of the text the caret stands right behind the last character, without its
            // spacing; before another character the spacing counts.
            const int32_t caretX =
                MeasureCharacters(edit_.Before(), model_.characterSpacing, edit_.After().empty(),
                                  [this](const std::string& c) { return CharWidth(c); });
            ScrollToCaret(caretX, w);
            caret_->SetPos(static_cast<float>(int64_t{ox} + 3 + offset_ + caretX),
                           static_cast<float>(int64_t{oy} + 3));
            caret_->Model().shown = edit_.blinkClock % 1000 < 500;
            // Comes after the caret is placed, because the composition point is read from the
            // caret part. Text inserted here is drawn below in this frame, while the caret moves
            // in the next.
            TakeTypedText(font);
        }
        if (sprite != nullptr) {
            sprite->SetText(edit_.Whole());
            UpdateSelectionHighlight(*sprite);
            // Text scrolled left by 57 pixels has an offset of -57, so the visible area starts at
            // column 57. Its size leaves three pixels free on each side.
            sprite->SetSurfaceArea(-offset_, 0, w - 6, h - 6);
        }
        model_.SetText(edit_.Whole());
        text_->Model().onCursorTransparent = true;
        caret_->Model().onCursorTransparent = true;
    }
    SendTextEvents();
}

void CGUITextBoxView::TakeTypedText(const textsurface::CTextSurfaceProperty& font)
{
    IPartsTextInput* input = GetPartsTextInput();
    if (input == nullptr) {
        return;
    }
    float x = 0, y = 0;
    caret_->GetScreenPos(x, y);
    input->SetCompositionPoint(RoundToInt(x), RoundToInt(y));
    input->SetCompositionFont(font.GetDrawHeight(),
                              textsurface::CTextSurfaceProperty::GetFontName(font.GetFontType()), 0);
    if (!model_.readOnly) {
        const std::string typed = RemoveLineFeeds(input->GetTypedText());
        if (!typed.empty()) {
            edit_.Insert(typed, *this);
        }
    }
    // Cleared in a read-only box as well, so that nothing typed there survives.
    input->ClearTypedText();
}

// Brings the caret into the visible `width` - 6 pixels. At width 200, a caret at 250 with offset 0
// is past the last column, 193, so the offset becomes -57 and the caret stands at 193. If it then
// goes back to 40, -57 + 40 is negative and the offset becomes -37, with the caret at 3. The cap
// at 0 keeps the start of the text from moving right of the edge.
void CGUITextBoxView::ScrollToCaret(int32_t caretX, int32_t width)
{
    int64_t offset = offset_;
    if (offset + caretX < 0) {
        offset = 3 - int64_t{caretX};
    }
    if (offset + caretX + 1 > int64_t{width} - 6) {
        offset = int64_t{width} - 7 - caretX;
    }
    offset_ = SaturatedInt(std::min<int64_t>(offset, 0));
}

void CGUITextBoxView::UpdateSelectionHighlight(CTextSprite& sprite)
{
    if (!edit_.HasSelection() || !IsFocused()) {
        if (!sprite.GetHighlights().empty()) {
            sprite.ClearHighlights();
        }
        return;
    }
    const int32_t caret = edit_.Caret();
    // The highlight is rebuilt only when the caret has moved since it was last built. Its
    // positions are characters, not bytes.
    if (caret == edit_.GetHighlightedCaret()) {
        return;
    }
    const int32_t lo = std::min(edit_.GetAnchor(), caret);
    const int32_t hi = std::max(edit_.GetAnchor(), caret);
    sprite.ClearHighlights();
    if (lo != hi) {
        const int32_t(&c)[3] = model_.selectionColour;
        sprite.AddHighlight(lo, hi - lo, c[0], c[1], c[2]);
    }
    edit_.SetHighlightedCaret(caret);
}

// Sends at most one event per call. When the text changed and a Return is also waiting, Changed
// goes first and `fixedPending` keeps Fixed for a later call. `whole` is taken before the
// observers run, so different text set by one of them counts as another change.
void CGUITextBoxView::SendTextEvents()
{
    const std::string whole = edit_.Whole();
    if (whole != lastText_) {
        SChangedEventArgs changed;
        subject_.Notify(changed);
        lastText_ = whole;
    } else if (edit_.fixedPending) {
        edit_.fixedPending = false;
        SFixedEventArgs fixed;
        subject_.Notify(fixed);
    }
}

bool CGUITextBoxView::IsIMEBusy() const
{
    IPartsTextInput* input = GetPartsTextInput();
    return input != nullptr && (input->IsComposing() || input->HasCandidates());
}

void CGUITextBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    subject_.Notify(*args, sender);
    const int32_t code = args->GetEventCode();
    if (code < kEventKeyTrigger || code > kEventKeyUp) {
        return;
    }
    edit_.OnSingleLineKey(KeyEventOf(code), KeyCodeOf(*args), IsIMEBusy(), *this);
}

void CGUITextBoxView::PlaceCaretAtCursor(CTextEdit& edit)
{
    int32_t cx = 0, cy = 0;
    if (!GetCursorPosInView(cx, cy)) {
        return;
    }
    float left = 0, top = 0;
    owner_.GetScreenPos(left, top);
    // The cursor measured from the text's unscrolled left edge: the box's position, its origin
    // shift and the three-pixel inset are taken off. The scroll goes in separately as `offset_`.
    const int32_t x = SaturatedInt(int64_t{cx} - RoundToInt(left) - originX_ - 3);
    const int32_t quarter = GetDrawFont().GetDrawHeight() / 4;
    PlaceCaretAtX(edit, x, offset_, quarter, model_.characterSpacing,
                  [this](const std::string& c) { return CharWidth(c); });
}

// Shifts the text right by the removed width, so that what follows the deletion stays where it was
// on screen: offset -57 and 12 removed pixels give -45. The next ScrollToCaret brings a positive
// result back to 0 or below.
void CGUITextBoxView::OnRangeDeleted(const std::string& removed, const std::string& afterCaret)
{
    const int32_t width = MeasureCharacters(removed, model_.characterSpacing, afterCaret.empty(),
                                            [this](const std::string& c) { return CharWidth(c); });
    offset_ = SaturatedInt(int64_t{offset_} + width);
}

void CGUITextBoxView::OnFocus()
{
    // Starts the blink in its visible half.
    edit_.blinkClock = 0;
    if (IPartsTextInput* input = GetPartsTextInput()) {
        input->StartCapture();
        if (model_.inputState) {
            input->OpenIME();
        } else {
            input->CloseIME();
        }
    }
}

void CGUITextBoxView::OnLostFocus()
{
    // Leaving the box counts as fixing the text, and the event goes out at once instead of through
    // `fixedPending`.
    SFixedEventArgs fixed;
    subject_.Notify(fixed);
    if (IPartsTextInput* input = GetPartsTextInput()) {
        input->CloseIME();
        input->StopCapture();
        input->ClearTypedText();
    }
    edit_.EndSelection();
    // The keys may be released while another part has the focus, which would leave these flags
    // set.
    edit_.shiftHeld = false;
    edit_.ctrlHeld = false;
}

void CGUITextBoxView::SetInputState(bool on)
{
    if (IPartsTextInput* input = GetPartsTextInput()) {
        if (on) {
            input->OpenIME();
        } else {
            input->CloseIME();
        }
    }
    model_.inputState = on;
}

void CGUITextBoxView::SelectAll()
{
    edit_.SetSplit(model_.text, std::string::npos);
    edit_.SetAnchor(0);
}

void CGUITextBoxView::OnModelLoaded()
{
    // Loaded text counts as already reported, so loading alone sends no Changed event.
    lastText_ = model_.text;
    edit_.TakeText(lastText_);
}

}  // namespace partsengine
