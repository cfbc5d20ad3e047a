/*
 * Runs the binary and the text writer of exwrite on small definition files in a temporary folder
 * and checks what they leave on disk. Binary output is loaded through the reader factory and
 * queried as a tree, while text output is compared as plain bytes, also after being fed back in as
 * input. Each refused run must return false and leave no output file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <cmath>
#include <iterator>
#include <vector>

#include "base/ex_reader.h"
#include "base/sjis_literal.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/ex_reader_factory.h"
#include "exwrite/ex_write_command.h"
#include "support/unique_name.h"

namespace {

class ExWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_exwrite");
        std::filesystem::create_directories(host_);
    }
    void TearDown() override { std::filesystem::remove_all(host_); }
    // The parent folder is made first, so a name such as "ex/a.txt" works at once. Binary mode
    // keeps line ends and Shift_JIS bytes as given, and the temporary stream is closed at the end
    // of its statement, so the file is complete before its path is handed out.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories((host_ / name).parent_path());
        std::ofstream(host_ / name, std::ios::binary) << text;
        return Engine(name);
    }
    // The exwrite calls get paths with backslashes, while the test itself opens the same files
    // through host_ in the host's own form.
    std::string Engine(const std::string& name) const
    {
        std::string path = (host_ / name).string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(host_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path host_;
};

TEST_F(ExWriteTest, FoldersAndFilesBecomeOneBinaryFile)
{
    Write("ex/a.txt", "@T ( key int id, string name ) {\n1, \"one\"\n}\nMenu\n* open = [1, 2]\n");
    Write("ex/b.txt", "@T ( key int id, string name ) {\n2, \"two\"\n}\n");
    const std::string extra = Write("extra.txtex", "Level = -6 db\n");
    const std::string output = Engine("out.ex");
    std::string log;
    ASSERT_TRUE(exwrite::WriteDefinitions({Engine("ex"), extra}, output, log)) << log;
    const auto reader = exfile::CreateReaderFromBinaryFile(output);
    auto* tree = dynamic_cast<IEXTreeReader*>(reader.Get());
    ASSERT_NE(tree, nullptr);
    IEXTableReader* table = tree->GetTable("T");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetRowCount(), 2);
    // Both files declare the same table T, so their rows join into one: id 2 from b.txt sits at
    // index 1, after the row of a.txt.
    EXPECT_EQ(table->FindRowByInt(2), 1);
    EXPECT_EQ(tree->GetType("Menu.open"), 5);
    // -6 dB is stored as a factor: 10^(-6/20) is about 0.501.
    EXPECT_NEAR(tree->GetFloat("Level", 0.0f), 0.501f, 1e-3f);
}

TEST_F(ExWriteTest, BrokenOrMissingInputsWriteNothing)
{
    const std::string output = Engine("out.ex");
    std::string log;
    EXPECT_FALSE(exwrite::WriteDefinitions({Write("bad.txt", "A = (\n")}, output, log));
    EXPECT_NE(log.find("■"_sj), std::string::npos);
    EXPECT_FALSE(exwrite::WriteDefinitions({Engine("none.txt")}, output, log));
    // Both refused calls above were given this one output path, so a single check covers them.
    EXPECT_FALSE(std::filesystem::exists(host_ / "out.ex"));
}

TEST_F(ExWriteTest, TextFromFoldersFilesAndBinariesWritesItselfAgainByteForByte)
{
    Write("ex/a.txt",
          "@T ( key int id, string name, float w = 0.5 ) {\n1, \"one\"\n}\nMenu\n* open = [1, 2.5, \"x\"]\n"
          "* sub\n** deep = \"日本語\"\n** table (int a, string b);\n"_sj);
    Write("ex/b.txt", "@T ( key int id, string name, float w = 0.5 ) {\n2, \"two\", 0.0000001\n}\n");
    // These are the awkward cases for text: a key spelled like a type name, an escaped quote, an
    // escaped line end and a number with only the top bit set.
    const std::string extra =
        Write("extra.txtex", "\"int\" = -6 db\n\"q\\\"uote\" = \"line\\nfeed\"\nn = 0x80000000\n");
    std::string log;
    ASSERT_TRUE(exwrite::WriteDefinitionsAsText({Engine("ex"), extra}, Engine("one.txt"), log)) << log;
    const std::string first = Read("one.txt");
    // The first row gives no w, so the default 0.5 is written out in full. Six decimals are usual,
    // but 0.0000001 would become 0.000000 that way and so keeps its seventh.
    EXPECT_NE(first.find("T(key int id, string name, float w)\r\n{\r\n\t1, \"one\", 0.500000;\r\n"
                         "\t2, \"two\", 0.0000001;\r\n}"),
              std::string::npos)
        << first;
    // The writer's own output must be a fixed point: reading it and writing it again changes no
    // byte.
    ASSERT_TRUE(exwrite::WriteDefinitionsAsText({Engine("one.txt")}, Engine("two.txt"), log)) << log;
    EXPECT_EQ(Read("two.txt"), first);

    // A binary file of the same definitions gives the same text, but for the
    // partial mark, which the binary form does not keep.
    ASSERT_TRUE(exwrite::WriteDefinitions({Engine("ex"), extra}, Engine("all.ex"), log)) << log;
    ASSERT_TRUE(exwrite::WriteDefinitionsAsText({Engine("all.ex")}, Engine("three.txt"), log)) << log;
    std::string unmarked = first;
    // Only the "@" goes, as the count is 1. If the mark were absent, find would give npos and
    // erase would throw, so the test cannot pass by accident.
    unmarked.erase(unmarked.find("@T("), 1);
    EXPECT_EQ(Read("three.txt"), unmarked);
}

TEST_F(ExWriteTest, TextRefusesWhatItCannotHoldAndWritesNothing)
{
    exfile::CDefineDataFactory set;
    set.GetOrCreate("fine", -1)->SetInt(1);
    // The NaN is set through the factory and stored in binary form, which accepts it; the text
    // writer must then refuse it and name the key in the log.
    set.GetOrCreate("broken", -1)->SetFloat(std::nanf(""));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(exfile::WriteBinary(set, bytes));
    Write("nan.ex", std::string(bytes.begin(), bytes.end()));
    std::string log;
    EXPECT_FALSE(exwrite::WriteDefinitionsAsText({Engine("nan.ex")}, Engine("out.txt"), log));
    EXPECT_NE(log.find("broken"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(host_ / "out.txt"));

    // The contents are valid text, but under the name text.ex they are refused, and the log must
    // say which file it was.
    EXPECT_FALSE(exwrite::WriteDefinitionsAsText({Write("text.ex", "A = 1\n")}, Engine("out.txt"), log));
    EXPECT_NE(log.find("text.ex"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(host_ / "out.txt"));
}

}  // namespace
