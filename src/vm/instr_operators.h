// Float operators and the int-float conversions as small function objects over stack
// words, for the word families of vm/instructions.h. Each result is the correctly
// rounded single-precision value; nothing is left to the hardware's traps.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace ryn3vm::floatop {

inline float Value(std::int32_t word)
{
    return std::bit_cast<float>(word);
}

inline std::int32_t Word(float value)
{
    return std::bit_cast<std::int32_t>(value);
}

// Flips the sign bit, so that 0 and NaN are negated as well.
struct Negate {
    std::int32_t operator()(std::int32_t a) const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) ^ 0x80000000u);
    }
};

// Truncates toward zero; NaN and everything outside the int range give the smallest int.
struct ToInt {
    std::int32_t operator()(std::int32_t a) const
    {
        const float f = Value(a);
        if (!(f > -2147483904.0f && f < 2147483648.0f)) {
            return INT32_MIN;
        }
        return static_cast<std::int32_t>(f);
    }
};

struct FromInt {
    std::int32_t operator()(std::int32_t a) const { return Word(static_cast<float>(a)); }
};

struct Plus {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Word(Value(a) + Value(b)); }
};
struct Minus {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Word(Value(a) - Value(b)); }
};
struct Multiplies {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Word(Value(a) * Value(b)); }
};
// By zero of either sign gives 0.0; a NaN divisor is not zero.
struct Divides {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        const float divisor = Value(b);
        return divisor == 0.0f ? Word(0.0f) : Word(Value(a) / divisor);
    }
};

struct Less {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Value(a) < Value(b) ? 1 : 0; }
};
struct Greater {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Value(a) > Value(b) ? 1 : 0; }
};
struct LessEqual {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Value(a) <= Value(b) ? 1 : 0; }
};
struct GreaterEqual {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Value(a) >= Value(b) ? 1 : 0; }
};
struct NotEqualTo {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Value(a) != Value(b) ? 1 : 0; }
};
struct EqualTo {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return Value(a) == Value(b) ? 1 : 0; }
};

}  // namespace ryn3vm::floatop
