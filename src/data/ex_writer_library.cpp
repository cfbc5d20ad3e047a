/*
 * Lets scripts build, load, edit and save definition sets through integer handles. A handle is an
 * index into one list of owned objects that the handlers share; Create hands one out and Release
 * empties its slot. A call arrives at EXWriterDispatch with a function number, the table finds the
 * handler, and the handler finds its set by the first argument. Handlers with a bool result return
 * false for a bad handle. Text leaves a set only after CanWriteAsText has accepted it.
 */
#include "data/ex_writer_library.h"

#include <cstdint>
#include <string>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/program_folders.h"
#include "base/string_util.h"
#include "data/adv_components.h"
#include "data/debug_file_interface.h"
#include "data/ex_text_writer.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vmlib/savedata/save_data.h"

namespace exfile {

namespace exwriterlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Indexed by handle. A released slot stays in the list as null, so the other handles keep their
// numbers.
std::vector<std::unique_ptr<SDefineDataObject>> g_objects;

// The debug information resolves the authoring language's constants in the text;
// without a main system there is none.
IDebugFile* DebugFile()
{
    return static_cast<IDebugFile*>(common::QueryProvidedInterface(IID_IDebugFile));
}

// Null for a negative handle, one past the list and a released slot alike, so callers need a
// single test.
SDefineDataObject* ObjectAt(std::int32_t handle)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= g_objects.size()) {
        return nullptr;
    }
    return g_objects[static_cast<std::size_t>(handle)].get();
}

CDefineDataFactory* SetOf(const CCallFrame& call)
{
    SDefineDataObject* object = ObjectAt(call.Int(0));
    return object != nullptr ? &object->set : nullptr;
}

// The text of the set, or false with the debug line naming what it cannot carry.
bool TextOf(const CCallFrame& call, const CDefineDataFactory& set, std::string& text)
{
    std::string problem;
    // Checked first because WriteDefinitionsAsText returns only the text and has no way to report
    // a value it cannot hold.
    if (!CanWriteAsText(set, problem)) {
        call.Complain("definition text cannot hold " + problem);
        return false;
    }
    text = WriteDefinitionsAsText(set);
    return true;
}

// Takes the lowest free slot: after handles 0, 1 and 2, releasing 1 makes the next Create return 1
// again. A script must drop a handle once it has released it, as the number may come to name
// another set.
ScriptValue Create(const CCallFrame&)
{
    std::size_t slot = 0;
    while (slot < g_objects.size() && g_objects[slot]) {
        ++slot;
    }
    if (slot == g_objects.size()) {
        g_objects.emplace_back();
    }
    g_objects[slot] = std::make_unique<SDefineDataObject>();
    return ScriptValue::MakeInt(static_cast<std::int32_t>(slot));
}

ScriptValue Release(const CCallFrame& call)
{
    if (ObjectAt(call.Int(0)) != nullptr) {
        g_objects[static_cast<std::size_t>(call.Int(0))].reset();
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue LoadFile(const CCallFrame& call)
{
    SDefineDataObject* object = ObjectAt(call.Int(0));
    if (object == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    // Cleared before reading, so the old definitions are gone even when the load fails.
    object->set.Clear();
    return ScriptValue::MakeBool(object->analyser.LoadTextFile(object->set, call.String(1), DebugFile()));
}

// Nothing is written until both the path and the set have passed their tests, so a refused save
// leaves the file on disk as it was. The write goes to the path filled in by the folder test, not
// to the string the script gave.
ScriptValue SaveFile(const CCallFrame& call)
{
    const CDefineDataFactory* set = SetOf(call);
    if (set == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    std::string path;
    if (!filesystem::IsInsideProgramFolders(call.String(1), savedata::g_SaveFolderPath, path)) {
        call.Complain("the file is outside the game's folders: " + call.String(1));
        return ScriptValue::MakeBool(false);
    }
    std::string text;
    if (!TextOf(call, *set, text)) {
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(
        filesystem::WriteFileFromMemory(path, text.data(), static_cast<std::int32_t>(text.size())));
}

ScriptValue LoadText(const CCallFrame& call)
{
    SDefineDataObject* object = ObjectAt(call.Int(0));
    if (object == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    object->set.Clear();
    const std::string text = call.String(1);
    return ScriptValue::MakeBool(object->analyser.LoadTextBytes(
        object->set, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), DebugFile()));
}

ScriptValue GetText(const CCallFrame& call)
{
    const CDefineDataFactory* set = SetOf(call);
    if (set == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    IString* target = call.RefString(1);
    // Without a target the text is not made, so the call succeeds even for a set that could not be
    // written.
    if (target == nullptr) {
        return ScriptValue::MakeBool(true);
    }
    std::string text;
    if (!TextOf(call, *set, text)) {
        return ScriptValue::MakeBool(false);
    }
    target->SetText(text.c_str());
    return ScriptValue::MakeBool(true);
}

ScriptValue Remove(const CCallFrame& call)
{
    CDefineDataFactory* set = SetOf(call);
    return ScriptValue::MakeBool(set != nullptr && set->RemoveByPath(call.String(1)));
}

ScriptValue Move(const CCallFrame& call)
{
    CDefineDataFactory* set = SetOf(call);
    return ScriptValue::MakeBool(set != nullptr && set->MoveDefinition(call.String(1), call.String(2)));
}

// Takes a top-level name, not a path: a full stop is refused, since the definition text cannot
// carry one there. A definition that has the flag but no value is left out of the written text.
ScriptValue SetAttribute(const CCallFrame& call)
{
    CDefineDataFactory* set = SetOf(call);
    const std::string name = call.String(1);
    if (set == nullptr || name.empty() || name.find('.') != std::string::npos) {
        return ScriptValue::MakeBool(false);
    }
    set->GetOrCreate(name, -1)->SetAttribute(call.Bool(2));
    return ScriptValue::MakeBool(true);
}

// Shared by the int, float and string setters. The path is resolved first, and the value argument
// is read inside assign, once there is a definition to take it; a path that yields none gives
// false.
template <typename Set>
ScriptValue SetValue(const CCallFrame& call, Set assign)
{
    CDefineDataFactory* set = SetOf(call);
    CDefineData* definition = set != nullptr ? set->GetOrCreateByPath(call.String(1)) : nullptr;
    if (definition == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    assign(*definition);
    return ScriptValue::MakeBool(true);
}

ScriptValue SetInt(const CCallFrame& call)
{
    return SetValue(call, [&call](CDefineData& d) { d.SetInt(call.Int(2)); });
}

ScriptValue SetFloat(const CCallFrame& call)
{
    return SetValue(call, [&call](CDefineData& d) { d.SetFloat(call.Float(2)); });
}

// A carriage return or a cut double-byte character held in the set makes a later SaveFile or
// GetText fail.
ScriptValue SetString(const CCallFrame& call)
{
    return SetValue(call, [&call](CDefineData& d) { d.SetString(call.String(2)); });
}

// Runs one edit on the set and passes on its result, so false means a bad handle or an edit that
// the set refused.
template <typename Edit>
ScriptValue Edited(const CCallFrame& call, Edit edit)
{
    CDefineDataFactory* set = SetOf(call);
    return ScriptValue::MakeBool(set != nullptr && edit(*set));
}

ScriptValue AppendArrayInt(const CCallFrame& call)
{
    return Edited(call,
                  [&call](CDefineDataFactory& s) { return s.AppendArrayInt(call.String(1), call.Int(2)); });
}

ScriptValue AppendArrayFloat(const CCallFrame& call)
{
    return Edited(
        call, [&call](CDefineDataFactory& s) { return s.AppendArrayFloat(call.String(1), call.Float(2)); });
}

ScriptValue AppendArrayString(const CCallFrame& call)
{
    return Edited(
        call, [&call](CDefineDataFactory& s) { return s.AppendArrayString(call.String(1), call.String(2)); });
}

ScriptValue AddIntColumn(const CCallFrame& call)
{
    return Edited(call, [&call](CDefineDataFactory& s) {
        return s.AddIntColumn(call.String(1), call.String(2), call.Bool(3));
    });
}

// Takes no key argument, unlike the int and string columns.
ScriptValue AddFloatColumn(const CCallFrame& call)
{
    return Edited(
        call, [&call](CDefineDataFactory& s) { return s.AddFloatColumn(call.String(1), call.String(2)); });
}

ScriptValue AddStringColumn(const CCallFrame& call)
{
    return Edited(call, [&call](CDefineDataFactory& s) {
        return s.AddStringColumn(call.String(1), call.String(2), call.Bool(3));
    });
}

// Values come one at a time, with no row or column named. A row still short when the set is
// written makes SaveFile and GetText fail.
ScriptValue AppendTableInt(const CCallFrame& call)
{
    return Edited(call,
                  [&call](CDefineDataFactory& s) { return s.AppendTableInt(call.String(1), call.Int(2)); });
}

ScriptValue AppendTableFloat(const CCallFrame& call)
{
    return Edited(
        call, [&call](CDefineDataFactory& s) { return s.AppendTableFloat(call.String(1), call.Float(2)); });
}

ScriptValue AppendTableString(const CCallFrame& call)
{
    return Edited(
        call, [&call](CDefineDataFactory& s) { return s.AppendTableString(call.String(1), call.String(2)); });
}

// The number is what EXWriterDispatch receives, and the place of a parameter in the signature is
// the index its handler reads: in AddIntColumn the handle is 0, the path 1, the column 2 and the
// key 3. Signature and handler must change together.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Create", "int Create()", &Create},
    {1, "Release", "void Release(int handle)", &Release},
    {2, "LoadFile", "bool LoadFile(int handle, string path)", &LoadFile},
    {3, "SaveFile", "bool SaveFile(int handle, string path)", &SaveFile},
    {4, "LoadText", "bool LoadText(int handle, string text)", &LoadText},
    {5, "GetText", "bool GetText(int handle, ref string text)", &GetText},
    {6, "Remove", "bool Remove(int handle, string path)", &Remove},
    {7, "Move", "bool Move(int handle, string from, string to)", &Move},
    {8, "SetAttribute", "bool SetAttribute(int handle, string name, bool flag)", &SetAttribute},
    {9, "SetInt", "bool SetInt(int handle, string path, int value)", &SetInt},
    {10, "SetFloat", "bool SetFloat(int handle, string path, float value)", &SetFloat},
    {11, "SetString", "bool SetString(int handle, string path, string value)", &SetString},
    {12, "AppendArrayInt", "bool AppendArrayInt(int handle, string path, int value)", &AppendArrayInt},
    {13, "AppendArrayFloat", "bool AppendArrayFloat(int handle, string path, float value)",
     &AppendArrayFloat},
    {14, "AppendArrayString", "bool AppendArrayString(int handle, string path, string value)",
     &AppendArrayString},
    {15, "AddIntColumn", "bool AddIntColumn(int handle, string path, string column, bool key)",
     &AddIntColumn},
    {16, "AddFloatColumn", "bool AddFloatColumn(int handle, string path, string column)", &AddFloatColumn},
    {17, "AddStringColumn", "bool AddStringColumn(int handle, string path, string column, bool key)",
     &AddStringColumn},
    {18, "AppendTableInt", "bool AppendTableInt(int handle, string path, int value)", &AppendTableInt},
    {19, "AppendTableFloat", "bool AppendTableFloat(int handle, string path, float value)",
     &AppendTableFloat},
    {20, "AppendTableString", "bool AppendTableString(int handle, string path, string value)",
     &AppendTableString},
};

const ryn3vm::CLibraryTable kTable(kEXWriterLibraryName, kFunctions);
// Must stay below kTable: objects of one file are set up in the order they are defined, and this
// one takes the table.
const ryn3vm::CDirectHandlers kDirect(&EXWriterDispatch, kTable);

}  // namespace
}  // namespace exwriterlibrary

// Gives the live list, not a copy; its released slots are null.
std::vector<std::unique_ptr<SDefineDataObject>>& GetFactoryList()
{
    return exwriterlibrary::g_objects;
}

// Destroys the sets of all handles at once. The list is empty afterwards, so the next Create
// returns 0 again.
void DestroyDefineDataFactories()
{
    exwriterlibrary::g_objects.clear();
}

const ryn3vm::CLibraryTable& EXWriterLibrary()
{
    return exwriterlibrary::kTable;
}

ryn3vm::ScriptValue* EXWriterDispatch(ryn3vm::ScriptValue* result, int function,
                                      std::vector<ryn3vm::ScriptArgument>* frame)
{
    return exwriterlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace exfile
