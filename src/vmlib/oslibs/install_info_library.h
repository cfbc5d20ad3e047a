// The "InstallInfo" script library: whether a game of the same maker is
// installed, and whether this installation came by download.
#pragma once

#include <string>
#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace installinfo {

// A key of that name under the maker's keys, machine-wide or the user's.
bool IsGameInstalled(const std::string& name);
// 2 when the last part of "RegName" starts with "DL", else 1; 0 without settings.
int GetInstallKind();

const ryn3vm::CLibraryTable& InstallInfoLibrary();
ryn3vm::ScriptValue* InstallInfoDispatch(ryn3vm::ScriptValue* result, int function,
                                         std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace installinfo
