/*
 * Checks how start-up ini text is cut into tokens and how those tokens turn into settings, DLL
 * names, included files and notices. The tokenizer tests work on text in memory. The file tests
 * write real files into the fixture's game folder, load them and compare the stored values with
 * what is expected. Many also compare the captured notices, so the wording and order of the
 * messages are part of the tested behaviour.
 */
#include "mainsystem/ini_file.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_folder.h"
#include "mainsystem/ini_tokenizer.h"

namespace {

using startup::CIniFile;
using startup::CIniTokenizer;
using State = CIniTokenizer::State;
using Texts = std::vector<std::string>;

// Every token of the text and the state that ended them.
std::pair<Texts, State> Tokens(const std::string& text)
{
    CIniTokenizer tokenizer(std::vector<char>(text.begin(), text.end()));
    Texts tokens;
    // NextToken returns false both at the end of the text and on an error; only the state tells
    // the two apart.
    while (tokenizer.NextToken()) {
        tokens.push_back(tokenizer.GetToken());
    }
    return {tokens, tokenizer.GetState()};
}

TEST(IniTokenizerTest, CutsTextIntoTokens)
{
    struct Case {
        std::string text;
        Texts tokens;
        State state;
    };
    // Tokens read before an error are kept. In "-12.5 7x 1.2.3" the 7 ends where the x begins, and
    // a number takes only one dot, so 1.2 is a token and the next dot is invalid. Outside quotes
    // an underscore, a double-byte character or a lone slash is invalid too.
    const Case cases[] = {
        {"", {}, State::kEnd},
        {"  ; only a comment\n// and another\r\n\t\x7F", {}, State::kEnd},
        {"Key=Value", {"Key", "=", "Value"}, State::kEnd},
        {"{a,b}[c]", {"{", "a", ",", "b", "}", "[", "c", "]"}, State::kEnd},
        {"-12.5 7x 1.2.3", {"-12.5", "7", "x", "1.2"}, State::kInvalid},
        {"W9z 42", {"W9z", "42"}, State::kEnd},
        {"\"two\nlines ; kept\" x", {"two\nlines ; kept", "x"}, State::kEnd},
        // The trail byte 0x5C of a double-byte character never ends a comment
        // early, and a quoted trail byte never pairs with the closing quote.
        {"; \x95\\\nA \"\x95\\\"", {"A", "\x95\\"}, State::kEnd},
        {"Save_Data", {"Save"}, State::kInvalid},
        {"\xEF\xBB\xBFKey", {}, State::kInvalid},
        {"\x83\x65", {}, State::kInvalid},
        {"A / B", {"A"}, State::kInvalid},
        {"\"open", {}, State::kInvalid},
        {"\"lead at end \x82", {}, State::kInvalid},
    };
    for (const Case& c : cases) {
        const auto [tokens, state] = Tokens(c.text);
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(state, c.state) << c.text;
    }
}

TEST(IniTokenizerTest, ErrorsStayAndExpectRewindsOnlyOnMismatch)
{
    CIniTokenizer tokenizer(std::vector<char>{'a', ' ', '=', ' ', '_', 'b'});
    // The mismatch puts the position back, so the next line still finds the a.
    EXPECT_FALSE(tokenizer.Expect("="));
    EXPECT_TRUE(tokenizer.Expect("a"));
    EXPECT_TRUE(tokenizer.Expect("="));
    // The underscore cannot start a token. The position stays on it, otherwise the second call
    // would return the b.
    EXPECT_FALSE(tokenizer.NextToken());
    EXPECT_EQ(tokenizer.GetState(), State::kInvalid);
    EXPECT_FALSE(tokenizer.NextToken()) << "an error is never skipped over";
}

TEST(IniTokenizerTest, TokensLongerThanTheBufferFail)
{
    // The longest token is one byte shorter than the buffer. The limit is the same for names,
    // quoted text and numbers, and one byte more is an error rather than a shortened token.
    const std::size_t limit = CIniTokenizer::kTokenBufferSize - 1;
    const std::string fits(limit, 'a');
    EXPECT_EQ(Tokens(fits).first, Texts{fits});
    EXPECT_EQ(Tokens(fits + "a").second, State::kTooLong);
    EXPECT_EQ(Tokens("\"" + fits + "a\"").second, State::kTooLong);
    EXPECT_EQ(Tokens(std::string(limit + 1, '7')).second, State::kTooLong);
}

// GoogleTest builds a new fixture for each test, so ini starts out with its default values every
// time.
class IniFileTest : public mainsystemtest::GameFolderTest {
protected:
    bool Load(const std::string& text)
    {
        Write("VeyraStart.ini", text);
        // The name is relative and is found through the base folder that the fixture has set.
        return ini.Load("VeyraStart.ini");
    }
    Texts Dlls()
    {
        Texts names;
        // The list has no count; the first null pointer marks its end.
        for (int i = 0; ini.GetLoadDLL(i) != nullptr; ++i) {
            names.push_back(ini.GetLoadDLL(i));
        }
        return names;
    }

    CIniFile ini;
};

TEST_F(IniFileTest, ReadsEveryKey)
{
    // Adjacent literals join into one, and the _sj suffix on a single piece applies to the whole
    // text. Several keys may share a line, and the comma after the last DLL is allowed.
    ASSERT_TRUE(
        Load("IniFileVersion = 3\n"
             "ViewWidth = 1920 ViewHeight = 1080 SubViewWidth = 640 SubViewHeight = 480\n"
             "GameName = \"ゲーム名\"\n"_sj
             "RegName = Reg1 CodeName = \"main.qcf\" BootName = Boot\n"
             "DLL = \"Plug Ins\" SaveFolder = \"Save_Data\"\n"
             "UseJoypad = true\n"
             "VolumeValancer [ Music ] = 50, 60\n"
             "VolumeValancer [ Voice ] = 70\n"
             "MainVM = 1 UseCD = 0 MsgSkipName = x ShowSoundSettingMenu = 1\n"
             "MainSurfaceBpp = 32 DefaultVolumeRate = 0.5\n"
             "LoadDLL = { \"a.dll\", \"b c.dll\", }\n"));
    EXPECT_EQ(ini.GetIniFileVersion(), 3);
    // The parsed sizes are stored in the public members, while the getters checked below still
    // answer 1280 by 720.
    EXPECT_EQ(ini.viewWidth, 1920);
    EXPECT_EQ(ini.subViewHeight, 480);
    EXPECT_STREQ(ini.GetGameName(), "ゲーム名"_sj);
    EXPECT_STREQ(ini.GetRegName(), "Reg1");
    EXPECT_STREQ(ini.GetCodeName(), "main.qcf");
    EXPECT_EQ(ini.GetBootName(), "Boot");
    EXPECT_STREQ(ini.GetDLLFolder(), "Plug Ins");
    EXPECT_STREQ(ini.GetSaveFolder(), "Save_Data");
    EXPECT_TRUE(ini.UseJoypad());
    EXPECT_EQ(Dlls(), (Texts{"a.dll", "b c.dll"}));
    EXPECT_EQ(ini.GetLoadDLL(-1), nullptr);
    // The view sizes reach no caller.
    EXPECT_EQ(ini.GetViewWidth(), 1280);
    EXPECT_EQ(ini.GetViewHeight(), 720);
    EXPECT_EQ(ini.GetSubViewWidth(), 1280);
    EXPECT_EQ(ini.GetSubViewHeight(), 720);
    EXPECT_TRUE(notices_.empty());
}

TEST_F(IniFileTest, CommentsAloneKeepTheDefaults)
{
    // A file without a single token still loads successfully.
    ASSERT_TRUE(Load("; nothing\r\n// at all\r\n"));
    EXPECT_EQ(ini.GetIniFileVersion(), 1);
    EXPECT_STREQ(ini.GetCodeName(), "code.qcf");
    EXPECT_EQ(ini.GetBootName(), "Ryn0Mutex");
    EXPECT_STREQ(ini.GetDLLFolder(), "DLL");
    EXPECT_STREQ(ini.GetSaveFolder(), "SaveData");
    EXPECT_STREQ(ini.GetGameName(), "");
    EXPECT_FALSE(ini.UseJoypad());
    EXPECT_EQ(ini.GetLoadDLL(0), nullptr);
}

TEST_F(IniFileTest, FailuresAndTheirMessages)
{
    struct Case {
        std::string text;
        bool result;
        Texts notices;
    };
    // The two failure messages have different causes. A character the tokenizer cannot read, such
    // as the underscore in Save_Data, gives 解析に失敗しました. A missing or misplaced token, or one that
    // is too long, gives 解析エラー. Unknown keys do not fail the load, but each leftover token is
    // reported, so "Unknown = 5" gives three notices. Key names are case-sensitive.
    const Case cases[] = {
        {"UseJoypad = TRUE", true, {}},
        {"GameName = ゲーム"_sj, false, {"【 VeyraStart.ini 】の解析に失敗しました"_sj}},
        {"SaveFolder = Save_Data", false, {"【 VeyraStart.ini 】の解析に失敗しました"_sj}},
        {"ViewWidth 1920", false, {"【 VeyraStart.ini 】解析エラー"_sj}},
        {"ViewWidth = wide", false, {"【 VeyraStart.ini 】解析エラー"_sj}},
        {"GameName =", false, {"【 VeyraStart.ini 】解析エラー"_sj}},
        {"VolumeValancer [ Music = 5", false, {"【 VeyraStart.ini 】解析エラー"_sj}},
        {"LoadDLL { \"a.dll\" }", false, {"【 VeyraStart.ini 】解析エラー"_sj}},
        {"LoadDLL = { \"a.dll\" \"b.dll\" }",
         false,
         {"ＩＮＩファイル【 VeyraStart.ini 】\n【 b.dll 】の後に【 , 】がありません"_sj,
          "【 VeyraStart.ini 】解析エラー"_sj}},
        // Unquoted, a file name stops at its dot.
        {"LoadDLL = { a.dll }", false, {"【 VeyraStart.ini 】の解析に失敗しました"_sj}},
        {"Unknown = 5 GameName = G",
         true,
         {"ＩＮＩファイルに解析不能な記号【 Unknown 】が見つかりました"_sj,
          "ＩＮＩファイルに解析不能な記号【 = 】が見つかりました"_sj,
          "ＩＮＩファイルに解析不能な記号【 5 】が見つかりました"_sj}},
        {"gamename = G",
         true,
         {"ＩＮＩファイルに解析不能な記号【 gamename 】が見つかりました"_sj,
          "ＩＮＩファイルに解析不能な記号【 = 】が見つかりました"_sj,
          "ＩＮＩファイルに解析不能な記号【 G 】が見つかりました"_sj}},
        {"GameName = \"" + std::string(CIniTokenizer::kTokenBufferSize, 'x') + "\"",
         false,
         {"【 VeyraStart.ini 】解析エラー"_sj}},
    };
    for (const Case& c : cases) {
        // The fixture collects notices for the whole test, so they are cleared for each case, and
        // a fresh object keeps values from carrying over.
        notices_.clear();
        CIniFile fresh;
        Write("VeyraStart.ini", c.text);
        EXPECT_EQ(fresh.Load("VeyraStart.ini"), c.result) << c.text;
        EXPECT_EQ(notices_, c.notices) << c.text;
        if (c.text == "UseJoypad = TRUE") {
            EXPECT_FALSE(fresh.UseJoypad()) << "only the lower-case word is true";
        }
    }
}

TEST_F(IniFileTest, StraySymbolsAreReportedSixteenTimesAtMostAndTheFileStillLoads)
{
    std::string text;
    // Forty unknown words, stray0 to stray39. Only the first sixteen are reported; the rest are
    // skipped silently, and the key after them is still read.
    for (int i = 0; i < 40; ++i) {
        text += "stray" + std::to_string(i) + " ";
    }
    ASSERT_TRUE(Load(text + "GameName = After"));
    EXPECT_STREQ(ini.GetGameName(), "After");
    ASSERT_EQ(notices_.size(), 16u);
    EXPECT_EQ(notices_.front(), "ＩＮＩファイルに解析不能な記号【 stray0 】が見つかりました"_sj);
    EXPECT_EQ(notices_.back(), "ＩＮＩファイルに解析不能な記号【 stray15 】が見つかりました"_sj);
}

TEST_F(IniFileTest, ValuesStoredBeforeAFailureStay)
{
    // GameName is stored as soon as it is read, and the later failure at RegName does not undo it.
    EXPECT_FALSE(Load("GameName = Kept RegName ="));
    EXPECT_STREQ(ini.GetGameName(), "Kept");
}

TEST_F(IniFileTest, MissingFileIsReported)
{
    // Calls the object directly, because the fixture's Load would create the file first.
    EXPECT_FALSE(ini.Load("VeyraStart.ini"));
    EXPECT_EQ(notices_, Texts{"【 VeyraStart.ini 】の読み込みに失敗しました"_sj});
}

TEST_F(IniFileTest, IncludesReadIntoTheSameObjectFromTheBaseFolder)
{
    Write("sub\\more.inc", "GameName = Inner LoadDLL = { \"c.dll\" }");
    Write("extra.inn", "RegName = Extra");
    // The include names are relative to the base folder, not to the including file.
    Write("sub\\nested.inc", "LoadDLL = { \"extra.inn\", \"gone.inn\" }");
    // Entries ending in .inc or .inn are read as ini files at their place in the list instead of
    // being listed as DLLs. So c.dll lands between a.dll and b.dll, and Inner replaces Outer. The
    // absent gone.inn and missing.INN are passed over without a notice.
    ASSERT_TRUE(
        Load("GameName = Outer\n"
             "LoadDLL = { \"a.dll\", \"sub\\more.inc\", \"b.dll\", \"sub\\nested.inc\", \"missing.INN\" }\n"
             "SaveFolder = After"));
    EXPECT_STREQ(ini.GetGameName(), "Inner");
    EXPECT_STREQ(ini.GetRegName(), "Extra");
    EXPECT_STREQ(ini.GetSaveFolder(), "After");
    EXPECT_EQ(Dlls(), (Texts{"a.dll", "c.dll", "b.dll"}));
    EXPECT_TRUE(notices_.empty());
}

TEST_F(IniFileTest, MissingIncludeFailsTheList)
{
    // A missing .inc is an error, unlike a missing .inn. The file is reported first, then the ini
    // whose list named it.
    EXPECT_FALSE(Load("LoadDLL = { \"none.inc\" }"));
    EXPECT_EQ(notices_,
              (Texts{"【 none.inc 】の読み込みに失敗しました"_sj, "【 VeyraStart.ini 】解析エラー"_sj}));
}

TEST_F(IniFileTest, IncludeLoopsEndWithTheParseError)
{
    Write("a.inc", "LoadDLL = { \"b.inc\" }");
    Write("b.inc", "LoadDLL = { \"A.INC\" }");
    // The chain is VeyraStart.ini, a.inc, b.inc, A.INC. The last is recognised as a.inc despite
    // its case and refused, and the error is then reported once per level, innermost first.
    EXPECT_FALSE(Load("LoadDLL = { \"a.inc\" }"));
    EXPECT_EQ(notices_, (Texts{"【 A.INC 】解析エラー"_sj, "【 b.inc 】解析エラー"_sj,
                               "【 a.inc 】解析エラー"_sj, "【 VeyraStart.ini 】解析エラー"_sj}));

    notices_.clear();
    CIniFile self;
    Write("self.ini", "LoadDLL = { \"self.ini.inc\" }");
    Write("self.ini.inc", "LoadDLL = { \"self.ini.inc\" }");
    EXPECT_FALSE(self.Load("self.ini"));
    // One notice each for the repeated include, the include that names itself, and self.ini.
    EXPECT_EQ(notices_.size(), 3u);
}

TEST_F(IniFileTest, TheSameFileMayBeIncludedTwiceInARow)
{
    Write("list.inc", "LoadDLL = { \"x.dll\" }");
    // Only a file that is still being read counts as a loop. list.inc is finished before its
    // second mention, so it is read again and x.dll appears twice.
    ASSERT_TRUE(Load("LoadDLL = { \"list.inc\", \"list.inc\" }"));
    EXPECT_EQ(Dlls(), (Texts{"x.dll", "x.dll"}));
}

}  // namespace
