// The "FileOperation" script library: files and folders by path. Whatever
// changes files (delete, copy, create and delete folders) stays inside the base
// and save folders and follows no link planted there.
#pragma once

#include <string>
#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace fileoperation {

// The path a program may change, resolved; false outside the base and save
// folders or through a link below them.
bool ResolveWritablePath(const std::string& path, std::string& resolved);

const ryn3vm::CLibraryTable& FileOperationLibrary();
ryn3vm::ScriptValue* FileOperationDispatch(ryn3vm::ScriptValue* result, int function,
                                           std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace fileoperation
