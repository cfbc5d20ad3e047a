/*
 * Pins down how one value is written into a script format string. A call fills the first
 * conversion it can use and leaves the later ones as text, so a format with several values is
 * filled by feeding each result into the next call. Integer output is checked in three ways:
 * against fixed strings, against the C library's printf, and by comparing the short path for
 * common specs with the general one. A spec that cannot be honoured stays in the text as written.
 */
#include "vm/value_text.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ryn3vm::FormatStringModulus;
using ryn3vm::StringModulusFloat;
using ryn3vm::StringModulusInt;
using ryn3vm::ToFullWidth;

TEST(ValueText, FullWidthFormsOfNumberCharacters)
{
    // Digits, minus, point and space each become a two-byte Shift-JIS character, '1' turning into
    // 82 50. Plus signs and letters pass through unchanged.
    EXPECT_EQ(ToFullWidth("-1.5 09"), "\x81\x7C\x82\x50\x81\x44\x82\x54\x81\x40\x82\x4F\x82\x58");
    EXPECT_EQ(ToFullWidth("+ff"), "+ff");
}

TEST(ValueText, IntSpecs)
{
    struct Row {
        const char* format;
        std::int32_t value;
        std::string expected;
    };
    // The second row takes the first row's result as its format. A star uses up the value as a
    // width or precision and keeps the conversion for the next call: "%*d" with 7 gives "%7d".
    // "%%" shrinks to one sign before the conversion but stays doubled after it. For "%c" a
    // negative value gives its low byte, so -191 is 65, 'A'; 0x4100 is 'A' and then a NUL, which
    // ends the inserted text.
    const Row rows[] = {
        {"a%db%dc", 1, "a1b%dc"},
        {"a1b%dc", 2, "a1b2c"},
        {"%%d", 5, "%d"},
        {"100%%", 1, "100%"},
        {"%d%%", 1, "1%%"},
        {"%+d", 5, "+5"},
        {"%x", 255, "ff"},
        {"%X", -1, "FFFFFFFF"},
        {"%05D", 42, ToFullWidth("00042")},
        {"%*d", 7, "%7d"},
        {"%0*d|%d", 7, "%07d|%d"},
        {"%.*d", 3, "%.3d"},
        {"%b", 0, "false"},
        {"%-5b!", -1, "true!"},
        {"%c", 0x82A0, "\x82\xA0"},
        {"%c", 65, "A"},
        {"%c", -191, "A"},
        {"%c", -1, "\xFF"},
        {"x%cy", 0, "xy"},
        {"%c.", 0x4100, "A."},
        {"%q%d", 1, "%q1"},
        {"%", 1, "%"},
        {"あ%dい"_sj, 3, "あ3い"_sj},
        {"ab\x82", 1, "ab"},
        {"%d\x82", 1, "1\x82"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StringModulusInt(row.format, row.value), row.expected) << row.format;
    }
}

TEST(ValueText, IntegerSpecsMatchPrintf)
{
    // Every spec SkipFormatSpec lets through for d, x and X, short and past the
    // widths formatted without printf, against printf itself.
    // Decimal digits are written in pairs: every count of digits, and values at the
    // boundaries of one and two digits.
    const std::int32_t values[] = {0,       1,        -1,        9,           10,        42,
                                   -42,     99,       100,       255,         12345,     -12345,
                                   1000000, 98765432, 123456789, -1000000000, INT32_MIN, INT32_MAX};
    // 1,512 specs, each with 18 values. 64 and 65 sit on both sides of the limit up to which
    // widths and precisions are formatted without printf.
    for (const char* sign : {"", "+", "-"}) {
        for (const char* zeros : {"", "0", "00"}) {
            for (const char* width : {"", "1", "7", "12", "64", "65"}) {
                for (const char* precision : {"", ".", ".0", ".1", ".5", ".64", ".65"}) {
                    for (const char conversion : {'d', 'x', 'X', 'D'}) {
                        const std::string spec = std::string("%") + sign + zeros + width + precision;
                        // printf has no 'D', so the expected text is made with 'd' and widened
                        // afterwards, padding included.
                        const std::string printfFormat = spec + (conversion == 'D' ? 'd' : conversion);
                        for (const std::int32_t value : values) {
                            // Room enough: the longest result is 65 digits or columns, a sign and
                            // the NUL.
                            char expected[256];
                            if (conversion == 'x' || conversion == 'X') {
                                std::snprintf(expected, sizeof expected, printfFormat.c_str(),
                                              static_cast<unsigned>(value));
                            } else {
                                std::snprintf(expected, sizeof expected, printfFormat.c_str(), value);
                            }
                            const std::string text = conversion == 'D' ? ToFullWidth(expected) : expected;
                            // The brackets show that the text on both sides of the spec survives.
                            ASSERT_EQ(StringModulusInt("<" + spec + conversion + ">", value),
                                      "<" + text + ">")
                                << spec << conversion << " " << value;
                        }
                    }
                }
            }
        }
    }
}

TEST(ValueText, CommonIntConversionsAgreeWithTheGeneralReading)
{
    // The short way for "%d", "%05d", "%-4d" and the like must give what the general
    // reading of the format gives, byte for byte, for the formats it takes and for
    // those it must hand on: other flags, long widths, precisions, stars, other
    // letters, double-byte and NUL bytes around the conversion.
    std::vector<std::string> heads;
    for (const char* flag : {"", "+", "-", " ", "#", "+-", "-+", "0-"}) {
        for (const char* zeros : {"", "0", "00"}) {
            // -1 stands for no width at all, which differs from a written 0.
            for (int width = -1; width <= 12; ++width) {
                const std::string digits = width < 0 ? "" : std::to_string(width);
                heads.push_back(std::string("%") + flag + zeros + digits);
            }
            for (const char* tail : {"99", "100", "123", ".3", ".", "*", "0*"}) {
                heads.push_back(std::string("%") + flag + zeros + tail);
            }
        }
    }
    // Text placed before and after the spec. The frames with a NUL give their length of 3, because
    // a plain literal would end at the NUL and never test it.
    const std::string frames[][2] = {
        {"", ""},
        {"<", ">"},
        {"HP ", "/999"},
        {"%%", "%%"},
        {"", "%d"},
        {"a\x7F", "b"},
        {"\x82\xA0", ""},
        {"\xA0", ""},
        {"", "\x82\xA0z"},
        {"", std::string("x\0y", 3)},
        {std::string("x\0y", 3), ""},
    };
    // Each count of digits at both of its ends.
    std::vector<std::int32_t> values = {0, INT32_MIN, INT32_MAX, -INT32_MAX};
    // For 10 this adds 9, 10, -9 and -10. The counter is 64 bits wide because the last step goes
    // to 10,000,000,000, past the range of an int32.
    for (std::int64_t power = 10; power <= 1000000000; power *= 10) {
        for (const std::int64_t value : {power - 1, power, -power + 1, -power}) {
            values.push_back(static_cast<std::int32_t>(value));
        }
    }
    values.insert(values.end(), {1, -1, 42, -42, 12345});
    for (const std::string& head : heads) {
        for (const char conversion : {'d', 'D', 'x', 'X', 'b', 'c', 'q'}) {
            for (const auto& frame : frames) {
                const std::string format = frame[0] + head + conversion + frame[1];
                for (const std::int32_t value : values) {
                    // Appended after text of its own, a NUL in it: only what is added ends at a NUL.
                    std::string general("ab\0c", 4);
                    // Copied before anything is appended, so both ways start from the same four
                    // bytes.
                    std::string common = general;
                    ryn3vm::AppendStringModulusIntGeneral(general, format, value);
                    ryn3vm::AppendStringModulusInt(common, format, value);
                    ASSERT_EQ(common, general) << format << " " << value;
                }
            }
        }
    }
    // Agreement alone would also hold if both ways were wrong in the same manner, so some results
    // are fixed here. Zeros go after the sign and count towards the width: INT32_MIN has 11
    // characters, so "%012d" adds a single zero.
    EXPECT_EQ(StringModulusInt("%05d", 42), "00042");
    EXPECT_EQ(StringModulusInt("%+05d", 42), "+0042");
    EXPECT_EQ(StringModulusInt("%05d", -42), "-0042");
    EXPECT_EQ(StringModulusInt("[%-5d]", -42), "[-42  ]");
    EXPECT_EQ(StringModulusInt("[%+4d]", 0), "[  +0]");
    EXPECT_EQ(StringModulusInt("%012d", INT32_MIN), "-02147483648");
    // The format is six bytes long with a NUL inside; the output ends there and the '?' is not
    // copied.
    EXPECT_EQ(StringModulusInt(std::string("%3d!\0?", 6), 5), "  5!");
}

TEST(ValueText, FloatSpecs)
{
    struct Row {
        const char* format;
        float value;
        std::string expected;
    };
    // Unlike an integer, a float cannot fill a star, and "%d" is no conversion for it; both stay
    // as they are.
    const Row rows[] = {
        {"%5.2f", 3.14159f, " 3.14"}, {"%f", 1.5f, "1.500000"}, {"%F", -1.5f, ToFullWidth("-1.500000")},
        {"%*.*f!", 2.0f, "%*.*f!"},   {"%d", 2.0f, "%d"},       {"%f and %f", 0.5f, "0.500000 and %f"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(StringModulusFloat(row.format, row.value), row.expected) << row.format;
    }
}

TEST(ValueText, StringSpecs)
{
    struct Row {
        const char* format;
        std::string value;
        std::string expected;
    };
    // A precision too large for an int is accepted here, since it can only shorten the text. A
    // star is not filled by a string.
    const Row rows[] = {
        {"[%s]", "abc", "[abc]"}, {"%5s", "ab", "   ab"},           {"%-3s|", "a", "a  |"},
        {"%.2s", "abc", "ab"},    {"%.99999999999s", "abc", "abc"}, {"%*s", "abc", "%*s"},
        {"%s%s", "1", "1%s"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FormatStringModulus(row.format, row.value), row.expected) << row.format;
    }
}

TEST(ValueText, FormattedValuesMustFitTheBuffer)
{
    // The buffer holds 12,288 bytes with the NUL.
    EXPECT_EQ(StringModulusInt("%12287d", 1).size(), 12287u);
    // One column more would need 12,289 bytes with the NUL, so the whole format comes back
    // unfilled, and so does a width that no int can hold.
    EXPECT_EQ(StringModulusInt("<%12288d>", 1), "<%12288d>");
    EXPECT_EQ(StringModulusInt("%99999999999999999999d", 1), "%99999999999999999999d");
    EXPECT_EQ(StringModulusFloat("%.20000f", 1.0f), "%.20000f");
    // 39 digits before the point, the point itself and six decimals.
    EXPECT_EQ(StringModulusFloat("%f", 3e38f).size(), 46u);

    const std::string longest(12287, 'x');
    EXPECT_EQ(FormatStringModulus("%s", longest), longest);
    // One character over the limit, and the spec is left in place; the text is not cut to fit.
    EXPECT_EQ(FormatStringModulus("(%s)", longest + "x"), "(%s)");
}

TEST(ValueText, SkipFormatSpecStopsAtTheConversion)
{
    struct Row {
        const char* format;
        std::size_t end;
    };
    for (const Row& row :
         {Row{"%-05.3d", 6}, Row{"%*d", 2}, Row{"%0*.*f", 5}, Row{"%+", 2}, Row{"%12", 3}, Row{"%.", 2}}) {
        const std::string format = row.format;
        // Scanning starts at 1, just past the '%'. The result is the index of the conversion
        // letter, 6 for "%-05.3d", or the format's length when it ends first, as in "%12".
        EXPECT_EQ(ryn3vm::SkipFormatSpec(format, format.size(), 1), row.end) << row.format;
    }
}

}  // namespace
