// What the "LumboEngine" handlers share: finding the plug-in, scene and
// instance a call names (one rule, with the list's failure value when nothing
// is found), the answers, and the templates of the plain accessors.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine3d/library/lumboengine_library.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/instance.h"
#include "engine3d/scene/scene.h"
#include "vm/library_table.h"

namespace lumboengine::library {

// One declaration per function the list binds to a handler of its own: a
// handler without a row fails to build (missing declaration).
namespace fn {
#include "lumboengine_handlers.inc"
}  // namespace fn

// The plug-in named by argument 0; null without the engine object or for a
// number outside the table or a free entry.
inline CPlugin* PluginOf(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    return app != nullptr ? app->GetPlugin(call.Int(0)) : nullptr;
}

inline CScene* SceneOf(const ryn3vm::CCallFrame& call)
{
    CPlugin* plugin = PluginOf(call);
    return plugin != nullptr ? &plugin->GetScene() : nullptr;
}

// Instance I (argument 1) of plug-in P (argument 0); null when either names nothing.
inline CInstance* InstanceOf(const ryn3vm::CCallFrame& call)
{
    CApp* app = GetApp();
    return app != nullptr ? app->GetInstance(call.Int(0), call.Int(1)) : nullptr;
}

inline ScriptValue Default(const ryn3vm::CCallFrame& call)
{
    return LumboEngineDefault(call.Function());
}

inline ScriptValue Void()
{
    return ScriptValue::MakeTyped(0);
}

inline ScriptValue Done()
{
    return ScriptValue::MakeBool(true);
}

template <typename T>
ScriptValue ValueOf(T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return ScriptValue::MakeBool(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return ScriptValue::MakeFloat(value);
    } else {
        return ScriptValue::MakeInt(static_cast<std::int32_t>(value));
    }
}

// Argument i read as the field's type.
template <typename T>
T ArgumentAs(const ryn3vm::CCallFrame& call, std::size_t i)
{
    if constexpr (std::is_same_v<T, bool>) {
        return call.Bool(i);
    } else if constexpr (std::is_floating_point_v<T>) {
        return call.Float(i);
    } else {
        return static_cast<T>(call.Int(i));
    }
}

// Writes the value into the reference argument i.
template <typename T>
void WriteRef(const ryn3vm::CCallFrame& call, std::size_t i, T value)
{
    if constexpr (std::is_same_v<T, bool>) {
        call.SetBool(i, value);
    } else if constexpr (std::is_floating_point_v<T>) {
        call.SetFloat(i, value);
    } else {
        call.SetInt(i, static_cast<std::int32_t>(value));
    }
}

// Three floats into the references from `first`.
inline ScriptValue WriteThree(const ryn3vm::CCallFrame& call, std::size_t first,
                              const math3d::SVector3& value)
{
    call.SetFloat(first, value.x);
    call.SetFloat(first + 1, value.y);
    call.SetFloat(first + 2, value.z);
    return Done();
}

// Three floats of the frame from `first` as a point.
inline math3d::SVector3 PointAt(const ryn3vm::CCallFrame& call, std::size_t first)
{
    return {call.Float(first), call.Float(first + 1), call.Float(first + 2)};
}

template <typename Owner, typename T>
T FieldType(T Owner::*);

// Plain accessors of one field of the instance (arguments P, I, value) or of
// the scene's settings (arguments P, value).
template <auto Field>
ScriptValue InstanceGet(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    return instance != nullptr ? ValueOf(instance->*Field) : Default(call);
}

template <auto Field>
ScriptValue InstanceSet(const ryn3vm::CCallFrame& call)
{
    CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    instance->*Field = ArgumentAs<decltype(FieldType(Field))>(call, 2);
    return Done();
}

template <auto Field>
ScriptValue InstanceRef(const ryn3vm::CCallFrame& call)
{
    const CInstance* instance = InstanceOf(call);
    if (instance == nullptr) {
        return Default(call);
    }
    WriteRef(call, 2, instance->*Field);
    return Done();
}

template <auto Field>
ScriptValue SettingGet(const ryn3vm::CCallFrame& call)
{
    const CScene* scene = SceneOf(call);
    return scene != nullptr ? ValueOf(scene->settings.*Field) : Default(call);
}

template <auto Field>
ScriptValue SettingSet(const ryn3vm::CCallFrame& call)
{
    CScene* scene = SceneOf(call);
    if (scene == nullptr) {
        return Default(call);
    }
    scene->settings.*Field = ArgumentAs<decltype(FieldType(Field))>(call, 1);
    return Done();
}

}  // namespace lumboengine::library
