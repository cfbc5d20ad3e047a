// Questions about program functions that the value interface and the libraries ask.
#pragma once

#include "vm/program_image.h"

namespace ryn3vm {

// Same return type, same argument slot count and same types slot by slot.
bool SameSignature(const FunctionDesc& first, const FunctionDesc& second);
// Methods are named class@method; an at sign inside a double-byte character does not count.
bool IsMethodName(const FunctionDesc& function);

}  // namespace ryn3vm
