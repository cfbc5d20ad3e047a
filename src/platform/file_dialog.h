// Open, save and folder dialogs, shown by zenity when it is installed.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogFilter {
    std::string description;  // Shift_JIS
    std::string pattern;      // "*.bmp;*.jpg", as the engine writes it
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;        // Shift_JIS
    std::string initialPath;  // host path: a folder (ending in '/') or a file
    std::vector<FileDialogFilter> filters;
};

// The argument vector for zenity; every value is one argument of its own, so
// nothing in a title, path or filter is ever read by a shell.
std::vector<std::string> BuildZenityArguments(const FileDialogRequest& request);

// Shows the dialog and gives the chosen host path. False ("cancelled") when the
// person cancels, when there is no display, or when zenity is not installed.
bool ShowFileDialog(const FileDialogRequest& request, std::string& chosen);

}  // namespace platform
