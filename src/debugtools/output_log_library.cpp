/*
 * Gives scripts a numbered set of functions over the output log. A script call enters at
 * OutputLogDispatch, the table finds the handler for the function number, and the handler takes
 * its arguments from the call by position and forwards them to the log. Each handler holds its own
 * log reference while it runs and still returns a typed value when there is no log.
 */
#include "debugtools/output_log_library.h"

#include "base/output_log.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"

namespace dplogviewer {

namespace outputloglibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// The cached log with a reference of the caller's own, so a release on another
// thread cannot pull it away mid-call; empty when there is none.
common::CInterfacePtr<IOutputLog> AcquireLog()
{
    // The holder is read only after the acquire has succeeded, so handlers need just one test, for
    // an empty pointer.
    if (!OutputLogAcquire()) {
        return {};
    }
    return common::CInterfacePtr<IOutputLog>(common::OutputLogHolder());
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue Create(const CCallFrame& call)
{
    common::CInterfacePtr<IOutputLog> log = AcquireLog();
    return ScriptValue::MakeInt(log ? log->Create(call.String(0).c_str()) : -1);
}

ScriptValue AddText(const CCallFrame& call)
{
    if (common::CInterfacePtr<IOutputLog> log = AcquireLog()) {
        log->AddText(call.Int(0), call.String(1).c_str());
    }
    return Void();
}

ScriptValue ClearText(const CCallFrame& call)
{
    if (common::CInterfacePtr<IOutputLog> log = AcquireLog()) {
        log->ClearText(call.Int(0));
    }
    return Void();
}

ScriptValue SaveText(const CCallFrame& call)
{
    common::CInterfacePtr<IOutputLog> log = AcquireLog();
    // && binds tighter than ?:, so a missing log and a failed save both give 0.
    return ScriptValue::MakeInt(log && log->SaveText(call.Int(0), call.String(1).c_str()) ? 1 : 0);
}

ScriptValue SetAutoSaveName(const CCallFrame& call)
{
    common::CInterfacePtr<IOutputLog> log = AcquireLog();
    return ScriptValue::MakeBool(log && log->SetAutoSaveName(call.Int(0), call.String(1).c_str()));
}

ScriptValue ClearAutoSaveName(const CCallFrame& call)
{
    common::CInterfacePtr<IOutputLog> log = AcquireLog();
    return ScriptValue::MakeBool(log && log->ClearAutoSaveName(call.Int(0)));
}

// Number, signature and handler belong together: handlers read arguments by position, so a changed
// parameter list also needs new Int and String indexes.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Create", "int Create(string name)", &Create},
    {1, "AddText", "void AddText(int index, string text)", &AddText},
    {2, "ClearText", "void ClearText(int index)", &ClearText},
    {3, "SaveText", "int SaveText(int index, string fileName)", &SaveText},
    {4, "SetAutoSaveName", "bool SetAutoSaveName(int index, string fileName)", &SetAutoSaveName},
    {5, "ClearAutoSaveName", "bool ClearAutoSaveName(int index)", &ClearAutoSaveName},
};

const ryn3vm::CLibraryTable kTable(kOutputLogLibraryName, kFunctions);
// Defined after the table it takes, since objects in one source file are initialized in order of
// definition.
const ryn3vm::CDirectHandlers kDirect(&OutputLogDispatch, kTable);

}  // namespace
}  // namespace outputloglibrary

const ryn3vm::CLibraryTable& OutputLogLibrary()
{
    return outputloglibrary::kTable;
}

ryn3vm::ScriptValue* OutputLogDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame)
{
    return outputloglibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace dplogviewer
