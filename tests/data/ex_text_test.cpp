/*
 * Follows definition text through its stages: bytes to tokens, tokens to values, tables, arrays
 * and trees in a set, and at the end whole files, includes and folders. Most tests are tables of
 * short inputs run by a helper or a loop, with a new set and log for each case. Error logs are
 * mostly compared as whole strings, so wording, line numbers and the order of messages are all
 * pinned down here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/debug_constants_fake.h"
#include "data/ex_analyser.h"
#include "data/ex_define_table.h"
#include "data/ex_lexer.h"
#include "data/ex_text_analyser.h"
#include "ex_scratch_folder.h"
#include "ex_text_parse.h"

namespace exfile {
namespace {

// Copies the lexer's list into a vector so that tests can index it. An error is seen from the
// outside as an empty result plus a text in the log.
std::vector<SToken> Lex(const std::string& text, std::string& log)
{
    std::list<SToken> tokens;
    CTextLexer lexer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), log);
    lexer.Tokenize(tokens);
    return std::vector<SToken>(tokens.begin(), tokens.end());
}

// Drops kind and line, so a case that passes here says nothing about either; they have tests of
// their own.
std::vector<std::string> Texts(const std::vector<SToken>& tokens)
{
    std::vector<std::string> texts;
    for (const SToken& token : tokens) {
        texts.push_back(token.text);
    }
    return texts;
}

struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;
};

// The log is printed with a mismatch, since a lexing error would otherwise show only as an empty
// token list.
void ExpectTokens(const std::vector<TokenCase>& cases)
{
    for (const TokenCase& c : cases) {
        std::string log;
        EXPECT_EQ(Texts(Lex(c.text, log)), c.tokens) << c.text << "\n" << log;
    }
}

// Token texts are already converted: hex becomes signed decimal, so 0xFFFFFFFF is -1, and known
// escapes are resolved while an unknown one such as \q keeps its backslash. A constant loses its
// colons.
TEST(EXLexer, NumbersAndComments)
{
    // The f suffix belongs to a number only after a decimal point, so 15f is two tokens. Block
    // comments nest and need one end for each start. A full stop that begins a line hides the
    // whole line, and ## starts a comment while #name is a token. A text left open at the end of
    // the input is accepted.
    ExpectTokens({
        {"1.5f", {"1.5"}},
        {"15f", {"15", "f"}},
        {"0x10", {"16"}},
        {"0xFFFFFFFF", {"-1"}},
        {"0x", {"0"}},
        {"5x3", {"3"}},
        {"1.2.3", {}},
        {"a /* x /* y */ z */ b", {"a", "b"}},
        {".hidden line\nb", {"b"}},
        {"a\n. also hidden\nb", {"a", "b"}},
        {"## comment\n#name", {"#name"}},
        {"a // comment\nb", {"a", "b"}},
        {"a /", {"a", "/"}},
        {"\"a\\\"b\\\\c\\nd\\q\"", {"a\"b\\c\nd\\q"}},
        {"\"open", {"open"}},
        {"::KETRI : ::", {"KETRI", "", ""}},
        // The full-width space (81 40) separates words like a blank.
        {"名前　次"_sj, {"名前"_sj, "次"_sj}},
    });
}

// A lead byte and the byte after it are one character whatever that byte is: in a text it takes the closing
// quote or a line feed, in a name a delimiter, in a block comment the "*" of "*/", at the end of a line
// comment the line feed.
TEST(EXLexer, ALeadByteTakesTheByteAfterIt)
{
    // Byte 87 is the lead byte in most cases. In x, 87, (, y, ) the lead byte takes the opening
    // parenthesis, so the name runs on to the closing one. At the very end there is nothing to
    // take, and the byte stands alone. A backslash before a lead byte escapes nothing: it is kept,
    // and the pair behind it is still read as one character.
    ExpectTokens({
        {"\"\x87\"", {"\x87\""}},
        {"\"a\x87\" b", {"a\x87\" b"}},
        {"\"a\x87\nb\" c", {"a\x87\nb", "c"}},
        {"\"\x87", {"\x87"}},
        {"\"\\\x87\" b", {"\\\x87\" b"}},
        {"x\x87 = 1", {"x\x87 ", "=", "1"}},
        {"x\x87(y)", {"x\x87(y", ")"}},
        {"x\x87", {"x\x87"}},
        {"a // c\x87\nb\nc", {"a", "c"}},
        {"a // c\x87", {"a"}},
        {"a /* c\x87*/ b */ c", {"a", "c"}},
        {"a /* c\x87/* */ b", {"a", "b"}},
        // 0x5C and 0x7C end a character: the pair stays whole and the quote after it closes the text.
        {"\"\x95\\\"", {"\x95\\"}},
        {"\"\x83\x7C\"", {"\x83\x7C"}},
    });
    // The line feed a lead byte took still counts as a line.
    std::string log;
    const std::vector<SToken> tokens = Lex("a // c\x87\nb\nc", log);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].line, 3);
    // A block comment whose "*/" lost its "*" to a lead byte is not closed.
    EXPECT_TRUE(Lex("a\n/* c\x87*/ b", log).empty());
    // The line given is the one where the comment starts, not the one where the input runs out.
    EXPECT_EQ(
        log,
        "【字句解析エラー】(2): /* で開始されたコメントアウトが閉じられずにファイル終端に到達しました。\n"_sj);
}

TEST(EXLexer, KindsAndLineBreaksInsideBraces)
{
    std::string log;
    // The same line feed behaves in two ways: after x and after the closing brace it gives no
    // token, but inside the braces it becomes one, because it ends a table row.
    const std::vector<SToken> tokens = Lex("const x\n{ 1,\n2 }\n@y", log);
    std::vector<int> kinds;
    std::vector<int> lines;
    for (const SToken& token : tokens) {
        kinds.push_back(token.kind);
        lines.push_back(token.line);
    }
    EXPECT_EQ(kinds, (std::vector<int>{kTokenTypeWord, kTokenName, kTokenOpenBrace, kTokenLiteral,
                                       kTokenComma, kTokenLineBreak, kTokenLiteral, kTokenCloseBrace,
                                       kTokenAttribute, kTokenName}));
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 2, 2, 2, 2, 3, 3, 4, 4}));
    // A line break carries the text of a semicolon, which is why an error found at the end of a
    // row quotes that sign.
    EXPECT_EQ(tokens[5].text, ";");
    // A line comment inside braces takes its line feed with it.
    EXPECT_EQ(Texts(Lex("{ 1 // c\n2 }", log)), (std::vector<std::string>{"{", "1", "2", "}"}));
}

// Tokens found before the error are dropped too: the first case begins with a valid a, and the
// result is still empty.
TEST(EXLexer, ErrorsAreLoggedAndStopLexing)
{
    struct Case {
        std::string text;
        std::string log;
    };
    // 0x100000000 is one above the largest value that fits in 32 bits. A full stop hides a line
    // only when it comes first; between two words it is an error. Only some messages carry a line
    // number.
    const std::vector<Case> cases = {
        {"a\n/* x /* y */\nb",
         "【字句解析エラー】(2): /* で開始されたコメントアウトが閉じられずにファイル終端に到達しました。\n"_sj},
        {"0x100000000", "【字句解析エラー】16進数は0x00000000～0xFFFFFFFFの範囲で記述して下さい\n"_sj},
        {"a . b", "【字句解析エラー】定義名にドット「.」は使えません。【.】\n"_sj},
        {"x = 'a'", "【字句解析エラー】定義名が空です\n"_sj},
        {"\"ab\ncd\"", "【字句解析エラー】文字列中に改行が行われました。【ab】\n"_sj},
        {":: x", "【字句解析エラー】Ketri定数名が空です\n"_sj},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_TRUE(Lex(c.text, log).empty()) << c.text;
        EXPECT_EQ(log, c.log) << c.text;
    }
}

// A double holds any 32-bit int and any float exactly, so one field serves both types.
struct ScalarCase {
    std::string text;
    std::int32_t type;
    double value;
};

// Each text must define A, the one name looked up; whatever else it defines is only there to help.
void ExpectScalars(const std::vector<ScalarCase>& cases)
{
    for (const ScalarCase& c : cases) {
        CDefineDataFactory set;
        std::string log;
        ASSERT_TRUE(ParseText(c.text, set, log)) << c.text << "\n" << log;
        const CDefineData* a = set.Find("A");
        ASSERT_NE(a, nullptr) << c.text;
        EXPECT_EQ(a->GetType(), c.type) << c.text;
        // Ints are compared exactly, floats within 0.001. The odd default equals no expected
        // value, so a failed conversion cannot pass by chance.
        if (c.type == kTypeInt) {
            EXPECT_EQ(a->GetInt(-12345), static_cast<std::int32_t>(c.value)) << c.text;
        } else {
            EXPECT_NEAR(a->GetFloat(-12345.0f), c.value, 1e-3) << c.text;
        }
    }
}

// The operators follow C. 6 & 3 ^ 1 is 3 because & binds first: 6 & 3 is 2, and 2 ^ 1 is 3, where
// the other order would give 2. 10 - 2 - 3 is 5, so equal operators run from the left. A division
// stays in ints unless one side is a float.
TEST(EXValues, ExpressionsSignsCastsAndDecibels)
{
    // Int overflow wraps, and the lowest int divided by -1 gives itself, cases that are undefined
    // for plain C++ ints. Decimals too large are clamped, unlike hex, which is refused. Decibels
    // become a factor, 10 to the power of -6 / 20 or about 0.501, and 3 db is held at 1. The float
    // cast around 7 / 2 comes after the int division, hence 3.0.
    ExpectScalars({
        {"A = 5", kTypeInt, 5},
        {"A = -5", kTypeInt, -5},
        {"A = 1.5f", kTypeFloat, 1.5},
        {"A = true", kTypeInt, 1},
        {"A = false", kTypeInt, 0},
        {"A = 0xFFFFFFFF", kTypeInt, -1},
        {"A = (1 + 2 * 3)", kTypeInt, 7},
        {"A = ((1 + 2) * 3)", kTypeInt, 9},
        {"A = (10 - 2 - 3)", kTypeInt, 5},
        {"A = (1 << 4 | 1)", kTypeInt, 17},
        {"A = (-16 >> 2)", kTypeInt, -4},
        {"A = (6 & 3 ^ 1)", kTypeInt, 3},
        {"A = (~0)", kTypeInt, -1},
        {"A = (7 / 2)", kTypeInt, 3},
        {"A = (7 / 2.0)", kTypeFloat, 3.5},
        {"A = (-7 % 3)", kTypeInt, -1},
        {"A = (2 * -3)", kTypeInt, -6},
        {"A = (5 / 0.5)", kTypeFloat, 10},
        {"A = (2147483647 + 1)", kTypeInt, -2147483648.0},
        {"A = (0x80000000 / -1)", kTypeInt, -2147483648.0},
        {"A = (0x80000000 % -1)", kTypeInt, 0},
        {"A = -6 db", kTypeFloat, 0.501187},
        {"A = 3 db", kTypeFloat, 1.0},
        {"A = -120 db", kTypeFloat, 0.0},
        {"A = int 2.9", kTypeInt, 2},
        {"A = float 3", kTypeFloat, 3.0},
        {"A = - int 2.9", kTypeInt, -2},
        {"A = (int 2.9 + 1)", kTypeInt, 3},
        {"A = (float (7 / 2))", kTypeFloat, 3.0},
        {"A = 99999999999", kTypeInt, 2147483647},
    });
}

TEST(EXValues, ConstantsWithAutomaticValues)
{
    // Automatic values start at 0 or go on from the last one given, so Y after X = 5 is 6. The
    // first definition of a name wins, and a constant may be used above its own definition. A
    // #define ends with its value and not with the line, so A after "text" is still read.
    ExpectScalars({
        {"const int X, Y, Z;\nA = Z", kTypeInt, 2},
        {"const int X = 5, Y;\nA = Y", kTypeInt, 6},
        {"const float F = 1.5;\nA = F", kTypeFloat, 1.5},
        {"#define X = 1\n#define X = 2\nA = X", kTypeInt, 1},
        {"#define A2 = (1 + 2)\nA = A2", kTypeInt, 3},
        {"#define B = 4\n#define C = (B * B)\nA = C", kTypeInt, 16},
        {"A = LATER\n#define LATER = -3", kTypeInt, -3},
        {"#define S = \"text\" A = 1", kTypeInt, 1},
    });
    // Strings cannot go through the numeric helper. The array shows that a constant is also
    // replaced inside brackets.
    CDefineDataFactory set;
    std::string log;
    ASSERT_TRUE(ParseText("const string S = \"hi\";\nA = S\nB = [S, S]", set, log)) << log;
    EXPECT_EQ(set.Find("A")->GetString(""), "hi");
    EXPECT_EQ(set.Find("B")->GetArray()->GetCount(), 2);
}

TEST(EXValues, LongConstantListsStayFlatAndRunawayConstantsFail)
{
    // Five thousand names in one list, counted from 0, so the last is 4999. Working out each
    // automatic value must stay cheap, however many names stand before it.
    std::string text = "const int C0";
    for (int i = 1; i < 5000; ++i) {
        text += ", C" + std::to_string(i);
    }
    text += ";\nA = C4999\n";
    ExpectScalars({{text, kTypeInt, 4999}});

    // Each constant uses the one before it twice, so A39 written out in full holds 2 to the power
    // of 39 ones, more than 500 billion. Expansion has to give up long before that.
    std::string doubling = "#define A0 = 1\n";
    for (int i = 1; i < 40; ++i) {
        doubling += "#define A" + std::to_string(i) + " = (A" + std::to_string(i - 1) + " + A" +
                    std::to_string(i - 1) + ")\n";
    }
    doubling += "X = A39\n";
    CDefineDataFactory set;
    std::string log;
    EXPECT_FALSE(ParseText(doubling, set, log));
    EXPECT_NE(log.find("#define/constの記述が不正です"_sj), std::string::npos);

    // No single use of W is large, but 40000 of them add up. Repeated W is no valid definition
    // anyway, so failure alone would prove little; the message searched for shows that constant
    // expansion stopped it.
    std::string wide = "#define W = (1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1)\n";
    for (int i = 0; i < 40000; ++i) {
        wide += "W ";
    }
    log.clear();
    EXPECT_FALSE(ParseText(wide, set, log));
    EXPECT_NE(log.find("【W】#define/constの記述が不正です"_sj), std::string::npos);
}

// Knows one name for each type. The getters ignore the name they are given, so only the Has
// methods decide what exists.
class CFakeDebugFile : public CDebugConstantsOnly {
public:
    bool HasIntConstant(const char* name) override { return std::string(name) == "I"; }
    std::int32_t GetIntConstant(const char*) override { return 42; }
    bool HasFloatConstant(const char* name) override { return std::string(name) == "F"; }
    float GetFloatConstant(const char*) override { return 0.25f; }
    bool HasStringConstant(const char* name) override { return std::string(name) == "S"; }
    const char* GetStringConstant(const char*) override { return "ketri"; }
    bool HasBoolConstant(const char* name) override { return std::string(name) == "B"; }
    bool GetBoolConstant(const char*) override { return true; }
};

TEST(EXValues, KetriConstantsComeFromTheDebugFile)
{
    CFakeDebugFile constants;
    CDefineDataFactory set;
    std::string log;
    ASSERT_TRUE(ParseText("A = ::I\nB = ::F\nC = ::B\nD = ::S\nT ( key int k, int v ) {\n::I, 1\n}", set, log,
                          &constants))
        << log;
    EXPECT_EQ(set.Find("A")->GetInt(0), 42);
    // Besides the value, the entry keeps the constant's name without the colons.
    EXPECT_EQ(set.Find("A")->GetConstantName(), "I");
    EXPECT_FLOAT_EQ(set.Find("B")->GetFloat(0.0f), 0.25f);
    EXPECT_EQ(set.Find("C")->GetInt(0), 1);
    EXPECT_EQ(set.Find("D")->GetString(""), "ketri");
    EXPECT_EQ(set.Find("D")->GetConstantName(), "S");
    EXPECT_EQ(set.Find("T")->GetTable()->FindRowByInt(42), 0);

    // An unknown name and no debug file at all fail with different logs: the first names the
    // missing constant, the second only calls the right side invalid.
    CDefineDataFactory missing;
    log.clear();
    EXPECT_FALSE(ParseText("A = ::NOPE", missing, log, &constants));
    EXPECT_EQ(log, "　   1行目: 【NOPE】Ketri定数が存在しませんでした。\n"_sj);
    log.clear();
    EXPECT_FALSE(ParseText("A = ::I", missing, log));
    EXPECT_EQ(log, "　   1行目: 【I】定義の右辺が不正です\n　   1行目: 【A】定義の解析に失敗しました\n"_sj);
}

TEST(EXGrammar, TablesTakeDefaultsAndConvertCells)
{
    CDefineDataFactory set;
    std::string log;
    // An omitted cell takes the column default, whether it is blank between commas, cut off at the
    // end of the row or left behind a trailing comma. V has no body at all, which is allowed and
    // gives a table with columns and no rows.
    ASSERT_TRUE(
        ParseText("T ( int a, int b = 9, string c = \"z\" ) {\n"
                  "1, , \"x\"\n"
                  "4\n"
                  "5,\n"
                  "}\n"
                  "U ( int i, float f, string s ) {\n2.7, 3, 3;\n}\n"
                  "V ( int a );",
                  set, log))
        << log;
    CDefineDataTable& t = *set.Find("T")->GetTable();
    ASSERT_EQ(t.GetRowCount(), 3);
    EXPECT_EQ(t.GetInt(0, 1, 0), 9);
    EXPECT_EQ(t.GetType(1, 2), kTypeString);
    common::CStringWrapper text;
    t.GetString(&text, 1, 2, "");
    EXPECT_EQ(text.GetString(), "z");
    t.GetString(&text, 0, 2, "");
    EXPECT_EQ(text.GetString(), "x");
    EXPECT_EQ(t.GetInt(2, 0, 0), 5);
    EXPECT_EQ(t.GetInt(2, 1, 0), 9);
    CDefineDataTable& u = *set.Find("U")->GetTable();
    // Cells are converted to number columns, so 2.7 is stored as 2 and 3 becomes a float. A string
    // column leaves a number as it is, so the last cell keeps the type int.
    EXPECT_EQ(u.GetType(0, 0), kTypeInt);
    EXPECT_EQ(u.GetInt(0, 0, 0), 2);
    EXPECT_EQ(u.GetType(0, 1), kTypeFloat);
    EXPECT_EQ(u.GetType(0, 2), kTypeInt);
    EXPECT_EQ(set.Find("V")->GetTable()->GetRowCount(), 0);
    EXPECT_EQ(set.Find("V")->GetTable()->GetColumnCount(), 1);
}

TEST(EXGrammar, PartialTablesAndTreeMerges)
{
    CDefineDataFactory set;
    std::string log;
    // Definitions marked with @ may repeat and are merged: table rows are appended in the order
    // read, so key 3 lands in row 1. The columns have to match.
    ASSERT_TRUE(
        ParseText("@T ( key int a, int b ) {\n1, 2\n}\n"
                  "@T ( key int a, int b ) {\n3, 4\n}\n"
                  "@N * x = 1\n"
                  "@N * y = 2\n"
                  "N\n* z\n** deep = 3\n",
                  set, log))
        << log;
    CDefineDataTable& t = *set.Find("T")->GetTable();
    EXPECT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.FindRowByInt(3), 1);
    const CDefineData& n = *set.Find("N");
    // The last N has no @, which clears the mark on the merged tree. From then on the name is
    // closed, and a further @N counts as a duplicate.
    EXPECT_FALSE(n.HasAttribute());
    EXPECT_EQ(n.GetTree()->GetValueEntryNames(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(n.GetTree()->GetInt("z.deep", 0), 3);
}

TEST(EXGrammar, ArraysAndTrees)
{
    CDefineDataFactory set;
    std::string log;
    // The trailing comma in X adds no element. Text parsed from memory opens no include files: the
    // #include is passed over, and "inc" = 6 behind it is read as an ordinary definition.
    ASSERT_TRUE(
        ParseText("X = [ 1, ]\n"
                  "Y = [ 1, 2.5, \"s\", (2 * 2) ]\n"
                  "\"名 前\" = 1\n"_sj
                  "N\n* menu\n** open = \"o\"\n** list = [1, 2]\n** tab ( int a ) {\n7\n}\n* \"a.b\" = 5\n"
                  "#gamename \"game\"\n#EX\n"
                  "#include \"inc\" = 6\n",
                  set, log))
        << log;
    EXPECT_EQ(set.Find("X")->GetArray()->GetCount(), 1);
    CDefineDataArray& y = *set.Find("Y")->GetArray();
    EXPECT_EQ(y.GetType(1), kTypeFloat);
    EXPECT_EQ(y.GetType(2), kTypeString);
    EXPECT_EQ(y.GetInt(3, 0), 4);
    EXPECT_NE(set.Find("名 前"_sj), nullptr);
    CDefineDataTree& n = *set.Find("N")->GetTree();
    EXPECT_EQ(n.GetType("menu"), kTypeNode);
    EXPECT_EQ(n.GetType("menu.list"), kTypeArray);
    EXPECT_EQ(n.FindChild("menu")->GetTable("tab")->GetInt(0, 0, 0), 7);
    // The quotes keep a.b together as one name; without them the path would look for b below a.
    EXPECT_EQ(n.GetInt("\"a.b\"", 0), 5);
    EXPECT_EQ(set.Find("inc")->GetInt(0), 6);
    // X, Y, the quoted name, N and inc. The other # lines add nothing.
    EXPECT_EQ(set.GetCount(), 5);
}

TEST(EXGrammar, NothingToReadIsSuccess)
{
    // Blank text, comments alone, a lone directive and a hidden line all leave the set empty
    // without being an error.
    for (const std::string text : {"", "// only\n/* comments */", "#gamename \"g\"", ".dot line"}) {
        CDefineDataFactory set;
        std::string log;
        EXPECT_TRUE(ParseText(text, set, log)) << text;
        EXPECT_TRUE(set.IsEmpty());
    }
}

TEST(EXGrammar, ErrorsLogTheirLines)
{
    struct Case {
        std::string text;
        std::string log;
    };
    const std::string row1 = "　   2行目: "_sj;
    // In "#define N = 7, N = 1" the second N is itself replaced, and since the value goes in with
    // parentheses around it, the error quotes an opening one. A comment at the end of a row takes
    // the line feed with it, so the next row's 2 is reported. A semicolon does not start a new
    // row: 1; 2 is too many values for one column. A repeated key is reported once for each row
    // that has it.
    const std::vector<Case> cases = {
        {"A = 1\nA = 2", "　   2行目: 【A】定義名が重複しています\n"_sj},
        {"A = (1 < 2)",
         "　   1行目: 【)】式の計算に失敗しました\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A = (5 / 0)",
         "　   1行目: 【)】式の計算に失敗しました\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A = (5 % 0.5)",
         "　   1行目: 【)】式の計算に失敗しました\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A = (1 2)",
         "　   1行目: 【)】式の計算に失敗しました\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A = ()", "　   1行目: 【)】式の計算に失敗しました\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A = (1 + 2",
         "　   1行目: 【(】式の構文が正しくありません\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A = string 5",
         "　   1行目: 【string】【string】【key】への明示的型変換は行えません\n　   1行目: "_sj
         "【A】定義の解析に失敗しました\n"_sj},
        {"A = -", "符号のみは定義できません\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A =", "ファイルが=で終了しています\n　   1行目: 【A】定義の解析に失敗しました\n"_sj},
        {"A", "　   1行目: 【A】定義名の後が書かれていません\n"_sj},
        {"A : 1", "　   1行目: 【A】定義名の後は【=】【(】【*】のみ有効です\n"_sj},
        {"@A = 1", "　   1行目: 【A】@属性を付加できるのはツリー定義と２次元配列定義のみです\n"_sj},
        {"#define A = 1 + 2", "　   1行目: 【+】定義データは 必ず定義名から記述してください\n"_sj},
        {"#define N = 7\nN = 1", "　   2行目: 【(】定義データは 必ず定義名から記述してください\n"_sj},
        {"#define A = B",
         "　   1行目: 【B】定義されていない定数名が現れました\n"_sj
         "　   1行目: 【#define】#define/constの記述が不正です 必ず 【#define/const xxx 名前 = "_sj
         "式】の形にしてください\n"_sj},
        {"A = 1.2.3", "【字句解析エラー】定義名にドット「.」は使えません。【.3】\n"_sj},
        {"X = [ ]",
         "　   1行目: 【[】配列にデータが記入されていません\n　   1行目: 【X】定義の解析に失敗しました\n"_sj},
        {"X = [ 1 2 ]",
         "　   1行目: 【[】配列定義の最後は]で終わらせてください\n　   1行目: "_sj
         "【X】定義の解析に失敗しました\n"_sj},
        {"T ( int a = 1 ) {\n}",
         "　   1行目: 【)】テーブル定義のフォーマット全てにデフォルト値を設定することはできません\n"_sj
         "　   1行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( key int k, key int j ) {\n1, 2\n}",
         "　   1行目: 【j】２次元配列のフォーマットに２つ目のキーが出現しました\n"_sj
         "　   1行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( key int k = 1, int a ) {\n1, 2\n}",
         "　   1行目: 【=】キーに初期値を与えることはできません\n　   1行目: "_sj
         "【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a, int b ) {\n1\n}", row1 +
                                           "【;"_sj
                                           "】2列目が省略されていますが、デフォルト値が設定されていません"_sj
                                           "。値／デフォルト値を設定してください。\n"_sj
                                           "　   1行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a ) {\n1; 2\n}", row1 +
                                       "【2】指定されたフォーマット数以上の値が１行に記述されています。テ"_sj
                                       "ーブル定義は１行に１フォーマット列単位で記述して下さい。\n"_sj
                                       "　   1行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a ) {\n1; }", row1 +
                                    "【}"_sj
                                    "】指定されたフォーマット数以上の値が１行に記述されています。テーブル"_sj
                                    "定義は１行に１フォーマット列単位で記述して下さい。\n"_sj
                                    "　   1行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a ) {\n1 }", row1 + "【}】テーブル定義の構文が正しくありません\n　   1行目: "_sj
                                      "【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a ) {\n1 // note\n2\n}",
         "　   3行目: 【2】テーブル定義の構文が正しくありません\n　   1行目: "_sj
         "【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a ) {\n\"s\"\n}", row1 +
                                        "【s】stringにstring以外の型を代入しようとしています\n　   1行目: "_sj
                                        "【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( int a ) {\n}",
         "　   2行目: 【}】テーブル定義のデータがありませんでした\n　   1行目: "_sj
         "【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"T ( key int k, int v ) {\n1, 2\n1, 3\n}",
         "　   2行目: テーブルのキー値が重複しています【値：1】\n"_sj
         "　   3行目: テーブルのキー値が重複しています【値：1】\n"_sj
         "　   1行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"@T ( int a ) {\n1\n}\n@T ( int a = 2, int b ) {\n1\n}",
         "パーシャル２次元配列のフォーマットが一致していません\n　   4行目: "_sj
         "【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"@T ( int a ) {\n1\n}\nT ( int a ) {\n1\n}",
         "パーシャルでない２次元配列が重複しています\n　   4行目: 【T】２次元配列定義の解析に失敗しました\n"_sj},
        {"@T ( int a ) {\n1\n}\n@T = 1",
         "　   4行目: 【T】@属性を付加できるのはツリー定義と２次元配列定義のみです\n"_sj},
        {"@T ( int a ) {\n1\n}\n@T * x = 1",
         "　   4行目: 【T】@属性の同名定義がありますが定義タイプが異なっています\n"_sj},
        {"@N * x = 1\nN * y = 2\n@N * z = 3", "　   3行目: 【N】定義名が重複しています\n"_sj},
        {"@N * x = 1\n@N * x = 2",
         "ツリー内に同名の定義名【x】が存在します\nツリー定義【N】のマージに失敗しました\n"_sj
         "　   2行目: 【N】ツリー定義の解析に失敗しました\n"_sj},
        {"N\n* a\n*** b",
         "　   3行目: 【b】ツリー定義は一度に２階層以上深く設定できません\n　   1行目: "_sj
         "【N】ツリー定義の解析に失敗しました\n"_sj},
        {"N\n* a = 1\n** b = 2",
         "　   3行目: 【b】ツリー定義のノードは定義データを宣言することができません\n　   1行目: "_sj
         "【N】ツリー定義の解析に失敗しました\n"_sj},
        {"N\n* a\n* a",
         "　   3行目: 【a】ツリー定義のノードは、同階層で同じ名前を使用することができません。\n　   1行目: "_sj
         "【N】ツリー定義の解析に失敗しました\n"_sj},
        {"N\n* a = ",
         "ファイルが=で終了しています\n　   2行目: 【=】右辺の取得に失敗しました\n　   1行目: "_sj
         "【N】ツリー定義の解析に失敗しました\n"_sj},
        {"N *", "ツリー定義の階層計算に失敗しました\n　   1行目: 【N】ツリー定義の解析に失敗しました\n"_sj},
        {"A = 1\n@", "　   2行目: 【@】定義データは 必ず定義名から記述してください\n"_sj},
    };
    for (const Case& c : cases) {
        CDefineDataFactory set;
        std::string log;
        EXPECT_FALSE(ParseText(c.text, set, log)) << c.text;
        // Comparing the whole log also catches messages too many, not just missing ones.
        EXPECT_EQ(log, c.log) << c.text;
    }
}

using extest::CScratch;

TEST(EXIncludes, FilesAreExpandedOnceEach)
{
    CScratch folder;
    folder.Write("b.txt", "B = 2\n");
    folder.Write("sub/c.txt", "C = 3\n");
    // Include names are relative to the folder of the including file. The four backslashes are two
    // in the file, and the lexer's escape turns them into one separator.
    const std::string a =
        folder.Write("a.txt", "A = 1\n#include \"b.txt\"\n#include \"sub\\\\c.txt\"\nD = 4\n");
    CEXAnalyser analyser;
    CDefineDataFactory set;
    ASSERT_TRUE(analyser.LoadTextFile(set, a, nullptr)) << analyser.GetLog();
    EXPECT_EQ(set.GetCount(), 4);
    EXPECT_EQ(set.Find("C")->GetInt(0), 3);
}

TEST(EXIncludes, MissingRecursiveAndRepeatedFilesFail)
{
    CScratch folder;
    folder.Write("b.txt", "B = 2\n");
    folder.Write("c.txt", "#include \"b.txt\"\n");
    struct Case {
        std::string text;
        std::string log;
    };
    // The third case has no loop: b.txt is included directly and then again through c.txt. A
    // second visit is enough to be reported as recursion, first with the line in c.txt and then
    // with the line in a.txt.
    const std::vector<Case> cases = {
        {"#include \"missing.txt\"",
         "　   1行目: 【missing.txt】#includに指定されたファイルが存在しません\n"_sj},
        {"#include \"a.txt\"", "　   1行目: 【a.txt】#includの再帰宣言が検出されました\n"_sj},
        {"#include \"b.txt\"\n#include \"c.txt\"",
         "　   1行目: 【b.txt】#includの再帰宣言が検出されました\n　   2行目: "_sj
         "【c.txt】#includの反映に失敗しました\n"_sj},
        {"#include 5", "　   1行目: 【5】#includの次は 必ず文字列を記述してください\n"_sj},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same a.txt, so the path in the log stays the same.
        const std::string a = folder.Write("a.txt", c.text);
        // A new analyser for each case, so that neither its log nor what it knows of included
        // files carries over.
        CEXAnalyser analyser;
        CDefineDataFactory set;
        EXPECT_FALSE(analyser.LoadTextFile(set, a, nullptr)) << c.text;
        EXPECT_EQ(analyser.GetLog(),
                  "外部定義ファイルの解析に失敗しました。\n\n■"_sj + folder.Host("a.txt") + "\n" + c.log)
            << c.text << ": the file named where it is on the host";
    }
}

TEST(EXTextLoads, FilesFoldersAndSkippedExtensions)
{
    CScratch folder;
    // One analyser and one set serve the file and folder loads below, so the count of 3 further
    // down also shows that the earlier calls added nothing.
    CEXAnalyser analyser;
    CDefineDataFactory set;
    const std::string missing = folder.Engine("none.txt");
    EXPECT_FALSE(analyser.LoadTextFile(set, missing, nullptr));
    EXPECT_EQ(analyser.GetLog(),
              "外部定義ファイルの解析に失敗しました。\n\n■"_sj + folder.Host("none.txt") + "\n");
    // The extension is not one for definition text, so the file is skipped and counts as success;
    // its content could not have been parsed.
    EXPECT_TRUE(analyser.LoadTextFile(set, folder.Write("x.dat", "garbage ("), nullptr));
    // A folder that does not exist is also a success, whereas a missing file named directly is an
    // error.
    EXPECT_TRUE(analyser.LoadTextFolder(set, folder.Engine("nowhere"), nullptr));

    // Extensions match in any case, and txtex is accepted next to txt. Both files add to the same
    // T, which has to carry the @ in each of them.
    folder.Write("ex/b/one.TXT", "One = 1\n@T ( int a ) {\n1\n}\n");
    folder.Write("ex/two.txtex", "Two = 2\n@T ( int a ) {\n2\n}\n");
    folder.Write("ex/skip.bin", "(((");
    ASSERT_TRUE(analyser.LoadTextFolder(set, folder.Engine("ex"), nullptr)) << analyser.GetLog();
    // One, Two and the merged T; skip.bin would have failed the load if it had been read.
    EXPECT_EQ(set.GetCount(), 3);
    // Sub-folders are read first, so their rows come first.
    EXPECT_EQ(set.Find("T")->GetTable()->GetInt(0, 0, 0), 1);
    EXPECT_EQ(analyser.GetSource(), CEXAnalyser::ESource::TextFolder);

    const std::string bytes = "A = (";
    CDefineDataFactory other;
    EXPECT_FALSE(analyser.LoadTextBytes(other, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size(), nullptr));
    // A search from position 0 that finds position 0 means the log begins with this heading; the
    // details after it are left open.
    EXPECT_EQ(analyser.GetLog().rfind("外部定義ファイル【バイナリ】の解析に失敗しました。\n"_sj, 0), 0u);
    // Loading from bytes replaces the folder remembered before with no source, even though the
    // load failed.
    EXPECT_EQ(analyser.GetSource(), CEXAnalyser::ESource::None);
}

}  // namespace
}  // namespace exfile
