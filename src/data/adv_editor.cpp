/*
 * Builds and starts the command that opens a scenario text at a line and column. OpenEditor reads
 * the editor key from the main definition file, MakeEditorCommand turns it and the engine path
 * into an argument vector, and the result goes to the launcher if one is set, else to the
 * platform. The launcher is the only shared state and is guarded by a mutex.
 */
#include "data/adv_editor.h"

#include <mutex>

#include "base/ex_reader.h"
#include "base/sjis.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/main_ex_file.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"

namespace advengine {

namespace {

constexpr auto& kEditorPathKey = "Ｅ＿EmEditorPath"_sj;
constexpr char kDefaultEditor[] = "C:\\Program Files\\EmEditor\\EmEditor.exe";

std::mutex g_launcherLock;
EditorLauncher g_launcher;

// An editor named by the definition file is engine text: a path with
// separators becomes a host path, a bare program name only changes encoding.
std::string EditorProgram(const std::string& editor)
{
    std::string host;
    // A path like "C:\Tools\ed.exe" is mapped to the host; if that fails, it is converted like a
    // bare "ed" below, and if that fails too, it is passed on as it stands.
    if (editor.find('\\') != std::string::npos) {
        if (platform::ToHostPath(editor, host)) {
            return host;
        }
    }
    if (common::SJISToUTF8(host, editor)) {
        return host;
    }
    return editor;
}

}  // namespace

void SetEditorLauncher(EditorLauncher launcher)
{
    std::lock_guard lock(g_launcherLock);
    g_launcher = std::move(launcher);
}

std::vector<std::string> MakeEditorCommand(const std::string& path, std::int32_t line, std::int32_t column,
                                           bool hasEditorKey, const std::string& editorKey)
{
    std::string hostPath;
    if (path.empty() || !platform::ToHostPath(path, hostPath)) {
        return {};
    }
    if (hasEditorKey) {
        return {EditorProgram(editorKey), "/l",    std::to_string(line), "/cl",
                std::to_string(column),   hostPath};
    }
    return platform::EditorCommand(hostPath, line, column);
}

void OpenEditor(const std::string& path, std::int32_t line, std::int32_t column)
{
    if (path.empty()) {
        return;
    }
    const auto list = MainEXFile::GetReaderList();
    auto* tree = list ? dynamic_cast<IEXTreeReader*>(list.Get()) : nullptr;
    if (tree == nullptr) {
        return;
    }
    const bool hasKey = tree->Exists(kEditorPathKey);
    common::CStringWrapper editor;
    if (hasKey) {
        tree->GetString(&editor, kEditorPathKey, kDefaultEditor);
    }
    EditorLauncher launcher;
    {
        std::lock_guard lock(g_launcherLock);
        // Copied so that the call below happens without the lock; a launcher that itself calls
        // SetEditorLauncher would otherwise block on this mutex.
        launcher = g_launcher;
    }
    const std::vector<std::string> command =
        MakeEditorCommand(path, line, column, hasKey, editor.GetString());
    std::string hostPath;
    if (!platform::ToHostPath(path, hostPath) || (command.empty() && hasKey)) {
        return;
    }
    // A missing editor is the developer's business; the game goes on.
    if (launcher) {
        launcher(command);
    } else if (hasKey) {
        platform::StartProgram(command);
    } else {
        // Works from the path, so an empty command does not matter here.
        platform::OpenInEditor(hostPath, line, column);
    }
}

}  // namespace advengine
