#include "parts/core/gui_controller.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/parts_registry.h"
#include "parts/core/projection.h"

namespace partsengine {

namespace {

void CollectNumbers(CGUIComponent& part, std::vector<int32_t>& out, int32_t depth = 0)
{
    if (depth >= kMaxPartsDepth) {
        return;
    }
    part.ForEachChild([&](CGUIComponent& child) {
        out.push_back(child.GetNumber());
        CollectNumbers(child, out, depth + 1);
    });
}

}  // namespace

CGUIController::CGUIController(CPartsRegistry& registry, int32_t auxiliaryNumber, int32_t rootNumber)
    : registry_(&registry)
{
    root_ = registry.GetOrCreateComponent(rootNumber);
    auxiliary_ = registry.GetOrCreateComponent(auxiliaryNumber);
    for (const auto& part : {root_, auxiliary_}) {
        if (part) {
            part->SetOwningController(this);
            part->SetSystemLock(true);
        }
    }
    input_ = std::make_unique<CGUIInputController>(auxiliary_);
}

CGUIController::~CGUIController()
{
    Destroy();
}

int32_t CGUIController::GetRootNumber() const
{
    return root_ ? root_->GetNumber() : 0;
}

int32_t CGUIController::GetAuxiliaryNumber() const
{
    return auxiliary_ ? auxiliary_->GetNumber() : 0;
}

void CGUIController::ClearFocusFlags()
{
    for (const auto* part : {&root_, &auxiliary_}) {
        if (*part) {
            (*part)->ClearFocusRecursive();
        }
    }
}

void CGUIController::StartInput()
{
    ClearFocusFlags();
    if (input_ && !input_->IsStarted()) {
        input_->Reset();
        input_->Start();
    }
}

void CGUIController::StopInput()
{
    if (input_) {
        input_->Stop();
        input_->Reset();
    }
}

void CGUIController::DropFocus(CGUIComponent& part)
{
    // The part's focus goes with the move: it loses it here, once, and the
    // tracking neither sends that again nor gives the focus back to it.
    if (focused_.lock().get() == &part) {
        focused_.reset();
    }
    if (CGUIView* view = part.GetView(); view != nullptr && view->IsFocused()) {
        part.ClearFocusRecursive();
        part.SendLostFocus();
    }
}

void CGUIController::ForgetPart(CGUIComponent& part)
{
    // A part being destroyed sends nothing any more.
    if (focused_.lock().get() == &part) {
        focused_.reset();
    }
}

void CGUIController::TrackFocus()
{
    std::shared_ptr<CGUIComponent> now = root_ ? root_->FindFocused() : nullptr;
    std::shared_ptr<CGUIComponent> before = focused_.lock();
    if (now == before) {
        return;
    }
    // Remembered first: a hook below that moves or deletes either part finds
    // the layer already pointing where the focus is.
    focused_ = now;
    if (before) {
        before->SendLostFocus();
    }
    if (now) {
        now->SendFocus();
    }
}

void CGUIController::Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown,
                            float colourFactor, float alphaFactor)
{
    Update(elapsed, spedUpElapsed, messageWindowShown, colourFactor, alphaFactor, false, std::string());
}

void CGUIController::Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown,
                            float colourFactor, float alphaFactor, bool active, const std::string& clickSound)
{
    sortedKeys_.clear();
    if (!root_) {
        return;
    }
    root_->CollectSortKeys(sortedKeys_);
    // Parts mostly keep their order from frame to frame. Keys already strictly
    // ascending are their only sorted order, so the sort is skipped then;
    // with equal keys it runs, and ties stay where the sort puts them. The
    // screen places only part equal Z: when Z alone rises strictly the order
    // is settled without projecting every part.
    const bool zAscending = std::adjacent_find(sortedKeys_.begin(), sortedKeys_.end(),
                                               [](const SPartsSortKey* a, const SPartsSortKey* b) {
                                                   return a->globalZ >= b->globalZ;
                                               }) == sortedKeys_.end();
    if (!zAscending) {
        SortByScreenPosition();
    }
    if (active && input_) {
        if (auxiliary_) {
            auxiliary_->Model().soundNames[3] = clickSound;
        }
        input_->Update(elapsed, sortedKeys_);
    }
    TrackFocus();
    UpdateDrawStates(elapsed, spedUpElapsed, messageWindowShown, colourFactor, alphaFactor);
    QueueSortedParts();
}

void CGUIController::SortByScreenPosition()
{
    // The keys sit in their parts, scattered over the heap, and a sort through
    // the pointers stalls on nearly every comparison. The sort runs over copies
    // of the keys side by side instead. It compares the same values in the same
    // sequence as a sort of the pointers would, so it makes the same moves and
    // equal keys land where they always have.
    sortRecords_.clear();
    sortRecords_.reserve(sortedKeys_.size());
    for (size_t i = 0; i < sortedKeys_.size(); ++i) {
        SPartsSortKey* key = sortedKeys_[i];
        key->UpdateScreenPosition();
        sortRecords_.push_back({key->globalZ, key->screenY, key->screenX, static_cast<uint32_t>(i)});
    }
    // As SPartsSortKey's own order.
    const auto before = [](const SortRecord& a, const SortRecord& b) {
        return std::tie(a.globalZ, a.screenY, a.screenX) < std::tie(b.globalZ, b.screenY, b.screenX);
    };
    const bool ascending = std::adjacent_find(sortRecords_.begin(), sortRecords_.end(),
                                              [&](const SortRecord& a, const SortRecord& b) {
                                                  return !before(a, b);
                                              }) == sortRecords_.end();
    if (ascending) {
        return;
    }
    std::sort(sortRecords_.begin(), sortRecords_.end(), before);
    // The collected order is kept in the scratch list while the pointers go back in sorted order.
    unsortedKeys_.assign(sortedKeys_.begin(), sortedKeys_.end());
    for (size_t i = 0; i < sortRecords_.size(); ++i) {
        sortedKeys_[i] = unsortedKeys_[sortRecords_[i].index];
    }
}

void CGUIController::QueueSortedParts()
{
    // A part's own hidden flags or alpha 0 drop only its sprites; what it
    // hands down acts through the draw states.
    // Both walks ask for what they read a few places ahead: the keys sit in
    // their parts and the views and low-level parts beside them, scattered
    // over the heap, and each fetched in its turn stalled the walk.
    constexpr size_t kAhead = 8;
    drawList_.clear();
    const size_t keys = sortedKeys_.size();
    for (size_t i = 0; i < keys; ++i) {
        if (i + kAhead < keys) {
            __builtin_prefetch(sortedKeys_[i + kAhead]);
        }
        if (i + kAhead / 2 < keys) {
            const SPartsSortKey* ahead = sortedKeys_[i + kAhead / 2];
            if (ahead->drawn && ahead->view != nullptr) {
                __builtin_prefetch(ahead->view);
            }
        }
        const SPartsSortKey* key = sortedKeys_[i];
        if (key->drawn && key->view != nullptr) {
            key->view->CollectSprites(drawList_, true);
        }
    }
    const size_t count = drawList_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            // A plain part's low-level object spans a few lines, its slots last.
            const char* bytes = reinterpret_cast<const char*>(drawList_[i + kAhead]);
            for (size_t at = 0; at < 5 * 64; at += 64) {
                __builtin_prefetch(bytes + at);
            }
        }
        drawList_[i]->QueueStateSprites();
    }
    drawList_.clear();
}

void CGUIController::UpdateDrawStates(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown,
                                      float colourFactor, float alphaFactor)
{
    if (!root_) {
        return;
    }
    // A copy made afresh each frame would have every part's state let go of
    // last frame's and count the new one; it is made again only when the
    // root's projection differs in any bit.
    const CProjection& projection = root_->Model().projection;
    if (!rootProjection_ || !rootProjection_->IdenticalTo(projection)) {
        rootProjection_ = std::make_shared<const CProjection>(projection);
    }
    SPartsDrawState state;
    state.projection = rootProjection_;
    state.messageWindowShown = messageWindowShown;
    state.messageWindowColourFactor = colourFactor;
    state.messageWindowAlphaFactor = alphaFactor;
    root_->Model().scaleX = GetPartsDisplayScale();
    root_->Model().scaleY = GetPartsDisplayScale();
    root_->Update(elapsed, spedUpElapsed, state, 0, 0);
}

void CGUIController::Destroy()
{
    if (registry_ == nullptr) {
        return;
    }
    std::vector<int32_t> numbers;
    if (root_) {
        CollectNumbers(*root_, numbers);
    }
    registry_->RemoveNumbers(numbers);
    for (auto* part : {&root_, &auxiliary_}) {
        if (*part && (*part)->GetOwningController() == this) {
            const int32_t number = (*part)->GetNumber();
            (*part)->SetOwningController(nullptr);
            part->reset();
            registry_->Remove(number);
        }
    }
    focused_.reset();
    sortedKeys_.clear();
    input_.reset();
    registry_ = nullptr;
}

}  // namespace partsengine
