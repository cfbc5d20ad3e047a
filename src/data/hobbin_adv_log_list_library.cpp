/*
 * Binds fifteen numbered script functions to the methods of one message log. The handlers ask
 * GetADVLogList() for the log at the moment of the call and keep no pointer to it between calls.
 * Handlers that only change the log go through Change and answer void; the others test the pointer
 * themselves and answer false, 0 or an empty string when there is no log. A call enters through
 * HobbinADVLogListDispatch, which passes it to kTable, whose rows lead to the handlers.
 */
#include "data/hobbin_adv_log_list_library.h"

#include "data/adv_log_list.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"

namespace advengine {

namespace loglistlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Runs the change when there is a log and answers void either way, so the program cannot tell from
// the result whether it took effect. The change runs before Change returns, which is why the
// lambdas may capture the call frame by reference.
template <typename F>
ScriptValue Change(F change)
{
    if (ADVLogList* log = GetADVLogList(); log != nullptr) {
        change(*log);
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue Reset(const CCallFrame&)
{
    return Change([](ADVLogList& log) { log.Reset(); });
}

ScriptValue AddText(const CCallFrame& call)
{
    return Change([&call](ADVLogList& log) { log.AddText(call.String(0), call.String(1)); });
}

ScriptValue NewText(const CCallFrame&)
{
    return Change([](ADVLogList& log) { log.NewText(); });
}

ScriptValue Commit(const CCallFrame&)
{
    return Change([](ADVLogList& log) { log.Commit(); });
}

ScriptValue AddPair(const CCallFrame& call)
{
    return Change([&call](ADVLogList& log) { log.AddPair(call.String(0), call.String(1)); });
}

ScriptValue SetRecording(const CCallFrame& call)
{
    return Change([&call](ADVLogList& log) { log.SetRecording(call.Bool(0)); });
}

ScriptValue IsRecording(const CCallFrame&)
{
    const ADVLogList* log = GetADVLogList();
    // The null test comes first and stops the expression, so a missing log reads as not recording.
    return ScriptValue::MakeBool(log != nullptr && log->IsRecording());
}

ScriptValue GetEntryCount(const CCallFrame&)
{
    const ADVLogList* log = GetADVLogList();
    return ScriptValue::MakeInt(log != nullptr ? log->GetEntryCount() : 0);
}

ScriptValue GetTextCount(const CCallFrame& call)
{
    const ADVLogList* log = GetADVLogList();
    return ScriptValue::MakeInt(log != nullptr ? log->GetTextCount(call.Int(0)) : 0);
}

ScriptValue GetText(const CCallFrame& call)
{
    const ADVLogList* log = GetADVLogList();
    // The entry and index reach the log exactly as the script gave them; this layer only covers
    // the case without a log.
    return ScriptValue::MakeString(log != nullptr ? log->GetText(call.Int(0), call.Int(1)) : std::string());
}

ScriptValue GetPairCount(const CCallFrame& call)
{
    const ADVLogList* log = GetADVLogList();
    return ScriptValue::MakeInt(log != nullptr ? log->GetPairCount(call.Int(0)) : 0);
}

ScriptValue GetFirstText(const CCallFrame& call)
{
    const ADVLogList* log = GetADVLogList();
    return ScriptValue::MakeString(log != nullptr ? log->GetFirstText(call.Int(0), call.Int(1))
                                                  : std::string());
}

ScriptValue GetSecondText(const CCallFrame& call)
{
    const ADVLogList* log = GetADVLogList();
    return ScriptValue::MakeString(log != nullptr ? log->GetSecondText(call.Int(0), call.Int(1))
                                                  : std::string());
}

ScriptValue Save(const CCallFrame& call)
{
    const ADVLogList* log = GetADVLogList();
    // Without a log the argument is not even fetched, so the script's array stays as it was.
    return ScriptValue::MakeBool(log != nullptr && log->Save(call.Array(0)));
}

ScriptValue Load(const CCallFrame& call)
{
    ADVLogList* log = GetADVLogList();
    return ScriptValue::MakeBool(log != nullptr && log->Load(call.Array(0)));
}

// The handlers read arguments by position, so a declaration and its handler must change together:
// in AddText the text is String(0) and the name String(1).
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Reset", "void Reset()", &Reset},
    {1, "AddText", "void AddText(string text, string name)", &AddText},
    {2, "NewText", "void NewText()", &NewText},
    {3, "Commit", "void Commit()", &Commit},
    {4, "AddPair", "void AddPair(string first, string second)", &AddPair},
    {5, "SetRecording", "void SetRecording(bool on)", &SetRecording},
    {6, "IsRecording", "bool IsRecording()", &IsRecording},
    {7, "GetEntryCount", "int GetEntryCount()", &GetEntryCount},
    {8, "GetTextCount", "int GetTextCount(int entry)", &GetTextCount},
    {9, "GetText", "string GetText(int entry, int index)", &GetText},
    {10, "GetPairCount", "int GetPairCount(int entry)", &GetPairCount},
    {11, "GetFirstText", "string GetFirstText(int entry, int pair)", &GetFirstText},
    {12, "GetSecondText", "string GetSecondText(int entry, int pair)", &GetSecondText},
    {13, "Save", "bool Save(array<int> data)", &Save},
    {14, "Load", "bool Load(array<int> data)", &Load},
};

const ryn3vm::CLibraryTable kTable(kHobbinADVLogListLibraryName, kFunctions);
// Takes kTable, so it must stay below it: objects in one source file are initialised in the order
// of their definitions.
const ryn3vm::CDirectHandlers kDirect(&HobbinADVLogListDispatch, kTable);

}  // namespace
}  // namespace loglistlibrary

const ryn3vm::CLibraryTable& HobbinADVLogListLibrary()
{
    return loglistlibrary::kTable;
}

ryn3vm::ScriptValue* HobbinADVLogListDispatch(ryn3vm::ScriptValue* result, int function,
                                              std::vector<ryn3vm::ScriptArgument>* frame)
{
    return loglistlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace advengine
