/*
 * Builds a form window out of inner parts and runs its folding, closing, scrolling, resizing,
 * moving and docking gestures. Each update clamps the size, rebuilds panels and sprites if the
 * model has changed, and places the parts while the form is visible. Resizing needs its events in
 * order: the left press records the edges, drag begin stores the starting position and size, each
 * drag event works from those, and drag end clears them. In a form group, moves go to the head
 * form of the table and widths to the head of the column, and the group's layout carries them to
 * the others.
 */
#include "parts/controls/form_view.h"

#include <algorithm>
#include <cmath>

#include "base/sjis_literal.h"
#include "parts/controls/button_view.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/slot_sprite.h"
#include "parts/controls/virtual_keys.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/key_state.h"
#include "parts/core/parts_registry.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "parts/sprites/sprite_support.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {

namespace {

// Sizes and positions come from saved data and programs unbounded: sums are
// taken in 64 bits and held inside int (SaturateToInt32). Upward walks over the
// tree stop at kMaxPartsDepth steps, whatever a damaged tree holds.

constexpr int32_t kCaptionHeight = CGUIFormModel::kCaptionHeight;
// The rim around the client area. A grip is twice as thick and starts one border outside the form,
// so it covers 4 on either side of the edge.
constexpr int32_t kBorder = 4;
constexpr int32_t kGripThickness = 8;
constexpr int32_t kScrollbarWidth = 16;
// A form smaller than this either way shows no scroll bar.
constexpr int32_t kSmallestScrolledSide = 60;
constexpr int32_t kIconSide = 12;
constexpr double kDegreesPerRadian = 57.29577791868205;

void SetHitArea(CGUIComponent& member, int32_t width, int32_t height)
{
    if (auto* area = SlotSprite<CRectangleDetectionSprite>(member, kSpriteKindRectangleDetection)) {
        area->SetRectangle(width, height);
    }
}

void Place(CGUIComponent& member, int64_t x, int64_t y)
{
    member.Model().posX = static_cast<float>(SaturateToInt32(x));
    member.Model().posY = static_cast<float>(SaturateToInt32(y));
}

// Changes the part into a panel if it is something else, which is how the icon can become a plain
// square; BuildIcon turns it back for a picture.
CGUIPanelView* PanelOfPart(CGUIComponent& part)
{
    if (part.GetPartsType(1) != kControlPanel) {
        part.SetType(kControlPanel, 1);
    }
    return dynamic_cast<CGUIPanelView*>(part.GetView());
}

void SetPanel(CGUIComponent& part, int32_t width, int32_t height, int32_t r, int32_t g, int32_t b, int32_t a)
{
    if (CGUIPanelView* panel = PanelOfPart(part)) {
        panel->SetSize(width, height);
        panel->SetColor(r, g, b, a);
    }
}

CGUIScrollbarView* ScrollbarOf(const std::shared_ptr<CGUIComponent>& part)
{
    return part ? dynamic_cast<CGUIScrollbarView*>(part->GetView()) : nullptr;
}

IPartsInput* MouseInput()
{
    return ConnectPartsInput();
}

}  // namespace

// The parts are created first, as the later loops set them up by index. Hit areas start at 0 x 0
// and get their sizes from Rebuild, which the first update reaches because a new model counts as
// changed.
CGUIFormView::CGUIFormView(CGUIComponent& owner) : CGUIModelView(kControlForm, owner)
{
    MuteEvents(kInnerValueEvents);
    for (auto& part : inner_) {
        part = CreateMember();
    }
    for (EInner panel : {kFramePanel, kClientPanel, kLinkLine, kVerticalHighlight, kHorizontalHighlight}) {
        Inner(panel).SetType(kControlPanel, 1);
    }
    Inner(kVerticalScrollbar).SetType(kControlVScrollbar, 1);
    Inner(kHorizontalScrollbar).SetType(kControlHScrollbar, 1);
    Inner(kCloseButton).SetType(kControlButton, 1);
    for (EInner plain : {kTitle, kCaption, kLeftGrip, kRightGrip, kTopGrip, kBottomGrip, kIcon}) {
        PreparePlainMember(Inner(plain));
    }
    for (EInner area : {kCaption, kLeftGrip, kRightGrip, kTopGrip, kBottomGrip}) {
        SetHitArea(Inner(area), 0, 0);
    }
    for (EInner hidden : {kLinkLine, kVerticalHighlight, kHorizontalHighlight}) {
        Inner(hidden).Model().shown = false;
    }
}

CGUIFormView::~CGUIFormView() = default;

CGUIPanelView* CGUIFormView::PanelOf(EInner which) const
{
    return PanelOfPart(Inner(which));
}

CGUIPartsView* CGUIFormView::GetClientPartsView() const
{
    CGUIPanelView* panel = PanelOf(kClientPanel);
    return panel != nullptr ? panel->GetPartsView() : nullptr;
}

CGUIScrollbarView* CGUIFormView::GetVerticalScrollbar() const
{
    return ScrollbarOf(inner_[kVerticalScrollbar]);
}

CGUIScrollbarView* CGUIFormView::GetHorizontalScrollbar() const
{
    return ScrollbarOf(inner_[kHorizontalScrollbar]);
}

// The first layout box among the children is the content; further ones are passed over.
std::shared_ptr<CGUIComponent> CGUIFormView::FindContent() const
{
    std::shared_ptr<CGUIComponent> content;
    owner_.ForEachChild([&](CGUIComponent& child) {
        if (!content && child.GetView() != nullptr && child.GetView()->GetViewType() == kControlLayoutBox) {
            content = child.shared_from_this();
        }
    });
    return content;
}

// OnDragEnd leaves dragSource_ alone, because the group still asks for the drag part while it
// handles the end of the drag. A drag by an edge grip counts as kDragNone, so the group neither
// snaps nor docks for it.
int32_t CGUIFormView::GetDragPart() const
{
    if (dragSource_ == inner_[kCaption].get()) {
        return kDragTitleBar;
    }
    return dragSource_ == inner_[kIcon].get() ? kDragDockingGrip : kDragNone;
}

// Answers from the member that took the last drop, not from a fresh look at the cursor. Members
// other than the four edge grips give kEdgeNone.
int32_t CGUIFormView::GetEdgeUnderCursor() const
{
    if (dropTarget_ == nullptr) {
        return kEdgeNone;
    }
    if (dropTarget_ == inner_[kLeftGrip].get()) {
        return kEdgeLeft;
    }
    if (dropTarget_ == inner_[kRightGrip].get()) {
        return kEdgeRight;
    }
    if (dropTarget_ == inner_[kTopGrip].get()) {
        return kEdgeTop;
    }
    return dropTarget_ == inner_[kBottomGrip].get() ? kEdgeBottom : kEdgeNone;
}

int32_t CGUIFormView::GetSize(int32_t& width, int32_t& height, int32_t) const
{
    width = model_.width;
    height = model_.GetDisplayedHeight();
    return 0;
}

void CGUIFormView::ForEachMember(const std::function<void(CGUIComponent&)>& visit) const
{
    // Each inner part has to stand here once: a slot left empty would hold the enumerator of value
    // zero, and that part would be visited twice.
    static constexpr EInner kOrder[kInnerCount] = {
        kFramePanel, kClientPanel, kTitle,      kVerticalScrollbar, kHorizontalScrollbar,
        kCaption,    kCloseButton, kIcon,       kLinkLine,          kLeftGrip,
        kRightGrip,  kTopGrip,     kBottomGrip, kVerticalHighlight, kHorizontalHighlight};
    for (EInner which : kOrder) {
        visit(Inner(which));
    }
}

void CGUIFormView::SetFocus(bool on)
{
    if (on) {
        memberSet_->SetFocusTo(inner_[kFramePanel]);
    } else {
        memberSet_->ClearFocus();
    }
}

int32_t CGUIFormView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // The size is settled first, since a difference marks the model as changed and Rebuild then
    // runs in the same update. Loaded sizes also enter their bounds here.
    const int32_t width =
        ClampFormSide(SaturateToInt32(int64_t{model_.width} + dx), model_.minWidth, model_.maxWidth);
    // With no growth, a folded form puts its 24 through the clamp, so model_.height becomes the
    // minimum height or 24 while folded. The height to return to is in storedHeight, which is not
    // touched.
    const int32_t height = ClampFormSide(SaturateToInt32(int64_t{model_.GetDisplayedHeight()} + dy),
                                         model_.minHeight, model_.maxHeight);
    if (width != model_.width || height != model_.height) {
        model_.width = width;
        model_.height = height;
        model_.SetChanged(true);
    }
    memberSet_->UpdateMouseOnCursor();
    if (model_.IsChanged()) {
        Rebuild();
    }
    if (state.visible) {
        LayOut();
    }
    // The form sizes its inner parts itself: a growth handed on would size
    // the panels and hit areas twice.
    memberSet_->Update(elapsed, elapsed, state, 0, 0);
    // Closing takes two updates: the first sends the closing event and moves on to step 2, the
    // next hides the form. Setting the step to 0 in between keeps the form open.
    if (model_.closeStep == 1) {
        SClosingEventArgs closing;
        subject_.Notify(closing);
        model_.closeStep = 2;
    } else if (model_.closeStep == 2) {
        model_.closeStep = 0;
        owner_.Model().shown = false;
    }
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

// Redoes what depends on the model's values: panel sizes, text, hit areas and the icon. Placing
// the parts is left to LayOut. With a side below 1 it gives up, and the flag stays cleared until
// the next change.
void CGUIFormView::Rebuild()
{
    model_.SetChanged(false);
    const int32_t w = model_.width, h = model_.GetDisplayedHeight();
    if (w < 1 || h < 1) {
        return;
    }
    LayOutClientArea();
    SetPanel(Inner(kFramePanel), w, h, model_.captionColor[0], model_.captionColor[1], model_.captionColor[2],
             255);

    CGUIComponent& title = Inner(kTitle);
    title.Model().originMode = 4;
    if (auto* text = SlotSprite<CTextSprite>(title, kSpriteKindText)) {
        text->SetTextProperty(textsurface::CTextSurfaceProperty(0, 14, 255, 255, 255, 0, 0, 0, 0, 0));
        text->SetText(model_.title);
        text->SetSurfaceArea(0, 0, SaturateToInt32(int64_t{w} - SaturateToInt(title.Model().posX) - 20),
                             SaturateToInt32(int64_t{h} - SaturateToInt(title.Model().posY)));
    }

    Inner(kCaption).Model().clickAllowed = true;
    SetHitArea(Inner(kCaption), w, kCaptionHeight);

    CGUIComponent& close = Inner(kCloseButton);
    close.Model().originMode = 3;
    if (auto* button = dynamic_cast<CGUIButtonView*>(close.GetView())) {
        button->Model().SetSize(kCaptionHeight, kCaptionHeight);
        button->Model().SetColour(120, 120, 120);
        button->Model().SetText("×"_sj);
    }

    // The grips run past both ends by one border, so at a corner a side grip and a top or bottom
    // grip overlap in an 8 x 8 square and one press can take both edges.
    const int32_t gripLength = SaturateToInt32(int64_t{h} + kGripThickness);
    const int32_t gripWidth = SaturateToInt32(int64_t{w} + kGripThickness);
    SetHitArea(Inner(kLeftGrip), kGripThickness, gripLength);
    SetHitArea(Inner(kRightGrip), kGripThickness, gripLength);
    SetHitArea(Inner(kTopGrip), gripWidth, kGripThickness);
    SetHitArea(Inner(kBottomGrip), gripWidth, kGripThickness);

    BuildIcon();

    Inner(kLinkLine).Model().originMode = 4;
    // One unit long, so that OnDraging can use scaleX directly as the line's length.
    SetPanel(Inner(kLinkLine), 1, 3, 255, 0, 0, 150);
    // The highlights have the size of the grips, so OnMouseOnCursor only has to copy a position.
    SetPanel(Inner(kVerticalHighlight), kGripThickness, gripLength, 100, 100, 255, 150);
    SetPanel(Inner(kHorizontalHighlight), gripWidth, kGripThickness, 100, 100, 255, 150);
}

void CGUIFormView::BuildIcon()
{
    CGUIComponent& icon = Inner(kIcon);
    int32_t cgWidth = 0, cgHeight = 0;
    GetControlCGSize(model_.icon, cgWidth, cgHeight);
    // A missing or empty picture would scale by 12 / 0: it shows the white
    // square an empty name shows.
    if (model_.icon.empty() || cgWidth < 1 || cgHeight < 1 || !ControlCGExists(model_.icon)) {
        // Undoes the scale of an earlier picture, which would distort the square.
        icon.Model().scaleX = 1.0f;
        icon.Model().scaleY = 1.0f;
        SetPanel(icon, kIconSide, kIconSide, 255, 255, 255, 255);
        return;
    }
    // The white square left the part a panel; this makes it an ordinary part again for the
    // picture.
    if (icon.GetPartsType(1) == kControlPanel) {
        icon.SetType(kPartsViewType, 1);
    }
    PreparePlainMember(icon);
    if (auto* cg = SlotSprite<CCGSprite>(icon, kSpriteKindCG)) {
        cg->SetCG(model_.icon, 0);
    }
    // Scales each side by itself to 12: a 48 x 24 picture gets 0.25 and 0.5, so proportions are
    // not kept.
    icon.Model().scaleX = static_cast<float>(kIconSide) / static_cast<float>(cgWidth);
    icon.Model().scaleY = static_cast<float>(kIconSide) / static_cast<float>(cgHeight);
}

// Climbs twice. The first walk finds the layer root and with it the controller that knows the
// focus. The second starts at the focused part and succeeds if it meets this form, so focus on an
// inner part or on content deep inside counts too. Each step prefers the owner and takes the
// parent where there is none.
bool CGUIFormView::IsActive() const
{
    const CGUIComponent* root = &owner_;
    for (int i = 0; i < kMaxPartsDepth && root != nullptr && !root->IsLayerRoot(); ++i) {
        root = root->GetOwner() != nullptr ? root->GetOwner() : root->GetParent().get();
    }
    CGUIController* controller = root != nullptr ? root->GetOwningController() : nullptr;
    std::shared_ptr<CGUIComponent> focused = controller != nullptr ? controller->GetFocused() : nullptr;
    std::shared_ptr<CGUIComponent> walk = focused;
    for (int i = 0; i < kMaxPartsDepth && walk; ++i) {
        if (walk.get() == &owner_) {
            return true;
        }
        walk = walk->GetOwner() != nullptr ? walk->GetOwner()->shared_from_this() : walk->GetParent();
    }
    return false;
}

void CGUIFormView::LayOut()
{
    const CGUIModel& own = owner_.Model();
    const int32_t w = model_.width, h = model_.GetDisplayedHeight(), t = model_.titleBarIncrease;
    // This copy comes first because the grips and highlights get their own onCursorTransparent
    // further down, which the form's value would otherwise overwrite.
    for (const auto& part : inner_) {
        CGUIModel& m = part->Model();
        m.soundNames[2] = own.soundNames[2];
        m.soundNames[3] = own.soundNames[3];
        m.pixelHitTest = own.pixelHitTest;
        m.onCursorTransparent = own.onCursorTransparent;
        m.swipe = own.swipe;
    }
    const int32_t shade = IsActive() ? 0 : 30;
    Inner(kFramePanel).Model().SetAddColor(shade, shade, shade);

    int32_t ox = 0, oy = 0;
    // Gives the top left corner for the form's origin mode; the places below are counted from that
    // corner.
    GetOriginOffset(own.originMode, w, h, ox, oy);
    const int64_t x = ox, y = oy;
    Place(Inner(kFramePanel), x, y);
    // Below the caption of 20 and the title bar increase, and 4 in from the left. LayOutClientArea
    // subtracts the same margins, so the two have to change together.
    Place(Inner(kClientPanel), x + kBorder, y + t + kCaptionHeight);
    Place(Inner(kTitle), x + 24, y + 10);
    Place(Inner(kVerticalScrollbar), x + w - kBorder, y + t + kCaptionHeight);
    Place(Inner(kHorizontalScrollbar), x + kBorder, y + h - kBorder);
    Place(Inner(kCaption), x, y);
    Place(Inner(kCloseButton), x + w, y);
    Place(Inner(kLeftGrip), x - kBorder, y - kBorder);
    Place(Inner(kRightGrip), x + w - kBorder, y - kBorder);
    Place(Inner(kTopGrip), x - kBorder, y - kBorder);
    Place(Inner(kBottomGrip), x - kBorder, y + h - kBorder);
    Place(Inner(kIcon), x + kBorder, y + kBorder);

    Inner(kCloseButton).Model().shown = model_.closeButtonEnabled;
    UpdateGripVisibility();
    for (EInner passing : {kLinkLine, kVerticalHighlight, kHorizontalHighlight}) {
        Inner(passing).Model().onCursorTransparent = true;
    }
    for (EInner grip : {kLeftGrip, kRightGrip, kTopGrip, kBottomGrip}) {
        Inner(grip).Model().onCursorTransparent = !model_.resizeAllowed;
    }
    // Run again although Rebuild also calls it: the content can change its size without a change
    // in the form's model.
    LayOutClientArea();

    std::shared_ptr<CGUIComponent> content = FindContent();
    if (!content) {
        return;
    }
    CGUIScrollbarView* vertical = GetVerticalScrollbar();
    CGUIScrollbarView* horizontal = GetHorizontalScrollbar();
    // A hidden bar counts as position 0, so content that fits again returns to the top left.
    const int32_t vpos =
        vertical != nullptr && Inner(kVerticalScrollbar).Model().shown ? vertical->Model().position : 0;
    const int32_t hpos =
        horizontal != nullptr && Inner(kHorizontalScrollbar).Model().shown ? horizontal->Model().position : 0;
    content->SetLayoutOffset(static_cast<float>(SaturateToInt32(x + kBorder)),
                             static_cast<float>(SaturateToInt32(y + t + kCaptionHeight)));
    CGUIModel& c = content->Model();
    // The clip window moves forward by the scroll position and the content moves back by it, so
    // what shows stays over the client area: at position 50 the clip starts at 50 and the content
    // sits at -50.
    c.clipOn = true;
    c.clip[0] = hpos;
    c.clip[1] = vpos;
    c.clip[2] = clientWidth_;
    c.clip[3] = clientHeight_;
    for (CGUIScrollbarView* bar : {vertical, horizontal}) {
        if (bar != nullptr) {
            bar->Model().totalLink = content->GetNumber();
        }
    }
    content->SetPos(static_cast<float>(-int64_t{hpos}), static_cast<float>(-int64_t{vpos}));
}

// Decides which bars are needed and gives the rest to the client panel. A form of 200 x 200
// without a title bar increase has 192 x 176 available. Content of 300 x 170 is too wide, so a
// horizontal bar takes 16 of the height; 170 then exceeds 160 and the vertical bar is needed too,
// leaving 176 x 160.
void CGUIFormView::LayOutClientArea()
{
    const int32_t w = model_.width, h = model_.GetDisplayedHeight();
    if (w < 1 || h < 1) {
        return;
    }
    int32_t contentWidth = 0, contentHeight = 0;
    if (std::shared_ptr<CGUIComponent> content = FindContent()) {
        content->GetView()->GetSize(contentWidth, contentHeight, 1);
    }
    const int64_t availableWidth = int64_t{w} - 2 * kBorder;
    // The folded height of 24 serves here as the caption's 20 plus the lower border's 4.
    const int64_t availableHeight = int64_t{h} - CGUIFormModel::kFoldedHeight - model_.titleBarIncrease;
    bool fitsWidth = contentWidth <= availableWidth;
    bool fitsHeight = contentHeight <= availableHeight;
    // A scroll bar takes its width from the other direction.
    if (!fitsWidth && fitsHeight) {
        fitsHeight = contentHeight <= availableHeight - kScrollbarWidth;
    } else if (fitsWidth && !fitsHeight) {
        fitsWidth = contentWidth <= availableWidth - kScrollbarWidth;
    }
    const int64_t clientWidth = fitsHeight ? availableWidth : availableWidth - kScrollbarWidth;
    const int64_t clientHeight = fitsWidth ? availableHeight : availableHeight - kScrollbarWidth;
    CGUIComponent& client = Inner(kClientPanel);
    const int32_t* rgb = model_.clientColor;
    if (clientWidth > 0 && clientHeight > 0) {
        clientWidth_ = SaturateToInt32(clientWidth);
        clientHeight_ = SaturateToInt32(clientHeight);
        client.Model().shown = true;
        SetPanel(client, clientWidth_, clientHeight_, rgb[0], rgb[1], rgb[2], 255);
    } else {
        // No room is left: 1 x 1 keeps the bar lengths and the clip above zero while the panel is
        // hidden.
        clientWidth_ = clientHeight_ = 1;
        client.Model().shown = false;
        SetPanel(client, 1, 1, rgb[0], rgb[1], rgb[2], 0);
    }

    const bool scrollable = w >= kSmallestScrolledSide && h >= kSmallestScrolledSide;
    // The vertical bar goes with the height and the horizontal one with the width. A bar that
    // isn't needed is hidden and keeps its old settings; one held back just because the form is
    // small is set up all the same. The visible amount equals the bar's length, as both are the
    // client area's side.
    auto configure = [&](EInner which, bool fits, int32_t length, int32_t total, uint8_t originMode) {
        CGUIComponent& part = Inner(which);
        part.Model().originMode = originMode;
        part.Model().shown = !fits && scrollable;
        if (fits) {
            return;
        }
        CGUIScrollbarView* bar = ScrollbarOf(inner_[which]);
        if (bar == nullptr) {
            return;
        }
        CGUIScrollbarModel& m = bar->Model();
        m.SetWidth(kScrollbarWidth);
        m.SetPrevSize(kScrollbarWidth);
        m.SetNextSize(kScrollbarWidth);
        m.SetLength(length);
        m.SetTotal(total);
        m.SetVisible(length);
    };
    configure(kVerticalScrollbar, fitsHeight, clientHeight_, contentHeight, 3);
    configure(kHorizontalScrollbar, fitsWidth, clientWidth_, contentWidth, 7);
}

// Null for a form outside a group, which callers take as nothing docked and nothing snapped. The
// check of the view type is what permits the static cast.
CGUIFormGroupView* CGUIFormView::GetGroup() const
{
    std::shared_ptr<CGUIComponent> parent = owner_.GetParent();
    CGUIView* view = parent ? parent->GetView() : nullptr;
    return view != nullptr && view->GetViewType() == kControlFormGroup ? static_cast<CGUIFormGroupView*>(view)
                                                                       : nullptr;
}

// Falls back to the form itself, so a form outside any list is its own table and callers needn't
// test for null.
std::shared_ptr<CGUIComponent> CGUIFormView::TableHead() const
{
    CGUIFormGroupView* group = GetGroup();
    std::shared_ptr<CGUIComponent> head =
        group != nullptr ? group->GetTableHeadForm(owner_.GetNumber()) : nullptr;
    return head ? head : owner_.shared_from_this();
}

std::shared_ptr<CGUIComponent> CGUIFormView::ColumnHead() const
{
    CGUIFormGroupView* group = GetGroup();
    std::shared_ptr<CGUIComponent> head =
        group != nullptr ? group->GetColumnHeadForm(owner_.GetNumber()) : nullptr;
    return head ? head : owner_.shared_from_this();
}

bool CGUIFormView::SnapBottom() const
{
    CGUIFormGroupView* group = GetGroup();
    return group != nullptr && group->Model().GetSnapBottom(owner_.GetNumber());
}

bool CGUIFormView::SnapRight() const
{
    CGUIFormGroupView* group = GetGroup();
    return group != nullptr && group->Model().GetSnapRight(owner_.GetNumber());
}

void CGUIFormView::UpdateGripVisibility()
{
    bool top = true, bottom = true, left = true, right = true;
    if (CGUIFormGroupView* group = GetGroup()) {
        group->GetFreeEdges(owner_.GetNumber(), top, bottom, left, right);
    }
    // A drag under way keeps its grip whatever the flags say.
    IPartsInput* input = MouseInput();
    // This is the button's state anywhere, not just over this form: while it is held, all four
    // grips are shown. Otherwise a folded form has at most its side grips, as its height is fixed.
    const bool pressed = input != nullptr && input->IsKeyDown(kKeyLeftButton);
    const bool resize = model_.resizeAllowed;
    Inner(kLeftGrip).Model().shown = pressed || (resize && left);
    Inner(kRightGrip).Model().shown = pressed || (resize && right);
    Inner(kTopGrip).Model().shown = pressed || (resize && top && !model_.folded);
    Inner(kBottomGrip).Model().shown = pressed || (resize && bottom && !model_.folded);
}

// Gives kInnerCount for a sender that is none of the inner parts; callers have to rule that value
// out before they index inner_.
int32_t CGUIFormView::InnerOf(IEventSender* sender) const
{
    const CGUIComponent* part = MemberOf(sender);
    for (int32_t i = 0; i < kInnerCount; ++i) {
        if (part != nullptr && inner_[i].get() == part) {
            return i;
        }
    }
    return kInnerCount;
}

// The form reacts before the base class does, so what it records, such as dragSource_ and
// dropTarget_, is in place when the base handles the event. The casts rest on the event code,
// which has to match the argument type.
void CGUIFormView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    const int32_t inner = InnerOf(sender);
    switch (args->GetEventCode()) {
        case kEventMouseLeave:
            Inner(kVerticalHighlight).Model().shown = false;
            Inner(kHorizontalHighlight).Model().shown = false;
            break;
        case kEventMouseWheel: {
            const auto& wheel = static_cast<SMouseWheelEventArgs&>(*args);
            OnWheel(wheel.forward, wheel.backward);
            break;
        }
        case kEventMouseClick:
            if (inner == kCloseButton) {
                model_.closeStep = 1;
            }
            break;
        case kEventMouseDoubleClick:
            if (inner == kCaption) {
                model_.SetFolded(!model_.folded);
            }
            break;
        case kEventMouseOnCursor: {
            const auto& onCursor = static_cast<SMouseOnCursorEventArgs&>(*args);
            OnMouseOnCursor(onCursor.x, onCursor.y);
            break;
        }
        case kEventDragBegin:
            OnDragBegin(inner);
            break;
        case kEventDraging:
            OnDraging(inner, static_cast<SDragingEventArgs&>(*args));
            break;
        case kEventDragEnd:
            OnDragEnd();
            break;
        case kEventDropped:
            if (inner < kInnerCount) {
                dropTarget_ = inner_[inner].get();
            }
            break;
        case kEventKeyTrigger:
            if (static_cast<SKeyTriggerEventArgs&>(*args).value == kKeyLeftButton) {
                OnLeftTrigger(inner);
            }
            break;
        default:
            break;
    }
    CGUIControlView::OnEvent(sender, args);
}

// While the link line shows, a docking drag is under way and the marks stay as they are. Otherwise
// each mark is hidden before its two grips are tested, so moving off an edge clears it; at a
// corner both marks can be on.
void CGUIFormView::OnMouseOnCursor(int32_t x, int32_t y)
{
    if (!model_.resizeAllowed || Inner(kLinkLine).Model().shown) {
        return;
    }
    auto hit = [&](EInner grip) {
        CGUIComponent& part = Inner(grip);
        return part.Model().shown && part.HitTest(x, y, 1);
    };
    auto show = [&](EInner highlight, EInner first, EInner second) {
        CGUIComponent& mark = Inner(highlight);
        mark.Model().shown = false;
        for (EInner grip : {first, second}) {
            if (hit(grip)) {
                mark.Model().posX = Inner(grip).Model().posX;
                mark.Model().posY = Inner(grip).Model().posY;
                mark.Model().shown = true;
                return;
            }
        }
    };
    show(kVerticalHighlight, kLeftGrip, kRightGrip);
    show(kHorizontalHighlight, kTopGrip, kBottomGrip);
}

// The vertical bar has priority over the horizontal one. A step is half of the visible amount:
// with 160 visible, one step backward adds 80 and one forward takes 80 away.
void CGUIFormView::OnWheel(int32_t forward, int32_t backward)
{
    const int64_t steps = int64_t{backward} - forward;
    CGUIScrollbarView* vertical = GetVerticalScrollbar();
    CGUIScrollbarView* horizontal = GetHorizontalScrollbar();
    const bool verticalShown = vertical != nullptr && Inner(kVerticalScrollbar).Model().shown;
    const bool horizontalShown = horizontal != nullptr && Inner(kHorizontalScrollbar).Model().shown;
    CGUIScrollbarView* bar = horizontalShown && !verticalShown ? horizontal
                             : verticalShown                   ? vertical
                                                               : nullptr;
    if (bar == nullptr) {
        return;
    }
    CGUIScrollbarModel& m = bar->Model();
    const int32_t visible = bar->GetPartsLength(m.visibleLink, m.visible);
    m.SetScrollPos(SaturateToInt32(int64_t{m.position} + steps * (visible / 2)));
}

// Relies on the four grips having consecutive indexes from kLeftGrip to kBottomGrip. All four are
// tested, not just the one pressed, since they overlap at the corners: a press at the top left
// sets edgeLeft_ and edgeTop_ together.
void CGUIFormView::OnLeftTrigger(int32_t inner)
{
    if (inner < kLeftGrip || inner > kBottomGrip) {
        return;
    }
    int32_t x = 0, y = 0;
    IPartsInput* input = MouseInput();
    if (input == nullptr || !input->GetCursorPos(x, y)) {
        return;
    }
    edgeLeft_ = Inner(kLeftGrip).HitTest(x, y, 1);
    edgeRight_ = Inner(kRightGrip).HitTest(x, y, 1);
    edgeTop_ = Inner(kTopGrip).HitTest(x, y, 1);
    edgeBottom_ = Inner(kBottomGrip).HitTest(x, y, 1);
}

// Position comes from the table's head, because the group lays the list out from there, and width
// from the column's head, which rules the column's width. Height is the form's own if its bottom
// edge moves or the list is snapped to the bottom, and the column head's otherwise, matching the
// form that OnDraging resizes.
void CGUIFormView::OnDragBegin(int32_t inner)
{
    if (inner == kCaption || (inner >= kLeftGrip && inner <= kBottomGrip)) {
        std::shared_ptr<CGUIComponent> table = TableHead();
        std::shared_ptr<CGUIComponent> column = ColumnHead();
        startX_ = SaturateToInt(table->GetPosX());
        startY_ = SaturateToInt(table->GetPosY());
        CGUIView* columnView = column->GetView();
        startWidth_ = columnView != nullptr ? columnView->GetWidth(1) : 0;
        CGUIView* heightView = edgeBottom_ || SnapBottom() ? static_cast<CGUIView*>(this) : columnView;
        startHeight_ = heightView != nullptr ? heightView->GetHeight(1) : 0;
    }
    if (inner < kInnerCount) {
        dragSource_ = inner_[inner].get();
    }
}

// Each event is computed from the start values, not from the event before, so clamping doesn't add
// up. Pulling the left edge by -30 from x 100 and width 200 gives x 70 and width 230, with the
// right edge still at 300.
void CGUIFormView::OnDraging(int32_t inner, const SDragingEventArgs& args)
{
    const int64_t dx = int64_t{args.x} - args.startX;
    const int64_t dy = int64_t{args.y} - args.startY;
    if (inner >= kLeftGrip && inner <= kBottomGrip) {
        const int32_t x = edgeLeft_ ? SaturateToInt32(startX_ + dx) : startX_;
        const int32_t y = edgeTop_ ? SaturateToInt32(startY_ + dy) : startY_;
        int64_t width = startWidth_;
        int64_t height = startHeight_;
        width += edgeLeft_ ? -dx : 0;
        width += edgeRight_ ? dx : 0;
        height += edgeTop_ ? -dy : 0;
        height += edgeBottom_ ? dy : 0;
        std::shared_ptr<CGUIComponent> column = ColumnHead();
        IGroupedForm* columnForm = AsGroupedForm(*column);
        const bool snapBottom = SnapBottom();
        if (!edgeBottom_ && !snapBottom) {
            if (columnForm != nullptr) {
                columnForm->SetFormSize(SaturateToInt32(width), SaturateToInt32(height));
            }
        } else {
            // Own height first: if this form is its own column head, the next call reads that
            // height back and passes it on with the new width.
            model_.SetSize(model_.width, SaturateToInt32(height));
            if (columnForm != nullptr) {
                columnForm->SetFormSize(SaturateToInt32(width), column->GetView()->GetHeight(1));
            }
        }
        // At a snapped right or bottom edge the start position is passed again, since the group
        // works that place out from the screen size.
        TableHead()->SetPos(static_cast<float>(SnapRight() ? startX_ : x),
                            static_cast<float>(snapBottom ? startY_ : y));
        return;
    }
    if (inner == kCaption) {
        if (!edgeLeft_ && !edgeRight_ && !edgeTop_ && !edgeBottom_) {
            // Moving the head is enough: the group places the rest of the list from it.
            TableHead()->SetPos(static_cast<float>(SaturateToInt32(startX_ + dx)),
                                static_cast<float>(SaturateToInt32(startY_ + dy)));
        }
        return;
    }
    if (inner == kIcon) {
        float sx = 0, sy = 0;
        owner_.GetScreenPos(sx, sy);
        CGUIComponent& line = Inner(kLinkLine);
        CGUIModel& m = line.Model();
        m.shown = true;
        // The drag points are on the screen while the line is placed relative to the form, hence
        // the subtraction.
        m.posX = static_cast<float>(args.startX) - sx;
        m.posY = static_cast<float>(args.startY) - sy;
        const double fx = static_cast<double>(dx), fy = static_cast<double>(dy);
        // A drag of 30 right and 40 down stretches the line to 50 and turns it by about 53
        // degrees.
        m.scaleX = static_cast<float>(std::sqrt(fx * fx + fy * fy));
        m.rotation[2] = static_cast<float>(std::atan2(fy, fx) * kDegreesPerRadian);
    }
}

void CGUIFormView::OnDragEnd()
{
    // The edge flags must not outlast the drag, as a caption drag moves the form only when all
    // four are clear.
    startX_ = startY_ = startWidth_ = startHeight_ = 0;
    edgeLeft_ = edgeRight_ = edgeTop_ = edgeBottom_ = false;
    Inner(kLinkLine).Model().shown = false;
}

}  // namespace partsengine
