// The "Math" script library: trigonometry in degrees, rounding, logarithms and
// powers, minimum, maximum and clamping, and the two global random generators.
#pragma once

#include <cstdint>
#include <vector>

namespace ryn3vm {
class CLibraryTable;
class ScriptValue;
class ScriptArgument;
}  // namespace ryn3vm

namespace math {

std::int32_t Min4Int(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w);
std::int32_t Max4Int(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w);
// The machine's float-to-int rule: toward zero; NaN and values outside the int
// range give the smallest int.
std::int32_t FloatToIntLikeMachine(float value);

const ryn3vm::CLibraryTable& MathLibrary();
ryn3vm::ScriptValue* MathDispatch(ryn3vm::ScriptValue* result, int function,
                                  std::vector<ryn3vm::ScriptArgument>* frame);

}  // namespace math
