// Calls of script-library functions served by loaded shared objects: the call frame
// becomes one argument word per declared argument, and the result is pushed by the
// function's declared return type.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/program_image.h"
#include "vm/script_argument.h"

namespace ryn3vm {

class CTesselVM;

inline constexpr int kMaxDllArguments = 26;

class CCallDLL {
public:
    // Calls `address` with the words, one per argument of the declared type codes,
    // word 0 first. Answers the function's result: an int, a bool or a string address
    // in the word, a float as its 32 bits. A result type other than 0, 10, 11, 12 or 47,
    // or more than kMaxDllArguments words, shows a notice and calls nothing.
    static std::uint64_t DynaCall(void* address, int count, const std::uint64_t* words, const int* types,
                                  int resultType);
};

// Converts the frame by the declared argument types and calls the function; false,
// after the machine's report, when an argument type cannot be passed.
bool CallDllFunction(CTesselVM& vm, const LibraryFunctionDesc& function,
                     const std::vector<ScriptArgument>& frame, std::uint64_t& result);

// The library-call instruction's path for a shared-object library: reports a missing
// address, calls, and pushes the result (a returned string is copied into a new page).
void CallSharedObjectFunction(CTesselVM& vm, const LibraryDesc& library, const LibraryFunctionDesc& function,
                              const std::vector<ScriptArgument>& frame);

}  // namespace ryn3vm
