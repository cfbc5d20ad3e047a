/*
 * Runs the script text functions over Shift-JIS byte strings, where a character is either one byte
 * or a lead byte with its trail byte. Positions, counts and lengths passed in or returned are in
 * characters, while fill widths and string sizes are in bytes, so the expected numbers part ways
 * as soon as a double-byte character appears. Tables of rows feed one function many inputs and
 * stream part of the row into the failure message. The tests share no state, so they can run in
 * any order.
 */
#include "vmlib/builtin/string_text.h"
#include "sjis_sample_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vmlibtest {
namespace {

using namespace vmlib;

TEST(StringText, NumbersReadFullWidthDigitsAndSaturate)
{
    struct Row {
        std::string text;
        std::int32_t value;
    };
    // Leading blanks are skipped, an ASCII sign is taken and reading stops at the first character
    // that is no digit, so "12abc" gives 12. The full-width minus 0x81 0x7C is no sign here, so
    // the digit behind it is not reached and the result is 0. Values beyond 32 bits stop at the
    // limits; the lowest is written as -2147483647 - 1 because 2147483648 does not fit an int.
    for (const Row& row : std::vector<Row>{{"\x82\x50\x82\x51", 12},
                                           {"abc", 0},
                                           {"12abc", 12},
                                           {"  -42", -42},
                                           {"+7", 7},
                                           {"\x81\x7C\x82\x50", 0},
                                           {"99999999999", 2147483647},
                                           {"-99999999999", -2147483647 - 1},
                                           {"", 0}}) {
        EXPECT_EQ(TextToInt(row.text), row.value) << row.text;
    }
    // Full-width 1, full-width point and full-width 5 make 1.5; the x ends the number.
    EXPECT_FLOAT_EQ(TextToFloat("\x82\x50\x81\x44\x82\x54x"), 1.5f);
    EXPECT_FLOAT_EQ(TextToFloat(" -2.25e1"), -22.5f);
    EXPECT_FLOAT_EQ(TextToFloat("x"), 0.0f);
}

TEST(StringText, LengthsAppendAndRemove)
{
    std::string text = "ABC";
    AppendCharCode(text, 0x82A0);
    EXPECT_EQ(CharCount(text), 4);
    EXPECT_EQ(text.size(), 5u);
    struct Row {
        std::int32_t code;
        std::string appended;
    };
    // -191 is 0xFFFFFF41, and its low byte 0x41 is A. In 0x4100 the letter is the upper byte and
    // the zero below adds nothing. In 0x10041 bits 8 to 15 are zero, and nothing is appended
    // although the low byte is A.
    for (const Row& row : std::vector<Row>{{65, "A"}, {0, ""}, {-191, "A"}, {0x4100, "A"}, {0x10041, ""}}) {
        std::string t;
        AppendCharCode(t, row.code);
        EXPECT_EQ(t, row.appended) << row.code;
    }
    RemoveLastChar(text);
    EXPECT_EQ(text, "ABC");
    text = "a" + kA;
    RemoveLastChar(text);
    EXPECT_EQ(text, "a");
    text.clear();
    RemoveLastChar(text);
    EXPECT_EQ(text, "");
    // A lead byte at the end is a character of its own.
    text = "a\x82";
    EXPECT_EQ(CharCount(text), 2);
    RemoveLastChar(text);
    EXPECT_EQ(text, "a");
}

TEST(StringText, EraseSubstringAndInsertCountCharacters)
{
    const std::string three = kA + "b" + kI;
    struct Erase {
        int index;
        int count;
        std::string left;
    };
    // Index 1 is the b, although it lies at byte 2. A count past the end is cut to what is left,
    // and -1 erases everything from the index on. Index 3 equals the character count, so like a
    // negative index it erases nothing.
    for (const Erase& row : std::vector<Erase>{{1, 1, kA + kI},
                                               {1, 5, kA},
                                               {3, 1, three},
                                               {1, 2, kA},
                                               {0, 0, three},
                                               {-1, 1, three},
                                               {1, -1, kA}}) {
        std::string text = three;
        EraseChars(text, row.index, row.count);
        EXPECT_EQ(text, row.left) << row.index << "," << row.count;
    }
    struct Sub {
        int start;
        int length;
        std::string piece;
    };
    // A negative start moves to 0 and the length stays whole: {-5, 2} gives the first two
    // characters. A length of -1 gives an empty piece, unlike the count of -1 in EraseChars.
    for (const Sub& row : std::vector<Sub>{
             {1, 1, "b"}, {-5, 2, kA + "b"}, {2, 0, ""}, {3, 1, ""}, {0, -1, ""}, {2, 100, kI}}) {
        EXPECT_EQ(SubChars(three, row.start, row.length), row.piece) << row.start << "," << row.length;
    }
    // Insert positions are clamped to the text: -1 goes to the front and 100 to the end.
    EXPECT_EQ(InsertText(three, -1, "x"), "x" + three);
    EXPECT_EQ(InsertText(three, 100, "x"), three + "x");
    EXPECT_EQ(InsertText(three, 1, "x"), kA + "xb" + kI);
}

TEST(StringText, SearchesOnlyWhereCharactersStart)
{
    // 0x82 0xA0 holds 0xA0, which alone is a half-width character.
    const std::string text = "a" + kA + "\xA0" + "a";
    // The lone 0xA0 is character 2 but byte 3. Byte 2 holds 0xA0 as well, as the trail byte of kA,
    // and must not match.
    EXPECT_EQ(FindText(text, "\xA0"), 2);
    EXPECT_EQ(FindText(kA, "\xA0"), -1);
    EXPECT_EQ(FindText(text, "a"), 0);
    EXPECT_EQ(FindLastText(text, "a"), 3);
    // An empty search text is found at the first character, or at the last one by the backward
    // search. An empty text has no character to name, so both give -1.
    EXPECT_EQ(FindText(text, ""), 0);
    EXPECT_EQ(FindLastText(text, ""), 3);
    EXPECT_EQ(FindText("", ""), -1);
    EXPECT_EQ(FindLastText("", ""), -1);
    EXPECT_EQ(FindText("ab", "abc"), -1);
    EXPECT_TRUE(StartsWithText("abc", ""));
    EXPECT_TRUE(StartsWithText("abc", "ab"));
    EXPECT_FALSE(StartsWithText("ab", "abc"));
    EXPECT_TRUE(EndsWithText("abc", "bc"));
    EXPECT_FALSE(EndsWithText("bc", "abc"));
    // Ends-with compares bytes, character starts or not.
    EXPECT_TRUE(EndsWithText(kA, "\xA0"));
    // A long repetitive text with a near miss at every place ends at once.
    const std::string many(1 << 20, 'a');
    // Comparing afresh at each place would pass up to 2^14 equal letters before the b fails, at
    // nearly 2^20 places.
    EXPECT_EQ(FindText(many, std::string(1 << 14, 'a') + "b"), -1);
}

TEST(StringText, ShortAndLongSearchesKeepToCharacterStarts)
{
    // A search text of up to 32 bytes and a longer one take different searches; both
    // must pass over a match that begins on a trail byte and go on to the next.
    const std::string longWhat = "\xA0" + std::string(40, 'x');
    // The searched bytes also occur one byte in, from the trail byte of the first kA. The real
    // match follows kA and 40 letters, so it is character 41.
    const std::string longText = kA + std::string(40, 'x') + "\xA0" + std::string(40, 'x') + kA;
    const std::string shortText = kA + "x" + "\xA0" + "x" + kA + "x";
    struct Row {
        std::string text;
        std::string what;
        int first;
        int last;
    };
    // The first 42 bytes of longText are kA and 40 letters, which leaves only the trail-byte
    // occurrence, hence -1. The literal with 0xA0 and b is split because b would be read as
    // another hex digit.
    for (const Row& row : std::vector<Row>{
             {shortText, "\xA0x", 2, 2},
             {shortText, "x", 1, 5},
             {shortText, kA + "x", 0, 4},
             {longText, longWhat, 41, 41},
             {longText.substr(0, 42), longWhat, -1, -1},
             // Matches at every byte: the last is found without rescanning the text.
             {std::string(1 << 16, 'a'), std::string(40, 'a'), 0, (1 << 16) - 40},
             {std::string(1 << 16, 'a'), "aa", 0, (1 << 16) - 2},
             // Long single-byte runs before a double-byte character.
             {std::string(20, 'a') + kA + std::string(9, 'b') + "\xA0q", "\xA0q", 30, 30},
             {std::string(20, 'a') + kA + "b",
              "\xA0"
              "b",
              -1, -1},
             {std::string(20, 'a') + kA + "b", "b", 21, 21},
         }) {
        EXPECT_EQ(FindText(row.text, row.what), row.first) << row.what.size();
        EXPECT_EQ(FindLastText(row.text, row.what), row.last) << row.what.size();
    }
}

TEST(StringText, ReplaceTakesMatchesLeftToRight)
{
    // The match at 0 is used up, so the overlapping one at 1 no longer counts.
    EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceText("x" + kA + "x", "x", "yy"), "yy" + kA + "yy");
    EXPECT_EQ(ReplaceText(kA, "\xA0", "z"), kA);
    // An empty `from` would never move on; the text comes back as it is.
    EXPECT_EQ(ReplaceText("abc", "", "z"), "abc");
}

TEST(StringText, FillPadsToBytes)
{
    struct Row {
        std::string text;
        int width;
        std::int32_t code;
        bool before;
        std::string out;
    };
    // A double-byte fill goes in only whole: width 5 leaves three bytes, room for one wide space,
    // and the result stays at four bytes. A zero code ends the text where the fill would stand, so
    // filling behind keeps "ab" and filling in front leaves nothing.
    for (const Row& row : std::vector<Row>{{"ab", 5, ' ', true, "   ab"},
                                           {"ab", 5, 0x8140, true, kWideSpace + "ab"},
                                           {"ab", 6, 0x8140, false, "ab" + kWideSpace + kWideSpace},
                                           {"ab", 2, '*', true, "ab"},
                                           {"ab", -4, '*', false, "ab"},
                                           {"ab", 4, 0, false, "ab"},
                                           {"ab", 4, 0, true, ""}}) {
        EXPECT_EQ(FillText(row.text, row.width, row.code, row.before), row.out)
            << row.width << " " << row.code;
    }
    // The largest width gives a bounded text, not a 2 GiB one.
    EXPECT_EQ(FillText("ab", 0x7FFFFFFF, '*', true).size(), kMaxTextBytes);
}

TEST(StringText, CaseChangesAsciiAndFullWidthLatinOnly)
{
    // Ａ 0x8260, ａ 0x8281; 0xC1 is a half-width katakana, never a letter.
    EXPECT_EQ(LowerText("AbZ\x82\x60\x82\x79\xC1" + kA), "abz\x82\x81\x82\x9A\xC1" + kA);
    EXPECT_EQ(UpperText("aBz\x82\x81\x82\x9A\xC1" + kA), "ABZ\x82\x60\x82\x79\xC1" + kA);
    // The trail byte of a pair is never changed as a letter.
    EXPECT_EQ(LowerText("\x83\x41"), "\x83\x41");
}

TEST(StringText, TrimAndSplitBySetsOfCharacterCodes)
{
    const std::vector<std::int32_t>& defaults = DefaultTrimCodes();
    EXPECT_EQ(TrimText("\t" + kWideSpace + "\t", defaults, true, true), "");
    EXPECT_EQ(TrimText(" \na b\v" + kWideSpace, defaults, true, true), "a b");
    EXPECT_EQ(TrimText(" a ", defaults, true, false), "a ");
    EXPECT_EQ(TrimText(" a ", defaults, false, true), " a");
    // CharCodes turns kA into one two-byte code, so the trim takes both bytes together. An empty
    // set, as in the next check, trims nothing.
    EXPECT_EQ(TrimText(kA + "x" + kA, CharCodes(kA), true, true), "x");
    EXPECT_EQ(TrimText(" a ", CharCodes(""), true, true), " a ");

    using Pieces = std::vector<std::string>;
    // Empty pieces are dropped in both modes: with delimiters kept, the two neighbouring commas
    // follow each other with no empty text between them.
    EXPECT_EQ(SplitText("a,,b,", ",", false), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitText("a,,b,", ",", true), (Pieces{"a", ",", ",", "b", ","}));
    EXPECT_EQ(SplitText("a" + kA + "b", kA, true), (Pieces{"a", kA, "b"}));
    EXPECT_EQ(SplitText("a,b", "", false), (Pieces{"a,b"}));
    EXPECT_EQ(SplitText("", ",", true), Pieces{});
    // 0xA0 as a delimiter does not cut あ.
    EXPECT_EQ(SplitText(kA + "\xA0", "\xA0", false), (Pieces{kA}));
}

}  // namespace
}  // namespace vmlibtest
