/*
 * Pins the text and the slot counts that type descriptors and token results give, by comparing
 * them with literal expectations. Two builders make the inputs: one a descriptor, the other a
 * token result around it that is already marked valid, so a test sets just the extra fields its
 * case needs. The first three tests walk tables of pairs and put the failing row in the trace. The
 * last two build nested values and compare the whole text, so padding and trailing blanks count as
 * well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "debugtools/token_result.h"

namespace dpanalysis {
namespace {

// Containers nest through elements: code 80 around 79 around 12 reads "ref array<array<string>>".
STypeDesc Type(int code, std::string name = {}, std::vector<STypeDesc> elements = {})
{
    STypeDesc type;
    type.code = code;
    type.name = std::move(name);
    type.elements = std::move(elements);
    return type;
}

// A case for a value that could not be read has to clear valid itself afterwards.
CTokenResult Value(STypeDesc type, std::string name = {}, std::int32_t intValue = 0)
{
    CTokenResult result;
    result.type = std::move(type);
    result.name = std::move(name);
    result.intValue = intValue;
    result.valid = true;
    return result;
}

TEST(ValueFormatTest, TypeNames)
{
    const std::vector<std::pair<STypeDesc, const char*>> cases = {
        {Type(0), "void"},
        {Type(10), "int"},
        {Type(3), "float"},
        {Type(12), "string"},
        {Type(13, "Thing"), "Thing"},
        {Type(13), "struct"},
        {Type(21), "ref struct"},
        {Type(18), "ref int"},
        {Type(51), "ref bool"},
        {Type(67, "Handler"), "ref Handler"},
        {Type(63), "delegate"},
        {Type(79, {}, {Type(10)}), "array<int>"},
        {Type(80, {}, {Type(79, {}, {Type(12)})}), "ref array<array<string>>"},
        {Type(82, {}, {Type(11)}), "float&"},
        {Type(86, {}, {Type(86, {}, {Type(10)})}), "int??"},
        {Type(87, {}, {Type(10)}), "ref int?"},
        {Type(89), "ref interface"},
        {Type(92, "Colour"), "Colour"},
        {Type(93), "ref enum"},
        {Type(79), "array<\?\?\?>"},
        {Type(55), "???"},
    };
    for (const auto& [type, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(type.GetTypeName(), text);
    }
}

TEST(ValueFormatTest, SlotCounts)
{
    const std::vector<std::pair<STypeDesc, int>> cases = {
        {Type(10), 1},
        {Type(18), 2},
        {Type(82, {}, {Type(10)}), 2},
        {Type(82, {}, {Type(12)}), 1},
        {Type(86, {}, {Type(10)}), 2},
        {Type(86, {}, {Type(86, {}, {Type(10)})}), 2},
        {Type(86, {}, {Type(18)}), 3},
        {Type(55), 0},
    };
    for (const auto& [type, slots] : cases) {
        SCOPED_TRACE(type.GetTypeName());
        EXPECT_EQ(type.GetSlotCount(), slots);
    }
}

TEST(ValueFormatTest, ScalarsReferencesDelegatesAndOptions)
{
    CTokenResult target = Value(Type(18), "r", 7);
    target.page = 3;
    target.index = 1;
    CTokenResult unread = Value(Type(18), "r");
    // Without valid the formatter prints "?" even though the type is known.
    unread.valid = false;
    CTokenResult text = Value(Type(20));
    text.page = 9;
    text.stringValue = "hi";
    CTokenResult rate = Value(Type(11));
    rate.floatValue = 1.5f;
    CTokenResult some = Value(Type(86, {}, {Type(10)}));
    // The child decides between the two option texts: with one it is "Some(4)", with none
    // "None()".
    some.children.push_back(Value(Type(10), {}, 4));
    const std::vector<std::pair<CTokenResult, const char*>> cases = {
        {target, "Pointer(3, 1) -> 7"},
        {unread, "?"},
        {text, "Pointer(9) -> \"hi\""},
        {rate, "1.500000"},
        {Value(Type(63), {}, -1), "[]"},
        {Value(Type(63), {}, 3), "[3]"},
        {some, "Some(4)"},
        {Value(Type(86, {}, {Type(10)})), "None()"},
        {Value(Type(47), {}, 1), "true"},
        {Value(Type(91), {}, 2), "2"},
        {Value(Type(13)), "{ }"},
        {Value(Type(55)), "?"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(value.FormatValue(1, 0), expected);
    }
}

TEST(ValueFormatTest, TwentyFiveIntsTenToALine)
{
    // Each number and its comma fill the width of the widest, so "0," gets two blanks and "10,"
    // one. Rows keep their trailing comma and blank, and the last holds the remaining five.
    CTokenResult array = Value(Type(79, {}, {Type(10)}), "a");
    for (int i = 0; i < 25; ++i) {
        array.children.push_back(Value(Type(10), {}, i));
    }
    EXPECT_EQ(array.FormatValue(1, 0),
              "{\n"
              "    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  \n"
              "    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, \n"
              "    20, 21, 22, 23, 24, \n"
              "}");
}

TEST(ValueFormatTest, LineShowsKindTypeNameAndMembersOneLevelDown)
{
    CTokenResult x = Value(Type(10), "x", 5);
    x.kind = 1;
    EXPECT_EQ(x.FormatLine(), "ﾛｰｶﾙ int x = 5"_sj);

    // Two levels below the line's own value the braces close up to "{...}", so z = 1 must not
    // appear in the text.
    CTokenResult inner = Value(Type(13, "Inner"), "deep");
    inner.children.push_back(Value(Type(10), "z", 1));
    CTokenResult middle = Value(Type(13, "Middle"), "mid");
    middle.children.push_back(inner);
    middle.children.push_back(Value(Type(47), "on", 0));
    CTokenResult outer = Value(Type(13, "Outer"), "o");
    outer.kind = 0;
    outer.children.push_back(middle);
    outer.children.push_back(Value(Type(10), "count", 12));
    // Names are padded per level: "bool on" grows to the ten characters of "Inner deep" before its
    // colon. The suffix on the first piece applies to the whole joined literal.
    EXPECT_EQ(outer.FormatLine(),
              "ｸﾞﾛｰﾊﾞﾙ Outer o = {\n"_sj
              "Middle mid : {\n"
              "    Inner deep : {...}\n"
              "    bool on    : false\n"
              "}\n"
              "int count  : 12\n"
              "}");
}

}  // namespace
}  // namespace dpanalysis
