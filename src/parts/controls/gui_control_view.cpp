/*
 * Runs a control as a shell around inner parts: drawing, hit tests, focus and sprite collection
 * are passed on to the members, and a view without a member set answers with nothing or false.
 * Events travel the other way, from a member through the set to OnEvent and on through the view's
 * subject to the owner. The free functions build generated images and keep two global
 * registrations, the flat source and the view makers; a maker must be registered before a control
 * of its type is created.
 */
#include "parts/controls/gui_control_view.h"

#include <algorithm>

#include "base/file_image.h"
#include "graphics/software_surface.h"
#include "parts/construction/construction_sprite.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"

namespace partsengine {

CGUIControlView::CGUIControlView(int32_t type, CGUIComponent& owner, bool withMemberSet)
    : subject_(this), owner_(owner), type_(type)
{
    subject_.AddObserver(&owner_);
    if (withMemberSet) {
        memberSet_ = std::make_unique<CComponentSet>(owner.GetServices(), owner.GetRegistry(), &owner);
        memberSet_->Subject().AddObserver(this);
    }
}

// Detaches before the members are destroyed: memberSet_ goes after this body, and an event raised
// during its teardown would otherwise reach OnEvent on a view that is half gone.
CGUIControlView::~CGUIControlView()
{
    if (memberSet_) {
        memberSet_->Subject().RemoveObserver(this);
    }
}

int32_t CGUIControlView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    // Growth goes first because it can mark the model changed, which the rebuild below then picks
    // up in the same frame.
    Grow(dx, dy);
    if (memberSet_) {
        memberSet_->UpdateMouseOnCursor();
    }
    RebuildIfChanged();
    if (state.visible) {
        ConfigureMembers();
    }
    if (memberSet_) {
        memberSet_->Update(elapsed, elapsed, state, dx, dy);
    }
    SCreatedEventArgs created;
    subject_.Notify(created);
    return 0;
}

bool CGUIControlView::IsFocused() const
{
    return memberSet_ && memberSet_->IsAnyFocused();
}

void CGUIControlView::SetFocus(bool on)
{
    if (!memberSet_) {
        return;
    }
    if (!on) {
        memberSet_->ClearFocus();
        return;
    }
    // The callback has no way to stop the walk, so the null test keeps the first member and lets
    // later ones pass. The shared pointer holds that member until the focus is set.
    std::shared_ptr<CGUIComponent> first;
    memberSet_->ForEachMember([&](const std::shared_ptr<CGUIComponent>& member) {
        if (!first) {
            first = member;
        }
    });
    if (first) {
        memberSet_->SetFocusTo(first);
    }
}

int32_t CGUIControlView::GetWidth(int32_t) const
{
    int32_t width = 0, height = 0;
    GetSize(width, height, 1);
    return width;
}

int32_t CGUIControlView::GetHeight(int32_t) const
{
    int32_t width = 0, height = 0;
    GetSize(width, height, 1);
    return height;
}

void CGUIControlView::ForEachMember(const std::function<void(CGUIComponent&)>& visit) const
{
    if (memberSet_) {
        memberSet_->ForEachMember([&](const std::shared_ptr<CGUIComponent>& member) { visit(*member); });
    }
}

void CGUIControlView::CollectSprites(LLPartsList& out, bool objects)
{
    ForEachMember([&](CGUIComponent& member) {
        const CGUIModel& model = member.Model();
        if (CGUIView* view = member.GetView(); view != nullptr && model.shown && model.shownInEditor) {
            view->CollectSprites(out, objects);
        }
    });
}

void CGUIControlView::CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const
{
    ForEachMember([&](CGUIComponent& member) { member.CollectStateSprites(out, state); });
}

bool CGUIControlView::HitTest(int32_t x, int32_t y, int32_t state)
{
    return memberSet_ && memberSet_->HitTest(x, y, state);
}

bool CGUIControlView::IsOnCursor() const
{
    bool on = false;
    ForEachMember([&](CGUIComponent& member) {
        if (CGUIView* view = member.GetView(); view != nullptr && view->IsOnCursor()) {
            on = true;
        }
    });
    return on;
}

void CGUIControlView::ShowStateSprites()
{
    ForEachMember([](CGUIComponent& member) {
        if (CGUIView* view = member.GetView()) {
            view->ShowStateSprites();
        }
    });
}

void CGUIControlView::HideStateSprites()
{
    ForEachMember([](CGUIComponent& member) {
        if (CGUIView* view = member.GetView()) {
            view->HideStateSprites();
        }
    });
}

bool CGUIControlView::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    subject_.SetCreatedSent(true);
    return LoadModel(version, analyser);
}

void CGUIControlView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args != nullptr) {
        // The member stays the sender, so observers can tell which inner part spoke. Null
        // arguments are dropped above because they are dereferenced here.
        subject_.Notify(*args, sender);
    }
}

void CGUIControlView::MuteEvents(std::initializer_list<int32_t> codes)
{
    for (int32_t code : codes) {
        subject_.SetMute(code, true);
    }
}

std::shared_ptr<CGUIComponent> CGUIControlView::CreateMember()
{
    return memberSet_ ? memberSet_->CreateMember() : nullptr;
}

void CGUIControlView::CopySounds(CGUIComponent& member, bool enabled) const
{
    // A disabled control writes empty names over the member's earlier ones, so this has to be
    // called again when the enabled state changes.
    for (int i : {2, 3}) {
        member.Model().soundNames[i] = enabled ? owner_.Model().soundNames[i] : std::string();
    }
}

CGUIPartsView* CGUIControlView::PreparePlainMember(CGUIComponent& member) const
{
    CGUIPartsView* view = member.GetPartsView();
    if (view != nullptr) {
        view->SetClickNumberFlag(false);
    }
    return view;
}

void CGUIControlView::SetMemberState(CGUIComponent& member, int32_t state) const
{
    if (CGUIPartsView* view = member.GetPartsView()) {
        view->SetState(state);
    }
}

const CGUIComponent* CGUIControlView::MemberOf(const IEventSender* sender) const
{
    return SenderMemberOf(sender, owner_);
}

// The lower bound is applied last, so it wins when the extent is negative: margin 15 in extent 21
// gives 10, while margin 5 in extent -10 gives -5 and then 0.
int32_t LimitMargin(int32_t margin, int32_t extent)
{
    return std::max(0, std::min(margin, extent / 2));
}

bool FitsSurface(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= surfacefactory::kMaxSurfaceSide &&
           height <= surfacefactory::kMaxSurfaceSide;
}

CConstructionSprite* MemberConstruction(CGUIComponent& member)
{
    CGUIPartsView* view = member.GetPartsView();
    if (view == nullptr) {
        return nullptr;
    }
    SpritePtr sprite = view->GetStateSprite(kSpriteKindConstruction, 1);
    // The kind is tested before the cast, since static_cast checks nothing at run time. The
    // pointer returned holds no reference, so the sprite has to outlive its use.
    return sprite && sprite->Kind() == kSpriteKindConstruction
               ? static_cast<CConstructionSprite*>(sprite.Get())
               : nullptr;
}

bool BuildGeneratedImage(CGUIPartsView& view, int32_t slot, int32_t width, int32_t height,
                         const GeneratedImageSteps& steps, const SControlText& text)
{
    // Sizes come from game data: a side no surface can have builds nothing.
    if (!FitsSurface(width, height)) {
        return false;
    }
    // Asked for only after the size check, because this call can turn the slot into a construction
    // sprite and a refused size must leave the slot untouched.
    SpritePtr sprite = view.GetStateSprite(kSpriteKindConstruction, slot);
    if (!sprite || sprite->Kind() != kSpriteKindConstruction) {
        return false;
    }
    auto& construction = *static_cast<CConstructionSprite*>(sprite.Get());
    // Steps of an earlier image would otherwise stay in front of the new ones. The surface has to
    // precede the drawing, and the text goes last so it lies on top.
    construction.ClearSteps();
    construction.AddCreatePixelOnlySurface(width, height);
    if (steps) {
        steps(construction, width, height);
    }
    if (text.font != nullptr) {
        construction.AddText(text.x, text.y, text.text, *text.font, text.characterSpacing, text.lineSpacing);
    }
    return construction.Build();
}

namespace {

IControlFlats* g_controlFlats = nullptr;
ControlViewMaker g_makers[kControlTypeCount] = {};

CGUIView* MakeFromTable(int32_t type, CGUIComponent& owner)
{
    if (type < 0 || type >= kControlTypeCount || g_makers[type] == nullptr) {
        return nullptr;
    }
    return g_makers[type](owner);
}

}  // namespace

void SetControlFlats(IControlFlats* flats)
{
    // Stored as a bare pointer that nothing here deletes, so its owner has to replace it or set
    // null before it goes away.
    g_controlFlats = flats;
}

IControlFlats* GetControlFlats()
{
    return g_controlFlats;
}

bool ControlFlatExists(const std::string& name)
{
    return !name.empty() && g_controlFlats != nullptr && g_controlFlats->Exists(name);
}

void GetControlFlatSize(const std::string& name, int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    if (g_controlFlats != nullptr && !name.empty()) {
        g_controlFlats->GetPartsSize(name, width, height);
    }
}

void SetControlViewMaker(int32_t type, ControlViewMaker maker)
{
    if (type >= 0 && type < kControlTypeCount) {
        g_makers[type] = maker;
    }
}

void InstallControlViewTable()
{
    // Hands over the function, which reads the table at each call, so makers set after this are
    // found too.
    SetControlViewFactory(&MakeFromTable);
}

}  // namespace partsengine
