// One node of the parts tree: a number, the common model and the links to its
// parent and children, which the model keeps by number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "parts/core/draw_state.h"
#include "parts/core/draw_transform_list.h"
#include "parts/core/gui_model.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_events.h"
#include "parts/core/typed_views.h"

namespace partsengine {

class CGUIController;
class CGUIPartsView;
class CPartsRegistry;
class CPartsServices;

class CGUIComponent;

// A part's place in its layer's drawing order: global Z, then screen Y, then X.
struct SPartsSortKey {
    void Update();
    void UpdateScreenPosition();
    bool operator<(const SPartsSortKey& other) const;

    int32_t globalZ = 0;
    int32_t screenY = 0;
    int32_t screenX = 0;
    CGUIComponent* part = nullptr;
    // Taken with the key, so that the draw in sorted order need not visit
    // the parts again: shown and not fully transparent, and its view.
    bool drawn = false;
    CGUIView* view = nullptr;
};

// The part an event's sender stands for: a part, its controller, its view and a
// control's member set all name the part. None for the layer's own events.
const CGUIComponent* SenderPart(const IEventSender* sender);
// The inner part of `control` that raised an event, itself or through a control
// of its own (a list box's bar for the bar's thumb); none when the sender is no
// part of that control.
const CGUIComponent* SenderMemberOf(const IEventSender* sender, const CGUIComponent& control);

// The deepest a part may sit below its layer's root. A loaded tree deeper than
// this is refused; every walk down the tree stops here, so a damaged one can
// never exhaust the stack.
inline constexpr int32_t kMaxPartsDepth = 256;

class CGUIComponent : public std::enable_shared_from_this<CGUIComponent>,
                      public IEventObserver,
                      public IEventSender {
public:
    CGUIComponent(int32_t number, CPartsRegistry* registry, CPartsServices* services, CGUIComponent* owner);
    ~CGUIComponent() override;
    CGUIComponent(const CGUIComponent&) = delete;
    CGUIComponent& operator=(const CGUIComponent&) = delete;

    int32_t GetNumber() const { return number_; }
    CGUIModel& Model() { return model_; }
    const CGUIModel& Model() const { return model_; }
    CGUIComponent* GetOwner() const { return owner_; }
    CPartsRegistry* GetRegistry() const { return registry_; }
    CPartsServices* GetServices() const { return services_; }

    // The part's own observers see the event, then each ancestor's view,
    // nearest first, with its child on the path.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;
    const CGUIComponent* GetSenderComponent() const override { return this; }
    CEventSubject& Subject() { return subject_; }
    // The view's hook first, then the event to the observers and up the tree.
    void SendFocus();
    void SendLostFocus();

    // The view gives the part its type; borrowed, valid while the part keeps it.
    CGUIView* GetView() const { return view_; }
    bool HasType(int32_t type, int32_t state) const;
    // 0-15 a control, 16 a plain part, 17-28 the sprite kind of the state's
    // slot; a negative type leaves the part without a view.
    void SetType(int32_t type, int32_t state);
    int32_t GetPartsType(int32_t state) const;
    // Made first when the part has another type; null for a negative number.
    CGUIPartsView* GetPartsView();
    // The same for the controls: the part is made that type (with state 1)
    // first; null when no view of that class could be made. Defined with the
    // controls (typed_views.h).
    CGUIButtonView* GetButtonView();
    CGUICheckBoxView* GetCheckBoxView();
    CGUIScrollbarView* GetVerticalScrollbarView();
    CGUIScrollbarView* GetHorizontalScrollbarView();
    CGUITextBoxView* GetTextBoxView();
    CGUIListBoxView* GetListBoxView();
    CGUIComboBoxView* GetComboBoxView();
    CGUIMultiTextBoxView* GetMultiTextBoxView();
    CGUILayoutBoxView* GetLayoutBoxView();
    CGUIRadioButtonBoxView* GetRadioButtonBoxView();
    CGUIMessageWindowView* GetMessageWindowView();
    CGUISpinBoxView* GetSpinBoxView();
    CGUIPanelView* GetPanelView();
    CGUIFormView* GetFormView();
    CGUIFormGroupView* GetFormGroupView();
    CGUIUserComponentView* GetUserComponentView();
    // The parent's view state, 1 without a parent.
    int32_t GetParentState() const;
    // What a part that takes no clicks shows: its plain parent's state.
    int32_t GetEffectiveState() const;
    // The same with the parent already found.
    int32_t GetEffectiveState(const CGUIComponent& parent) const;
    bool HitTest(int32_t x, int32_t y, int32_t state) const;
    // Set by the controls for their inner parts: a hit outside the rectangle
    // (x, y, width, height) misses, and with a proxy a hit must also land on
    // the proxy's own picture, tested pixel by pixel. The parts view asks
    // these before its picture.
    void SetHitLimit(const common::CRect& rect)
    {
        hitLimit_ = rect;
        hasHitLimit_ = true;
    }
    void ClearHitLimit() { hasHitLimit_ = false; }
    void SetHitProxy(const std::shared_ptr<CGUIComponent>& proxy) { hitProxy_ = proxy; }
    // The limit, then the proxy's view.
    bool PassesHitLimits(int32_t x, int32_t y) const;
    // What a part naming this one as its alpha clipper clips with: only
    // panels, forms and plain parts offer a source.
    std::shared_ptr<vosket::CSprite> GetClipSource();
    // For a radio button box: its view binds its check boxes again.
    void RelinkRadioButtons();
    // This part's placement, then its owner's (else its parent's) and so on
    // up, nearest first: what a flat shown by the part is placed under.
    void GetDrawInfo(std::vector<SDrawTransformRecord>& out) const;
    // Its layer is the main scene's active (else top) layer; false while the
    // main scene has no layer, none being made for the question.
    bool IsInActiveController();
    // A scroll bar's position and alpha rate; false, 0 and 0 for other types.
    bool GetScrollValue(int32_t& position, float& alphaRate) const;
    // A check box's state; false for other types.
    bool GetCheckState() const;
    // Whether the wheel turned over the part is its own: list boxes, multi-line
    // boxes and forms always; scroll bars, combo boxes and spin boxes while
    // focused; else the owning control's answer, and a part of no control
    // takes it when the program enabled the wheel for it.
    bool AcceptsWheel() const;
    // A panel or a form (IsPanelOrFormViewType).
    bool IsPanelOrForm() const;
    // Whether the state-1 type is a box of its own (IsBoxLikePartsType).
    bool IsBoxLikeType() const;
    void CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const;
    void StoreSize();

    bool Save(fileimage::CFileImageMaker& maker) const;
    // The part keeps whatever view was made before a failure.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    bool Dump(const std::string& prefix, std::string& out) const;
    // The dump with references to other parts written by the resolver.
    bool DumpTypeInfo(const std::string& prefix, std::string& out,
                      const std::function<std::string(int32_t)>& nameOf) const;
    // A part built from definition data: the model's keys, then the view of
    // the type named under "種類別情報" (a number before format 4).
    bool LoadTypeInfo(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& tree,
                      const std::function<int32_t(const std::string&)>& numberOf);
    // After a load of many parts, when all of them exist.
    void FinishLoad();

    bool HasSystemLock() const { return systemLock_; }
    void SetSystemLock(bool locked) { systemLock_ = locked; }
    // Only a layer's two system parts have one; it makes them layer roots.
    CGUIController* GetOwningController() const { return owningController_; }
    void SetOwningController(CGUIController* controller) { owningController_ = controller; }
    bool IsLayerRoot() const { return owningController_ != nullptr; }
    CGUIComponent* GetLayerRoot();

    std::shared_ptr<CGUIComponent> GetParent() const;
    // Borrowed, for the frame's walk, which changes no part.
    CGUIComponent* PeekParent() const;
    // Makes the child's component when missing and gives it this part as parent;
    // the caller puts the number into the child list.
    bool AdoptChild(int32_t child);
    void AddChild(int32_t child);
    void InsertChild(int32_t index, int32_t child);
    // The child goes under this part's layer root; a layer root keeps its children.
    void DetachChild(int32_t child);
    void DetachAllChildren();
    void MoveToLayerRoot();
    // Drops the children that are missing, layer roots or would close a cycle.
    void RevalidateChildren(int32_t depth = 0);
    void RemoveFromParent();
    // True, after the cycle box, when this part may not become the child's parent.
    bool WouldCycle(CGUIComponent& child);

    // Rate positions are stored as fractions of the scaled screen size.
    void SetPos(float x, float y);
    float GetPosX() const;
    float GetPosY() const;
    // The part's origin on the game screen after the last frame's walk.
    void GetScreenPos(float& x, float& y) const;
    float GetScreenX() const;
    float GetScreenY() const;

    // Folds this part into the parent's state and walks the children; dx and
    // dy are the change of the size the part is laid out in.
    void Update(int32_t elapsed, int32_t spedUpElapsed, const SPartsDrawState& parent, int32_t dx, int32_t dy,
                int32_t depth = 0);
    void TickFade(int32_t elapsed);
    const SPartsDrawState& GetDrawState() const { return drawState_; }
    // Pre-order, this part excluded, each refreshed on the way but for its screen place, which the sort
    // projects only when Z alone does not settle the order.
    void CollectSortKeys(std::vector<SPartsSortKey*>& out);
    // The same, with this part's global Z known, so that no key walks up.
    void CollectSortKeys(std::vector<SPartsSortKey*>& out, int32_t globalZ, int32_t depth = 0);
    void CollectNumbers(std::vector<int32_t>& out, int32_t depth = 0) const;
    void SetProgramOffset(float x, float y)
    {
        programOffsetX_ = x;
        programOffsetY_ = y;
    }
    void SetLayoutOffset(float x, float y)
    {
        layoutOffsetX_ = x;
        layoutOffsetY_ = y;
    }
    void SetKeepClip(bool keep) { keepClip_ = keep; }
    int32_t GetFadeDuration() const { return fadeDuration_; }
    void SetFadeDuration(int32_t ms) { fadeDuration_ = ms; }

    int32_t IndexOfChild(int32_t number) const;
    // The number of the outermost control this part belongs to, its own
    // number when it belongs to none.
    int32_t GetOutermostOwnerNumber() const;
    // Depth first through the children: the first part whose view has the
    // focus, this one first.
    std::shared_ptr<CGUIComponent> FindFocused();
    // This part's and every descendant's view loses the focus, silently.
    void ClearFocusRecursive();
    // The model's name of the sound of that index, empty outside 0-3.
    std::string GetSoundEffectName(int32_t index) const;
    // Switches the clip area on when any value differs from the stored one.
    void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t GetGlobalZ() const;
    bool IsAlphaClipperInSubtree(int32_t depth = 0) const;

    // Calls f for every child that exists, in child-list order.
    template <class F>
    void ForEachChild(F&& f) const;
    // The same with borrowed children, for the frame's walks: a part removed
    // while one runs must be kept by a CPartsRegistry::CWalk until it ends.
    template <class F>
    void ForEachChildInPlace(F&& f) const;

private:
    void Bubble(IEventSender* sender, IEventArgs& args);
    // The scroll and check-box link values, read at every update.
    void RefreshLinks();

    CEventSubject subject_;
    int32_t number_;
    CPartsRegistry* registry_;
    CPartsServices* services_;
    CGUIComponent* owner_;
    CGUIModel model_;
    // Adopts the reference; the old view goes.
    void SetView(CGUIView* view);

    // Changed only on the main thread through SetView, which keeps the
    // borrowed copy the frame reads without taking the holder's lock.
    GUIViewPtr holder_;
    CGUIView* view_ = nullptr;
    bool systemLock_ = false;
    CGUIController* owningController_ = nullptr;
    int32_t fadeDuration_ = 100;
    bool messageWindowShown_ = false;
    float messageWindowColourFactor_ = 1.0f;
    float messageWindowAlphaFactor_ = 1.0f;
    float layoutOffsetX_ = 0, layoutOffsetY_ = 0;
    float programOffsetX_ = 0, programOffsetY_ = 0;
    SPartsSortKey sortKey_;
    bool keepClip_ = true;
    SPartsDrawState drawState_;
    int32_t recordedWidth_ = 0;
    int32_t recordedHeight_ = 0;
    // What the links to scroll bars and a check box read at the last frame.
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
    float scrollAlpha_ = 0;
    bool checkBoxShown_ = false;
    common::CRect hitLimit_;
    bool hasHitLimit_ = false;
    std::weak_ptr<CGUIComponent> hitProxy_;
    // Set while the proxy answers, so that proxies naming each other end.
    mutable bool testingHit_ = false;
};

}  // namespace partsengine

#include "parts/core/parts_registry.h"

namespace partsengine {

template <class F>
void CGUIComponent::ForEachChild(F&& f) const
{
    if (registry_ == nullptr) {
        return;
    }
    // By index, re-reading the size: the walk may change the list it walks.
    const std::vector<int32_t>& children = model_.children;
    for (size_t i = 0; i < children.size(); ++i) {
        if (auto child = registry_->FindComponent(children[i])) {
            f(*child);
        }
    }
}

template <class F>
void CGUIComponent::ForEachChildInPlace(F&& f) const
{
    if (registry_ == nullptr) {
        return;
    }
    const std::vector<int32_t>& children = model_.children;
    for (size_t i = 0; i < children.size(); ++i) {
        if (CGUIComponent* child = registry_->PeekComponent(children[i])) {
            f(*child);
        }
    }
}

}  // namespace partsengine
