#include "data/adv_editor.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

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
constexpr char kDesktopOpener[] = "xdg-open";

std::mutex g_launcherLock;
EditorLauncher g_launcher;

void StartWithPlatform(const std::vector<std::string>& arguments)
{
    // A missing editor is the developer's business; the game goes on.
    platform::StartProgram(arguments);
}

// An editor named by the definition file is engine text: a path with
// separators becomes a host path, a bare program name only changes encoding.
std::string EditorProgram(const std::string& editor)
{
    std::string host;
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

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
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
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        std::vector<std::string> words = SplitWords(Environment(variable));
        if (!words.empty()) {
            words.push_back("+" + std::to_string(line));
            words.push_back(hostPath);
            return words;
        }
    }
    return {kDesktopOpener, hostPath};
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
    const std::vector<std::string> command =
        MakeEditorCommand(path, line, column, hasKey, editor.GetString());
    if (command.empty()) {
        return;
    }
    EditorLauncher launcher;
    {
        std::lock_guard lock(g_launcherLock);
        launcher = g_launcher;
    }
    if (launcher) {
        launcher(command);
    } else {
        StartWithPlatform(command);
    }
}

}  // namespace advengine
