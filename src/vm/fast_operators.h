// The int and float operators the fast path runs in fused steps, listed once for
// the step table, the instruction loop and the leaf expressions.
#pragma once

// Int operators by the suffix of their opcode names: those with a compound
// assignment form ("IntPlusAssign"), and the comparisons.
#define VEYRA_VM_FAST_INT_COMPOUND(X) \
    X(Plus)                           \
    X(Minus)                          \
    X(Multiplies)                     \
    X(Divides)                        \
    X(Modulus)                        \
    X(BitAnd)                         \
    X(BitOr)                          \
    X(BitXor)                         \
    X(LeftShift)                      \
    X(RightShift)

// The comparisons, int and float alike.
#define VEYRA_VM_FAST_COMPARE(X) \
    X(Less)                      \
    X(Greater)                   \
    X(LessEqual)                 \
    X(GreaterEqual)              \
    X(NotEqualTo)                \
    X(EqualTo)

#define VEYRA_VM_FAST_INT_COMPARE(X) VEYRA_VM_FAST_COMPARE(X)

#define VEYRA_VM_FAST_INT_BINARY(X) VEYRA_VM_FAST_INT_COMPOUND(X) VEYRA_VM_FAST_INT_COMPARE(X)

// Float operators by the suffix of their opcode names ("FloatPlus").
#define VEYRA_VM_FAST_FLOAT_BINARY(X) VEYRA_VM_FAST_FLOAT_ARITH(X) VEYRA_VM_FAST_COMPARE(X)

// The float operators that also have the one-step statement "x = y op c;".
#define VEYRA_VM_FAST_FLOAT_ARITH(X) \
    X(Plus)                          \
    X(Minus)                         \
    X(Multiplies)                    \
    X(Divides)
