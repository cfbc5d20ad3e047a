/*
 * Lets scripts show the open, save and folder dialogs and get the chosen path back. A handler
 * reads its arguments from the call frame, turns engine paths into host paths for the request,
 * runs the dialog, and writes the answer as an engine path into the script's ref string. Open and
 * save share one routine and differ only in the dialog kind. The ref string keeps its old text
 * whenever the result is false. The runner that shows the dialogs is process-wide state.
 */
#include "vmlib/oslibs/file_dialog_library.h"

#include "base/debug_output.h"
#include "base/path_text.h"
#include "platform/host_fs.h"
#include "vm/library_table.h"
#include "vm/page_interfaces.h"
#include "vm/script_value.h"

namespace filedialog {

namespace filedialoglibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// The main window owns the dialogs; its interface belongs to the main system.
constexpr common::InterfaceId kMainWindowId = {
    0x860DCAD5, 0xDE1F, 0x4B97, {0xA2, 0x7A, 0x14, 0xFF, 0xF7, 0x4A, 0x0C, 0xF5}};

DialogRunner g_runner;

bool Run(const platform::FileDialogRequest& request, std::string& chosen)
{
    // An unset runner tests false and leaves the work to the platform; calling an empty
    // std::function would throw instead.
    return g_runner ? g_runner(request, chosen) : platform::ShowFileDialog(request, chosen);
}

bool HasOwner()
{
    // Only the presence of the interface counts here. Without it the handlers give false and show
    // no dialog.
    return common::QueryProvidedInterface(kMainWindowId) != nullptr;
}

std::string HostFolder(const std::string& folder)
{
    std::string host;
    // The separator is taken off for the conversion and one slash added at the end, so a file name
    // can be appended directly. An empty or unconvertible folder gives empty text, without the
    // slash.
    if (folder.empty() || !platform::ToHostPath(common::RemoveTrailingSeparator(folder), host)) {
        return std::string();
    }
    return host + "/";
}

std::string TextOf(IString* text)
{
    // A missing object and a null text both become empty text, because a std::string must not be
    // built from a null pointer.
    const char* value = text != nullptr ? text->GetText() : nullptr;
    return value != nullptr ? value : "";
}

std::vector<std::string> Texts(IVMArray* array)
{
    std::vector<std::string> texts;
    for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
        texts.push_back(TextOf(array->GetString(i)));
    }
    return texts;
}

ScriptValue ShowFileDialog(const CCallFrame& call, platform::FileDialogKind kind)
{
    IString* file = call.RefString(0);
    if (file == nullptr || !HasOwner()) {
        return ScriptValue::MakeBool(false);
    }
    platform::FileDialogRequest request;
    request.kind = kind;
    request.title = call.String(1);
    request.initialPath = HostFolder(call.String(2));
    const std::string name = TextOf(file);
    // A name without a backslash is joined to the starting folder. One with a backslash, or any
    // name when that folder is empty, takes its place. A name with no host form leaves the folder
    // as the starting point.
    if (!name.empty()) {
        std::string host;
        if (platform::ToHostPath(name, host)) {
            request.initialPath = name.find('\\') == std::string::npos && !request.initialPath.empty()
                                      ? request.initialPath + host
                                      : host;
        }
    }
    const std::vector<std::string> descriptions = Texts(call.Array(3));
    const std::vector<std::string> patterns = Texts(call.Array(4));
    // The two lists are paired by index below, so unequal lengths would read past the end of the
    // shorter one. Two missing arrays both count zero and pass, giving a request without filters.
    if (descriptions.size() != patterns.size()) {
        call.Complain("the descriptions and patterns differ in number");
        return ScriptValue::MakeBool(false);
    }
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        request.filters.push_back({descriptions[i], patterns[i]});
    }
    std::string chosen;
    std::string engine;
    if (!Run(request, chosen) || !platform::ToEnginePath(chosen, engine)) {
        return ScriptValue::MakeBool(false);
    }
    file->SetText(engine.c_str());
    return ScriptValue::MakeBool(true);
}

ScriptValue OpenDialog(const CCallFrame& call)
{
    return ShowFileDialog(call, platform::FileDialogKind::Open);
}

ScriptValue SaveDialog(const CCallFrame& call)
{
    return ShowFileDialog(call, platform::FileDialogKind::Save);
}

ScriptValue FolderDialog(const CCallFrame& call)
{
    // This one string is both the starting folder and the place for the answer, so it is read
    // before the dialog and written only after a successful choice.
    IString* folder = call.RefString(2);
    if (folder == nullptr || !HasOwner()) {
        return ScriptValue::MakeBool(false);
    }
    // The display name only filled a buffer the dialog overwrote.
    call.String(0);
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Folder;
    request.title = call.String(1);
    request.initialPath = HostFolder(TextOf(folder));
    std::string chosen;
    std::string engine;
    if (!Run(request, chosen) || !platform::ToEnginePath(chosen, engine)) {
        return ScriptValue::MakeBool(false);
    }
    folder->SetText(engine.c_str());
    return ScriptValue::MakeBool(true);
}

// Written once for both declarations below; it has to be a macro because only literals are joined
// at compile time.
#define VEYRA_FILE_DIALOG_ARGUMENTS                                                                    \
    "ref string file, string title, string folder, ref array<string> descriptions, ref array<string> " \
    "patterns"

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "OpenFileDialog", "bool OpenFileDialog(" VEYRA_FILE_DIALOG_ARGUMENTS ")", &OpenDialog},
    {1, "SaveFileDialog", "bool SaveFileDialog(" VEYRA_FILE_DIALOG_ARGUMENTS ")", &SaveDialog},
    {2, "FolderDialog", "bool FolderDialog(string displayName, string title, ref string folder)",
     &FolderDialog},
};

#undef VEYRA_FILE_DIALOG_ARGUMENTS

const ryn3vm::CLibraryTable kTable("FileDialog", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&FileDialogDispatch, kTable);

}  // namespace
}  // namespace filedialoglibrary

void SetDialogRunner(DialogRunner runner)
{
    // The runner stays in force for later dialogs of all three kinds, so whatever it captures by
    // reference must live until it is replaced.
    filedialoglibrary::g_runner = std::move(runner);
}

const ryn3vm::CLibraryTable& FileDialogLibrary()
{
    return filedialoglibrary::kTable;
}

ryn3vm::ScriptValue* FileDialogDispatch(ryn3vm::ScriptValue* result, int function,
                                        std::vector<ryn3vm::ScriptArgument>* frame)
{
    return filedialoglibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace filedialog
