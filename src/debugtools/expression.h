// Breakpoint conditions: a one-line expression over the paused program's variables,
// parsed once into a tree of tokens and evaluated each time the breakpoint is reached.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "debugtools/token_result.h"

namespace dpanalysis {

// Groups and operator chains nest no deeper than this, so that a condition read
// from a file cannot exhaust the stack while it is parsed, evaluated or freed.
inline constexpr int kMaxExpressionDepth = 256;

class IToken {
public:
    virtual ~IToken() = default;
    // Adds the next token to the tree rooted here; the new root, or null when the
    // token does not fit (both trees are then freed).
    static std::unique_ptr<IToken> Insert(std::unique_ptr<IToken> root, std::unique_ptr<IToken> token);
    // Lower numbers bind tighter; operands are 0.
    virtual int GetPrecedence() const = 0;
    virtual CTokenResult Evaluate(const SEvalContext& context) const = 0;

    // Open slots: binary operators two, the conditional two (condition and else),
    // the subscript one (the array), casts and unary operators one.
    int GetSlotCount() const { return m_slotCount; }
    IToken* GetSlot(int n) const { return m_slots[n].get(); }
    // The height of the tree below and including this token.
    int GetHeight() const { return m_height; }

protected:
    IToken(int slotCount, int height = 1) : m_slotCount(slotCount), m_height(height) {}
    void SetSlot(int n, std::unique_ptr<IToken> token);
    std::unique_ptr<IToken> TakeSlot(int n) { return std::move(m_slots[n]); }
    // Raises the height to hold a child of that height.
    void Hold(const IToken* child);
    // A subscript whose array is set takes nothing more.
    virtual bool TakesMoreOnTheRight() const { return true; }

    int m_slotCount;
    std::unique_ptr<IToken> m_slots[2];
    int m_height;
};

class CExpression {
public:
    // True only when the whole text was read into a tree; on false the holder is empty.
    bool Parse(std::string_view text);
    void Reset() { m_root.reset(); }
    bool IsEmpty() const { return m_root == nullptr; }
    const IToken* GetRoot() const { return m_root.get(); }

    // False when there is no tree or its value could not be obtained.
    bool EvaluateToText(const SEvalContext& context, std::string& text) const;
    bool EvaluateAsCondition(const SEvalContext& context) const;

private:
    std::unique_ptr<IToken> m_root;
};

bool IsDelimiter(unsigned char byte);

}  // namespace dpanalysis
