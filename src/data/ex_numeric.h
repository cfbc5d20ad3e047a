// Numbers of external definition text: literal values, and expressions turned
// into reverse Polish notation and evaluated at load time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_token.h"

namespace exfile {

// Both parts are kept for every value: an integer carries its float, a float its
// integer part truncated toward zero.
struct SNumericValue {
    // 0 none (conversion failed), 1 integer, 2 float.
    std::int32_t type = 0;
    std::int32_t i = 0;
    float f = 0.0f;

    static SNumericValue MakeInt(std::int32_t value);
    static SNumericValue MakeFloat(float value);
    static SNumericValue FromLiteral(const SToken& token);

    SNumericValue Negate() const;
    // "int" and "float" convert; any other word changes nothing.
    SNumericValue ApplyCast(const std::string& word) const;
    SNumericValue Decibel() const;

    // Integer arithmetic wraps around; the most negative integer divided by -1
    // gives itself and leaves a remainder of 0.
    static SNumericValue Add(const SNumericValue& l, const SNumericValue& r);
    static SNumericValue Subtract(const SNumericValue& l, const SNumericValue& r);
    static SNumericValue Multiply(const SNumericValue& l, const SNumericValue& r);
    // False for a zero divisor.
    static bool Divide(const SNumericValue& l, const SNumericValue& r, SNumericValue& result);
    static bool Modulo(const SNumericValue& l, const SNumericValue& r, SNumericValue& result);
    static SNumericValue BitAnd(const SNumericValue& l, const SNumericValue& r);
    static SNumericValue BitOr(const SNumericValue& l, const SNumericValue& r);
    static SNumericValue BitXor(const SNumericValue& l, const SNumericValue& r);
    static SNumericValue ShiftLeft(const SNumericValue& l, const SNumericValue& r);
    static SNumericValue ShiftRight(const SNumericValue& l, const SNumericValue& r);
};

class CReversePolishNotation {
public:
    CReversePolishNotation() = default;
    virtual ~CReversePolishNotation() = default;

    // The tokens of one parenthesised expression, outer pair included.
    bool Convert(const std::vector<SToken>& tokens);
    bool Evaluate(SNumericValue& result) const;
    const std::vector<SToken>& GetOutput() const { return output_; }

private:
    void ConvertToken(SToken token);
    void PopWhileNotLower(int precedence);

    std::vector<SToken> output_;
    std::vector<SToken> stack_;
    int previousKind_ = kTokenEnd;
    bool converted_ = false;
};

}  // namespace exfile
