/*
 * Lets scripts load, set and get the common values. The set and get handlers take their arguments
 * by position from the call frame, pass them to the current store and return the outcome as a
 * script bool; kFunctions pairs the handlers with their script signatures, and
 * CommonSystemDataDispatch runs them through kTable. The store is looked up on every call, so a
 * call made before it is created or after it is destroyed returns false.
 */
#include "vmlib/commonsystemdata/common_system_data_library.h"

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vmlib/commonsystemdata/common_system_data.h"

namespace commonsystemdata {

namespace commonsystemdatalibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue Result(bool flag)
{
    return ScriptValue::MakeBool(flag);
}

ScriptValue Load(const CCallFrame&)
{
    return Result(LoadCommonSystemData());
}

ScriptValue SetInt(const CCallFrame& call)
{
    CCommonSystemData* store = GetCommonSystemData();
    return Result(store != nullptr && store->SetInt(call.String(0), call.Int(1)));
}

ScriptValue SetFloat(const CCallFrame& call)
{
    CCommonSystemData* store = GetCommonSystemData();
    return Result(store != nullptr && store->SetFloat(call.String(0), call.Float(1)));
}

ScriptValue SetString(const CCallFrame& call)
{
    CCommonSystemData* store = GetCommonSystemData();
    return Result(store != nullptr && store->SetString(call.String(0), call.String(1)));
}

ScriptValue SetBool(const CCallFrame& call)
{
    CCommonSystemData* store = GetCommonSystemData();
    return Result(store != nullptr && store->SetBool(call.String(0), call.Bool(1)));
}

// The local value goes back to the script's ref parameter, position 1, only when the store holds
// an int under that name; otherwise && stops earlier and the write back is not tried. A write back
// that fails also makes the result false. The other getters work alike.
ScriptValue GetInt(const CCallFrame& call)
{
    const CCommonSystemData* store = GetCommonSystemData();
    std::int32_t value = 0;
    return Result(store != nullptr && store->GetInt(call.String(0), value) && call.SetInt(1, value));
}

ScriptValue GetFloat(const CCallFrame& call)
{
    const CCommonSystemData* store = GetCommonSystemData();
    float value = 0.0f;
    return Result(store != nullptr && store->GetFloat(call.String(0), value) && call.SetFloat(1, value));
}

ScriptValue GetString(const CCallFrame& call)
{
    const CCommonSystemData* store = GetCommonSystemData();
    std::string value;
    return Result(store != nullptr && store->GetString(call.String(0), value) && call.SetString(1, value));
}

ScriptValue GetBool(const CCallFrame& call)
{
    const CCommonSystemData* store = GetCommonSystemData();
    bool value = false;
    return Result(store != nullptr && store->GetBool(call.String(0), value) && call.SetBool(1, value));
}

// The parameter order in a signature has to match the positions its handler reads: name is 0 and
// value is 1. Where a signature says ref, the handler writes back through the call frame.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Load", "bool Load()", &Load},
    {1, "SetInt", "bool SetInt(string name, int value)", &SetInt},
    {2, "SetFloat", "bool SetFloat(string name, float value)", &SetFloat},
    {3, "SetString", "bool SetString(string name, string value)", &SetString},
    {4, "SetBool", "bool SetBool(string name, bool value)", &SetBool},
    {5, "GetInt", "bool GetInt(string name, ref int value)", &GetInt},
    {6, "GetFloat", "bool GetFloat(string name, ref float value)", &GetFloat},
    {7, "GetString", "bool GetString(string name, ref string value)", &GetString},
    {8, "GetBool", "bool GetBool(string name, ref bool value)", &GetBool},
};

const ryn3vm::CLibraryTable kTable("CommonSystemData", kFunctions);
// Objects at namespace scope are built from top to bottom within a file, so kTable must stay above
// kDirect, which is given it.
const ryn3vm::CDirectHandlers kDirect(&CommonSystemDataDispatch, kTable);

}  // namespace
}  // namespace commonsystemdatalibrary

const ryn3vm::CLibraryTable& CommonSystemDataLibrary()
{
    return commonsystemdatalibrary::kTable;
}

ryn3vm::ScriptValue* CommonSystemDataDispatch(ryn3vm::ScriptValue* result, int function,
                                              std::vector<ryn3vm::ScriptArgument>* frame)
{
    return commonsystemdatalibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace commonsystemdata
