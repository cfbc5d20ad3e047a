/*
 * Runs a check box as two inner parts, a box and a text to its right, which switch mouse states
 * together. Events move both parts to state 1, 2 or 3, and a release over the control flips the
 * check through SetCheck, which stores it and notifies two subjects. Storing it raises the model's
 * flag, and RebuildIfChanged then redraws the box's three slots and the text. In button mode the
 * generated box carries the text itself and the separate text part is hidden.
 */
#include "parts/controls/check_box_view.h"

#include "parts/construction/construction_sprite.h"
#include "parts/controls/button_view.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/generated_state_images.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

// The box's looks: normal, on-cursor, key-down, disabled.
const char* const kSuffixes[4] = {kStateSuffixNormal, kStateSuffixOnCursor, kStateSuffixDown,
                                  kStateSuffixDisabled};
constexpr int kBoxDisabled = 3;

// The check state decides first, so buttonMode matters only for a checked box. A checked button
// rests on DrawBevelDown at look 0, the same drawing as its key-down look 2, and so appears held
// in. The look has to be 0 to 3, as it indexes the tables directly.
CGUIPlainCG::Drawing BoxDrawing(bool checked, bool buttonMode, int look)
{
    using P = CGUIPlainCG;
    static const P::Drawing unchecked[4] = {&P::DrawBevelNormal, &P::DrawBevelOn, &P::DrawBevelDown,
                                            &P::DrawBevelDisabled};
    static const P::Drawing checkMark[4] = {&P::DrawCheckNormal, &P::DrawCheckOn, &P::DrawCheckDown,
                                            &P::DrawCheckDisabled};
    static const P::Drawing pressed[4] = {&P::DrawBevelDown, &P::DrawBevelOnPressed, &P::DrawBevelDown,
                                          &P::DrawBevelDisabled};
    return !checked ? unchecked[look] : buttonMode ? pressed[look] : checkMark[look];
}

}  // namespace

CGUICheckBoxView::CGUICheckBoxView(CGUIComponent& owner)
    : CGUIModelView(kControlCheckBox, owner), checkSubject_(this)
{
    MuteEvents({kEventScroll, kEventChanged, kEventSelected});
    box_ = CreateMember();
    text_ = CreateMember();
}

CGUICheckBoxView::~CGUICheckBoxView() = default;

void CGUICheckBoxView::SetCheck(bool checked)
{
    // A disabled box refuses changes from code as well as from the mouse. Setting the value it
    // already has notifies nobody.
    if (!model_.enabled || checked == model_.checked) {
        return;
    }
    // Stored before the notifications, so an observer that reads the model sees the new value.
    model_.StoreCheck(checked);
    SChangedFlgEventArgs args(checked);
    checkSubject_.Notify(args);
    subject_.Notify(args);
}

int32_t CGUICheckBoxView::GetImageWidth() const
{
    // Measures the unchecked normal CG whatever the current state, and does not consider flats. An
    // empty name or missing picture gives 0, which selects the model's width.
    int32_t w = 0, h = 0;
    GetControlCGSize(model_.GetCGName(false, kStateSuffixNormal), w, h);
    return w != 0 ? w : model_.width;
}

int32_t CGUICheckBoxView::GetImageHeight() const
{
    int32_t w = 0, h = 0;
    GetControlCGSize(model_.GetCGName(false, kStateSuffixNormal), w, h);
    return h != 0 ? h : model_.height;
}

int32_t CGUICheckBoxView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // Decided before the base class updates, so that this pass already uses the right visibility.
    text_->Model().shown = !model_.text.empty() && !model_.buttonMode;
    return CGUIControlView::Update(elapsed, state, dx, dy);
}

void CGUICheckBoxView::SetFocus(bool on)
{
    if (!on) {
        memberSet_->ClearFocus();
    } else {
        // Only the box is given the focus, not the text part.
        memberSet_->SetFocusTo(box_);
    }
}

int32_t CGUICheckBoxView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    // The unchecked names are measured even while the box is checked, so ticking it does not
    // change the control's size.
    const char* suffix = model_.enabled ? kStateSuffixNormal : kStateSuffixDisabled;
    if (const std::string flat = model_.GetFlatName(false, suffix); !flat.empty()) {
        GetControlFlatSize(flat, width, height);
    } else if (const std::string cg = model_.GetCGName(false, suffix); !cg.empty()) {
        GetControlCGSize(cg, width, height);
    } else {
        width = model_.width;
        height = model_.height;
    }
    // Text beside the box widens the control, and the taller of the two sets the height: a 16 x 16
    // box with 80 x 20 text gives 96 x 20.
    if (!model_.text.empty() && !model_.buttonMode) {
        int32_t tw = 0, th = 0;
        MeasureControlText(model_.font, model_.text, tw, th, model_.characterSpacing, model_.lineSpacing);
        // Added in 64 bits and clamped, because a 32-bit sum could overflow.
        width = static_cast<int32_t>(std::clamp<int64_t>(int64_t{width} + tw, INT32_MIN, INT32_MAX));
        height = std::max(height, th);
    }
    return 0;
}

void CGUICheckBoxView::SetBothStates(int32_t state)
{
    for (const auto& member : {box_, text_}) {
        if (CGUIPartsView* view = member->GetPartsView()) {
            view->SetState(state);
        }
    }
}

void CGUICheckBoxView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    switch (args->GetEventCode()) {
        case kEventMouseEnter:
            // The states are the slots RebuildIfChanged fills: 1 normal, 2 on-cursor, 3 key-down.
            SetBothStates(2);
            break;
        case kEventMouseLeave:
            SetBothStates(1);
            break;
        case kEventMouseClick:
            // A click on a disabled box ends here and does not reach the base class.
            if (!model_.enabled) {
                return;
            }
            break;
        case kEventMouseOnCursor:
            // While the press lasts, this event must not put the on-cursor picture back over the
            // key-down one.
            if (pressed_) {
                return;
            }
            SetBothStates(2);
            break;
        case kEventKeyDown:
            if (static_cast<SKeyDownEventArgs*>(args)->value == 1 && IsOnCursor()) {
                SetBothStates(3);
                pressed_ = true;
            }
            break;
        case kEventKeyUp:
            // The base class sees the release before the check flips, and the return below keeps
            // it from being passed on twice.
            CGUIControlView::OnEvent(sender, args);
            if (static_cast<SKeyUpEventArgs*>(args)->value == 1) {
                // Cleared even when the cursor has left, so that on-cursor events work again; the
                // check flips only for a release over the control.
                pressed_ = false;
                if (IsOnCursor()) {
                    SetCheck(!model_.checked);
                }
            }
            return;
        default:
            break;
    }
    CGUIControlView::OnEvent(sender, args);
}

void CGUICheckBoxView::RebuildIfChanged()
{
    if (!model_.IsChanged()) {
        return;
    }
    // Lowered before building, because BuildBoxState can raise it again through SetSize; lowering
    // it afterwards would lose that second rebuild.
    model_.SetChanged(false);
    CGUIPartsView* box = PreparePlainMember(*box_);
    CGUIPartsView* text = PreparePlainMember(*text_);
    box_->Model().clickAllowed = true;
    text_->Model().clickAllowed = true;
    if (box != nullptr) {
        for (int32_t slot = 1; slot <= 3; ++slot) {
            // Slot 2 of an enabled box takes look 1. A disabled box has look 3 in all three slots,
            // so moving the cursor over it does not change its picture.
            BuildBoxState(*box, slot, model_.enabled ? slot - 1 : kBoxDisabled);
        }
    }
    if (!model_.buttonMode && text != nullptr) {
        SpritePtr sprite = text->GetStateSprite(kSpriteKindText, 1);
        if (sprite && sprite->Kind() == kSpriteKindText) {
            auto* words = static_cast<CTextSprite*>(sprite.Get());
            words->SetTextProperty(model_.font);
            words->SetCharacterSpacing(model_.characterSpacing);
            words->SetLineSpacing(model_.lineSpacing);
            // Set last, so that the layout uses the font and spacings given just above.
            words->SetTextAndLayout(model_.text);
        }
    }
}

void CGUICheckBoxView::BuildBoxState(CGUIPartsView& view, int32_t slot, int32_t look)
{
    const bool checked = model_.checked;
    // Flat, then CG, then generated box: a name whose picture does not exist falls through to the
    // next source.
    if (const std::string flat = model_.GetFlatName(checked, kSuffixes[look]); ControlFlatExists(flat)) {
        GetControlFlats()->Show(view, flat, slot);
        return;
    }
    if (const std::string cg = model_.GetCGName(checked, kSuffixes[look]); ControlCGExists(cg)) {
        SpritePtr sprite = view.GetStateSprite(kSpriteKindCG, slot);
        if (sprite && sprite->Kind() == kSpriteKindCG) {
            static_cast<CCGSprite*>(sprite.Get())->SetCG(cg, 0);
        }
        // Limited to one look, so that state pictures of different sizes cannot keep changing the
        // model's size in turn.
        if (!checked && look == 0) {
            // The box takes its picture's size; a change rebuilds once more.
            int32_t w = 0, h = 0;
            GetControlCGSize(cg, w, h);
            model_.SetSize(w, h);
        }
        return;
    }
    SControlText text;
    // Outside button mode the text stays empty here, because the separate text part shows it.
    if (model_.buttonMode) {
        text.text = model_.text;
    }
    text.font = &model_.font;
    text.characterSpacing = model_.characterSpacing;
    text.lineSpacing = model_.lineSpacing;
    int32_t tw = 0, th = 0;
    MeasureControlText(model_.font, text.text, tw, th, model_.characterSpacing, model_.lineSpacing);
    PlaceControlText(model_.textPosition, model_.width, model_.height, tw, th, text.x, text.y);
    // The shift goes by slot: text placed at (4, 2) is drawn at (5, 3) in slot 3.
    if (slot == 3) {
        ++text.x;
        ++text.y;
    }
    const SPlainColor base{model_.colour[0], model_.colour[1], model_.colour[2]};
    const CGUIPlainCG::Drawing drawing = BoxDrawing(checked, model_.buttonMode, look);
    BuildGeneratedImage(
        view, slot, model_.width, model_.height,
        [&](CConstructionSprite& sprite, int32_t w, int32_t h) { drawing(sprite, w, h, base); }, text);
}

void CGUICheckBoxView::ConfigureMembers()
{
    const CGUIModel& owner = owner_.Model();
    const int32_t hh = GetHeight(1) / 2;
    for (const auto& member : {box_, text_}) {
        // The text part is hidden in button mode, so its settings are left alone.
        if (member == text_ && model_.buttonMode) {
            continue;
        }
        CGUIModel& m = member->Model();
        m.mipmap = owner.mipmap;
        m.onCursorTransparent = owner.onCursorTransparent;
        m.swipe = owner.swipe;
        CopySounds(*member, model_.enabled);
    }
    int32_t x = 0, y = 0;
    GetOriginOffset(owner.originMode, GetWidth(1), GetHeight(1), x, y);
    int32_t bw = 0, bh = 0;
    // Without a view the box size stays 0 x 0, and the text then starts at the origin offset
    // itself.
    if (CGUIView* view = box_->GetView()) {
        view->GetSize(bw, bh, 1);
    }
    box_->Model().pixelHitTest = owner.pixelHitTest;
    box_->Model().posX = static_cast<float>(x);
    // Centres the box on the control's half height: with a control 20 high, a box 16 high and y at
    // 0, it lands at 10 - 8 = 2. The sum is done in 64 bits so that extreme sizes cannot overflow.
    box_->Model().posY = static_cast<float>(int64_t{hh} - bh / 2 + y);
    int32_t th = 0;
    if (CGUIView* view = text_->GetView()) {
        th = view->GetHeight(1);
    }
    // The text starts at the box's right edge, so a box 16 wide with x at 0 puts it at 16. It is
    // centred vertically by its own height, independently of the box.
    text_->Model().posX = static_cast<float>(int64_t{bw} + x);
    text_->Model().posY = static_cast<float>(int64_t{hh} - th / 2 + y);
}

}  // namespace partsengine
