// Functions 77-78, 108-120 and 132 that read an instance's loaded poly data: bone
// names and parents, the vertex, normal and object tables, and the bounding
// box (or, for a particle instance, the box around its emitters' positions),
// and the skeleton drawn as lines.
// The entry pointer taken first keeps the model alive while it is read, even
// when a load on the job thread replaces the instance's model meanwhile.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/vector_ops.h"
#include "engine3d/library/lumboengine_handlers.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_mesh.h"

namespace lumboengine::library::fn {

namespace {

// Instance I's model when it is poly data; `poly` is null otherwise.
struct SPolyOf {
    CInstance::PolyDataPtr entry;
    const CPolyData* poly = nullptr;
};

SPolyOf PolyOf(const CInstance* instance)
{
    if (instance == nullptr) {
        return {};
    }
    SPolyOf model{instance->GetPolyData()};
    model.poly = dynamic_cast<const CPolyData*>(model.entry.Get());
    return model;
}

// Object (mesh) argument 2 of the model; null when either is missing.
const SPolyMesh* ObjectOf(const ryn3vm::CCallFrame& call, const SPolyOf& model)
{
    const int32_t index = call.Int(2);
    if (model.poly == nullptr || index < 0 || static_cast<size_t>(index) >= model.poly->meshes.size()) {
        return nullptr;
    }
    return model.poly->meshes[static_cast<size_t>(index)].get();
}

// A count of the model's tables; 0 without one.
template <typename Count>
ScriptValue CountOf(const ryn3vm::CCallFrame& call, Count count)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    return model.poly != nullptr ? ScriptValue::MakeInt(static_cast<int32_t>(count(*model.poly)))
                                 : Default(call);
}

// The box around every emitter's position keys, each widened by the emitter's
// spawn range (at least 1); inverted when no emitter has a key.
void EffectBounds(const CParticleEffect& effect, math3d::SVector3& minimum, math3d::SVector3& maximum)
{
    constexpr float kFar = std::numeric_limits<float>::max();
    minimum = {kFar, kFar, kFar};
    maximum = {-kFar, -kFar, -kFar};
    for (int k = 0; k < effect.GetEmitterCount(); ++k) {
        const CParticleEmitter& emitter = *effect.GetEmitter(k);
        const float e = std::max(emitter.spawnRange[0], 1.0f);
        for (const SParticlePositionKey& key : emitter.positionList) {
            minimum = {std::min(minimum.x, key.values[0] - e), std::min(minimum.y, key.values[1] - e),
                       std::min(minimum.z, key.values[2] - e)};
            maximum = {std::max(maximum.x, key.values[0] + e), std::max(maximum.y, key.values[1] + e),
                       std::max(maximum.z, key.values[2] + e)};
        }
    }
}

// Twelve lines of one bone, a thin double pyramid from its origin o to its tip
// along its own x axis, its waist a quarter of the way.
void AddBoneLines(CInstance& lines, const CInstance& model, int32_t bone, float length, uint32_t colour)
{
    using namespace vec;
    const auto at = [&](float x, float y, float z) { return model.TransformByBone({x, y, z}, bone); };
    const math3d::SVector3 o = at(0.0f, 0.0f, 0.0f);
    const math3d::SVector3 t = at(length, 0.0f, 0.0f);
    const math3d::SVector3 m = Add(o, Scale(Sub(t, o), 0.25f));
    const math3d::SVector3 u = Normalised(Sub(at(0.0f, 1.0f, 0.0f), o));
    const math3d::SVector3 w = Normalised(Sub(at(0.0f, 0.0f, 1.0f), o));
    const math3d::SVector3 h[4] = {Add(m, Scale(u, 0.01f)), Sub(m, Scale(u, 0.01f)), Add(m, Scale(w, 0.01f)),
                                   Sub(m, Scale(w, 0.01f))};
    const auto line = [&](const math3d::SVector3& a, const math3d::SVector3& b) {
        lines.AddLine(a, colour, b, colour);
    };
    line(h[0], h[2]);
    line(h[0], h[3]);
    line(h[1], h[2]);
    line(h[1], h[3]);
    for (const math3d::SVector3& end : {o, t}) {
        for (const math3d::SVector3& waist : h) {
            line(end, waist);
        }
    }
}

}  // namespace

// Bone a in dark blue, bone b in red, the others grey; each reaches to its
// (last) child's origin, a bone without a child 0.1.
ScriptValue DrawSkeletonLines(const ryn3vm::CCallFrame& call)
{
    CInstance* lines = InstanceOf(call);
    const CInstance* modelInstance =
        GetApp() != nullptr ? GetApp()->GetInstance(call.Int(0), call.Int(2)) : nullptr;
    const SPolyOf model = PolyOf(modelInstance);
    if (lines == nullptr || model.poly == nullptr) {
        return Default(call);
    }
    lines->lines.clear();
    const int32_t n = static_cast<int32_t>(model.poly->bones.size());
    std::vector<int32_t> child(static_cast<size_t>(n), -1);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t parent = model.poly->bones[static_cast<size_t>(k)].parent;
        if (parent >= 0 && parent < n) {
            child[static_cast<size_t>(parent)] = k;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        float length = 0.1f;
        if (const int32_t next = child[static_cast<size_t>(k)]; next != -1) {
            const math3d::SVector3 d =
                vec::Sub(modelInstance->TransformByBone({}, next), modelInstance->TransformByBone({}, k));
            length = std::sqrt(vec::Dot(d, d));
        }
        const uint32_t colour = k == call.Int(3) ? 0x0000C0u : k == call.Int(4) ? 0xFF0000u : 0xC0C0C0u;
        AddBoneLines(*lines, *modelInstance, k, length, colour);
    }
    return Done();
}

ScriptValue GetModelBoneName(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    std::string name;
    if (model.poly == nullptr || !model.poly->GetBoneName(call.Int(2), name)) {
        return Default(call);
    }
    call.SetString(3, name);
    return Done();
}

ScriptValue GetModelBoneParent(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    int32_t parent = -1;
    if (model.poly == nullptr || !model.poly->GetBoneParent(call.Int(2), parent)) {
        return Default(call);
    }
    call.SetInt(3, parent);
    return Done();
}

ScriptValue GetModelPolygonCount(const ryn3vm::CCallFrame& call)
{
    return CountOf(call, [](const CPolyData& poly) {
        size_t count = 0;
        for (const auto& mesh : poly.meshes) {
            count += mesh->triangles.size();
        }
        return count;
    });
}

ScriptValue GetModelVertexCount(const ryn3vm::CCallFrame& call)
{
    return CountOf(call, [](const CPolyData& poly) { return poly.vertices.size(); });
}

ScriptValue GetModelNormalCount(const ryn3vm::CCallFrame& call)
{
    return CountOf(call, [](const CPolyData& poly) { return poly.normals.size(); });
}

ScriptValue GetModelObjectCount(const ryn3vm::CCallFrame& call)
{
    return CountOf(call, [](const CPolyData& poly) { return poly.meshes.size(); });
}

ScriptValue GetModelObjectName(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    const SPolyMesh* object = ObjectOf(call, model);
    if (object == nullptr) {
        return Default(call);
    }
    call.SetString(3, object->name);
    return Done();
}

ScriptValue GetModelObjectMaterial1(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    const SPolyMesh* object = ObjectOf(call, model);
    return object != nullptr ? ScriptValue::MakeInt(object->material) : Default(call);
}

ScriptValue GetModelObjectMaterial2(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    const SPolyMesh* object = ObjectOf(call, model);
    return object != nullptr ? ScriptValue::MakeInt(object->subMaterial) : Default(call);
}

ScriptValue GetModelObjectPolygonCount(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    const SPolyMesh* object = ObjectOf(call, model);
    return object != nullptr ? ScriptValue::MakeInt(static_cast<int32_t>(object->triangles.size()))
                             : Default(call);
}

ScriptValue GetModelObjectAlpha(const ryn3vm::CCallFrame& call)
{
    const SPolyOf model = PolyOf(InstanceOf(call));
    const SPolyMesh* object = ObjectOf(call, model);
    return object != nullptr ? ScriptValue::MakeBool(object->alphaBlend != 0) : Default(call);
}

// The model's box through the instance's model base matrix only (its place,
// turn and scale left out); for an effect without a model the box around its
// emitters' positions.
ScriptValue GetInstanceBounds(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    math3d::SVector3 minimum;
    math3d::SVector3 maximum;
    const SPolyOf model = PolyOf(instance);
    if (model.entry) {
        if (model.poly == nullptr || !model.poly->GetBoundingBox(minimum, maximum)) {
            return Default(call);
        }
        const math3d::SMatrix44 base = instance->GetModelBaseMatrix();
        minimum = minimum.Transform(base);
        maximum = maximum.Transform(base);
    } else {
        const std::shared_ptr<CParticleEffect> effect = instance->GetParticleEffect().Get();
        if (!effect || effect->GetEmitterCount() == 0) {
            return Default(call);
        }
        EffectBounds(*effect, minimum, maximum);
    }
    WriteThree(call, 2, minimum);
    return WriteThree(call, 5, maximum);
}

}  // namespace lumboengine::library::fn
