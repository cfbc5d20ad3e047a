/*
 * Checks regular-expression matching, listing and replacing on Shift_JIS text, along with the
 * conversion to UTF-16 units beneath them. Several tests run a table of rows through a call and
 * compare the fields of its answer, such as failed, found and texts. Expected strings are written
 * as Shift_JIS bytes, because captures and replacements must return the original bytes even where
 * two codes stand for one character. Later tests cover long texts, units kept from one call to the
 * next, and errors that end a call.
 */
#include "vmlib/builtin/string_regex.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include "platform/codepage.h"
#include "sjis_sample_texts.h"

#include <string>
#include <vector>

namespace vmlibtest {
namespace {

using vmlib::RegexMatch;
using vmlib::RegexMatchAll;
using vmlib::RegexReplace;
using Texts = std::vector<std::string>;

TEST(StringRegex, SearchAndWholeMatch)
{
    // The two flags are the answers expected for one pattern, first when it may match anywhere and
    // then when it must cover the whole text.
    struct Row {
        std::string text;
        std::string pattern;
        bool search;
        bool whole;
    };
    // For "a|ab" on "ab" the search is content with "a", while the whole match must go on to the
    // second choice. A dot stops at a line break, "[^]" takes any character and "[]" none. "^" and
    // "$" hold only at the ends of the text, so "b$" fails even before a final line break. "^..$"
    // on two kana shows that a dot takes a character, not a byte.
    for (const Row& row : std::vector<Row>{{"abc", "", true, false},
                                           {"", "", true, true},
                                           {"abc", "ab", true, false},
                                           {"abc", "abc|ab", true, true},
                                           {"ab", "a|ab", true, true},
                                           {"x" + kWideSpace + "y", "x\\sy", true, true},
                                           {"x\x0By", "x\\vy", true, true},
                                           {"a\nb", "a.b", false, false},
                                           {"a\nb", "a[^]b", true, true},
                                           {"a", "[]", false, false},
                                           {"a\nb", "^b", false, false},
                                           {"ab\n", "b$", false, false},
                                           {kA + kI, "^..$", true, true},
                                           {"x_1 y", "\\w+\\b", true, false},
                                           {"$5", "[$]\\d", true, true},
                                           // × is U+00D7: never a word character, as in ECMAScript.
                                           {"a\x81\x7E", "a\\b", true, false},
                                           {"\x81\x7E"
                                            "a",
                                            "\\Ba", false, false},
                                           {"\x81\x7E", "\\w", false, false}}) {
        const auto search = RegexMatch(row.text, row.pattern, false, false);
        const auto whole = RegexMatch(row.text, row.pattern, true, false);
        EXPECT_FALSE(search.failed || whole.failed) << row.pattern << ": " << search.error << whole.error;
        EXPECT_EQ(search.found, row.search) << row.pattern << " in " << row.text;
        EXPECT_EQ(whole.found, row.whole) << row.pattern << " on " << row.text;
    }
}

TEST(StringRegex, CaptureListsCutFromTheOriginalBytes)
{
    // The whole match comes first, then one entry for each group; a group that took no part still
    // gives an empty string.
    auto answer = RegexMatch("b", "(a)|b", false, true);
    EXPECT_EQ(answer.texts, (Texts{"b", ""}));
    // Each dot takes both bytes of a kana, so the pieces are cut at character boundaries: bytes 1
    // to 5 of the text, then 1 to 2 and 3 to 4.
    answer = RegexMatch("x" + kA + kI + "y", "(.)(.)y", false, true);
    EXPECT_EQ(answer.texts, (Texts{kA + kI + "y", kA, kI}));
    answer = RegexMatch("abc", "(a)(x)?bc", true, true);
    EXPECT_EQ(answer.texts, (Texts{"abc", "a", ""}));
    // Without a match the list is empty, not filled with empty groups.
    answer = RegexMatch("abc", "(x)", false, true);
    EXPECT_FALSE(answer.found);
    EXPECT_TRUE(answer.texts.empty());
    // A group repeated keeps what its last pass set; ECMAScript would clear it.
    answer = RegexMatch("ab", "(?:(a)|b)+", true, true);
    EXPECT_EQ(answer.texts, (Texts{"ab", "a"}));
}

TEST(StringRegex, SuccessiveMatchesStepPastEmptyOnes)
{
    struct Row {
        std::string text;
        std::string pattern;
        Texts matches;
    };
    // After an empty match, a non-empty one is tried at the same place before moving on. "a*?" on
    // "aa" gives "" and "a" from position 0, the same from 1, and a last "" at the end: five in
    // all. The empty pattern on "abc" has no such second match, so it gives one at each of the
    // positions 0 to 3.
    for (const Row& row : std::vector<Row>{{"abc", "", {"", "", "", ""}},
                                           {"aa", "a*?", {"", "a", "", "a", ""}},
                                           {"a1b22c333", "[0-9]+", {"1", "22", "333"}},
                                           {"xyz", "\\d", {}},
                                           {kA + "a" + kI, ".", {kA, "a", kI}}}) {
        const auto answer = RegexMatchAll(row.text, row.pattern);
        EXPECT_FALSE(answer.failed);
        // Set even when nothing matches, as in the "xyz" row, so it does not mean the same as
        // found.
        EXPECT_TRUE(answer.cleared);
        EXPECT_EQ(answer.found, !row.matches.empty());
        EXPECT_EQ(answer.texts, row.matches) << row.pattern << " in " << row.text;
    }
}

TEST(StringRegex, ReplacementTokens)
{
    struct Row {
        std::string text;
        std::string pattern;
        std::string format;
        std::string out;
    };
    // Twelve groups, so that "$12" and "$11" can be read as two-digit group numbers.
    const std::string twelve = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";
    // How digits are read depends on the number of groups. With one group, "$01" is group 1 and
    // "$10" is group 1 followed by "0", which turns "abc" into "abb0c". "$0", a group that does
    // not exist and a lone "$" at the end stay as written. Characters stepped over between empty
    // matches are copied, hence "-a-b-c-".
    for (const Row& row : std::vector<Row>{{"x12y3", "(\\d+)", "[$1]", "x[12]y[3]"},
                                           {"abc", "b", "<$&>", "a<b>c"},
                                           {"abc", "b", "<$`|$'>", "a<a|c>c"},
                                           {"abc", "b", "$$1", "a$1c"},
                                           {"abc", "(b)", "$0$2$", "a$0$2$c"},
                                           {"abc", "(b)", "$01$10", "abb0c"},
                                           {"abc", "(x)?b", "[$1]", "a[]c"},
                                           {"abcdefghijkl", twelve, "$12$11$1", "lka"},
                                           {"ab", "b", kA + "$&" + kI, "a" + kA + "b" + kI},
                                           {"aa", "a*?", "-", "-----"},
                                           {"abc", "", "-", "-a-b-c-"},
                                           {"abc", "z", "-", "abc"}}) {
        const auto answer = RegexReplace(row.text, row.pattern, row.format);
        EXPECT_FALSE(answer.failed) << answer.error;
        EXPECT_EQ(answer.text, row.out) << row.pattern << " / " << row.format;
    }
}

TEST(StringRegex, CharactersWithTwoCodesComeBackAsTheyWere)
{
    // Ⅰ as NEC's 0x8754 and IBM's 0xFA4A, ¬ as 0x81CA, NEC-selected 0xEEF9 and IBM 0xFA54.
    const std::string text = "\x87\x54\xFA\x4A-\x81\xCA\xEE\xF9\xFA\x54";
    // One pattern character finds both codes, so they become the same unit, yet each match comes
    // back with its own two bytes.
    const auto all = RegexMatchAll(text, "\\u2160");
    EXPECT_EQ(all.texts, (Texts{"\x87\x54", "\xFA\x4A"}));
    const auto replaced = RegexReplace(text, "(.)", "<$1>");
    EXPECT_FALSE(replaced.failed);
    EXPECT_EQ(replaced.text, "<\x87\x54><\xFA\x4A><-><\x81\xCA><\xEE\xF9><\xFA\x54>");
    // The bytes of the format are kept as well: the inserted 0xEEF9 does not turn into 0x81CA.
    EXPECT_EQ(RegexReplace(text, "-", "\xEE\xF9").text, "\x87\x54\xFA\x4A\xEE\xF9\x81\xCA\xEE\xF9\xFA\x54");
}

TEST(StringRegex, LongTextsConvertInPiecesWithTheSameUnits)
{
    // Pairs whose second byte looks like a lead or a one-byte character, so a
    // piece that started inside a pair would go wrong; the units expected come
    // from the platform's own conversion.
    const std::vector<std::string> chars = {"a",        " ",    "\r\n",     "\x82\xA0", "\x88\x9F",
                                            "\x83\x41", "\xB1", "\x90\x40", "\x8A\x82", "\x95\x5C"};
    // A fixed start value makes the texts the same on each run.
    std::uint32_t state = 99;
    for (const std::size_t length : {std::size_t{100}, std::size_t{5000}, std::size_t{70000}}) {
        for (const bool withCuts : {true, false}) {
            std::string text;
            // Where each character begins, so that a bad byte can be put between two characters
            // and never inside a pair.
            std::vector<std::size_t> starts;
            while (text.size() < length) {
                state = state * 1103515245u + 12345u;
                // The high bits are used because the low bits of such a generator repeat after a
                // short cycle.
                const std::string& c = chars[(state >> 16) % chars.size()];
                // Drops the space and the line break. A byte below 0x40 is never the second of a
                // pair and so marks a sure character boundary; texts without one cover the case
                // where none can be found.
                if (!withCuts && static_cast<unsigned char>(c[0]) < 0x40) {
                    continue;
                }
                starts.push_back(text.size());
                text += c;
            }
            std::u16string expected;
            ASSERT_TRUE(platform::SjisToUtf16(text, expected));
            std::u16string units;
            ASSERT_TRUE(vmlib::SjisToUnits(text, units)) << length;
            EXPECT_EQ(units, expected) << length << " " << withCuts;
            // A byte without a character anywhere fails the whole text.
            for (const std::size_t k :
                 {std::size_t{0}, starts.size() / 4, starts.size() / 2, starts.size() - 1}) {
                const std::string broken = text.substr(0, starts[k]) + "\x80" + text.substr(starts[k]);
                EXPECT_FALSE(vmlib::SjisToUnits(broken, units)) << length << " at " << starts[k];
            }
            // A lead byte with nothing after it fails, even as the very last byte.
            EXPECT_FALSE(vmlib::SjisToUnits(text + "\x82", units));
            EXPECT_FALSE(vmlib::SjisToUnits(text + "\x80", units));
        }
    }
}

TEST(StringRegex, EveryDuplicateCodeIsACharacterTheTableKnowsByItsOtherCode)
{
    std::vector<std::uint16_t> codes = {0x8790, 0x8791, 0x8792, 0x8795, 0x8796, 0x8797, 0x879A,
                                        0x879B, 0x879C, 0xFA54, 0xFA58, 0xFA59, 0xFA5A, 0xFA5B};
    for (std::uint16_t code = 0xFA4A; code <= 0xFA53; ++code) {
        codes.push_back(code);
    }
    for (std::uint16_t code = 0xEEEF; code <= 0xEEFC; ++code) {
        codes.push_back(code);
    }
    for (std::uint16_t code = 0xED40; code <= 0xEEEC; ++code) {
        // Counting up runs through values such as 0xEDFD or 0xEE00 that are no characters: a
        // second byte lies in 0x40 to 0xFC and is never 0x7F.
        if ((code & 0xFF) >= 0x40 && (code & 0xFF) != 0x7F && (code & 0xFF) <= 0xFC) {
            codes.push_back(code);
        }
    }
    // 24 is the 14 codes listed plus the 10 from 0xFA4A. 360 is 188 codes under 0xED (63 below
    // 0x7F and 125 above) plus 172 under 0xEE, which stops at 0xEC.
    EXPECT_EQ(codes.size(), 24u + 14u + 360u);
    for (const std::uint16_t code : codes) {
        const std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        std::u16string units;
        ASSERT_TRUE(vmlib::SjisToUnits(bytes, units)) << std::hex << code;
        ASSERT_EQ(units.size(), 1u);
        std::string other;
        EXPECT_TRUE(platform::Utf16ToSjis(units, other)) << std::hex << code;
        // Converting back gives the other code, so original bytes cannot be had from the units
        // alone.
        EXPECT_NE(other, bytes) << std::hex << code;
    }
    // The first of NEC's selection is the first IBM kanji.
    std::u16string nec;
    std::u16string ibm;
    // Compares both ends of the range: 0xED40 with 0xFA5C, and 0xEEEC with 0xFC4B.
    ASSERT_TRUE(vmlib::SjisToUnits("\xED\x40\xEE\xEC", nec));
    ASSERT_TRUE(vmlib::SjisToUnits("\xFA\x5C\xFC\x4B", ibm));
    EXPECT_EQ(nec, ibm);
    EXPECT_EQ(nec[0], u'\u7E8A');
}

// The units of the last text are kept between calls: a text rewritten in place,
// one of the same length, or one that failed to convert must never be matched
// with units left from before.
TEST(StringRegex, EachCallMatchesTheTextItIsGiven)
{
    std::string text = "a" + kA + "1";
    struct Step {
        std::string edit;
        bool failed;
        Texts digits;
    };
    // The order of the steps matters. Except for the empty one, each text is four bytes long, so
    // neither the address nor the length shows that the contents changed. The step that fails sits
    // between good ones, to show that it neither uses the units before it nor spoils the call
    // after it.
    for (const Step& step : std::vector<Step>{{"a" + kA + "1", false, {"1"}},
                                              {"a" + kA + "1", false, {"1"}},
                                              {"a" + kA + "2", false, {"2"}},
                                              {"ab" + kA, false, {}},
                                              {"a\x80" + kA, true, {}},
                                              {"a" + kA + "3", false, {"3"}},
                                              {"9" + kA + "a", false, {"9"}},
                                              {"", false, {}},
                                              {"a" + kA + "4", false, {"4"}}}) {
        // Rewritten where it lies, as a string page's block is.
        text.assign(step.edit);
        const auto all = RegexMatchAll(text, "\\d");
        EXPECT_EQ(all.failed, step.failed) << text;
        EXPECT_EQ(all.texts, step.digits) << text;
        // Runs on the same text straight after RegexMatchAll, so a text that failed there has to
        // fail here again.
        const auto replaced = RegexReplace(text, "\\d", "<$&>");
        EXPECT_EQ(replaced.failed, step.failed) << text;
        EXPECT_EQ(RegexMatch(text, "\\d", false, false).found, !step.digits.empty()) << text;
    }
}

TEST(StringRegex, MachineryErrorsEndTheCall)
{
    struct Row {
        std::string text;
        std::string pattern;
        std::string error;
    };
    const std::string hundredThousand(100000, 'a');
    // The rows go from patterns that do not compile, through limits reached while matching, to
    // bytes that do not convert. In the "(a+)+b" row the text does hold a "b", but "!" cuts it off
    // from the run, so the nested repeats try one way after another of splitting the run until the
    // limit ends it. Bad bytes give the same message whether they are in the pattern or the text.
    for (const Row& row : std::vector<Row>{
             {"a", "(", "missing closing parenthesis"},
             {"a", "a{2,1}", "numbers out of order in {} quantifier"},
             {"a", "a{70000}", "number too big in {} quantifier"},
             {"a", std::string(100000, '(') + std::string(100000, ')'), "parentheses are too deeply nested"},
             {hundredThousand + "!b", "(a+)+b", "match limit exceeded"},
             {std::string(10 << 20, 'a'), "(a|b)*c", "matching depth limit exceeded"},
             {"a", "\x82", "the text is not code page 932"},
             {"a\x80", "a", "the text is not code page 932"},
             {"a\x82", "a", "the text is not code page 932"}}) {
        // Captures are asked for, so the empty list below shows that a failed call hands none
        // back.
        const auto answer = RegexMatch(row.text, row.pattern, false, true);
        EXPECT_TRUE(answer.failed) << row.pattern.substr(0, 20);
        EXPECT_EQ(answer.error, row.error) << row.pattern.substr(0, 20);
        EXPECT_TRUE(answer.texts.empty());
    }
    // Without the "b" the answer is a plain, quick no: nothing failed.
    const auto quick = RegexMatch(hundredThousand, "(a+)+b", false, false);
    EXPECT_FALSE(quick.failed);
    EXPECT_FALSE(quick.found);

    // An error before the first match leaves the array alone; after it, keeps what was found.
    auto all = RegexMatchAll("a", "(");
    EXPECT_TRUE(all.failed);
    EXPECT_FALSE(all.cleared);
    // The first match, "ab", is found before the trouble starts. The 40 letters after it can be
    // split in 2^39 ways, so the second search ends at the limit.
    all = RegexMatchAll("ab" + std::string(40, 'a') + "!b", "(a+)+b");
    EXPECT_TRUE(all.failed);
    EXPECT_TRUE(all.cleared);
    EXPECT_EQ(all.texts, Texts{"ab"});

    // A failed replacement returns the text unchanged, so a caller that stores the result loses
    // nothing.
    auto replaced = RegexReplace("keep", "(", "x");
    EXPECT_TRUE(replaced.failed);
    EXPECT_EQ(replaced.text, "keep");
    // Here pattern and text are fine; the format alone, a lead byte without its second, fails the
    // call.
    replaced = RegexReplace("keep", "e", "\x82");
    EXPECT_TRUE(replaced.failed);
    EXPECT_EQ(replaced.text, "keep");
    // $` copies everything before each match: the text would grow with its square.
    replaced = RegexReplace(std::string(1 << 16, 'a'), "a", "$`");
    EXPECT_TRUE(replaced.failed);
    EXPECT_EQ(replaced.error, "the replaced text is longer than the limit set by the application");
    EXPECT_EQ(replaced.text.size(), 1u << 16);
    // The notice shows the pattern first and the engine's message on a line of its own.
    EXPECT_EQ(vmlib::RegexNoticeText("(", "missing closing parenthesis"),
              "不正な正規表現【 ( 】です\nmissing closing parenthesis"_sj);
}

}  // namespace
}  // namespace vmlibtest
