#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "data/ex_binary_writer.h"
#include "data/main_ex_file.h"
#include "ex_fake_array.h"

namespace {

// A game folder with the main definition file and both development folders.
class MainEXFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        host_ = std::filesystem::temp_directory_path() / ("veyra_mainex_" + std::to_string(random()));
        std::filesystem::create_directories(host_);
        ASSERT_TRUE(MainEXFile::Create());
    }
    void TearDown() override
    {
        MainEXFile::Release();
        std::filesystem::remove_all(host_);
    }

    std::string Engine(const std::string& name) const
    {
        std::string path = (host_ / name).string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }
    std::string WriteText(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories((host_ / name).parent_path());
        std::ofstream(host_ / name, std::ios::binary) << text;
        return Engine(name);
    }
    std::string WriteBinary(const std::string& name, const std::string& definition, std::int32_t value) const
    {
        exfile::CDefineDataFactory set;
        set.GetOrCreate(definition, -1)->SetInt(value);
        std::vector<std::uint8_t> bytes;
        exfile::WriteBinary(set, bytes);
        std::ofstream(host_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Engine(name);
    }
    void MakeGame() const
    {
        exfile::CDefineDataFactory set;
        set.GetOrCreate("x", -1)->SetInt(1);
        set.GetOrCreate("y", -1)->SetInt(1);
        std::vector<std::uint8_t> bytes;
        exfile::WriteBinary(set, bytes);
        std::ofstream(host_ / "gameEX.ex", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        WriteText("DebugData/01_First/EX/a.txt", "x = 2\n");
        WriteText("DebugData/02_Last/EX/sub/b.txtex", "x = 3\ny = 3\nz = 3\n");
    }
    MainEXFile::SLoadSettings Settings(bool development) const
    {
        MainEXFile::SLoadSettings settings;
        settings.baseFolder = Engine("");
        if (!settings.baseFolder.empty() && settings.baseFolder.back() == '\\') {
            settings.baseFolder.pop_back();
        }
        settings.codeName = "game.qcf";
        settings.developmentMode = development;
        return settings;
    }
    static std::int32_t Int(const char* name, std::int32_t number = MainEXFile::kMainReaderNumber)
    {
        auto reader = MainEXFile::GetReader(number);
        auto* tree = dynamic_cast<IEXTreeReader*>(reader.Get());
        return tree == nullptr ? -99 : tree->GetInt(name, -1);
    }

    std::filesystem::path host_;
};

TEST_F(MainEXFileTest, PlayersReadOnlyTheMainFile)
{
    MakeGame();
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    EXPECT_EQ(Int("x"), 1);
    EXPECT_EQ(Int("z"), -1);
}

TEST_F(MainEXFileTest, DevelopmentFoldersSurroundTheMainFile)
{
    MakeGame();
    ASSERT_TRUE(MainEXFile::Load(Settings(true)));
    EXPECT_EQ(Int("x"), 2);
    EXPECT_EQ(Int("y"), 1);
    EXPECT_EQ(Int("z"), 3);
    EXPECT_EQ(MainEXFile::GetString("x", "d", 7), "d");
}

TEST_F(MainEXFileTest, MissingMainFileIsAnEmptyReader)
{
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    EXPECT_EQ(Int("x"), -1);
    auto list = MainEXFile::GetReaderList();
    EXPECT_EQ(dynamic_cast<IEXTreeReader*>(list.Get())->GetValueEntryCount(), 0);
}

TEST_F(MainEXFileTest, AddedFilesGoInFrontAndReplaceTheirOwnName)
{
    MakeGame();
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    const std::string name = Engine("extra.txt");
    EXPECT_FALSE(MainEXFile::AddBinaryFile(name));
    WriteBinary("extra.ex", "x", 10);
    ASSERT_TRUE(MainEXFile::AddBinaryFile(name));
    EXPECT_EQ(Int("x"), 10);
    WriteBinary("extra.ex", "x", 11);
    ASSERT_TRUE(MainEXFile::AddBinaryFile(name));
    EXPECT_EQ(Int("x"), 11);
    auto list = MainEXFile::GetReaderList();
    EXPECT_EQ(dynamic_cast<IEXTreeReader*>(list.Get())->GetValueEntryCount(), 3);

    ASSERT_TRUE(MainEXFile::AddTextFile(WriteText("front.txt", "x = 12\n")));
    EXPECT_EQ(Int("x"), 12);
    EXPECT_FALSE(MainEXFile::AddTextFile(WriteText("broken.txt", "x = (\n")));
}

TEST_F(MainEXFileTest, NumbersAreNeverHandedOutTwice)
{
    const std::string file = WriteText("n.txt", "v = 5 // numbered file\n");
    EXPECT_EQ(MainEXFile::LoadFile(Engine("absent.txt")), -1);
    const std::int32_t first = MainEXFile::LoadFile(file);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(Int("v", first), 5);
    MainEXFile::RemoveReader(first);
    EXPECT_EQ(Int("v", first), -99);
    EXPECT_EQ(MainEXFile::LoadFile(file), 3);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 4);
}

TEST_F(MainEXFileTest, SavedFilesComeBackUnderTheirNumbers)
{
    MakeGame();
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    extest::CFakeArray empty;
    ASSERT_TRUE(MainEXFile::SaveState(&empty));
    EXPECT_EQ(empty.ints, (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_TRUE(MainEXFile::RestoreState(&empty));

    const std::string numbered = WriteText("n.txt", "v = 5 // numbered file\n");
    ASSERT_EQ(MainEXFile::LoadFile(numbered), 2);
    ASSERT_EQ(MainEXFile::LoadFile(numbered), 3);
    MainEXFile::RemoveReader(2);
    WriteBinary("extra.ex", "x", 10);
    ASSERT_TRUE(MainEXFile::AddBinaryFile(Engine("extra.txt")));
    ASSERT_TRUE(MainEXFile::AddTextFile(WriteText("front.txt", "w = 1\n")));
    extest::CFakeArray saved;
    ASSERT_TRUE(MainEXFile::SaveState(&saved));

    ASSERT_TRUE(MainEXFile::Create());
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    // Players get only the packed file: its text source is gone.
    std::filesystem::remove(host_ / "extra.txt");
    ASSERT_TRUE(MainEXFile::RestoreState(&saved));
    EXPECT_EQ(Int("x"), 10);
    EXPECT_EQ(Int("w"), 1);
    EXPECT_EQ(Int("v", 3), 5);
    EXPECT_EQ(Int("v", 2), -99);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 2);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 4);
}

std::vector<std::int32_t> Image(const std::vector<std::pair<std::int32_t, std::string>>& numbered)
{
    fileimage::CFileImageMaker image;
    image.WriteInt(0);
    image.WriteInt(0);
    image.WriteInt(static_cast<std::int32_t>(numbered.size()));
    for (const auto& [number, name] : numbered) {
        image.WriteInt(number);
        image.WriteString(name);
    }
    image.bytes.resize((image.bytes.size() / 4 + 1) * 4, 0);
    std::vector<std::int32_t> words(image.bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::int32_t>(image.bytes[i * 4] | (image.bytes[i * 4 + 1] << 8) |
                                             (image.bytes[i * 4 + 2] << 16) |
                                             (static_cast<std::uint32_t>(image.bytes[i * 4 + 3]) << 24));
    }
    return words;
}

TEST_F(MainEXFileTest, RestoredNumbersAreReservedAndBadImagesFail)
{
    const std::string file = WriteText("n.txt", "v = 5 // numbered file\n");
    extest::CFakeArray image;
    image.ints = Image({{5, file}});
    ASSERT_TRUE(MainEXFile::RestoreState(&image));
    EXPECT_EQ(Int("v", 5), 5);
    EXPECT_EQ(MainEXFile::LoadFile(file), 2);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 3);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 4);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 6);

    extest::CFakeArray mainNumber;
    mainNumber.ints = Image({{0, file}});
    EXPECT_FALSE(MainEXFile::RestoreState(&mainNumber));
    extest::CFakeArray missing;
    missing.ints = Image({{9, Engine("gone.txt")}});
    EXPECT_FALSE(MainEXFile::RestoreState(&missing));
    extest::CFakeArray cut;
    cut.ints = {0, 0, 1, 7, 0x41414141};
    EXPECT_FALSE(MainEXFile::RestoreState(&cut));
    extest::CFakeArray refusing;
    refusing.refuseResize = true;
    EXPECT_FALSE(MainEXFile::SaveState(&refusing));
}

}  // namespace
