// Functions 13-79: one instance's model from points, placement, appearance,
// flags, motions and their play states, and read-outs of the loaded model.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/library/lumboengine_handlers.h"
#include "vm/page_interfaces.h"

namespace lumboengine::library::fn {

namespace {

// Element k of a float (or int) array as a float; 0 past its end or for
// another element type.
float FloatElement(IVMArray* array, int k)
{
    // Only the upper end is tested, because the loops that call this count k up from 0. A missing
    // array reads as all zeros, so a caller may leave one out.
    if (array == nullptr || k >= array->GetCount()) {
        return 0.0f;
    }
    // The float view is tried first and the int view only when it yields null, so an int
    // coordinate such as 12 arrives as 12.0 and a float one keeps its fraction.
    if (const float* value = array->GetFloatPointer(k)) {
        return *value;
    }
    const int32_t* value = array->GetIntPointer(k);
    return value != nullptr ? static_cast<float>(*value) : 0.0f;
}

// Like FloatElement but without the float view: an element that is not an int gives 0, so a colour
// channel passed as a float array contributes nothing.
int32_t IntElement(IVMArray* array, int k)
{
    if (array == nullptr || k >= array->GetCount()) {
        return 0;
    }
    const int32_t* value = array->GetIntPointer(k);
    return value != nullptr ? *value : 0;
}

// An index argument inside a list of `size` entries.
bool InRange(int32_t index, size_t size)
{
    // The sign is tested before the cast, as -1 turned into size_t would be the largest value of
    // that type. With size 4 the indices 0 to 3 pass; with an empty list none does.
    return index >= 0 && static_cast<size_t>(index) < size;
}

// The angle is stored and the rotation rebuilt only when it changes; a NaN
// never equals what is stored.
ScriptValue SetAngle(const ryn3vm::CCallFrame& call, size_t axis)
{
    // The axis is not checked against the rotation array. The callers pass 0, 1 or 2 for X, Y and
    // Z, and a new caller must keep to these.
    CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    const float angle = call.Float(2);
    if (!(instance->rotation[axis] == angle)) {
        instance->rotation[axis] = angle;
        // The matrix is derived from all the stored angles, so the new one must be in place before
        // this call. Code that writes rotation directly has to make the same call, or the matrix
        // keeps the old angle.
        instance->UpdateRotationMatrix();
    }
    return Done();
}

// The angle goes out through reference argument 2 and the result only says whether the instance
// was found. GetScale differs: there the value itself is the result.
ScriptValue GetAngle(const ryn3vm::CCallFrame& call, size_t axis)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    call.SetFloat(2, instance->rotation[axis]);
    return Done();
}

// A missing instance answers the list's default, which the script cannot tell from a real scale of
// the same value.
ScriptValue GetScale(const ryn3vm::CCallFrame& call, size_t axis)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeFloat(instance->scale[axis]) : Default(call);
}

ScriptValue SetScale(const ryn3vm::CCallFrame& call, size_t axis)
{
    CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    // Unlike an angle, a scale is stored without a comparison and without rebuilding the rotation
    // matrix, which SetAngle does for rotation alone.
    instance->scale[axis] = call.Float(2);
    return Done();
}

// Runs apply on the instance the call names. What apply returns is ignored, so the answer is true
// whenever the instance exists; a handler that has to report a failure of its own looks the
// instance up itself.
template <typename Apply>
ScriptValue WithInstance(const ryn3vm::CCallFrame& call, Apply apply)
{
    CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    apply(*instance);
    return Done();
}

// A scene operation on instance I (motions): the scene resolves it again.
template <typename Apply>
ScriptValue WithSceneInstance(const ryn3vm::CCallFrame& call, Apply apply)
{
    CScene* scene = SceneOf(call);
    // The instance is checked here although the scene gets only its number: a number that names
    // nothing then answers the list's default instead of whatever the scene operation would
    // return.
    if (scene == nullptr || InstanceOf(call) == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(apply(*scene, call.Int(1)));
}

}  // namespace

// Builds the point and colour lists from six script arrays, then hands both to the instance.
// Arguments 2 to 4 hold x, y and z, 5 to 7 red, green and blue, and 8 a flag that is passed on as
// it is. The lists are filled before the instance is looked up, so a failing call has done that
// work but changed nothing.
ScriptValue MakeInstanceFromPoints(const ryn3vm::CCallFrame& call)
{
    IVMArray* xs = call.Array(2);
    IVMArray* ys = call.Array(3);
    IVMArray* zs = call.Array(4);
    IVMArray* rs = call.Array(5);
    IVMArray* gs = call.Array(6);
    IVMArray* bs = call.Array(7);
    std::vector<std::array<float, 3>> points;
    // The x array alone sets the number of points. With three x values and two y values the third
    // point gets y = 0, while surplus y or z values are ignored. Without an x array the list stays
    // empty.
    for (int k = 0; xs != nullptr && k < xs->GetCount(); ++k) {
        points.push_back({FloatElement(xs, k), FloatElement(ys, k), FloatElement(zs, k)});
    }
    constexpr float kByteScale = 0.003921569f;
    std::vector<std::array<float, 4>> colours;
    // The red array sets the number of colours in the same way, independently of the points, so
    // the two lists can differ in length when they reach the instance.
    for (int k = 0; rs != nullptr && k < rs->GetCount(); ++k) {
        // The factor is about 1/255: a channel of 255 becomes about 1.0, 128 about 0.502 and 0
        // stays 0. Nothing is clamped, so 510 gives about 2.0. The fourth component is fixed at 1.
        colours.push_back({static_cast<float>(IntElement(rs, k)) * kByteScale,
                           static_cast<float>(IntElement(gs, k)) * kByteScale,
                           static_cast<float>(IntElement(bs, k)) * kByteScale, 1.0f});
    }
    CApp* app = GetApp();
    CInstance* instance = InstanceOf(call);
    // app needs no null test of its own. InstanceOf returns an instance only when the engine
    // object exists, and the instance is tested first. Both managers must exist because they are
    // passed on by reference.
    if (instance == nullptr || app->GetTextureManager() == nullptr || app->GetResourceManager() == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(instance->CreatePolyDataFromPoints(
        points, colours, call.Bool(8), *app->GetTextureManager(), *app->GetResourceManager()));
}

// The margin comes with the model job's poly data, under the instance's model lock.
ScriptValue GetInstanceBoundingMargin(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeFloat(instance->GetBoundingMargin()) : Default(call);
}

ScriptValue SetInstanceBoundingMargin(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) { instance.SetBoundingMargin(call.Float(2)); });
}

ScriptValue ExistsInstanceResource(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    // The instance's kind is part of the question, so the same name can get another answer after
    // SetInstanceKind. GetApp() is used untested because an instance was found through it just
    // above.
    return ScriptValue::MakeBool(
        GetApp()->ExistsResource(call.String(2), static_cast<int32_t>(instance->kind)));
}

ScriptValue GetInstanceName(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    call.SetString(2, instance->GetName());
    return Done();
}

// Another kind releases everything the instance holds and shows it again.
ScriptValue SetInstanceKind(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        const uint32_t kind = static_cast<uint32_t>(call.Int(2));
        // Setting the kind the instance already has is a no-op that still answers true: nothing is
        // released and a hidden instance stays hidden.
        if (kind != instance.kind) {
            // Clear comes first, so the kind and the show flag assigned after it hold whatever
            // Clear leaves in those fields.
            instance.Clear();
            instance.kind = kind;
            instance.show = true;
        }
    });
}

ScriptValue SetInstancePos(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.SetPosition(call.Float(2), call.Float(3), call.Float(4));
    });
}

ScriptValue GetInstancePos(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    const math3d::SVector3 position = instance->GetPosition();
    return WriteThree(call, 2, {position.x, position.y, position.z});
}

ScriptValue SetInstanceAngleX(const ryn3vm::CCallFrame& call)
{
    return SetAngle(call, 0);
}

ScriptValue SetInstanceAngleY(const ryn3vm::CCallFrame& call)
{
    return SetAngle(call, 1);
}

ScriptValue SetInstanceAngleZ(const ryn3vm::CCallFrame& call)
{
    return SetAngle(call, 2);
}

ScriptValue GetInstanceAngleX(const ryn3vm::CCallFrame& call)
{
    return GetAngle(call, 0);
}

ScriptValue GetInstanceAngleY(const ryn3vm::CCallFrame& call)
{
    return GetAngle(call, 1);
}

ScriptValue GetInstanceAngleZ(const ryn3vm::CCallFrame& call)
{
    return GetAngle(call, 2);
}

ScriptValue GetInstanceScaleX(const ryn3vm::CCallFrame& call)
{
    return GetScale(call, 0);
}

ScriptValue GetInstanceScaleY(const ryn3vm::CCallFrame& call)
{
    return GetScale(call, 1);
}

ScriptValue GetInstanceScaleZ(const ryn3vm::CCallFrame& call)
{
    return GetScale(call, 2);
}

ScriptValue SetInstanceScaleX(const ryn3vm::CCallFrame& call)
{
    return SetScale(call, 0);
}

ScriptValue SetInstanceScaleY(const ryn3vm::CCallFrame& call)
{
    return SetScale(call, 1);
}

ScriptValue SetInstanceScaleZ(const ryn3vm::CCallFrame& call)
{
    return SetScale(call, 2);
}

// Corner is argument 2 and its offset arguments 3 to 5. A negative corner is refused here, before
// the cast to size_t; no upper limit is tested here, and the answer of SetCornerOffset becomes the
// result.
ScriptValue SetInstanceCorner(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    const int32_t corner = call.Int(2);
    if (instance == nullptr || corner < 0) {
        return Default(call);
    }
    return ScriptValue::MakeBool(
        instance->SetCornerOffset(static_cast<size_t>(corner), call.Float(3), call.Float(4), call.Float(5)));
}

ScriptValue SetInstanceCornerUV(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    const int32_t corner = call.Int(2);
    // The null test has to stay on the left, since the size is read through the instance. An index
    // outside the list answers the default and writes nothing.
    if (instance == nullptr || !InRange(corner, instance->cornerTexCoords.size())) {
        return Default(call);
    }
    instance->cornerTexCoords[static_cast<size_t>(corner)] = {call.Float(3), call.Float(4)};
    return Done();
}

ScriptValue SetInstanceMulColor(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        // The script supplies three components. The fourth is set to 1, which leaves a product
        // unchanged; the additive colour uses 0 there for the same reason. The values are stored
        // without clamping.
        instance.multiplyColour = {call.Float(2), call.Float(3), call.Float(4), 1.0f};
    });
}

ScriptValue GetInstanceMulColor(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    // Only three components go back to the script, into references 2 to 4. The fixed fourth one is
    // not reported.
    const math3d::SVector4& colour = instance->multiplyColour;
    return WriteThree(call, 2, {colour.x, colour.y, colour.z});
}

ScriptValue SetInstanceAddColor(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.addColour = {call.Float(2), call.Float(3), call.Float(4), 0.0f};
    });
}

ScriptValue GetInstanceAddColor(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    const math3d::SVector4& colour = instance->addColour;
    return WriteThree(call, 2, {colour.x, colour.y, colour.z});
}

ScriptValue SetInstanceDrawSwitch(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    const int32_t index = call.Int(2);
    // A bad index answers the default here, whereas SetInstanceTarget ignores one and answers
    // true. Scripts can see that difference, so the two checks are not interchangeable.
    if (instance == nullptr || !InRange(index, instance->drawSwitches.size())) {
        return Default(call);
    }
    instance->drawSwitches[static_cast<size_t>(index)] = call.Int(3);
    return Done();
}

ScriptValue GetInstanceDrawSwitch(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    const int32_t index = call.Int(2);
    if (instance == nullptr || !InRange(index, instance->drawSwitches.size())) {
        return Default(call);
    }
    call.SetInt(3, instance->drawSwitches[static_cast<size_t>(index)]);
    return Done();
}

ScriptValue SetInstanceMotion(const ryn3vm::CCallFrame& call)
{
    const std::string motion = call.String(2);
    // The lambda may hold motion by reference because WithSceneInstance calls it before returning,
    // while the string is still alive. The scene's own bool becomes the result, so false can also
    // mean that SetMotion declined the name.
    return WithSceneInstance(
        call, [&motion](CScene& scene, int32_t number) { return scene.SetMotion(number, motion); });
}

ScriptValue ExistsInstanceMotion(const ryn3vm::CCallFrame& call)
{
    const std::string motion = call.String(2);
    return WithSceneInstance(
        call, [&motion](CScene& scene, int32_t number) { return scene.ExistsMotion(number, motion); });
}

ScriptValue SetInstanceNextMotion(const ryn3vm::CCallFrame& call)
{
    const std::string motion = call.String(2);
    return WithSceneInstance(
        call, [&motion](CScene& scene, int32_t number) { return scene.SetNextMotion(number, motion); });
}

ScriptValue GetInstanceMotionMode(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    // This reports the mode in force. A play request parked in pendingPlayMode by
    // SetInstanceMotionMode does not show here until it is applied.
    return instance != nullptr ? ScriptValue::MakeInt(static_cast<int32_t>(instance->motionState.mode))
                               : Default(call);
}

ScriptValue GetInstanceMotionFrame(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeFloat(instance->motionState.frame) : Default(call);
}

// While the particle effect loads, a play request waits for the load, which
// fills the play range from the effect first.
ScriptValue SetInstanceMotionMode(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        const uint32_t mode = static_cast<uint32_t>(call.Int(2));
        // Only modes 1 and 2 are held back. The return leaves just the lambda, so the script still
        // gets true although motionState.mode has not changed.
        if (instance.IsParticleLoading() && (mode == 1 || mode == 2)) {
            instance.pendingPlayMode = mode;
            return;
        }
        instance.motionState.mode = mode;
        // A mode that takes effect drops any waiting request. For example, mode 1 during the load
        // is parked as pending; a following mode 0 is stored at once and clears it, so the load
        // finds no request left to start.
        instance.pendingPlayMode = 0;
    });
}

ScriptValue SetInstanceMotionFrame(const ryn3vm::CCallFrame& call)
{
    // The frame is stored as given and is not compared with begin and end.
    return WithInstance(call, [&call](CInstance& instance) { instance.motionState.frame = call.Float(2); });
}

// Begin and end are stored as a pair without checking their order. The loop bounds are separate
// fields that this call leaves alone, so a script that changes the range may have to set the loop
// too.
ScriptValue SetInstanceMotionRange(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.motionState.begin = call.Float(2);
        instance.motionState.end = call.Float(3);
    });
}

ScriptValue SetInstanceMotionLoop(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.motionState.loopBegin = call.Float(2);
        instance.motionState.loopEnd = call.Float(3);
    });
}

// The next-motion setters write nextMotionState only, so the settings of the current motion stay
// as they are. The mode is stored directly, without the wait for a loading particle effect that
// SetInstanceMotionMode has.
ScriptValue SetInstanceNextMotionMode(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.nextMotionState.mode = static_cast<uint32_t>(call.Int(2));
    });
}

ScriptValue SetInstanceNextMotionFrame(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call,
                        [&call](CInstance& instance) { instance.nextMotionState.frame = call.Float(2); });
}

ScriptValue SetInstanceNextMotionRange(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.nextMotionState.begin = call.Float(2);
        instance.nextMotionState.end = call.Float(3);
    });
}

ScriptValue SetInstanceNextMotionLoop(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        instance.nextMotionState.loopBegin = call.Float(2);
        instance.nextMotionState.loopEnd = call.Float(3);
    });
}

ScriptValue SwapInstanceMotions(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [](CInstance& instance) { instance.SwapMotions(); });
}

ScriptValue ResetInstanceNextMotion(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [](CInstance& instance) { instance.ResetNextMotion(); });
}

ScriptValue GetModelMaterialCount(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeInt(instance->GetMaterialCount()) : Default(call);
}

ScriptValue GetModelMaterialName(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    std::string name;
    // A missing instance and a material number that yields no name end the same way: the default
    // is answered and reference argument 3 keeps its old content.
    if (instance == nullptr || !instance->GetMaterialName(call.Int(2), name)) {
        return Default(call);
    }
    call.SetString(3, name);
    return Done();
}

// Kept in the list for their numbers: they read their arguments and answer
// their fixed values.
ScriptValue Reserved69(const ryn3vm::CCallFrame& call)
{
    // Default looks the value up by the number of the function being called, so the three reserved
    // handlers can share this body and still answer different values.
    return Default(call);
}

ScriptValue Reserved70(const ryn3vm::CCallFrame& call)
{
    return Default(call);
}

ScriptValue Reserved71(const ryn3vm::CCallFrame& call)
{
    return Default(call);
}

// An entry outside the targets changes nothing and is still true.
ScriptValue SetInstanceTarget(const ryn3vm::CCallFrame& call)
{
    return WithInstance(call, [&call](CInstance& instance) {
        const int32_t index = call.Int(2);
        if (InRange(index, instance.targets.size())) {
            instance.targets[static_cast<size_t>(index)] = call.Int(3);
        }
    });
}

// The target is the result itself, so a bad index, a missing instance and a stored target equal to
// the list's default all look alike to the script.
ScriptValue GetInstanceTarget(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    const int32_t index = call.Int(2);
    if (instance == nullptr || !InRange(index, instance->targets.size())) {
        return Default(call);
    }
    return ScriptValue::MakeInt(instance->targets[static_cast<size_t>(index)]);
}

ScriptValue GetModelBoneCount(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeInt(instance->GetBoneCount()) : Default(call);
}

// The slot is replaced on the job thread while its flag is up.
ScriptValue FindInstanceMotionTrack(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    // The loading flag is tested before the slot is fetched, so no pointer is taken to a slot that
    // may be replaced. During the load the script gets the default, as it does without an instance
    // or a slot.
    const IMotionSlot* slot =
        instance != nullptr && !instance->IsMotionLoading() ? instance->GetMotionSlot() : nullptr;
    return slot != nullptr ? ScriptValue::MakeInt(slot->FindTrack(call.String(2))) : Default(call);
}

}  // namespace lumboengine::library::fn
