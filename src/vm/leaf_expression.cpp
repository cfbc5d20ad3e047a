/*
 * Records a function's code as accumulator steps while m_depth follows the stack that code would
 * have. A refused call may already have changed the depth or added a save step, so the expression
 * cannot be continued after it.
 */
#include "vm/leaf_expression.h"

namespace ryn3vm {

bool CLeafExpression::Add(std::uint8_t op, std::int32_t operand)
{
    if (m_set || m_steps.size() >= kMostSteps) {
        return false;
    }
    m_steps.push_back({op, operand});
    return true;
}

bool CLeafExpression::Load(LeafSource source, std::int32_t operand)
{
    // At depth 8 one word is in the accumulator and seven are saved, which fills Evaluate's array.
    if (source == LeafSource::kSaved || m_depth > kMostSaved) {
        return false;
    }
    // The expression's first word; later ones go above the accumulator's.
    if (m_depth == 0 && m_steps.empty() && !m_set) {
        m_firstSource = source;
        m_firstOperand = operand;
        m_depth = 1;
        return true;
    }
    if (m_depth == 0 || !Add(leafop::kSave, 0)) {
        return false;
    }
    constexpr std::uint8_t kLoads[] = {leafop::kLoadArgument, leafop::kLoadConstant, leafop::kLoadGlobal};
    ++m_depth;
    return Add(kLoads[static_cast<int>(source)], operand);
}

bool CLeafExpression::Binary(std::uint8_t firstOfFour, LeafSource source, std::int32_t operand)
{
    // The left operand is the word under the top for kSaved, else the top.
    const int needed = source == LeafSource::kSaved ? 2 : 1;
    if (m_depth < needed) {
        return false;
    }
    m_depth -= needed - 1;
    // Each operator's four opcodes follow LeafSource, so the source's value added to the first
    // selects the variant.
    return Add(static_cast<std::uint8_t>(firstOfFour + static_cast<int>(source)), operand);
}

bool CLeafExpression::Unary(std::uint8_t op)
{
    return m_depth >= 1 && Add(op, 0);
}

bool CLeafExpression::End()
{
    if (m_depth != 1 || m_set) {
        return false;
    }
    m_set = true;
    return true;
}

}  // namespace ryn3vm
