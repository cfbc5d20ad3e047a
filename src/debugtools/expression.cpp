/*
 * Turns the text of an expression into a tree of tokens and evaluates that tree against a context.
 * ParseSequence reads operands and operators in turn, and IToken::Insert places each new token in
 * the tree by precedence, where a smaller number binds tighter. Evaluation then starts at the root
 * and asks the child tokens for their results, with an empty result standing for failure.
 * CExpression owns the root, so Parse has to succeed before either evaluating method can give
 * anything but false. Nesting and tree height are both limited, because parsing, inserting and
 * evaluating are recursive.
 */
#include "debugtools/expression.h"

#include <algorithm>

#include "base/string_util.h"
#include "vm/value_text.h"

namespace dpanalysis {
namespace {

using TokenPtr = std::unique_ptr<IToken>;

bool IsBlank(unsigned char byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ';
}

// Base of the tokens that have no slots. Precedence 0 is below that of the operators, which is how
// Insert recognises that an operand belongs inside an operator and not above it.
class COperandToken : public IToken {
public:
    COperandToken() : IToken(0) {}
    int GetPrecedence() const override { return 0; }
};

class CNullToken : public COperandToken {
public:
    CTokenResult Evaluate(const SEvalContext&) const override { return CTokenResult::MakeNull(); }
};

class CValueLiteralToken : public COperandToken {
public:
    explicit CValueLiteralToken(CTokenResult value) : m_value(std::move(value)) {}
    CTokenResult Evaluate(const SEvalContext&) const override { return m_value; }

private:
    CTokenResult m_value;
};

class CVariableToken : public COperandToken {
public:
    explicit CVariableToken(std::string name) : m_name(std::move(name)) {}
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        // A failed lookup keeps the name and the type it matched, unread: a reference
        // whose target is gone still compares equal to NULL.
        CTokenResult result;
        result.LookUpVariable(m_name, context);
        return result;
    }

private:
    std::string m_name;
};

// Keeps the inner tree out of the slots, so Insert sees a finished operand and cannot regroup it:
// in (1+2)*3 the product takes the whole sum as its left side. Hold is still needed, as the inner
// tree counts towards the height.
class CParenthesisToken : public COperandToken {
public:
    explicit CParenthesisToken(TokenPtr inner) : m_inner(std::move(inner)) { Hold(m_inner.get()); }
    CTokenResult Evaluate(const SEvalContext& context) const override { return m_inner->Evaluate(context); }

private:
    TokenPtr m_inner;
};

// A prefix operator written as a bare type word, such as int x. The form is the number kCasts
// pairs with the word, and a source type that a form does not list gives an empty result.
class CCastToken : public IToken {
public:
    explicit CCastToken(int form) : IToken(1), m_form(form) {}
    int GetPrecedence() const override { return 2; }
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        // An unfilled slot is possible after a successful parse, since text may end right after an
        // operator. Such an expression is turned down here, at evaluation.
        if (GetSlot(0) == nullptr) {
            return CTokenResult::Empty();
        }
        const CTokenResult value = GetSlot(0)->Evaluate(context);
        if (!value.valid) {
            return CTokenResult::Empty();
        }
        switch (m_form) {
            case 10:
                if (value.IsIntegral() || value.IsFloat()) {
                    return CTokenResult::MakeInt(value.ToInt());
                }
                break;
            case 11:
                if (value.IsInt() || value.IsFloat()) {
                    return CTokenResult::MakeFloat(value.ToFloat());
                }
                break;
            case 12:
                if (value.IsIntegral() || value.IsFloat() || value.IsString()) {
                    return CTokenResult::MakeString(value.ToString());
                }
                break;
            // Unlike the int and float forms, this one takes no float.
            case 47:
                if (value.IsIntegral()) {
                    return CTokenResult::MakeBool(value.ToInt() != 0);
                }
                break;
            default:
                break;
        }
        return CTokenResult::Empty();
    }

private:
    int m_form;
};

// One class serves the four prefix operators; the member function pointer says which operation
// runs on the operand's result. Validity is not tested here, so the operation receives an invalid
// operand as it is.
class CUnaryOperatorToken : public IToken {
public:
    using Operation = CTokenResult (CTokenResult::*)() const;
    explicit CUnaryOperatorToken(Operation operation) : IToken(1), m_operation(operation) {}
    int GetPrecedence() const override { return 3; }
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        if (GetSlot(0) == nullptr) {
            return CTokenResult::Empty();
        }
        return (GetSlot(0)->Evaluate(context).*m_operation)();
    }

private:
    Operation m_operation;
};

class CTwoSidedToken : public IToken {
public:
    explicit CTwoSidedToken(int precedence) : IToken(2), m_precedence(precedence) {}
    int GetPrecedence() const override { return m_precedence; }

protected:
    // Returns false only for a missing side; the results themselves may be invalid. Both sides are
    // evaluated before the operation runs, so && and || do not skip their right side.
    bool Both(const SEvalContext& context, CTokenResult& a, CTokenResult& b) const
    {
        if (GetSlot(0) == nullptr || GetSlot(1) == nullptr) {
            return false;
        }
        a = GetSlot(0)->Evaluate(context);
        b = GetSlot(1)->Evaluate(context);
        return true;
    }

private:
    int m_precedence;
};

class CBinaryOperatorToken : public CTwoSidedToken {
public:
    using Operation = CTokenResult (CTokenResult::*)(const CTokenResult&) const;
    CBinaryOperatorToken(Operation operation, int precedence)
        : CTwoSidedToken(precedence), m_operation(operation)
    {
    }
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        CTokenResult a;
        CTokenResult b;
        return Both(context, a, b) ? (a.*m_operation)(b) : CTokenResult::Empty();
    }

private:
    Operation m_operation;
};

class CModulusToken : public CTwoSidedToken {
public:
    CModulusToken() : CTwoSidedToken(4) {}
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        CTokenResult a;
        CTokenResult b;
        if (!Both(context, a, b) || !a.valid || !b.valid) {
            return CTokenResult::Empty();
        }
        // The left type decides the meaning: an integral value takes a remainder, while a string
        // is a format that the right value fills in, with the function chosen by the right type.
        if (a.IsIntegral()) {
            return a.Modulus(b);
        }
        if (!a.IsString()) {
            return CTokenResult::Empty();
        }
        if (b.IsIntegral()) {
            return CTokenResult::MakeString(ryn3vm::StringModulusInt(a.ToString(), b.ToInt()));
        }
        if (b.IsFloat()) {
            return CTokenResult::MakeString(ryn3vm::StringModulusFloat(a.ToString(), b.ToFloat()));
        }
        if (b.IsString()) {
            return CTokenResult::MakeString(ryn3vm::FormatStringModulus(a.ToString(), b.ToString()));
        }
        return CTokenResult::Empty();
    }
};

// Serves === and !==, which compare references and not values. The left side is tested by its type
// and not for validity, so a reference whose target is gone can still be compared with NULL.
class CRefCompareToken : public CTwoSidedToken {
public:
    explicit CRefCompareToken(bool equalForm) : CTwoSidedToken(8), m_equalForm(equalForm) {}
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        if (GetSlot(0) == nullptr || GetSlot(1) == nullptr) {
            return CTokenResult::Empty();
        }
        const CTokenResult a = GetSlot(0)->Evaluate(context);
        if (!a.IsReference()) {
            return CTokenResult::Empty();
        }
        bool equal = false;
        if (!a.CompareReference(GetSlot(1)->Evaluate(context), equal)) {
            return CTokenResult::Empty();
        }
        // For !== m_equalForm is false, so two different references give false == false, which is
        // true.
        return CTokenResult::MakeBool(equal == m_equalForm);
    }

private:
    bool m_equalForm;
};

class CDotOperatorToken : public CTwoSidedToken {
public:
    CDotOperatorToken() : CTwoSidedToken(2) {}
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        if (GetSlot(0) == nullptr || GetSlot(1) == nullptr) {
            return CTokenResult::Empty();
        }
        const CTokenResult object = GetSlot(0)->Evaluate(context);
        // Only results with these two type codes are searched for members.
        if (object.type.code != 13 && object.type.code != 21) {
            return CTokenResult::Empty();
        }
        // The right side is evaluated for its name alone. A variable token keeps its name when the
        // lookup fails, so a member needs no variable of the same name.
        const std::string member = GetSlot(1)->Evaluate(context).name;
        if (member.empty()) {
            return CTokenResult::Empty();
        }
        for (const CTokenResult& child : object.children) {
            if (child.name == member) {
                return child;
            }
        }
        return CTokenResult::Empty();
    }
};

// A postfix operator: slot 0 takes the array on its left, while the index was parsed as a group of
// its own and is held apart. In a[1][2] the second subscript has the first one in its slot.
class CArraySubscriptToken : public IToken {
public:
    explicit CArraySubscriptToken(TokenPtr index) : IToken(1), m_index(std::move(index))
    {
        Hold(m_index.get());
    }
    int GetPrecedence() const override { return 2; }
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        if (GetSlot(0) == nullptr) {
            return CTokenResult::Empty();
        }
        const CTokenResult array = GetSlot(0)->Evaluate(context);
        if (array.type.code != 78 && array.type.code != 79 && array.type.code != 80) {
            return CTokenResult::Empty();
        }
        const CTokenResult index = m_index->Evaluate(context);
        const int code = index.type.code;
        if (code != 2 && code != 10 && code != 18) {
            return CTokenResult::Empty();
        }
        const std::int32_t i = index.ToInt();
        // The sign is tested before the cast, which would turn -1 into a huge index. With 3
        // children the indexes 0 to 2 pass.
        if (i < 0 || static_cast<std::size_t>(i) >= array.children.size()) {
            return CTokenResult::Empty();
        }
        return array.children[static_cast<std::size_t>(i)];
    }

protected:
    // The one slot lies to the left of the brackets, so Insert must not push a later token down
    // into it.
    bool TakesMoreOnTheRight() const override { return false; }

private:
    TokenPtr m_index;
};

// Slot 0 holds the condition and slot 1 the part after the colon; the middle part comes in already
// parsed. Precedence 14 is the loosest here, so in a || b ? 1 : 2 the whole a || b becomes the
// condition.
class CConditionalToken : public IToken {
public:
    explicit CConditionalToken(TokenPtr then) : IToken(2), m_then(std::move(then)) { Hold(m_then.get()); }
    int GetPrecedence() const override { return 14; }
    CTokenResult Evaluate(const SEvalContext& context) const override
    {
        if (GetSlot(0) == nullptr || GetSlot(1) == nullptr) {
            return CTokenResult::Empty();
        }
        const CTokenResult condition = GetSlot(0)->Evaluate(context);
        bool chosen = false;
        if (!condition.valid) {
            return CTokenResult::Empty();
        }
        if (condition.IsIntegral()) {
            chosen = condition.ToInt() != 0;
        } else if (condition.IsFloat()) {
            chosen = condition.ToFloat() != 0.0f;
        } else {
            return CTokenResult::Empty();
        }
        // Only the chosen side is evaluated, so a failure in the other one does not matter.
        return chosen ? m_then->Evaluate(context) : GetSlot(1)->Evaluate(context);
    }

private:
    TokenPtr m_then;
};

// What a parsing function hands back: the number of bytes used and the token, where a null token
// means failure. With stay set, the next token is of the same kind as was expected for this one.
struct Parsed {
    std::size_t count = 0;
    TokenPtr token;
    bool stay = false;
};

// Declared ahead because the recursion is mutual: a sequence reads operands and operators, and
// these read groups, which are sequences again.
Parsed ParseSequence(std::string_view text, char terminator, int depth);

// A group's inside runs to its closing character, or to the end of the text.
Parsed ParseGroup(std::string_view text, char terminator, int depth)
{
    Parsed inner = ParseSequence(text.substr(1), terminator, depth + 1);
    if (inner.token == nullptr || inner.count == 0) {
        return {};
    }
    // Adds the opening and closing characters: (a+b) has 3 bytes inside and uses 5. When the
    // closing one is missing, the count goes one past the end of the text, which the callers must
    // allow for.
    inner.count += 2;
    return inner;
}

// Gives the character an escape stands for and the bytes it takes up. An unknown escape yields the
// backslash alone with a count of 1, so the letter after it is read as ordinary text and \q stays
// \q.
bool ParseEscape(std::string_view text, char& character, std::size_t& count)
{
    count = 2;
    switch (text.size() >= 2 ? text[1] : '\0') {
        case '"':
            character = '"';
            return true;
        case '\'':
            character = '\'';
            return true;
        case '\\':
            character = '\\';
            return true;
        case 'n':
            character = '\n';
            return true;
        case 'r':
            character = '\r';
            return true;
        case 't':
            character = '\t';
            return true;
        default:
            character = '\\';
            count = 1;
            return true;
    }
}

Parsed Literal(std::size_t count, CTokenResult value)
{
    Parsed parsed;
    parsed.count = count;
    parsed.token = std::make_unique<CValueLiteralToken>(std::move(value));
    return parsed;
}

Parsed ParseStringLiteral(std::string_view text)
{
    std::string value;
    std::size_t i = 1;
    while (i < text.size()) {
        const char byte = text[i];
        if (byte == '"') {
            // i stands on the closing quote, so the count includes both quotes. Text that ends
            // before one is found falls out of the loop and fails.
            return Literal(i + 1, CTokenResult::MakeString(std::move(value)));
        }
        if (byte == '\\' && i + 1 < text.size()) {
            char character = 0;
            std::size_t count = 0;
            ParseEscape(text.substr(i), character, count);
            value += character;
            i += count;
            continue;
        }
        value += byte;
        ++i;
    }
    return {};
}

// A character literal is an int. The casts to unsigned char keep bytes from 0x80 up positive, so
// 0xB1 gives 177 and not -79.
Parsed ParseCharLiteral(std::string_view text)
{
    if (text.size() < 3) {
        return {};
    }
    if (text[1] == '\\') {
        char character = 0;
        std::size_t count = 0;
        ParseEscape(text.substr(1), character, count);
        // The closing quote must follow the escape directly. Otherwise the tests below get their
        // turn, and a lone backslash between two quotes gives 92.
        if (1 + count < text.size() && text[1 + count] == '\'') {
            return Literal(count + 2, CTokenResult::MakeInt(static_cast<unsigned char>(character)));
        }
    }
    if (text[2] == '\'') {
        return Literal(3, CTokenResult::MakeInt(static_cast<unsigned char>(text[1])));
    }
    // A two-byte Shift-JIS character puts its lead byte in the high half: 0x82 0xA0 gives 0x82A0,
    // which is 33440.
    if (common::IsSJISLeadByte(static_cast<unsigned char>(text[1])) && text.size() >= 4 && text[3] == '\'') {
        return Literal(4, CTokenResult::MakeInt(static_cast<unsigned char>(text[1]) * 256 +
                                                static_cast<unsigned char>(text[2])));
    }
    return {};
}

int DigitValue(char c, int base)
{
    // 99 is above the bases in use, so a character that is no digit fails the last test just as a
    // digit too large for the base does: b is 11 in base 16 and -1 in base 10.
    int value = 99;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// Digits of a base from `start` to the end or a delimiter; false at any other character.
bool ReadDigits(std::string_view text, std::size_t start, int base, std::uint32_t& value, std::size_t& end)
{
    value = 0;
    end = start;
    while (end < text.size() && !IsDelimiter(static_cast<unsigned char>(text[end]))) {
        const int digit = DigitValue(text[end], base);
        if (digit < 0) {
            return false;
        }
        // Unsigned arithmetic wraps on overflow. Eight hex digits just fit, and 0xFFFFFFFF becomes
        // -1 once the caller casts it to int32.
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        ++end;
    }
    // Also reached without a single digit, in which case end equals start.
    return true;
}

Parsed ParseNumber(std::string_view text)
{
    std::uint32_t value = 0;
    std::size_t end = 0;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (!ReadDigits(text, 2, 16, value, end) || end == 2) {
            return {};
        }
        return Literal(end, CTokenResult::MakeInt(static_cast<std::int32_t>(value)));
    }
    if (text.size() >= 3 && text[0] == '0' && text[1] == 'b') {
        if (!ReadDigits(text, 2, 2, value, end)) {
            return {};
        }
        return Literal(end, CTokenResult::MakeInt(static_cast<std::int32_t>(value)));
    }
    if (!ReadDigits(text, 0, 10, value, end)) {
        return {};
    }
    // The point is a delimiter, so the decimal digits stop in front of it and the fraction can be
    // read as a number of its own.
    if (end < text.size() && text[end] == '.') {
        std::uint32_t fraction = 0;
        std::size_t fractionEnd = 0;
        if (!ReadDigits(text, end + 1, 10, fraction, fractionEnd)) {
            return {};
        }
        float scale = 1.0f;
        // The scale follows the count of digits and not their value, so leading zeros count: 12.05
        // has fraction 5 and scale 100, which gives 0.05 + 12. With no digits after the point the
        // scale stays 1 and 5. is 5.0.
        for (std::size_t i = end + 1; i < fractionEnd; ++i) {
            scale *= 10.0f;
        }
        const float result =
            static_cast<float>(fraction) / scale + static_cast<float>(static_cast<std::int32_t>(value));
        return Literal(fractionEnd, CTokenResult::MakeFloat(result));
    }
    return Literal(end, CTokenResult::MakeInt(static_cast<std::int32_t>(value)));
}

Parsed Make(std::size_t count, TokenPtr token, bool stay = false)
{
    Parsed parsed;
    parsed.count = count;
    parsed.token = std::move(token);
    parsed.stay = stay;
    return parsed;
}

// Reads one operand or one prefix operator. The text must not be empty, as its first byte is read
// at once; ParseSequence calls this only while bytes are left.
Parsed ParseOperand(std::string_view text, int depth)
{
    switch (text[0]) {
        case '!':
            // A prefix operator still needs its operand, so it asks to stay in the operand state;
            // this also lets several of them follow one another.
            return Make(1, std::make_unique<CUnaryOperatorToken>(&CTokenResult::LogicalNot), true);
        case '+':
            return Make(1, std::make_unique<CUnaryOperatorToken>(&CTokenResult::Plus), true);
        case '-':
            return Make(1, std::make_unique<CUnaryOperatorToken>(&CTokenResult::Negate), true);
        case '~':
            return Make(1, std::make_unique<CUnaryOperatorToken>(&CTokenResult::Complement), true);
        case '"':
            return ParseStringLiteral(text);
        case '\'':
            return ParseCharLiteral(text);
        case '(': {
            Parsed inner = ParseGroup(text, ')', depth);
            if (inner.token == nullptr) {
                return {};
            }
            return Make(inner.count, std::make_unique<CParenthesisToken>(std::move(inner.token)));
        }
        default:
            break;
    }
    if (text[0] >= '0' && text[0] <= '9') {
        return ParseNumber(text);
    }
    // The first character is taken without a delimiter test, so the count is at least 1 and the
    // caller always moves on. Double-byte characters are stepped over whole, because a Shift-JIS
    // trail byte can have the value of a delimiter such as [ or |.
    std::size_t end = common::IsSJISLeadByte(static_cast<unsigned char>(text[0])) && text.size() >= 2 ? 2 : 1;
    while (end < text.size() && !IsDelimiter(static_cast<unsigned char>(text[end]))) {
        end += common::IsSJISLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    }
    const std::string_view word = text.substr(0, end);
    if (word == "true" || word == "false") {
        return Literal(end, CTokenResult::MakeBool(word == "true"));
    }
    if (word == "NULL") {
        return Make(end, std::make_unique<CNullToken>());
    }
    static constexpr std::pair<std::string_view, int> kCasts[] = {
        {"int", 10}, {"float", 11}, {"string", 12}, {"bool", 47}};
    // The whole word has to match, so a variable called integer is not taken for a cast.
    for (const auto& [castWord, form] : kCasts) {
        if (word == castWord) {
            return Make(end, std::make_unique<CCastToken>(form), true);
        }
    }
    return Make(end, std::make_unique<CVariableToken>(std::string(word)));
}

Parsed Binary(std::size_t count, CBinaryOperatorToken::Operation operation, int precedence)
{
    return Make(count, std::make_unique<CBinaryOperatorToken>(operation, precedence));
}

// Reads one operator, and for ? and [ also the group that belongs to it. Longer spellings are
// tried before the shorter ones they begin with, so !== comes before != here, and in the table &&
// stands before & and << before <.
Parsed ParseOperator(std::string_view text, int depth)
{
    const auto startsWith = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
    if (startsWith("!==")) {
        return Make(3, std::make_unique<CRefCompareToken>(false));
    }
    if (startsWith("===")) {
        return Make(3, std::make_unique<CRefCompareToken>(true));
    }
    static constexpr struct {
        std::string_view text;
        CBinaryOperatorToken::Operation operation;
        int precedence;
    } kBinary[] = {
        {"!=", &CTokenResult::NotEqual, 8},     {"&&", &CTokenResult::LogicalAnd, 12},
        {"||", &CTokenResult::LogicalOr, 13},   {"<<", &CTokenResult::LeftShift, 6},
        {">>", &CTokenResult::RightShift, 6},   {"<=", &CTokenResult::LessEqual, 7},
        {">=", &CTokenResult::GreaterEqual, 7}, {"==", &CTokenResult::Equal, 8},
        {"&", &CTokenResult::BitAnd, 9},        {"|", &CTokenResult::BitOr, 11},
        {"*", &CTokenResult::Multiply, 4},      {"/", &CTokenResult::Divide, 4},
        {"+", &CTokenResult::Add, 5},           {"-", &CTokenResult::Subtract, 5},
        {"<", &CTokenResult::Less, 7},          {">", &CTokenResult::Greater, 7},
        {"^", &CTokenResult::BitNot, 10},
    };
    for (const auto& entry : kBinary) {
        if (startsWith(entry.text)) {
            return Binary(entry.text.size(), entry.operation, entry.precedence);
        }
    }
    switch (text[0]) {
        case '%':
            return Make(1, std::make_unique<CModulusToken>());
        case '.':
            return Make(1, std::make_unique<CDotOperatorToken>());
        case '?': {
            // The middle part is parsed like a bracketed group that ends at the colon. A
            // conditional nested in it uses up its own colon first.
            Parsed then = ParseGroup(text, ':', depth);
            if (then.token == nullptr) {
                return {};
            }
            return Make(then.count, std::make_unique<CConditionalToken>(std::move(then.token)));
        }
        case '[': {
            Parsed index = ParseGroup(text, ']', depth);
            if (index.token == nullptr) {
                return {};
            }
            // A subscript completes its operand, so another operator is expected next and not an
            // operand.
            return Make(index.count, std::make_unique<CArraySubscriptToken>(std::move(index.token)), true);
        }
        default:
            return {};
    }
}

// Reads tokens up to the terminator or the end of the text. The terminator is looked for only
// between tokens, so a closing bracket inside a string literal does not end a group.
Parsed ParseSequence(std::string_view text, char terminator, int depth)
{
    // Limits the parser's own recursion through nested groups.
    if (depth > kMaxExpressionDepth) {
        return {};
    }
    TokenPtr root;
    bool operand = true;
    std::size_t i = 0;
    while (i < text.size() && text[i] != terminator) {
        if (IsBlank(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        Parsed next = operand ? ParseOperand(text.substr(i), depth) : ParseOperator(text.substr(i), depth);
        if (next.token == nullptr) {
            return {};
        }
        i += next.count;
        // For -a[1]+2 the state goes: the minus stays at operand, a switches to operator, [1]
        // stays there, the plus switches back to operand, and 2 ends in the operator state.
        if (!next.stay) {
            operand = !operand;
        }
        root =
            root == nullptr ? std::move(next.token) : IToken::Insert(std::move(root), std::move(next.token));
        // The depth limit does not cover this: 1+1+1 and so on has no nesting, yet each plus puts
        // the tree so far under a new root.
        if (root == nullptr || root->GetHeight() > kMaxExpressionDepth) {
            return {};
        }
    }
    Parsed result;
    // The terminator is not counted, and its absence is not reported. Blank text leaves a null
    // token, which the callers take as failure.
    result.count = i;
    result.token = std::move(root);
    return result;
}

}  // namespace

// Tells where a name or a run of digits ends.
bool IsDelimiter(unsigned char byte)
{
    switch (byte) {
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '%':
        case '&':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case ';':
        case '<':
        case '=':
        case '>':
        case '[':
        case ']':
        case '^':
        case '{':
        case '|':
        case '}':
        case '~':
            return true;
        default:
            return false;
    }
}

// The height only ever grows, so it is never below that of a child added through here, even after
// a slot has been taken out and refilled.
void IToken::Hold(const IToken* child)
{
    if (child != nullptr) {
        m_height = std::max(m_height, child->GetHeight() + 1);
    }
}

void IToken::SetSlot(int n, std::unique_ptr<IToken> token)
{
    m_slots[n] = std::move(token);
    Hold(m_slots[n].get());
}

// Adds a token to the tree and returns the new root, or null when it has no place. The new token
// must come with empty slots, since the swapped calls below rely on slot 0 being free. For 1+2*3
// the product is looser than 2 but tighter than the sum, so it goes down the sum's right side and
// takes 2 as its left operand.
std::unique_ptr<IToken> IToken::Insert(std::unique_ptr<IToken> root, std::unique_ptr<IToken> token)
{
    const int rootPrecedence = root->GetPrecedence();
    const int precedence = token->GetPrecedence();
    if (root->m_slotCount == 0) {
        // An operand cannot take children, so an operator goes above it; a second operand right
        // after it is an error.
        return precedence > 0 ? Insert(std::move(token), std::move(root)) : nullptr;
    }
    // A looser operator takes the whole tree so far as its left side, as the plus does in 2*3+1.
    if (precedence > rootPrecedence) {
        return Insert(std::move(token), std::move(root));
    }
    if (root->m_slots[0] == nullptr) {
        root->SetSlot(0, std::move(token));
        return root;
    }
    if (root->m_slotCount == 2 && root->m_slots[1] == nullptr) {
        root->SetSlot(1, std::move(token));
        return root;
    }
    // Equal precedence groups to the left: 1-2-3 becomes (1-2)-3, which is -4.
    if (precedence == rootPrecedence) {
        return Insert(std::move(token), std::move(root));
    }
    if (!root->TakesMoreOnTheRight()) {
        return nullptr;
    }
    const int last = root->m_slotCount - 1;
    // The token binds tighter than a root whose slots are full, so it belongs somewhere in the
    // rightmost part. That slot cannot be empty here, as the tests above would have filled it.
    TokenPtr inserted = Insert(root->TakeSlot(last), std::move(token));
    // On failure the root is dropped along with its tree, and the parse as a whole ends.
    if (inserted == nullptr || inserted->GetHeight() > kMaxExpressionDepth) {
        return nullptr;
    }
    root->SetSlot(last, std::move(inserted));
    return root;
}

bool CExpression::Parse(std::string_view text)
{
    // The old tree goes first, so a failed parse leaves nothing to evaluate.
    m_root.reset();
    Parsed parsed = ParseSequence(text, '\0', 0);
    // Fewer bytes used than given means a failure or a zero byte in the text. The count may be
    // larger than the text when a closing bracket is missing at the end, and that is accepted.
    if (parsed.count < text.size()) {
        return false;
    }
    m_root = std::move(parsed.token);
    return m_root != nullptr;
}

bool CExpression::EvaluateToText(const SEvalContext& context, std::string& text) const
{
    if (m_root == nullptr) {
        return false;
    }
    const CTokenResult result = m_root->Evaluate(context);
    // The caller's text is left untouched on failure.
    if (!result.valid) {
        return false;
    }
    text = result.ToString();
    return true;
}

// Failure and a false condition look the same to the caller: both give false.
bool CExpression::EvaluateAsCondition(const SEvalContext& context) const
{
    if (m_root == nullptr) {
        return false;
    }
    const CTokenResult result = m_root->Evaluate(context);
    if (!result.valid) {
        return false;
    }
    if (result.IsIntegral()) {
        return result.ToInt() != 0;
    }
    if (result.IsFloat()) {
        return result.ToFloat() != 0.0f;
    }
    // A valid result that is no number, such as a string, counts as true. CConditionalToken
    // differs here and gives an empty result for it.
    return true;
}

}  // namespace dpanalysis
