/*
 * Exercises packing, listing and extracting QPA archives in a temporary game folder, and the check
 * that turns an archive name into a path below the extraction target. The folder has two views of
 * one directory: Engine() is the prefix of the backslash paths handed to the qpapack commands,
 * Host() the path std::filesystem works on. Tests write their inputs with WriteFile, run a
 * command, then look at the result through ListArchive, through CQPAFile or straight on the disk.
 * Archives with odd names or a cut tail are built in memory with CArchiveWriter and saved as files
 * before they are extracted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "data/qpa_file.h"
#include "data/qpa_test_folder.h"
#include "qpapack/archive_writer.h"
#include "qpapack/pack_commands.h"

namespace {

using qpatest::Bytes;

TEST(QPAPackExtractPath, OnlyNamesThatStayBelowTheTargetAreAccepted)
{
    struct Case {
        const char* name;
        const char* path;  // null when refused
    };
    // Dots are refused only as a whole component, so "..name" passes while "a\.\b" does not. A
    // slash counts as a separator and comes out as a backslash. Drive letters, leading separators,
    // empty components and control bytes are refused too.
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {"cg\\title.png", "cg\\title.png"},
        {"cg/title.png", "cg\\title.png"},
        {"..name\\x..y", "..name\\x..y"},
        // 表 ends in the byte 0x5C: one component, not a separator.
        {"\x95\x5C..", "\x95\x5C.."},
        {"\x95\x5C\\a", "\x95\x5C\\a"},
        {"", nullptr},
        {"..", nullptr},
        {".", nullptr},
        {"..\\evil", nullptr},
        {"../evil", nullptr},
        {"a\\..\\..\\evil", nullptr},
        {"a\\.\\b", nullptr},
        {"\\abs", nullptr},
        {"/abs", nullptr},
        {"C:\\Windows\\x", nullptr},
        {"C:x", nullptr},
        {"a\\\\b", nullptr},
        {"a\\", nullptr},
        {"a\x01z", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        const bool accepted = qpapack::MakeExtractPath(c.name, path);
        EXPECT_EQ(accepted, c.path != nullptr);
        // The path is compared for accepted names only; what a refused name leaves in it is not
        // part of the contract tested here.
        if (c.path != nullptr) {
            EXPECT_EQ(path, c.path);
        }
    }
}

class QPAPackTest : public ::testing::Test {
protected:
    // Joins with a backslash, so nested relative parts are given in that form too, as in
    // "out\target".
    std::string Engine(const std::string& relative) const { return folder.Engine() + "\\" + relative; }

    qpatest::CGameFolder folder;
};

TEST_F(QPAPackTest, PackListAndExtractRoundTrip)
{
    // The set covers a folder two levels deep, an empty file and a name whose second Shift_JIS
    // byte equals the backslash.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"in/cg/title.png", Bytes(3000, 1)},
        {"in/cg/ev/ev01.png", Bytes(10, 2)},
        {"in/bgm.ogg", Bytes(0, 3)},
        {"in/\xE8\xA1\xA8/a.txt", Bytes(5, 4)},  // UTF-8 on disk, Shift_JIS in the archive
    };
    for (const auto& [name, data] : files) {
        folder.WriteFile(name, data);
    }
    // The version number goes into the archive's and the output folder's name, so the second round
    // cannot pass on files left by the first.
    for (std::uint32_t version : {2u, 3u}) {
        SCOPED_TRACE(version);
        const std::string archive = "packed" + std::to_string(version) + ".qpa";
        std::string error;
        ASSERT_TRUE(qpapack::PackFolder(Engine("in"), Engine(archive), version, error)) << error;

        std::vector<qpafactory::SArchiveEntry> entries;
        ASSERT_TRUE(qpapack::ListArchive(Engine(archive), entries, error)) << error;
        std::vector<std::string> names;
        for (const auto& entry : entries) {
            names.push_back(entry.name);
        }
        // The vectors are compared as they stand, so the order counts as well: "cg\ev\ev01.png"
        // comes before "cg\title.png", and the name starting with byte 0x95 comes last.
        const std::vector<std::string> expected = {"bgm.ogg", "cg\\ev\\ev01.png", "cg\\title.png",
                                                   "\x95\x5C\\a.txt"};
        EXPECT_EQ(names, expected);

        // CQPAFile gets the bare archive name, where the commands above got the full path. Asking
        // for "CG/Title" has to find "cg\title.png": case, kind of separator and a left-out
        // extension make no difference to the reader.
        auto set = common::CInterfacePtr(new qpafactory::CQPAFile());
        ASSERT_TRUE(set->Load(archive));
        auto title = set->Read("CG/Title");
        ASSERT_TRUE(title);
        EXPECT_EQ(std::vector<std::uint8_t>(title->GetData(), title->GetData() + title->GetSize()),
                  files[0].second);

        const std::string out = "out" + std::to_string(version);
        std::vector<std::string> problems;
        ASSERT_TRUE(qpapack::ExtractArchive(Engine(archive), Engine(out), problems));
        // substr(2) cuts the leading "in", so for version 2 "in/cg/title.png" is looked for as
        // "out2/cg/title.png". The Shift_JIS name has to be back in UTF-8 on the disk.
        for (const auto& [name, data] : files) {
            EXPECT_EQ(folder.ReadFile(out + name.substr(2)), data) << name;
        }
    }
}

TEST_F(QPAPackTest, ExtractionNeverWritesOutsideTheTarget)
{
    // The writer accepts these names, the repeated one included, so all the refusing is left to
    // ExtractArchive.
    qpapack::CArchiveWriter writer(3);
    for (const char* name : {"..\\escaped.txt", "\\abs.txt", "/abs2.txt", "C:\\drive.txt",
                             "ok\\..\\..\\up.txt", "link\\through.txt", "good\\fine.txt", "good\\fine.txt"}) {
        writer.Add(name, Bytes(4, 1));
    }
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(writer.Build(image));
    folder.WriteFile("evil.qpa", image);
    std::filesystem::create_directories(folder.Host() / "out" / "target");
    std::filesystem::create_directories(folder.Host() / "elsewhere");
    // The link leads from inside the target to a folder beside it. "link\through.txt" is harmless
    // as a name, so it can only be refused by looking at what is on the disk.
    std::filesystem::create_directory_symlink(folder.Host() / "elsewhere",
                                              folder.Host() / "out" / "target" / "link");

    std::vector<std::string> problems;
    EXPECT_FALSE(qpapack::ExtractArchive(Engine("evil.qpa"), Engine("out\\target"), problems));
    // Eight entries less one written: the five names that leave the target, the one through the
    // link, and one of the two "good\fine.txt".
    EXPECT_EQ(problems.size(), 7u);
    EXPECT_EQ(folder.ReadFile("out/target/good/fine.txt"), Bytes(4, 1));

    // The whole host folder is walked, not just the target, so a file that landed in "elsewhere"
    // or beside the target would show up in the list.
    std::vector<std::string> written;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder.Host())) {
        if (item.is_regular_file()) {
            written.push_back(std::filesystem::relative(item.path(), folder.Host()).string());
        }
    }
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"evil.qpa", "out/target/good/fine.txt"}));
    // The walk above does not reach the root of the file system, hence a check of its own.
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
}

TEST_F(QPAPackTest, ExtractionSkipsDataOutsideTheArchive)
{
    qpapack::CArchiveWriter writer(2);
    writer.Add("whole", Bytes(10, 1));
    writer.Add("cut", Bytes(10, 2));
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(writer.Build(image));
    // Five bytes off the end leave "cut" with half of its ten bytes, while the data of "whole"
    // lies before the cut and must still be extracted.
    image.erase(image.end() - 5, image.end());
    folder.WriteFile("cut.qpa", image);
    std::vector<std::string> problems;
    EXPECT_FALSE(qpapack::ExtractArchive(Engine("cut.qpa"), Engine("out"), problems));
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(folder.ReadFile("out/whole"), Bytes(10, 1));
    // An entry that is not complete leaves no file at all, not a shortened one.
    EXPECT_FALSE(std::filesystem::exists(folder.Host() / "out" / "cut"));
}

TEST_F(QPAPackTest, PackingRefusesNamesTheReaderCouldNotTellApart)
{
    // The two names differ only in case and extension, which the reader ignores, so a request for
    // "bg" could mean either.
    folder.WriteFile("in/bg.png", Bytes(1, 1));
    folder.WriteFile("in/BG.bmp", Bytes(1, 2));
    folder.WriteFile("old.qpa", Bytes(9, 9));
    std::string error;
    EXPECT_FALSE(qpapack::PackFolder(Engine("in"), Engine("old.qpa"), 3, error));
    EXPECT_NE(error.find("bg"), std::string::npos);
    // The archive that was there stays as it was.
    EXPECT_EQ(folder.ReadFile("old.qpa"), Bytes(9, 9));
}

TEST_F(QPAPackTest, PackedFilesAreNamedAsGivenOrByTheirFileName)
{
    folder.WriteFile("cg/a.png", Bytes(2, 1));
    folder.WriteFile("b.png", Bytes(3, 2));
    std::string current;
    ASSERT_TRUE(filesystem::GetCurrentFolder(current));
    ASSERT_TRUE(filesystem::SetCurrentFolder(folder.Engine()));
    std::string error;
    // The results are only stored while the current folder is changed. A failing ASSERT returns
    // from the test at once and would leave the process, and the tests after this one, in the
    // temporary folder.
    const bool packed = qpapack::PackFiles({"cg\\a.png", Engine("b.png")}, "list.qpa", 2, error);
    std::vector<qpafactory::SArchiveEntry> entries;
    const bool listed = qpapack::ListArchive("list.qpa", entries, error);
    EXPECT_FALSE(qpapack::PackFiles({"cg\\missing.png"}, "list2.qpa", 2, error));
    ASSERT_TRUE(filesystem::SetCurrentFolder(current));
    ASSERT_TRUE(packed);
    ASSERT_TRUE(listed);
    ASSERT_EQ(entries.size(), 2u);
    // A relative path is kept as the entry's name, folder included; a full path is cut down to its
    // file name.
    EXPECT_EQ(entries[0].name, "cg\\a.png");
    EXPECT_EQ(entries[1].name, "b.png");
}

TEST_F(QPAPackTest, ListingRefusesWhatIsNoArchive)
{
    // One file exists but holds other data, the other does not exist; both must be refused.
    folder.WriteFile("text.qpa", std::vector<std::uint8_t>(100, 'x'));
    std::vector<qpafactory::SArchiveEntry> entries;
    std::string error;
    EXPECT_FALSE(qpapack::ListArchive(Engine("text.qpa"), entries, error));
    EXPECT_FALSE(qpapack::ListArchive(Engine("none.qpa"), entries, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
