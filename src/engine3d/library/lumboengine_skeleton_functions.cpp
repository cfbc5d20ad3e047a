// Functions 81-83 and 85-107: the bone settings and links of an instance's
// skeleton, as its ".bone" file keeps them, and writing that file back.
//
// A bone's settings in the file are its swing (IK) flag, its angle limits and
// three factors; the library's values A and B and its motion factor are those
// three in file order (drag, mass, collision damping).
#include <algorithm>
#include <cstddef>

#include "engine3d/library/lumboengine_handlers.h"
#include "engine3d/models/skeleton.h"

namespace lumboengine::library::fn {

namespace {

// The skeleton of instance I; null without the instance or when its skeleton
// is not the model library's.
CSkeleton* SkeletonOf(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    return instance != nullptr ? instance->GetSkeleton().GetModelSkeleton() : nullptr;
}

template <typename T>
T* Element(std::vector<T>& items, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < items.size() ? &items[static_cast<size_t>(index)]
                                                                   : nullptr;
}

// The settings of the bone named by argument 2.
SBoneSettings* BoneOf(const ryn3vm::CCallFrame& call)
{
    CSkeleton* skeleton = SkeletonOf(call);
    SSkeletonBone* bone = skeleton != nullptr ? Element(skeleton->bones, call.Int(2)) : nullptr;
    return bone != nullptr ? &bone->settings : nullptr;
}

// The link named by argument 2.
SBoneLink* LinkOf(const ryn3vm::CCallFrame& call)
{
    CSkeleton* skeleton = SkeletonOf(call);
    return skeleton != nullptr ? Element(skeleton->links, call.Int(2)) : nullptr;
}

// Plain accessors of one field of a bone's settings or of a link: the value
// is argument 3, a point arguments 3-5 (or the references there).
template <auto Of, auto Field>
ScriptValue Get(const ryn3vm::CCallFrame& call)
{
    const auto* record = Of(call);
    return record != nullptr ? ValueOf(record->*Field) : Default(call);
}

template <auto Of, auto Field>
ScriptValue Set(const ryn3vm::CCallFrame& call)
{
    auto* record = Of(call);
    if (record == nullptr) {
        return Default(call);
    }
    record->*Field = ArgumentAs<decltype(FieldType(Field))>(call, 3);
    return Done();
}

template <auto Of, auto Field>
ScriptValue GetPoint(const ryn3vm::CCallFrame& call)
{
    const auto* record = Of(call);
    return record != nullptr ? WriteThree(call, 3, record->*Field) : Default(call);
}

template <auto Of, auto Field>
ScriptValue SetPoint(const ryn3vm::CCallFrame& call)
{
    auto* record = Of(call);
    if (record == nullptr) {
        return Default(call);
    }
    record->*Field = PointAt(call, 3);
    return Done();
}

// A link's second point is kept in its three extra values.
math3d::SVector3 PointQ(const SBoneLink& link)
{
    return {link.extra[0], link.extra[1], link.extra[2]};
}

}  // namespace

ScriptValue SaveInstanceSkeleton(const ryn3vm::CCallFrame& call)
{
    // A skeleton without a model has no file to write.
    const CSkeleton* skeleton = SkeletonOf(call);
    if (skeleton == nullptr || skeleton->boneFilePath.empty()) {
        return Default(call);
    }
    return ScriptValue::MakeBool(skeleton->Save());
}

ScriptValue GetBoneIkFlag(const ryn3vm::CCallFrame& call)
{
    return Get<BoneOf, &SBoneSettings::swing>(call);
}

// The skeleton steps its swing bones only while one has the flag.
ScriptValue SetBoneIkFlag(const ryn3vm::CCallFrame& call)
{
    CSkeleton* skeleton = SkeletonOf(call);
    SSkeletonBone* bone = skeleton != nullptr ? Element(skeleton->bones, call.Int(2)) : nullptr;
    if (bone == nullptr) {
        return Default(call);
    }
    bone->settings.swing = call.Bool(3);
    skeleton->hasSwingBones = std::any_of(skeleton->bones.begin(), skeleton->bones.end(),
                                          [](const SSkeletonBone& b) { return b.settings.swing; });
    return Done();
}

ScriptValue GetBoneAngleMin(const ryn3vm::CCallFrame& call)
{
    return GetPoint<BoneOf, &SBoneSettings::minAngles>(call);
}

ScriptValue GetBoneAngleMax(const ryn3vm::CCallFrame& call)
{
    return GetPoint<BoneOf, &SBoneSettings::maxAngles>(call);
}

ScriptValue SetBoneAngleMin(const ryn3vm::CCallFrame& call)
{
    return SetPoint<BoneOf, &SBoneSettings::minAngles>(call);
}

ScriptValue SetBoneAngleMax(const ryn3vm::CCallFrame& call)
{
    return SetPoint<BoneOf, &SBoneSettings::maxAngles>(call);
}

ScriptValue SetBoneValueA(const ryn3vm::CCallFrame& call)
{
    return Set<BoneOf, &SBoneSettings::drag>(call);
}

ScriptValue SetBoneValueB(const ryn3vm::CCallFrame& call)
{
    return Set<BoneOf, &SBoneSettings::mass>(call);
}

ScriptValue SetBoneMotionFactor(const ryn3vm::CCallFrame& call)
{
    return Set<BoneOf, &SBoneSettings::damping>(call);
}

ScriptValue GetBoneValueA(const ryn3vm::CCallFrame& call)
{
    return Get<BoneOf, &SBoneSettings::drag>(call);
}

ScriptValue GetBoneValueB(const ryn3vm::CCallFrame& call)
{
    return Get<BoneOf, &SBoneSettings::mass>(call);
}

ScriptValue GetBoneMotionFactor(const ryn3vm::CCallFrame& call)
{
    return Get<BoneOf, &SBoneSettings::damping>(call);
}

ScriptValue GetLinkCount(const ryn3vm::CCallFrame& call)
{
    const CSkeleton* skeleton = SkeletonOf(call);
    return skeleton != nullptr ? ValueOf(skeleton->links.size()) : Default(call);
}

ScriptValue GetLinkShape(const ryn3vm::CCallFrame& call)
{
    return Get<LinkOf, &SBoneLink::type>(call);
}

ScriptValue GetLinkPointP(const ryn3vm::CCallFrame& call)
{
    return GetPoint<LinkOf, &SBoneLink::offset>(call);
}

ScriptValue GetLinkPointQ(const ryn3vm::CCallFrame& call)
{
    const SBoneLink* link = LinkOf(call);
    return link != nullptr ? WriteThree(call, 3, PointQ(*link)) : Default(call);
}

ScriptValue GetLinkRadius(const ryn3vm::CCallFrame& call)
{
    return Get<LinkOf, &SBoneLink::radius>(call);
}

ScriptValue GetLinkBone(const ryn3vm::CCallFrame& call)
{
    return Get<LinkOf, &SBoneLink::bone>(call);
}

ScriptValue SetLinkShape(const ryn3vm::CCallFrame& call)
{
    return Set<LinkOf, &SBoneLink::type>(call);
}

ScriptValue SetLinkPointP(const ryn3vm::CCallFrame& call)
{
    return SetPoint<LinkOf, &SBoneLink::offset>(call);
}

ScriptValue SetLinkPointQ(const ryn3vm::CCallFrame& call)
{
    SBoneLink* link = LinkOf(call);
    if (link == nullptr) {
        return Default(call);
    }
    const math3d::SVector3 q = PointAt(call, 3);
    link->extra[0] = q.x;
    link->extra[1] = q.y;
    link->extra[2] = q.z;
    return Done();
}

ScriptValue SetLinkRadius(const ryn3vm::CCallFrame& call)
{
    return Set<LinkOf, &SBoneLink::radius>(call);
}

// The number is kept as given: a link whose bone is outside the skeleton
// stays in the file and collides with nothing.
ScriptValue SetLinkBone(const ryn3vm::CCallFrame& call)
{
    return Set<LinkOf, &SBoneLink::bone>(call);
}

ScriptValue AddLink(const ryn3vm::CCallFrame& call)
{
    CSkeleton* skeleton = SkeletonOf(call);
    if (skeleton == nullptr) {
        return Default(call);
    }
    skeleton->links.emplace_back();
    return Done();
}

ScriptValue EraseLink(const ryn3vm::CCallFrame& call)
{
    CSkeleton* skeleton = SkeletonOf(call);
    if (skeleton == nullptr || Element(skeleton->links, call.Int(2)) == nullptr) {
        return Default(call);
    }
    skeleton->links.erase(skeleton->links.begin() + call.Int(2));
    return Done();
}

}  // namespace lumboengine::library::fn
