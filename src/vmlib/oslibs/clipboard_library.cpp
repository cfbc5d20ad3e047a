/*
 * Gives scripts the desktop clipboard's text through two functions. A script call enters at
 * ClipboardDispatch, goes through the library table to SetText or GetText, and from there through
 * one process-wide object to the platform. CreateClipboard has to run first: without the object a
 * set does nothing and a get yields empty text.
 */
#include "vmlib/oslibs/clipboard_library.h"

#include <memory>

#include "platform/clipboard.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"

namespace clipboard {

namespace clipboardlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

std::unique_ptr<CClipboard> g_clipboard;

ScriptValue SetText(const CCallFrame& call)
{
    const std::string text = call.String(0);
    // With no object the text is dropped, and the script gets the same void result as after a real
    // set.
    if (CClipboard* board = GetClipboard()) {
        board->SetText(text);
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue GetText(const CCallFrame&)
{
    CClipboard* board = GetClipboard();
    return ScriptValue::MakeString(board != nullptr ? board->GetText() : std::string());
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "SetText", "void SetText(string text)", &SetText},
    {1, "GetText", "string GetText()", &GetText},
};

const ryn3vm::CLibraryTable kTable("Clipboard", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&ClipboardDispatch, kTable);

}  // namespace
}  // namespace clipboardlibrary

void CClipboard::SetText(const std::string& text)
{
    platform::SetClipboardText(text);
}

std::string CClipboard::GetText()
{
    return platform::GetClipboardText();
}

bool CreateClipboard()
{
    // The old object is destroyed before its successor is built, so the two never overlap.
    // Pointers taken earlier from GetClipboard dangle from here on.
    clipboardlibrary::g_clipboard.reset();
    clipboardlibrary::g_clipboard = std::make_unique<CClipboard>();
    return true;
}

void ReleaseClipboard()
{
    clipboardlibrary::g_clipboard.reset();
}

CClipboard* GetClipboard()
{
    return clipboardlibrary::g_clipboard.get();
}

const ryn3vm::CLibraryTable& ClipboardLibrary()
{
    return clipboardlibrary::kTable;
}

ryn3vm::ScriptValue* ClipboardDispatch(ryn3vm::ScriptValue* result, int function,
                                       std::vector<ryn3vm::ScriptArgument>* frame)
{
    return clipboardlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace clipboard
