
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "base/sjis_literal.h"
#include "platform/codepage.h"
#include "support/text_bytes.h"

namespace {

using testsupport::ByteString;

// The literal is an array of its Shift_JIS bytes, usable wherever a literal is.
constexpr auto& kMessage = "【 %s 】の読み込みに失敗しました"_sj;
static_assert(sizeof("日本"_sj) == 5);
static_assert(sizeof("abc"_sj) == 4);
static_assert(std::size(kMessage) == 33);

TEST(SjisLiteralTest, TurnsUtf8SourceTextIntoShiftJisBytes)
{
    struct Case {
        std::string literal;
        std::string bytes;
    };
    const Case cases[] = {
        {"日本"_sj, ByteString({0x93, 0xFA, 0x96, 0x7B})},
        {"abc"_sj, "abc"},
        {""_sj, ""},
        // Half-width katakana take one byte, full-width forms two.
        {"ｱｲ"_sj, ByteString({0xB1, 0xB2})},
        {"Ａ１"_sj, ByteString({0x82, 0x60, 0x82, 0x50})},
        // Escapes and ASCII around Japanese text pass unchanged.
        {"【\t%s\n】"_sj, ByteString({0x81, 0x79, '\t', '%', 's', '\n', 0x81, 0x7A})},
        // Adjacent literals join before converting.
        {"セーブ"_sj
         "ファイル"_sj,
         "セーブファイル"_sj},
        // Both wave dashes become the one code Shift_JIS has for them.
        {"〜"_sj, ByteString({0x81, 0x60})},
        {"～"_sj, ByteString({0x81, 0x60})},
        // NEC special characters.
        {"①Ⅰ"_sj, ByteString({0x87, 0x40, 0x87, 0x54})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.literal, c.bytes);
    }
    EXPECT_EQ(std::string(kMessage).size(), 32u);
}

// The compile-time table and the engine's run-time converter must agree, or a
// message written in the source would differ from the same text read from data.
TEST(SjisLiteralTest, TableAgreesWithTheRunTimeConverter)
{
    int roundTrips = 0;
    for (int i = 0; i < sjis::detail::kLiteralPairCount; ++i) {
        const uint16_t character = sjis::detail::kLiteralCharacters[i];
        const uint16_t code = sjis::detail::kLiteralCodes[i];
        if (i > 0) {
            ASSERT_LT(sjis::detail::kLiteralCharacters[i - 1], character) << "table not ascending at " << i;
        }
        std::string sjisText;
        if (code < 0x100) {
            sjisText.push_back(static_cast<char>(code));
        } else {
            sjisText.push_back(static_cast<char>(code >> 8));
            sjisText.push_back(static_cast<char>(code & 0xFF));
        }
        std::u16string utf16;
        if (!platform::SjisToUtf16(sjisText, utf16)) {
            continue;  // a code the engine leaves out (user-defined, IBM duplicates)
        }
        ASSERT_EQ(utf16.size(), 1u) << std::hex << code;
        if (utf16[0] == character) {
            ++roundTrips;
        } else {
            // A second character for a code that already has one (the wave dash
            // and kin): the run-time converter must encode it the same way.
            std::string back;
            platform::Utf16ToSjis(std::u16string(1, static_cast<char16_t>(character)), back);
            EXPECT_TRUE(back == sjisText || back == "*") << std::hex << character;
        }
    }
    EXPECT_GT(roundTrips, 7000);
}

}  // namespace
