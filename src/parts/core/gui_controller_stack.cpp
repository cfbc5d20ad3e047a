/*
 * Holds a base layer and an ordered list of further layers over one parts registry, and passes
 * frame updates, input starts and stops, saving and loading on to them. New layers come from
 * MakeLayer, and the stack is itself the hook through which the registry hangs new parts under the
 * active layer's root. The active layer is a plain pointer to a layer owned elsewhere in the
 * stack, so code that destroys a layer must also repoint or clear it. Layers remove their parts
 * through the registry when they are destroyed, so the registry has to outlive them. Loading reads
 * the blocks in exactly the order saving writes them.
 */
#include "parts/core/gui_controller_stack.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "base/debug_output.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_model.h"

namespace partsengine {

namespace {

// Lists a parent before its children and leaves out the part it was called with. The depth limit
// ends the recursion even if the links form a loop.
void CollectValueA(CGUIComponent& part, std::vector<int32_t>& out, int32_t depth = 0)
{
    if (depth >= kMaxPartsDepth) {
        return;
    }
    part.ForEachChild([&](CGUIComponent& child) {
        out.push_back(child.Model().valueA);
        CollectValueA(child, out, depth + 1);
    });
}

}  // namespace

// The hook is set last, once the base layer has its own two parts.
CGUIControllerStack::CGUIControllerStack(CPartsServices* services) : registry_(services)
{
    const int32_t root = registry_.LayerNumbers().Allocate();
    const int32_t auxiliary = registry_.LayerNumbers().Allocate();
    base_ = MakeLayer(auxiliary, root);
    registry_.SetStack(this);
}

CGUIControllerStack::~CGUIControllerStack()
{
    // Done explicitly so that the layers go while the registry member is still alive, whatever
    // order the members are declared in.
    Clear();
}

std::unique_ptr<CGUIController> CGUIControllerStack::MakeLayer(int32_t auxiliaryNumber, int32_t rootNumber)
{
    // The previous hook is put back afterwards, not this stack outright: during a load the hook is
    // null and has to stay null until the load ends.
    IMakeGUIComponent* attached = registry_.GetStack();
    registry_.SetStack(nullptr);
    auto layer = std::make_unique<CGUIController>(registry_, auxiliaryNumber, rootNumber);
    registry_.SetStack(attached);
    // The layer's own events (clicks on empty space, keys, the wheel) reach
    // the program through the scene's messages like its parts' events.
    if (IEventObserver* messages = registry_.GetObserver(); messages != nullptr && layer->GetInput()) {
        layer->GetInput()->Subject().AddObserver(messages);
    }
    const bool development = IsPartsDevelopmentMode();
    if (layer->GetRoot()) {
        layer->GetRoot()->Model().comment = development ? "[Ketri] レイヤルートパーツ"_sj : "";
    }
    if (layer->GetAuxiliary()) {
        layer->GetAuxiliary()->Model().comment = development ? "[Ketri] レイヤ補助パーツ"_sj : "";
    }
    return layer;
}

// Covers the list only; the base layer has no index.
CGUIController* CGUIControllerStack::GetLayer(int32_t index) const
{
    if (index < 0 || index >= GetLayerCount()) {
        return nullptr;
    }
    return layers_[static_cast<size_t>(index)].get();
}

// Gives -1 for null and for the base layer, which is not in the list.
int32_t CGUIControllerStack::IndexOf(const CGUIController* layer) const
{
    for (size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i].get() == layer) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The new layer becomes the active one. At the layer limit nothing is made and the active layer
// stays as it was.
void CGUIControllerStack::PushLayer(int32_t auxiliaryNumber, int32_t rootNumber, int32_t position)
{
    if (GetLayerCount() >= kMaxLayers) {
        return;
    }
    std::unique_ptr<CGUIController> layer = MakeLayer(auxiliaryNumber, rootNumber);
    CGUIController* made = layer.get();
    if (position < 0) {
        // A negative position means just above the active layer: with three layers and index 0
        // active, the new one gets index 1. In an empty list the active index is -1, so the
        // position becomes 0.
        position = GetActiveIndex() + 1;
    }
    if (position < GetLayerCount()) {
        layers_.insert(layers_.begin() + position, std::move(layer));
    } else {
        layers_.push_back(std::move(layer));
    }
    // BeginInput reached only the layers that existed then, so a layer pushed while input is
    // running has to be started here.
    if (inputStartCount_ > 0) {
        made->StartInput();
    }
    active_ = made;
}

void CGUIControllerStack::PushLayerAfter(int32_t auxiliaryNumber, int32_t rootNumber, int32_t afterRootNumber)
{
    // If no layer has that root, -1 stays and PushLayer places the new layer above the active one.
    int32_t position = -1;
    for (size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i]->GetRootNumber() == afterRootNumber) {
            position = static_cast<int32_t>(i) + 1;
            break;
        }
    }
    PushLayer(auxiliaryNumber, rootNumber, position);
}

// Returns the new root's number, or -1 when no layer was made.
int32_t CGUIControllerStack::PushNewLayerAfter(int32_t afterRootNumber)
{
    const int32_t auxiliary = registry_.LayerNumbers().Allocate();
    const int32_t root = registry_.LayerNumbers().Allocate();
    // The limit is checked here too because PushLayer gives up silently; without this the caller
    // would get the root number of a layer that does not exist.
    if (auxiliary < 0 || root < 0 || GetLayerCount() >= kMaxLayers) {
        registry_.LayerNumbers().Free(auxiliary);
        registry_.LayerNumbers().Free(root);
        return -1;
    }
    PushLayerAfter(auxiliary, root, afterRootNumber);
    return root;
}

// Destroys a layer and its parts, handing back the values of the parts under its root. The last
// layer in the list is never popped; the values then come back empty. A negative index means the
// active layer, and one past the end means the top layer.
void CGUIControllerStack::PopLayer(std::vector<int32_t>& values, int32_t index)
{
    values.clear();
    if (GetLayerCount() <= 1) {
        return;
    }
    if (index < 0) {
        index = GetActiveIndex();
    }
    index = std::min(index, GetLayerCount() - 1);
    CGUIController* layer = layers_[static_cast<size_t>(index)].get();
    // Collected first, since destroying the layer removes these parts from the registry.
    if (layer->GetRoot()) {
        CollectValueA(*layer->GetRoot(), values);
    }
    const bool wasActive = layer == active_;
    // Taken out of the list before it is destroyed, so that a lookup in the list during the
    // teardown no longer meets it.
    std::unique_ptr<CGUIController> popped = std::move(layers_[static_cast<size_t>(index)]);
    layers_.erase(layers_.begin() + index);
    popped.reset();
    if (wasActive) {
        // The layer below takes over: popping active index 2 activates 1. Popping index 0
        // activates the layer that has just slid down to 0.
        active_ = GetLayer(std::max(index - 1, 0));
    }
}

void CGUIControllerStack::PopLayerByRoot(std::vector<int32_t>& values, int32_t rootNumber)
{
    // An unknown root number leaves -1, which PopLayer reads as the active layer.
    int32_t index = -1;
    for (size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i]->GetRootNumber() == rootNumber) {
            index = static_cast<int32_t>(i);
            break;
        }
    }
    PopLayer(values, index);
}

// The position counts places in the list as it is before the move, and the layer count means the
// top. The active layer stays active wherever it lands.
void CGUIControllerStack::MoveLayer(int32_t rootNumber, int32_t position)
{
    position = std::max(std::min(position, GetLayerCount()), 0);
    int32_t from = -1;
    for (size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i]->GetRootNumber() == rootNumber) {
            from = static_cast<int32_t>(i);
            break;
        }
    }
    if (from < 0 || from == position) {
        return;
    }
    std::unique_ptr<CGUIController> layer = std::move(layers_[static_cast<size_t>(from)]);
    layers_.erase(layers_.begin() + from);
    // Removing the layer shifts those above it down by one. With A, B, C, moving A to position 2
    // inserts at 1 and gives B, A, C; moving C to 0 needs no correction and gives C, A, B.
    const int32_t to = from < position ? position - 1 : position;
    layers_.insert(layers_.begin() + to, std::move(layer));
}

// A negative index asks for the active layer and one past the end for the top layer; -1 means the
// list is empty.
int32_t CGUIControllerStack::GetRootNumberAt(int32_t index) const
{
    if (layers_.empty()) {
        return -1;
    }
    if (index < 0) {
        index = GetActiveIndex();
    }
    index = std::min(index, GetLayerCount() - 1);
    return layers_[static_cast<size_t>(index)]->GetRootNumber();
}

// The base layer is asked first, then the list from the top down.
CGUIController* CGUIControllerStack::FindLayerByRoot(int32_t rootNumber) const
{
    if (base_ && base_->GetRootNumber() == rootNumber) {
        return base_.get();
    }
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        if ((*it)->GetRootNumber() == rootNumber) {
            return it->get();
        }
    }
    return nullptr;
}

// Falls back to the top index when the active layer is the base layer or null, and so to -1 for an
// empty list.
int32_t CGUIControllerStack::GetActiveIndex() const
{
    const int32_t index = IndexOf(active_);
    return index >= 0 ? index : GetLayerCount() - 1;
}

CGUIController& CGUIControllerStack::GetTopController()
{
    // An empty list gets its first layer here, which the push also makes active, so there is a
    // layer to return.
    if (layers_.empty()) {
        const int32_t auxiliary = registry_.LayerNumbers().Allocate();
        const int32_t root = registry_.LayerNumbers().Allocate();
        PushLayer(auxiliary, root, 0);
    }
    return *layers_.back();
}

// May create a layer, so calling it can change the list.
CGUIController& CGUIControllerStack::GetActiveOrTop()
{
    return active_ != nullptr ? *active_ : GetTopController();
}

// Leaves no base layer either; the frame walks allow for that, and Save fails until there is one
// again.
void CGUIControllerStack::Clear()
{
    registry_.Clear();
    base_.reset();
    layers_.clear();
    active_ = nullptr;
}

void CGUIControllerStack::Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown,
                                 float colourFactor, float alphaFactor)
{
    // Settled before the loop because this call may push a layer, which would invalidate the
    // iteration.
    const CGUIController* active = &GetActiveOrTop();
    for (const auto& layer : layers_) {
        layer->Update(elapsed, spedUpElapsed, messageWindowShown, colourFactor, alphaFactor,
                      inputEnabled_ && layer.get() == active, clickSound_);
    }
    // The base layer comes last, so its sprites are queued after those of the listed layers.
    if (base_) {
        base_->Update(elapsed, spedUpElapsed, messageWindowShown, colourFactor, alphaFactor,
                      inputEnabled_ && base_.get() == active, clickSound_);
    }
}

// Zero elapsed time recomputes the draw states without advancing the frame, and nothing is sorted,
// queued or given input.
void CGUIControllerStack::UpdateDrawStates(bool messageWindowShown, float colourFactor, float alphaFactor)
{
    for (const auto& layer : layers_) {
        layer->UpdateDrawStates(0, 0, messageWindowShown, colourFactor, alphaFactor);
    }
    if (base_) {
        base_->UpdateDrawStates(0, 0, messageWindowShown, colourFactor, alphaFactor);
    }
}

// Not a silent query: each hit on a locked part is also reported to the debug output.
bool CGUIControllerStack::IsSystemLocked(int32_t number) const
{
    if (!registry_.HasSystemLock(number)) {
        return false;
    }
    // At two bytes a Japanese character and eleven characters for the longest number, the text
    // comes to about 90 bytes.
    char text[160];
    std::snprintf(text, sizeof text,
                  "パーツアクセスをブロックしました【%d】\n  このパーツはシステムでロックしています\n"_sj,
                  number);
    common::DebugOutput(text);
    return true;
}

std::shared_ptr<CGUIComponent> CGUIControllerStack::GetComponentUnlessLocked(int32_t number) const
{
    return IsSystemLocked(number) ? nullptr : FindComponent(number);
}

// Called by the registry for a part it makes while the hook is set. MakeLayer and Load clear the
// hook, so parts made there are not hung under the active root.
void CGUIControllerStack::AttachToActiveRoot(CGUIComponent& part)
{
    CGUIController& layer = GetActiveOrTop();
    if (layer.GetRoot()) {
        layer.GetRoot()->AddChild(part.GetNumber());
    }
}

namespace {

// LoadLayerParts reads the two numbers in this order, and the input block follows them.
void SaveLayer(fileimage::CFileImageMaker& maker, const CGUIController& layer)
{
    maker.WriteInt(layer.GetAuxiliaryNumber());
    maker.WriteInt(layer.GetRootNumber());
    if (CGUIInputController* input = layer.GetInput()) {
        input->Save(maker);
    }
}

}  // namespace

bool CGUIControllerStack::Save(fileimage::CFileImageMaker& maker, const PartsSaveFilter& keep) const
{
    maker.WriteInt(inputStartCount_);
    maker.WriteBool(inputEnabled_);
    maker.WriteString(clickSound_);
    // The parts go before the layers because loading a layer looks its two parts up in the
    // registry.
    if (!registry_.Save(maker, keep)) {
        return false;
    }
    // The active layer is stored by its root number, with 0 for none, since a pointer means
    // nothing after loading.
    maker.WriteInt(active_ != nullptr ? active_->GetRootNumber() : 0);
    if (!base_) {
        return false;
    }
    SaveLayer(maker, *base_);
    maker.WriteInt(GetLayerCount());
    for (const auto& layer : layers_) {
        SaveLayer(maker, *layer);
    }
    return true;
}

// Reads and checks one layer's numbers before MakeLayer locks the parts to it.
bool CGUIControllerStack::LoadLayerParts(fileimage::CFileImageAnalyser& in, int32_t& auxiliary, int32_t& root)
{
    if (!in.ReadInt(auxiliary) || !in.ReadInt(root)) {
        return false;
    }
    // A part can belong to one layer only, and a layer's two parts differ.
    for (int32_t number : {auxiliary, root}) {
        auto part = registry_.FindComponent(number);
        if (part && part->IsLayerRoot()) {
            return false;
        }
    }
    // A layer without parts is saved as 0 and 0, so equal numbers are refused only above zero.
    if (auxiliary > 0 && auxiliary == root) {
        return false;
    }
    // Marked as taken, so that a later Allocate does not hand them out again.
    registry_.LayerNumbers().Use(auxiliary);
    registry_.LayerNumbers().Use(root);
    return true;
}

bool CGUIControllerStack::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    Clear();
    // Restored parts get their places from the saved links; with the hook set, each would go under
    // the active root, and the first would even push a layer. LoadBlocks is separate so that every
    // early failure in it still returns here and the hook is set again.
    registry_.SetStack(nullptr);
    const bool loaded = LoadBlocks(version, in);
    registry_.SetStack(this);
    return loaded;
}

bool CGUIControllerStack::LoadBlocks(int32_t version, fileimage::CFileImageAnalyser& in)
{
    if (!in.ReadInt(inputStartCount_)) {
        return false;
    }
    // Saves below version 38 do not hold this flag, and input counts as enabled for them.
    inputEnabled_ = true;
    if (version >= 38 && !in.ReadBool(inputEnabled_)) {
        return false;
    }
    if (!in.ReadString(clickSound_) || !registry_.Load(version, in)) {
        return false;
    }
    int32_t activeRoot = 0;
    int32_t auxiliary = 0, root = 0;
    if (!in.ReadInt(activeRoot) || !LoadLayerParts(in, auxiliary, root)) {
        return false;
    }
    base_ = MakeLayer(auxiliary, root);
    if (!base_->GetInput() || !base_->GetInput()->Load(in)) {
        base_.reset();
        return false;
    }
    if (base_->GetRoot()) {
        base_->GetRoot()->RevalidateChildren();
    }
    int32_t count = 0;
    // Each layer takes at least two four-byte numbers, so 100 remaining bytes allow no more than
    // 12 layers. A damaged count is refused before any layer is made.
    if (!in.ReadInt(count) || count <= 0 || count > kMaxLayers ||
        static_cast<size_t>(count) > in.GetRemaining() / 8) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!LoadLayerParts(in, auxiliary, root)) {
            return false;
        }
        // Each push makes its layer active, so -1 puts the next one directly above it and the
        // saved order is kept.
        PushLayer(auxiliary, root, -1);
        CGUIController& top = *active_;
        if (!top.GetInput() || !top.GetInput()->Load(in)) {
            return false;
        }
        if (top.GetRoot()) {
            top.GetRoot()->RevalidateChildren();
        }
    }
    // With 0 the last layer pushed stays active. A number that matches no layer leaves null, and
    // GetActiveOrTop then uses the top layer.
    if (activeRoot != 0) {
        active_ = FindLayerByRoot(activeRoot);
    }
    // The links were revalidated layer by layer; a damaged save can still leave
    // a part under two layers' parts or a tree too deep to walk.
    return IsSoundTree();
}

// Tells whether each part is reached once only and within the depth limit. Given a part and a
// child list, it judges the tree as if that part had those children, so a change can be tried
// before it is made.
bool CGUIControllerStack::IsSoundTree(const CGUIComponent* replaced,
                                      const std::vector<int32_t>* children) const
{
    std::unordered_set<const CGUIComponent*> seen;
    // Depth first, without recursion: the tree under judgement may be anything.
    std::vector<std::pair<const CGUIComponent*, int32_t>> pending;
    // A second meeting means two parents or a loop: if parts 3 and 5 both list part 7, the second
    // one fails. Depth kMaxPartsDepth still passes, which is also the deepest level CollectValueA
    // reaches.
    const auto meet = [&](const CGUIComponent* part, int32_t depth) {
        if (depth > kMaxPartsDepth || !seen.insert(part).second) {
            return false;
        }
        pending.emplace_back(part, depth);
        return true;
    };
    std::vector<const CGUIController*> layers;
    if (base_) {
        layers.push_back(base_.get());
    }
    for (const auto& layer : layers_) {
        layers.push_back(layer.get());
    }
    // All top parts are met before any child, so a root or auxiliary part listed as someone's
    // child fails as a second meeting.
    for (const CGUIController* layer : layers) {
        for (const auto& top : {layer->GetRoot(), layer->GetAuxiliary()}) {
            if (top && !meet(top.get(), 0)) {
                return false;
            }
        }
    }
    while (!pending.empty()) {
        const auto [part, depth] = pending.back();
        pending.pop_back();
        const std::vector<int32_t>& list =
            part == replaced && children != nullptr ? *children : part->Model().children;
        for (const int32_t number : list) {
            std::shared_ptr<CGUIComponent> child = registry_.FindComponent(number);
            // A number without a component is skipped and does not make the tree unsound.
            if (child && !meet(child.get(), depth + 1)) {
                return false;
            }
        }
    }
    return true;
}

CGUIPartsView* CGUIControllerStack::GetPartsView(int32_t number)
{
    auto part = GetComponent(number);
    return part ? part->GetPartsView() : nullptr;
}

// Layers that are already running keep running, but they lose their focus too.
void CGUIControllerStack::StartAllInputControllers()
{
    if (base_) {
        base_->StartInput();
    }
    for (auto& layer : layers_) {
        layer->StartInput();
    }
}

void CGUIControllerStack::StopAllInputControllers()
{
    for (auto& layer : layers_) {
        layer->StopInput();
    }
    if (base_) {
        base_->StopInput();
    }
}

// Calls nest and are counted. A layer that is already running ignores a start, so the inputs are
// stopped first to make a nested begin start them afresh.
void CGUIControllerStack::BeginInput()
{
    if (inputStartCount_ > 0) {
        StopAllInputControllers();
    }
    StartAllInputControllers();
    ++inputStartCount_;
}

void CGUIControllerStack::EndInput()
{
    StopAllInputControllers();
    // The count still includes the begin being ended, so above 1 an outer one is open: from 2 the
    // inputs restart and the count drops to 1, from 1 they stay stopped. An unmatched end leaves
    // it at 0.
    if (inputStartCount_ > 1) {
        StartAllInputControllers();
    }
    inputStartCount_ = std::max(inputStartCount_ - 1, 0);
}

// Unlike FindLayerByRoot, this does not consider the base layer, and it searches from the bottom
// up.
int32_t CGUIControllerStack::FindLayerIndex(int32_t rootNumber) const
{
    for (size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i]->GetRootNumber() == rootNumber) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace partsengine
