/*
 * Lets the game's program query archive sets by function number. The dispatcher hands a call to
 * kTable, which pairs each number with a handler, and the handler takes its arguments from the
 * call frame by position. Handlers fetch the global factory anew on each call, so none holds on to
 * a released one. A search leaves its hits in the set itself, so a Find function has to run before
 * GetFoundCount and GetFoundName are asked about the same number.
 */
#include "data/qpa_factory_library.h"

#include <cstdint>
#include <string>

#include "base/string_util.h"
#include "data/qpa_factory.h"
#include "vm/library_table.h"

namespace qpafactory {

namespace qpafactorylibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue Exists(const CCallFrame& call)
{
    IQPAFactory* factory = GetFactory();
    return ScriptValue::MakeBool(factory != nullptr && factory->Exists(call.String(0).c_str()));
}

ScriptValue Load(const CCallFrame& call)
{
    IQPAFactory* factory = GetFactory();
    return ScriptValue::MakeBool(factory != nullptr && factory->Load(call.Int(0), call.String(1).c_str()));
}

ScriptValue GetCount(const CCallFrame& call)
{
    IQPAFactory* factory = GetFactory();
    // Get makes a missing set instead of giving null, so the chained call needs no check; a number
    // never loaded counts 0 and has an empty set from then on.
    return ScriptValue::MakeInt(factory != nullptr ? factory->Get(call.Int(0))->GetCount() : 0);
}

// Serves functions 3 and 8: the flag picks the list of all names or the hits of the last search.
template <bool kFound>
ScriptValue GetName(const CCallFrame& call)
{
    IQPAFactory* factory = GetFactory();
    common::CStringWrapper name;
    if (factory != nullptr) {
        IQPAFile* set = factory->Get(call.Int(0));
        if (kFound) {
            set->GetFoundName(&name, call.Int(1));
        } else {
            set->GetName(&name, call.Int(1));
        }
    }
    return ScriptValue::MakeString(name.GetString());
}

// Functions 4 to 6 differ only in the search method, given here as a template argument. The result
// is the number of hits.
template <std::int32_t (IQPAFile::*kFind)(const char*)>
ScriptValue Find(const CCallFrame& call)
{
    IQPAFactory* factory = GetFactory();
    if (factory == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    return ScriptValue::MakeInt((factory->Get(call.Int(0))->*kFind)(call.String(1).c_str()));
}

ScriptValue GetFoundCount(const CCallFrame& call)
{
    IQPAFactory* factory = GetFactory();
    return ScriptValue::MakeInt(factory != nullptr ? factory->Get(call.Int(0))->GetFoundCount() : 0);
}

// The argument order in each signature has to match the positions its handler reads.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Exists", "bool Exists(string name)", &Exists},
    {1, "Load", "bool Load(int number, string path)", &Load},
    {2, "GetCount", "int GetCount(int number)", &GetCount},
    {3, "GetName", "string GetName(int number, int index)", &GetName<false>},
    {4, "FindContaining", "int FindContaining(int number, string text)", &Find<&IQPAFile::FindContaining>},
    {5, "FindStartingWith", "int FindStartingWith(int number, string text)",
     &Find<&IQPAFile::FindStartingWith>},
    {6, "FindEndingWith", "int FindEndingWith(int number, string text)", &Find<&IQPAFile::FindEndingWith>},
    {7, "GetFoundCount", "int GetFoundCount(int number)", &GetFoundCount},
    {8, "GetFoundName", "string GetFoundName(int number, int index)", &GetName<true>},
};

const ryn3vm::CLibraryTable kTable("QPAFactory", kFunctions);
// Stays below kTable: objects in one file are initialised in order, and this one takes the table.
const ryn3vm::CDirectHandlers kDirect(&QPAFactoryDispatch, kTable);

}  // namespace
}  // namespace qpafactorylibrary

const ryn3vm::CLibraryTable& QPAFactoryLibrary()
{
    return qpafactorylibrary::kTable;
}

ryn3vm::ScriptValue* QPAFactoryDispatch(ryn3vm::ScriptValue* result, int function,
                                        std::vector<ryn3vm::ScriptArgument>* frame)
{
    return qpafactorylibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace qpafactory
