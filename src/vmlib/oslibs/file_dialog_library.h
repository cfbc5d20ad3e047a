// The "FileDialog" script library: the open, save and folder dialogs, modal
// while the game waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace filedialog {

// Shows a dialog and gives the chosen host path; the platform's dialogs by
// default, so tests can answer in their place.
using DialogRunner = std::function<bool(const platform::FileDialogRequest& request, std::string& chosen)>;
// An empty runner restores the platform's.
void SetDialogRunner(DialogRunner runner);

const ryn3vm::CLibraryTable& FileDialogLibrary();
ryn3vm::ScriptValue* FileDialogDispatch(ryn3vm::ScriptValue* result, int function,
                                        std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace filedialog
