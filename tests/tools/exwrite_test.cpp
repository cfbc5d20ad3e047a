#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/ex_reader.h"
#include "data/ex_reader_factory.h"
#include "exwrite/ex_write_command.h"

namespace {

class ExWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        host_ = std::filesystem::temp_directory_path() / ("veyra_exwrite_" + std::to_string(random()));
        std::filesystem::create_directories(host_);
    }
    void TearDown() override { std::filesystem::remove_all(host_); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories((host_ / name).parent_path());
        std::ofstream(host_ / name, std::ios::binary) << text;
        return Engine(name);
    }
    std::string Engine(const std::string& name) const
    {
        std::string path = (host_ / name).string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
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
    EXPECT_EQ(table->FindRowByInt(2), 1);
    EXPECT_EQ(tree->GetType("Menu.open"), 5);
    EXPECT_NEAR(tree->GetFloat("Level", 0.0f), 0.501f, 1e-3f);
}

TEST_F(ExWriteTest, BrokenOrMissingInputsWriteNothing)
{
    const std::string output = Engine("out.ex");
    std::string log;
    EXPECT_FALSE(exwrite::WriteDefinitions({Write("bad.txt", "A = (\n")}, output, log));
    EXPECT_NE(log.find("■"), std::string::npos);
    EXPECT_FALSE(exwrite::WriteDefinitions({Engine("none.txt")}, output, log));
    EXPECT_FALSE(std::filesystem::exists(host_ / "out.ex"));
}

}  // namespace
