/*
 * Poses a bone hierarchy from motion keys and lets bones marked as swinging follow gravity, drag
 * and collisions instead. Load checks the parents, sorts the bones so that parents come first and
 * reads the settings beside the model. ApplyMotion copies keys to the other bones, steps the
 * swinging ones and only then rebuilds the matrices, so the simulation works on the world matrices
 * of the previous update. The solver changes joint rotations alone; their effect shows after
 * UpdateMatrices. ApplyBlend bypasses all this and hands boneMatrices straight to the motion.
 */
#include "engine3d/models/skeleton.h"

#include <algorithm>
#include <cmath>

#include "base/file.h"
#include "base/path_text.h"
#include "engine3d/core/geometry3d.h"

namespace lumboengine {

namespace {

using math3d::SMatrix44;
using math3d::SQuaternion;
using math3d::SVector3;

SVector3 Add(const SVector3& a, const SVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

SVector3 Sub(const SVector3& a, const SVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

SVector3 Scale(const SVector3& a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}

float Dot(const SVector3& a, const SVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SVector3 Cross(const SVector3& a, const SVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const SVector3& a)
{
    return std::sqrt(Dot(a, a));
}

SVector3 Normalized(SVector3 a)
{
    return a.Normalize();
}

// The translation row as a point: divided by element (3, 3) unless that is 0 or 1.
SVector3 PointOf(const SMatrix44& m)
{
    const float w = m(3, 3);
    const SVector3 t = TranslationOf(m);
    return w == 0.0f || w == 1.0f ? t : Scale(t, 1.0f / w);
}

// Hamilton product, a on the left.
SQuaternion Multiply(const SQuaternion& a, const SQuaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Limits given the wrong way round still give one of them, never undefined behaviour.
float ClampAngle(float angle, float low, float high)
{
    return angle < low ? low : (angle > high ? high : angle);
}

class CDiskBoneFileReader : public IBoneFileReader {
public:
    bool Read(const std::string& path, std::vector<uint8_t>& bytes) override
    {
        // Cleared first, so a missing file does not leave the bytes of an earlier read behind.
        bytes.clear();
        return filesystem::FileExists(path) && filesystem::ReadFileToVector(path, bytes);
    }
};

}  // namespace

IBoneFileReader& DiskBoneFileReader()
{
    // Made at the first call and shared by all callers; the reference stays valid until the
    // program ends.
    static CDiskBoneFileReader reader;
    return reader;
}

void CSkeleton::Clear()
{
    posed = false;
    boneFilePath.clear();
    links.clear();
    hasSwingBones = false;
    hierarchyOrder.clear();
    bones.clear();
    boneMatrices.clear();
}

// A null model, a parent index out of range or a loop of parents gives false with no bones. A
// model without bones succeeds before boneFilePath is set. A missing or empty bone file is no
// error: the bones keep their default settings.
bool CSkeleton::Load(const SSkeletonModel* model, IBoneFileReader& files)
{
    Clear();
    if (model == nullptr) {
        return false;
    }
    const std::vector<int32_t>& parents = model->parents;
    const auto count = static_cast<int32_t>(parents.size());
    if (count == 0) {
        return true;
    }
    // Depth of every bone, each found once so that a long chain costs its
    // length and not its square: a walk up stops at the first bone whose depth
    // is known and hands depths down the bones it passed. A walk that meets a
    // bone of its own path has come back to itself.
    constexpr int32_t kUnknown = -1;
    constexpr int32_t kOnPath = -2;
    std::vector<int32_t> depth(parents.size(), kUnknown);
    std::vector<int32_t> path;
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = i;
        while (at != -1 && depth[static_cast<size_t>(at)] == kUnknown) {
            depth[static_cast<size_t>(at)] = kOnPath;
            path.push_back(at);
            at = parents[static_cast<size_t>(at)];
            // Checked before the index is used in the next loop test; -1 is the only negative
            // parent allowed and marks a root.
            if (at < -1 || at >= count) {
                return false;
            }
        }
        // Parents {1, 0} end here: bone 0 leads to 1 and back to 0, which is still marked as on
        // the path.
        if (at != -1 && depth[static_cast<size_t>(at)] == kOnPath) {
            return false;
        }
        // Starting from -1 gives a root depth 0. With parents {1, 2, -1} the walk from bone 0
        // passes 0, 1 and 2, and going back hands out depth 0 to bone 2, 1 to bone 1 and 2 to bone
        // 0.
        int32_t below = at == -1 ? -1 : depth[static_cast<size_t>(at)];
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            depth[static_cast<size_t>(*it)] = ++below;
        }
        path.clear();
    }
    bones.resize(parents.size());
    for (int32_t i = 0; i < count; ++i) {
        bones[static_cast<size_t>(i)].index = i;
        bones[static_cast<size_t>(i)].parent = parents[static_cast<size_t>(i)];
        hierarchyOrder.push_back(i);
    }
    // Sorting by depth puts a parent before its children, as UpdateMatrices needs. Being stable,
    // it keeps bones of equal depth in index order.
    std::stable_sort(hierarchyOrder.begin(), hierarchyOrder.end(), [&depth](int32_t a, int32_t b) {
        return depth[static_cast<size_t>(a)] < depth[static_cast<size_t>(b)];
    });
    for (SSkeletonBone& bone : bones) {
        bone.previousWorldPosition = TranslationOf(bone.world);
    }

    boneFilePath = common::ChangeExtension(model->path, ".bone");
    std::vector<uint8_t> bytes;
    if (!files.Read(boneFilePath, bytes) || bytes.empty()) {
        return true;
    }
    SBoneFileData data;
    const bool read = ReadBoneFile(bytes.data(), bytes.size(), bones.size(), data);
    // Done before the result is checked, so whatever settings and links a failing file yielded are
    // kept although Load returns false.
    for (size_t i = 0; i < data.settings.size(); ++i) {
        bones[i].settings = data.settings[i];
    }
    links = std::move(data.links);
    if (!read) {
        return false;
    }
    hasSwingBones = std::any_of(bones.begin(), bones.end(),
                                [](const SSkeletonBone& bone) { return bone.settings.swing; });
    return true;
}

void CSkeleton::ResetOffsets()
{
    for (SSkeletonBone& bone : bones) {
        bone.offset = {};
        bone.scale = {1.0f, 1.0f, 1.0f};
    }
}

// Each world matrix is scale, rotation, position, offset, then the parent's world matrix. The
// parent matrix includes its own scale, so children inherit it.
void CSkeleton::UpdateMatrices()
{
    for (int32_t index : hierarchyOrder) {
        SSkeletonBone& bone = bones[static_cast<size_t>(index)];
        SMatrix44 world = SMatrix44::Multiply(SMatrix44::Scaling(bone.scale.x, bone.scale.y, bone.scale.z),
                                              bone.rotation.ToMatrix());
        world = SMatrix44::Multiply(
            world, SMatrix44::Translation(bone.position.x, bone.position.y, bone.position.z));
        // Applied after the rotation, so the offset runs along the parent's axes: position (1, 0,
        // 0) with offset (0, 2, 0) puts the bone at (1, 2, 0) in the parent's space.
        world =
            SMatrix44::Multiply(world, SMatrix44::Translation(bone.offset.x, bone.offset.y, bone.offset.z));
        if (bone.parent != -1) {
            // Already computed in this pass, because hierarchyOrder lists parents first.
            world = SMatrix44::Multiply(world, bones[static_cast<size_t>(bone.parent)].world);
        }
        bone.world = world;
    }
    boneMatrices.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        boneMatrices[i] = bones[i].world;
    }
}

// Gives swinging bones their starting pose too, as StepSwingBones does not copy keys to them
// later. It succeeds once until Clear; a pose of the wrong size leaves posed false, so the next
// call tries again.
void CSkeleton::TakeFirstPose(const ISkeletonMotion* motion)
{
    if (posed) {
        return;
    }
    const std::vector<SSkeletonKey> pose =
        motion != nullptr ? motion->GetPose(0.0f) : std::vector<SSkeletonKey>{};
    if (pose.size() != bones.size()) {
        return;
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].rotation = pose[i].rotation;
        bones[i].position = pose[i].position;
    }
    posed = true;
}

void CSkeleton::ApplyMotion(float frame, const ISkeletonMotion* motion, float milliseconds)
{
    TakeFirstPose(motion);
    if (motion != nullptr) {
        StepSwingBones(milliseconds * 0.001f, motion->GetPose(frame));
    }
    // Runs even without a motion, so changed offsets and scales still take effect.
    UpdateMatrices();
}

void CSkeleton::ApplyBlend(float frameA, const ISkeletonMotion* motionA, const ISkeletonMotion* motionB,
                           float frameB, float weight)
{
    TakeFirstPose(motionA);
    if (motionA != nullptr && motionB != nullptr) {
        // Only boneMatrices is handed over: the bones' world matrices do not follow the blend, and
        // swinging bones are not stepped.
        motionA->ComputeBlendedBoneMatrices(frameA, *motionB, frameB, weight, boneMatrices);
    }
}

// Order matters here: forces give velocities, velocities give targets for the solver, collisions
// correct the result, and only then are the velocities measured again and the positions
// remembered.
void CSkeleton::StepSwingBones(float dt, const std::vector<SSkeletonKey>& pose)
{
    // A pose of another size is ignored as a whole. The copy comes before the time check, so a
    // step of 0 still moves the bones that follow the motion.
    if (pose.size() == bones.size()) {
        for (size_t i = 0; i < bones.size(); ++i) {
            if (!bones[i].settings.swing) {
                bones[i].rotation = pose[i].rotation;
                bones[i].position = pose[i].position;
            }
        }
    }
    // The velocities are distances over dt: a step without time would make
    // them infinite or NaN, and they would stay so.
    if (!hasSwingBones || !(dt > 0.0f)) {
        return;
    }
    for (SSkeletonBone& bone : bones) {
        const SBoneSettings& s = bone.settings;
        bone.force = {};
        bone.force = Add(bone.force, Scale({0.0f, kSwingGravity, 0.0f}, s.mass));
        bone.force = Sub(bone.force, Scale(bone.velocity, s.drag));
        // Zero mass gives no acceleration instead of a division by zero. With mass 2, drag 1 and a
        // velocity of -4 along y, drag adds a force of 4 and so an acceleration of 2 against the
        // fall.
        bone.acceleration = s.mass == 0.0f ? SVector3{} : Scale(bone.force, 1.0f / s.mass);
        bone.velocity = Add(bone.velocity, Scale(bone.acceleration, dt));
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].settings.swing) {
            SolveBoneChainIk(*this, static_cast<int32_t>(i), Scale(bones[i].velocity, dt));
        }
    }
    CollideLinks();
    for (SSkeletonBone& bone : bones) {
        if (bone.settings.swing) {
            // Replaces the integrated velocity with the distance between the last two remembered
            // placements: 0.5 units at a dt of 0.02 give 25 per second. Limits and collisions
            // thereby slow the bone.
            bone.velocity = Scale(Sub(TranslationOf(bone.world), bone.previousWorldPosition), 1.0f / dt);
            if (bone.collided) {
                bone.velocity = Scale(bone.velocity, bone.settings.damping);
            }
        }
    }
    // Must follow the velocity loop, which would otherwise measure a distance of 0. The solver
    // also starts its targets from these positions.
    for (SSkeletonBone& bone : bones) {
        bone.previousWorldPosition = TranslationOf(bone.world);
    }
}

void CSkeleton::CollideLinks()
{
    for (SSkeletonBone& bone : bones) {
        bone.collided = false;
    }
    // A link whose bone lies outside the table stays in the file but has no
    // matrix to place its sphere with.
    const auto collides = [this](const SBoneLink& link) {
        return link.type == 0 && link.bone >= 0 && static_cast<size_t>(link.bone) < bones.size();
    };
    // Only neighbours in the link table are tested: three links give the pairs 0-1 and 1-2.
    // Writing j + 1 on the left avoids the wrap that size() - 1 would have on an empty table.
    for (size_t j = 0; j + 1 < links.size(); ++j) {
        const SBoneLink& first = links[j];
        const SBoneLink& second = links[j + 1];
        if (!collides(first) || !collides(second)) {
            continue;
        }
        SSkeletonBone& a = bones[static_cast<size_t>(first.bone)];
        SSkeletonBone& b = bones[static_cast<size_t>(second.bone)];
        const SVector3 d = Sub(first.offset.Transform(a.world), second.offset.Transform(b.world));
        const float distance = Length(d);
        const float reach = first.radius + second.radius;
        // Spheres that just touch collide with a push of 0. The negated test also skips a NaN
        // distance.
        if (!(distance <= reach)) {
            continue;
        }
        a.collided = true;
        b.collided = true;
        // Points from the second sphere to the first, as long as the overlap: radii 1 and 1.5 at
        // distance 2 overlap by 0.5, so d is scaled by 0.25. Coinciding centres have no direction
        // and get no push, yet both bones stay marked as collided.
        const SVector3 push = distance == 0.0f ? SVector3{} : Scale(d, (reach - distance) / distance);
        // Only the chain of the first bone is turned; if that bone does not swing, the solver
        // returns at once.
        SolveBoneChainIk(*this, first.bone, push);
    }
}

bool CSkeleton::Save() const
{
    SBoneFileData data;
    data.settings.reserve(bones.size());
    for (const SSkeletonBone& bone : bones) {
        data.settings.push_back(bone.settings);
    }
    // Links that CollideLinks skips are written back as well, so saving does not drop them.
    data.links = links;
    const std::vector<uint8_t> bytes = WriteBoneFile(data);
    return filesystem::WriteFileFromMemory(boneFilePath, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Turns the swinging ancestors of a bone so that it heads for its remembered position plus the
// displacement. The bone's own rotation is untouched, and a bone that does not swing or has an
// index out of range is ignored.
void SolveBoneChainIk(CSkeleton& skeleton, int32_t bone, const SVector3& displacement)
{
    std::vector<SSkeletonBone>& bones = skeleton.bones;
    if (bone < 0 || static_cast<size_t>(bone) >= bones.size() ||
        !bones[static_cast<size_t>(bone)].settings.swing) {
        return;
    }
    const SSkeletonBone& moved = bones[static_cast<size_t>(bone)];
    const SVector3 target = Add(moved.previousWorldPosition, displacement);
    // The world matrices are not recomputed inside the step, so the effector
    // stays where the last update put it.
    const SVector3 effector = TranslationOf(moved.world);
    const auto reached = [&] { return Length(Sub(effector, target)) <= kSwingSolveTolerance; };
    for (int32_t pass = 0; pass < kSwingSolvePasses; ++pass) {
        if (reached()) {
            return;
        }
        // Climbs from the parent and stops at the first ancestor that does not swing, which
        // anchors the chain and keeps the rotation from its motion.
        for (int32_t g = moved.parent; g != -1 && bones[static_cast<size_t>(g)].settings.swing;
             g = bones[static_cast<size_t>(g)].parent) {
            SSkeletonBone& joint = bones[static_cast<size_t>(g)];
            const SVector3 pivot = PointOf(joint.world);
            const SMatrix44 inverse = joint.world.Inverse();
            const SVector3 e = Normalized(Normalized(Sub(effector, pivot)).Transform(inverse));
            const SVector3 t = Normalized(Normalized(Sub(target, pivot)).Transform(inverse));
            // For unit vectors this is twice the cosine of half the angle between them, which
            // gives the quaternion without trigonometry. At 90 degrees the dot product is 0 and s
            // about 1.414, so w and the length of the axis part both come to about 0.707.
            const float s = std::sqrt(2.0f * Dot(e, t) + 2.0f);
            // Opposite directions (or rounding just past them) give no rotation.
            if (s > 0.0f) {
                const SVector3 axis = Scale(Cross(e, t), 1.0f / s);
                const SQuaternion turned =
                    Multiply(joint.rotation, SQuaternion(axis.x, axis.y, axis.z, s / 2.0f));
                const SVector3 angles = turned.ToEulerDegrees();
                const SBoneSettings& limits = joint.settings;
                // Limits apply to each Euler angle separately, in degrees: with limits of -30 and
                // 30, an angle of 45 becomes 30. Clamping in every pass keeps repeated turns from
                // building up past them.
                joint.rotation = SQuaternion::FromEulerDegrees(
                    {ClampAngle(angles.x, limits.minAngles.x, limits.maxAngles.x),
                     ClampAngle(angles.y, limits.minAngles.y, limits.maxAngles.y),
                     ClampAngle(angles.z, limits.minAngles.z, limits.maxAngles.z)});
            }
            if (reached()) {
                break;
            }
        }
    }
}

}  // namespace lumboengine
