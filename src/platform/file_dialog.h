// Open, save and folder dialogs, shown inside the engine with GTK's file
// chooser; a test's responder answers them in place of a person.
#pragma once

#include <cstdint>
#include <functional>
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
    std::string title;        // Shift_JIS; empty for the usual title of the kind
    std::string initialPath;  // host path: a folder (ending in '/') or a file
    std::vector<FileDialogFilter> filters;
    // The type shown first, counted from 1 as the filters are listed.
    int filterIndex = 1;
    // When the person picks another type: the name in the name box (host
    // text) and the new type's number give the name the box shows instead.
    std::function<std::string(const std::string& name, int filterIndex)> nameForFilter;
    std::uint64_t owner = 0;  // the owner window's handle, 0 for none
};

struct FileDialogAnswer {
    std::string path;     // host path
    int filterIndex = 0;  // the type chosen last, from 1; 0 without filters
};

// What the person sees and changes in a dialog: its folder, the name box and
// the chosen type. GTK's dialog keeps one in step with itself; a responder
// works one directly.
class FileDialogState {
public:
    explicit FileDialogState(const FileDialogRequest& request);

    const FileDialogRequest& Request() const { return request_; }
    // The folder shown: a host path without a trailing '/'. Without an initial
    // folder, or with a relative one, it is (below) the current folder.
    const std::string& Folder() const { return folder_; }
    // The text of the name box (save dialogs) or the file chosen (open), host text.
    const std::string& Name() const { return name_; }
    int FilterIndex() const { return filterIndex_; }

    void SetFolder(const std::string& folder) { folder_ = folder; }
    void SetName(const std::string& name) { name_ = name; }
    // Picks the type (from 1); the name box follows the request's
    // nameForFilter. False for a number no filter has.
    bool ChooseFilter(int index);
    // The path confirming the dialog now would give: the name, or the folder
    // and the name when the name is not a path of its own.
    std::string Path() const;

private:
    const FileDialogRequest& request_;
    std::string folder_;
    std::string name_;
    int filterIndex_ = 0;
};

// A GTK file filter's pattern for one engine pattern: letters match either
// case, as the engine's file names do ("*.bmp" gives "*.[bB][mM][pP]").
std::string CaseFoldPattern(const std::string& pattern);

// Shows the dialog and gives the chosen path and type. False when the person
// cancels, and when no dialog can be shown: without a display nothing is
// said (there is nobody to tell), with one a box says that the dialog could
// not be shown.
bool ShowFileDialog(const FileDialogRequest& request, FileDialogAnswer& answer);
// The same, for callers that need only the path.
bool ShowFileDialog(const FileDialogRequest& request, std::string& chosen);

// Answers every dialog in place of a person (tests): it changes the state as a
// person would and returns true to confirm, false to cancel. An empty
// function restores the real dialogs.
using FileDialogResponder = std::function<bool(FileDialogState& dialog)>;
void SetFileDialogResponder(FileDialogResponder responder);

}  // namespace platform
