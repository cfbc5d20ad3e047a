#include "platform/file_dialog.h"

#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/process_spawn.h"

namespace platform {

namespace {

std::string ToUtf8(const std::string& sjis)
{
    std::string utf8;
    SjisToUtf8(sjis, utf8);
    return utf8;
}

}  // namespace

std::vector<std::string> BuildZenityArguments(const FileDialogRequest& request)
{
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (request.kind == FileDialogKind::Save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    } else if (request.kind == FileDialogKind::Folder) {
        args.push_back("--directory");
    }
    if (!request.title.empty()) {
        args.push_back("--title=" + ToUtf8(request.title));
    }
    if (!request.initialPath.empty()) {
        args.push_back("--filename=" + request.initialPath);
    }
    if (request.kind != FileDialogKind::Folder) {
        for (const FileDialogFilter& filter : request.filters) {
            // zenity splits name and patterns at '|' and the patterns at spaces.
            std::string name = ToUtf8(filter.description);
            for (char& c : name) {
                if (c == '|') {
                    c = '/';
                }
            }
            std::string patterns = filter.pattern;
            for (char& c : patterns) {
                if (c == ';') {
                    c = ' ';
                }
            }
            args.push_back("--file-filter=" + name + " | " + patterns);
        }
    }
    return args;
}

bool ShowFileDialog(const FileDialogRequest& request, std::string& chosen)
{
    chosen.clear();
    if (!HasDisplay() || FindProgram("zenity").empty()) {
        return false;
    }
    std::string output;
    int exitCode = 0;
    if (!RunProgramCaptured(BuildZenityArguments(request), output, exitCode) || exitCode != 0) {
        return false;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (output.empty() || output.find('\n') != std::string::npos) {
        return false;
    }
    chosen = std::move(output);
    return true;
}

}  // namespace platform
