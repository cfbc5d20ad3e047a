/*
 * Answers two script questions: whether a game is registered under one of four registry locations,
 * and which kind of installation is running. The first tries the locations in turn against the
 * registry store; the second takes a registry name from the settings interface and looks at its
 * last part. Nothing is remembered between calls.
 */
#include "vmlib/oslibs/install_info_library.h"

#include "base/debug_output.h"
#include "base/string_util.h"
#include "platform/registry_store.h"
#include "vm/library_table.h"
#include "vm/main_system_interfaces.h"
#include "vm/script_value.h"

namespace installinfo {

namespace installinfolibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Where the setup programs register a game, in the order they are looked at.
constexpr const char* kGameKeys[] = {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\CorvelGames\\",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel\\",
    "HKEY_CURRENT_USER\\SOFTWARE\\CorvelGames\\",
    "HKEY_CURRENT_USER\\SOFTWARE\\Corvel\\",
};

ScriptValue Installed(const CCallFrame& call)
{
    return ScriptValue::MakeBool(IsGameInstalled(call.String(0)));
}

ScriptValue Kind(const CCallFrame&)
{
    return ScriptValue::MakeInt(GetInstallKind());
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "IsInstalled", "bool IsInstalled(string name)", &Installed},
    {1, "GetInstallType", "int GetInstallType()", &Kind},
};

const ryn3vm::CLibraryTable kTable("InstallInfo", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&InstallInfoDispatch, kTable);

}  // namespace
}  // namespace installinfolibrary

bool IsGameInstalled(const std::string& name)
{
    const platform::RegistryStore store;
    for (const char* key : installinfolibrary::kGameKeys) {
        // Each prefix ends in a backslash, so the name is appended as it is. The first key found
        // ends the search.
        if (store.KeyExists(std::string(key) + name)) {
            return true;
        }
    }
    return false;
}

int GetInstallKind()
{
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (settings == nullptr) {
        return 0;
    }
    const char* value = settings->GetRegName();
    const std::string regName = value != nullptr ? value : "";
    // The last separator, stepping over double-byte characters whose second
    // byte looks like one.
    std::size_t start = 0;
    for (std::size_t i = 0; i < regName.size(); ++i) {
        if (common::IsSJISLeadByte(regName[i])) {
            ++i;
        } else if (regName[i] == '\\') {
            start = i + 1;
        }
    }
    // In "Maker\DLX" the backslash is at 5, so start is 6, "DL" matches and the result is 2. The
    // match minds case. A last part shorter than two characters, or an empty one, simply differs
    // and gives 1; start never passes the end of the text, where compare would throw.
    return regName.compare(start, 2, "DL") == 0 ? 2 : 1;
}

const ryn3vm::CLibraryTable& InstallInfoLibrary()
{
    return installinfolibrary::kTable;
}

ryn3vm::ScriptValue* InstallInfoDispatch(ryn3vm::ScriptValue* result, int function,
                                         std::vector<ryn3vm::ScriptArgument>* frame)
{
    return installinfolibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace installinfo
