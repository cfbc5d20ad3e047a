/*
 * Tests the file layer, which takes engine paths with backslashes and Shift-JIS names, against a
 * real folder on the host's disk. The fixture makes a temporary folder, points the base folder at
 * it and undoes both afterwards. Tests mostly work through the engine functions and turn to
 * std::filesystem or plain streams when they need to see what really reached the disk or to make
 * something the engine would not. They cover path splitting, bounded reads, writes that take
 * effect on closing, listings, folder trees and file times.
 */
#include "base/file.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/memory.h"
#include "platform/host_fs.h"
#include "support/text_bytes.h"

namespace {

using testsupport::U8;

namespace fs = std::filesystem;

// Reads the bytes with a plain stream, past the engine's own path and file code, so it can serve
// as an independent check. A file that cannot be opened gives an empty string.
std::string ReadHost(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder on disk, known by its host and its engine path; the base
// folder points at it while the test runs.
class FileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        host_ = fs::temp_directory_path() / ("veyra-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(host_);
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), engine_));
        // The base folder is state shared by the whole process, so it is saved here for TearDown
        // to put back.
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(engine_ + "\\");
    }
    void TearDown() override
    {
        filesystem::SetBaseFolder(oldBase_);
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal, which would
        // otherwise disturb the cleanup.
        fs::remove_all(host_, ignored);
    }
    std::string Path(const std::string& relative) const { return engine_ + "\\" + relative; }
    // Replaces whatever file is already there. A failed ASSERT in a helper marks the test as
    // failed but leaves only the helper, so the test body goes on.
    void Write(const std::string& relative, const std::string& bytes)
    {
        ASSERT_TRUE(filesystem::WriteFileFromMemory(Path(relative), bytes.data(),
                                                    static_cast<int32_t>(bytes.size())));
    }
    std::string Read(const std::string& relative)
    {
        std::vector<char> bytes;
        EXPECT_TRUE(filesystem::ReadFileToVector(Path(relative), bytes)) << relative;
        return std::string(bytes.begin(), bytes.end());
    }

    fs::path host_;
    std::string engine_;
    std::string oldBase_;
};

TEST(FilePathTest, SeparatorsStepOverDoubleByteCharacters)
{
    struct Case {
        std::string path;
        std::string added;    // after AddSeparator
        std::string removed;  // after RemoveSeparator
        int last;
        std::string parent;
        std::string name;
    };
    // 表 is 0x95 0x5C.
    const Case cases[] = {
        {"C:\\", "C:\\", "C:\\", 2, "C:", ""},
        {"C:\\Game\\", "C:\\Game\\", "C:\\Game", 7, "C:\\Game", ""},
        {"a\\b", "a\\b\\", "a\\b", 1, "a", "b"},
        {"", "", "", -1, "", ""},
        {"\\", "\\", "\\", 0, "", ""},
        {"dir\\表"_sj, "dir\\表\\"_sj, "dir\\表"_sj, 3, "dir", "表"_sj},
        {"表"_sj, "表\\"_sj, "表"_sj, -1, "", "表"_sj},
    };
    // The second byte of 表 equals the backslash, so in the "dir" case the last separator is byte
    // 3, not byte 5. Adding a separator leaves an empty path empty, and removing one spares a
    // drive root and a lone backslash. Without a separator the index is -1 and the whole path is
    // the file name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        filesystem::CFilePath path(c.path);
        EXPECT_EQ(path.FindLastSeparator(), c.last);
        EXPECT_EQ(path.GetParent(), c.parent);
        EXPECT_EQ(path.GetFileName(), c.name);
        path.AddSeparator();
        EXPECT_EQ(path.path, c.added);
        // AddSeparator changed the path in place, so the original is put back before the removal
        // is tried.
        path.path = c.path;
        path.RemoveSeparator();
        EXPECT_EQ(path.path, c.removed);
    }
}

TEST(FilePathTest, GameAndDevelopmentPathsHaveOneSeparator)
{
    // This test runs without the fixture, so it restores the shared base folder itself. Its checks
    // are all EXPECTs, which let it reach the last line even after a failure.
    std::string old = filesystem::GetBaseFolder();
    for (const char* base : {"C:\\Game", "C:\\Game\\"}) {
        filesystem::SetBaseFolder(base);
        EXPECT_EQ(filesystem::MakeGamePath("code.qcf"), "C:\\Game\\code.qcf");
        filesystem::CFilePath path;
        path.SetDebugFirstFolder();
        EXPECT_EQ(path.path, "C:\\Game\\DebugData\\01_First");
        // The second call replaces the whole path; nothing is added to the folder set before.
        path.SetDebugLastFolder();
        EXPECT_EQ(path.path, "C:\\Game\\DebugData\\02_Last");
    }
    filesystem::SetBaseFolder("C:\\");
    EXPECT_EQ(filesystem::MakeGamePath("x"), "C:\\x");
    filesystem::SetBaseFolder(old);
}

TEST_F(FileTest, ReadsStayWithinTheSizeBound)
{
    // An int, then "ab" and "cd" with a zero each, 10 bytes in all. The literal is split because
    // \x04 would otherwise take the letters a and b as further hex digits, and the length is given
    // because of the zeros inside.
    Write("data.bin", std::string("\x01\x02\x03\x04"
                                  "ab\0cd\0",
                                  10));
    filesystem::CFile file;
    char byte = 0;
    // A file that was never opened refuses to read, yet closing it succeeds and its size is 0.
    EXPECT_FALSE(file.Read(&byte, 1));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetSize(), 0u);

    ASSERT_TRUE(file.Open(Path("data.bin")));
    EXPECT_EQ(file.GetSize(), 10u);
    char all[11];
    // One byte more than the file holds fails as a whole: there is no partial read, and the
    // position stays at 0.
    EXPECT_FALSE(file.Read(all, 11));
    EXPECT_EQ(file.GetPosition(), 0u);
    int32_t value = 0;
    ASSERT_TRUE(file.ReadInt32(value));
    EXPECT_EQ(value, 0x04030201);
    std::string text;
    ASSERT_TRUE(file.ReadString(text));
    EXPECT_EQ(text, "ab");
    ASSERT_TRUE(file.ReadString(text));
    EXPECT_EQ(text, "cd");
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_TRUE(file.Read(all, 0));
    EXPECT_FALSE(file.Read(all, 1));
    // position + count would wrap in 32 bits.
    EXPECT_FALSE(file.Read(all, UINT32_MAX));

    // A seek must land on an existing byte, so 9 is the last valid target here, even though
    // reading to the end leaves the position at 10.
    EXPECT_FALSE(file.Seek(10));
    ASSERT_TRUE(file.Seek(4));
    // Takes the four bytes "ab", zero and "c". The text ends at the zero, but the position still
    // moves from 4 to 8.
    ASSERT_TRUE(file.ReadFixedString(text, 4));
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(file.GetPosition(), 8u);
    ASSERT_TRUE(file.Seek(9));
    // From position 9 only one byte is left.
    EXPECT_FALSE(file.ReadFixedString(text, 2));
    EXPECT_TRUE(file.Close());
}

TEST_F(FileTest, AStringWithoutItsZeroFailsAtTheBound)
{
    Write("s.bin", "abc");
    filesystem::CFile file;
    ASSERT_TRUE(file.Open(Path("s.bin")));
    std::string text = "kept";
    EXPECT_FALSE(file.ReadString(text));
    EXPECT_EQ(text, "kept");
}

TEST_F(FileTest, EmptyFiles)
{
    Write("empty", "");
    filesystem::CFile file;
    ASSERT_TRUE(file.Open(Path("empty")));
    // With a size of 0 there is no byte to land on, so even a seek to the start is refused.
    EXPECT_FALSE(file.Seek(0));
    char byte;
    EXPECT_TRUE(file.Read(&byte, 0));
    file.Close();

    // Filled beforehand to show that reading an empty file clears the vector.
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_TRUE(filesystem::ReadFileToVector(Path("empty"), bytes));
    EXPECT_TRUE(bytes.empty());
    // An empty file gives a valid block of size 0, while a failed read gives a null pointer, so
    // callers can tell the two apart.
    common::CInterfacePtr<IMemory> memory = filesystem::ReadFileToMemory(Path("empty"));
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->GetSize(), 0);
    std::string text = "kept";
    // The text helper, unlike the two above, reports an empty file as a failure.
    EXPECT_FALSE(filesystem::ReadGameTextFile("empty", text));
    EXPECT_EQ(filesystem::GetFileSize(Path("empty")), 0u);
}

TEST_F(FileTest, WholeFileHelpers)
{
    // The zero in the middle separates the helpers: the text read stops there with "ab", while the
    // memory read returns all 5 bytes.
    Write("text.txt", std::string("ab\0cd", 5));
    std::string text;
    ASSERT_TRUE(filesystem::ReadGameTextFile("text.txt", text));
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(filesystem::GameFileExists("TEXT.TXT"));
    EXPECT_FALSE(filesystem::GameFileExists("missing"));
    EXPECT_EQ(filesystem::GetFileSize(Path("text.txt")), 5u);

    common::CInterfacePtr<IMemory> memory = filesystem::ReadFileToMemory(Path("text.txt"));
    ASSERT_TRUE(memory);
    ASSERT_EQ(memory->GetSize(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory->GetData()), 5), std::string("ab\0cd", 5));
    EXPECT_FALSE(filesystem::ReadFileToMemory(Path("missing")));

    // A count of 0 is a valid write and empties the existing file.
    EXPECT_TRUE(filesystem::WriteFileFromMemory(Path("text.txt"), "zz", 0));
    EXPECT_EQ(fs::file_size(host_ / "text.txt"), 0u);
    // Writing does not create a missing parent folder.
    EXPECT_FALSE(filesystem::WriteFileFromMemory(Path("missing\\x"), "zz", 2));
}

TEST_F(FileTest, WritingKeepsTheOldFileUntilClosedAndAfterAFailure)
{
    Write("save.dat", "old");
    filesystem::CFile file;
    ASSERT_TRUE(file.Create(Path("save.dat")));
    // While writing, the size is the upper bound for the position, not the number of bytes written
    // so far.
    EXPECT_EQ(file.GetSize(), UINT32_MAX);
    ASSERT_TRUE(file.WriteInt32(-2));
    ASSERT_TRUE(file.WriteString("表"_sj, true));
    ASSERT_TRUE(file.WriteString("", false));
    // 4 bytes for the int, 2 for 表 and 1 for its terminator make 7; the empty string without a
    // terminator adds none.
    EXPECT_EQ(file.GetPosition(), 7u);
    // The new bytes are not visible under the name until Close succeeds, so an interrupted save
    // leaves the old one intact.
    EXPECT_EQ(Read("save.dat"), "old");
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Read("save.dat"), std::string("\xFE\xFF\xFF\xFF\x95\x5C\0", 7));

    ASSERT_TRUE(file.Create(Path("save.dat")));
    ASSERT_TRUE(file.Write("partial", 7));
    // One failed write spoils the whole file: Close then reports failure and drops the 7 good
    // bytes as well, and the earlier contents remain.
    EXPECT_FALSE(file.Write(nullptr, 5));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(Read("save.dat"), std::string("\xFE\xFF\xFF\xFF\x95\x5C\0", 7));
    EXPECT_EQ(filesystem::FindFiles(engine_), std::vector<std::string>{"save.dat"});
}

// The bound is 32 bits wide: a bigger file must fail, not wrap to a small
// size. Sparse files cost no disk space.
TEST_F(FileTest, FilesBeyondTheBoundFailCleanly)
{
    {
        std::ofstream(host_ / "huge.bin").put('x');
        std::ofstream(host_ / "big.bin").put('x');
    }
    // Cut to 32 bits, this size would be 2, so a wrapped value would pass for a tiny valid file.
    fs::resize_file(host_ / "huge.bin", (uint64_t{1} << 32) + 2);
    // One more than the largest int32_t, yet still within the unsigned 32-bit bound.
    fs::resize_file(host_ / "big.bin", uint64_t{1} << 31);

    filesystem::CFile file;
    EXPECT_FALSE(file.Open(Path("huge.bin")));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(filesystem::GetFileSize(Path("huge.bin")), 0u);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(filesystem::ReadFileToVector(Path("huge.bin"), bytes));
    EXPECT_FALSE(filesystem::ReadFileToMemory(Path("huge.bin")));

    // Within the bound but beyond what a memory block can hold.
    EXPECT_EQ(filesystem::GetFileSize(Path("big.bin")), 1u << 31);
    EXPECT_FALSE(filesystem::ReadFileToMemory(Path("big.bin")));

    ASSERT_TRUE(file.Create(Path("out.bin")));
    // Seeking far ahead is allowed while writing. Four more bytes from UINT32_MAX - 2 would pass
    // the bound, and a sum cut to 32 bits would be 1.
    ASSERT_TRUE(file.Seek(UINT32_MAX - 2));
    char zeros[4] = {};
    EXPECT_FALSE(file.Write(zeros, 4));
    EXPECT_FALSE(file.Close());
    // No file had this name before, so after the failed Close there must be none at all.
    EXPECT_FALSE(fs::exists(host_ / "out.bin"));
}

TEST_F(FileTest, ShiftJisNamesLiveOnDiskAsUtf8)
{
    // 表 (0x95 0x5C) carries the separator byte as its second byte.
    ASSERT_TRUE(filesystem::CreateFolderTree(Path("表\\表示"_sj)));
    Write("表\\表示\\表.txt"_sj, "contents");
    // The host sees the names in UTF-8, while the listings below return them in Shift-JIS again.
    // The plain listings give bare names, the recursive one full paths.
    EXPECT_EQ(ReadHost(host_ / U8(u8"表") / U8(u8"表示") / U8(u8"表.txt")), "contents");
    EXPECT_EQ(filesystem::FindFolders(engine_), std::vector<std::string>{"表"_sj});
    EXPECT_EQ(filesystem::FindFiles(Path("表\\表示"_sj)), std::vector<std::string>{"表.txt"_sj});
    EXPECT_EQ(filesystem::FindFilesRecursive(engine_), std::vector<std::string>{Path("表\\表示\\表.txt"_sj)});
    EXPECT_EQ(Read("表\\表示\\表.txt"_sj), "contents");
    EXPECT_TRUE(filesystem::FolderExists(Path("表"_sj)));
    EXPECT_FALSE(filesystem::FileExists(Path("表"_sj)));
    EXPECT_TRUE(filesystem::FileExists(Path("表\\表示\\表.TXT"_sj)));
}

TEST_F(FileTest, NamesAreFoundWhateverTheirCase)
{
    ASSERT_TRUE(filesystem::CreateFolderTree(Path("Data")));
    Write("Data\\Image.PNG", "png");
    EXPECT_EQ(Read("DATA\\image.png"), "png");
    // Writing through another spelling replaces the file, as on the engine's
    // original system, instead of adding a second one.
    Write("data\\IMAGE.png", "new");
    // The entry keeps the spelling it was created with; only its contents are replaced.
    EXPECT_EQ(filesystem::FindFiles(Path("data")), std::vector<std::string>{"Image.PNG"});
    EXPECT_EQ(ReadHost(host_ / "Data" / "Image.PNG"), "new");
    EXPECT_TRUE(filesystem::CreateFolderTree(Path("DATA")));
    EXPECT_EQ(filesystem::FindFolders(engine_), std::vector<std::string>{"Data"});
}

TEST_F(FileTest, ListingsAreSortedByBytesAndSkipHiddenFiles)
{
    // Made on the host: through the engine, B.txt would be b.txt again.
    for (const char* name : {"b.txt", "a.txt", "B.txt", "_x", ".hidden"}) {
        std::ofstream(host_ / name) << "x";
    }
    fs::create_directory(host_ / "Sub");
    fs::create_directory(host_ / ".git");
    // By byte value 'B' is 0x42, '_' is 0x5F and 'a' is 0x61, so capitals come first. The name
    // that starts with a dot is left out.
    EXPECT_EQ(filesystem::FindFiles(engine_), (std::vector<std::string>{"B.txt", "_x", "a.txt", "b.txt"}));
    // Folders that start with a dot are listed, unlike such files.
    EXPECT_EQ(filesystem::FindFolders(engine_), (std::vector<std::string>{".git", "Sub"}));
    EXPECT_TRUE(filesystem::FindFiles(Path("missing")).empty());
    EXPECT_TRUE(filesystem::FindFolders(Path("b.txt")).empty());
}

TEST_F(FileTest, RecursiveListingsWalkInPreOrder)
{
    for (const char* folder : {"A\\X", "B"}) {
        ASSERT_TRUE(filesystem::CreateFolderTree(Path(folder)));
    }
    for (const char* file : {"f1", "A\\a1", "A\\X\\x1", "B\\b1"}) {
        Write(file, "x");
    }
    EXPECT_EQ(filesystem::FindFoldersRecursive(engine_),
              (std::vector<std::string>{Path("A"), Path("A\\X"), Path("B")}));
    // The files of A, A\X and B follow the folder order above, and the root's own f1 comes last.
    EXPECT_EQ(filesystem::FindFilesRecursive(engine_),
              (std::vector<std::string>{Path("A\\a1"), Path("A\\X\\x1"), Path("B\\b1"), Path("f1")}));
}

TEST_F(FileTest, LinkedFoldersAreListedButNeverWalkedIntoOrEmptied)
{
    ASSERT_TRUE(filesystem::CreateFolderTree(Path("tree\\inner")));
    Write("tree\\inner\\file", "x");
    ASSERT_TRUE(filesystem::CreateFolderTree(Path("outside")));
    Write("outside\\precious", "keep");
    // This link leads back to a folder above the tree, so a walk that followed it would go round
    // in circles.
    fs::create_directory_symlink(host_, host_ / "tree" / "inner" / "loop");
    fs::create_directory_symlink(host_ / "outside", host_ / "tree" / "out");

    EXPECT_EQ(filesystem::FindFoldersRecursive(Path("tree")),
              (std::vector<std::string>{Path("tree\\inner"), Path("tree\\inner\\loop"), Path("tree\\out")}));
    // The links themselves are removed, but what they point to must survive, as the "outside" file
    // shows.
    EXPECT_TRUE(filesystem::DeleteFolderTree(Path("tree")));
    EXPECT_FALSE(fs::exists(host_ / "tree"));
    EXPECT_EQ(Read("outside\\precious"), "keep");
}

TEST_F(FileTest, FolderTrees)
{
    // A tree that is already gone counts as deleted, just as creating an existing tree succeeds.
    EXPECT_TRUE(filesystem::DeleteFolderTree(Path("missing")));
    ASSERT_TRUE(filesystem::CreateFolderTree(Path("src\\a\\b")));
    EXPECT_TRUE(filesystem::CreateFolderTree(Path("src\\a\\b")));
    Write("src\\top", "top");
    Write("src\\a\\b\\deep", "deep");
    Write("blocker", "file");
    // A file in the way makes creation fail, whether it has the name of the folder itself or of a
    // parent.
    EXPECT_FALSE(filesystem::CreateFolderTree(Path("blocker")));
    EXPECT_FALSE(filesystem::CreateFolderTree(Path("blocker\\below")));

    ASSERT_TRUE(filesystem::CreateFolderTree(Path("dst")));
    Write("dst\\top", "old");
    // The destination comes first. The copy merges into an existing folder and overwrites files of
    // the same name.
    ASSERT_TRUE(filesystem::CopyFolderTree(Path("dst"), Path("src")));
    EXPECT_EQ(Read("dst\\top"), "top");
    EXPECT_EQ(Read("dst\\a\\b\\deep"), "deep");
    // A missing source fails before the destination is created.
    EXPECT_FALSE(filesystem::CopyFolderTree(Path("dst2"), Path("missing")));
    EXPECT_FALSE(filesystem::FolderExists(Path("dst2")));

    EXPECT_TRUE(filesystem::DeleteFolderTree(Path("dst")));
    EXPECT_FALSE(fs::exists(host_ / "dst"));

    // A hidden file is not deleted, so its folder stays.
    Write("src\\a\\.hidden", "h");
    // Deleting is not all or nothing: the call fails because of the hidden file, but the folder b
    // beside it is already gone.
    EXPECT_FALSE(filesystem::DeleteFolderTree(Path("src")));
    EXPECT_TRUE(fs::exists(host_ / "src" / "a" / ".hidden"));
    EXPECT_FALSE(fs::exists(host_ / "src" / "a" / "b"));
}

TEST_F(FileTest, CopyAndDeleteSingleFiles)
{
    Write("one", "1");
    // The target comes first and the source second; the source is found although its case differs.
    EXPECT_TRUE(filesystem::CopyFile(Path("two"), Path("ONE")));
    EXPECT_EQ(Read("two"), "1");
    EXPECT_TRUE(filesystem::DeleteFile(Path("one")));
    EXPECT_FALSE(filesystem::DeleteFile(Path("one")));
    EXPECT_FALSE(filesystem::FileExists(Path("one")));
}

TEST_F(FileTest, FileTimesAreLocalCalendarValues)
{
    Write("stamp", "x");
    // Starts with a value that a weekday cannot have, so an output left unset would fail the range
    // check on v[3].
    int v[7] = {9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(filesystem::GetFileWriteTime(Path("stamp"), v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
    EXPECT_GE(v[0], 2020);
    EXPECT_TRUE(v[1] >= 1 && v[1] <= 12 && v[2] >= 1 && v[2] <= 31 && v[3] >= 0 && v[3] <= 6);
    EXPECT_TRUE(filesystem::GetFileCreationTime(Path("stamp"), v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
    EXPECT_TRUE(filesystem::GetFileAccessTime(Path("stamp"), v[0], v[1], v[2], v[3], v[4], v[5], v[6]));

    // A missing file and a folder both fail, and all seven outputs are set to 0 instead of keeping
    // their old values.
    for (const std::string& path : {Path("missing"), engine_}) {
        int w[7] = {9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(filesystem::GetFileWriteTime(path, w[0], w[1], w[2], w[3], w[4], w[5], w[6]));
        for (int x : w) {
            EXPECT_EQ(x, 0);
        }
    }
}

TEST_F(FileTest, KnownFoldersFallBackToTheBaseFolder)
{
    filesystem::CFilePath path;
    ASSERT_TRUE(path.SetModulePath());
    // Holds only while the test program itself is called test_base.
    EXPECT_EQ(path.GetFileName(), "test_base");

    const char* oldHome = std::getenv("HOME");
    const char* oldDocs = std::getenv("XDG_DOCUMENTS_DIR");
    // The values are copied at once, because changing the environment may invalidate the pointers
    // from getenv. Later those pointers are only compared with null.
    std::string savedHome = oldHome != nullptr ? oldHome : "";
    std::string savedDocs = oldDocs != nullptr ? oldDocs : "";
    unsetenv("HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    path.SetMyDocuments();
    // With neither variable set, the result is the base folder without the trailing separator it
    // was set with.
    EXPECT_EQ(path.path, engine_);
    setenv("XDG_DOCUMENTS_DIR", (host_ / "docs").c_str(), 1);
    path.SetMyDocuments();
    // The variable holds a host path, but the result is in engine form.
    EXPECT_EQ(path.path, Path("docs"));
    // No else branch is needed: HOME was unset above and nothing has set it since.
    if (oldHome != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    }
    if (oldDocs != nullptr) {
        setenv("XDG_DOCUMENTS_DIR", savedDocs.c_str(), 1);
    } else {
        unsetenv("XDG_DOCUMENTS_DIR");
    }
}

}  // namespace
