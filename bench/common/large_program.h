// A large compiled program made by the assembler's writer, for the benchmarks of program loading: many
// small functions with arguments of every kind, about 40 bytes of code each.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// The whole ".qcf" file of a program of `functions` functions; the same count gives the same bytes.
std::vector<std::uint8_t> MakeLargeProgram(int functions);

}  // namespace bench
