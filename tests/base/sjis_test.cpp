/*
 * Pins down the conversion between Shift_JIS and UTF-8, from the single code lookups to whole
 * texts. A text that converts completely answers true; one with unconvertible parts answers false
 * but still delivers the rest, with stars in the gaps. The tables record exactly how many bytes a
 * star swallows, which decides where the following text resumes.
 */
#include "base/sjis.h"
#include "base/sjis_literal.h"
#include "support/text_bytes.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ByteString;
using testsupport::U8;

// Indices run without gaps over the valid codes: 0x20 to 0x7E give 0 to 94, 0xA1 to 0xDF give 95
// to 157, and two-byte codes start at 158. A first byte of 0 means a one-byte code, and -1 means
// there is no such code.
TEST(SjisTest, CodeIndexFollowsTheRanges)
{
    EXPECT_EQ(common::SJISCodeIndex(0, 0x20), 0);
    EXPECT_EQ(common::SJISCodeIndex(0, 0x7E), 94);
    EXPECT_EQ(common::SJISCodeIndex(0, 0xA1), 95);
    EXPECT_EQ(common::SJISCodeIndex(0, 0xDF), 157);
    EXPECT_EQ(common::SJISCodeIndex(0x81, 0x40), 158);
    EXPECT_EQ(common::SJISCodeIndex(0xFC, 0x4B), 7483);
    EXPECT_EQ(common::SJISCodeIndex(0, 0x1F), -1);
    EXPECT_EQ(common::SJISCodeIndex(0x81, 0x7F), -1);
    EXPECT_EQ(common::SJISCodeIndex(0x87, 0x90), -1);
    EXPECT_EQ(common::SJISCodeIndex(0xF0, 0x40), -1);
    EXPECT_EQ(common::SJISCodeIndex(0xFC, 0x4C), -1);
}

TEST(SjisTest, ConvertsBothWays)
{
    struct Case {
        std::string sjis;
        std::string utf8;
    };
    const Case cases[] = {
        {"ABC", "ABC"},
        {"\t\r\n", "\t\r\n"},
        {ByteString({0xB1}), ByteString({0xEF, 0xBD, 0xB1})},
        {ByteString({0x81, 0xE0}), ByteString({0xE2, 0x89, 0x92})},
        {ByteString({0x81, 0x8F}), ByteString({0xEF, 0xBF, 0xA5})},
        {"日本語のテキスト"_sj, U8(u8"日本語のテキスト")},
        {"表\\ｱ"_sj, U8(u8"表\\ｱ")},
    };
    for (const Case& c : cases) {
        // The old content shows that the result replaces the text instead of being appended to it.
        std::string out = "junk";
        EXPECT_TRUE(common::SJISToUTF8(out, c.sjis));
        EXPECT_EQ(out, c.utf8);
        out = "junk";
        EXPECT_TRUE(common::UTF8ToSJIS(out, c.utf8));
        EXPECT_EQ(out, c.sjis);
    }
    std::string out = "junk";
    EXPECT_TRUE(common::SJISToUTF8(out, ""));
    EXPECT_EQ(out, "");
}

TEST(SjisTest, UnconvertibleShiftJisBecomesAStar)
{
    struct Case {
        std::string sjis;
        std::string utf8;
    };
    // A bad lead byte takes its partner with it: in 0x80 'A' 'B' the 'A' disappears and only 'B'
    // survives. The last case shows that conversion picks up again at the next pair, here the
    // full-width space.
    const Case cases[] = {
        {ByteString({'A', 0x82}), "A*"},        // lone lead byte at the end
        {ByteString({0x87, 0x90, 'B'}), "*B"},  // the second code of a duplicate
        {ByteString({0xF0, 0x40}), "*"},        // user-defined area
        {ByteString({0x80, 'A', 'B'}), "*B"},   // 0x80 starts a pair
        {ByteString({0x7F, 0x41}), "*"},        // so does 0x7F
        {ByteString({0xED, 0x40, 0x81, 0x40}), "*\xE3\x80\x80"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_FALSE(common::SJISToUTF8(out, c.sjis));
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(SjisTest, UnconvertibleUtf8BecomesAStar)
{
    struct Case {
        std::string utf8;
        std::string sjis;
    };
    // The number of stars depends on how the bytes are grouped. Three stray continuation bytes
    // form one group and give one star, while 0xE3 0x81, cut short by the end of the text, gives
    // two.
    const Case cases[] = {
        {ByteString({0xC2, 0xA5}), "*"},  // the Latin-1 yen sign has no code
        {ByteString({0xC2, 0xA2}), "*"},
        {ByteString({0xC2}), "*"},
        {ByteString({0xE3, 0x81}), "**"},
        // A four-byte character: three bytes make one group, the fourth
        // starts another with the next two.
        {ByteString({0xF0, 0x9F, 0x98, 0x80, 'A', 'B'}), "**"},
        {ByteString({0x80, 0x80, 0x80, 'Z'}), "*Z"},
        {ByteString({0xC4, 0x80}), "**"},  // 0xC4 has no page: a short three-byte group
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_FALSE(common::UTF8ToSJIS(out, c.utf8));
        EXPECT_EQ(out, c.sjis);
    }
}

// The length of the std::string does not decide the end: "ab\0cd" has 5 bytes but converts as
// "ab", and the result is still true.
TEST(SjisTest, TextEndsAtTheFirstZeroByte)
{
    std::string out;
    EXPECT_TRUE(common::SJISToUTF8(out, std::string("ab\0cd", 5)));
    EXPECT_EQ(out, "ab");
    EXPECT_TRUE(common::UTF8ToSJIS(out, std::string("xy\0z", 4)));
    EXPECT_EQ(out, "xy");
    // A lead byte right before the zero is a lone lead byte.
    EXPECT_FALSE(common::SJISToUTF8(out, ByteString({'a', 0x82, 0, 0xA0})));
    EXPECT_EQ(out, "a*");
}

// The answer is the code as a number, with the lead byte in the high half, as in 0x8140.
// Half-width katakana give a one-byte value such as 0xB1, and 0 means there is no code.
TEST(SjisTest, PageLookups)
{
    EXPECT_EQ(common::UTF8TwoByteToSJIS(0xC3, 0x97), 0x817E);  // multiplication sign
    EXPECT_EQ(common::UTF8TwoByteToSJIS(0xC3, 0x17), 0);       // not a continuation byte
    EXPECT_EQ(common::UTF8TwoByteToSJIS(0xC4, 0x80), 0);       // no page
    EXPECT_EQ(common::UTF8ThreeByteToSJIS(0xEF, 0xBD, 0xB1), 0xB1);
    EXPECT_EQ(common::UTF8ThreeByteToSJIS(0xE3, 0x80, 0x80), 0x8140);
    EXPECT_EQ(common::UTF8ThreeByteToSJIS(0xE3, 0x80, 0x40), 0);
    EXPECT_EQ(common::UTF8ThreeByteToSJIS(0xF0, 0x9F, 0x98), 0);
}

}  // namespace
