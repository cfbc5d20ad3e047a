/*
 * Drives the script text file functions through TextFileDispatch on real files in a temporary
 * folder. SetUp makes the folders, points the engine's base and save folders at two of them and
 * then creates the text file manager; TearDown undoes this in reverse. Tests read and write
 * through handles and compare the raw bytes on the host side, which shows both how line ends are
 * converted and when a file changes. Handle numbers depend on what is already open, so the order
 * of opens and closes matters within a test.
 */
#include "vmlib/textfile/text_file_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "library_fixture.h"
#include "platform/host_fs.h"
#include "vmlib/savedata/save_data.h"

namespace {

namespace fs = std::filesystem;

class TextFileTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The random number keeps test runs at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("veyra-textfile-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "game" / "sub");
        fs::create_directories(root / "save");
        fs::create_directories(root / "outside");
        ASSERT_TRUE(platform::ToEnginePath((root / "game").string(), base));
        ASSERT_TRUE(platform::ToEnginePath((root / "save").string(), save));
        // Read before the new folder is set, because TearDown puts this value back.
        oldBase = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(base + "\\");
        savedata::g_SaveFolderPath = save + "\\";
        textfile::CreateTextFileManager();
    }
    void TearDown() override
    {
        // Destroying the manager closes open writers, which put their files in place at that
        // moment, so it comes before the folders are reset and removed.
        textfile::DestroyTextFileManager();
        savedata::g_SaveFolderPath.clear();
        filesystem::SetBaseFolder(oldBase);
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        LibraryTest::TearDown();
    }

    template <class... A>
    ryn3vm::ScriptValue Text(int function, A&&... arguments)
    {
        return Call(textfile::TextFileDispatch, function, std::forward<A>(arguments)...);
    }
    std::string HostText(const fs::path& path) const
    {
        // Binary mode keeps carriage returns visible to the comparison. A file that cannot be
        // opened reads as an empty text.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void PutHost(const fs::path& path, const std::string& bytes) const
    {
        // The stream closes at the end of the function, so the bytes are in the file before the
        // library opens it.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // `root` is a host path for checks with the standard library; `base` and `save` name folders
    // under it in the engine's form.
    fs::path root;
    std::string base;
    std::string save;
    std::string oldBase;
};

TEST_F(TextFileTest, LineFeedsBecomeOneCarriageReturnLineFeedAcrossWrites)
{
    struct Case {
        std::vector<std::string> pieces;
        bool asLines;
        std::string bytes;
    };
    // A carriage return that ends one write and a line feed that starts the next form one line
    // end, so the writer has to remember across calls. After the lead byte 0x81 the line feed
    // counts as its trail byte and gets no carriage return.
    const std::vector<Case> cases = {
        {{"a\nb"}, false, "a\r\nb"},
        {{"a\r\nb"}, false, "a\r\nb"},
        {{"a\r", "\nb"}, false, "a\r\nb"},
        {{"a", "\nb"}, false, "a\r\nb"},
        {{""}, true, "\r\n"},
        {{"x", "y"}, true, "x\r\ny\r\n"},
        // The second byte of a double-byte character is never a line end.
        {{"\x81\n"}, false, "\x81\n"},
        {{"\x81"}, false, "\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const int handle = IntOf(Text(2, String("out.txt")));
        // Each case closes its handle, so number 0 is free again for the next one.
        ASSERT_EQ(handle, 0);
        for (const std::string& piece : c.pieces) {
            EXPECT_TRUE(BoolOf(Text(c.asLines ? 4 : 3, Int(handle), String(piece))));
        }
        EXPECT_TRUE(BoolOf(Text(0, Int(handle))));
        EXPECT_EQ(HostText(root / "game" / "out.txt"), c.bytes);
    }
    EXPECT_TRUE(BoolOf(Text(1, String("sub\\whole.txt"), String("p\nq"))));
    EXPECT_EQ(HostText(root / "game" / "sub" / "whole.txt"), "p\r\nq");
}

TEST_F(TextFileTest, LinesDropCarriageReturnsAndEndAtZeroBytes)
{
    PutHost(root / "game" / "lines.txt", "a\r\nb\r");
    const int handle = IntOf(Text(6, String("lines.txt")));
    const int out = NewString("unchanged");
    EXPECT_FALSE(BoolOf(Text(9, Int(handle))));
    EXPECT_TRUE(BoolOf(Text(8, Int(handle), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "a");
    EXPECT_TRUE(BoolOf(Text(8, Int(handle), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "b");
    EXPECT_TRUE(BoolOf(Text(9, Int(handle))));
    // Reading at the end still succeeds and empties the string, so a reading loop has to ask
    // function 9 when to stop.
    EXPECT_TRUE(BoolOf(Text(8, Int(handle), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "");
    // The whole file again from its start.
    EXPECT_TRUE(BoolOf(Text(7, Int(handle), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "a\r\nb\r");

    // The explicit length keeps the zero bytes inside; 9 is the eight characters and the literal's
    // closing zero. A line is cut at its first zero byte, yet the next read goes on behind the
    // line feed, which gives "ab" and then "d".
    PutHost(root / "game" / "zero.txt", std::string("ab\0c\nd\0e", 9));
    EXPECT_TRUE(BoolOf(Text(5, String("zero.txt"), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "ab");
    const int zero = IntOf(Text(6, String("zero.txt")));
    EXPECT_TRUE(BoolOf(Text(8, Int(zero), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "ab");
    EXPECT_TRUE(BoolOf(Text(8, Int(zero), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "d");

    PutHost(root / "game" / "empty.txt", "");
    EXPECT_TRUE(BoolOf(Text(5, String("empty.txt"), RefString(out))));
    EXPECT_EQ(TextOfPage(out), "");
    // A failed call must leave the target string as it was.
    const int kept = NewString("kept");
    EXPECT_FALSE(BoolOf(Text(5, String("missing.txt"), RefString(kept))));
    EXPECT_FALSE(BoolOf(Text(8, Int(77), RefString(kept))));
    EXPECT_EQ(TextOfPage(kept), "kept");
}

TEST_F(TextFileTest, HandlesAreSharedReusedAndChecked)
{
    PutHost(root / "game" / "r.txt", "x");
    // Readers and writers draw on one set of numbers, and a closed number is given out again: 0
    // goes to the reader first and later to the second writer.
    EXPECT_EQ(IntOf(Text(6, String("r.txt"))), 0);
    EXPECT_EQ(IntOf(Text(2, String("w.txt"))), 1);
    EXPECT_TRUE(BoolOf(Text(0, Int(0))));
    EXPECT_EQ(IntOf(Text(2, String("w2.txt"))), 0);
    // Handle 1 is open but belongs to a writer, so a question about the end of reading is refused.
    EXPECT_FALSE(BoolOf(Text(9, Int(1))));
    EXPECT_FALSE(BoolOf(Text(3, Int(5), String("x"))));
    EXPECT_FALSE(BoolOf(Text(0, Int(5))));
    EXPECT_EQ(IntOf(Text(6, String("missing.txt"))), -1);
    EXPECT_EQ(Text(10).type, -1);
}

TEST_F(TextFileTest, AFullHandleTableLeavesTheFileAlone)
{
    PutHost(root / "game" / "keep.txt", "old");
    // A manager of its own with room for one handle, so the second open already finds the table
    // full.
    textfile::CTextFileManager files(1);
    ASSERT_EQ(files.OpenWrite("first.txt"), 0);
    EXPECT_EQ(files.OpenWrite("keep.txt"), -1);
    EXPECT_EQ(HostText(root / "game" / "keep.txt"), "old");
    EXPECT_EQ(files.OpenRead("keep.txt"), -1);
}

TEST_F(TextFileTest, AnOpenWriterLeavesTheOldFileWholeUntilItCloses)
{
    PutHost(root / "game" / "a.txt", "old");
    const int handle = IntOf(Text(2, String("a.txt")));
    EXPECT_TRUE(BoolOf(Text(3, Int(handle), String("new"))));
    EXPECT_EQ(HostText(root / "game" / "a.txt"), "old");
    // Destroying the manager closes the writer, and only then does the new text replace the old.
    textfile::DestroyTextFileManager();
    EXPECT_EQ(HostText(root / "game" / "a.txt"), "new");
}

TEST_F(TextFileTest, PathsStayInsideTheBaseAndSaveFolders)
{
    // The link lies inside the base folder but leads out of it, so looking at the path text alone
    // would accept it.
    fs::create_directory_symlink(root / "outside", root / "game" / "link");
    struct Case {
        std::string path;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"plain.txt", true},    {"sub\\x.txt", true}, {save + "\\s.txt", true}, {"..\\x", false},
        {"/etc/passwd", false}, {"C:\\x", false},     {"link\\x.txt", false},   {"sub\\..\\..\\x.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Writing first creates the accepted files, so the open that follows can succeed.
        EXPECT_EQ(BoolOf(Text(1, String(c.path), String("t"))), c.accepted);
        EXPECT_EQ(IntOf(Text(6, String(c.path))) >= 0, c.accepted);
    }
    // Return values alone would not show a stray write, so the places where refused paths lead are
    // checked too: "..\\x" would land beside the base folder.
    EXPECT_FALSE(fs::exists(root / "outside" / "x.txt"));
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_EQ(HostText(root / "save" / "s.txt"), "t");
}

}  // namespace
