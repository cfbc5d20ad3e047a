/*
 * Checks how MainEXFile finds, layers, numbers and saves its definition readers, using real files
 * in a temporary folder. The class is used through static calls, so the fixture's SetUp creates
 * the shared registry and TearDown releases it; a test writes its files first and then loads, adds
 * or restores them. Values are read back by asking for a reader by number and then for a name in
 * it. The second fixture loads one text definition in development mode and drives the same
 * registry through Dispatch, with script arguments whose texts and arrays lie on its own page
 * table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/file_image.h"
#include "data/ex_binary_writer.h"
#include "data/main_ex_file.h"
#include "data/main_ex_file_library.h"
#include "ex_fake_array.h"
#include "support/script_arguments.h"
#include "support/unique_name.h"
#include "support/vm_test_host.h"
#include "vm/array_page.h"
#include "vm/page_table.h"
#include "vm/string_page.h"

namespace {

// A game folder with the main definition file and both development folders.
class MainEXFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_mainex");
        std::filesystem::create_directories(host_);
        ASSERT_TRUE(MainEXFile::Create());
    }
    void TearDown() override
    {
        MainEXFile::Release();
        std::filesystem::remove_all(host_);
    }

    // Turns every slash of the host path into a backslash, those ahead of the test folder
    // included: /tmp/a/extra.txt becomes \tmp\a\extra.txt.
    std::string Engine(const std::string& name) const
    {
        std::string path = (host_ / name).string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }
    // Makes missing parent folders first, so a nested name can be given at once. The stream is a
    // temporary that closes at the end of its statement, so the file is complete when the returned
    // path is used.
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
    // Each layer has its own value, so the number read back tells which file answered: 1 is the
    // main file, 2 the folder 01_First, 3 the folder 02_Last. x stands in all three, y in the main
    // file and 02_Last, z in 02_Last alone.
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
    // Keeps two failures apart: -99 means the number has no tree reader, -1 that the reader lacks
    // the name. reader must stay in scope until GetInt returns, because tree is only a borrowed
    // pointer to the same object.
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
    // The first layer that has a name wins, in the order 01_First, main file, 02_Last. So x is 2,
    // y is the main file's 1 ahead of the 3 in 02_Last, and z falls through to 02_Last.
    EXPECT_EQ(Int("x"), 2);
    EXPECT_EQ(Int("y"), 1);
    EXPECT_EQ(Int("z"), 3);
    EXPECT_EQ(MainEXFile::GetString("x", "d", 7), "d");
}

TEST_F(MainEXFileTest, TheMainSystemNamesTheFileAndTheMode)
{
    MakeGame();
    // The host below is given a code name and a mode; the folder comes from the file system's base
    // folder, which must therefore be set before Load.
    filesystem::SetBaseFolder(Settings(true).baseFolder);
    vmtest::CVMTestHost host;
    host.codeName = "game.qcf";
    host.debugMode = true;
    ASSERT_TRUE(MainEXFile::Load(&host));
    EXPECT_EQ(Int("x"), 2);
    EXPECT_EQ(Int("z"), 3);

    ASSERT_TRUE(MainEXFile::Create());
    // debugMode is still true, but a host that does not offer IID_IDebugMode is loaded as for
    // players: x is the main file's 1 and z is not found.
    host.missing.push_back(IID_IDebugMode);
    ASSERT_TRUE(MainEXFile::Load(&host));
    EXPECT_EQ(Int("x"), 1);
    EXPECT_EQ(Int("z"), -1);

    ASSERT_TRUE(MainEXFile::Create());
    host.missing.push_back(IID_IRyn0Ini2);
    EXPECT_FALSE(MainEXFile::Load(&host));
    EXPECT_FALSE(MainEXFile::Load(nullptr));
}

TEST_F(MainEXFileTest, MissingMainFileIsAnEmptyReader)
{
    // MakeGame is not called, so there is no gameEX.ex. Load still succeeds and lookups return
    // their defaults.
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    EXPECT_EQ(Int("x"), -1);
    auto list = MainEXFile::GetReaderList();
    EXPECT_EQ(dynamic_cast<IEXTreeReader*>(list.Get())->GetValueEntryCount(), 0);
}

TEST_F(MainEXFileTest, AddedFilesGoInFrontAndReplaceTheirOwnName)
{
    MakeGame();
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    // The name ends in .txt while the file written below is extra.ex: AddBinaryFile looks for the
    // packed file of that name and fails until it exists.
    const std::string name = Engine("extra.txt");
    EXPECT_FALSE(MainEXFile::AddBinaryFile(name));
    WriteBinary("extra.ex", "x", 10);
    ASSERT_TRUE(MainEXFile::AddBinaryFile(name));
    EXPECT_EQ(Int("x"), 10);
    WriteBinary("extra.ex", "x", 11);
    ASSERT_TRUE(MainEXFile::AddBinaryFile(name));
    EXPECT_EQ(Int("x"), 11);
    auto list = MainEXFile::GetReaderList();
    // The main file brings x and y, and extra.ex one more x, which makes 3. Had the second add
    // stayed beside the first, the count would be 4.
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
    // Removing a reader does not free its number: 2 has no reader any more, yet the next load gets
    // 3 and the allocation after it 4.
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
    // Leaves only number 3 to be saved, so restoring has to keep the gap instead of counting up
    // from 2.
    MainEXFile::RemoveReader(2);
    WriteBinary("extra.ex", "x", 10);
    ASSERT_TRUE(MainEXFile::AddBinaryFile(Engine("extra.txt")));
    ASSERT_TRUE(MainEXFile::AddTextFile(WriteText("front.txt", "w = 1\n")));
    extest::CFakeArray saved;
    ASSERT_TRUE(MainEXFile::SaveState(&saved));

    // Starts over with the main file alone, so x = 10, w = 1 and number 3 can only come from the
    // saved image.
    ASSERT_TRUE(MainEXFile::Create());
    ASSERT_TRUE(MainEXFile::Load(Settings(false)));
    // Players get only the packed file: its text source is gone.
    std::filesystem::remove(host_ / "extra.txt");
    ASSERT_TRUE(MainEXFile::RestoreState(&saved));
    EXPECT_EQ(Int("x"), 10);
    EXPECT_EQ(Int("w"), 1);
    EXPECT_EQ(Int("v", 3), 5);
    EXPECT_EQ(Int("v", 2), -99);
    // Numbering in the new registry begins at 2 again. The restored file holds 3, so 4 follows 2.
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 2);
    EXPECT_EQ(MainEXFile::AllocateReaderNumber(), 4);
}

// Builds a saved state by hand: two zero words, the count of numbered files, then each number with
// its name. The bytes are packed into the int words of the fake array, lowest byte first.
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
    // Rounds up to whole words and adds a full word when the length already divides by 4: 12 bytes
    // become 16, and so do 13.
    image.bytes.resize((image.bytes.size() / 4 + 1) * 4, 0);
    std::vector<std::int32_t> words(image.bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The top byte is made unsigned before its shift, since a byte of 128 or more moved up by
        // 24 bits does not fit a signed int.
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
    // Restoring number 5 does not move the numbering on: 2, 3 and 4 are still given out, then 5 is
    // stepped over.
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
    // Announces one numbered file, number 7, but the words end before its name is complete.
    cut.ints = {0, 0, 1, 7, 0x41414141};
    EXPECT_FALSE(MainEXFile::RestoreState(&cut));
    extest::CFakeArray refusing;
    refusing.refuseResize = true;
    EXPECT_FALSE(MainEXFile::SaveState(&refusing));
}

// The library over a page table of its own, so that texts and arrays can be
// handed in and read back as the machine would.
class MainEXFileLibraryTest : public MainEXFileTest {
protected:
    // The base SetUp runs first because it makes host_ and the registry. No gameEX.ex is written,
    // so the values come from the text below and development mode has to be on.
    void SetUp() override
    {
        MainEXFileTest::SetUp();
        ryn3vm::SetCurrentPageTable(&pages_);
        // Row 0 of T leaves out rate and so takes the column default 0.5. Under N.menu, open is a
        // value and sub a node, which lets the functions that list names be told apart.
        WriteText("DebugData/01_First/EX/a.txt",
                  "T ( key int id, string name, float rate = 0.5 ) {\n1, \"one\"\n2, \"two\", 2.5\n}\n"
                  "L = [4, 2.5, \"s\"]\n"
                  "N\n* menu\n** open = 1\n** sub\n*** x = 2\nV = 7\nS = \"text\"\n");
        MainEXFile::SLoadSettings settings;
        settings.baseFolder = Engine("x");
        // Takes off the two characters \x, which leaves the folder without a trailing separator.
        settings.baseFolder.resize(settings.baseFolder.size() - 2);
        settings.codeName = "game.qcf";
        settings.developmentMode = true;
        ASSERT_TRUE(MainEXFile::Load(settings));
    }
    void TearDown() override
    {
        // The registry is released while pages_ is still the current table, and the global pointer
        // is cleared before pages_ is destroyed with the fixture.
        MainEXFileTest::TearDown();
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    ryn3vm::ScriptArgument Int(std::int32_t value) const { return scriptargs::Int(value); }
    ryn3vm::ScriptArgument Float(float value) const { return scriptargs::Float(value); }
    ryn3vm::ScriptArgument Text(const std::string& text)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        argument.page = pages_.CreateStringPage(text);
        return argument;
    }
    ryn3vm::ScriptArgument Array(int elementType)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kArray);
        argument.page = pages_.CreateArrayPage(ryn3vm::CObjType(elementType));
        return argument;
    }

    // Arguments are moved into the frame even when passed by name, so a caller that needs a page
    // later must note its number beforehand. The frame ends with the call; the result is returned
    // by value.
    template <class... Args>
    ryn3vm::ScriptValue Call(int function, Args&&... arguments)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::move(arguments)), ...);
        ryn3vm::ScriptValue result;
        EXPECT_EQ(MainEXFile::Dispatch(&result, function, &frame), &result);
        return result;
    }
    // Accepts bool as well as int, since both keep their answer in value. The cast makes it
    // signed, so that -1 can be compared.
    std::int32_t CallInt(int function, std::vector<ryn3vm::ScriptArgument> frame)
    {
        ryn3vm::ScriptValue result;
        MainEXFile::Dispatch(&result, function, &frame);
        EXPECT_TRUE(result.type == ryn3vm::typecode::kInt || result.type == ryn3vm::typecode::kBool)
            << function;
        return static_cast<std::int32_t>(result.value);
    }
    std::string StringOf(const ryn3vm::ScriptValue& value) const
    {
        ryn3vm::CStringPage* page = pages_.GetStringPage(value.page);
        return page == nullptr ? "<none>" : page->GetText();
    }

    ryn3vm::CPageTable pages_{nullptr, nullptr};
};

TEST_F(MainEXFileLibraryTest, ValuesTablesArraysAndNodesByReaderNumber)
{
    struct Case {
        int function;
        std::vector<std::int32_t> ints;
        std::int32_t expected;
    };
    const auto frame = [&](int function, std::initializer_list<std::int32_t> middle, const char* name) {
        std::vector<ryn3vm::ScriptArgument> arguments;
        arguments.push_back(Text(name));
        for (std::int32_t value : middle) {
            arguments.push_back(Int(value));
        }
        arguments.push_back(Int(0));
        return CallInt(function, std::move(arguments));
    };
    EXPECT_EQ(frame(7, {}, "T"), 2);
    EXPECT_EQ(frame(8, {}, "T"), 3);
    EXPECT_EQ(frame(8, {}, "L"), 3);
    EXPECT_EQ(frame(9, {}, "N.menu.sub"), 7);
    EXPECT_EQ(frame(10, {2}, "L"), 3);
    EXPECT_EQ(frame(11, {1, 2}, "T"), 2);
    EXPECT_EQ(frame(12, {}, "N.menu"), 1);
    EXPECT_EQ(frame(13, {3}, "L"), 0);
    EXPECT_EQ(frame(14, {0, 1}, "T"), 1);
    EXPECT_EQ(frame(15, {-1}, "V"), 7);
    EXPECT_EQ(frame(18, {0, -1}, "L"), 4);
    EXPECT_EQ(frame(18, {9, -1}, "L"), -1);
    EXPECT_EQ(frame(21, {1, 0, -1}, "T"), 2);
    // Function 24 turns a key into a row index: id 2 stands in row 1. An unknown table gives -1.
    EXPECT_EQ(frame(24, {2}, "T"), 1);
    EXPECT_EQ(frame(24, {2}, "missing"), -1);
    EXPECT_EQ(frame(27, {}, "N.menu"), 1);
    EXPECT_EQ(frame(28, {}, "N.menu"), 1);

    std::vector<ryn3vm::ScriptArgument> noReader;
    noReader.push_back(Text("V"));
    noReader.push_back(Int(-5));
    noReader.push_back(Int(99));
    EXPECT_EQ(CallInt(15, std::move(noReader)), -5);

    // The answer is the column default 0.5 and not the 9.0 passed in, because a cell left out of a
    // row still has its column's value.
    const ryn3vm::ScriptValue rate = Call(22, Text("T"), Int(0), Int(2), Float(9.0f), Int(0));
    float value = 0.0f;
    // The float comes back as its bits in value, so they are copied and not converted.
    std::memcpy(&value, &rate.value, 4);
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(StringOf(Call(17, Text("S"), Text("d"), Int(0))), "text");
    EXPECT_EQ(StringOf(Call(17, Text("S"), Text("d"), Int(42))), "d");
    EXPECT_EQ(StringOf(Call(20, Text("L"), Int(2), Text("d"), Int(0))), "s");
    EXPECT_EQ(StringOf(Call(23, Text("T"), Int(1), Int(1), Text("d"), Int(0))), "two");
    // The text one does stand in row 0, but in the column name. The key column is the integer id,
    // so a lookup by text key finds no row.
    EXPECT_EQ(CallInt(25,
                      [&] {
                          std::vector<ryn3vm::ScriptArgument> f;
                          f.push_back(Text("T"));
                          f.push_back(Text("one"));
                          f.push_back(Int(0));
                          return f;
                      }()),
              -1);
    EXPECT_EQ(static_cast<std::int32_t>(Call(26, Text("T"), Text("rate"), Int(0)).value), 2);

    ryn3vm::ScriptArgument variable = Text("");
    // The frame's arguments drop their references when the call ends; the test
    // keeps the pages the way the program's variables would.
    const int variablePage = variable.page;
    pages_.AddRef(variablePage);
    // Index 0 gives sub although open comes first in the text: this function lists nodes, while
    // function 32 below lists values and finds only open.
    EXPECT_EQ(Call(29, Text("N.menu"), Int(0), std::move(variable), Int(0)).value, 1u);
    EXPECT_STREQ(pages_.GetStringPage(variablePage)->GetText(), "sub");

    ryn3vm::ScriptArgument names = Array(ryn3vm::typecode::kString);
    const int namesPage = names.page;
    pages_.AddRef(namesPage);
    EXPECT_EQ(Call(32, Text("N.menu"), std::move(names), Int(0)).value, 1u);
    IVMArray* array = pages_.GetArrayPage(namesPage);
    ASSERT_EQ(array->GetCount(), 1);
    EXPECT_STREQ(array->GetString(0)->GetText(), "open");
}

TEST_F(MainEXFileLibraryTest, FilesNumbersAndUnknownCalls)
{
    const std::string file = WriteText("n.txt", "v = 5 // numbered file\n");
    // Function 1 loads a file and answers its number. After function 2 removes number 2, loading
    // the same file again gives 3.
    const ryn3vm::ScriptValue number = Call(1, Text(file));
    EXPECT_EQ(number.type, ryn3vm::typecode::kInt);
    EXPECT_EQ(static_cast<std::int32_t>(number.value), 2);
    EXPECT_EQ(Call(2, Int(2)).type, ryn3vm::typecode::kVoid);
    EXPECT_EQ(static_cast<std::int32_t>(Call(1, Text(file)).value), 3);
    EXPECT_EQ(Call(0).value, 1u);
    EXPECT_EQ(Call(99).type, -1);
    EXPECT_EQ(Call(15, Text("V")).type, -1);

    ryn3vm::ScriptArgument state = Array(ryn3vm::typecode::kInt);
    const int statePage = state.page;
    pages_.AddRef(statePage);
    // Even an empty state takes four words, so a count above 3 shows that the image reached the
    // array.
    EXPECT_EQ(Call(5, std::move(state)).value, 1u);
    EXPECT_GT(pages_.GetArrayPage(statePage)->GetCount(), 3);
}

}  // namespace
