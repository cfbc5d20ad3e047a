/*
 * Turns a parsed motion file and its optional definition tree into playable data, then evaluates
 * that data at a fractional frame. Loading takes over the file's tracks, resolves parent links
 * into an evaluation order, and fills colour, alpha and texture key lists sorted by frame. Pose
 * sampling and matrix blending share one path: a frame becomes a key span, the span an
 * interpolated key, and blending then walks the order so that parents are finished first. The
 * Apply functions combine per-mesh keys with a base value and push the result to each mesh. The
 * slot and skeleton classes at the end wrap a loaded motion for its users.
 */
#include "engine3d/models/motion_data.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/key_segment.h"
#include "engine3d/core/resource_manager.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

constexpr size_t kMeshKeyBuckets = 8;

// Lives at namespace scope because KeyAt returns a reference to it. Its value is a pose at the
// origin with the identity rotation.
const SMotionKey kDefaultKey{};

// An index outside the track's keys gives the default key, so a motion with no frames can still be
// sampled: SpanAt then yields index 0, which an empty key list does not hold.
const SMotionKey& KeyAt(const SMotionDataTrack& track, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < track.keys.size()
               ? track.keys[static_cast<size_t>(index)]
               : kDefaultKey;
}

// The two keys around a frame and the step between them. The frame is
// clamped before it is truncated, so huge frames stay in range; NaN
// counts as 0. Past the last key both keys are the last and the step is 0.
struct SKeySpan {
    int32_t first = 0;
    int32_t second = 0;
    float t = 0.0f;
};

// With frameCount 3, frame 1.25 gives keys 1 and 2 with step 0.25, and frame 5 gives key 2 twice
// with step 0. Only the index is clamped at the low end: frame -0.5 gives keys 0 and 1 with step
// -0.5, so a caller that wants the first key held must handle negative frames itself, as GetPose
// does.
SKeySpan SpanAt(float frame, int32_t frameCount)
{
    if (std::isnan(frame)) {
        frame = 0.0f;
    }
    // In double, whose every int32 is exact: a float of the last key may round past it.
    const double last = static_cast<double>(std::max(frameCount - 1, 0));
    SKeySpan span;
    span.first = static_cast<int32_t>(std::clamp(static_cast<double>(frame), 0.0, last));
    // The inner max keeps the limit at 0 when frameCount is 0; without it the second index would
    // become -1.
    span.second = std::min(span.first + 1, std::max(frameCount - 1, 0));
    span.t = span.first == span.second ? 0.0f : frame - static_cast<float>(span.first);
    return span;
}

math3d::SQuaternion Rotation(const SMotionKey& key)
{
    return {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
}

// Serves two purposes: moving between neighbouring keys of one track, and mixing the sampled keys
// of two motions by weight. Positions are linear and not clamped, so positions 2 and 6 give 3 at t
// 0.25 and 1 at t -0.25.
SMotionKey Interpolate(const SMotionKey& a, const SMotionKey& b, float t)
{
    SMotionKey key;
    for (int i = 0; i < 3; ++i) {
        key.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
    }
    const math3d::SQuaternion q = math3d::SQuaternion::Slerp(Rotation(a), Rotation(b), t);
    key.rotation[0] = q.x;
    key.rotation[1] = q.y;
    key.rotation[2] = q.z;
    key.rotation[3] = q.w;
    return key;
}

SMotionKey SampleTrack(const SMotionDataTrack& track, const SKeySpan& span)
{
    return Interpolate(KeyAt(track, span.first), KeyAt(track, span.second), span.t);
}

// "%d" on the name: leading blanks, a sign, digits; false without digits.
bool ParseFrameNumber(const std::string& text, int32_t& frame)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start) {
        return false;
    }
    // strtol saturates at the limits of long, which is wider than 32 bits on some platforms, so
    // the value is clamped before the cast. Text after the digits is ignored: "12abc" gives 12.
    frame = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    return true;
}

// Clearing comes first because rehash never goes below the bucket count the current elements need.
// An emptied map can therefore shrink back to about the starting size after holding many meshes.
void ResetMap(auto& map)
{
    map.clear();
    map.rehash(kMeshKeyBuckets);
    map.max_load_factor(1.0f);
}

// The sort is stable, so keys that share a frame keep the order in which they were read. Two entry
// names can parse to the same number, for example "5" and "05".
void SortByFrame(auto& keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.frame < b.frame; });
}

// A null array still makes a key, with all components 0. Only three components are read from the
// array, so a keeps its default of 0 in either case.
SColorKey ColorKeyFrom(int32_t frame, IEXArrayReader* array)
{
    SColorKey key;
    key.frame = frame;
    key.type = 1;
    if (array != nullptr) {
        key.r = array->GetFloat(0, 0.0f);
        key.g = array->GetFloat(1, 0.0f);
        key.b = array->GetFloat(2, 0.0f);
    }
    return key;
}

// Calls read (mesh name, name in the tree) for each value entry of the sub-tree.
template <class Read>
void ForEachMeshEntry(const common::CEXTreeReader& child, const char* name, Read read)
{
    const common::CEXTreeReader tree(child.FindEntry(name));
    if (tree.Get() == nullptr) {
        return;
    }
    const int32_t count = tree.Get()->GetValueEntryCount();
    for (int32_t i = 0; i < count; ++i) {
        read(tree, tree.GetValueEntryName(i));
    }
}

}  // namespace

CMotionData::CMotionData(std::string name, CResourceCacheBase* cache)
    : CResourceCacheObject(std::move(name), cache)
{
    ClearAdditionalData();
}

void CMotionData::ClearAdditionalData()
{
    objectMulColor.clear();
    objectAddColor.clear();
    objectAlpha.clear();
    ResetMap(meshMulColor);
    ResetMap(meshAddColor);
    ResetMap(meshAlpha);
    ResetMap(meshTexture);
}

// Everything is emptied before the file is read, so a failed load leaves a motion with no tracks,
// no frames and no keys rather than the previous contents.
bool CMotionData::Load(const uint8_t* data, size_t size, IEXTreeReader* definition)
{
    tracks.clear();
    order.clear();
    frameCount = 0;
    ClearAdditionalData();

    CMotFile file;
    if (!file.Read(data, size)) {
        return false;
    }
    frameCount = file.frameCount;
    tracks.reserve(file.tracks.size());
    for (SMotionTrack& source : file.tracks) {
        SMotionDataTrack track;
        track.name = std::move(source.name);
        track.boneId = source.boneId;
        track.parentId = source.parentId;
        // Names and keys are moved out of the local file object, which is discarded afterwards.
        // The track's scale is not carried over because the reader has already multiplied it into
        // the positions.
        track.keys = std::move(source.keys);
        tracks.push_back(std::move(track));
    }
    // Must follow the copying of all tracks, since a parent may be stored after its child and is
    // found by searching the whole list.
    ResolveParents();
    // A broken additional definition has been reported; the motion still plays.
    ReadAdditionalData(definition);
    return true;
}

bool CMotionData::ReloadAdditionalData(IEXTreeReader* definition)
{
    ClearAdditionalData();
    return ReadAdditionalData(definition);
}

// Works in two passes: the first turns parent bone ids into track indexes, the second breaks
// cycles and builds the order. For bone ids 5, 7, 5, a track 1 with parent id 5 gets track 0,
// while a track 0 with parent id 5 gets track 2 because it may not be its own parent.
void CMotionData::ResolveParents()
{
    const size_t count = tracks.size();
    // The first track with the parent's bone id, never the track itself.
    std::unordered_multimap<int32_t, int32_t> byBone;
    for (size_t i = 0; i < count; ++i) {
        byBone.emplace(tracks[i].boneId, static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < count; ++i) {
        SMotionDataTrack& track = tracks[i];
        track.parent = -1;
        if (track.parentId == -1) {
            continue;
        }
        const auto [begin, end] = byBone.equal_range(track.parentId);
        for (auto it = begin; it != end; ++it) {
            // Equal keys in an unordered multimap come in no order that can be relied on, so the
            // lowest index is picked explicitly.
            if (it->second != static_cast<int32_t>(i) && (track.parent == -1 || it->second < track.parent)) {
                track.parent = it->second;
            }
        }
    }

    // Walk each chain up once: a link back into the chain being walked closes a
    // cycle, and the track holding that link becomes a root. The walk also
    // gives an order with every parent before its children.
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(count, kUnseen);
    std::vector<int32_t> path;
    order.clear();
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        path.clear();
        auto j = static_cast<int32_t>(i);
        // The climb stops at a root, at a track finished by an earlier walk, or at a track already
        // on this path. Each track is entered once, which keeps the total work linear in the
        // number of tracks.
        while (j != -1 && state[static_cast<size_t>(j)] == kUnseen) {
            state[static_cast<size_t>(j)] = kOnPath;
            path.push_back(j);
            j = tracks[static_cast<size_t>(j)].parent;
        }
        // Earlier walks leave their tracks as kDone, so kOnPath here can only mean the current
        // chain. If track 0 has parent 1 and track 1 has parent 0, the path is 0, 1 and track 1
        // becomes the root.
        if (j != -1 && state[static_cast<size_t>(j)] == kOnPath) {
            tracks[static_cast<size_t>(path.back())].parent = -1;
        }
        // The path runs from child to ancestor, so it is appended backwards. Any parent beyond its
        // end was placed in the order by an earlier walk.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            state[static_cast<size_t>(*it)] = kDone;
            order.push_back(*it);
        }
    }
}

bool CMotionData::ReadAdditionalData(IEXTreeReader* definition)
{
    if (definition == nullptr) {
        return true;
    }
    const std::string& fullName = GetName();
    const size_t slash = fullName.find('/');
    // Only the part up to the first slash is dropped: "a/b/c" looks up "b/c", and a name without a
    // slash is used whole.
    const std::string base = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
    const common::CEXTreeReader tree(definition->FindEntry(("モーション追加データ."_sj + base).c_str()));
    // A motion without an entry in the definition is normal and counts as success, with the key
    // lists left empty.
    if (tree.Get() == nullptr) {
        return true;
    }

    bool parsed = true;
    const int32_t children = tree.Get()->GetEmptyEntryCount();
    for (int32_t i = 0; i < children; ++i) {
        const std::string frameName = tree.GetEmptyEntryName(i);
        int32_t frame = 0;
        if (!ParseFrameNumber(frameName, frame)) {
            ReportEngineError("フレーム番号の解析に失敗しました"_sj);
            parsed = false;
            break;
        }
        const common::CEXTreeReader child(tree.FindEntry(frameName.c_str()));
        // A missing object colour adds no key for this frame, so the neighbouring keys span it.
        // This differs from the mesh entries below, where each listed mesh gets a key even if its
        // array is null.
        if (IEXArrayReader* colour = child.GetArray("オブジェクトディフューズ乗算カラー"_sj)) {
            objectMulColor.push_back(ColorKeyFrom(frame, colour));
        }
        if (IEXArrayReader* colour = child.GetArray("オブジェクトアンビエント加算カラー"_sj)) {
            objectAddColor.push_back(ColorKeyFrom(frame, colour));
        }
        // Existence is tested first because GetFloat falls back to 0; without the test, each frame
        // lacking this entry would gain a key with alpha 0.
        if (child.Get() != nullptr && child.Get()->Exists("オブジェクトアルファ乗算カラー"_sj)) {
            objectAlpha.push_back({frame, 1, child.GetFloat("オブジェクトアルファ乗算カラー"_sj, 0.0f)});
        }
        ForEachMeshEntry(child, "メッシュディフューズ乗算カラー"_sj,
                         [&](const common::CEXTreeReader& meshes, const std::string& mesh) {
                             meshMulColor[mesh].push_back(ColorKeyFrom(frame, meshes.GetArray(mesh.c_str())));
                         });
        ForEachMeshEntry(child, "メッシュアンビエント加算カラー"_sj,
                         [&](const common::CEXTreeReader& meshes, const std::string& mesh) {
                             meshAddColor[mesh].push_back(ColorKeyFrom(frame, meshes.GetArray(mesh.c_str())));
                         });
        ForEachMeshEntry(child, "メッシュアルファ乗算カラー"_sj,
                         [&](const common::CEXTreeReader& meshes, const std::string& mesh) {
                             meshAlpha[mesh].push_back({frame, 1, meshes.GetFloat(mesh.c_str(), 0.0f)});
                         });
        ForEachMeshEntry(child, "メッシュテクスチャアニメーション"_sj,
                         [&](const common::CEXTreeReader& meshes, const std::string& mesh) {
                             meshTexture[mesh].push_back({frame, 0, meshes.GetInt(mesh.c_str(), 0)});
                         });
    }
    if (!parsed) {
        return false;
    }
    // Sorting waits until all children are read, because entries come in tree order, which need
    // not be frame order, while the lists are evaluated by frame.
    SortByFrame(objectMulColor);
    SortByFrame(objectAddColor);
    SortByFrame(objectAlpha);
    for (auto* map : {&meshMulColor, &meshAddColor}) {
        for (auto& [mesh, keys] : *map) {
            SortByFrame(keys);
        }
    }
    for (auto& [mesh, keys] : meshAlpha) {
        SortByFrame(keys);
    }
    for (auto& [mesh, keys] : meshTexture) {
        SortByFrame(keys);
    }
    return true;
}

int32_t CMotionData::FindTrack(const std::string& name) const
{
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

SMotionPose CMotionData::GetPose(float frame) const
{
    SMotionPose pose;
    pose.reserve(tracks.size());
    // Frames at or below 0 bypass SpanAt, whose negative step would extrapolate away from the
    // first key.
    if (std::isnan(frame) || frame <= 0.0f) {
        for (const SMotionDataTrack& track : tracks) {
            pose.push_back(KeyAt(track, 0));
        }
        return pose;
    }
    const SKeySpan span = SpanAt(frame, frameCount);
    for (const SMotionDataTrack& track : tracks) {
        pose.push_back(SampleTrack(track, span));
    }
    return pose;
}

// Tracks are paired by index, not by name, and the parent links and order come from A alone.
// Weight 0 gives A's pose and weight 1 gives B's. The blend is done on local keys before matrices
// are built, so each rotation stays a rotation.
void CMotionData::ComputeBlendedBoneMatrices(const CMotionData& a, float fa, float fb, const CMotionData& b,
                                             float weight, std::vector<math3d::SMatrix44>& out)
{
    // Below frame 0 the step runs negative and the first two keys extrapolate.
    const SKeySpan sa = SpanAt(fa, a.frameCount);
    const SKeySpan sb = SpanAt(fb, b.frameCount);
    // Resized only when the count differs, so a caller that passes the same vector each frame
    // reuses its storage.
    if (out.size() != a.tracks.size()) {
        out.resize(a.tracks.size(), math3d::SMatrix44::Identity());
    }
    // Following the order guarantees that out already holds this call's matrix for the parent when
    // a child multiplies by it.
    for (int32_t i : a.order) {
        const auto index = static_cast<size_t>(i);
        const SMotionKey pa = SampleTrack(a.tracks[index], sa);
        // A track that B lacks blends with A's own key and so keeps A's pose.
        const SMotionKey pb = index < b.tracks.size() ? SampleTrack(b.tracks[index], sb) : pa;
        const SMotionKey blended = Interpolate(pa, pb, weight);
        math3d::SMatrix44 local = Rotation(blended).ToMatrix();
        local(3, 0) = blended.position[0];
        local(3, 1) = blended.position[1];
        local(3, 2) = blended.position[2];
        const int32_t parent = a.tracks[index].parent;
        out[index] =
            parent == -1 ? local : math3d::SMatrix44::Multiply(local, out[static_cast<size_t>(parent)]);
    }
}

int32_t GetTextureKeyAt(const std::vector<STextureKey>& keys, float frame)
{
    // The empty check must come first, since the segment's key is used as an index into the list.
    return keys.empty() ? 0 : keys[FindKeySegment(keys, frame).key].texture;
}

namespace {

KeyValues<4> ColourValues(const SColorKey& key)
{
    return {key.r, key.g, key.b, key.a};
}

math3d::SVector4 ColourOf(const KeyValues<4>& c)
{
    return {c[0], c[1], c[2], c[3]};
}

math3d::SVector4 MultiplyColours(const math3d::SVector4& a, const math3d::SVector4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

math3d::SVector4 AddColours(const math3d::SVector4& a, const math3d::SVector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// Each mesh gets `animated` (its keys) when the motion has keys for its name,
// else `base`; no motion, or a motion without keys of the kind, gives every
// mesh the base.
template <class Key, class Value, class Animated, class Set>
void ApplyMeshKeys(const MeshKeyMap<Key>* map, AnimatedMeshes meshes, const Value& base, Animated animated,
                   Set set)
{
    for (IAnimatedMesh* mesh : meshes) {
        if (mesh == nullptr) {
            continue;
        }
        if (map != nullptr) {
            // Uses find rather than operator[], which would insert an empty list for each unknown
            // mesh; the motion is const and shared between instances.
            if (const auto found = map->find(mesh->GetMeshName()); found != map->end()) {
                set(*mesh, animated(found->second));
                continue;
            }
        }
        set(*mesh, base);
    }
}

}  // namespace

math3d::SVector4 InterpolateMulColorKeys(const std::vector<SColorKey>& keys, float frame)
{
    return keys.empty() ? math3d::SVector4{1.0f, 1.0f, 1.0f, 1.0f}
                        : ColourOf(EvaluateKeySegment<4>(keys, frame, ColourValues));
}

math3d::SVector4 InterpolateColorKeys(const std::vector<SColorKey>& keys, float frame)
{
    return keys.empty() ? math3d::SVector4{} : ColourOf(EvaluateKeySegment<4>(keys, frame, ColourValues));
}

float InterpolateScalarKeys(const std::vector<SScalarKey>& keys, float frame)
{
    return keys.empty() ? 1.0f : EvaluateKeySegment<1>(keys, frame, [](const SScalarKey& key) {
        return KeyValues<1>{key.value};
    })[0];
}

void ApplyDiffuseAnimation(const math3d::SVector4& base, const CMotionData* motion, AnimatedMeshes meshes,
                           float frame)
{
    ApplyMeshKeys(
        motion != nullptr ? &motion->meshMulColor : nullptr, meshes, base,
        [&](const std::vector<SColorKey>& keys) {
            // Keys scale the instance's colour rather than replace it: a key component of 0.5 over
            // a base of 0.8 gives 0.4.
            return MultiplyColours(InterpolateMulColorKeys(keys, frame), base);
        },
        [](IAnimatedMesh& mesh, const math3d::SVector4& colour) { mesh.SetMultiplyColour(colour); });
}

void ApplyAmbientAnimation(const math3d::SVector4& base, const CMotionData* motion, AnimatedMeshes meshes,
                           float frame)
{
    ApplyMeshKeys(
        motion != nullptr ? &motion->meshAddColor : nullptr, meshes, base,
        [&](const std::vector<SColorKey>& keys) {
            return AddColours(InterpolateColorKeys(keys, frame), base);
        },
        [](IAnimatedMesh& mesh, const math3d::SVector4& colour) { mesh.SetAddColour(colour); });
}

void ApplyAlphaAnimation(float base, const CMotionData* motion, AnimatedMeshes meshes, float frame)
{
    ApplyMeshKeys(
        motion != nullptr ? &motion->meshAlpha : nullptr, meshes, base,
        [&](const std::vector<SScalarKey>& keys) { return InterpolateScalarKeys(keys, frame) * base; },
        [](IAnimatedMesh& mesh, float alpha) { mesh.SetAlpha(alpha); });
}

void ApplyTextureAnimation(const CMotionData* motion, AnimatedMeshes meshes, float frame)
{
    // The base is written as int32_t so that the value type matches what GetTextureKeyAt returns
    // and SetTextureFrame is given.
    ApplyMeshKeys(
        motion != nullptr ? &motion->meshTexture : nullptr, meshes, int32_t{0},
        [&](const std::vector<STextureKey>& keys) { return GetTextureKeyAt(keys, frame); },
        [](IAnimatedMesh& mesh, int32_t index) { mesh.SetTextureFrame(index); });
}

bool ReadMotionPlayRecord(fileimage::CFileImageAnalyser& in, SMotionPlayRecord& record)
{
    // One integer and five floats of four bytes each make 24. Checking the total first lets the
    // reads below go unchecked and keeps a short input from being partly consumed.
    if (in.GetRemaining() < 24) {
        return false;
    }
    in.ReadInt(record.value);
    for (float& value : record.values) {
        in.ReadFloat(value);
    }
    return true;
}

// Pass a string other than this slot's own name, because Clear empties that before motionName is
// read.
bool CMotionSlot::SetMotion(CResourceManager& manager, const std::string& folder,
                            const std::string& motionName)
{
    Clear();
    if (motionName.empty()) {
        return true;
    }
    motion = manager.GetMotionData<CMotionData>(folder, motionName);
    if (!motion) {
        return false;
    }
    // Set only once the motion is held, so a failed load does not leave a name without a motion.
    name = motionName;
    return true;
}

void CMotionSlot::Clear()
{
    name.clear();
    motion.Reset();
}

std::vector<SSkeletonKey> CSkeletonMotion::GetPose(float frame) const
{
    const SMotionPose pose = motion_.GetPose(frame);
    std::vector<SSkeletonKey> keys(pose.size());
    for (size_t i = 0; i < pose.size(); ++i) {
        const SMotionKey& key = pose[i];
        keys[i].rotation = {key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]};
        keys[i].position = {key.position[0], key.position[1], key.position[2]};
    }
    return keys;
}

// The cast gives access to the other side's tracks. Unequal track counts are also refused, which
// meets the requirement of the static function that pairs tracks by index; in both cases matrices
// is left untouched.
void CSkeletonMotion::ComputeBlendedBoneMatrices(float frame, const ISkeletonMotion& other, float otherFrame,
                                                 float weight, std::vector<math3d::SMatrix44>& matrices) const
{
    const auto* motion = dynamic_cast<const CSkeletonMotion*>(&other);
    if (motion == nullptr || motion->motion_.tracks.size() != motion_.tracks.size()) {
        return;
    }
    CMotionData::ComputeBlendedBoneMatrices(motion_, frame, otherFrame, motion->motion_, weight, matrices);
}

}  // namespace lumboengine
