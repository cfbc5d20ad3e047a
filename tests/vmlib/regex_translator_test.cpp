/*
 * Checks the translation of ECMAScript patterns into PCRE2 syntax, both the exact text produced
 * and the patterns refused. Tests pass a UTF-16 pattern to TranslateRegex and look at its result,
 * the output text and the error message. Narrow turns the output into plain chars for comparison
 * and printing. The later tests cover how group references are counted and how very deep or very
 * long patterns end.
 */
#include "vmlib/builtin/regex_translator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmlibtest {
namespace {

// Characters from 0x80 up become '?', so a translation that left one unescaped would not match the
// expected text, which is pure ASCII with code points spelled as \x{...}.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

TEST(RegexTranslator, SpellsOutWhatPcre2ReadsDifferently)
{
    struct Row {
        std::u16string pattern;
        std::string pcre2;
    };
    const std::string space =
        "[\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{180e}\\x{2000}-\\x{200a}\\x{2028}-\\x{2029}"
        "\\x{202f}\\x{205f}\\x{3000}\\x{feff}]";
    // Negated sets are written as the ranges around them: [^a-c] becomes 0 to 0x60, the code just
    // below 'a', then 'd' to 0xffff. Braces that form no quantifier turn into literals, as in
    // a{,2}, where only the digit stays plain.
    for (const Row& row : std::vector<Row>{
             {u"ab1", "ab1"},
             {u"a.b", "a[\\x{0}-\\x{9}\\x{b}-\\x{c}\\x{e}-\\x{2027}\\x{202a}-\\x{ffff}]b"},
             {u"\\v\\0\\x41\\u3042\\cJ", "\\x{b}\\x{0}A\\x{3042}\\x{a}"},
             {u"\\s", space},
             {u"\\d+?\\W", "[0-9]+?[\\x{0}-\\x{2f}\\x{3a}-\\x{40}\\x{5b}-\\x{5e}\\x{60}\\x{7b}-\\x{ffff}]"},
             {u"(a)\\1", "(a)\\g{1}"},
             {u"[]", "[^\\x{0}-\\x{ffff}]"},
             {u"[^]", "[\\x{0}-\\x{ffff}]"},
             {u"[^a-c]", "[\\x{0}-\\x{60}d-\\x{ffff}]"},
             {u"[\\b-]", "[\\x{8}\\x{2d}]"},
             {u"(?:x){2,}(?=y)(?!z)", "(?:x){2,}(?=y)(?!z)"},
             {u"x{3}y{1,4}", "x{3}y{1,4}"},
             {u"]}{", "\\x{5d}\\x{7d}\\x{7b}"},
             {u"a{,2}", "a\\x{7b}\\x{2c}2\\x{7d}"},
             {u"^$|\\b\\B", "^$|\\b\\B"},
             {u"\\(\\.", "\\x{28}\\x{2e}"},
         }) {
        std::u16string out;
        std::string error;
        ASSERT_TRUE(vmlib::TranslateRegex(row.pattern, out, error)) << Narrow(row.pattern) << ": " << error;
        EXPECT_EQ(Narrow(out), row.pcre2) << Narrow(row.pattern);
    }
}

TEST(RegexTranslator, TenGroupsDecideWhatBackslashTenIs)
{
    std::u16string out;
    std::string error;
    EXPECT_TRUE(vmlib::TranslateRegex(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", out, error));
    // The braces keep the number apart from whatever follows it in the pattern.
    EXPECT_NE(Narrow(out).find("\\g{10}"), std::string::npos);
    // Nine groups: ECMAScript reads 10 whole and finds no such group.
    EXPECT_FALSE(vmlib::TranslateRegex(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)\\10", out, error));
    EXPECT_EQ(error, "reference to non-existent subpattern");
    // A group opened later still counts, and (?: does not.
    EXPECT_TRUE(vmlib::TranslateRegex(u"\\1(a)", out, error));
    EXPECT_FALSE(vmlib::TranslateRegex(u"(?:a)\\1", out, error));
}

TEST(RegexTranslator, RefusesWhatTheGrammarRefuses)
{
    for (const std::u16string& pattern : std::vector<std::u16string>{
             u"(?i)a",  u"(?>a)",   u"(?<n>a)", u"(*FAIL)", u"\\A",   u"\\Q.\\E", u"\\z",     u"\\$",
             u"a++",    u"a*+",     u"a**",     u"*a",      u"+",     u"{1}",     u"a|?",     u"(?=a)*",
             u"\\b+",   u"^*",      u"(",       u"(a",      u")",     u"a)",      u"[a",      u"\\",
             u"\\x4",   u"\\u12G4", u"\\c1",    u"\\01",    u"[\\1]", u"[a-\\d]", u"[\\w-z]", u"[z-a]",
             u"a{2,1}", u"\\g{1}",  u"\\p{L}",  u"\\K"}) {
        // Starts non-empty so that the check below proves a refusal clears the output.
        std::u16string out = u"left over";
        std::string error;
        EXPECT_FALSE(vmlib::TranslateRegex(pattern, out, error)) << Narrow(pattern) << " -> " << Narrow(out);
        EXPECT_FALSE(error.empty()) << Narrow(pattern);
        EXPECT_TRUE(out.empty());
    }
}

TEST(RegexTranslator, DeepNestingIsReadWithoutRecursion)
{
    // The translator itself takes any depth; PCRE2's nesting limit refuses it later.
    const std::u16string deep = std::u16string(100000, u'(') + std::u16string(100000, u')');
    std::u16string out;
    std::string error;
    EXPECT_TRUE(vmlib::TranslateRegex(deep, out, error));
    // The same depth without the closing half must fail with a message, not merely run out of
    // input.
    EXPECT_FALSE(vmlib::TranslateRegex(std::u16string(100000, u'('), out, error));
    EXPECT_EQ(error, "missing closing parenthesis");
    // A pattern that would grow past PCRE2's length limit stops early.
    std::u16string wide;
    // One \s grows from 2 characters to 107, so 20000 of them would take 40000 characters to over
    // two million.
    for (int i = 0; i < 20000; ++i) {
        wide += u"\\s";
    }
    EXPECT_FALSE(vmlib::TranslateRegex(wide, out, error));
    EXPECT_EQ(error, "pattern string is longer than the limit set by the application");
}

}  // namespace
}  // namespace vmlibtest
