/*
 * Turns the button model into pictures on one inner part with three state slots, each filled from
 * a flat, a CG with the text drawn over it, or a generated face. RebuildIfChanged starts the work
 * when the model's flag is up, and BuildState picks the source for one slot. ConfigureMembers then
 * has the separate job of placing the part and copying the owner's input settings to it. The CG
 * size and existence helpers are shared with the check box.
 */
#include "parts/controls/button_view.h"

#include "images/cg_manager.h"
#include "parts/construction/construction_sprite.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/generated_state_images.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"

namespace partsengine {

namespace {

// The looks by number: normal, under the cursor, pressed, disabled.
constexpr int kButtonNormal = 0;
constexpr int kButtonDisabled = 3;

// Indexed by look, and used when the model holds no generated image for that look.
const CGUIPlainCG::Drawing kButtonDrawings[4] = {&CGUIPlainCG::DrawBevelNormal, &CGUIPlainCG::DrawBevelOn,
                                                 &CGUIPlainCG::DrawBevelDown,
                                                 &CGUIPlainCG::DrawBevelDisabled};

}  // namespace

void GetControlCGSize(const std::string& name, int32_t& width, int32_t& height)
{
    // Zeroed first and overwritten only after a successful lookup, so no manager, an empty name
    // and a failed lookup all give 0 x 0.
    width = 0;
    height = 0;
    int w = 0, h = 0;
    if (cgmanager::CCGManager* manager = cgmanager::GetCGManager();
        manager != nullptr && !name.empty() && manager->GetCGSize(name, w, h)) {
        width = w;
        height = h;
    }
}

bool ControlCGExists(const std::string& name)
{
    cgmanager::CCGManager* manager = cgmanager::GetCGManager();
    return manager != nullptr && !name.empty() && manager->ExistCG(name);
}

CGUIButtonView::CGUIButtonView(CGUIComponent& owner) : CGUIModelView(kControlButton, owner)
{
    MuteEvents(kInnerValueEvents);
    member_ = CreateMember();
}

int32_t CGUIButtonView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    // Only the normal and disabled looks are measured. The state argument is ignored, so a larger
    // on-cursor picture does not change the button's size.
    const int look = model_.enabled ? kButtonNormal : kButtonDisabled;
    if (const std::string& flat = model_.flatStateNames[look]; !flat.empty()) {
        GetControlFlatSize(flat, width, height);
    } else if (const std::string& cg = model_.cgStateNames[look]; !cg.empty()) {
        GetControlCGSize(cg, width, height);
    } else {
        width = model_.width;
        height = model_.height;
    }
    return 0;
}

void CGUIButtonView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    // Only the click is held back while disabled; other events, and a null args, still go to the
    // base class.
    if (args != nullptr && args->GetEventCode() == kEventMouseClick && !model_.enabled) {
        return;
    }
    CGUIControlView::OnEvent(sender, args);
}

void CGUIButtonView::RebuildIfChanged()
{
    if (!model_.IsChanged()) {
        return;
    }
    model_.SetChanged(false);
    CGUIPartsView* view = PreparePlainMember(*member_);
    if (view == nullptr) {
        return;
    }
    for (int32_t slot = 1; slot <= 3; ++slot) {
        // Slots count from 1 and looks from 0: slot 2 of an enabled button takes look 1,
        // on-cursor. When disabled, all three slots take look 3 and none counts as pressed.
        const int look = model_.enabled ? slot - 1 : kButtonDisabled;
        BuildState(*view, slot, look, model_.enabled && slot == 3);
    }
}

void CGUIButtonView::BuildState(CGUIPartsView& view, int32_t slot, int32_t look, bool pressed)
{
    const std::string& flat = model_.flatStateNames[look];
    const std::string& cg = model_.cgStateNames[look];
    int32_t textWidth = 0, textHeight = 0;
    MeasureControlText(model_.font, model_.text, textWidth, textHeight, model_.characterSpacing,
                       model_.lineSpacing);
    // A flat wins over a CG and is shown without the model's text. A name whose flat does not
    // exist falls through to the CG, and from there to the generated face.
    if (ControlFlatExists(flat)) {
        GetControlFlats()->Show(view, flat, slot);
        return;
    }
    if (ControlCGExists(cg)) {
        int32_t width = 0, height = 0;
        GetControlCGSize(cg, width, height);
        int32_t x = 0, y = 0;
        // The text is placed within the picture's own size here, not within the model's width and
        // height.
        PlaceControlText(model_.textPosition, width, height, textWidth, textHeight, x, y);
        SpritePtr sprite = view.GetStateSprite(kSpriteKindConstruction, slot);
        // The kind is tested because the static_cast below checks nothing itself.
        if (sprite && sprite->Kind() == kSpriteKindConstruction) {
            auto* construction = static_cast<CConstructionSprite*>(sprite.Get());
            // Clearing first keeps the steps of an earlier rebuild out of this image; the picture
            // is added before the text so that the text lies on top.
            construction->ClearSteps();
            construction->AddCreateCGSurface(cg);
            construction->AddText(x, y, model_.text, model_.font, model_.characterSpacing,
                                  model_.lineSpacing);
            construction->Build();
        }
        return;
    }
    SControlText text;
    text.text = model_.text;
    text.font = &model_.font;
    text.characterSpacing = model_.characterSpacing;
    text.lineSpacing = model_.lineSpacing;
    PlaceControlText(model_.textPosition, model_.width, model_.height, textWidth, textHeight, text.x, text.y);
    // The pressed face moves its text one pixel right and down: text placed at (10, 5) is drawn at
    // (11, 6).
    if (pressed) {
        ++text.x;
        ++text.y;
    }
    // An image supplied by another control replaces both the colour and the drawing function for
    // this look.
    const CGUIPlainCG* plain = model_.plainCGs[look];
    const SPlainColor base = plain != nullptr
                                 ? plain->GetColor()
                                 : SPlainColor{model_.colour[0], model_.colour[1], model_.colour[2]};
    const CGUIPlainCG::Drawing drawing = plain != nullptr ? plain->GetDrawing() : kButtonDrawings[look];
    // The lambda captures locals by reference, so it is valid only while this call runs. A
    // supplied image may have a null drawing, in which case no face is drawn.
    BuildGeneratedImage(
        view, slot, model_.width, model_.height,
        [&](CConstructionSprite& sprite, int32_t w, int32_t h) {
            if (drawing != nullptr) {
                drawing(sprite, w, h, base);
            }
        },
        text);
}

void CGUIButtonView::ConfigureMembers()
{
    int32_t x = 0, y = 0;
    // The offset depends on the button's current size as well as the origin mode, so it has to be
    // worked out again after a resize.
    GetOriginOffset(owner_.Model().originMode, GetWidth(1), GetHeight(1), x, y);
    CGUIModel& member = member_->Model();
    const CGUIModel& owner = owner_.Model();
    member.posX = static_cast<float>(x);
    member.posY = static_cast<float>(y);
    // Set even for a disabled button; OnEvent is where its clicks are dropped.
    member.clickAllowed = true;
    member.pixelHitTest = owner.pixelHitTest;
    member.onCursorTransparent = owner.onCursorTransparent;
    member.swipe = owner.swipe;
    CopySounds(*member_, model_.enabled);
}

}  // namespace partsengine
