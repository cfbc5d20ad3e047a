// Functions 135-216: the settings of one plug-in's scene. The scene keeps
// them, saves them and hands them to its renderer; only the camera angles
// (wrapped into [0, 360)), the camera axes, the projection and the draw mode
// do more than store.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine3d/core/camera.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/library/lumboengine_handlers.h"

namespace lumboengine::library::fn {

namespace {

// Setters pass their change as `apply`, which runs only once the scene is found. Without a scene
// the call gets its failure value, and the lambda, along with the argument reads inside it, is
// skipped.
template <typename Apply>
ScriptValue WithScene(const ryn3vm::CCallFrame& call, Apply apply)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    apply(*scene);
    return Done();
}

// The answer of `read`, or the failure value without a scene.
template <typename Read>
ScriptValue ReadScene(const ryn3vm::CCallFrame& call, Read read)
{
    // The scene is const here, so a reader cannot change settings. `read` builds the whole answer
    // itself: either the value as the result, or Done() after writing into the call's reference
    // arguments.
    const CScene* scene = SceneOf(call);
    return scene != nullptr ? read(*scene) : Default(call);
}

// The values start at argument 1, so these setters take their point from arguments 1 to 3. Nothing
// is normalised or range-checked on the way.
math3d::SVector3 ThreeArguments(const ryn3vm::CCallFrame& call)
{
    return {call.Float(1), call.Float(2), call.Float(3)};
}

// Entry `index` (argument 1) of a list the scene keeps at its length.
template <typename List>
bool InList(const List& list, int32_t index)
{
    // The sign test comes before the cast, because -1 as size_t would turn into a huge number.
    // With four entries, 0 to 3 pass while -1 and 4 fail; an empty list accepts no index.
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

// The member pointer picks which float list of the shadow settings is written, so one body serves
// both the map values and the splits. Argument 1 is the index and argument 2 the new value.
ScriptValue SetListEntry(const ryn3vm::CCallFrame& call, std::vector<float> SSceneShadowSettings::*list)
{
    CScene* scene = SceneOf(call);
    const int32_t index = call.Int(1);
    // The null test must stay first: the short circuit keeps InList from reaching through a
    // missing scene. An index outside the list fails rather than growing it, so the list's length
    // stays the same.
    if (scene == nullptr || !InList(scene->settings.shadow.*list, index)) {
        return Default(call);
    }
    (scene->settings.shadow.*list)[static_cast<size_t>(index)] = call.Float(2);
    return Done();
}

// Counterpart of SetListEntry with the same index check. The entry comes back as the function's
// result, not through a reference argument.
ScriptValue GetListEntry(const ryn3vm::CCallFrame& call, std::vector<float> SSceneShadowSettings::*list)
{
    const CScene* scene = SceneOf(call);
    const int32_t index = call.Int(1);
    if (scene == nullptr || !InList(scene->settings.shadow.*list, index)) {
        return Default(call);
    }
    return ScriptValue::MakeFloat((scene->settings.shadow.*list)[static_cast<size_t>(index)]);
}

// `slot` is not checked here. The callers pass fixed numbers from 0 to 7, so keyedInts must hold
// at least eight entries; a new caller has to stay within its size.
ScriptValue SetKeyedInt(const ryn3vm::CCallFrame& call, size_t slot)
{
    return WithScene(call, [&call, slot](CScene& scene) { scene.settings.keyedInts[slot] = call.Int(1); });
}

// Uses the same zero-based slot as SetKeyedInt, so a setter and its getter must pass the same
// number to stay a pair.
ScriptValue GetKeyedInt(const ryn3vm::CCallFrame& call, size_t slot)
{
    return ReadScene(
        call, [slot](const CScene& scene) { return ScriptValue::MakeInt(scene.settings.keyedInts[slot]); });
}

// Row k of the camera's rotation: its right, up or forward axis in world space.
ScriptValue CameraAxis(const ryn3vm::CCallFrame& call, int row)
{
    const CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    // The matrix is asked of the camera on each call and not cached here. One row is then copied
    // to the three references from argument 1 on.
    const math3d::SMatrix44 rotation = scene->camera.GetRotationMatrix();
    return WriteThree(call, 1, {rotation(row, 0), rotation(row, 1), rotation(row, 2)});
}

// Toward zero, kept inside int's range (NaN gives 0): the projection's sides
// arrive as floats.
int32_t TruncateToInt(float value)
{
    // NaN has to be caught before the clamp: fmin and fmax return their other operand when one is
    // NaN, so it would otherwise come out as the upper limit instead of 0.
    if (std::isnan(value)) {
        return 0;
    }
    // The largest float below 2^31, where neighbouring floats are 128 apart: 2147483648 - 128. The
    // int maximum itself would round up to 2147483648 as a float, and converting that to int32_t
    // is undefined.
    constexpr float kLimit = 2147483520.0f;
    // For example 1279.9 gives 1279, -3.7 gives -3, and 1e10 or infinity gives 2147483520. The
    // clamp must come before the cast, which is only defined for values that fit.
    return static_cast<int32_t>(std::fmax(-kLimit, std::fmin(kLimit, std::trunc(value))));
}

}  // namespace

ScriptValue SetCameraPos(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.camera.position = ThreeArguments(call); });
}

// The wrapped angle is what is stored, so a script may read back a different number than it set:
// 450 is kept as 90 and -90 as 270.
ScriptValue SetCameraYaw(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.camera.yaw = WrapDegrees(call.Float(1)); });
}

// Pitch is wrapped like yaw, not limited to straight up and down: -10 is kept as 350. Code that
// compares pitches has to allow for the jump at 0.
ScriptValue SetCameraPitch(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.camera.pitch = WrapDegrees(call.Float(1)); });
}

ScriptValue GetCameraPos(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        const math3d::SVector3& p = scene.camera.position;
        return WriteThree(call, 1, {p.x, p.y, p.z});
    });
}

// The angle goes out through reference argument 1; the result itself only tells whether there was
// a scene.
ScriptValue GetCameraYaw(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        call.SetFloat(1, scene.camera.yaw);
        return Done();
    });
}

ScriptValue GetCameraPitch(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        call.SetFloat(1, scene.camera.pitch);
        return Done();
    });
}

// Row 0 is the right axis; the next two functions take row 1 for up and row 2 for forward.
ScriptValue GetCameraAxisX(const ryn3vm::CCallFrame& call)
{
    return CameraAxis(call, 0);
}

ScriptValue GetCameraAxisY(const ryn3vm::CCallFrame& call)
{
    return CameraAxis(call, 1);
}

ScriptValue GetCameraAxisZ(const ryn3vm::CCallFrame& call)
{
    return CameraAxis(call, 2);
}

// The switch is kept apart from the coordinates: turning it off leaves the point as it was, and
// setting a coordinate does not turn it on.
ScriptValue SetPointSwitch(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.point.on = call.Bool(1); });
}

// Each coordinate has its own setter and leaves the other two alone, so moving the point on all
// axes takes three calls.
ScriptValue SetPointX(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.point.point.x = call.Float(1); });
}

ScriptValue SetPointY(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.point.point.y = call.Float(1); });
}

ScriptValue SetPointZ(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.point.point.z = call.Float(1); });
}

// This getter and the three coordinate getters answer through reference argument 1, unlike the
// shadow getters that return their value directly.
ScriptValue GetPointSwitch(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        call.SetBool(1, scene.settings.point.on);
        return Done();
    });
}

ScriptValue GetPointX(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        call.SetFloat(1, scene.settings.point.point.x);
        return Done();
    });
}

ScriptValue GetPointY(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        call.SetFloat(1, scene.settings.point.point.y);
        return Done();
    });
}

ScriptValue GetPointZ(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        call.SetFloat(1, scene.settings.point.point.z);
        return Done();
    });
}

// The direction is stored at the length given; no normalising happens here.
ScriptValue SetShadowLightDir(const ryn3vm::CCallFrame& call)
{
    return WithScene(call,
                     [&call](CScene& scene) { scene.settings.shadow.lightDirection = ThreeArguments(call); });
}

// The same field as function 152.
ScriptValue SetShadowLightDir2(const ryn3vm::CCallFrame& call)
{
    return SetShadowLightDir(call);
}

// Reads the one field that both direction setters write, so it gives back whichever was called
// last.
ScriptValue GetShadowLightDir(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        const math3d::SVector3& d = scene.settings.shadow.lightDirection;
        return WriteThree(call, 1, {d.x, d.y, d.z});
    });
}

ScriptValue SetShadowValueB(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.shadow.valueB = call.Float(1); });
}

ScriptValue GetShadowValueB(const ryn3vm::CCallFrame& call)
{
    return ReadScene(
        call, [](const CScene& scene) { return ScriptValue::MakeFloat(scene.settings.shadow.valueB); });
}

// Argument 1 is the index; an index outside the list gives the failure value.
ScriptValue GetShadowMapValue(const ryn3vm::CCallFrame& call)
{
    return GetListEntry(call, &SSceneShadowSettings::mapValues);
}

ScriptValue SetShadowMapValue(const ryn3vm::CCallFrame& call)
{
    return SetListEntry(call, &SSceneShadowSettings::mapValues);
}

ScriptValue GetShadowSplit(const ryn3vm::CCallFrame& call)
{
    return GetListEntry(call, &SSceneShadowSettings::splits);
}

ScriptValue SetShadowSplit(const ryn3vm::CCallFrame& call)
{
    return SetListEntry(call, &SSceneShadowSettings::splits);
}

// Stored as given; the renderer keeps the map's side at least one pixel.
ScriptValue GetShadowSizeLevel(const ryn3vm::CCallFrame& call)
{
    return ReadScene(
        call, [](const CScene& scene) { return ScriptValue::MakeInt(scene.settings.shadow.sizeLevel); });
}

ScriptValue SetShadowSizeLevel(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.shadow.sizeLevel = call.Int(1); });
}

ScriptValue SetShadowFitMode(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.shadow.fitMode = call.Int(1); });
}

ScriptValue SetShadowValueA(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.shadow.valueA = call.Float(1); });
}

ScriptValue SetShadowFitValue(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.shadow.fitValue = call.Float(1); });
}

ScriptValue GetShadowFitValue(const ryn3vm::CCallFrame& call)
{
    return ReadScene(
        call, [](const CScene& scene) { return ScriptValue::MakeFloat(scene.settings.shadow.fitValue); });
}

// The switch is kept as an int rather than a bool, so a value such as 2 is read back as 2 and not
// reduced to 1.
ScriptValue SetShadowSwitch(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.shadow.enabled = call.Int(1); });
}

ScriptValue GetShadowSwitch(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call,
                     [](const CScene& scene) { return ScriptValue::MakeInt(scene.settings.shadow.enabled); });
}

// The script gives three components; the fourth is fixed at 1, and GetColorSetting174 leaves it
// out when reading back.
ScriptValue SetColorSetting174(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) {
        scene.settings.colour174 = {call.Float(1), call.Float(2), call.Float(3), 1.0f};
    });
}

// No result either way.
ScriptValue GetColorSetting174(const ryn3vm::CCallFrame& call)
{
    // Without a scene the three references are not written, and since the result is void in both
    // cases the script gets no sign of it.
    if (const CScene* scene = SceneOf(call)) {
        const math3d::SVector4& c = scene->settings.colour174;
        WriteThree(call, 1, {c.x, c.y, c.z});
    }
    return Void();
}

ScriptValue SetDrawParamValue1(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.drawParams.value1 = call.Float(1); });
}

ScriptValue GetDrawParamValue1(const ryn3vm::CCallFrame& call)
{
    return ReadScene(
        call, [](const CScene& scene) { return ScriptValue::MakeFloat(scene.settings.drawParams.value1); });
}

ScriptValue SetDrawParamValue2(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) { scene.settings.drawParams.value2 = call.Float(1); });
}

ScriptValue GetDrawParamValue2(const ryn3vm::CCallFrame& call)
{
    return ReadScene(
        call, [](const CScene& scene) { return ScriptValue::MakeFloat(scene.settings.drawParams.value2); });
}

// The fourth component is set to 0 here, where the colour setting above uses 1. GetDrawParamVector
// returns just the first three.
ScriptValue SetDrawParamVector(const ryn3vm::CCallFrame& call)
{
    return WithScene(call, [&call](CScene& scene) {
        scene.settings.drawParams.vector = {call.Float(1), call.Float(2), call.Float(3), 0.0f};
    });
}

ScriptValue GetDrawParamVector(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [&call](const CScene& scene) {
        const math3d::SVector4& v = scene.settings.drawParams.vector;
        return WriteThree(call, 1, {v.x, v.y, v.z});
    });
}

ScriptValue SetViewport(const ryn3vm::CCallFrame& call)
{
    // Arguments 1 to 4 go to the rectangle in that order, with no check here against the size of
    // any window or target.
    return WithScene(call, [&call](CScene& scene) {
        scene.viewport = common::CRect(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    });
}

ScriptValue SetProjection(const ryn3vm::CCallFrame& call)
{
    // Only the first two arguments become whole numbers, through TruncateToInt because a plain
    // cast of NaN or a huge float is undefined. The last three are passed on as floats.
    return WithScene(call, [&call](CScene& scene) {
        scene.SetProjection(TruncateToInt(call.Float(1)), TruncateToInt(call.Float(2)), call.Float(3),
                            call.Float(4), call.Float(5));
    });
}

ScriptValue SetDrawMode(const ryn3vm::CCallFrame& call)
{
    // The scene is looked up only to fail early; the change itself goes through the application
    // with argument 0. Its own answer is returned, so a call with a valid scene can still give
    // false.
    if (SceneOf(call) == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(GetApp()->SetDrawMode(call.Int(0), call.Int(1)));
}

ScriptValue GetDrawMode(const ryn3vm::CCallFrame& call)
{
    return ReadScene(call, [](const CScene& scene) { return ScriptValue::MakeInt(scene.GetDrawMode()); });
}

ScriptValue SetKeyedSetting(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    const int32_t key = call.Int(1);
    // Only keys 0, 1 and 2 are accepted, which also keeps scripts from adding further entries to
    // the container.
    if (scene == nullptr || key < 0 || key > 2) {
        return Default(call);
    }
    // The index operator adds the key on its first use and overwrites its value after that.
    scene->settings.keyed[key] = call.Int(2);
    return Done();
}

ScriptValue GetKeyedSetting(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    const int32_t key = call.Int(1);
    if (scene == nullptr || key < 0 || key > 2) {
        return Default(call);
    }
    // Looked up with find, since the index operator would add an entry and cannot be used on a
    // const scene. A key in range that has no entry gives the same failure value as a key out of
    // range.
    const auto found = scene->settings.keyed.find(key);
    return found != scene->settings.keyed.end() ? ScriptValue::MakeInt(found->second) : Default(call);
}

// The function names count from 1 and the slots from 0, so number n uses slot n - 1, up to number
// 8 in slot 7.
ScriptValue SetKeyedInt1(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 0);
}

ScriptValue SetKeyedInt2(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 1);
}

ScriptValue SetKeyedInt3(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 2);
}

ScriptValue SetKeyedInt4(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 3);
}

ScriptValue SetKeyedInt5(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 4);
}

ScriptValue SetKeyedInt6(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 5);
}

ScriptValue SetKeyedInt7(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 6);
}

ScriptValue SetKeyedInt8(const ryn3vm::CCallFrame& call)
{
    return SetKeyedInt(call, 7);
}

// The getters follow the same numbering as the setters, so GetKeyedInt1 reads what SetKeyedInt1
// stored.
ScriptValue GetKeyedInt1(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 0);
}

ScriptValue GetKeyedInt2(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 1);
}

ScriptValue GetKeyedInt3(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 2);
}

ScriptValue GetKeyedInt4(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 3);
}

ScriptValue GetKeyedInt5(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 4);
}

ScriptValue GetKeyedInt6(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 5);
}

ScriptValue GetKeyedInt7(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 6);
}

ScriptValue GetKeyedInt8(const ryn3vm::CCallFrame& call)
{
    return GetKeyedInt(call, 7);
}

// Argument 1 is the index and argument 2 the int to store. An index outside the list fails and
// leaves the options as they were.
ScriptValue SetSceneOption(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    const int32_t index = call.Int(1);
    if (scene == nullptr || !InList(scene->settings.options, index)) {
        return Default(call);
    }
    scene->settings.options[static_cast<size_t>(index)] = call.Int(2);
    return Done();
}

ScriptValue GetSceneOption(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    const int32_t index = call.Int(1);
    if (scene == nullptr || !InList(scene->settings.options, index)) {
        return Default(call);
    }
    return ScriptValue::MakeInt(scene->settings.options[static_cast<size_t>(index)]);
}

// An index outside the list fails here, although SetFloatListValue accepts the same index; reading
// an entry is therefore how a script can tell whether it exists.
ScriptValue GetFloatListValue(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    const int32_t index = call.Int(1);
    if (scene == nullptr || !InList(scene->settings.floats, index)) {
        return Default(call);
    }
    return ScriptValue::MakeFloat(scene->settings.floats[static_cast<size_t>(index)]);
}

// An entry outside the list changes nothing and is still true.
ScriptValue SetFloatListValue(const ryn3vm::CCallFrame& call)
{
    // WithScene answers Done() whatever the lambda does, so only a missing scene makes this call
    // fail.
    return WithScene(call, [&call](CScene& scene) {
        const int32_t index = call.Int(1);
        // This check is what keeps the write inside the vector: with four entries, index 4 skips
        // the assignment and the call still succeeds.
        if (InList(scene.settings.floats, index)) {
            scene.settings.floats[static_cast<size_t>(index)] = call.Float(2);
        }
    });
}

}  // namespace lumboengine::library::fn
