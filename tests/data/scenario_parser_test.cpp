// The scenario text form: tokens, the walks that find and list functions, and
// the line parser with its error messages.
#include "base/sjis_literal.h"
#include "scenario_fixture.h"

namespace scenariotest {
namespace {

using advengine::CFunctionSyntax;
using advengine::CToken;
using advengine::CTokenAnalyser;
using advengine::ListFunctionNamesIn;

// Checks the scenario language from the bottom up: splitting text into tokens, finding and listing
// functions, then parsing a body into lines. The token tests go through this helper, which
// collects tokens up to the end-of-input one and leaves that one out. The later tests drive a
// CFunctionSyntax in two stages, a load that keeps the body's tokens and a parse that turns them
// into lines, and either stage can fail by itself.
std::vector<CToken> Tokens(const std::string& text)
{
    CTokenAnalyser analyser(reinterpret_cast<const std::uint8_t*>(text.data()),
                            reinterpret_cast<const std::uint8_t*>(text.data()) + text.size());
    std::vector<CToken> tokens;
    for (;;) {
        CToken token = analyser.NextToken();
        if (token.kind == advengine::kTokenEndOfInput) {
            return tokens;
        }
        tokens.push_back(std::move(token));
    }
}

std::vector<std::pair<int, std::string>> KindsAndTexts(const std::string& text)
{
    std::vector<std::pair<int, std::string>> result;
    for (const CToken& token : Tokens(text)) {
        result.emplace_back(token.kind, token.text);
    }
    return result;
}

TEST(ScenarioTokens, KindsAndTexts)
{
    using KT = std::vector<std::pair<int, std::string>>;
    const std::vector<std::pair<std::string, KT>> cases = {
        {"1f", {{2, "1"}, {1, "f"}}},
        {"1.5f", {{3, "1.5"}}},
        {"1.5fx", {{3, "1.5"}, {1, "fx"}}},
        {"1.2.3", {{3, "1.2"}, {9, "."}, {2, "3"}}},
        {"a=b ==", {{1, "a=b"}, {28, "="}, {28, "="}}},
        {"#x ## hidden\ny", {{1, "#x"}, {1, "y"}}},
        {". hidden\n  .shown", {{9, "."}, {1, "shown"}}},
        {"a /* outer /* inner */ still */ b", {{1, "a"}, {1, "b"}}},
        {"a // rest\nb", {{1, "a"}, {1, "b"}}},
        {"a / b", {{1, "a"}, {1, "/"}, {1, "b"}}},
        {"a/b", {{1, "a"}, {1, "/"}, {1, "b"}}},
        {"/", {{1, "/"}}},
        {"\"q\\\"x\\n\"", {{4, "q\"x\\n"}}},
        {"'it\\'s'", {{5, "it's"}}},
        {"\"open\nnext", {{4, "open"}, {1, "next"}}},
        {"\"end\\", {{4, "end\\"}}},
        {"\"表\""_sj, {{4, "表"_sj}}},
        {"名前　次"_sj, {{1, "名前"_sj}, {1, "次"_sj}}},
        {"f(-x,[]{});",
         {{1, "f"},
          {6, "("},
          {18, "-"},
          {1, "x"},
          {8, ","},
          {13, "["},
          {14, "]"},
          {15, "{"},
          {16, "}"},
          {7, ")"},
          {12, ";"}}},
        {"/* never closed", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(KindsAndTexts(text), expected) << text;
    }
}

TEST(ScenarioTokens, LinesAndColumnsCountCharacters)
{
    // あ is two bytes in Shift-JIS yet one column, so b lands on column 3. The tab also counts as
    // one, which puts c at 2; the quoted literal fills columns 3 to 5, leaving d at 7.
    const std::vector<CToken> tokens = Tokens("   a\nあ b\n\tc\"表\" d"_sj);
    ASSERT_EQ(tokens.size(), 6u);
    const std::vector<std::pair<int, int>> expected = {{1, 4}, {2, 1}, {2, 3}, {3, 2}, {3, 3}, {3, 7}};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(std::make_pair(tokens[i].line, tokens[i].column), expected[i]) << tokens[i].text;
    }
}

TEST(ScenarioText, FindingAFunction)
{
    // A's body has braces in a literal and in both comment styles; counting them could misplace
    // A's end and hide B. B's second attribute lacks its comma, which must not stop B from being
    // found.
    const std::string file =
        "void A() { { '{' } /* } */ // }\n }\n"
        "void B [\"k\",\"v\"] [\"bad\" 1] { 'b' }\n"
        "void C;\n";
    CFunctionSyntax function;
    ASSERT_TRUE(function.LoadTextFrom(Bytes(file), "f.sf", "B"));
    EXPECT_EQ(function.GetSourcePath(), "f.sf");
    ASSERT_EQ(function.GetBodyTokens().size(), 1u);
    EXPECT_EQ(function.GetBodyTokens()[0].text, "b");
    EXPECT_EQ(function.GetAttribute("k"), "v");
    EXPECT_FALSE(function.IsParsed());
    // Names match by case. The failed load also clears the source path left by the successful one.
    EXPECT_FALSE(function.LoadTextFrom(Bytes(file), "f.sf", "b"));
    EXPECT_EQ(function.GetSourcePath(), "");
    // C's block is the lone token after its head: C has no '{' at all.
    EXPECT_FALSE(function.LoadTextFrom(Bytes(file), "f.sf", "C"));
    // The walk doesn't skip past int x; to look further, so the A behind it is neither loaded nor
    // listed.
    EXPECT_FALSE(function.LoadTextFrom(Bytes("int x; void A() {}"), "f.sf", "A"));
    EXPECT_EQ(ListFunctionNamesIn(Bytes(file)), std::vector<std::string>({"A", "B", "C"}));
    EXPECT_TRUE(ListFunctionNamesIn(Bytes("int x; void A() {}")).empty());
    EXPECT_TRUE(ListFunctionNamesIn({}).empty());
    EXPECT_TRUE(advengine::ListFunctionNames("no\\such\\file.sf").empty());
}

TEST(ScenarioText, EmptyBodiesAndTheLastByte)
{
    CFunctionSyntax function;
    SParse result = LoadAndParse(function, "void A() { }");
    EXPECT_TRUE(result.loaded && result.parsed);
    EXPECT_EQ(function.GetLineCount(), 0);
    EXPECT_TRUE(function.IsParsed());

    // The closing brace as the file's last byte is a brace, not a line.
    result = LoadAndParse(function, "void A() { 'x' }");
    ASSERT_TRUE(result.parsed);
    EXPECT_EQ(function.GetLineCount(), 1);
    EXPECT_EQ(ListFunctionNamesIn(Bytes("void A() { 'x' }void B(){}")), std::vector<std::string>({"A", "B"}));

    // Open literals, comments and bodies end with the input.
    result = LoadAndParse(function, "void A() { 'x\n { /* open");
    ASSERT_TRUE(result.parsed);
    // The open literal stops at the line break and gives the message x; the unclosed block is the
    // second line.
    EXPECT_EQ(function.GetLineCount(), 2);
    EXPECT_EQ(function.GetMessage(0), "x");
}

TEST(ScenarioText, StrayPunctuationEndsEveryWalk)
{
    CFunctionSyntax function;
    for (const std::string text : {"void / { / }", "void A() { a/b; }", "/", "void A /"}) {
        SCOPED_TRACE(text);
        // The names are ignored: what counts here is that the walk returns at all.
        ListFunctionNamesIn(Bytes(text));
        const SParse result = LoadAndParse(function, text);
        EXPECT_FALSE(result.parsed);
    }
}

TEST(ScenarioParser, CallForms)
{
    struct Case {
        std::string body;
        std::vector<std::int32_t> kinds;
    };
    // A left-out argument still counts, as kind 0: (,1) and (,) both give two arguments, while ()
    // gives none. A minus leaves 1 and 2.5 as kinds 1 and 2, but -v is kind 5.
    const std::vector<Case> cases = {
        {"Show;", {}},         {"Show();", {}},      {"Show(,1);", {0, 1}},
        {"Show(1,);", {1, 0}}, {"Show(,);", {0, 0}}, {"Show(\"s\", -1, -2.5, -v, true);", {4, 1, 2, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CFunctionSyntax function;
        ASSERT_TRUE(ParseBody(function, c.body).parsed);
        ASSERT_EQ(function.GetLineKind(0), advengine::kLineCall);
        const auto* call = static_cast<const advengine::CFunctionCallSyntax*>(function.GetLineObject(0));
        std::vector<std::int32_t> kinds;
        for (const auto& argument : call->arguments) {
            kinds.push_back(argument.kind);
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST(ScenarioParser, ErrorsNameTheFirstTokenOfTheLine)
{
    const std::string unsupported =
        "非対応の書式です。対応している書式は「メッセージ【'～～'】／ブロック【{}】／if【if(関数()){}"_sj
        "】／関数呼び出し【関数();】」です。"_sj;
    const std::string badValue =
        "値に使える書式は「数値／実数値／変数名／文字列／true／false」です。「数値／実数値／変数名」の先頭に"_sj
        "マイナスが使用できます。"_sj;
    // Both if and IF are keywords, but If is read as a call, so the complaint is about what
    // follows its argument Check. Show(1 runs into the end of the body and gets the semicolon
    // message, not one about the bracket.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"if Check()==1)", "ifの後に(が存在しませんでした。"_sj},
        {"if(1)", "if条件に関数名が存在しませんでした。"_sj},
        {"IF(Check==1)", "if条件の関数の後に(が存在しませんでした。"_sj},
        {"if(Check(1)==1)", "if条件の関数の後に)が存在しませんでした。"_sj},
        {"if(Check(\"a\" \"b\")==1)", "if条件の関数の後に)が存在しませんでした。"_sj},
        {"if(Check()=1)", "if条件は==のみ有効です。"_sj},
        {"if(Check()<1)", "if条件は==のみ有効です。"_sj},
        {"if(Check()==-1)", "if条件は関数の戻り値と数値の比較のみ有効です。"_sj},
        {"if(Check()==1.5)", "if条件は関数の戻り値と数値の比較のみ有効です。"_sj},
        {"if(Check()==1", "if条件の後に)が存在しませんでした。"_sj},
        {"Show 1;", "関数名の後に(が存在しませんでした。"_sj},
        {"Show", "関数名の後に(が存在しませんでした。"_sj},
        {"Show(-\"a\");", badValue},
        {"Show(;", badValue},
        {"Show(1 2);", "関数呼び出しの引数の後がカンマでも)でもありませんでした。"_sj},
        {"Show(1)", "関数呼び出しの末尾にセミコロンが存在しませんでした。"_sj},
        {"Show(1) 'm'", "関数呼び出しの末尾にセミコロンが存在しませんでした。"_sj},
        {"Show(1", "関数呼び出しの末尾にセミコロンが存在しませんでした。"_sj},
        {".x", unsupported},
        {"5;", unsupported},
        {"If(Check()==1)", "関数呼び出しの引数の後がカンマでも)でもありませんでした。"_sj},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        CFunctionSyntax function;
        // The failing line is the second; its first token sits on line 3.
        const SParse result = LoadAndParse(function, "void A() {\n'ok'\n 　"_sj + line + "\n}\n");
        ASSERT_TRUE(result.loaded);
        EXPECT_FALSE(result.parsed);
        EXPECT_EQ(result.errorText, error);
        EXPECT_EQ(result.errorToken.line, 3);
        // A plain and a full-width space precede the line, each one column wide.
        EXPECT_EQ(result.errorToken.column, 3);
        // Parsing is all or nothing: 'ok' was a valid line but isn't kept. The body's tokens and
        // the source path do survive, unlike the path after a failed load.
        EXPECT_EQ(function.GetLineCount(), 0);
        EXPECT_FALSE(function.GetBodyTokens().empty());
        EXPECT_EQ(function.GetSourcePath(), "t.sf");
    }
}

TEST(ScenarioParser, ASecondParseAfterAFailureFailsAgain)
{
    CFunctionSyntax function;
    const SParse first = ParseBody(function, "'a'\nShow(1)");
    ASSERT_FALSE(first.parsed);
    CToken token;
    std::string text;
    // Works from the tokens the failed parse left in place, so it must reach the same error
    // without a new load.
    EXPECT_FALSE(function.Parse(token, text));
    EXPECT_EQ(text, first.errorText);
    EXPECT_EQ(token.line, first.errorToken.line);
    EXPECT_EQ(token.text, "Show");
    EXPECT_EQ(function.GetLineCount(), 0);

    ASSERT_TRUE(ParseBody(function, "'a'").parsed);
    EXPECT_TRUE(function.Parse(token, text));
    // Still one: parsing again must not append the lines a second time.
    EXPECT_EQ(function.GetLineCount(), 1);
}

}  // namespace
}  // namespace scenariotest
