/*
 * Connects cached motion data to a model's skeleton. A slot holds one motion and answers for its
 * tracks and colour keys. A skeleton is built from poly data into loaded_, and Adopt moves it into
 * skeleton_ before the bones are read or posed. loaded_ is the hand-over point between the loading
 * thread and the main thread, so both touch it under mutex_. Posing finds the motion through
 * MotionDataOf, wraps it in a short-lived adapter and lets CSkeleton move its bones.
 */
#include "engine3d/scene/model_skeleton.h"

#include "engine3d/models/poly_data.h"
#include "engine3d/models/skeleton_sources.h"

namespace lumboengine {

bool CModelMotionSlot::SetMotion(const std::string& folder, const std::string& motion,
                                 CResourceManager& resources)
{
    return slot_.SetMotion(resources, folder, motion);
}

int32_t CModelMotionSlot::GetTrackCount() const
{
    return slot_.motion ? static_cast<int32_t>(slot_.motion->tracks.size()) : 0;
}

int32_t CModelMotionSlot::FindTrack(const std::string& name) const
{
    return slot_.motion ? slot_.motion->FindTrack(name) : -1;
}

// An empty slot gives a default-constructed SMotionColours, so callers need no separate check for
// a missing motion.
SMotionColours CModelMotionSlot::GetColours(float frame) const
{
    SMotionColours colours;
    if (const CMotionData* motion = slot_.motion.Get()) {
        colours.multiply = InterpolateMulColorKeys(motion->objectMulColor, frame);
        colours.add = InterpolateColorKeys(motion->objectAddColor, frame);
        colours.alpha = InterpolateScalarKeys(motion->objectAlpha, frame);
    }
    return colours;
}

const CMotionData* MotionDataOf(const IMotionSlot* slot)
{
    // The cast gives null for a null pointer as well as for another slot type, so callers test one
    // result for all these cases.
    const auto* model = dynamic_cast<const CModelMotionSlot*>(slot);
    return model != nullptr ? model->GetMotion() : nullptr;
}

void CModelSkeleton::Empty()
{
    std::lock_guard lock(mutex_);
    // A finished load that nobody has taken in yet is dropped too; otherwise the next Adopt would
    // bring it back after the skeleton was emptied.
    loaded_.reset();
    skeleton_ = CSkeleton();
}

bool CModelSkeleton::Load(CResourceCacheEntry& polyData, CResourceManager&)
{
    const auto* poly = dynamic_cast<const CPolyData*>(&polyData);
    if (poly == nullptr) {
        return false;
    }
    const SSkeletonModel model = MakeSkeletonModel(*poly);
    CSkeleton skeleton;
    // The build, bone file included, runs before the lock is taken, so a main-thread call waits
    // for the move below at most.
    const bool loaded = skeleton.Load(&model, files_);
    std::lock_guard lock(mutex_);
    loaded_ = std::move(skeleton);
    return loaded;
}

void CModelSkeleton::Adopt() const
{
    std::lock_guard lock(mutex_);
    if (loaded_) {
        skeleton_ = std::move(*loaded_);
        // A moved-from optional still counts as holding a value. Without the reset the next call
        // would move the emptied skeleton over the good one.
        loaded_.reset();
    }
}

const CSkeleton& CModelSkeleton::Skeleton() const
{
    Adopt();
    return skeleton_;
}

CSkeleton* CModelSkeleton::GetModelSkeleton()
{
    Adopt();
    return &skeleton_;
}

void CModelSkeleton::ResetBones()
{
    Adopt();
    skeleton_.ResetOffsets();
}

const std::vector<math3d::SMatrix44>& CModelSkeleton::GetBoneMatrices() const
{
    Adopt();
    return skeleton_.boneMatrices;
}

int32_t CModelSkeleton::GetBoneCount() const
{
    Adopt();
    return static_cast<int32_t>(skeleton_.bones.size());
}

void CModelSkeleton::ApplyMotion(IMotionSlot& slot, float frame, int32_t elapsedMs)
{
    const CMotionData* motion = MotionDataOf(&slot);
    if (motion == nullptr) {
        return;
    }
    Adopt();
    const CMotionDataSkeletonMotion posed(*motion);
    skeleton_.ApplyMotion(frame, &posed, static_cast<float>(elapsedMs));
}

void CModelSkeleton::ApplyBlendedMotion(IMotionSlot& slot, float frame, IMotionSlot& next, float nextFrame,
                                        float weight)
{
    const CMotionData* first = MotionDataOf(&slot);
    const CMotionData* second = MotionDataOf(&next);
    // A blend needs both motions; with one missing the pose stays as it was, even though the other
    // could be applied.
    if (first == nullptr || second == nullptr) {
        return;
    }
    Adopt();
    const CMotionDataSkeletonMotion a(*first);
    const CMotionDataSkeletonMotion b(*second);
    skeleton_.ApplyBlend(frame, &a, &b, nextFrame, weight);
}

bool CModelSkeleton::GetBoneRotation(int32_t bone, math3d::SQuaternion& rotation) const
{
    // GetBoneCount adopts a waiting load first, so the index is checked against the same skeleton
    // that is read below.
    if (bone < 0 || bone >= GetBoneCount()) {
        return false;
    }
    rotation = skeleton_.bones[static_cast<size_t>(bone)].rotation;
    return true;
}

std::vector<SSkeletonLink> CModelSkeleton::GetLinks() const
{
    // A link's second point is kept in the bone file beside its offset.
    Adopt();
    std::vector<SSkeletonLink> links;
    links.reserve(skeleton_.links.size());
    for (const SBoneLink& link : skeleton_.links) {
        SSkeletonLink out;
        out.shape = link.type;
        out.p = link.offset;
        out.q = {link.extra[0], link.extra[1], link.extra[2]};
        out.radius = link.radius;
        out.bone = link.bone;
        out.bones = link.bones;
        links.push_back(std::move(out));
    }
    return links;
}

}  // namespace lumboengine
