// Functions 217-247 that need no collision world or model export: screen and
// world points through the camera, the loading state, the scene's lights,
// threaded loading, suspend and resume, the slot count, the easing curve, the
// definition texts and the particle emitters of an instance.
#include <string>

#include "base/geometry.h"
#include "engine3d/core/cubic_bezier.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/core/resource_factories.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/library/lumboengine_handlers.h"
#include "engine3d/models/fbx_export.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/scene/instance_list.h"
#include "vm/page_interfaces.h"

namespace lumboengine::library::fn {

namespace {

// The resource manager the engine made with its first plug-in; null before.
CResourceManager* Resources()
{
    CApp* app = GetApp();
    return app != nullptr ? app->GetResourceManager() : nullptr;
}

// The index argument 1 inside the light value list.
bool InLights(const ryn3vm::CCallFrame& call)
{
    const int32_t index = call.Int(1);
    return index >= 0 && static_cast<size_t>(index) < CLightParamList::kCount;
}

}  // namespace

ScriptValue PickInstancePoint(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    math3d::SVector3 hit;
    if (scene == nullptr || InstanceOf(call) == nullptr ||
        !scene->RayTestInstance(call.Int(1), common::CPoint(call.Int(2), call.Int(3)), hit)) {
        return Default(call);
    }
    call.SetFloat(4, hit.x);
    call.SetFloat(5, hit.y);
    call.SetFloat(6, hit.z);
    return Done();
}

ScriptValue WorldToScreen(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    common::CPoint pixel;
    if (scene == nullptr ||
        !scene->WorldToScreen(math3d::SVector3{call.Float(1), call.Float(2), call.Float(3)}, pixel)) {
        return Default(call);
    }
    call.SetInt(4, pixel.x);
    call.SetInt(5, pixel.y);
    return Done();
}

ScriptValue ScreenToRay(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    math3d::SVector3 nearPoint;
    math3d::SVector3 farPoint;
    if (scene == nullptr ||
        !scene->ScreenToRay(common::CPoint(call.Int(1), call.Int(2)), nearPoint, farPoint)) {
        return Default(call);
    }
    call.SetFloat(3, nearPoint.x);
    call.SetFloat(4, nearPoint.y);
    call.SetFloat(5, nearPoint.z);
    call.SetFloat(6, farPoint.x);
    call.SetFloat(7, farPoint.y);
    call.SetFloat(8, farPoint.z);
    return Done();
}

ScriptValue IsSceneLoading(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    return scene != nullptr ? ScriptValue::MakeBool(scene->IsLoading()) : Default(call);
}

ScriptValue ResetSceneLights(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    if (scene->GetLightParams()) {
        scene->GetLightParams()->SetDefaults();
    }
    return Done();
}

ScriptValue SetSceneLightValue(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr || !scene->GetLightParams() || !InLights(call)) {
        return Default(call);
    }
    return ScriptValue::MakeBool(
        scene->GetLightParams()->Set(static_cast<size_t>(call.Int(1)), call.Float(2)));
}

ScriptValue GetSceneLightValue(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    if (scene == nullptr || !scene->GetLightParams() || !InLights(call)) {
        return Default(call);
    }
    return ScriptValue::MakeFloat(scene->GetLightParams()->Get(static_cast<size_t>(call.Int(1))));
}

// The flag it already has touches nothing.
ScriptValue SetThreadedLoading(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    const bool threaded = call.Bool(1);
    if (threaded != scene->IsThreadedLoading()) {
        scene->SetThreadedLoading(threaded);
    }
    return Done();
}

ScriptValue GetThreadedLoading(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    return scene != nullptr ? ScriptValue::MakeBool(scene->IsThreadedLoading()) : Default(call);
}

ScriptValue ClearResourceCaches(const ryn3vm::CCallFrame& call)
{
    if (SceneOf(call) == nullptr) {
        return Default(call);
    }
    if (CResourceManager* resources = Resources()) {
        resources->ClearCaches();
    }
    return Done();
}

ScriptValue SuspendScene(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    return scene != nullptr ? ScriptValue::MakeBool(scene->Suspend()) : Default(call);
}

ScriptValue IsSceneSuspended(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    return scene != nullptr ? ScriptValue::MakeBool(scene->IsSuspended()) : Default(call);
}

ScriptValue ResumeScene(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    return scene != nullptr ? ScriptValue::MakeBool(scene->Resume()) : Default(call);
}

ScriptValue GetInstanceSlotCount(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    const CInstanceList* instances = scene->GetInstances();
    return ScriptValue::MakeInt(instances != nullptr ? static_cast<int32_t>(instances->GetSlotCount()) : 0);
}

ScriptValue CubicBezier(const ryn3vm::CCallFrame& call)
{
    const SBezierControlPoints points{call.Float(0), call.Float(1), call.Float(2), call.Float(3)};
    return ScriptValue::MakeFloat(SolveCubicBezier(points, call.Float(4)));
}

namespace {

// A definition given as text changes the loaded model or motion in place: the
// job thread, which reads them while it loads and builds, is let run dry first.
CResourceManager* IdleResources()
{
    CApp* app = GetApp();
    if (app == nullptr || app->GetResourceManager() == nullptr) {
        return nullptr;
    }
    app->GetJobThread().WaitIdle();
    return app->GetResourceManager();
}

}  // namespace

// Before the first plug-in there is no resource manager: false, and none is
// made for the call.
ScriptValue SetModelDefinitionText(const ryn3vm::CCallFrame& call)
{
    CResourceManager* resources = IdleResources();
    return ScriptValue::MakeBool(resources != nullptr &&
                                 resources->SetModelDefinitionText(call.String(0), call.String(1)));
}

ScriptValue SetMotionDefinitionText(const ryn3vm::CCallFrame& call)
{
    CResourceManager* resources = IdleResources();
    return ScriptValue::MakeBool(resources != nullptr && resources->SetMotionDefinitionText(
                                                             call.String(0), call.String(1), call.String(2)));
}

}  // namespace lumboengine::library::fn

namespace lumboengine::library::fn {

// Read through the peeking look-up: the effect's revision stays.
ScriptValue GetEmitterPosition(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    const CParticleEmitter* emitter =
        instance != nullptr ? GetApp()->PeekParticleEmitter(call.Int(0), call.Int(1), call.Int(2)) : nullptr;
    if (emitter == nullptr) {
        return Default(call);
    }
    // An emitter whose position list is switched off stands at the origin.
    const SParticlePosition position = emitter->GetPositionAt(instance->motionState.frame);
    call.SetFloat(3, position.values[0]);
    call.SetFloat(4, position.values[1]);
    call.SetFloat(5, position.values[2]);
    return Done();
}

ScriptValue GetEmitterFrameRange(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    const CParticleEmitter* emitter =
        app != nullptr ? app->PeekParticleEmitter(call.Int(0), call.Int(1), call.Int(2)) : nullptr;
    if (emitter == nullptr) {
        return Default(call);
    }
    const std::pair<int32_t, int32_t> range = emitter->GetFrameRange();
    call.SetInt(3, range.first);
    call.SetInt(4, range.second);
    return Done();
}

// Written through the look-up that raises the effect's revision, so its views
// take the change; a switch outside 0-10 changes nothing and is still true.
namespace {

// Emitter k (argument 2) of instance I's effect, taken for writing: the
// effect's views rebuild from it.
CParticleEmitter* WritableEmitterOf(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    return app != nullptr ? app->GetParticleEmitter(call.Int(0), call.Int(1), call.Int(2)) : nullptr;
}

// One of the emitter's two debug flags (argument 3).
template <auto Flag>
ScriptValue SetEmitterFlag(const ryn3vm::CCallFrame& call)
{
    CParticleEmitter* emitter = WritableEmitterOf(call);
    if (emitter == nullptr) {
        return Default(call);
    }
    emitter->*Flag = call.Bool(3);
    return Done();
}

}  // namespace

ScriptValue SetEmitterSwitch(const ryn3vm::CCallFrame& call)
{
    CParticleEmitter* emitter = WritableEmitterOf(call);
    if (emitter == nullptr) {
        return Default(call);
    }
    emitter->SetListSwitch(call.Int(3), call.Bool(4));
    return Done();
}

// Switch A shows the emitter's shapes, switch B its particles' outlines and
// directions, as debug lines of the effect's views.
ScriptValue SetEmitterSwitchA(const ryn3vm::CCallFrame& call)
{
    return SetEmitterFlag<&CParticleEmitter::showEmitter>(call);
}

ScriptValue SetEmitterSwitchB(const ryn3vm::CCallFrame& call)
{
    return SetEmitterFlag<&CParticleEmitter::showParticles>(call);
}

}  // namespace lumboengine::library::fn

namespace lumboengine::library::fn {

// The counts array becomes 256 zeros first; a draw that fails part way keeps
// what it had counted.
ScriptValue GetViewHistogram(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    IVMArray* counts = call.Array(1);
    if (scene == nullptr || counts == nullptr) {
        return Default(call);
    }
    constexpr int kLevels = 256;
    if (!counts->Alloc(kLevels)) {
        return Default(call);
    }
    int32_t* first = counts->GetIntPointer(0);
    if (first == nullptr || counts->GetIntPointer(kLevels - 1) != first + (kLevels - 1)) {
        return Default(call);
    }
    return ScriptValue::MakeBool(scene->DrawToSurface(first));
}

ScriptValue ExportInstanceFbx(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    const CInstance::PolyDataPtr polyData = instance->GetPolyData();
    const auto* poly = dynamic_cast<const CPolyData*>(polyData.Get());
    if (poly == nullptr) {
        return Default(call);
    }
    SFbxInstance placed;
    placed.modelMatrix = instance->GetModelBaseMatrix();
    placed.scale = {instance->scale[0], instance->scale[1], instance->scale[2]};
    placed.rotationMatrix = instance->rotationMatrix;
    placed.position = instance->GetPosition();
    placed.number = call.Int(1);
    return ScriptValue::MakeString(WriteFbxAscii(poly, placed));
}

}  // namespace lumboengine::library::fn

namespace lumboengine::library::fn {

// The effect is read again on the main thread, so first every queued job is
// let finish: a load of this instance's effect or a view build may be reading
// the effect or its definition on the job thread.
ScriptValue ReloadParticleEffectText(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    const std::shared_ptr<CParticleEffect> effect =
        instance != nullptr ? instance->GetParticleEffect().Get() : nullptr;
    CResourceManager* resources = Resources();
    IResourceDefinitions* definitions = resources != nullptr ? resources->GetDefinitions() : nullptr;
    if (!effect || definitions == nullptr) {
        return Default(call);
    }
    GetApp()->GetJobThread().WaitIdle();
    IEXTreeReader* entry = definitions->ReplaceEntryText(instance->GetName(), call.String(2));
    return ScriptValue::MakeBool(entry != nullptr && effect->Read(entry));
}

}  // namespace lumboengine::library::fn
