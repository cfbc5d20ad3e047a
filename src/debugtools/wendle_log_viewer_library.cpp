/*
 * Gives scripts access to the log viewer through a table of functions. A call enters
 * WendleLogViewerDispatch, which lets the table pick the handler by number; the handler passes a
 * small lambda to Answer or Change, which looks the viewer up anew on each call. No handler keeps
 * a viewer pointer, so replacing or releasing the viewer between calls is allowed for.
 */
#include "debugtools/wendle_log_viewer_library.h"

#include "debugtools/wendle_log_viewer.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"

namespace wendle {

namespace logviewerlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// For functions returning bool. The && stops at a null viewer, so the lambda is never called
// without one.
template <typename F>
ScriptValue Answer(F answer)
{
    CWendleLogViewer* viewer = GetLogViewer();
    return ScriptValue::MakeBool(viewer != nullptr && answer(*viewer));
}

// For functions without a result: a void value comes back whether or not there was a viewer to
// change.
template <typename F>
ScriptValue Change(F change)
{
    if (CWendleLogViewer* viewer = GetLogViewer()) {
        change(*viewer);
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue Open(const CCallFrame&)
{
    return Answer([](CWendleLogViewer& viewer) { return viewer.Open(); });
}

ScriptValue Close(const CCallFrame&)
{
    return Answer([](CWendleLogViewer& viewer) { return viewer.Close(); });
}

ScriptValue IsOpen(const CCallFrame&)
{
    return Answer([](CWendleLogViewer& viewer) { return viewer.IsOpen(); });
}

ScriptValue SetTitle(const CCallFrame& call)
{
    return Change([&call](CWendleLogViewer& viewer) { viewer.SetTitle(call.String(0)); });
}

ScriptValue AddText(const CCallFrame& call)
{
    return Answer([&call](CWendleLogViewer& viewer) { return viewer.AddText(call.String(0)); });
}

ScriptValue Clear(const CCallFrame&)
{
    return Answer([](CWendleLogViewer& viewer) { return viewer.Clear(); });
}

ScriptValue SetSettingFolder(const CCallFrame& call)
{
    return Change([&call](CWendleLogViewer& viewer) { viewer.SetSettingFolder(call.String(0)); });
}

// Each row's number equals its position, and its declaration must agree with the handler:
// String(0) reads the one string parameter, and bool or void matches Answer or Change.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "LogViewerOpen", "bool LogViewerOpen()", &Open},
    {1, "LogViewerClose", "bool LogViewerClose()", &Close},
    {2, "LogViewerIsOpen", "bool LogViewerIsOpen()", &IsOpen},
    {3, "LogViewerSetTitle", "void LogViewerSetTitle(string title)", &SetTitle},
    {4, "LogViewerAddText", "bool LogViewerAddText(string text)", &AddText},
    {5, "LogViewerClear", "bool LogViewerClear()", &Clear},
    {6, "LogViewerSetSettingFolder", "void LogViewerSetSettingFolder(string folder)", &SetSettingFolder},
};

const ryn3vm::CLibraryTable kTable(kWendleLogViewerLibraryName, kFunctions);
// Must stay below kTable, from which it is built: objects at namespace scope in one source file
// are initialised in order of definition.
const ryn3vm::CDirectHandlers kDirect(&WendleLogViewerDispatch, kTable);

}  // namespace
}  // namespace logviewerlibrary

const ryn3vm::CLibraryTable& WendleLogViewerLibrary()
{
    return logviewerlibrary::kTable;
}

ryn3vm::ScriptValue* WendleLogViewerDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame)
{
    return logviewerlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace wendle
