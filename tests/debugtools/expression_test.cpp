/*
 * Runs CExpression over tables of source texts and compares whether each text parses and what its
 * value prints as. FakeHeap plays the paused machine: Context hands it to the evaluator as both
 * the page store and the source of names and types, so a variable is found through the getters and
 * its word read from a page's memory. A text variable takes one more step, as its word is the
 * number of another page. The tests go through Parse and, where a value matters, EvaluateToText or
 * EvaluateAsCondition; the last two build CTokenResult values directly.
 */
#include "debugtools/expression.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/memory.h"
#include "vm/obj_type.h"
#include "vm/vm_debug.h"

namespace dpanalysis {
namespace {

// A paused machine reduced to one global page and one running function's page,
// each an array of 32-bit slots.
class FakeHeap : public IVMDebugPage, public IVMDebugQcfFile {
public:
    struct Variable {
        std::string name;
        int code;
        // The slot's raw 32 bits, whose reading depends on code: the integer itself, the bit
        // pattern of a float, or the page number of a text.
        std::int32_t word;
    };

    // Fill has to read the members, since the parameters are empty after the move. The type
    // vectors reach their final size here, so the element addresses that the getters give out stay
    // good as long as the heap does.
    FakeHeap(std::vector<Variable> globals, std::vector<Variable> locals)
        : m_globals(std::move(globals)), m_locals(std::move(locals))
    {
        Fill(m_globalMemory, m_globals, m_globalTypes);
        Fill(m_localMemory, m_locals, m_localTypes);
    }

    // The context holds plain pointers to this heap, so the heap must outlive it and stay in
    // place. The table tests therefore keep a named heap and ask for a new context at each
    // evaluation.
    SEvalContext Context()
    {
        SEvalContext context;
        context.page = this;
        context.qcf = this;
        context.paused = true;
        return context;
    }

    int GetSlotCount() override { return 2; }
    IMemory* GetPageMemory(int p) override
    {
        switch (p) {
            case kGlobalPage:
                return &m_globalMemory;
            case kLocalPage:
                return &m_localMemory;
            case kTextPage:
                return &m_text;
            case kUnendedTextPage:
                return &m_unendedText;
            // A number outside the four pages, such as the 9 stored in "lost", has no memory, and
            // reading that variable then yields nothing.
            default:
                return nullptr;
        }
    }
    // Function 0 counts as running with page 1 as its locals, which is what lets "x" give the
    // local 5 and not the global 1000.
    int GetCurrentLocalPage() override { return kLocalPage; }
    // The heap has no structs or arrays, so questions about them get -1, null or a count of 0 here
    // and in the getters below.
    int GetCurrentStructPage() override { return -1; }
    int GetPageKind(int p) override { return p == kGlobalPage ? 0 : p == kLocalPage ? 1 : -1; }
    int GetPageFunction(int p) override { return p == kLocalPage ? 0 : -1; }
    int GetPageStructIndex(int) override { return -1; }
    int GetGlobalPageNumber() override { return kGlobalPage; }
    int GetArrayDepth(int) override { return -1; }
    const IDebugFileObjType* GetArrayElementType(int) override { return nullptr; }
    int GetLocalPageCount() override { return 2; }
    int GetLocalPageAt(int k) override { return k == 0 ? kLocalPage : -1; }
    int GetArrayBaseStructIndex(int) override { return -1; }
    int GetRefCount(int p) override { return p == kGlobalPage || p == kLocalPage ? 1 : -1; }
    int GetPageObject(int) override { return -1; }
    int GetStructPageCount() override { return 0; }
    int GetStructPageAt(int) override { return -1; }
    int GetReturnCount() override { return 0; }
    int GetReturnAt(int) override { return -1; }

    const char* GetFunctionName(int n) override { return n == 0 ? "f" : nullptr; }
    const char* GetStructName(int) override { return nullptr; }
    int GetFunctionVarCount(int n) override { return n == 0 ? static_cast<int>(m_locals.size()) : -1; }
    const IDebugFileObjType* GetFunctionVarType(int n, int i) override
    {
        // Both ends of the range are checked before the address is taken: with three locals, i =
        // -1 and i = 3 give null and not a pointer outside the vector.
        return n == 0 && i >= 0 && i < static_cast<int>(m_locals.size()) ? &m_localTypes[i] : nullptr;
    }
    const char* GetFunctionVarName(int n, int i) override
    {
        return n == 0 && i >= 0 && i < static_cast<int>(m_locals.size()) ? m_locals[i].name.c_str() : nullptr;
    }
    int GetGlobalCount() override { return static_cast<int>(m_globals.size()); }
    const IDebugFileObjType* GetGlobalType(int i) override
    {
        return i >= 0 && i < static_cast<int>(m_globals.size()) ? &m_globalTypes[i] : nullptr;
    }
    const char* GetGlobalName(int i) override
    {
        return i >= 0 && i < static_cast<int>(m_globals.size()) ? m_globals[i].name.c_str() : nullptr;
    }
    int GetMemberCount(int) override { return 0; }
    const IDebugFileObjType* GetMemberType(int, int) override { return nullptr; }
    const char* GetMemberName(int, int) override { return nullptr; }

private:
public:
    // The text pages are reached through a slot's word, so MakeHeap stores 2 in "title" and 3 in
    // "raw". A changed number here must stay distinct from the others and from the 9 of "lost".
    static constexpr int kGlobalPage = 0;
    static constexpr int kLocalPage = 1;
    static constexpr int kTextPage = 2;
    static constexpr int kUnendedTextPage = 3;

private:
    // Puts variable i at byte 4 * i and its type at index i, so that one index picks out name,
    // type and word together. In the local page x takes bytes 0 to 3, half 4 to 7 and e 8 to 11.
    // Types are appended without clearing, so the vector must come in empty.
    static void Fill(common::CIMemory& memory, const std::vector<Variable>& variables,
                     std::vector<ryn3vm::CObjType>& types)
    {
        memory.ClearAndResize(static_cast<std::int32_t>(variables.size() * 4));
        for (std::size_t i = 0; i < variables.size(); ++i) {
            std::memcpy(memory.GetData() + 4 * i, &variables[i].word, 4);
            types.emplace_back(variables[i].code);
        }
    }

    std::vector<Variable> m_globals;
    std::vector<Variable> m_locals;
    std::vector<ryn3vm::CObjType> m_globalTypes;
    std::vector<ryn3vm::CObjType> m_localTypes;
    common::CIMemory m_globalMemory;
    common::CIMemory m_localMemory;
    // The length 6 takes in the literal's closing zero, so this text can be ended by its zero
    // byte.
    common::CIMemory m_text{"hello", 6};
    // Length 3 leaves the closing zero out, so a reader has to stop at the end of the memory; the
    // "raw" case expects exactly abc.
    common::CIMemory m_unendedText{"abc", 3};
};

// Float slots need bit_cast because Fill copies the word unchanged: converting 0.5f to an integer
// would store 0. The variable with code 92 takes part in arithmetic, so its word 3 makes "e + 1"
// give 4.
FakeHeap MakeHeap()
{
    // x is both a global and a local: the local is seen first.
    return FakeHeap({{"score", 10, 42},
                     {"x", 10, 1000},
                     {"rate", 11, std::bit_cast<std::int32_t>(0.0f)},
                     {"flag", 47, 1},
                     {"title", 12, FakeHeap::kTextPage},
                     {"raw", 12, FakeHeap::kUnendedTextPage},
                     {"lost", 12, 9}},
                    {{"x", 10, 5}, {"half", 11, std::bit_cast<std::int32_t>(0.5f)}, {"e", 92, 3}});
}

// A text can pass the parser and still have no value: "1 +" lacks an operand and "a != b" names
// unknown variables, yet both parse. The two outcomes are therefore stated apart, and a text that
// does not parse must carry a null value.
struct TextCase {
    const char* text;
    bool parses;
    // The value's text, or null when evaluation yields nothing.
    const char* value;
};

// Evaluation shows the shape of the tree: a wrong grouping gives another value.
TEST(ExpressionTest, ParsesAndEvaluatesEachText)
{
    // Spacing counts: "a != b" parses and "a!=b" does not, and "x ? 1 : 2" differs from "x ? 1: 2"
    // in the same way. An unclosed parenthesis is accepted, an unclosed string is not. In "1 << 2
    // + 1" the sum binds first, giving 1 << 3 = 8, where the other grouping would give 5.
    const std::vector<TextCase> cases = {
        {"1 + 2 * 3", true, "7"},
        {"2 * 3 + 1", true, "7"},
        {"8 - 3 - 2", true, "3"},
        {"16 / 4 / 2", true, "2"},
        {"0 ? 1 : 0 ? 5 : 6", true, "6"},  // (0 ? 1 : 0) ? 5 : 6
        {"1 ? 1 : 0 ? 5 : 6", true, "5"},
        {"1 ? (0 ? 2 : 3) : 4", true, "3"},
        {"1 ? 0 ? 2 : 3 : 4", true, "3"},
        {"x == 0x5", true, "true"},
        {"0x1F", true, "31"},
        {"0x", false, nullptr},
        {"0x1g", false, nullptr},
        {"12ab", false, nullptr},
        {"0b12", false, nullptr},
        {"0b ", true, "0"},
        {"0b101", true, "5"},
        {"'A'", true, "65"},
        {"'\\n'", true, "10"},
        {"'\\'", true, "92"},
        {"''", false, nullptr},
        {"\"ab\"+\"c\"", true, "abc"},
        {"\"a\\\"b\"", true, "a\"b"},
        {"\"a\\qb\"", true, "a\\qb"},
        {"\"open", false, nullptr},
        {"1.5", true, "1.500000"},
        {"1.", true, "1.000000"},
        {"-1", true, "-1"},
        {"- - 1", true, "1"},
        {"!0 == 1", true, "true"},
        {"a != b", true, nullptr},
        {"a!=b", false, nullptr},
        {"x ? 1 : 2", true, "1"},
        {"x ? 1: 2", false, nullptr},
        {"int 1.9 + 1", true, "2"},
        {"int(half + 2)", true, "2"},
        {"(1 + 2", true, "3"},
        {"()", false, nullptr},
        {"x[]", false, nullptr},
        {"1 ?: 2", false, nullptr},
        {"1 +", true, nullptr},
        {"a = b", false, nullptr},
        {"", false, nullptr},
        {"  \t", false, nullptr},
        {"1 < 2 && 2 < 3 || 0", true, "true"},
        {"6 & 3 | 8 ^ 1", true, "11"},  // (6 & 3) | (8 ^ 1)
        {"1 << 2 + 1", true, "8"},
    };
    FakeHeap heap = MakeHeap();
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        CExpression expression;
        EXPECT_EQ(expression.Parse(c.text), c.parses);
        std::string text;
        // Evaluation is tried even after a failed parse, where it has to return false.
        EXPECT_EQ(expression.EvaluateToText(heap.Context(), text), c.value != nullptr);
        if (c.value != nullptr) {
            EXPECT_EQ(text, c.value);
        }
    }
}

TEST(ExpressionTest, ZeroByteWhereATokenStartsFails)
{
    CExpression expression;
    // The explicit length 6 carries the zero byte and what follows it into the parser. Without it
    // the view would end at the zero and hold "1 +", which parses.
    EXPECT_FALSE(expression.Parse(std::string_view("1 +\0 2", 6)));
    EXPECT_TRUE(expression.IsEmpty());
}

TEST(ExpressionTest, FailedParseLeavesTheHolderEmpty)
{
    CExpression expression;
    ASSERT_TRUE(expression.Parse("1"));
    // The failing text comes second on purpose: if the tree of "1" survived, the condition below
    // would be true.
    EXPECT_FALSE(expression.Parse("1 +* 2"));
    EXPECT_TRUE(expression.IsEmpty());
    EXPECT_FALSE(expression.EvaluateAsCondition(SEvalContext{}));
}

TEST(ExpressionTest, DoubleByteCharacterLiteralAndName)
{
    CExpression expression;
    // The second byte of this character is a backslash, which must not start an escape.
    ASSERT_TRUE(expression.Parse("'\x95\x5C'"));
    std::string text;
    ASSERT_TRUE(expression.EvaluateToText(SEvalContext{}, text));
    // The first byte is the high one: 149 * 256 + 92 = 38236.
    EXPECT_EQ(text, std::to_string(0x95 * 256 + 0x5C));
    // A name may start with a double-byte character whose second byte is a delimiter.
    EXPECT_TRUE(expression.Parse("\x81\x7C + 1"));
}

TEST(ExpressionTest, DeepNestingIsRefusedNotOverflowed)
{
    CExpression expression;
    // Depth 200 must pass and 300 must fail, so the parser's limit may lie anywhere between;
    // 100000 would exhaust the stack of a parser that recursed without one. Parentheses, signs, a
    // chain of subtractions and open conditionals are tried separately because each nests or grows
    // the tree in its own way.
    for (const int depth : {200, 300, 100000}) {
        SCOPED_TRACE(depth);
        const bool fits = depth <= 200;
        EXPECT_EQ(expression.Parse(std::string(depth, '(') + "1" + std::string(depth, ')')), fits);
        EXPECT_EQ(expression.Parse(std::string(depth, '-') + "1"), fits);
        std::string chain = "1";
        for (int i = 0; i < depth; ++i) {
            chain += "-1";
        }
        EXPECT_EQ(expression.Parse(chain), fits);
        std::string conditional = "1";
        for (int i = 0; i < depth; ++i) {
            conditional += " ? 1";
        }
        EXPECT_EQ(expression.Parse(conditional), fits);
    }
    // The deepest tree tried that parses must also be evaluated without trouble. An even number of
    // minus signs cancels out, so 200 of them leave 1.
    ASSERT_TRUE(expression.Parse(std::string(200, '-') + "1"));
    std::string text;
    ASSERT_TRUE(expression.EvaluateToText(SEvalContext{}, text));
    EXPECT_EQ(text, "1");
}

TEST(ExpressionTest, EvaluationTable)
{
    // Every text here must parse, so null means that evaluation itself gave nothing. A shift count
    // wraps at 32, making 1 << 33 the same as 1 << 1. Integer division by zero has no value, but
    // 1.0 / 0 is infinity and compares above 1. "0 && 1 / 0" has none either, so a false left side
    // does not hide a failing right side.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1 / 2", "0"},
        {"1 / 2.0", "0.500000"},
        {"7 % -3", "1"},
        {"-7 % 3", "-1"},
        {"\"ab\" + \"cd\"", "abcd"},
        {"\"ab\" + 1", nullptr},
        {"true + 1", "2"},
        {"float true", nullptr},
        {"float 3", "3.000000"},
        {"bool 2", "true"},
        {"bool 2.0", nullptr},
        {"int \"3\"", nullptr},
        {"string 1.5", "1.500000"},
        {"int 2.9", "2"},
        {"int -2.9", "-2"},
        {"1 << 33", "2"},
        {"-8 >> 1", "-4"},
        {"\"n=%d\" % 5", "n=5"},
        {"\"%s!\" % \"hi\"", "hi!"},
        {"1.5 % 2", nullptr},
        {"1 === NULL", nullptr},
        {"NULL", nullptr},
        {"1 / 0", nullptr},
        {"1 % 0", nullptr},
        {"(-2147483647 - 1) / -1", nullptr},
        {"(-2147483647 - 1) % -1", nullptr},
        {"1.0 / 0 > 1", "true"},
        {"2147483647 + 1", "-2147483648"},
        {"~0", "-1"},
        {"~1.0", nullptr},
        {"!2.5", "false"},
        {"+true", "1"},
        {"\"abc\" < \"abd\"", "true"},
        {"\"ab\" < \"abc\"", "true"},
        {"\"\x82\xa0\" > \"a\"", "true"},
        {"\"a\" == \"a\"", "true"},
        {"0 && 1 / 0", nullptr},
        {"score", "42"},
        {"x", "5"},
        {"half * 4", "2.000000"},
        {"flag", "true"},
        {"e + 1", "4"},
        {"missing", nullptr},
        {"title + \"!\"", "hello!"},
        {"title == \"hello\"", "true"},
        {"raw", "abc"},
        {"lost", nullptr},
        {"title ? 1 : 2", nullptr},
        {"rate ? 1 : 2", "2"},
        {"score.m", nullptr},
        {"score.5", nullptr},
        {"score[0]", nullptr},
        {"0 ? 1", nullptr},
    };
    FakeHeap heap = MakeHeap();
    for (const auto& [source, value] : cases) {
        SCOPED_TRACE(source);
        CExpression expression;
        ASSERT_TRUE(expression.Parse(source));
        std::string text;
        EXPECT_EQ(expression.EvaluateToText(heap.Context(), text), value != nullptr);
        if (value != nullptr) {
            EXPECT_EQ(text, value);
        }
    }
}

TEST(ExpressionTest, ConditionTruth)
{
    // A condition without a value counts as false, as "missing" and "1 / 0" show. A text counts as
    // true even when empty, although "title ? 1 : 2" in the table above yields nothing.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"score == 42", true}, {"score != 42", false},  {"0.0", false},   {"\"\"", true},
        {"missing", false},    {"NULL", false},         {"rate", false},  {"half", true},
        {"1 / 0", false},      {"x > 4 && flag", true}, {"e == 3", true}, {"title", true},
    };
    FakeHeap heap = MakeHeap();
    for (const auto& [source, truth] : cases) {
        SCOPED_TRACE(source);
        CExpression expression;
        ASSERT_TRUE(expression.Parse(source));
        EXPECT_EQ(expression.EvaluateAsCondition(heap.Context()), truth);
    }
}

TEST(ExpressionTest, NaNIsTrueAndUnequalToItself)
{
    CTokenResult nan = CTokenResult::MakeFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan.Equal(nan).intValue, 0);
    EXPECT_EQ(nan.NotEqual(nan).intValue, 1);
    EXPECT_EQ(nan.LogicalAnd(CTokenResult::MakeInt(1)).intValue, 1);
    // C++ leaves the conversion of NaN to an integer undefined, so this holds ToInt to one
    // definite result.
    EXPECT_EQ(nan.ToInt(), INT32_MIN);
}

TEST(ExpressionTest, ReferenceComparison)
{
    // CompareReference returns whether the two can be compared and puts the answer in equal. That
    // variable is reused, so the expected answers alternate between true and false and a call that
    // left it untouched would show.
    CTokenResult unread;
    unread.type.code = 18;
    CTokenResult target = unread;
    target.valid = true;
    target.page = 3;
    target.index = 1;
    bool equal = false;
    ASSERT_TRUE(unread.CompareReference(CTokenResult::MakeNull(), equal));
    EXPECT_TRUE(equal);
    ASSERT_TRUE(target.CompareReference(CTokenResult::MakeNull(), equal));
    EXPECT_FALSE(equal);
    // Only the refusal is checked here: a reference with a page and one without valid set cannot
    // be compared, though the latter does equal null.
    EXPECT_FALSE(target.CompareReference(unread, equal));
    ASSERT_TRUE(target.CompareReference(target, equal));
    EXPECT_TRUE(equal);
}

}  // namespace
}  // namespace dpanalysis
