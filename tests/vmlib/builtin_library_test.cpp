/*
 * Calls the int, float and string libraries by function number through their dispatch functions
 * and checks what comes back. A test wraps a receiver with RefInt, RefFloat or RefString, passes
 * it to Call, and unpacks the result with a reader such as TextOf or IntOf. NewString gives a page
 * that the test keeps, so TextOfPage can show afterwards whether the receiver changed. Texts are
 * Shift-JIS bytes, so one character may take two bytes, and several expected numbers depend on
 * whether characters or bytes are counted. The fixture's notices list gathers the messages that
 * bad patterns raise.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "library_fixture.h"
#include "vm/library_table.h"
#include "vm/value_text.h"
#include "vmlib/builtin/float_library.h"
#include "vmlib/builtin/int_library.h"
#include "vmlib/builtin/string_library.h"
#include "vmlib/builtin/string_text.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using List = std::vector<std::string>;

// Builds the expected double-byte text for the full-width formats. Only '-', '.', ' ', digits and
// capital letters come out right, so keep other characters out of the input.
std::string FullWidth(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii) {
        if (c == '-') {
            out += "\x81\x7C";
        } else if (c == '.') {
            out += "\x81\x44";
        } else if (c == ' ') {
            out += "\x81\x40";
        } else {
            out += '\x82';
            // The digit '0' (0x30) becomes 0x4F, giving the pair 82 4F, and 'A' (0x41) becomes
            // 0x60. Small letters do not follow this step: full-width 'a' is 82 81, one further on
            // than the sum gives.
            out += static_cast<char>(c + 0x1F);
        }
    }
    return out;
}

using IntFloatLibraryTest = LibraryTest;

TEST_F(IntFloatLibraryTest, IntFormatsWithZeroPaddedWidths)
{
    struct Row {
        int function;
        std::int32_t value;
        std::int32_t width;
        std::string text;
    };
    // The width counts the sign, so -42 in width 5 gets two zeros, not three. Zero and negative
    // widths mean no padding, and a width shorter than the number cuts nothing off: 0x2A in width
    // 1 is still "2a".
    for (const Row& row : std::vector<Row>{{0, -42, 5, "-0042"},
                                           {0, -42, 0, "-42"},
                                           {0, -42, -3, "-42"},
                                           {1, 7, 3, FullWidth("007")},
                                           {1, -5, 0, FullWidth("-5")},
                                           {2, 255, 4, "00FF"},
                                           {3, -1, 0, "ffffffff"},
                                           {3, 0x2A, 1, "2a"}}) {
        EXPECT_EQ(TextOf(Call(vmlib::IntDispatch, row.function, RefInt(row.value), Int(row.width))), row.text)
            << row.function << " " << row.value;
    }
    struct Char {
        std::int32_t code;
        std::string text;
    };
    // A code above 0xFF gives two bytes, high byte first. -191 is 0xFFFFFF41, and its low byte
    // 0x41 is the "A" expected. 0x4100 has the 0x41 in its high byte and a zero low byte, which
    // ends the text after "A".
    for (const Char& row :
         std::vector<Char>{{65, "A"}, {0x82A0, "\x82\xA0"}, {0, ""}, {-191, "A"}, {0x4100, "A"}}) {
        EXPECT_EQ(TextOf(Call(vmlib::IntDispatch, 4, RefInt(row.code))), row.text) << row.code;
    }
    // The receiver is only read.
    EXPECT_EQ(Slot(0), 0x4100);
    // The int library's numbers run from 0 to 4, so 5 is the first unknown one; it answers the
    // type kNone instead of a value.
    EXPECT_EQ(Call(vmlib::IntDispatch, 5, RefInt(1), Int(0)).type, typecode::kNone);
}

// Compares against the machine's own formatter rather than fixed texts, so a change to either side
// that the other does not follow fails here.
TEST_F(IntFloatLibraryTest, IntTextIsTheMachinesStringFormatForEveryWidth)
{
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be spelled as a negated literal.
    const std::int32_t smallest = -2147483647 - 1;
    for (const char* letter : {"d", "D", "X", "x"}) {
        const int function = letter[0] == 'd' ? 0 : letter[0] == 'D' ? 1 : letter[0] == 'X' ? 2 : 3;
        for (const std::int32_t value : {0, 1, -1, 7, -42, 255, 65535, 2147483647, smallest}) {
            for (const std::int32_t width : {-5, 0, 1, 2, 8, 11, 12, 40, 64, 65, 100}) {
                // Builds the spec that the function and width stand for: width 8 with "X" gives
                // "%08X", while 0 and -5 both give plain "%X".
                const std::string spec =
                    width >= 1 ? "%0" + std::to_string(width) + letter : std::string("%") + letter;
                EXPECT_EQ(TextOf(Call(vmlib::IntDispatch, function, RefInt(value), Int(width))),
                          ryn3vm::StringModulusInt(spec, value))
                    << spec << " " << value;
            }
        }
    }
}

TEST_F(IntFloatLibraryTest, FloatFormatsWithPrecisionAndWidth)
{
    struct Row {
        int function;
        float value;
        std::int32_t precision;
        std::int32_t width;
        std::string text;
    };
    // A precision of -1 means none was given, which yields six decimals, and 0 drops the point.
    // 2.5 and -2.5 lie exactly between two whole numbers and go to the even one, hence "2" and
    // "-2". The width covers the whole text, so "3.14" in width 8 gets four zeros.
    for (const Row& row : std::vector<Row>{{0, 3.14159f, 2, 0, "3.14"},
                                           {0, 3.14159f, 0, 0, "3"},
                                           {0, 3.14159f, -1, 0, "3.141590"},
                                           {0, 3.14159f, 2, 8, "00003.14"},
                                           {0, 2.5f, 0, 0, "2"},
                                           {0, -2.5f, 0, 0, "-2"},
                                           {1, -1.5f, 1, 0, FullWidth("-1.5")}}) {
        EXPECT_EQ(TextOf(Call(vmlib::FloatDispatch, row.function, RefFloat(row.value), Int(row.precision),
                              Int(row.width))),
                  row.text)
            << row.value << " " << row.precision << " " << row.width;
    }
    EXPECT_EQ(Call(vmlib::FloatDispatch, 2, RefFloat(1.0f), Int(0), Int(0)).type, typecode::kNone);
}

TEST_F(IntFloatLibraryTest, FloatTextIsTheMachinesStringFormatForEveryWidth)
{
    for (const char* letter : {"f", "F"}) {
        // Both zeros, the infinities and NaN are included because their sign and spelling must
        // agree too. Texts are compared, not values, so NaN can be checked although it equals
        // nothing.
        for (const float value :
             {0.0f, -0.0f, 2.5f, -1.5f, 3.14159f, 1e30f, -7e-8f, 0.125f, -0.005f,
              std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
              -std::numeric_limits<float>::quiet_NaN()}) {
            for (const std::int32_t precision : {-1, 0, 2, 9, 64, 65}) {
                for (const std::int32_t width : {-1, 0, 3, 12, 64, 65}) {
                    // Precision 2 and width 12 give "%012.2f". Precision 0 must still write ".0",
                    // since leaving it out would mean six decimals, and only a negative precision
                    // is left out.
                    std::string spec = "%";
                    if (width >= 1) {
                        spec += "0" + std::to_string(width);
                    }
                    if (precision >= 0) {
                        spec += "." + std::to_string(precision);
                    }
                    spec += letter;
                    EXPECT_EQ(TextOf(Call(vmlib::FloatDispatch, letter[0] == 'f' ? 0 : 1, RefFloat(value),
                                          Int(precision), Int(width))),
                              ryn3vm::StringModulusFloat(spec, value))
                        << spec << " " << value;
                }
            }
        }
    }
}

TEST_F(IntFloatLibraryTest, WidthsBeyondTheBufferGiveABoundedText)
{
    // 12286 is the longest width here that must be met exactly, as the check after the loop shows.
    // Larger ones may be cut short, but must give some text of at most 12287 bytes.
    for (const std::int32_t width : {12286, 12287, 100000, 0x7FFFFFFF}) {
        const std::string text = TextOf(Call(vmlib::IntDispatch, 0, RefInt(5), Int(width)));
        EXPECT_LE(text.size(), 12287u) << width;
        EXPECT_FALSE(text.empty()) << width;
    }
    EXPECT_EQ(TextOf(Call(vmlib::IntDispatch, 0, RefInt(5), Int(12286))).size(), 12286u);
    // Function 1 writes full-width characters of two bytes each, so the bound on the byte count
    // doubles.
    const std::string wide = TextOf(Call(vmlib::FloatDispatch, 1, RefFloat(1.0f), Int(20000), Int(20000)));
    EXPECT_LE(wide.size(), 2 * 12287u);
}

using StringLibraryTest = LibraryTest;

// The calls work on one page and build on each other, so their order matters: each expected text
// is the result of the edits before it.
TEST_F(StringLibraryTest, ReadsAndChangesTheReceiver)
{
    const int self = NewString("ABC");
    EXPECT_EQ(Call(vmlib::StringDispatch, 5, RefString(self), Int(0x82A0)).type, typecode::kVoid);
    // After the append the page holds A, B, C and one double-byte character: function 2 counts 4
    // characters and function 3 counts 5 bytes.
    EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 2, RefString(self))), 4);
    EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 3, RefString(self))), 5);
    // Removing the last character must take both of its bytes; dropping just one would leave a
    // stray 0x82 after "ABC".
    Call(vmlib::StringDispatch, 6, RefString(self));
    EXPECT_EQ(TextOfPage(self), "ABC");
    Call(vmlib::StringDispatch, 7, RefString(self), Int(1), Int(1));
    EXPECT_EQ(TextOfPage(self), "AC");
    Call(vmlib::StringDispatch, 8, RefString(self), Int(1), String("\x82\xA0"));
    // The literal is split because a hex escape takes in every hex digit that follows: "\xA0C"
    // would be read as a single escape.
    EXPECT_EQ(TextOfPage(self),
              "A\x82\xA0"
              "C");
    EXPECT_FALSE(BoolOf(Call(vmlib::StringDispatch, 4, RefString(self))));
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 4, RefString(NewString("")))));
    EXPECT_EQ(Call(vmlib::StringDispatch, 36, RefString(self)).type, typecode::kNone);
}

TEST_F(StringLibraryTest, AnswersNewValuesAndLeavesTheReceiver)
{
    // Nine characters in twelve bytes: space, full-width 1 and 2, x, comma, A, b, a double-byte
    // character, space. The positions below count these characters from 0, so x is at 3 and the
    // last space at 8.
    const std::string text = " \x82\x50\x82\x51x,Ab\x82\xA0 ";
    const int self = NewString(text);
    // The 12 is the number read from the text, not its byte length, which happens to be 12 too.
    // The leading space is skipped, full-width digits count as digits, and reading stops at x.
    EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 0, RefString(self))), 12);
    EXPECT_FLOAT_EQ(FloatOf(Call(vmlib::StringDispatch, 1, RefString(self))), 12.0f);
    EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 9, RefString(self), String("x"))), 3);
    EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 10, RefString(self), String(" "))), 8);
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 11, RefString(self), String("Ab"))));
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 12, RefString(self), String(" \x82\x50"))));
    // The end is compared as bytes: "\xA0 " begins with the second byte of a double-byte character
    // and still matches. The search functions tested further down refuse such a match.
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 13, RefString(self), String("\xA0 "))));
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 19, RefString(self), String("x"), String("yz"))),
              " \x82\x50\x82\x51yz,Ab\x82\xA0 ");
    // An empty search text replaces nothing and gives the text back as it was.
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 19, RefString(self), String(""), String("yz"))), text);
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 21, RefString(self), Int(6))), "b\x82\xA0 ");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 22, RefString(self), Int(1), Int(2))), "\x82\x50\x82\x51");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 23, RefString(NewString("ab")), Int(5))), "   ab");
    // The width counts bytes. "ab" leaves 3 of 5 free, and only one whole two-byte character fits,
    // so the result is 4 bytes long rather than ending in half a character.
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 24, RefString(NewString("ab")), Int(5), Int(0x8140))),
              "\x81\x40"
              "ab");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 25, RefString(NewString("ab")), Int(3))), "ab ");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 26, RefString(NewString("ab")), Int(4), Int('*'))), "ab**");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 27, RefString(self))), " \x82\x50\x82\x51x,ab\x82\xA0 ");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 28, RefString(self))), " \x82\x50\x82\x51X,AB\x82\xA0 ");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 29, RefString(self))), "\x82\x50\x82\x51x,Ab\x82\xA0");
    // The argument is a set of characters to strip, not a string to match: the space and the
    // double-byte character both go from the end, in whichever order they stand, and 'b' stops the
    // trimming.
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 30, RefString(self), String(" \x82\xA0"))),
              "\x82\x50\x82\x51x,Ab");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 31, RefString(self))), "\x82\x50\x82\x51x,Ab\x82\xA0 ");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 32, RefString(self), String(" \x82\x50"))),
              "\x82\x51x,Ab\x82\xA0 ");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 33, RefString(self))), " \x82\x50\x82\x51x,Ab\x82\xA0");
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 34, RefString(self), String(" \x82\xA0"))),
              " \x82\x50\x82\x51x,Ab");
    // With true as the last argument the separator is kept as a piece of its own, so one comma
    // gives three pieces.
    const ryn3vm::ScriptValue pieces =
        Call(vmlib::StringDispatch, 35, RefString(self), String(","), Bool(true));
    // Asserts rather than expects, because the next line uses the page as an array of strings.
    ASSERT_EQ(pieces.type, typecode::kArray);
    EXPECT_EQ(Texts(pieces.page), (List{" \x82\x50\x82\x51x", ",", "Ab\x82\xA0 "}));
    EXPECT_EQ(TextOfPage(self), text);
}

// Find and Contains read pages that hold plain text without converting them and
// search bytes first; the answer must still be the first place where a character
// starts, counted in characters, as FindText gives it.
TEST_F(StringLibraryTest, FindAnswersTheFirstCharacterWhereTheTextStarts)
{
    struct Row {
        std::string text;
        std::string what;
        int expected;
    };
    // Forty a's before the b make the search nearly succeed many times: after 100 more a's, every
    // start before 100 matches 40 letters and then fails on the 41st.
    const std::string longWhat = std::string(40, 'a') + "b";
    // An empty search text is found at 0 in "abc" but gives -1 in an empty text. Positions count
    // characters, so two double-byte ones after ten digits put "lazy" at 12, though 14 bytes come
    // before it. A lone lead byte at the end counts as one character.
    const std::vector<Row> rows = {
        {"the quick brown fox jumps over the lazy dog", "lazy", 35},
        {"the quick brown fox", "the", 0},
        {"the quick brown fox", "fox", 16},
        {"the quick brown fox", "x", 18},
        {"the quick brown fox", "cat", -1},
        {"fo", "fox", -1},
        {"la lay lazy", "lazy", 7},
        {"aaab", "ab", 2},
        {"abc", "", 0},
        {"", "", -1},
        {"", "a", -1},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "89", 34},
        // A match in a character's trail byte is no match; the one after it is.
        {"\x82\x6Cl", "l", 1},
        {"\x82\x6Cxl", "l", 2},
        {"a\x82\xA0", "\xA0", -1},
        {"\x82\xA0\xA0", "\xA0", 1},
        {"\x82\xA0x", "x", 1},
        {"\x82\xA0\x82\xA0", "\x82\xA0", 0},
        {"ab\x82\xA0", "\x82\xA0", 2},
        {"あいうlazy"_sj, "lazy", 3},
        {"0123456789あいlazy"_sj, "lazy", 12},
        {"\xA0lazy", "lazy", 1},
        {"\x82", "\x82", 0},
        // A text ends at its first NUL.
        {std::string("ab\0cd", 5), "cd", -1},
        {std::string("ab\0cd", 5), "b", 1},
        {std::string(100, 'a') + longWhat, longWhat, 100},
        {std::string(100, 'a'), longWhat, -1},
    };
    for (const Row& row : rows) {
        // Going through c_str() cuts the view at the first NUL, as FindText is given a length and
        // would otherwise see "cd" in the rows with a NUL inside. NewString still gets all five
        // bytes.
        const std::string_view text(row.text.c_str());
        // Checks the table against FindText first and leaves the test on a mismatch, so later
        // failures point at the library call and not at the expected number.
        ASSERT_EQ(vmlib::FindText(text, row.what), row.expected) << row.text << " / " << row.what;
        const int self = NewString(row.text);
        // The receiver as the program passes a variable, and as a plain string; the
        // searched-for text as a string, and as a reference the general read converts.
        EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 9, RefString(self), String(row.what))), row.expected)
            << row.text << " / " << row.what;
        ryn3vm::ScriptArgument plainSelf = String(row.text);
        EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 9, std::move(plainSelf), String(row.what))), row.expected)
            << row.text << " / " << row.what;
        EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 9, RefString(self), RefString(NewString(row.what)))),
                  row.expected)
            << row.text << " / " << row.what;
        EXPECT_EQ(BoolOf(Call(vmlib::StringDispatch, 11, RefString(self), String(row.what))),
                  row.expected >= 0)
            << row.text << " / " << row.what;
    }
    // One double-byte character anywhere before the place, which the bytes are read
    // eight at a time for, moves the answer back by one.
    for (std::size_t at = 2; at <= 26; ++at) {
        // With at = 8 and lead = 3 the text is xxx, one pair, xxx, then "lazy": 8 bytes but 7
        // characters come first, so the answer is 7. The loop condition keeps both bytes of the
        // pair before "lazy".
        for (std::size_t lead = 0; lead + 1 < at; ++lead) {
            std::string text(at, 'x');
            text[lead] = '\x82';
            text[lead + 1] = '\xA0';
            text += "lazy";
            EXPECT_EQ(IntOf(Call(vmlib::StringDispatch, 9, RefString(NewString(text)), String("lazy"))),
                      static_cast<int>(at) - 1)
                << at << " " << lead;
        }
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(StringLibraryTest, RegexFunctionsFillTheCallersArray)
{
    const int self = NewString("x12y3");
    // Function 14 accepts a match anywhere, while 17 needs the pattern to cover the whole text:
    // "\d" finds the 1 but cannot span "x12y3".
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 14, RefString(self), String("\\d"))));
    EXPECT_FALSE(BoolOf(Call(vmlib::StringDispatch, 17, RefString(self), String("\\d"))));
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 17, RefString(self), String("x\\d+y\\d"))));

    // Starts with an old entry so that the first call must replace the contents, not add to them.
    const int out = NewStringArray({"old"});
    EXPECT_TRUE(
        BoolOf(Call(vmlib::StringDispatch, 15, RefString(self), StringArray(out), String("(\\d)(\\d)"))));
    // Function 15 stores the first match followed by its groups. Function 16 below stores the
    // whole text of every match instead, and 18 works like 15 but only for a match of the entire
    // text.
    EXPECT_EQ(Texts(out), (List{"12", "1", "2"}));
    EXPECT_TRUE(BoolOf(Call(vmlib::StringDispatch, 16, RefString(self), StringArray(out), String("\\d+"))));
    EXPECT_EQ(Texts(out), (List{"12", "3"}));
    EXPECT_TRUE(
        BoolOf(Call(vmlib::StringDispatch, 18, RefString(self), StringArray(out), String("x(\\d+)y(\\d)"))));
    EXPECT_EQ(Texts(out), (List{"x12y3", "12", "3"}));
    EXPECT_FALSE(BoolOf(Call(vmlib::StringDispatch, 18, RefString(self), StringArray(out), String("\\d+"))));
    // A valid pattern that does not match empties the array, which still held three entries from
    // the call before.
    EXPECT_EQ(Texts(out), List{});
    EXPECT_FALSE(BoolOf(Call(vmlib::StringDispatch, 16, RefString(self), StringArray(out), String("z"))));
    EXPECT_EQ(Texts(out), List{});
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 20, RefString(self), String("(\\d+)"), String("[$1]"))),
              "x[12]y[3]");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(TextOfPage(self), "x12y3");
}

// The buffers of one call's answer are used again by the next: a longer answer
// before a shorter one must leave nothing of itself behind.
TEST_F(StringLibraryTest, SuccessiveSearchesAndReplacementsAnswerOnlyForThemselves)
{
    struct Row {
        std::string text;
        List all;
        std::string replaced;
    };
    const int out = NewStringArray({});
    // Long answers come right before short ones, and all rows share one array, so five matches are
    // followed by one, and 300 digits by a single 8.
    for (const Row& row : std::vector<Row>{
             {"1 22 333 4444 55555", {"1", "22", "333", "4444", "55555"}, "<1> <22> <333> <4444> <55555>"},
             {"7", {"7"}, "<7>"},
             {"none", {}, "none"},
             {std::string(300, '9'), {std::string(300, '9')}, "<" + std::string(300, '9') + ">"},
             {"a8", {"8"}, "a<8>"}}) {
        const int self = NewString(row.text);
        // The second round repeats the same search on the same page, so an answer that depended on
        // the first round's state would differ.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(
                BoolOf(Call(vmlib::StringDispatch, 16, RefString(self), StringArray(out), String("\\d+"))),
                !row.all.empty());
            EXPECT_EQ(Texts(out), row.all) << row.text;
        }
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(
                TextOf(Call(vmlib::StringDispatch, 20, RefString(self), String("(\\d+)"), String("<$1>"))),
                row.replaced);
        }
    }
    EXPECT_TRUE(notices.empty());
}

// A pattern that cannot be compiled differs from one that finds nothing: the array keeps its
// contents, and the replacing function returns the receiver's text unchanged.
TEST_F(StringLibraryTest, ABrokenPatternShowsTheNoticeAndKeepsTheArray)
{
    const int self = NewString("abc");
    const int out = NewStringArray({"kept", "too"});
    for (const int function : {15, 16, 18}) {
        EXPECT_FALSE(
            BoolOf(Call(vmlib::StringDispatch, function, RefString(self), StringArray(out), String("("))));
        EXPECT_EQ(Texts(out), (List{"kept", "too"})) << function;
    }
    EXPECT_FALSE(BoolOf(Call(vmlib::StringDispatch, 14, RefString(self), String("("))));
    EXPECT_FALSE(BoolOf(Call(vmlib::StringDispatch, 17, RefString(self), String("("))));
    EXPECT_EQ(TextOf(Call(vmlib::StringDispatch, 20, RefString(self), String("("), String("x"))), "abc");
    // One notice for each call above: three from the loop and one each from functions 14, 17 and
    // 20.
    ASSERT_EQ(notices.size(), 6u);
    for (const std::string& notice : notices) {
        EXPECT_EQ(notice, "不正な正規表現【 ( 】です\nmissing closing parenthesis"_sj);
    }
    // Stopped by a limit after the first match: the matches before it stay.
    notices.clear();
    // "ab" matches at once. The 40 a's before '!' can then be split between the nested repeats in
    // a huge number of ways, all of which fail, so the search runs into its limit.
    const int long_ = NewString("ab" + std::string(40, 'a') + "!b");
    EXPECT_FALSE(
        BoolOf(Call(vmlib::StringDispatch, 16, RefString(long_), StringArray(out), String("(a+)+b"))));
    // The call answers false, yet the array holds the match found before the stop, so false alone
    // does not mean that the array is empty or untouched.
    EXPECT_EQ(Texts(out), List{"ab"});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "不正な正規表現【 (a+)+b 】です\nmatch limit exceeded"_sj);
}

TEST(BuiltinLibraries, TablesHoldEveryNumber)
{
    struct Row {
        const ryn3vm::CLibraryTable& table;
        const char* name;
        int count;
    };
    // The counts are written by hand. Adding a function to a library means raising its count here
    // and also the unknown numbers 5, 2 and 36 that the tests above expect to give kNone.
    for (const Row& row : {Row{vmlib::IntLibrary(), "Int", 5}, Row{vmlib::FloatLibrary(), "Float", 2},
                           Row{vmlib::StringLibrary(), "String", 36}}) {
        EXPECT_STREQ(row.table.Name(), row.name);
        for (int i = 0; i < row.count; ++i) {
            EXPECT_NE(row.table.Find(i), nullptr) << row.name << " " << i;
        }
        // The first number after the last function must have no entry, so an added function fails
        // here until the count is raised.
        EXPECT_EQ(row.table.Find(row.count), nullptr);
    }
}

}  // namespace
}  // namespace vmlibtest
