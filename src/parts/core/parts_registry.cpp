/*
 * Keeps a scene's parts in numbered slots, grouped into buckets made on demand, and handles
 * finding, making, removing, saving and loading them. Dividing a number by the bucket size picks
 * the bucket and the remainder is the slot: 12345 goes to bucket 1, slot 2345. A bucket calls back
 * into its registry whenever a part is made or removed, because the observer, the layer stack, the
 * layer numbers and the walk count live there. Removal during a walk empties the slot at once, but
 * the registry holds the part until the last walk ends.
 */
#include "parts/core/parts_registry.h"

#include "base/file_image.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller.h"
#include "parts/core/parts_services.h"

namespace partsengine {

CPartsList::CPartsList(int32_t index, CPartsRegistry& registry)
    : base_(index * kPartsPerBucket), registry_(registry)
{
}

std::shared_ptr<CGUIComponent> CPartsList::Find(int32_t number) const
{
    if (!Holds(number) || static_cast<size_t>(number - base_) >= slots_.size()) {
        return nullptr;
    }
    return slots_[static_cast<size_t>(number - base_)];
}

std::shared_ptr<CGUIComponent> CPartsList::GetOrCreate(int32_t number)
{
    if (number < 1 || !Holds(number)) {
        return nullptr;
    }
    // The slots grow to the highest number made, so a bucket holding a few
    // parts (a layer's root, one far-off number) stays small and quick to walk.
    const auto slot = static_cast<size_t>(number - base_);
    if (slot < slots_.size() && slots_[slot]) {
        return slots_[slot];
    }
    // Keep our own reference: the adopting layer may touch the slot.
    std::shared_ptr<CGUIComponent> made =
        std::make_shared<CGUIComponent>(number, &registry_, &registry_.Services(), nullptr);
    if (slot >= slots_.size()) {
        slots_.resize(slot + 1);
    }
    // The slot is filled before the observer and the stack get the part, so a lookup of this
    // number during adoption finds it instead of making a second one.
    slots_[slot] = made;
    if (registry_.observer_ != nullptr) {
        made->Subject().AddObserver(registry_.observer_);
    }
    registry_.layerNumbers_.Use(number);
    if (registry_.stack_ != nullptr) {
        registry_.stack_->AttachToActiveRoot(*made);
    }
    return made;
}

bool CPartsList::Remove(int32_t number)
{
    if (!Holds(number)) {
        return false;
    }
    const auto slot = static_cast<size_t>(number - base_);
    if (slot >= slots_.size() || !slots_[slot]) {
        return false;
    }
    // This reference keeps the part alive while it leaves its parent and its slot is emptied.
    std::shared_ptr<CGUIComponent> part = slots_[slot];
    part->RemoveFromParent();
    slots_[slot].reset();
    if (registry_.walks_ > 0) {
        registry_.removedInWalk_.push_back(std::move(part));
    }
    // Lets go before the number is freed, so a part that nobody else holds is destroyed while its
    // number is still taken. After the move above, the pointer is already empty.
    part.reset();
    registry_.layerNumbers_.Free(number);
    return true;
}

CPartsRegistry::CPartsRegistry(CPartsServices* services)
    : services_(services != nullptr ? services : &DefaultPartsServices())
{
}

CPartsRegistry::~CPartsRegistry()
{
    // Done here rather than left to the members' destructors, because removing a part still uses
    // the layer numbers and the list of parts removed in a walk.
    Clear();
}

CPartsRegistry::CWalk::~CWalk()
{
    // Walks may nest; only the outermost one releases the parts. The count is already 0 by then,
    // so a removal made by a dying part takes effect directly.
    if (--registry_.walks_ == 0 && !registry_.removedInWalk_.empty()) {
        // Taken out first: a part's destructor may remove more.
        std::vector<std::shared_ptr<CGUIComponent>> removed;
        removed.swap(registry_.removedInWalk_);
    }
}

CPartsList* CPartsRegistry::GetOrCreatePartsList(int32_t number)
{
    if (number < 1) {
        return nullptr;
    }
    const int32_t index = number / kPartsPerBucket;
    // Calls tend to ask for neighbouring numbers, so the last bucket is tried before the map. The
    // pointer stays good because buckets are held by unique_ptr and dropped only in Clear.
    if (lastBucket_ != nullptr && lastIndex_ == index) {
        return lastBucket_;
    }
    auto& bucket = buckets_[index];
    if (!bucket) {
        bucket = std::make_unique<CPartsList>(index, *this);
    }
    lastIndex_ = index;
    lastBucket_ = bucket.get();
    return lastBucket_;
}

CPartsList* CPartsRegistry::FindPartsList(int32_t number) const
{
    if (number < 1) {
        return nullptr;
    }
    const int32_t index = number / kPartsPerBucket;
    if (lastBucket_ != nullptr && lastIndex_ == index) {
        return lastBucket_;
    }
    // A const lookup leaves the remembered bucket as it was.
    auto it = buckets_.find(index);
    return it == buckets_.end() ? nullptr : it->second.get();
}

std::shared_ptr<CGUIComponent> CPartsRegistry::GetOrCreateComponent(int32_t number)
{
    CPartsList* list = GetOrCreatePartsList(number);
    return list != nullptr ? list->GetOrCreate(number) : nullptr;
}

std::shared_ptr<CGUIComponent> CPartsRegistry::FindComponent(int32_t number) const
{
    const CPartsList* list = FindPartsList(number);
    return list != nullptr ? list->Find(number) : nullptr;
}

CGUIComponent* CPartsRegistry::PeekInAnyBucket(int32_t number) const
{
    const CPartsList* list = FindPartsList(number);
    return list != nullptr ? list->Peek(number) : nullptr;
}

bool CPartsRegistry::CreateComponent(int32_t number)
{
    // Also true when the part already existed; false only for numbers below 1.
    return GetOrCreateComponent(number) != nullptr;
}

bool CPartsRegistry::HasSystemLock(int32_t number) const
{
    auto part = FindComponent(number);
    return part && part->HasSystemLock();
}

bool CPartsRegistry::Remove(int32_t number)
{
    CPartsList* list = FindPartsList(number);
    return list != nullptr && list->Remove(number);
}

void CPartsRegistry::RemoveNumbers(const std::vector<int32_t>& numbers)
{
    for (int32_t n : numbers) {
        Remove(n);
    }
}

void CPartsRegistry::Clear()
{
    for (bool roots : {false, true}) {
        for (auto& [index, bucket] : buckets_) {
            for (size_t slot = 0; slot < bucket->slots_.size(); ++slot) {
                const auto& part = bucket->slots_[slot];
                // The first pass takes the parts that are not layer roots, the second the roots.
                if (part && part->IsLayerRoot() == roots) {
                    bucket->Remove(bucket->base_ + static_cast<int32_t>(slot));
                }
            }
        }
    }
    buckets_.clear();
    lastIndex_ = -1;
    // The remembered pointer would dangle once the buckets are gone.
    lastBucket_ = nullptr;
}

void CPartsRegistry::CollectUsedNumbers(std::vector<int32_t>& out) const
{
    // Appends to the list in ascending order without emptying it first.
    for (const auto& [index, bucket] : buckets_) {
        for (size_t slot = 0; slot < bucket->slots_.size(); ++slot) {
            if (bucket->slots_[slot]) {
                out.push_back(bucket->base_ + static_cast<int32_t>(slot));
            }
        }
    }
}

void CPartsRegistry::ForEachComponent(const std::function<void(CGUIComponent&)>& f) const
{
    for (const auto& [index, bucket] : buckets_) {
        // The size is read again at each step and the slot reached by index, since the callback
        // may make parts and so grow this vector. The copied pointer keeps the visited part alive
        // even if the callback removes it.
        for (size_t slot = 0; slot < bucket->slots_.size(); ++slot) {
            std::shared_ptr<CGUIComponent> part = bucket->slots_[slot];
            if (part) {
                f(*part);
            }
        }
    }
}

bool CPartsRegistry::Save(fileimage::CFileImageMaker& maker, const PartsSaveFilter& keep) const
{
    if (!alphaClippers_.Save(maker)) {
        return false;
    }
    std::vector<int32_t> numbers;
    CollectUsedNumbers(numbers);
    // The count covers the parts left out too. With parts 1, 2 and 10001 and a filter that refuses
    // 2, the stream holds 3, then 1, 1 and its data, then 0, then 1, 10001 and its data.
    maker.WriteInt(static_cast<int32_t>(numbers.size()));
    for (int32_t number : numbers) {
        std::shared_ptr<CGUIComponent> part = FindComponent(number);
        const bool kept = part && (!keep || keep(*part));
        maker.WriteInt(kept ? 1 : 0);
        if (!kept) {
            continue;
        }
        maker.WriteInt(number);
        if (!part->Save(maker)) {
            return false;
        }
    }
    return true;
}

bool CPartsRegistry::Load(int32_t version, fileimage::CFileImageAnalyser& in)
{
    // The old parts go before anything is read, so a failed load leaves the registry empty or
    // partly filled.
    Clear();
    if (!alphaClippers_.Load(in)) {
        return false;
    }
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    // Every entry takes at least its kept flag.
    if (count > 0 && static_cast<size_t>(count) > in.GetRemaining() / 4) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t kept = 0;
        if (!in.ReadInt(kept)) {
            return false;
        }
        if (kept == 0) {
            continue;
        }
        int32_t number = 0;
        if (!in.ReadInt(number)) {
            return false;
        }
        // Gives nothing for a number below 1, which ends the load.
        std::shared_ptr<CGUIComponent> part = GetOrCreateComponent(number);
        if (!part || !part->Load(version, in)) {
            return false;
        }
    }
    // Runs only once every part has been read, so that a part can reach others that came later in
    // the stream.
    ForEachComponent([](CGUIComponent& part) { part.FinishLoad(); });
    return true;
}

}  // namespace partsengine
