// The "HTTPDownloader" script library: one GET or POST at a time while the game
// runs, its body taken afterwards as text, bytes, ints, floats or strings, and
// the text conversions programs use around it.
#pragma once

#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace httpdownloader {

const ryn3vm::CLibraryTable& HTTPDownloaderLibrary();
ryn3vm::ScriptValue* HTTPDownloaderDispatch(ryn3vm::ScriptValue* result, int function,
                                            std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace httpdownloader
