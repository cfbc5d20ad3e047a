/*
 * Calls the archive functions by number, as a script would, and checks the type and value of each
 * answer. Call turns plain ints and texts into a frame of script arguments, texts going onto
 * string pages of the fixture's table, and hands it to QPAFactoryDispatch; Int and Text unpack the
 * result. The factory is global state: a test creates it before loading, and the destructor
 * releases it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/qpa_factory.h"
#include "data/qpa_factory_library.h"
#include "data/qpa_test_folder.h"
#include "qpapack/archive_writer.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"

namespace {

namespace typecode = ryn3vm::typecode;
using qpatest::Bytes;

class QPAFactoryLibraryTest : public ::testing::Test {
protected:
    QPAFactoryLibraryTest() { ryn3vm::SetCurrentPageTable(&table); }
    // Runs however a test ends, so no factory is left for the next one. The global table pointer
    // is cleared before table itself is destroyed.
    ~QPAFactoryLibraryTest() override
    {
        qpafactory::ReleaseFactory();
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    // Arguments: ints as themselves, texts on string pages.
    struct SArg {
        // Implicit on purpose of the call sites: a list such as {20, "Extra"} can mix both kinds.
        // A literal 0 picks this constructor, not the pointer one, because int is the exact match.
        SArg(int v) : isText(false), number(v) {}
        SArg(const char* t) : isText(true), text(t) {}
        bool isText;
        int number = 0;
        std::string text;
    };

    ryn3vm::ScriptValue Call(int function, std::vector<SArg> args)
    {
        std::vector<ryn3vm::ScriptArgument> frame(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].isText) {
                frame[i].descriptor = ryn3vm::CObjType(typecode::kString);
                frame[i].page = table.CreateStringPage(args[i].text);
            } else {
                frame[i].descriptor = ryn3vm::CObjType(typecode::kInt);
                frame[i].value = static_cast<std::uint32_t>(args[i].number);
            }
        }
        ryn3vm::ScriptValue result;
        EXPECT_EQ(qpafactory::QPAFactoryDispatch(&result, function, &frame), &result);
        return result;
    }

    int Int(int function, std::vector<SArg> args)
    {
        auto result = Call(function, std::move(args));
        EXPECT_TRUE(result.type == typecode::kInt || result.type == typecode::kBool) << result.type;
        return static_cast<int>(result.value);
    }

    // A missing page reads as "<no page>", so expecting "" also proves that the result has a real
    // string page.
    std::string Text(int function, std::vector<SArg> args)
    {
        auto result = Call(function, std::move(args));
        EXPECT_EQ(result.type, typecode::kString);
        auto* page = table.GetStringPage(result.page);
        return page != nullptr ? page->GetText() : "<no page>";
    }

    ryn3vm::CPageTable table{nullptr, nullptr};
    qpatest::CGameFolder folder;
};

TEST_F(QPAFactoryLibraryTest, FunctionsReachTheNumberedSets)
{
    ASSERT_TRUE(qpafactory::CreateFactory());
    qpapack::CArchiveWriter writer(3);
    writer.Add("bg\\bg01.png", Bytes(3, 1));
    writer.Add("bg\\bg02.png", Bytes(3, 2));
    writer.Add("cg\\ev01.png", Bytes(3, 3));
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(writer.Build(image));
    // The functions below ask for Extra.dat or plain Extra; both reach this file because the
    // extension is replaced by .qpa.
    folder.WriteFile("Extra.qpa", image);

    EXPECT_EQ(Call(0, {"Extra.dat"}).type, typecode::kBool);
    EXPECT_EQ(Int(0, {"Extra.dat"}), 1);
    EXPECT_EQ(Int(0, {"Missing"}), 0);
    EXPECT_EQ(Int(1, {20, "Extra"}), 1);
    EXPECT_EQ(Int(1, {21, "Missing"}), 0);
    EXPECT_EQ(Int(2, {21}), 0);
    EXPECT_EQ(Call(2, {20}).type, typecode::kInt);
    EXPECT_EQ(Int(2, {20}), 3);
    EXPECT_EQ(Text(3, {20, 2}), "cg\\ev01");
    EXPECT_EQ(Text(3, {20, 3}), "");
    // 01 occurs in bg01 and ev01 but not in bg02, so two names are found, and index 1 of them is
    // cg\ev01.
    EXPECT_EQ(Int(4, {20, "01"}), 2);
    EXPECT_EQ(Int(7, {20}), 2);
    EXPECT_EQ(Text(8, {20, 1}), "cg\\ev01");
    EXPECT_EQ(Int(5, {20, "BG/"}), 2);
    EXPECT_EQ(Int(6, {20, "ev01.bmp"}), 1);
    // Each search replaces the found list: index 0 is now the single match of function 6, no
    // longer bg\bg01.
    EXPECT_EQ(Text(8, {20, 0}), "cg\\ev01");
    EXPECT_EQ(Text(8, {20, -1}), "");
    // A number without a set gets an empty one.
    EXPECT_EQ(Int(4, {22, ""}), 0);
    EXPECT_EQ(Call(9, {20}).type, typecode::kNone);
}

TEST_F(QPAFactoryLibraryTest, WithoutAFactoryEveryFunctionAnswersItsDefault)
{
    qpafactory::ReleaseFactory();
    // Without a factory the answers keep their types: zero or false for numbers, and a string page
    // with an empty text for names.
    EXPECT_EQ(Int(0, {"x"}), 0);
    EXPECT_EQ(Int(1, {2, "x"}), 0);
    EXPECT_EQ(Int(2, {2}), 0);
    EXPECT_EQ(Text(3, {2, 0}), "");
    EXPECT_EQ(Int(4, {2, "a"}), 0);
    EXPECT_EQ(Int(7, {2}), 0);
    EXPECT_EQ(Text(8, {2, 0}), "");
    // A frame shorter than the function's arguments reaches no set.
    ASSERT_TRUE(qpafactory::CreateFactory());
    EXPECT_EQ(Call(2, {}).type, typecode::kNone);
    EXPECT_EQ(Call(1, {}).type, typecode::kNone);
}

}  // namespace
