// Opening a scenario text in the developer's editor at a line, for a scenario
// that failed to parse in development mode.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace advengine {

// Starts a program from its argument vector; never through a shell.
using EditorLauncher = std::function<void(const std::vector<std::string>& arguments)>;

// Tests put a recorder here; an empty launcher restores the platform's program start.
void SetEditorLauncher(EditorLauncher launcher);

// The argument vector for the file at the engine path: the editor the definition
// key "Ｅ＿EmEditorPath" names with "/l LINE /cl COLUMN PATH"; else the host's
// editor command (platform::EditorCommand: $VISUAL or $EDITOR with "+LINE PATH").
// Empty when the path has no host form, and without an editor: the file then
// opens with the desktop's handler (a launcher is handed the empty command).
std::vector<std::string> MakeEditorCommand(const std::string& path, std::int32_t line, std::int32_t column,
                                           bool hasEditorKey, const std::string& editorKey);

// Nothing for an empty path or without the main definition file's reader list.
void OpenEditor(const std::string& path, std::int32_t line, std::int32_t column);

}  // namespace advengine
