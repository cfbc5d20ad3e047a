/*
 * Keeps a scene's instances in numbered slots and runs their step for a frame. An instance's
 * number is its slot index, so an emptied slot stays as a null pointer until Add fills it, and
 * code that walks the slots must test for null. The threaded flag is handed to an instance when it
 * is made; SetThreaded also passes a change on to the instances already there.
 */
#include "engine3d/scene/instance_list.h"

#include <algorithm>
#include <limits>

namespace lumboengine {

namespace {

// Elapsed time times the scene's time scale, held within the int range.
int32_t ScaleElapsed(int32_t elapsedMs, int32_t timeScale)
{
    // Multiplied in 64 bits, since the int product can overflow: 100000 ms at scale 30000 gives
    // 3000000000, held at 2147483647.
    const int64_t product = static_cast<int64_t>(elapsedMs) * timeScale;
    return static_cast<int32_t>(std::clamp<int64_t>(product, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

CInstanceList::CInstanceList(IInstanceServices& services, thread::CWorkerQueueThread* jobs)
    : services_(services), jobs_(jobs)
{
}

CInstanceList::~CInstanceList()
{
    // Newest first, so that each instance's clear waits for its own jobs.
    while (!slots_.empty()) {
        slots_.pop_back();
    }
}

int32_t CInstanceList::Add(ICollisionWorld* collision)
{
    // Filling the first gap leaves other numbers unchanged: with slots 0 and 2 in use, the new
    // instance becomes 1.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            slots_[i] = MakeInstance(collision);
            return static_cast<int32_t>(i);
        }
    }
    slots_.push_back(MakeInstance(collision));
    return static_cast<int32_t>(slots_.size() - 1);
}

std::shared_ptr<CInstance> CInstanceList::MakeInstance(ICollisionWorld* collision)
{
    return std::make_shared<CInstance>(this, collision, services_, jobs_, threaded_);
}

std::shared_ptr<CInstance> CInstanceList::Get(int32_t number) const
{
    if (number < 0 || static_cast<size_t>(number) >= slots_.size()) {
        return {};
    }
    return slots_[static_cast<size_t>(number)];
}

void CInstanceList::SetThreaded(bool threaded)
{
    threaded_ = threaded;
    for (const std::shared_ptr<CInstance>& instance : slots_) {
        if (instance) {
            instance->SetThreaded(threaded);
        }
    }
}

bool CInstanceList::IsLoading() const
{
    for (const std::shared_ptr<CInstance>& instance : slots_) {
        if (instance && instance->IsLoading()) {
            return true;
        }
    }
    return false;
}

bool CInstanceList::UpdateAll(int32_t elapsedMs, int32_t timeScale)
{
    for (const std::shared_ptr<CInstance>& instance : slots_) {
        if (!instance) {
            continue;
        }
        instance->GetSkeleton().ResetBones();
        // An instance that is not time scaled moves by the real elapsed time, whatever the scene's
        // scale.
        const int32_t delta = instance->timeScaled ? ScaleElapsed(elapsedMs, timeScale) : elapsedMs;
        instance->AdvancePlayStates(delta);
        instance->PoseSkeleton(delta);
    }
    return true;
}

}  // namespace lumboengine
