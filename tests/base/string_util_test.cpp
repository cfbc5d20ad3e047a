/*
 * Covers the text helpers: printf-like formatting, number conversion, replacement, Shift_JIS byte
 * tests and the IString wrapper. Format gets the most attention because it checks its values by
 * type and count, where printf would trust the format text. The replacement and lower-case tests
 * use characters whose second byte is an ASCII code, to show that the helpers step by character.
 */
#include "base/string_util.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(FormatTest, PercentPairsStarsAndMissingOrSurplusValues)
{
    EXPECT_EQ(common::Format("%d%%", 5), "5%");
    EXPECT_EQ(common::Format("100%% %s", "ok"), "100% ok");
    EXPECT_EQ(common::Format("%*d", 4, 7), "   7");
    // A negative star width aligns to the left with its absolute value, as in printf.
    EXPECT_EQ(common::Format("[%*d]", -4, 7), "[7   ]");
    EXPECT_EQ(common::Format("%.*f", 2, 1.0f), "1.00");
    // A conversion that finds no value left stays in the result as text, while surplus values are
    // ignored.
    EXPECT_EQ(common::Format("(%d, %d)", 3), "(3, %d)");
    EXPECT_EQ(common::Format("a %d b %d", 1), "a 1 b %d");
    EXPECT_EQ(common::Format("x=%d", 1, 2, 3), "x=1");
    EXPECT_EQ(common::Format("plain 100%%", 9), "plain 100%");
    EXPECT_EQ(common::Format("none %% %s"), "none % %s");
    // A star conversion without both of its values stays text.
    EXPECT_EQ(common::Format("%d %*d", 1, 2), "1 %*d");
}

TEST(FormatTest, ValuesOfEachKindInOneCall)
{
    EXPECT_EQ(common::Format("%s=%d (%.1f) %c", "hp", 3, 2.5f, 65), "hp=3 (2.5) A");
    EXPECT_EQ(common::Format("%05d|%-4s|%+d", 42, "ab", 7), "00042|ab  |+7");
    EXPECT_EQ(common::Format("%x %X %o %u", 255, 255, 8, 7u), "ff FF 10 7");
    EXPECT_EQ(common::Format("%s", std::string("str")), "str");
    EXPECT_EQ(common::Format("名前：%s"_sj, "太郎"_sj), "名前：太郎"_sj);
}

// The format text may come from game data: whatever it says, the formatter
// reads only the values it was given, as the types they have.
TEST(FormatTest, ConversionsThatDoNotSuitTheirValueAreSafe)
{
    // The int keeps its 32 bits, so -1 gives eight digits and not sixteen.
    EXPECT_EQ(common::Format("%x", -1), "ffffffff");
    EXPECT_EQ(common::Format("%u", -1), "4294967295");
    // Length modifiers have no effect, because the size comes from the value's own type.
    EXPECT_EQ(common::Format("%ld|%lld|%hd|%I64d", 5, 6, 7, 8), "5|6|7|8");
    EXPECT_EQ(common::Format("%lf", 0.25f), "0.250000");
    // The type of the value wins over the letter: numbers print as numbers under %s, and text
    // prints as text under %d.
    EXPECT_EQ(common::Format("%s", 42), "42");
    EXPECT_EQ(common::Format("%s", 1.5f), "1.500000");
    EXPECT_EQ(common::Format("%d", "text"), "text");
    EXPECT_EQ(common::Format("%f", 3), "3.000000");
    // %n stores nothing and vanishes from the result.
    EXPECT_EQ(common::Format("a%nb", 1), "ab");
    EXPECT_EQ(common::Format("%s", static_cast<const char*>(nullptr)), "(null)");
    // Two values serve here as the width 3 and the number 4; none is used up by the precision
    // star.
    EXPECT_EQ(common::Format("%*.*d", 3, 4), "  4");
}

TEST(FormatTest, TextThatEndsInsideAConversionIsCopied)
{
    EXPECT_EQ(common::Format("50%", 1), "50%");
    EXPECT_EQ(common::Format("rate %5", 1), "rate %5");
    EXPECT_EQ(common::Format("%d and %", 1), "1 and %");
}

TEST(FormatTest, OneConversionIsCappedBelowItsBuffer)
{
    // The limit of 12287 applies to one conversion, not to the whole result, so the two brackets
    // come on top: 12287 + 2 = 12289.
    std::string longText(20000, 'x');
    EXPECT_EQ(common::Format("%s", longText).size(), 12287u);
    EXPECT_EQ(common::Format("<%s>", longText).size(), 12289u);
    EXPECT_EQ(common::Format("%100000d", 1).size(), 12287u);
    EXPECT_EQ(common::Format("%*d", INT_MAX, 1).size(), 12287u);
    // INT64_MIN has no positive counterpart in 64 bits, so the width has to be limited without
    // relying on plain negation.
    EXPECT_EQ(common::Format("%*d", INT64_MIN, 1).size(), 12287u);
}

TEST(NumberTextTest, IntAndFloatToString)
{
    EXPECT_EQ(common::IntToString(-12), "-12");
    EXPECT_EQ(common::IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(common::FloatToString(0.5f), "0.500000");
    EXPECT_EQ(common::FloatToString(-1.25f), "-1.250000");
}

TEST(NumberTextTest, IsDecimalInteger)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Leading white space is skipped, reading stops at the first character that is no digit, and
    // values out of range stick at the nearest limit. A sign needs a digit right after it. The 99
    // rows show that a failed call leaves the output as it was.
    const Case cases[] = {
        {" 42abc", true, 42},
        {"abc", false, 99},
        {"-7", true, -7},
        {"+3", true, 3},
        {"\t\n 12", true, 12},
        {"", false, 99},
        {"-", false, 99},
        {"- 5", false, 99},
        {"2147483647", true, INT_MAX},
        {"99999999999", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"-99999999999999999999", true, INT_MIN},
    };
    for (const Case& c : cases) {
        int32_t value = 99;
        EXPECT_EQ(common::IsDecimalInteger(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ReplaceAllTest, PairsApplyInOrderWithoutRescanning)
{
    // Matches are taken from the left: the first two letters become "b" and the last "a" stays.
    EXPECT_EQ(common::ReplaceAll("aaa", {{"aa", "b"}}), "ba");
    // The second pair works on the result of the first: "aaa" becomes "bbb", then "ccc".
    EXPECT_EQ(common::ReplaceAll("aaa", {{"a", "b"}, {"b", "c"}}), "ccc");
    // Within one pair, inserted text is not searched again; otherwise this replacement would never
    // end.
    EXPECT_EQ(common::ReplaceAll("abab", {{"ab", "abab"}}), "abababab");
    // An empty search text matches nothing.
    EXPECT_EQ(common::ReplaceAll("abc", {{"", "x"}}), "abc");
    EXPECT_EQ(common::ReplaceAll("", {{"a", "b"}}), "");
}

TEST(ReplaceAllTest, NeverMatchesTheSecondByteOfADoubleByteCharacter)
{
    // ア is 0x83 0x41 and 表 is 0x95 0x5C.
    EXPECT_EQ(common::ReplaceAll("アA"_sj, {{"A", "x"}}), "アx"_sj);
    // Only the two real separators change, although the character between them also contains the
    // byte 0x5C.
    EXPECT_EQ(common::ReplaceAll("a\\表\\b"_sj, {{"\\", "/"}}), "a/表/b"_sj);
    // A lead byte at the very end is copied alone.
    EXPECT_EQ(common::ReplaceAll(std::string("a\x83"), {{"a", "b"}}), std::string("b\x83"));
}

TEST(ShiftJisTextTest, LeadBytesAndLowerCase)
{
    // The edges of both lead ranges, 0x81 to 0x9F and 0xE0 to 0xEF. This test is narrower than
    // SJISCodeIndex, which also knows codes starting with 0xFC.
    const std::pair<unsigned char, bool> leads[] = {{0x40, false}, {0x80, false}, {0x81, true}, {0x9F, true},
                                                    {0xA0, false}, {0xDF, false}, {0xE0, true}, {0xEF, true},
                                                    {0xF0, false}, {0xFC, false}};
    for (auto [byte, lead] : leads) {
        EXPECT_EQ(common::IsSJISLeadByte(byte), lead) << int(byte);
        // Where char is signed these bytes arrive as negative numbers and must give the same
        // answer.
        EXPECT_EQ(common::IsSJISLeadByte(static_cast<char>(byte)), lead) << int(byte);
    }
    // The 0x41 after 0x83 is half of a character, not a capital A, and must stay.
    EXPECT_EQ(common::ToLower("ABC\x83\x41Z"), "abc\x83\x41z");
    EXPECT_EQ(common::ToLower("Data\\Image.PNG"), "data\\image.png");
}

TEST(StringWrapperTest, CarriesTextThroughTheInterface)
{
    common::CStringWrapper wrapper;
    IString& text = wrapper;
    EXPECT_STREQ(text.GetText(), "");
    text.SetText("セーブ"_sj);
    EXPECT_EQ(wrapper.GetString(), "セーブ"_sj);
    // Null is accepted and stored as empty text.
    text.SetText(nullptr);
    EXPECT_STREQ(text.GetText(), "");
}

}  // namespace
