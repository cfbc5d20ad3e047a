/*
 * Runs one node of the parts tree: its links, view, focus, events, loading and saving, and its
 * update each frame. Links are part numbers looked up in the registry and stand on both sides, in
 * the child's parentNumber and the parent's list, so both must change together. Update folds the
 * model into the parent's draw state, gives the result to the view and then to the children. Sort
 * keys and screen positions read that state, so they are only as fresh as the last Update. Walks
 * through the tree are bounded by a set of visited parts or by a depth limit.
 */
#include "parts/core/gui_component.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include <cstdio>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/parts_services.h"

namespace partsengine {

namespace {

// Takes out every occurrence, so a number listed twice is gone after one call.
void EraseNumber(std::vector<int32_t>& list, int32_t number)
{
    list.erase(std::remove(list.begin(), list.end(), number), list.end());
}

std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

CGUIComponent::CGUIComponent(int32_t number, CPartsRegistry* registry, CPartsServices* services,
                             CGUIComponent* owner)
    : subject_(this), number_(number), registry_(registry), services_(services), owner_(owner)
{
    SetType(kPartsViewType, 1);
}

CGUIComponent::~CGUIComponent()
{
    // Only a part below a layer root is reported to the controller; a root does not report itself.
    if (CGUIComponent* root = GetLayerRoot(); root != nullptr && root != this) {
        root->GetOwningController()->ForgetPart(*this);
    }
    if (registry_ != nullptr) {
        registry_->AlphaClippers().RemoveUser(model_.alphaClipper);
    }
    RemoveFromParent();
    // Dropped by hand, so the view goes while the members of the part it was made for still exist.
    SetView(nullptr);
}

void CGUIComponent::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args == nullptr) {
        return;
    }
    // This part's own observers hear the event before any ancestor, and the original sender is
    // passed along in both cases.
    subject_.Notify(*args, sender);
    Bubble(sender, *args);
}

void CGUIComponent::Bubble(IEventSender* sender, IEventArgs& args)
{
    // Bounded like the other upward walks: a damaged tree must still end.
    std::unordered_set<const CGUIComponent*> seen{this};
    // Each ancestor's view is told through which direct child the event came up. This holder keeps
    // that child alive after the loop variable has moved on to the next parent.
    std::shared_ptr<CGUIComponent> child;
    CGUIComponent* onPath = this;
    for (auto parent = GetParent(); parent && seen.insert(parent.get()).second;
         parent = parent->GetParent()) {
        if (CGUIView* view = parent->GetView()) {
            view->OnDescendantEvent(*onPath, sender, args);
        }
        child = parent;
        onPath = child.get();
    }
}

void CGUIComponent::SendFocus()
{
    // The part's own view reacts first, then the observers, then the ancestors, so observers
    // already find the view in its new state.
    if (CGUIView* view = view_) {
        view->OnFocus();
    }
    SFocusEventArgs args;
    subject_.Notify(args);
    Bubble(this, args);
}

void CGUIComponent::SendLostFocus()
{
    if (CGUIView* view = view_) {
        view->OnLostFocus();
    }
    SLostFocusEventArgs args;
    subject_.Notify(args);
    Bubble(this, args);
}

void CGUIComponent::SetView(CGUIView* view)
{
    // Cleared before the old view is let go, so code that runs during its destruction finds no
    // view instead of a dying one. The new view becomes visible only once the holder has it.
    view_ = nullptr;
    holder_.Reset(view);
    view_ = view;
}

bool CGUIComponent::HasType(int32_t type, int32_t state) const
{
    CGUIView* view = view_;
    if (view == nullptr) {
        return false;
    }
    // Numbers above kPartsViewType are kinds of a single state's slot, so the state matters. For
    // kPartsViewType and below the view itself is compared and the state is ignored.
    return type > kPartsViewType ? view->GetPartsType(state) == type : view->GetViewType() == type;
}

void CGUIComponent::SetType(int32_t type, int32_t state)
{
    // A repeated call with the same type must not rebuild the view, which would lose its contents.
    if (HasType(type, state)) {
        return;
    }
    CGUIView* view = view_;
    // A parts view stays in place when another kind is asked for; only the slot of the given state
    // is told to change.
    if (view != nullptr && type >= kPartsViewType && view->GetViewType() >= kPartsViewType) {
        static_cast<CGUIPartsView*>(view)->EnsureSlotKind(type, state);
        return;
    }
    if (type < 0) {
        SetView(nullptr);
        return;
    }
    if (type < kPartsViewType) {
        // Without the control's view the part stays what it is.
        CGUIView* control = MakeControlView(type, *this);
        if (control == nullptr) {
            return;
        }
        SetView(control);
    } else {
        // The old view can go first here. A control's view, in the branch above, is made beside
        // the old one because making it may fail.
        SetView(nullptr);
        auto* parts = new CGUIPartsView(*this);
        SetView(parts);
        if (type > kPartsViewType) {
            parts->EnsureSlotKind(type, state);
        }
    }
    StoreSize();
}

// Gives -1 without a view, the slot's kind for a parts view, and for a control its view type
// whatever the state.
int32_t CGUIComponent::GetPartsType(int32_t state) const
{
    CGUIView* view = view_;
    if (view == nullptr) {
        return -1;
    }
    return view->GetViewType() == kPartsViewType ? view->GetPartsType(state) : view->GetViewType();
}

// This getter changes the part: a control's view is replaced by a parts view, so calling it on a
// control discards the control. A part with neither a number nor an owner is refused.
CGUIPartsView* CGUIComponent::GetPartsView()
{
    if (number_ < 1 && owner_ == nullptr) {
        return nullptr;
    }
    SetType(kPartsViewType, 1);
    CGUIView* view = view_;
    return view != nullptr && view->GetViewType() == kPartsViewType ? static_cast<CGUIPartsView*>(view)
                                                                    : nullptr;
}

int32_t CGUIComponent::GetParentState() const
{
    auto parent = GetParent();
    CGUIView* view = parent ? parent->GetView() : nullptr;
    return view != nullptr ? view->GetState() : 1;
}

int32_t CGUIComponent::GetEffectiveState() const
{
    auto parent = GetParent();
    if (!parent) {
        CGUIView* view = view_;
        return view != nullptr ? view->GetState() : 1;
    }
    return GetEffectiveState(*parent);
}

int32_t CGUIComponent::GetEffectiveState(const CGUIComponent& parent) const
{
    // Under a parent whose type is kPartsViewType or higher the parent's state counts, so the
    // child follows it. Under a control, or a parent without a view, the part uses its own state,
    // and 1 stands in when the chosen view is missing.
    CGUIView* view = parent.GetPartsType(1) >= kPartsViewType ? parent.view_ : view_;
    return view != nullptr ? view->GetState() : 1;
}

bool CGUIComponent::HitTest(int32_t x, int32_t y, int32_t state) const
{
    CGUIView* view = view_;
    return view != nullptr && view->HitTest(x, y, state);
}

bool CGUIComponent::PassesHitLimits(int32_t x, int32_t y) const
{
    if (hasHitLimit_) {
        // The edges are computed in 64 bits, so a limit far out cannot wrap. The right and bottom
        // edges lie outside: left 10 with width 5 accepts 10 to 14.
        const int64_t left = hitLimit_.pos.x, top = hitLimit_.pos.y;
        if (x < left || x >= left + hitLimit_.size.cx || y < top || y >= top + hitLimit_.size.cy) {
            return false;
        }
    }
    auto proxy = hitProxy_.lock();
    // A proxy whose own test is already running further up is decided there:
    // proxies naming each other end after one round, and a chain is asked
    // once per link.
    if (!proxy || proxy.get() == this || proxy->testingHit_) {
        return true;
    }
    CGUIView* view = proxy->view_;
    // A proxy that exists but has no view is a miss, whereas a proxy that is gone, tested above,
    // lets the point pass.
    if (view == nullptr) {
        return false;
    }
    // Set on this part, not on the proxy: a proxy further along that names this part again finds
    // the flag and stops there.
    testingHit_ = true;
    // The proxy is tested by its pixels whatever its own setting says, so the setting is saved
    // here and put back after the test.
    const bool pixels = proxy->model_.pixelHitTest;
    proxy->model_.pixelHitTest = true;
    // The proxy's view takes its own limit and proxy before its picture.
    const bool hit = view->HitTest(x, y, 1);
    proxy->model_.pixelHitTest = pixels;
    testingHit_ = false;
    return hit;
}

std::shared_ptr<vosket::CSprite> CGUIComponent::GetClipSource()
{
    CGUIView* view = view_;
    const int32_t type = view != nullptr ? view->GetViewType() : -1;
    // Panels, forms and parts views are asked for a sprite; for other controls, or without a view,
    // the answer is empty.
    if (!IsPanelOrFormViewType(type) && type != kPartsViewType) {
        return nullptr;
    }
    return QueryClipSource(*this);
}

void CGUIComponent::RelinkRadioButtons()
{
    CGUIView* view = view_;
    if (view != nullptr && view->GetViewType() == kControlRadioButtonBox) {
        view->FinishLoad();
    }
}

// Writes one record per level, innermost first. An inner part continues with its owner, so its
// control's placement is included; a part without an owner continues with its parent.
void CGUIComponent::GetDrawInfo(std::vector<SDrawTransformRecord>& out) const
{
    // The links never form a cycle, but a walk that met one must still end.
    std::unordered_set<const CGUIComponent*> seen;
    std::shared_ptr<const CGUIComponent> held;
    for (const CGUIComponent* part = this; part != nullptr && seen.insert(part).second;) {
        const CGUIModel& model = part->model_;
        SDrawTransformRecord& e = out.emplace_back();
        e.flipX = model.flipHorizontal;
        e.flipY = model.flipVertical;
        e.originX = model.originX;
        e.originY = model.originY;
        // The same sum as in Update: scroll subtracted, layout and program offsets added. Both
        // places must agree, or a chain built from these records lands somewhere other than the
        // part. The scroll is the one RefreshLinks stored last.
        e.x = part->GetPosX() - static_cast<float>(part->scrollX_) + part->layoutOffsetX_ +
              part->programOffsetX_;
        e.y = part->GetPosY() - static_cast<float>(part->scrollY_) + part->layoutOffsetY_ +
              part->programOffsetY_;
        e.scaleX = model.scaleX;
        e.scaleY = model.scaleY;
        e.rotationX = model.rotation[0];
        e.rotationY = model.rotation[1];
        e.rotationZ = model.rotation[2];
        if (part->owner_ != nullptr) {
            part = part->owner_;
        } else {
            // Keeps the parent alive while the loop uses its raw pointer.
            held = part->GetParent();
            part = held.get();
        }
    }
}

bool CGUIComponent::IsInActiveController()
{
    CGUIEngine* engine = GetGUIEngine();
    CGUIComponent* root = GetLayerRoot();
    if (engine == nullptr || root == nullptr) {
        return false;
    }
    const CGUIControllerStack& stack = engine->MainScene().Stack();
    const CGUIController* layer = stack.GetActiveLayer();
    // Without an active layer the last one in the stack counts as active.
    if (layer == nullptr && stack.GetLayerCount() > 0) {
        layer = stack.GetLayer(stack.GetLayerCount() - 1);
    }
    return layer != nullptr && layer->GetRoot() && layer->GetRootNumber() == root->GetNumber();
}

bool CGUIComponent::GetScrollValue(int32_t& position, float& alphaRate) const
{
    position = 0;
    alphaRate = 0;
    CGUIView* view = view_;
    return view != nullptr && view->GetScrollValue(position, alphaRate);
}

bool CGUIComponent::GetCheckState() const
{
    bool checked = false;
    CGUIView* view = view_;
    return view != nullptr && view->GetCheckState(checked) && checked;
}

// Climbs from an inner part through its owners. A list box, multi-line text box or form on the way
// takes the wheel at once; a scrollbar, combo box or spin box takes it only with the focus. If
// none of them does, wheelEnabled of the outermost owner decides.
bool CGUIComponent::AcceptsWheel() const
{
    for (const CGUIComponent* part = this; part != nullptr; part = part->owner_) {
        if (const CGUIView* view = part->view_) {
            switch (view->GetViewType()) {
                case kControlListBox:
                case kControlMultiTextBox:
                case kControlForm:
                    return true;
                case kControlVScrollbar:
                case kControlHScrollbar:
                case kControlComboBox:
                case kControlSpinBox:
                    if (view->IsFocused()) {
                        return true;
                    }
                    break;
                default:
                    break;
            }
        }
        if (part->owner_ == nullptr) {
            return part->model_.wheelEnabled;
        }
    }
    return false;
}

const CGUIComponent* SenderPart(const IEventSender* sender)
{
    return sender != nullptr ? sender->GetSenderComponent() : nullptr;
}

// Climbs until the part's direct owner is the control, so an event from a part nested two levels
// deep yields the member that contains it. The result is null when the sender lies outside, and
// also when it is the control itself.
const CGUIComponent* SenderMemberOf(const IEventSender* sender, const CGUIComponent& control)
{
    const CGUIComponent* part = SenderPart(sender);
    while (part != nullptr && part->GetOwner() != &control) {
        part = part->GetOwner();
    }
    return part;
}

bool CGUIComponent::IsPanelOrForm() const
{
    CGUIView* view = view_;
    return view != nullptr && IsPanelOrFormViewType(view->GetViewType());
}

bool CGUIComponent::IsBoxLikeType() const
{
    return IsBoxLikePartsType(GetPartsType(1));
}

void CGUIComponent::CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const
{
    if (CGUIView* view = view_) {
        view->CollectStateSprites(out, state);
    }
}

// Records the size against which Update measures the growth of a panel or form. It has to run
// after a view is made or loaded, or the first Update would pass the difference from an old record
// to the children as growth.
void CGUIComponent::StoreSize()
{
    CGUIView* view = view_;
    if (view != nullptr && IsPanelOrFormViewType(view->GetViewType())) {
        recordedWidth_ = view->GetWidth(1);
        recordedHeight_ = view->GetHeight(1);
    }
}

bool CGUIComponent::Save(fileimage::CFileImageMaker& maker) const
{
    CGUIView* view = view_;
    if (!model_.Save(maker) || view == nullptr) {
        return false;
    }
    // The type goes between the model and the view's data, because Load must know which view to
    // make before it can read the rest.
    maker.WriteInt(view->GetViewType());
    return view->Save(maker);
}

bool CGUIComponent::Load(int32_t version, fileimage::CFileImageAnalyser& analyser)
{
    // The old view is gone from here on, so a failure before the new one is made leaves the part
    // with none.
    SetView(nullptr);
    int32_t type = 0;
    if (!model_.Load(version, analyser) || !analyser.ReadInt(type) || type < 0 || type > kPartsViewType) {
        return false;
    }
    if (type == kPartsViewType) {
        SetView(new CGUIPartsView(*this));
    } else if (CGUIView* control = MakeControlView(type, *this)) {
        SetView(control);
    } else {
        return false;
    }
    if (!view_->Load(version, analyser)) {
        return false;
    }
    StoreSize();
    return true;
}

bool CGUIComponent::LoadTypeInfo(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& tree,
                                 const std::function<int32_t(const std::string&)>& numberOf)
{
    SetView(nullptr);
    if (!model_.LoadEX(tree, numberOf)) {
        return false;
    }
    if (model_.alphaClipper != 0 && registry_ != nullptr) {
        // Loading the model does not register the clipper by itself; the destructor takes this
        // user off again.
        registry_->AlphaClippers().AddUser(model_.alphaClipper);
    }
    const common::CEXTreeReader typeInfo(tree.FindEntry("種類別情報"_sj));
    int32_t type = 0;
    // Before version 4 the type is stored as a number that has to be converted; from 4 on it is
    // stored by name.
    if (exVersion < 4) {
        type = ConvertOldPartsType(typeInfo.GetInt("パーツタイプ"_sj, 0));
    } else {
        type = GetPartsTypeByName(typeInfo.GetString("パーツタイプ"_sj, ""));
    }
    if (type < 0 || type > kPartsViewType) {
        return false;
    }
    if (type == kPartsViewType) {
        SetView(new CGUIPartsView(*this));
    } else if (CGUIView* control = MakeControlView(type, *this)) {
        SetView(control);
    } else {
        return false;
    }
    if (!view_->LoadEXWithNames(partsVersion, exVersion, typeInfo, numberOf)) {
        return false;
    }
    StoreSize();
    return true;
}

void CGUIComponent::FinishLoad()
{
    if (view_ != nullptr) {
        view_->FinishLoad();
    }
}

bool CGUIComponent::Dump(const std::string& prefix, std::string& out) const
{
    // Parts are written by number here, and 0, which stands for no part, as an empty text.
    return DumpTypeInfo(prefix, out,
                        [](int32_t number) { return number == 0 ? std::string() : std::to_string(number); });
}

bool CGUIComponent::DumpTypeInfo(const std::string& prefix, std::string& out,
                                 const std::function<std::string(int32_t)>& nameOf) const
{
    CGUIView* view = view_;
    // Without a view this fails only after the model's text has been added, so on false the output
    // may hold part of a dump.
    if (!model_.Dump(prefix, out, nameOf) || view == nullptr) {
        return false;
    }
    out += prefix + "種類別情報\r\n"_sj;
    out += prefix + "*\tパーツタイプ = \""_sj + GetPartsTypeName(view->GetViewType()) + "\"\r\n";
    return view->DumpWithNames(prefix + "*\t", out, nameOf);
}

// A part with its own controller is the root. An inner part asks its owner, and other parts climb
// their parents. The result is null when the chain ends without a root, so callers must test it.
CGUIComponent* CGUIComponent::GetLayerRoot()
{
    if (owningController_ != nullptr) {
        return this;
    }
    if (owner_ != nullptr) {
        return owner_->GetLayerRoot();
    }
    if (registry_ == nullptr) {
        return nullptr;
    }
    // Bounded by the number of parts: the links never form a cycle, but a
    // walk that met one again must still end.
    std::unordered_set<const CGUIComponent*> seen{this};
    std::shared_ptr<CGUIComponent> part = GetParent();
    while (part && seen.insert(part.get()).second) {
        if (part->owningController_ != nullptr) {
            return part.get();
        }
        part = part->GetParent();
    }
    return nullptr;
}

std::shared_ptr<CGUIComponent> CGUIComponent::GetParent() const
{
    if (registry_ == nullptr || model_.parentNumber < 1) {
        return nullptr;
    }
    return registry_->FindComponent(model_.parentNumber);
}

// The lookup of GetParent without shared ownership: the pointer is good only while something else
// keeps the parent alive.
CGUIComponent* CGUIComponent::PeekParent() const
{
    if (registry_ == nullptr || model_.parentNumber < 1) {
        return nullptr;
    }
    return registry_->PeekComponent(model_.parentNumber);
}

bool CGUIComponent::WouldCycle(CGUIComponent& child)
{
    // The child counts as visited from the start, so finding it among this part's ancestors is a
    // cycle. Hanging 3 under 5 while 5 lies under 3 walks 5, then 3, and stops. Hanging a part
    // under itself stops at the first step.
    std::unordered_set<const CGUIComponent*> visited{&child};
    std::string path = Format("子 %d"_sj, child.GetNumber());
    // Needs the part to be held by a shared_ptr already, so linking children cannot be done from
    // the constructor.
    std::shared_ptr<CGUIComponent> self = shared_from_this();
    for (std::shared_ptr<CGUIComponent> part = self; part; part = part->GetParent()) {
        path += Format(" -> %d", part->GetNumber());
        if (!visited.insert(part.get()).second) {
            path += " 親"_sj;
            services_->ShowNotice("パーツの親子関係に循環が発生しました。\n"_sj + path);
            return true;
        }
    }
    return false;
}

// Checks the child, unhooks it from its old parent and sets its parent number. The caller must
// then put the number into its own list, at the place it wants; until that is done only half of
// the link stands.
bool CGUIComponent::AdoptChild(int32_t child)
{
    if (child < 1) {
        services_->ShowProgramError(Format("無効なパーツ番号【 %d 】です\n"_sj, child));
        return false;
    }
    if (registry_ == nullptr) {
        return false;
    }
    // A number without a part gets one here, so a child can be linked before anything else has
    // made it.
    std::shared_ptr<CGUIComponent> x = registry_->GetOrCreateComponent(child);
    if (!x || x->IsLayerRoot() || WouldCycle(*x)) {
        return false;
    }
    // The root has to be found before parentNumber is overwritten below, since the child reaches
    // it through that number.
    CGUIComponent* root = x->GetLayerRoot();
    if (root != nullptr && root == GetLayerRoot()) {
        root->GetOwningController()->DropFocus(*x);
    }
    if (auto parent = x->GetParent()) {
        // Also runs when the child is already under this part. That is why AddChild moves an
        // existing child to the end instead of listing it twice.
        EraseNumber(parent->model_.children, child);
    }
    x->model_.parentNumber = number_;
    return true;
}

void CGUIComponent::AddChild(int32_t child)
{
    if (AdoptChild(child)) {
        model_.children.push_back(child);
    }
}

// The index refers to the list without the child. With children 4, 5, 6, inserting 4 at 1 gives 5,
// 4, 6, and at 2 gives 5, 6, 4. A negative index means the front, and one past the end appends.
void CGUIComponent::InsertChild(int32_t index, int32_t child)
{
    if (!AdoptChild(child)) {
        return;
    }
    auto& list = model_.children;
    if (index >= static_cast<int32_t>(list.size())) {
        list.push_back(child);
        return;
    }
    // Catches a number still listed here although the child's own link named another parent. The
    // list may shrink by this, so the position is bounded again afterwards.
    EraseNumber(list, child);
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), child);
}

// The child goes to the end of the layer root's list and is left without a parent only when there
// is no root. On the root itself nothing happens, as its children are already where they would be
// sent.
void CGUIComponent::DetachChild(int32_t child)
{
    auto& list = model_.children;
    if (IsLayerRoot() || std::find(list.begin(), list.end(), child) == list.end()) {
        return;
    }
    CGUIComponent* root = GetLayerRoot();
    if (auto x = registry_ != nullptr ? registry_->FindComponent(child) : nullptr) {
        x->model_.parentNumber = root != nullptr ? root->number_ : 0;
    }
    if (root != nullptr) {
        root->model_.children.push_back(child);
    }
    EraseNumber(list, child);
}

void CGUIComponent::DetachAllChildren()
{
    // A copy, because DetachChild erases from the list being walked.
    const std::vector<int32_t> children = model_.children;
    for (int32_t n : children) {
        DetachChild(n);
    }
}

// A part directly under the root already is moved to the end of the root's list.
void CGUIComponent::MoveToLayerRoot()
{
    auto parent = GetParent();
    if (IsLayerRoot() || !parent) {
        return;
    }
    CGUIComponent* root = GetLayerRoot();
    EraseNumber(parent->model_.children, number_);
    if (root != nullptr) {
        root->model_.children.push_back(number_);
        model_.parentNumber = root->number_;
    } else {
        model_.parentNumber = 0;
    }
}

void CGUIComponent::RevalidateChildren(int32_t depth)
{
    std::vector<int32_t> old;
    // The list is emptied and rebuilt through AdoptChild, which repeats the cycle test and sets
    // each parent link; refused children drop out and the rest keep their order. Listed twice, as
    // in 7, 8, 7, a number stays once at its later place: 8, 7.
    old.swap(model_.children);
    for (int32_t n : old) {
        // FindComponent comes first because AdoptChild would create a missing part instead of
        // dropping its number.
        if (registry_ != nullptr && registry_->FindComponent(n) && AdoptChild(n)) {
            model_.children.push_back(n);
        }
    }
    if (depth < kMaxPartsDepth) {
        ForEachChild([depth](CGUIComponent& child) { child.RevalidateChildren(depth + 1); });
    }
}

void CGUIComponent::RemoveFromParent()
{
    // The children are handed to the layer root while this part can still reach it through its
    // parent.
    DetachAllChildren();
    if (auto parent = GetParent()) {
        EraseNumber(parent->model_.children, number_);
    }
}

int32_t CGUIComponent::IndexOfChild(int32_t number) const
{
    const auto& list = model_.children;
    auto it = std::find(list.begin(), list.end(), number);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// Follows owners, not parents, so an inner part gives the number of the control around it and a
// part without an owner gives its own.
int32_t CGUIComponent::GetOutermostOwnerNumber() const
{
    const CGUIComponent* at = this;
    std::unordered_set<const CGUIComponent*> seen{at};
    while (at->owner_ != nullptr && seen.insert(at->owner_).second) {
        at = at->owner_;
    }
    return at->number_;
}

// Searches depth first with each part before its children, so of several focused parts the first
// in child order is returned. Once one is found, the remaining children are passed over.
std::shared_ptr<CGUIComponent> CGUIComponent::FindFocused()
{
    std::unordered_set<const CGUIComponent*> seen;
    std::function<std::shared_ptr<CGUIComponent>(CGUIComponent&, int32_t)> find =
        [&](CGUIComponent& part, int32_t depth) -> std::shared_ptr<CGUIComponent> {
        if (!seen.insert(&part).second) {
            return nullptr;
        }
        if (CGUIView* view = part.view_; view != nullptr && view->IsFocused()) {
            return part.shared_from_this();
        }
        std::shared_ptr<CGUIComponent> found;
        if (depth < kMaxPartsDepth) {
            part.ForEachChild([&](CGUIComponent& child) {
                if (!found) {
                    found = find(child, depth + 1);
                }
            });
        }
        return found;
    };
    return find(*this, 0);
}

void CGUIComponent::ClearFocusRecursive()
{
    std::unordered_set<const CGUIComponent*> seen;
    std::function<void(CGUIComponent&, int32_t)> clear = [&](CGUIComponent& part, int32_t depth) {
        if (!seen.insert(&part).second) {
            return;
        }
        if (CGUIView* view = part.view_) {
            view->SetFocus(false);
        }
        if (depth < kMaxPartsDepth) {
            part.ForEachChild([&](CGUIComponent& child) { clear(child, depth + 1); });
        }
    };
    clear(*this, 0);
}

std::string CGUIComponent::GetSoundEffectName(int32_t index) const
{
    return index >= 0 && index < 4 ? model_.soundNames[index] : std::string();
}

void CGUIComponent::SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    int32_t(&clip)[4] = model_.clip;
    // Setting the rectangle already stored changes nothing, so it does not switch on a clip that
    // is off.
    if (clip[0] != x || clip[1] != y || clip[2] != width || clip[3] != height) {
        model_.clipOn = true;
        clip[0] = x;
        clip[1] = y;
        clip[2] = width;
        clip[3] = height;
    }
}

// Adds the Z of all ancestors to the part's own: 5 under 10 under 100 gives 115. CollectSortKeys
// reaches the same value from above, so the two sums must stay alike.
int32_t CGUIComponent::GetGlobalZ() const
{
    // Wrapping, not undefined, when a deep tree of large Z values overflows.
    uint32_t z = static_cast<uint32_t>(model_.z);
    std::unordered_set<const CGUIComponent*> seen{this};
    for (auto part = GetParent(); part && seen.insert(part.get()).second; part = part->GetParent()) {
        z += static_cast<uint32_t>(part->model_.z);
    }
    return static_cast<int32_t>(z);
}

bool CGUIComponent::IsAlphaClipperInSubtree(int32_t depth) const
{
    if (registry_ == nullptr) {
        return false;
    }
    // A part without a positive number cannot be registered as a clipper, but its children may be,
    // so the walk goes on below it.
    if (number_ > 0 && registry_->AlphaClippers().IsRegistered(number_)) {
        return true;
    }
    bool found = false;
    if (depth < kMaxPartsDepth) {
        ForEachChild(
            [&](CGUIComponent& child) { found = found || child.IsAlphaClipperInSubtree(depth + 1); });
    }
    return found;
}

}  // namespace partsengine

namespace partsengine {

namespace {

// Takes the display scale out of a screen side: 1920 at scale 1.5 gives 1280.
float ScaledSide(int32_t side)
{
    return static_cast<float>(side) / GetPartsDisplayScale();
}

}  // namespace

void SPartsSortKey::Update()
{
    if (part == nullptr) {
        return;
    }
    globalZ = part->GetGlobalZ();
    UpdateScreenPosition();
}

// Reads the part without a test, so part must be set; Update checks that first. It also projects
// with centre 0, 0, unlike GetScreenPos, which uses the state's centre.
void SPartsSortKey::UpdateScreenPosition()
{
    const SPartsDrawState& state = part->GetDrawState();
    float x = 0, y = 0;
    ProjectToScreen(x, y, 0, 0, state.transform.matrix, state.GetProjection());
    const float scale = GetPartsDisplayScale();
    if (scale != 1.0f) {
        x /= scale;
        y /= scale;
    }
    screenX = SaturateToInt(x);
    screenY = SaturateToInt(y);
}

// Higher Z sorts later, then lower on the screen, then further right. Keys alike in all three tie,
// so only a stable sort keeps them in tree order.
bool SPartsSortKey::operator<(const SPartsSortKey& other) const
{
    if (globalZ != other.globalZ) {
        return globalZ < other.globalZ;
    }
    if (screenY != other.screenY) {
        return screenY < other.screenY;
    }
    return screenX < other.screenX;
}

// As a rate, the model stores a share of the screen: 320 on a screen 1280 wide is kept as 0.25.
// GetPosX multiplies by the current width, so the part keeps its relative place when the screen
// changes.
void CGUIComponent::SetPos(float x, float y)
{
    if (model_.positionAsRate) {
        // Before the screen is known there is nothing to be a rate of: store 0.
        const float w = ScaledSide(GetPartsScreenWidth());
        const float h = ScaledSide(GetPartsScreenHeight());
        x = w > 0 ? x / w : 0;
        y = h > 0 ? y / h : 0;
    }
    model_.posX = x;
    model_.posY = y;
}

float CGUIComponent::GetPosX() const
{
    return model_.positionAsRate ? model_.posX * ScaledSide(GetPartsScreenWidth()) : model_.posX;
}

float CGUIComponent::GetPosY() const
{
    return model_.positionAsRate ? model_.posY * ScaledSide(GetPartsScreenHeight()) : model_.posY;
}

// Uses the draw state of the last Update, so a position changed since then does not show yet.
void CGUIComponent::GetScreenPos(float& x, float& y) const
{
    x = 0;
    y = 0;
    ProjectToScreen(x, y, drawState_.transform.centreX, drawState_.transform.centreY,
                    drawState_.transform.matrix, drawState_.GetProjection());
    const float scale = GetPartsDisplayScale();
    x /= scale;
    y /= scale;
}

float CGUIComponent::GetScreenX() const
{
    float x = 0, y = 0;
    GetScreenPos(x, y);
    return x;
}

float CGUIComponent::GetScreenY() const
{
    float x = 0, y = 0;
    GetScreenPos(x, y);
    return y;
}

void CGUIComponent::TickFade(int32_t elapsed)
{
    // The cursor test belongs to the linked part's view; a part without a
    // linked part that exists is fully shown.
    auto linked = model_.followsOnCursor != 0 && registry_ != nullptr
                      ? registry_->FindComponent(model_.followsOnCursor)
                      : nullptr;
    if (!linked) {
        model_.alphaRate = 1.0f;
        return;
    }
    // With a duration of 500 and 100 elapsed the step is 0.2, so a full fade takes about five such
    // frames. A duration of 0 or less switches at once.
    const float step =
        fadeDuration_ > 0 ? static_cast<float>(elapsed) / static_cast<float>(fadeDuration_) : 1.0f;
    CGUIView* view = linked->view_;
    const bool onCursor = view != nullptr && view->IsOnCursor();
    model_.alphaRate = std::clamp(model_.alphaRate + (onCursor ? step : -step), 0.0f, 1.0f);
}

void CGUIComponent::RefreshLinks()
{
    // A link to no part, a missing part or a part of another type reads as
    // no scroll, fully shown and checked.
    auto linked = [this](int32_t number) -> std::shared_ptr<CGUIComponent> {
        return number != 0 && registry_ != nullptr ? registry_->FindComponent(number) : nullptr;
    };
    auto position = [&](int32_t number) {
        int32_t value = 0;
        float rate = 0;
        const auto part = linked(number);
        return part && part->GetScrollValue(value, rate) ? value : 0;
    };
    scrollX_ = position(model_.followsScrollX);
    scrollY_ = position(model_.followsScrollY);
    scrollAlpha_ = 1.0f;
    if (const auto bar = linked(model_.followsScrollAlpha)) {
        int32_t value = 0;
        float rate = 0;
        if (bar->GetScrollValue(value, rate)) {
            // NaN would pass into the alpha product in Update, so it is read as 0 here.
            scrollAlpha_ = std::isnan(rate) ? 0.0f : rate;
        }
    }
    checkBoxShown_ = true;
    if (const auto box = linked(model_.followsCheckBox)) {
        bool checked = false;
        CGUIView* view = box->view_;
        if (view != nullptr && view->GetCheckState(checked)) {
            checkBoxShown_ = checked;
        }
    }
}

// The steps depend on each other: fades and links first, then the anchored move, then the draw
// state made from them, then the view, and the children last, since they inherit the finished
// state. dx and dy are the growth of the parent panel or form since its last recorded size.
void CGUIComponent::Update(int32_t elapsed, int32_t spedUpElapsed, const SPartsDrawState& parent, int32_t dx,
                           int32_t dy, int32_t depth)
{
    if (model_.updateLock >= 2) {
        return;
    }
    // Lock 1 lets this one update through and then becomes 2; from 2 on, the part and everything
    // below it stand still.
    if (model_.updateLock == 1) {
        model_.updateLock = 2;
    }
    TickFade(model_.speedUpEnabled ? spedUpElapsed : elapsed);
    if (model_.followsMessageWindowShown) {
        messageWindowShown_ = parent.messageWindowShown;
    }
    if (model_.followsMessageWindowEffect) {
        messageWindowColourFactor_ = parent.messageWindowColourFactor;
        messageWindowAlphaFactor_ = parent.messageWindowAlphaFactor;
    }
    RefreshLinks();
    const float scrollX = static_cast<float>(scrollX_), scrollY = static_cast<float>(scrollY_);
    const float scrollAlpha = scrollAlpha_;
    const bool checkBoxShown = checkBoxShown_;

    const bool top = model_.anchor[0], bottom = model_.anchor[1], left = model_.anchor[2],
               right = model_.anchor[3];
    // When the parent grows by 40, a part anchored only on the right moves by 40. Anchored on both
    // sides it stays in place, and the 40 goes to its view further down. Without a right anchor it
    // does neither. The vertical direction works alike with top and bottom.
    const bool movesX = dx != 0 && !left && right;
    const bool movesY = dy != 0 && !top && bottom;
    if (movesX) {
        // Goes through GetPosX and SetPos, so a position stored as a rate is moved by the same
        // distance.
        SetPos(GetPosX() + static_cast<float>(dx), GetPosY());
    }
    if (movesY) {
        SetPos(GetPosX(), GetPosY() + static_cast<float>(dy));
    }

    SPartsDrawParameters p;
    p.x = GetPosX() - scrollX + layoutOffsetX_ + programOffsetX_;
    p.y = GetPosY() - scrollY + layoutOffsetY_ + programOffsetY_;
    p.scaleX = model_.scaleX;
    p.scaleY = model_.scaleY;
    p.displayArea = {model_.displayArea[0], model_.displayArea[1], model_.displayArea[2],
                     model_.displayArea[3]};
    p.rotationX = model_.rotation[0];
    p.rotationY = model_.rotation[1];
    p.rotationZ = model_.rotation[2];
    p.originX = model_.originX;
    p.originY = model_.originY;
    p.originMode = model_.originMode;
    p.flipX = model_.flipHorizontal ? 1 : 0;
    p.flipY = model_.flipVertical ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        // The draw state has no subtraction of its own, so subtracting is done by adding negative
        // values.
        p.add[i] = model_.subtractMode ? -model_.add[i] : model_.add[i];
        p.multiply[i] =
            model_.followsMessageWindowEffect
                ? SaturateToInt(static_cast<float>(model_.multiply[i]) * messageWindowColourFactor_)
                : model_.multiply[i];
    }
    p.drawFilter = model_.drawFilter;
    p.textureFiltering = model_.textureFiltering;
    p.textureAddressing = model_.textureAddressing;
    const float alphaFactor = model_.followsMessageWindowEffect ? messageWindowAlphaFactor_ : 1.0f;
    // The factors multiply: alpha 200 with the fade at 0.5 and the scroll rate at 0.5 gives 50.
    p.alpha = SaturateToInt(static_cast<float>(model_.alpha) * model_.alphaRate * scrollAlpha * alphaFactor);
    p.visible = model_.shown && model_.shownInEditor &&
                (!model_.followsMessageWindowShown || messageWindowShown_) && checkBoxShown;
    if (model_.alphaClipper != 0 && registry_ != nullptr) {
        auto clipper = registry_->FindComponent(model_.alphaClipper);
        // A clipper hidden in the editor is passed over, so the part does not take it as its own.
        if (clipper && clipper->model_.shownInEditor) {
            p.alphaClipper = clipper;
        }
    }

    // Made in place: assigning the parent's state over last frame's keeps the
    // shared holders both carry (the projection) without counting them again.
    SPartsDrawState& state = drawState_;
    state = parent;
    state.Combine(p);
    // Placed after Combine, so this drops the part's own alpha clipper along with the inherited
    // clips. The part's own clip rectangle is applied only further down and still counts.
    if (!keepClip_) {
        state.ClearClip();
    }
    if (model_.updateGazePoint || model_.clipOn) {
        float ox = 0, oy = 0;
        ProjectToScreen(ox, oy, state.transform.centreX, state.transform.centreY, state.transform.matrix,
                        state.GetProjection());
        const float scale = GetPartsDisplayScale();
        if (model_.updateGazePoint) {
            // The position was projected with the inherited centre above, so moving the centre
            // here affects the view and the children but not the clip rectangle below.
            state.transform.centreX = ox / scale;
            state.transform.centreY = oy / scale;
        }
        if (model_.clipOn) {
            const float sx = state.transform.scaleX, sy = state.transform.scaleY;
            // The rectangle is relative to the part and follows its scale. With clip x 10, scale
            // 2, ox 150 and display scale 1.5, the screen x is (10 x 2 + 150 / 1.5) x 1.5 = 180.
            state.IntersectClip(
                common::CRect(SaturateToInt((static_cast<float>(model_.clip[0]) * sx + ox / scale) * scale),
                              SaturateToInt((static_cast<float>(model_.clip[1]) * sy + oy / scale) * scale),
                              SaturateToInt(static_cast<float>(model_.clip[2]) * sx * scale),
                              SaturateToInt(static_cast<float>(model_.clip[3]) * sy * scale)));
        }
    }

    CGUIView* view = view_;
    if (view != nullptr) {
        view->Update(model_.speedUpEnabled ? spedUpElapsed : elapsed, drawState_, right && !movesX ? dx : 0,
                     bottom && !movesY ? dy : 0);
    }
    // A panel or form hands its own growth to its children.
    int32_t childDx = 0, childDy = 0;
    if (view != nullptr && IsPanelOrFormViewType(view->GetViewType())) {
        // Measured after the view's own update, which may have resized it: recorded 300 and now
        // 340 passes 40 on. StoreSize then takes 340 as the new base, so the same growth is not
        // passed again next frame.
        childDx = view->GetWidth(1) - recordedWidth_;
        childDy = view->GetHeight(1) - recordedHeight_;
        StoreSize();
    }
    if (depth < kMaxPartsDepth && registry_ != nullptr && !model_.children.empty()) {
        CPartsRegistry::CWalk walk(*registry_);
        ForEachChildInPlace([&](CGUIComponent& child) {
            // Both times are handed down unchanged, because each child chooses by its own
            // speedUpEnabled.
            child.Update(elapsed, spedUpElapsed, drawState_, childDx, childDy, depth + 1);
        });
    }
}

void CGUIComponent::CollectSortKeys(std::vector<SPartsSortKey*>& out)
{
    CollectSortKeys(out, GetGlobalZ());
}

// Fills keys that live inside the parts, so the collected pointers are good only as long as the
// parts. Z is summed on the way down instead of climbing from each part. The screen position is
// not filled here and must be updated before keys with equal Z are compared.
void CGUIComponent::CollectSortKeys(std::vector<SPartsSortKey*>& out, int32_t globalZ, int32_t depth)
{
    if (depth >= kMaxPartsDepth) {
        return;
    }
    ForEachChildInPlace([&](CGUIComponent& child) {
        SPartsSortKey& key = child.sortKey_;
        key.part = &child;
        key.globalZ =
            static_cast<int32_t>(static_cast<uint32_t>(globalZ) + static_cast<uint32_t>(child.model_.z));
        const CGUIModel& model = child.model_;
        key.drawn = model.shown && model.shownInEditor && model.alpha != 0;
        // A part that is not drawn still gets a key, with no view in it, and its children are
        // collected all the same.
        key.view = key.drawn ? child.view_ : nullptr;
        out.push_back(&key);
        child.CollectSortKeys(out, key.globalZ, depth + 1);
    });
}

// Lists each part before its own children and leaves out the part it is called on.
void CGUIComponent::CollectNumbers(std::vector<int32_t>& out, int32_t depth) const
{
    if (depth >= kMaxPartsDepth) {
        return;
    }
    ForEachChild([&](CGUIComponent& child) {
        out.push_back(child.GetNumber());
        child.CollectNumbers(out, depth + 1);
    });
}

}  // namespace partsengine
