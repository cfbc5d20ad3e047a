/*
 * Gives a plain part its on-screen side by joining a low-level parts object, which holds the state
 * sprites, to a controller, which holds the cursor and focus state. Controller events arrive in
 * OnEvent and go on through the view's own subject to the component, except for focus. Each Update
 * settles the state, passes the model's settings down, advances the sprites and then places them.
 * Slot numbers are checked here before they reach the low-level object, and most calls do nothing
 * or answer false when that object is missing. At the end, a link lets the layers' input find the
 * controllers through the component tree.
 */
#include "parts/core/gui_parts_view.h"

#include "parts/core/gui_component.h"
#include "parts/core/input_controller.h"

namespace partsengine {

namespace {

ControlViewFactory g_controlViewFactory = nullptr;

}  // namespace

void SetControlViewFactory(ControlViewFactory factory)
{
    g_controlViewFactory = factory;
}

CGUIView* MakeControlView(int32_t type, CGUIComponent& component)
{
    return g_controlViewFactory != nullptr ? g_controlViewFactory(type, component) : nullptr;
}

// The view listens to its controller and the component listens to the view, so an input event
// takes two hops. The component is registered through the parameter because component_ is the last
// member to be set.
CGUIPartsView::CGUIPartsView(CGUIComponent& component)
    : subject_(this),
      llParts_(MakeLLParts(component)),
      controller_(std::make_shared<CPartsController>(this)),
      component_(component)
{
    controller_->Subject().AddObserver(this);
    subject_.AddObserver(&component);
}

CGUIPartsView::~CGUIPartsView()
{
    // The controller may be held elsewhere a little longer.
    controller_->Subject().RemoveObserver(this);
    // GetController hands out shared ownership, so a holder can outlast the view; the controller
    // has to let go of its view pointer before this reference is dropped.
    controller_->DetachView();
    controller_.reset();
    llParts_.Reset();
}

void CGUIPartsView::OnEvent(IEventSender* sender, IEventArgs* args)
{
    // The part's Focus and LostFocus come from its layer's focus tracking,
    // whoever moved the focus: passed on here they would arrive twice.
    if (args == nullptr || args->GetEventCode() == kEventFocus || args->GetEventCode() == kEventLostFocus) {
        return;
    }
    subject_.Notify(*args, sender);
}

// A slot number out of range gives -1, while a valid slot with no sprite in it reads as the CG
// kind, so callers cannot tell an empty slot from a CG one here.
int32_t CGUIPartsView::GetPartsType(int32_t state) const
{
    if (!IsStateSlot(state)) {
        return -1;
    }
    const ILLParts* ll = llParts_.Get();
    const CStateSprite* sprite = ll != nullptr ? ll->PeekSprite(state) : nullptr;
    return sprite != nullptr ? sprite->Kind() : kSpriteKindCG;
}

int32_t CGUIPartsView::Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy)
{
    ILLParts* ll = llParts_.Get();
    if (ll == nullptr) {
        return 0;
    }
    const CGUIModel& model = component_.Model();
    // A part that takes no clicks follows its parent's state. This comes before the sprites tick
    // and are placed, so a change of state shows in the same frame.
    if (!model.clickAllowed) {
        if (const CGUIComponent* parent = component_.PeekParent()) {
            SetState(component_.GetEffectiveState(*parent));
        }
    }
    // With the state locked, the low-level object is told not to fall back to another slot;
    // SetState refuses changes under the same flag.
    ll->SetStateFallback(!model.stateLock);
    // Both loops start at 1, so slot 0 is given no sound name and its sprite is not ticked here.
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        ll->SetSoundName(model.soundNames[slot], slot);
    }
    for (int32_t slot = 1; slot < kStateSlotCount; ++slot) {
        if (CStateSprite* sprite = ll->PeekSprite(slot)) {
            sprite->Tick(elapsed);
        }
    }
    ll->PlaceStates(model, state, dx, dy);
    return 0;
}

// Listeners are told before the flag changes, so one that asks IsFocused during the event still
// gets the old answer. Asking for the focus state already held sends nothing.
void CGUIPartsView::SetFocus(bool on)
{
    if (controller_->IsFocused() == on) {
        return;
    }
    if (on) {
        SFocusEventArgs args;
        controller_->Subject().Notify(args, controller_.get());
    } else {
        SLostFocusEventArgs args;
        controller_->Subject().Notify(args, controller_.get());
    }
    controller_->SetFocusedFlag(on);
}

// Writes both sizes and also returns the height; a bad slot or a missing low-level object gives 0
// for each.
int32_t CGUIPartsView::GetSize(int32_t& width, int32_t& height, int32_t state) const
{
    width = GetWidth(state);
    height = GetHeight(state);
    return height;
}

int32_t CGUIPartsView::GetWidth(int32_t state) const
{
    return IsStateSlot(state) && llParts_ ? llParts_->GetStateSpriteWidth(state) : 0;
}

int32_t CGUIPartsView::GetHeight(int32_t state) const
{
    return IsStateSlot(state) && llParts_ ? llParts_->GetStateSpriteHeight(state) : 0;
}

void CGUIPartsView::SetState(int32_t state)
{
    ILLParts* ll = llParts_.Get();
    if (ll == nullptr || component_.Model().stateLock || !IsStateSlot(state)) {
        return;
    }
    // The requested state is first resolved to the one really shown, and that is compared with the
    // current one. If 3 resolves to 1 while 1 is current, nothing happens and the running sprite
    // is not restarted; if it resolves to 2, sprite 2 restarts and becomes current.
    const int32_t shown = ll->GetShownState(state);
    if (shown == ll->GetCurrentState() || !IsStateSlot(shown)) {
        return;
    }
    if (SpritePtr sprite = ll->GetSprite(shown)) {
        sprite->Restart();
    }
    ll->SetCurrentState(shown);
}

// The stored state is resolved again on each call, so the answer is the slot shown now, not just
// the last one set. Without a low-level object it is 1.
int32_t CGUIPartsView::GetState() const
{
    ILLParts* ll = llParts_.Get();
    return ll != nullptr ? ll->GetShownState(ll->GetCurrentState()) : 1;
}

void CGUIPartsView::CollectSprites(LLPartsList& out, bool objects)
{
    if (!llParts_) {
        return;
    }
    if (objects) {
        // The list borrows this pointer without a reference, so the view must outlive its use.
        // Without the flag, the list is left untouched and the sprites are queued by the low-level
        // object.
        out.push_back(llParts_.Get());
    } else {
        llParts_->QueueStateSprites();
    }
}

void CGUIPartsView::CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const
{
    if (SpritePtr sprite = GetSprite(state)) {
        out.push_back(std::move(sprite));
    }
}

// The component's own limits are tested first, then the sprite of the slot really shown for the
// state, so a state that falls back is hit where its substitute is drawn.
bool CGUIPartsView::HitTest(int32_t x, int32_t y, int32_t state)
{
    ILLParts* ll = llParts_.Get();
    if (ll == nullptr || !IsStateSlot(state) || !component_.PassesHitLimits(x, y)) {
        return false;
    }
    SpritePtr sprite = GetSprite(ll->GetShownState(state));
    return sprite && sprite->HitTest(x, y, component_.GetDrawState(), component_.Model().pixelHitTest);
}

namespace {

// Looks only at slot 1 and never converts it, so the three drawer calls below fail on another kind
// of sprite instead of replacing it.
SpritePtr LayerSprite(const CGUIPartsView& view)
{
    SpritePtr sprite = view.GetSprite(1);
    return sprite && sprite->Kind() == kSpriteKind3DLayer ? sprite : SpritePtr();
}

}  // namespace

bool CGUIPartsView::Set3DLayerDrawer(IDrawD3DPlugin* plugin)
{
    SpritePtr layer = LayerSprite(*this);
    return layer && layer->SetDrawPlugin(plugin);
}

bool CGUIPartsView::Clear3DLayerDrawer()
{
    SpritePtr layer = LayerSprite(*this);
    return layer && layer->ClearDrawPlugin();
}

bool CGUIPartsView::Remove3DLayerDrawer(IDrawD3DPlugin* plugin)
{
    SpritePtr layer = LayerSprite(*this);
    // The plug-in is taken off only if it is the one held, so a late removal cannot drop its
    // successor. The null check keeps a null argument from matching a layer that holds none.
    return layer && plugin != nullptr && layer->GetDrawPlugin() == plugin && layer->ClearDrawPlugin();
}

void CGUIPartsView::ShowStateSprites()
{
    if (llParts_) {
        llParts_->ResumeTextures();
    }
}

void CGUIPartsView::HideStateSprites()
{
    if (llParts_) {
        llParts_->SuspendTextures();
    }
}

// Saving, loading and dumping are all left to the low-level object; without one they report
// failure.
bool CGUIPartsView::Save(fileimage::CFileImageMaker& maker) const
{
    return llParts_ && llParts_->Save(maker);
}

bool CGUIPartsView::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    return llParts_ && llParts_->Load(version, analyser);
}

bool CGUIPartsView::LoadEX(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader)
{
    return llParts_ && llParts_->LoadEX(partsVersion, exVersion, reader);
}

bool CGUIPartsView::Dump(const std::string& prefix, std::string& out) const
{
    return llParts_ && llParts_->Dump(prefix, out);
}

void CGUIPartsView::EnsureSlotKind(int32_t kind, int32_t slot)
{
    if (llParts_ && IsStateSlot(slot)) {
        llParts_->EnsureSprite(kind, slot);
    }
}

SpritePtr CGUIPartsView::GetStateSprite(int32_t kind, int32_t slot)
{
    if (!llParts_ || !IsStateSlot(slot)) {
        return {};
    }
    return llParts_->GetStateSprite(kind, slot);
}

SpritePtr CGUIPartsView::GetSprite(int32_t slot) const
{
    if (!llParts_ || !IsStateSlot(slot)) {
        return {};
    }
    return llParts_->GetSprite(slot);
}

void CGUIPartsView::PlayOnCursorSound()
{
    if (llParts_) {
        llParts_->PlayOnCursorSound();
    }
}

void CGUIPartsView::PlayClickSound()
{
    if (llParts_) {
        llParts_->PlaySound();
    }
}

namespace {

class CPartsViewControllerLink : public IPartsControllerLink {
public:
    std::shared_ptr<CPartsController> AttachAuxiliary(CGUIComponent& part) override
    {
        CGUIPartsView* view = part.GetPartsView();
        if (view == nullptr) {
            return nullptr;
        }
        // Click numbers are turned off for a part whose controller is handed out as an auxiliary
        // one. A part without a parts view gets null and is not changed.
        view->SetClickNumberFlag(false);
        return view->GetController();
    }
    // The rectangle hit area is a sprite kind of its own; the slot is made one.
    void SetHitArea(CGUIComponent& part, int32_t, int32_t) override
    {
        if (CGUIPartsView* view = part.GetPartsView()) {
            view->EnsureSlotKind(kSpriteKindRectangleDetection, 1);
        }
    }
    void CollectControllers(CGUIComponent& part, ControllerList& a, ControllerList& b) override
    {
        CGUIView* view = part.GetView();
        if (view == nullptr) {
            return;
        }
        // The view type is what makes the downcast valid. Other views are walked through their
        // members, so nested controls give up their inner controllers at whatever depth.
        if (view->GetViewType() == kPartsViewType) {
            a.push_back(static_cast<CGUIPartsView*>(view)->GetController());
        } else {
            view->ForEachMember([&](CGUIComponent& member) { CollectControllers(member, a, b); });
        }
    }
};

}  // namespace

void InstallPartsViewControllerLink()
{
    // The link is static because only its address is passed on; it has to stay valid after this
    // call returns.
    static CPartsViewControllerLink link;
    SetPartsControllerLink(&link);
}

}  // namespace partsengine
