/*
 * Tests the text a dump is made of: string values escaped so that they can stand between quotes in
 * definition text, and prefixed lines appended to a caller's string.
 */
#include "parts/controls/dump_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/sjis_literal.h"

namespace partsengine {
namespace {

TEST(DumpText, EscapingKeepsValuesReadableAsDefinitionText)
{
    struct SCase {
        std::string text;
        std::string escaped;
    };
    const SCase cases[] = {
        {"a\"b", "a\\\"b"},
        {"one\ntwo", "one\\ntwo"},
        {"c:\\x", "c:\\\\x"},
        {"\\\"\n", "\\\\\\\"\\n"},
        {"\r", "\r"},
        // 表 is 0x95 0x5C: its second byte is the backslash code and stays alone.
        {"表"_sj, "表"_sj},
        {"表\""_sj, "表\\\""_sj},
        {"", ""},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(EscapeEXString(c.text), c.escaped) << c.text;
    }
}

TEST(DumpText, LinesCarryThePrefixAndEndInCarriageReturnLineFeed)
{
    std::string out = "head\r\n";
    CDumpText dump("*\t", out);
    dump.AddLine("キー = 1"_sj);
    // Nested lengthens the prefix by one more "*\t" and writes to the same string, after what is
    // already there.
    dump.Nested().AddLine("x");
    EXPECT_EQ(out, "head\r\n*\tキー = 1\r\n*\t*\tx\r\n"_sj);
}

}  // namespace
}  // namespace partsengine
