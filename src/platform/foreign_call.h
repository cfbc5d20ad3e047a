// Calls into functions of loaded shared objects whose signature is known only at run
// time, with the host's C calling convention.
#pragma once

#include <cstdint>

namespace platform {

enum class ForeignType : std::uint8_t { Void, Int32, Float, Pointer };

inline constexpr int kMaxForeignArguments = 26;

// Each argument lies in a 64-bit word: an Int32 in its low 32 bits, a Float as its
// bits in the low 32 bits, a Pointer as the whole word. The result comes back in the
// same form (0 for Void). False, calling nothing, for more than kMaxForeignArguments
// arguments, a Void argument or a call the host cannot prepare.
bool CallForeign(void* function, ForeignType result, const ForeignType* types, const std::uint64_t* words,
                 int count, std::uint64_t& answer);

}  // namespace platform
