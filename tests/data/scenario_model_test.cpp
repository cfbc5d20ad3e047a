// The scenario model: line accessors, line texts, attributes and the argument
// conversions, with variables resolved through the debug information and the
// running program's globals.
#include <cmath>
#include <limits>

#include "base/sjis_literal.h"
#include "scenario_fixture.h"

namespace scenariotest {
namespace {

using advengine::CFunctionSyntax;

// Checks the parsed function on its own, mostly without a game folder. Small bodies are parsed and
// their lines read back through accessors, which answer with defaults instead of failing when the
// index or the line's kind does not fit. Further tests cover the number scanner and the truncation
// beneath the argument conversions. The last test needs the fixture's running program, because
// there a variable is looked up in the debug dictionaries first and in the globals second.
TEST(ScenarioModel, AClearedFunctionAnswersTheDefaults)
{
    CFunctionSyntax function;
    ASSERT_TRUE(ParseBody(function, "'x'").parsed);
    function.Clear();
    EXPECT_EQ(function.GetLineCount(), 0);
    EXPECT_FALSE(function.IsParsed());
    EXPECT_EQ(function.GetSourcePath(), "");
    EXPECT_EQ(function.GetCharMap().GetSize(), 0);
    for (int i : {0, -1}) {
        EXPECT_EQ(function.GetLineKind(i), 0);
        EXPECT_EQ(function.GetLineNumber(i), 1);
        EXPECT_EQ(function.GetLineColumn(i), 1);
        EXPECT_EQ(function.GetLineText(i), "");
        EXPECT_EQ(function.GetMessage(i), "");
        EXPECT_EQ(function.GetIfNumber(i), 0);
    }
}

TEST(ScenarioModel, AccessorsOfAnotherLineKindGiveDefaults)
{
    CFunctionSyntax function;
    ASSERT_TRUE(ParseBody(function, "'こんにちは'\nIF(Check()==3)\nGo(1);"_sj).parsed);
    ASSERT_EQ(function.GetLineCount(), 3);
    EXPECT_EQ(function.GetMessage(0), "こんにちは"_sj);
    EXPECT_EQ(function.GetLineText(0), "'こんにちは'"_sj);
    EXPECT_EQ(function.GetMessage(1), "");
    EXPECT_EQ(function.GetIfNumber(0), 0);
    EXPECT_EQ(function.GetCalledName(0), "");
    EXPECT_EQ(function.GetIfFunction(2), "");
    EXPECT_EQ(function.GetCalledName(2), "Go");
    std::int32_t value = 42;
    EXPECT_FALSE(function.GetArgumentInt(value, 0, 0, nullptr));
    // The call has one argument: index 1 is just past it and -1 lies before it. Both are refused,
    // and the output keeps its 42.
    EXPECT_FALSE(function.GetArgumentInt(value, 2, 1, nullptr));
    EXPECT_FALSE(function.GetArgumentInt(value, 2, -1, nullptr));
    EXPECT_EQ(value, 42);
}

TEST(ScenarioModel, CallLineTextAndArguments)
{
    CFunctionSyntax function;
    ASSERT_TRUE(ParseBody(function, "f( 1 , -x ,, 2.5 );\ng(\"a b\", -3);").parsed);
    // The text is rebuilt from the tokens with uniform spacing, so the source's own spaces are
    // lost and an omitted argument leaves an empty place.
    EXPECT_EQ(function.GetLineText(0), "f(1, -x, , 2.5);");
    const auto* call = static_cast<const advengine::CFunctionCallSyntax*>(function.GetLineObject(0));
    ASSERT_EQ(call->arguments.size(), 4u);
    const std::vector<std::pair<std::int32_t, bool>> expected = {
        {1, false}, {5, true}, {0, false}, {2, false}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(call->arguments[i].kind, expected[i].first) << i;
        EXPECT_EQ(call->arguments[i].negative, expected[i].second) << i;
    }
    EXPECT_EQ(call->arguments[1].GetText(function.GetCharMap()), "-x");
    // Strings appear without their quotes, so this text cannot be parsed back into the same call.
    EXPECT_EQ(function.GetLineText(1), "g(a b, -3);");
}

TEST(ScenarioModel, IfLineFieldsAndTheLowerCaseFlag)
{
    CFunctionSyntax function;
    ASSERT_TRUE(ParseBody(function, "IF(Check()==3)").parsed);
    EXPECT_EQ(function.GetLineKind(0), advengine::kLineIf);
    EXPECT_EQ(function.GetLineText(0), "IF (Check() == 3)");
    EXPECT_EQ(function.GetIfFunction(0), "Check");
    EXPECT_EQ(function.GetIfString(0), "");
    EXPECT_EQ(function.GetIfNumber(0), 3);
    EXPECT_FALSE(function.GetIfLowerCase(0));
    // The upper-case IF is a line of kind if, yet HasIf counts the lower-case form alone.
    EXPECT_FALSE(function.HasIf());

    ASSERT_TRUE(ParseBody(function, "if ( Flag(\"鍵\") == 12 )\n{\n}"_sj).parsed);
    EXPECT_EQ(function.GetLineText(0), "if (Flag(鍵) == 12)"_sj);
    EXPECT_EQ(function.GetIfString(0), "鍵"_sj);
    EXPECT_TRUE(function.GetIfLowerCase(0));
    EXPECT_TRUE(function.HasIf());
    EXPECT_EQ(function.GetLineKind(1), advengine::kLineBlockStart);
    EXPECT_EQ(function.GetLineKind(2), advengine::kLineBlockEnd);
    EXPECT_EQ(function.GetLineText(2), "}");
}

// No Parse call is made, so the answer comes from the tokens. The second body holds IF and the
// string "if", and neither may count as the lower-case keyword.
TEST(ScenarioModel, HasIfBeforeParsingLooksAtTheBodyTokens)
{
    CFunctionSyntax function;
    ASSERT_TRUE(function.LoadTextFrom(Bytes("void A() { if(F()==1) }"), "t", "A"));
    EXPECT_TRUE(function.HasIf());
    ASSERT_TRUE(function.LoadTextFrom(Bytes("void A() { IF(F()==1) \"if\" }"), "t", "A"));
    EXPECT_FALSE(function.HasIf());
}

TEST(ScenarioModel, Attributes)
{
    CFunctionSyntax function;
    ASSERT_TRUE(
        LoadAndParse(function, "void A() [\"作者\",\"花子\"] [\"key\",\"one\"] [\"key\",\"two\"] { 'm' }"_sj)
            .parsed);
    EXPECT_EQ(function.GetAttribute("作者"_sj), "花子"_sj);
    // With a key given twice the later value wins; "ke" shows that a mere beginning of a key is no
    // match.
    EXPECT_EQ(function.GetAttribute("key"), "two");
    EXPECT_EQ(function.GetAttribute("ke"), "");
    EXPECT_EQ(function.GetAttribute("never"), "");
    EXPECT_EQ(function.GetAttribute(""), "");
}

TEST(ScenarioModel, ScanningSaturatesAndTruncatesByTheMachineRule)
{
    struct Case {
        std::string text;
        bool ok;
        std::int32_t value;
    };
    // Leading blanks are skipped and scanning stops at the first character that is no digit, so "
    // -7x" gives -7. Values beyond the range stick at the nearest limit, and text without a digit
    // after the optional sign fails.
    const std::vector<Case> cases = {
        {"12", true, 12},
        {" -7x", true, -7},
        {"2147483647", true, 2147483647},
        {"2147483648", true, std::numeric_limits<std::int32_t>::max()},
        {"99999999999999999999", true, std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999", true, std::numeric_limits<std::int32_t>::min()},
        {"", false, 0},
        {"-", false, 0},
        {"x1", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(advengine::ScanInt(c.text, value), c.ok) << c.text;
        // After a failed scan the value is not compared; the table promises nothing about it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(advengine::TruncateFloat(-2.7f), -2);
    // Unlike scanned text, a float too large for an int does not stop at the maximum: 3e9 and NaN
    // both give the minimum.
    EXPECT_EQ(advengine::TruncateFloat(3e9f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(advengine::TruncateFloat(std::nanf("")), std::numeric_limits<std::int32_t>::min());
}

// Variables: debug dictionaries first, then the program's globals.
class ScenarioValueTest : public CScenarioGame {};

TEST_F(ScenarioValueTest, ConversionsOfEveryKind)
{
    StartProgram();
    SetGlobal("gCount", std::int32_t{9});
    SetGlobal("gRate", 1.9f);
    SetGlobalString("gName", "名前"_sj);
    SetGlobal("gFlag", std::int32_t{1});
    debugFile.ints["dInt"] = 5;
    // The same name is a float in the debug information and an int global with the value 9, which
    // shows which source is asked first.
    debugFile.floats["gCount"] = 2.5f;
    debugFile.strings["dText"] = "デバッグ"_sj;
    debugFile.bools["dFlag"] = true;

    CFunctionSyntax function;
    ASSERT_TRUE(ParseBody(function,
                          "f(-2.7, -true, \"12\", 99999999999, -99999999999, 3000000000.0, , false, -dInt, "
                          "-gRate, nobody, gName, dText, gCount, -gFlag, dFlag);")
                    .parsed);
    struct Expect {
        std::int32_t kind;
        bool intOk;
        std::int32_t intValue;
        bool floatOk;
        float floatValue;
        bool boolOk;
        bool boolValue;
        bool stringOk;
        std::string stringValue;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Rows follow the call's arguments. -true is int -1 but still bool true, and "12" is never
    // turned into a number. -99999999999 gives -kMax, not kMin: the digits are limited to
    // 2147483647 first and the sign is applied after. The float 3000000000.0 becomes kMin as an
    // int. An omitted argument and the unknown name "nobody" have kind 0 and convert to nothing.
    const std::vector<Expect> expected = {
        {2, true, -2, true, -2.7f, true, true, false, ""},
        {3, true, -1, false, 0, true, true, false, ""},
        {4, false, 0, false, 0, false, false, true, "12"},
        {1, true, kMax, true, static_cast<float>(kMax), true, true, false, ""},
        {1, true, -kMax, true, static_cast<float>(-kMax), true, true, false, ""},
        {2, true, kMin, true, 3e9f, true, true, false, ""},
        {0, false, 0, false, 0, false, false, false, ""},
        {3, true, 0, false, 0, true, false, false, ""},
        {1, true, -5, true, -5.0f, true, true, false, ""},
        {2, true, -1, true, -1.9f, true, true, false, ""},
        {0, false, 0, false, 0, false, false, false, ""},
        {4, false, 0, false, 0, false, false, true, "名前"_sj},
        {4, false, 0, false, 0, false, false, true, "デバッグ"_sj},
        {2, true, 2, true, 2.5f, true, true, false, ""},
        {3, true, -1, false, 0, true, true, false, ""},
        {3, true, 1, false, 0, true, true, false, ""},
    };
    for (std::size_t a = 0; a < expected.size(); ++a) {
        SCOPED_TRACE(a);
        const Expect& e = expected[a];
        const auto i = static_cast<std::int32_t>(a);
        EXPECT_EQ(function.GetArgumentKind(0, i, &debugFile), e.kind);
        // The outputs start at values no row expects, and the bool at the opposite of its expected
        // one, so a conversion that succeeds without writing, or fails but writes a number or
        // string, is noticed.
        std::int32_t intValue = 77;
        float floatValue = 77.0f;
        bool boolValue = !e.boolValue;
        std::string stringValue = "untouched";
        ASSERT_EQ(function.GetArgumentInt(intValue, 0, i, &debugFile), e.intOk);
        EXPECT_EQ(intValue, e.intOk ? e.intValue : 77);
        ASSERT_EQ(function.GetArgumentFloat(floatValue, 0, i, &debugFile), e.floatOk);
        EXPECT_FLOAT_EQ(floatValue, e.floatOk ? e.floatValue : 77.0f);
        ASSERT_EQ(function.GetArgumentBool(boolValue, 0, i, &debugFile), e.boolOk);
        if (e.boolOk) {
            // The bool is compared on success alone, because its start value is the opposite of
            // the table's entry.
            EXPECT_EQ(boolValue, e.boolValue);
        }
        ASSERT_EQ(function.GetArgumentString(stringValue, 0, i, &debugFile), e.stringOk);
        EXPECT_EQ(stringValue, e.stringOk ? e.stringValue : "untouched");
    }
    // Without the debug information the global decides.
    std::int32_t count = 0;
    // Argument 13 is gCount: with the dictionaries it was the float 2.5, cut to 2, and now it is
    // the global's 9.
    ASSERT_TRUE(function.GetArgumentInt(count, 0, 13, nullptr));
    EXPECT_EQ(count, 9);
    // Argument 8 is -dInt, which exists in the debug dictionary alone, so without that source its
    // kind falls to 0.
    EXPECT_EQ(function.GetArgumentKind(0, 8, nullptr), 0);
}

}  // namespace
}  // namespace scenariotest
