// The "Clipboard" script library: the desktop clipboard's text.
#pragma once

#include <string>
#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace clipboard {

class CClipboard {
public:
    virtual ~CClipboard() = default;
    void SetText(const std::string& text);
    // Empty when the clipboard holds no text.
    std::string GetText();
};

// Replaces the process-wide clipboard object; always true.
bool CreateClipboard();
void ReleaseClipboard();
CClipboard* GetClipboard();

const ryn3vm::CLibraryTable& ClipboardLibrary();
ryn3vm::ScriptValue* ClipboardDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace clipboard
