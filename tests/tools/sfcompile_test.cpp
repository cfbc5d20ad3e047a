// The scenario compiler over folders and files: what it compiles, the archive it
// writes as the engine reads it, and how it reports what it cannot compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/qpa_factory.h"
#include "data/qpa_test_folder.h"
#include "data/scenario_function.h"
#include "sfcompile/scenario_writer.h"

namespace {

// The bytes are copied without conversion, so Japanese text has to come in through the _sj
// literals.
std::vector<std::uint8_t> TextBytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

class SFCompileTest : public testing::Test {
protected:
    // Error messages quote the input path in this same form, which lets the expected texts below
    // be built with it.
    std::string Path(const std::string& name) const { return game.Engine() + "\\" + name; }

    qpatest::CGameFolder game;
};

TEST_F(SFCompileTest, FoldersCompileInSearchOrderIntoAnArchiveTheEngineReads)
{
    game.WriteFile("src/z.txt",
                   TextBytes("void Start() { 'こんにちは' Go(1, \"名\"); }\nvoid Other() {}"_sj));
    game.WriteFile("src/sub/a.txt", TextBytes("void Sub() [\"作者\",\"花子\"] { if(F()==1) }"_sj));
    game.WriteFile("one.txt", TextBytes("void Single() { 'x' }"));
    std::vector<sfcompile::SCompiledFunction> functions;
    std::string error;
    ASSERT_TRUE(sfcompile::CompileSources({Path("src"), Path("one.txt")}, functions, error)) << error;
    std::vector<std::string> names;
    for (const auto& function : functions) {
        names.push_back(function.name);
    }
    // The subfolder's file comes before "z.txt", functions keep their order within a file, and the
    // inputs follow each other as given, so Single is last.
    EXPECT_EQ(names, std::vector<std::string>({"Sub", "Start", "Other", "Single"}));
    ASSERT_TRUE(sfcompile::WriteScenarioArchive(functions, Path("codeSF.qpa"), error)) << error;

    // The factory is reached through the global GetFactory, so the test creates it and releases it
    // again at the end.
    ASSERT_TRUE(qpafactory::CreateFactory());
    IQPAFactory* factory = qpafactory::GetFactory();
    ASSERT_TRUE(factory->Load(qpafactory::kArchiveScenario, "codeSF.qpa"));
    // The function was declared as Start; asking for "start" shows that the lookup ignores case.
    common::CInterfacePtr<IMemory> entry = factory->Get(qpafactory::kArchiveScenario)->Read("start");
    ASSERT_TRUE(entry);
    advengine::CFunctionSyntax function;
    fileimage::CFileImageBitAnalyser bits(entry->GetData(), static_cast<std::size_t>(entry->GetSize()));
    ASSERT_TRUE(function.ReadCompiled(bits));
    ASSERT_EQ(function.GetLineCount(), 2);
    EXPECT_EQ(function.GetMessage(0), "こんにちは"_sj);
    // The line's text is rebuilt from the compiled form, so the quotes around the string argument
    // in the source are gone.
    EXPECT_EQ(function.GetLineText(1), "Go(1, 名);"_sj);
    entry = factory->Get(qpafactory::kArchiveScenario)->Read("Sub");
    ASSERT_TRUE(entry);
    // The second entry needs an analyser of its own, as the first one was set up on the data of
    // the entry just replaced.
    fileimage::CFileImageBitAnalyser subBits(entry->GetData(), static_cast<std::size_t>(entry->GetSize()));
    ASSERT_TRUE(function.ReadCompiled(subBits));
    EXPECT_EQ(function.GetAttribute("作者"_sj), "花子"_sj);
    EXPECT_TRUE(function.HasIf());
    qpafactory::ReleaseFactory();
}

TEST_F(SFCompileTest, WhatCannotBeCompiledIsReported)
{
    game.WriteFile("bad.txt", TextBytes("void Good() {}\nvoid Bad() {\n  'ok'\n    Show(1 2);\n}\n"));
    game.WriteFile("twice/a.txt", TextBytes("void Same() {}"));
    game.WriteFile("twice/b.txt", TextBytes("void SAME() {}"));
    game.WriteFile("brace.txt", TextBytes("void NoBody()"));
    struct Case {
        std::string input;
        std::string error;
    };
    // Line and column count from 1: "4:5" is the S of Show behind four spaces, the start of the
    // call and not the place of the missing comma. The other cases name only the file. For the
    // doubled function, the file read second is blamed, with the name as it is spelled there.
    const std::vector<Case> cases = {
        {"bad.txt",
         Path("bad.txt") +
             ":4:5: "
             "関数[Bad]の解析に失敗しました。関数呼び出しの引数の後がカンマでも)でもありませんでした。"_sj},
        {"twice", Path("twice\\b.txt") + ": SAME: declared twice"},
        {"brace.txt", Path("brace.txt") + ": 関数[NoBody]の解析に失敗しました。"_sj},
        {"missing", Path("missing") + ": no such file or folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<sfcompile::SCompiledFunction> functions;
        std::string error;
        EXPECT_FALSE(sfcompile::CompileSources({Path(c.input)}, functions, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(SFCompileWriter, TooManyAttributesForTheStreamAreRefused)
{
    std::string head = "void A() ";
    // This makes the attributes k0 to k31, 32 in all and one more than the stream takes.
    for (int i = 0; i < 32; ++i) {
        head += "[\"k" + std::to_string(i) + "\",\"v\"] ";
    }
    advengine::CFunctionSyntax function;
    advengine::CToken token;
    std::string error;
    ASSERT_TRUE(function.LoadTextFrom(TextBytes(head + "{}"), "t", "A"));
    // The parser has no such limit and accepts the function; the refusal must come from
    // BuildCompiledEntry.
    ASSERT_TRUE(function.Parse(token, error));
    std::vector<std::uint8_t> entry;
    EXPECT_FALSE(sfcompile::BuildCompiledEntry(function, entry, error));
    EXPECT_EQ(error, "more than 31 attributes");
}

}  // namespace
