/*
 * Checks the CP932 tables and the converters built on them in two ways. A sweep over the table's
 * code ranges compares the forward and reverse tables with the C library's iconv, reading them
 * directly rather than through the string converters. Hand-written cases then cover what the sweep
 * cannot: whole strings, malformed input, and typed text, which accepts characters the exact table
 * refuses.
 */
#include "platform/codepage.h"
#include "base/sjis_literal.h"
#include "support/text_bytes.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <vector>

namespace {

using testsupport::ByteString;
using testsupport::U8;

// One whole conversion through the C library; nullopt-like empty result and
// false when it refuses.
class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (Valid()) {
            iconv_close(handle_);
        }
    }
    // iconv_open reports failure as -1 cast to the handle type, not as null, and such a handle
    // must not reach iconv_close.
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    bool Convert(const std::string& in, std::string& out)
    {
        // Null arguments put the handle back in its initial state. One handle serves the whole
        // sweep, so nothing may carry over from the conversion before.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        // Room for one character, the only use made of it here. Longer output makes iconv fail,
        // which returns false and leaves out untouched.
        char buffer[16];
        char* src = input.data();
        size_t srcLeft = input.size();
        char* dst = buffer;
        size_t dstLeft = sizeof(buffer);
        if (iconv(handle_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) {
            return false;
        }
        out.assign(buffer, sizeof(buffer) - dstLeft);
        return true;
    }

private:
    iconv_t handle_;
};

std::string CodeBytes(uint16_t code)
{
    // Two-byte codes go lead byte first: 0x8160 gives 0x81, 0x60, while 0x41 stays one byte.
    return code < 256 ? ByteString({code}) : ByteString({code >> 8, code & 0xFF});
}

std::string Entry(int ordinal)
{
    const uint8_t* e = platform::cp932::kForward[ordinal];
    std::string s;
    // Entries shorter than three bytes are padded with zeros, so the first zero ends the text.
    for (int k = 0; k < 3 && e[k] != 0; ++k) {
        s += static_cast<char>(e[k]);
    }
    return s;
}

uint16_t ReverseLookup(const std::string& utf8)
{
    const auto* b = reinterpret_cast<const uint8_t*>(utf8.data());
    // The UTF-8 length picks the lookup. A single byte is its own code and uses no table; 0 stands
    // for no code.
    switch (utf8.size()) {
        case 1:
            return b[0];
        case 2:
            return platform::Utf8TwoByteToSjisCode(b[0], b[1]);
        case 3:
            return platform::Utf8ThreeByteToSjisCode(b[0], b[1], b[2]);
        default:
            return 0;
    }
}

TEST(CodepageTableTest, EveryCodeAgreesWithTheCLibraryBothWays)
{
    Iconv toUtf8("UTF-8", "CP932");
    Iconv toSjis("CP932", "UTF-8");
    ASSERT_TRUE(toUtf8.Valid() && toSjis.Valid());

    // Runs on across the ranges without a reset, so the first code of the second range has the
    // length of the first range as its ordinal.
    int ordinal = 0;
    int multiByteEntries = 0;
    std::set<std::string> characters;
    for (const platform::cp932::CodeRange& r : platform::cp932::kRanges) {
        // The counter is wider than a code, so a range ending at 0xFFFF would still end the loop
        // instead of wrapping to 0.
        for (uint32_t code = r.first; code <= r.last; ++code, ++ordinal) {
            // Must come before Entry, which indexes the forward table with no check of its own.
            ASSERT_LT(ordinal, platform::cp932::kCodeCount);
            SCOPED_TRACE(testing::Message() << std::hex << code);
            ASSERT_EQ(platform::SjisCodeOrdinal(static_cast<uint16_t>(code)), ordinal);
            std::string expected;
            ASSERT_TRUE(toUtf8.Convert(CodeBytes(static_cast<uint16_t>(code)), expected));
            std::string entry = Entry(ordinal);
            ASSERT_EQ(entry, expected);
            std::string back;
            ASSERT_TRUE(toSjis.Convert(entry, back));
            ASSERT_EQ(back, CodeBytes(static_cast<uint16_t>(code)));
            ASSERT_EQ(ReverseLookup(entry), code);
            characters.insert(entry);
            // Counts by UTF-8 length, not code length: a half-width katakana is one byte in
            // Shift-JIS but three in UTF-8, so it counts.
            multiByteEntries += entry.size() > 1;
        }
    }
    EXPECT_EQ(ordinal, platform::cp932::kCodeCount);
    // Equal sizes mean no two codes share a character, without which the reverse lookup could not
    // be exact.
    EXPECT_EQ(characters.size(), static_cast<size_t>(platform::cp932::kCodeCount));

    // The reverse pages hold the inverse of the forward table and nothing else.
    int mapped = 0;
    for (const auto& page : platform::cp932::kPages) {
        for (uint16_t code : page) {
            mapped += code != 0;
        }
    }
    // The sweep found every multi-byte entry through the pages, and the characters are distinct,
    // so equal counts leave no room for a stray cell.
    EXPECT_EQ(mapped, multiByteEntries);
}

TEST(CodepageTableTest, LeftOutCodesHaveNoOrdinal)
{
    // Some of these are second codes for a character kept elsewhere: CP932 gives 0x8790 the same
    // character as 0x81E0. Others are lone lead bytes or lie outside the assigned codes.
    for (uint16_t code : {0x1F, 0x7F, 0x80, 0xA0, 0xE0, 0x817F, 0x8790, 0x8791, 0x879C, 0xED40, 0xEEEC,
                          0xF040, 0xFA4A, 0xFA54, 0xFA58, 0xFC4C, 0xFFFF}) {
        EXPECT_EQ(platform::SjisCodeOrdinal(code), -1) << std::hex << code;
    }
}

TEST(CodepageConvertTest, SjisToUtf8AndBack)
{
    // The first kanji is 0x95 0x5C in Shift-JIS, so its second byte equals a backslash and must
    // not be read as one.
    const std::string sjis = "A\t表示ｶﾅ\\~"_sj;
    const std::string utf8 = U8(u8"A\t表示ｶﾅ\\~");
    std::string out;
    EXPECT_TRUE(platform::SjisToUtf8(sjis, out));
    EXPECT_EQ(out, utf8);
    // out still holds the previous result, so this also requires the converter to replace it, not
    // append.
    EXPECT_TRUE(platform::Utf8ToSjis(utf8, out));
    EXPECT_EQ(out, sjis);

    std::u16string wide;
    EXPECT_TRUE(platform::SjisToUtf16(sjis, wide));
    EXPECT_EQ(wide, u"A\t表示ｶﾅ\\~");
    EXPECT_TRUE(platform::Utf16ToSjis(wide, out));
    EXPECT_EQ(out, sjis);
}

TEST(CodepageConvertTest, EachBadCharacterBecomesOneStar)
{
    struct Case {
        std::string utf8;
        std::string sjis;
    };
    const Case toSjis[] = {
        {U8(u8"a😀b"), "a*b"},                              // beyond the BMP: one star, not garbage
        {ByteString({'a', 0xC2, 0xA5, 'b'}), "a*b"},       // no code
        {ByteString({'a', 0xE3, 0x81, 'b'}), "a*b"},       // cut short
        {ByteString({0xC0, 0xAF}), "*"},                   // overlong
        {ByteString({0xED, 0xA0, 0x80}), "*"},             // encoded surrogate
        {ByteString({0x80, 0x80, 0x80, 'Z'}), "*Z"},       // stray continuation bytes
        {std::string("x\0y", 3), std::string("x\0y", 3)},  // control bytes pass
    };
    for (const Case& c : toSjis) {
        std::string out;
        // The return value is true only if nothing was replaced. No input here contains a real
        // star, so a star in the expected text means false.
        EXPECT_EQ(platform::Utf8ToSjis(c.utf8, out), c.sjis.find('*') == std::string::npos);
        EXPECT_EQ(out, c.sjis);
    }

    // Here the first field is the expected output and the second the input. A well-formed pair
    // without a character, 0xF0 0x40, costs one star for both bytes.
    const Case toUtf8[] = {
        {"*\n", ByteString({0x82, '\n'})},  // a lead byte does not swallow a line break
        {"*", ByteString({0xF0, 0x40})},
        {"**", ByteString({0x80, 0xFD})},
        {"a*", ByteString({'a', 0x81})},
    };
    for (const Case& c : toUtf8) {
        std::string out;
        EXPECT_FALSE(platform::SjisToUtf8(c.sjis, out));
        EXPECT_EQ(out, c.utf8);
    }

    std::string out;
    // The literal is split because b is a hex digit and would join the escape before it. The
    // surrogate pair gives one star, the lone low surrogate another.
    EXPECT_FALSE(
        platform::Utf16ToSjis(u"a\xD83D\xDE00"
                              u"b\xDC00",
                              out));
    EXPECT_EQ(out, "a*b*");
}

}  // namespace

namespace {

// Typed and pasted text takes the JIS forms Linux input methods type to the
// codes a player means; names and stored text keep the exact table, so the
// same characters stay unmapped there and the codes read back unchanged.
TEST(CodepageTypedTextTest, JisFormsBecomeTheCodesAPlayerMeans)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::string typed;
    };
    const Case cases[] = {
        {"wave dash", U8(u8"〜"), "\x81\x60"},
        {"minus sign", U8(u8"−"), "\x81\x7C"},
        {"double vertical line", U8(u8"‖"), "\x81\x61"},
        {"em dash", U8(u8"—"), "\x81\x5C"},
        {"cent sign", U8(u8"¢"), "\x81\x91"},
        {"pound sign", U8(u8"£"), "\x81\x92"},
        {"not sign", U8(u8"¬"), "\x81\xCA"},
        {"broken bar", U8(u8"¦"), "\xFA\x55"},
        {"yen sign", U8(u8"¥"), "\\"},
        {"overline", U8(u8"‾"), "~"},
        {"in a sentence", U8(u8"1〜3−2"),
         "1\x81\x60"
         "3\x81\x7C"
         "2"},
        // The table's own characters are untouched.
        {"full-width tilde", U8(u8"～"), "\x81\x60"},
        {"full-width minus", U8(u8"－"), "\x81\x7C"},
        {"kana and kanji", U8(u8"日本ア"), "\x93\xFA\x96\x7B\x83\x41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string typed;
        // A substituted form counts as converted, so the result is true and no star appears.
        EXPECT_TRUE(platform::TypedUtf8ToSjis(c.utf8, typed));
        EXPECT_EQ(typed, c.typed);
    }
    // Outside typed text the JIS forms have no code, and the codes still read
    // back as the table's characters.
    for (const platform::cp932::TypedExtra& extra : platform::cp932::kTypedExtras) {
        SCOPED_TRACE(extra.character);
        std::u16string one(1, static_cast<char16_t>(extra.character));
        std::string sjis;
        EXPECT_FALSE(platform::Utf16ToSjis(one, sjis));
        // Codes up to 0xFF become a single byte, as with the yen sign's 0x5C.
        std::string code = extra.code > 0xFF ? std::string{static_cast<char>(extra.code >> 8),
                                                           static_cast<char>(extra.code & 0xFF)}
                                             : std::string(1, static_cast<char>(extra.code));
        std::u16string back;
        EXPECT_TRUE(platform::SjisToUtf16(code, back));
        // The mapping is one way: the wave dash is typed as 0x8160, which reads back as the
        // full-width tilde.
        EXPECT_NE(back, one);
    }
    std::string typed;
    // Typed text still gives a star and false for a character that has neither a table code nor a
    // typed form.
    EXPECT_FALSE(platform::TypedUtf8ToSjis(U8(u8"a😀b"), typed));
    EXPECT_EQ(typed, "a*b");
}

}  // namespace
