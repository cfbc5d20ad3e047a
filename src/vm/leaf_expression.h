// A leaf function whose code runs straight from its start to its return, stores
// nothing and answers one word ("return a + b * 2;", "return g_score;") is an
// expression of its arguments, constants and globals. The fast call evaluates it
// in place of running the function: an accumulator program over those words with
// the operators of the fast path's steps, which are the ones the function's steps
// would have run, so the answer is the same word. An evaluation only reads, and
// one that cannot finish (a global's index outside the global page) changes
// nothing, so that the function is then run as usual.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/fast_operators.h"
#include "vm/instr_operators.h"
#include "vm/int_operators.h"

namespace ryn3vm {

// Where the word a step loads or takes as its right operand comes from: an
// argument (by index), the step's own constant, a global (by index), or the
// words saved under the accumulator.
enum class LeafSource : std::uint8_t { kArgument, kConstant, kGlobal, kSaved };

namespace leafop {
enum : std::uint8_t {
    kSave,
    kLoadArgument,
    kLoadConstant,
    kLoadGlobal,
    kFloatNegate,
    kFloatToInt,
    kIntToFloat,
// Each binary operator in the order of LeafSource.
#define VEYRA_VM_LEAF_ENUM_INT(name) \
    kInt##name##Argument, kInt##name##Constant, kInt##name##Global, kInt##name##Saved,
    VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_LEAF_ENUM_INT)
#undef VEYRA_VM_LEAF_ENUM_INT
#define VEYRA_VM_LEAF_ENUM_FLOAT(name) \
    kFloat##name##Argument, kFloat##name##Constant, kFloat##name##Global, kFloat##name##Saved,
        VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_LEAF_ENUM_FLOAT)
#undef VEYRA_VM_LEAF_ENUM_FLOAT
            kCount
};
}  // namespace leafop

class CLeafExpression {
public:
    // Words saved under the accumulator at the most: deeper expressions stay functions.
    static constexpr int kMostSaved = 7;
    // Steps at the most.
    static constexpr std::size_t kMostSteps = 64;

    bool IsSet() const { return m_set; }
    void Clear()
    {
        m_firstSource = LeafSource::kConstant;
        m_firstOperand = 0;
        m_steps.clear();
        m_depth = 0;
        m_set = false;
    }

    // The expression is built step by step as the function's code runs: each answers
    // false when the code is no such expression (the stack it would run on has too few
    // words or too many, or the steps are too many), and the caller then clears it.
    // A word pushed.
    bool Load(LeafSource source, std::int32_t operand);
    // A binary operator, leafop::k<Kind><Name>Argument, on the top word and `source`
    // as its right operand (kSaved: on the word under the top and the top word).
    bool Binary(std::uint8_t firstOfFour, LeafSource source, std::int32_t operand);
    // leafop::kFloatNegate, kFloatToInt or kIntToFloat on the top word.
    bool Unary(std::uint8_t op);
    // The return: the expression is complete when one word is left.
    bool End();

    // The word the function would answer for the arguments at `arguments`; false
    // when a global lies outside the `globalCount` words at `globals`. The globals come
    // by reference, so that a caller passing its own members keeps no register for them.
    [[gnu::always_inline]] bool Evaluate(const std::int32_t* arguments, const std::int32_t* const& globals,
                                         const std::uint32_t& globalCount, std::int32_t& result) const
    {
        std::int32_t saved[kMostSaved];
        std::int32_t* under = saved;
        // The first word loaded, then the steps after it.
        std::int32_t a = m_firstOperand;
        if (m_firstSource == LeafSource::kArgument) {
            a = arguments[m_firstOperand];
        } else if (m_firstSource == LeafSource::kGlobal) {
            if (static_cast<std::uint32_t>(m_firstOperand) >= globalCount) {
                return false;
            }
            a = globals[m_firstOperand];
        }
        const Step* const end = m_steps.data() + m_steps.size();
        for (const Step* step = m_steps.data(); step != end; ++step) {
            const std::int32_t operand = step->operand;
            switch (step->op) {
                case leafop::kSave:
                    *under++ = a;
                    break;
                case leafop::kLoadArgument:
                    a = arguments[operand];
                    break;
                case leafop::kLoadConstant:
                    a = operand;
                    break;
                case leafop::kLoadGlobal:
                    if (static_cast<std::uint32_t>(operand) >= globalCount) {
                        return false;
                    }
                    a = globals[operand];
                    break;
                case leafop::kFloatNegate:
                    a = floatop::Negate()(a);
                    break;
                case leafop::kFloatToInt:
                    a = floatop::ToInt()(a);
                    break;
                case leafop::kIntToFloat:
                    a = floatop::FromInt()(a);
                    break;
#define VEYRA_VM_LEAF_CASES(Kind, ops, name)                      \
    case leafop::k##Kind##name##Argument:                         \
        a = ops::name()(a, arguments[operand]);                   \
        break;                                                    \
    case leafop::k##Kind##name##Constant:                         \
        a = ops::name()(a, operand);                              \
        break;                                                    \
    case leafop::k##Kind##name##Global:                           \
        if (static_cast<std::uint32_t>(operand) >= globalCount) { \
            return false;                                         \
        }                                                         \
        a = ops::name()(a, globals[operand]);                     \
        break;                                                    \
    case leafop::k##Kind##name##Saved:                            \
        a = ops::name()(*--under, a);                             \
        break;
#define VEYRA_VM_LEAF_INT(name) VEYRA_VM_LEAF_CASES(Int, intop, name)
#define VEYRA_VM_LEAF_FLOAT(name) VEYRA_VM_LEAF_CASES(Float, floatop, name)
                    VEYRA_VM_FAST_INT_BINARY(VEYRA_VM_LEAF_INT)
                    VEYRA_VM_FAST_FLOAT_BINARY(VEYRA_VM_LEAF_FLOAT)
#undef VEYRA_VM_LEAF_INT
#undef VEYRA_VM_LEAF_FLOAT
#undef VEYRA_VM_LEAF_CASES
                default:
                    // Only the building calls make steps, of the operations above.
                    __builtin_unreachable();
            }
        }
        result = a;
        return true;
    }

private:
    struct Step {
        std::uint8_t op;
        std::int32_t operand;
    };
    bool Add(std::uint8_t op, std::int32_t operand);

    // The word the expression starts with, and the steps after its load.
    LeafSource m_firstSource = LeafSource::kConstant;
    std::int32_t m_firstOperand = 0;
    std::vector<Step> m_steps;
    // The words on the function's stack as the steps so far leave it.
    int m_depth = 0;
    bool m_set = false;
};

}  // namespace ryn3vm
