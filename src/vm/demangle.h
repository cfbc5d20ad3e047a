// Readable names of compiled functions for the call-stack listing.
#pragma once

#include <string>

namespace ryn3vm {

// Compiled names write a method as class@method; constructors, destructors and
// finalisers carry the marks @0, @1 and @2. An at sign inside brackets or inside a
// double-byte character does not count. Names without a method mark come back unchanged.
std::string DemangleFunctionName(const std::string& name);

}  // namespace ryn3vm
