// The program functions the engine calls, and what components read of the running
// program by name: its globals and the arguments of its functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/string_util.h"
#include "vm/script_argument.h"

class IVMGlobal;

namespace ryn3vm {

class CTesselVM;

// Function ID 0: message(int number, int count, string text).
ScriptArgument CallMessage(CTesselVM& vm, int number, int count, const std::string& text);

// The same through the current machine; a result of type -1 when there is none.
ScriptArgument CallMessage(int number, int count, const std::string& text);
ScriptArgument CallGetMessageSpeedRate();
// The three ints hold what the program stored through its references.
ScriptArgument CallGetReadMessageTextColor(std::int32_t& red, std::int32_t& green, std::int32_t& blue);

// The current machine, borrowed; null when none is held.
CTesselVM* GetCurrentMachine();

IVMGlobal* GetVMGlobal();
// The index of the global of exactly that name; -1 when none or no machine.
int FindGlobalIndex(const std::string& name);
int GetGlobalType(const std::string& name);
// True only for a global of the right type; the out value is left alone otherwise.
bool GetGlobalInt(const std::string& name, std::int32_t& value);
bool GetGlobalFloat(const std::string& name, float& value);
bool GetGlobalBool(const std::string& name, bool& value);
bool GetGlobalString(const std::string& name, IString& value);

bool GetFunctionArgumentTypes(const std::string& name, std::vector<int>& types);
// False when the argument is missing, has no default or is of another type.
bool GetArgumentDefaultInt(const std::string& name, int n, std::int32_t& value);
bool GetArgumentDefaultFloat(const std::string& name, int n, float& value);
bool GetArgumentDefaultBool(const std::string& name, int n, bool& value);
bool GetArgumentDefaultString(const std::string& name, int n, std::string& value);

}  // namespace ryn3vm
