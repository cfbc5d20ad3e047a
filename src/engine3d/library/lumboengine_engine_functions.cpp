// Functions 0-12: the engine, its plug-ins and the instance life cycle.
#include <string>
#include <utility>
#include <vector>

#include "base/string_util.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/library/lumboengine_handlers.h"
#include "engine3d/scene/instance_list.h"
#include "vm/page_interfaces.h"

namespace lumboengine::library::fn {

// Counts table entries, whether or not they hold a plug-in; SetTimeScale tests for null while
// walking the same table.
ScriptValue GetPluginCount(const ryn3vm::CCallFrame&)
{
    CApp* app = GetApp();
    return ScriptValue::MakeInt(app != nullptr ? static_cast<int32_t>(app->GetTableSize()) : 0);
}

// A number without a plug-in is an ordinary false here, not the default answer other functions
// give.
ScriptValue IsPlugin(const ryn3vm::CCallFrame& call)
{
    return ScriptValue::MakeBool(PluginOf(call) != nullptr);
}

ScriptValue ExistsResource(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    return ScriptValue::MakeBool(app != nullptr && app->ExistsResource(call.String(0), call.Int(1)));
}

// Without a resource manager (before the first plug-in) there is nothing to
// ask, and none is made for the question.
ScriptValue HasMotion(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    CResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr;
    return ScriptValue::MakeBool(resources != nullptr && resources->HasMotion(call.String(0)));
}

// Without an engine the script still gets an array, an empty one.
ScriptValue ListMotions(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    return ScriptValue::MakeStringArray(app != nullptr ? app->ListMotions(call.String(0))
                                                       : std::vector<std::string>());
}

ScriptValue LoadTextureDefinitions(const ryn3vm::CCallFrame&)
{
    CApp* app = GetApp();
    // Does nothing when there is no engine or no resource manager yet, and the script is not told.
    if (CResourceManager* resources = app != nullptr ? app->GetResourceManager() : nullptr) {
        resources->ScanArchiveDefinitions();
    }
    return Void();
}

// Reaches only the scenes that exist at the time of the call.
ScriptValue SetTimeScale(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    const int32_t scale = call.Int(0);
    for (size_t i = 0; app != nullptr && i < app->GetTableSize(); ++i) {
        // Table entries can be empty and are skipped.
        if (CPlugin* plugin = app->GetPlugin(static_cast<int32_t>(i))) {
            plugin->GetScene().timeScale = scale;
        }
    }
    return Void();
}

// The new instance is handed its scene's collision world as it is added, and the script gets the
// number that Add returns.
ScriptValue CreateInstance(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    CInstanceList* instances = scene != nullptr ? scene->GetInstances() : nullptr;
    if (instances == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeInt(instances->Add(scene->GetCollisionWorld()));
}

// A number outside the slots changes nothing and is still true.
ScriptValue DeleteInstance(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    CInstanceList* instances = scene->GetInstances();
    const int32_t number = call.Int(1);
    if (instances != nullptr && number >= 0 && static_cast<size_t>(number) < instances->GetSlotCount()) {
        // Empties the slot instead of erasing it, so the numbers of the other instances do not
        // shift.
        instances->Slots()[static_cast<size_t>(number)].reset();
    }
    return Done();
}

// The names must cover every number and both arrays must hold what they are
// declared to: otherwise nothing is queued.
ScriptValue LoadInstances(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    IVMArray* numbers = call.Array(1);
    IVMArray* names = call.Array(2);
    if (scene == nullptr || numbers == nullptr || names == nullptr) {
        return Default(call);
    }
    // The numbers decide the length and surplus names are ignored: 3 numbers with 5 names queue
    // the first 3.
    const int count = numbers->GetCount();
    if (names->GetCount() < count) {
        call.Complain(common::Format("%d names for %d instances", names->GetCount(), count));
        return Default(call);
    }
    // Gathered in full before the scene sees any of it, so a bad element at the end leaves nothing
    // queued from the ones before it.
    std::vector<std::pair<int32_t, std::string>> loads;
    for (int k = 0; k < count; ++k) {
        const int32_t* number = numbers->GetIntPointer(k);
        IString* name = names->GetString(k);
        if (number == nullptr || name == nullptr) {
            call.Complain(common::Format("element %d is not an instance number and a name", k));
            return Default(call);
        }
        const char* text = name->GetText();
        // A string object without text counts as an empty name, since building a std::string from
        // null is not allowed.
        loads.emplace_back(*number, text != nullptr ? text : "");
    }
    return ScriptValue::MakeBool(scene->LoadInstances(loads));
}

// The instance must already exist, whereas LoadInstances hands its numbers to the scene without
// looking them up.
ScriptValue LoadInstance(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr || InstanceOf(call) == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(scene->LoadInstance(call.Int(1), call.String(2)));
}

// A missing instance gives the call's default answer; once there is an instance, the result of its
// own save is returned.
ScriptValue SaveInstanceLightParams(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeBool(instance->SaveLightParams(call.String(2)))
                               : Default(call);
}

// False means the instance exists and is not loading; a missing instance takes the default answer
// instead.
ScriptValue IsInstanceLoading(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ScriptValue::MakeBool(instance->IsLoading()) : Default(call);
}

}  // namespace lumboengine::library::fn
