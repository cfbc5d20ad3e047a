/*
 * Offers the pass register to scripts as eight functions, each giving a bool. A call enters at
 * PassRegisterDispatch and goes through the library table to a handler; all but Bind then hand
 * OnEntry a lambda to run on the entry that the id selects. Argument 0 is the id throughout, and
 * argument 1, where there is one, the file name or value. CreatePassRegister must have run, or
 * every call gives false.
 */
#include "vmlib/passregister/pass_register_library.h"

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vmlib/passregister/pass_register.h"

namespace passregister {

namespace passregisterlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// The null test comes first so that no entry is sought in a missing table. An id not seen before
// gets a new entry without a file name, and operations on it bring up a notice until a file is
// bound.
template <class Operation>
ScriptValue OnEntry(const CCallFrame& call, Operation operation)
{
    CPassRegisterTable* table = GetPassRegisterTable();
    return ScriptValue::MakeBool(table != nullptr && operation(table->Get(call.Int(0))));
}

ScriptValue Bind(const CCallFrame& call)
{
    CPassRegisterTable* table = GetPassRegisterTable();
    // Binding goes to the table and not to an entry, because only the table can see whether
    // another id holds the file.
    return ScriptValue::MakeBool(table != nullptr && table->Bind(call.Int(0), call.String(1)));
}

ScriptValue AddInt(const CCallFrame& call)
{
    // The lambda may capture the call by reference, as OnEntry runs it before returning and does
    // not keep it.
    return OnEntry(call, [&](CPassRegister& entry) { return entry.AddInt(call.Int(1)); });
}

ScriptValue AddString(const CCallFrame& call)
{
    return OnEntry(call, [&](CPassRegister& entry) { return entry.AddString(call.String(1)); });
}

ScriptValue RemoveInt(const CCallFrame& call)
{
    return OnEntry(call, [&](CPassRegister& entry) { return entry.RemoveInt(call.Int(1)); });
}

ScriptValue RemoveString(const CCallFrame& call)
{
    return OnEntry(call, [&](CPassRegister& entry) { return entry.RemoveString(call.String(1)); });
}

ScriptValue Clear(const CCallFrame& call)
{
    return OnEntry(call, [](CPassRegister& entry) { return entry.Clear(); });
}

ScriptValue HasInt(const CCallFrame& call)
{
    return OnEntry(call, [&](CPassRegister& entry) { return entry.HasInt(call.Int(1)); });
}

ScriptValue HasString(const CCallFrame& call)
{
    return OnEntry(call, [&](CPassRegister& entry) { return entry.HasString(call.String(1)); });
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "SetFileName", "bool SetFileName(int id, string name)", &Bind},
    {1, "AddInt", "bool AddInt(int id, int value)", &AddInt},
    {2, "AddString", "bool AddString(int id, string value)", &AddString},
    {3, "RemoveInt", "bool RemoveInt(int id, int value)", &RemoveInt},
    {4, "RemoveString", "bool RemoveString(int id, string value)", &RemoveString},
    {5, "Clear", "bool Clear(int id)", &Clear},
    {6, "HasInt", "bool HasInt(int id, int value)", &HasInt},
    {7, "HasString", "bool HasString(int id, string value)", &HasString},
};

const ryn3vm::CLibraryTable kTable("PassRegister", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&PassRegisterDispatch, kTable);

}  // namespace
}  // namespace passregisterlibrary

const ryn3vm::CLibraryTable& PassRegisterLibrary()
{
    return passregisterlibrary::kTable;
}

ryn3vm::ScriptValue* PassRegisterDispatch(ryn3vm::ScriptValue* result, int function,
                                          std::vector<ryn3vm::ScriptArgument>* frame)
{
    return passregisterlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace passregister
