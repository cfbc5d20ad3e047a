// Functions 80-134 that the instance answers itself: points through a bone,
// the bone's rotation, the model's texture memory and texts, its height grid,
// the instance's line list, light copies with the scene and the link shapes.
#include <string>

#include "engine3d/core/light_param_list.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/library/lumboengine_handlers.h"

namespace lumboengine::library::fn {

namespace {

// The 41 values of `from` into `to`, nothing else of either list.
void CopyLightValues(const CLightParamList& from, CLightParamList& to)
{
    for (size_t k = 0; k < CLightParamList::kCount; ++k) {
        to.Set(k, from.Get(k));
    }
}

}  // namespace

// Argument 2 is the bone, 3 to 5 the point and 6 to 8 the references for the result. The bone
// number goes to the instance unchecked, and the answer is true whenever the instance exists.
ScriptValue TransformInstanceByBone(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    const math3d::SVector3 point{call.Float(3), call.Float(4), call.Float(5)};
    return WriteThree(call, 6, instance->TransformByBone(point, call.Int(2)));
}

ScriptValue GetBoneRotation(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    math3d::SVector3 degrees;
    // The references 3 to 5 are written only after GetBoneRotation succeeds, so on failure the
    // script's variables keep their values and the unset vector is not read.
    if (instance == nullptr || !instance->GetBoneRotation(call.Int(2), degrees)) {
        return Default(call);
    }
    return WriteThree(call, 3, degrees);
}

ScriptValue GetModelTextureMemory(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeInt(instance->GetTextureMemorySize()) : Default(call);
}

ScriptValue GetModelInfoText(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeString(instance->GetModelInfoText()) : Default(call);
}

ScriptValue GetModelTextureText(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeString(instance->GetModelTextureText()) : Default(call);
}

ScriptValue GetInstanceGroundHeight(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    float height = 0.0f;
    // Arguments 2 and 3 are the place asked about, 4 receives the height. The starting 0 never
    // reaches the script: when no height is found the call leaves before SetFloat.
    if (instance == nullptr || !instance->GetGroundHeight(call.Float(2), call.Float(3), height)) {
        return Default(call);
    }
    call.SetFloat(4, height);
    return Done();
}

ScriptValue ClearInstanceLines(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    instance->lines.clear();
    return Done();
}

ScriptValue AddInstanceLine(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    // Each end is three floats followed by a number of its own: 2 to 4 with 5, then 6 to 8 with 9.
    // The cast keeps the bits of a negative script int, so -1 arrives as 0xFFFFFFFF.
    instance->AddLine({call.Float(2), call.Float(3), call.Float(4)}, static_cast<uint32_t>(call.Int(5)),
                      {call.Float(6), call.Float(7), call.Float(8)}, static_cast<uint32_t>(call.Int(9)));
    return Done();
}

ScriptValue CopySceneLightsToInstance(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    CInstance* instance = InstanceOf(call);
    // The scene's list is tested before EnsureLightParams runs, so a call that has nothing to copy
    // does not touch the instance's light parameters.
    if (scene == nullptr || instance == nullptr || !scene->GetLightParams()) {
        return Default(call);
    }
    instance->EnsureLightParams();
    const CLightParamList& sceneLights = *scene->GetLightParams();
    // Visit hands over a pointer that may be null, hence the test even after EnsureLightParams.
    // The lambda's bool comes back as the answer, so true means that the values were really
    // copied.
    const bool copied = instance->GetLightParams().Visit([&sceneLights](CLightParamList* lights) {
        if (lights == nullptr) {
            return false;
        }
        CopyLightValues(sceneLights, *lights);
        return true;
    });
    return ScriptValue::MakeBool(copied);
}

// An instance without light parameters leaves the scene's as they were.
ScriptValue CopyInstanceLightsToScene(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    CInstance* instance = InstanceOf(call);
    if (scene == nullptr || instance == nullptr || !scene->GetLightParams()) {
        return Default(call);
    }
    // The scene pointer is const, but the list reached through it is not: this reference is the
    // scene's own list, and the copy below changes it in place.
    CLightParamList& sceneLights = *scene->GetLightParams();
    const bool copied = instance->GetLightParams().Visit([&sceneLights](CLightParamList* lights) {
        if (lights == nullptr) {
            return false;
        }
        CopyLightValues(*lights, sceneLights);
        return true;
    });
    return ScriptValue::MakeBool(copied);
}

ScriptValue DrawLinkLines(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    CApp* app = GetApp();
    // Argument 2 names a second instance in the same plug-in. InstanceOf cannot find it because it
    // reads argument 1, so the lookup is made on the engine object directly. The second instance
    // is only read as the model; AddLinkShapeLines is called on the first.
    const CInstance* model = app != nullptr ? app->GetInstance(call.Int(0), call.Int(2)) : nullptr;
    if (instance == nullptr || model == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(instance->AddLinkShapeLines(*model, call.Int(3), call.Int(4)));
}

}  // namespace lumboengine::library::fn

namespace lumboengine::library::fn {

ScriptValue GetParticleFrameRange(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    // The shared pointer keeps the effect alive until the range has been read, even if the
    // instance lets go of it meanwhile. No instance and no effect both give null, which answers
    // the default and leaves references 2 and 3 unwritten.
    const std::shared_ptr<CParticleEffect> effect =
        instance != nullptr ? instance->GetParticleEffect().Get() : nullptr;
    if (!effect) {
        return Default(call);
    }
    const std::pair<int32_t, int32_t> range = effect->GetFrameRange();
    call.SetInt(2, range.first);
    call.SetInt(3, range.second);
    return Done();
}

}  // namespace lumboengine::library::fn
