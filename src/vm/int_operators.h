// Int operators as small function objects over stack words. Arithmetic wraps
// modulo 2^32.
#pragma once

#include <cstdint>

namespace ryn3vm::intop {

// Callers do their arithmetic on unsigned words, because signed overflow is undefined, and bring
// the bits back here. So Plus of 2147483647 and 1 gives -2147483648.
inline std::int32_t Wrap(std::uint32_t bits)
{
    return static_cast<std::int32_t>(bits);
}

struct Negate {
    // The lowest int has no positive counterpart, so negating -2147483648 wraps to itself.
    std::int32_t operator()(std::int32_t a) const { return Wrap(0u - static_cast<std::uint32_t>(a)); }
};
struct LogicalNot {
    std::int32_t operator()(std::int32_t a) const { return a == 0 ? 1 : 0; }
};
struct BitNot {
    std::int32_t operator()(std::int32_t a) const { return ~a; }
};
struct ToBool {
    std::int32_t operator()(std::int32_t a) const { return a != 0 ? 1 : 0; }
};

struct Plus {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        return Wrap(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    }
};
struct Minus {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        return Wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    }
};
struct Multiplies {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        return Wrap(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
    }
};
// By zero gives 0; the one quotient that does not fit wraps like the others.
struct Divides {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        if (b == 0) {
            return 0;
        }
        // -2147483648 / -1 is undefined and stops the process on some processors. Negate gives the
        // same quotient for every other value and wraps for this one.
        if (b == -1) {
            return Negate()(a);
        }
        // The quotient is cut toward zero: -7 / 2 is -3.
        return a / b;
    }
};
struct Modulus {
    // Divisor -1 is answered before the division because -2147483648 % -1 is undefined, and its
    // remainder is 0 in any case. Otherwise the sign follows the left operand: -7 % 3 is -1.
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return b == 0 || b == -1 ? 0 : a % b; }
};
struct BitAnd {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a & b; }
};
struct BitOr {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a | b; }
};
struct BitXor {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a ^ b; }
};
struct LeftShift {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        // Only the low five bits of the count are used, as a shift by 32 or more is undefined: 33
        // shifts by 1, and -1 by 31.
        return Wrap(static_cast<std::uint32_t>(a) << (static_cast<std::uint32_t>(b) & 31u));
    }
};
struct RightShift {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const
    {
        // The left operand stays signed here, so a negative one keeps its sign: -8 >> 1 is -4.
        return a >> (static_cast<std::uint32_t>(b) & 31u);
    }
};
struct Less {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a < b ? 1 : 0; }
};
struct Greater {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a > b ? 1 : 0; }
};
struct LessEqual {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a <= b ? 1 : 0; }
};
struct GreaterEqual {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a >= b ? 1 : 0; }
};
struct NotEqualTo {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a != b ? 1 : 0; }
};
struct EqualTo {
    std::int32_t operator()(std::int32_t a, std::int32_t b) const { return a == b ? 1 : 0; }
};

}  // namespace ryn3vm::intop
