/*
 * Computes constant expressions from tokens in two steps. Convert reorders infix tokens into
 * postfix order with an operator stack, and Evaluate runs that order over a stack of values; it
 * returns false until a Convert has succeeded. A value carries an integer and a float form
 * together, with type 1 for integer and 2 for float, so an operator can read the form it needs.
 * Arithmetic turns to float when either side is float, and otherwise wraps at 32 bits.
 */
#include "data/ex_numeric.h"

#include <charconv>
#include <cmath>

#include "base/string_util.h"
#include "data/ex_define_data.h"

namespace exfile {

namespace {

// A leading sign is allowed because the lexer writes large hex numbers as negative decimals. A
// sign alone is no number.
bool IsIntegerText(const std::string& text)
{
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (i >= text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Needs exactly one dot and at least one digit: "5." and ".5" pass, while "." and "1e3" do not.
bool IsFractionText(const std::string& text)
{
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    int dots = 0;
    int digits = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '.') {
            ++dots;
        } else if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return dots == 1 && digits > 0;
}

// A higher number binds tighter. '|' has no case of its own and takes the default 0, just below
// '^'. A new binary operator needs a rank here and a case in Evaluate.
int Precedence(const SToken& token)
{
    switch (token.kind) {
        case kTokenUnary:
            return 6;
        case kTokenStar:
        case kTokenSlash:
        case kTokenPercent:
            return 5;
        case kTokenPlus:
        case kTokenMinus:
            return 4;
        case kTokenShiftLeft:
        case kTokenShiftRight:
            return 3;
        case kTokenAmpersand:
            return 2;
        case kTokenCaret:
            return 1;
        default:
            return 0;
    }
}

// Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648. Callers compute in 64 bits first,
// since signed overflow in 32 bits is undefined.
std::int32_t Wrap(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

SNumericValue SNumericValue::MakeInt(std::int32_t value)
{
    // The float form can be rounded: 16777217 is held as 16777216.0, while the integer form stays
    // exact.
    return {1, value, static_cast<float>(value)};
}

SNumericValue SNumericValue::MakeFloat(float value)
{
    return {2, TruncateToInt(value), value};
}

SNumericValue SNumericValue::FromLiteral(const SToken& token)
{
    const std::string& text = token.text;
    if (text == "true") {
        return MakeInt(1);
    }
    if (text == "false") {
        return MakeInt(0);
    }
    if (IsIntegerText(text)) {
        std::int32_t value = 0;
        common::IsDecimalInteger(text, value);
        return MakeInt(value);
    }
    if (IsFractionText(text)) {
        // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        float value = 0.0f;
        const auto result = std::from_chars(begin, text.data() + text.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            value = begin[0] == '-' ? -HUGE_VALF : HUGE_VALF;
        }
        return MakeFloat(value);
    }
    return {};
}

SNumericValue SNumericValue::Negate() const
{
    if (type == 1) {
        // Widened first because -2147483648 has no positive 32-bit counterpart; it wraps back to
        // itself.
        return MakeInt(Wrap(-static_cast<std::int64_t>(i)));
    }
    if (type == 2) {
        return MakeFloat(-f);
    }
    return *this;
}

// Picks one of the two stored forms and makes it the value. Other type words, such as "const" or
// "string", change nothing.
SNumericValue SNumericValue::ApplyCast(const std::string& word) const
{
    if (word == "int") {
        return MakeInt(i);
    }
    if (word == "float") {
        return MakeFloat(f);
    }
    return *this;
}

// Turns a level in decibels into a volume factor of 10 to the power f / 20: -20 gives 0.1. Levels
// from 0 up are held at 1, and those from -100 down are silent.
SNumericValue SNumericValue::Decibel() const
{
    if (f >= 0.0f) {
        return MakeFloat(1.0f);
    }
    if (f <= -100.0f) {
        return MakeFloat(0.0f);
    }
    return MakeFloat(std::pow(10.0f, f * 0.05f));
}

SNumericValue SNumericValue::Add(const SNumericValue& l, const SNumericValue& r)
{
    if (l.type == 2 || r.type == 2) {
        return MakeFloat(l.f + r.f);
    }
    return MakeInt(Wrap(static_cast<std::int64_t>(l.i) + r.i));
}

SNumericValue SNumericValue::Subtract(const SNumericValue& l, const SNumericValue& r)
{
    if (l.type == 2 || r.type == 2) {
        return MakeFloat(l.f - r.f);
    }
    return MakeInt(Wrap(static_cast<std::int64_t>(l.i) - r.i));
}

SNumericValue SNumericValue::Multiply(const SNumericValue& l, const SNumericValue& r)
{
    if (l.type == 2 || r.type == 2) {
        return MakeFloat(l.f * r.f);
    }
    // The product of two 32-bit integers fits in 64 bits. 65536 * 65536 is 2 to the power 32 and
    // wraps to 0.
    return MakeInt(Wrap(static_cast<std::int64_t>(l.i) * r.i));
}

bool SNumericValue::Divide(const SNumericValue& l, const SNumericValue& r, SNumericValue& result)
{
    // Both forms must be zero for a refusal here, because a divisor such as 0.5 has the integer
    // form 0 and is still valid. On false the result is left untouched.
    if (r.i == 0 && r.f == 0.0f) {
        return false;
    }
    if (l.type == 2 || r.type == 2) {
        result = MakeFloat(l.f / r.f);
        return true;
    }
    if (r.i == 0) {
        return false;
    }
    // Rounds toward zero, so -7 / 2 gives -3. The 64-bit step covers -2147483648 / -1, whose
    // quotient does not fit in 32 bits.
    result = MakeInt(Wrap(static_cast<std::int64_t>(l.i) / r.i));
    return true;
}

// Works on the integer forms even for float operands and gives an integer. The sign follows the
// left side: -7 % 3 is -1.
bool SNumericValue::Modulo(const SNumericValue& l, const SNumericValue& r, SNumericValue& result)
{
    if (r.i == 0) {
        return false;
    }
    result = MakeInt(static_cast<std::int32_t>(static_cast<std::int64_t>(l.i) % r.i));
    return true;
}

SNumericValue SNumericValue::BitAnd(const SNumericValue& l, const SNumericValue& r)
{
    return MakeInt(l.i & r.i);
}

SNumericValue SNumericValue::BitOr(const SNumericValue& l, const SNumericValue& r)
{
    return MakeInt(l.i | r.i);
}

SNumericValue SNumericValue::BitXor(const SNumericValue& l, const SNumericValue& r)
{
    return MakeInt(l.i ^ r.i);
}

SNumericValue SNumericValue::ShiftLeft(const SNumericValue& l, const SNumericValue& r)
{
    // Masking the count keeps it within 0 to 31, as larger or negative shifts are undefined; a
    // count of 33 shifts by 1.
    return MakeInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(l.i) << (r.i & 31)));
}

SNumericValue SNumericValue::ShiftRight(const SNumericValue& l, const SNumericValue& r)
{
    // The left side is signed, so its sign is kept: -8 >> 1 gives -4.
    return MakeInt(l.i >> (r.i & 31));
}

// Clears the state of an earlier run first, so one object can be used again. An end token inside
// the list fails the conversion. An empty list converts, but Evaluate then finds no value and
// returns false.
bool CReversePolishNotation::Convert(const std::vector<SToken>& tokens)
{
    output_.clear();
    stack_.clear();
    converted_ = false;
    previousKind_ = kTokenEnd;
    for (const SToken& token : tokens) {
        if (token.kind == kTokenEnd) {
            return false;
        }
        ConvertToken(token);
    }
    while (!stack_.empty()) {
        output_.push_back(std::move(stack_.back()));
        stack_.pop_back();
    }
    converted_ = true;
    return true;
}

void CReversePolishNotation::ConvertToken(SToken token)
{
    const int previous = previousKind_;
    // Stores the kind as it came in, before it is rewritten below, so the second '<' of a pair can
    // recognise the first.
    previousKind_ = token.kind;
    if (token.kind == kTokenLess || token.kind == kTokenGreater) {
        // The first '<' or '>' is held back without output; a second one of the same kind right
        // after it becomes the shift.
        if (previous != token.kind) {
            return;
        }
        token.kind = token.kind == kTokenLess ? kTokenShiftLeft : kTokenShiftRight;
    }
    // An operator that does not follow a literal or a closing parenthesis has no left operand. The
    // start counts as such a place, because previousKind_ begins as the end kind.
    const bool unaryPlace = previous != kTokenLiteral && previous != kTokenCloseParen;
    if (unaryPlace && (token.kind == kTokenPlus || token.kind == kTokenMinus || token.kind == kTokenTilde ||
                       token.kind == kTokenTypeWord)) {
        if (token.kind == kTokenPlus) {
            return;
        }
        // Pushed without popping anything, so prefix operators apply from the inside out: "- ~ 5"
        // becomes 5 ~ -. The token text still tells them apart.
        token.kind = kTokenUnary;
        stack_.push_back(std::move(token));
        return;
    }
    switch (token.kind) {
        case kTokenLiteral:
            output_.push_back(std::move(token));
            return;
        case kTokenCloseParen:
            // Flushes the operators of the group, then drops the opening parenthesis, which had
            // shielded the operators outside from being popped.
            while (!stack_.empty() && stack_.back().kind != kTokenOpenParen) {
                output_.push_back(std::move(stack_.back()));
                stack_.pop_back();
            }
            if (!stack_.empty()) {
                stack_.pop_back();
            }
            return;
        case kTokenOpenParen:
            stack_.push_back(std::move(token));
            return;
        default:
            PopWhileNotLower(Precedence(token));
            stack_.push_back(std::move(token));
            return;
    }
}

// Equal ranks are popped too, which makes operators group from the left: "8 - 3 - 2" becomes 8 3 -
// 2 - and gives 3. In "2 * -3 + 4" the plus first releases the minus and the star, giving 2 3 - *
// 4 + and so -2.
void CReversePolishNotation::PopWhileNotLower(int precedence)
{
    while (!stack_.empty() && stack_.back().kind != kTokenOpenParen &&
           Precedence(stack_.back()) >= precedence) {
        output_.push_back(std::move(stack_.back()));
        stack_.pop_back();
    }
}

bool CReversePolishNotation::Evaluate(SNumericValue& result) const
{
    if (!converted_) {
        return false;
    }
    std::vector<SNumericValue> values;
    for (const SToken& token : output_) {
        if (token.kind == kTokenLiteral) {
            values.push_back(SNumericValue::FromLiteral(token));
            continue;
        }
        if (token.kind == kTokenUnary) {
            // With no operand yet, the prefix operator is passed over and evaluation goes on.
            if (values.empty()) {
                continue;
            }
            SNumericValue& top = values.back();
            if (token.text == "-") {
                top = top.Negate();
            } else if (token.text == "~") {
                top = SNumericValue::MakeInt(~top.i);
            } else {
                top = top.ApplyCast(token.text);
            }
            continue;
        }
        if (values.size() < 2) {
            return false;
        }
        // The right operand was pushed last, so it comes off first; the order matters for
        // subtraction, division, modulo and shifts.
        const SNumericValue r = values.back();
        values.pop_back();
        const SNumericValue l = values.back();
        values.pop_back();
        SNumericValue value;
        switch (token.kind) {
            case kTokenPlus:
                value = SNumericValue::Add(l, r);
                break;
            case kTokenMinus:
                value = SNumericValue::Subtract(l, r);
                break;
            case kTokenStar:
                value = SNumericValue::Multiply(l, r);
                break;
            case kTokenSlash:
                if (!SNumericValue::Divide(l, r, value)) {
                    return false;
                }
                break;
            case kTokenPercent:
                if (!SNumericValue::Modulo(l, r, value)) {
                    return false;
                }
                break;
            case kTokenAmpersand:
                value = SNumericValue::BitAnd(l, r);
                break;
            case kTokenBar:
                value = SNumericValue::BitOr(l, r);
                break;
            case kTokenCaret:
                value = SNumericValue::BitXor(l, r);
                break;
            case kTokenShiftLeft:
                value = SNumericValue::ShiftLeft(l, r);
                break;
            case kTokenShiftRight:
                value = SNumericValue::ShiftRight(l, r);
                break;
            default:
                continue;
        }
        values.push_back(value);
    }
    // A complete expression leaves one value. Two literals with no operator between them, as in "1
    // 2", leave two and fail, with result unchanged.
    if (values.size() != 1) {
        return false;
    }
    result = values.front();
    return true;
}

}  // namespace exfile
