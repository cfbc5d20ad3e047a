/*
 * Tests the platform layer that lets the engine use Shift_JIS paths with backslashes on a
 * case-sensitive UTF-8 host file system. The tests prepare and check files through std::filesystem
 * and act through the platform calls, so the two sides verify each other. The fixture gives each
 * of its tests a fresh temporary folder, held in both path forms. For the crash test the program
 * starts itself again as a child, which a static initializer turns into a stalled writer before
 * main runs. Environment variables and the current folder belong to the whole process, so tests
 * that change them put them back.
 */
#include "platform/host_fs.h"
#include "base/sjis_literal.h"

#include "platform/codepage.h"
#include "platform/process_spawn.h"
#include "support/text_bytes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Started again as a child with VEYRA_SAVE_WRITER set, this program begins a
// save of that file, says so through the descriptor VEYRA_SAVE_WRITER_FD
// ("1", or "0" when it could not) and waits, mid-save, to be killed.
const bool g_saveWriter = [] {
    // Because this runs during static initialization, a child with both variables set never
    // reaches main and runs no tests.
    const char* target = std::getenv("VEYRA_SAVE_WRITER");
    const char* ready = std::getenv("VEYRA_SAVE_WRITER_FD");
    if (target != nullptr && ready != nullptr) {
        platform::HostFile file;
        // The literal is 11 bytes long, and the file stays open afterwards, so the bytes sit in
        // the temporary file and the target is untouched.
        const bool writing = file.CreateWrite(target) && file.Write("half a save", 11);
        const bool told = write(std::atoi(ready), writing ? "1" : "0", 1) == 1;
        // pause returns after a handled signal, hence the loop. Never leaving this scope also
        // keeps the destructor of file from committing the half save.
        for (;;) {
            pause();
        }
        return told;
    }
    return false;
}();

// A writer in another process, stopped in the middle of its save.
struct SaveWriter {
    int pid = 0;
    bool writing = false;
};

// Starts this same executable as a writer of engineTarget and blocks until it reports or dies. On
// failure, writing stays false; the caller ends the child with Kill.
SaveWriter StartSaveWriter(const std::string& engineTarget)
{
    SaveWriter writer;
    int fds[2];
    if (pipe(fds) != 0) {
        return writer;
    }
    // The child inherits the environment, so both variables must be set before the start. They are
    // removed right after it, or a program started later would become a writer too.
    setenv("VEYRA_SAVE_WRITER", engineTarget.c_str(), 1);
    setenv("VEYRA_SAVE_WRITER_FD", std::to_string(fds[1]).c_str(), 1);
    const bool started =
        platform::StartProgram({std::filesystem::read_symlink("/proc/self/exe").string()}, &writer.pid);
    unsetenv("VEYRA_SAVE_WRITER");
    unsetenv("VEYRA_SAVE_WRITER_FD");
    // The parent has to drop its own copy of the write end: while it is open, read would not see
    // end of file after the child's death and would block forever.
    close(fds[1]);
    char answer = 0;
    // The child's end closes when it dies, so this never waits for nothing.
    writer.writing = started && read(fds[0], &answer, 1) == 1 && answer == '1';
    close(fds[0]);
    return writer;
}

// Kills the writer without letting it clean up, then waits for it. Until it is reaped, a dead
// child remains a zombie whose process id still exists, and the crash test needs that id to be
// gone.
void Kill(const SaveWriter& writer)
{
    int exitCode = 0;
    // A pid of 0 means that nothing was started, and kill(0, ...) would signal the test's own
    // process group.
    if (writer.pid > 0 && kill(writer.pid, SIGKILL) == 0) {
        platform::WaitProgram(writer.pid, exitCode);
    }
}

using testsupport::U8;

namespace fs = std::filesystem;

// Returns the raw bytes of the file. A file that cannot be opened gives an empty string, the same
// as an empty file.
std::string ReadHost(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file. The unnamed stream is destroyed at the end of the statement, so
// the bytes are flushed and the file closed before the function returns.
void WriteHost(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// host_ and engine_ name the same folder, one as a host path and the other in the engine's form.
// Tests build expectations from the first and pass arguments made from the second.
class HostFsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test runs that overlap on one machine out of each other's
        // folder.
        host_ = fs::temp_directory_path() / ("veyra-hostfs-" + std::to_string(std::random_device{}()));
        fs::create_directories(host_);
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), engine_));
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports failure without throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ignored;
        fs::remove_all(host_, ignored);
    }
    // Joins bytes without converting them, so relative must already be Shift_JIS with backslashes
    // between its components.
    std::string Engine(const std::string& relative) const { return engine_ + "\\" + relative; }
    // Directory iteration has no fixed order, so the names are sorted to be comparable. Dot files
    // are included, which is how a leftover temporary file shows up.
    std::vector<std::string> HostNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(host_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path host_;
    std::string engine_;
};

TEST(HostPathTest, EngineAndHostFormsMapOntoEachOther)
{
    std::string engine;
    // The root does not exist, which shows that the mapping itself needs nothing on disk.
    ASSERT_TRUE(platform::ToEnginePath(U8(u8"/no-such-root/表/a.txt"), engine));
    EXPECT_EQ(engine, "\\no-such-root\\表\\a.txt"_sj);
    std::string host;
    ASSERT_TRUE(platform::ToHostPath(engine, host));
    EXPECT_EQ(host, U8(u8"/no-such-root/表/a.txt"));

    // 表 ends in the byte 0x5C, which must not turn into a separator.
    ASSERT_TRUE(platform::ToHostPath("rel\\表"_sj, host));
    EXPECT_EQ(host, U8(u8"rel/表"));

    // A backslash inside a host name would read as a separator in the engine's form, so such a
    // path is refused.
    EXPECT_FALSE(platform::ToEnginePath("/tmp/back\\slash", engine));
    // Kept out of the assertion: its text is quoted in a narrow literal.
    const std::string outsideShiftJis = U8(u8"/tmp/😀");
    EXPECT_FALSE(platform::ToEnginePath(outsideShiftJis, engine));
    // The explicit length keeps the NUL inside the string. Cut at the NUL, the path would silently
    // name a different file, \"a\".
    EXPECT_FALSE(platform::ToHostPath(std::string("a\0b", 3), host));
    EXPECT_FALSE(platform::ToHostPath("\xF0\x40", host));
}

TEST_F(HostFsTest, LooksUpEachComponentExactlyThenIgnoringCase)
{
    fs::create_directories(host_ / "Data");
    WriteHost(host_ / "Data" / "Image.PNG", "png");
    WriteHost(host_ / "x.txt", "lower");
    WriteHost(host_ / "X.txt", "upper");

    std::string host;
    // Both components differ from the disk in case, and the result carries the spelling found on
    // disk.
    ASSERT_TRUE(platform::ToHostPath(Engine("DATA\\image.png"), host));
    EXPECT_EQ(host, (host_ / "Data" / "Image.PNG").string());
    ASSERT_TRUE(platform::ToHostPath(Engine("x.txt"), host));
    EXPECT_EQ(host, (host_ / "x.txt").string());
    ASSERT_TRUE(platform::ToHostPath(Engine("X.txt"), host));
    EXPECT_EQ(host, (host_ / "X.txt").string());
    // No exact match: the first of the case variants in byte order.
    ASSERT_TRUE(platform::ToHostPath(Engine("x.TXT"), host));
    EXPECT_EQ(host, (host_ / "X.txt").string());
    // Past the first missing component the rest stays as written.
    ASSERT_TRUE(platform::ToHostPath(Engine("data\\New\\Deeper\\"), host));
    EXPECT_EQ(host, (host_ / "Data" / "New" / "Deeper").string() + "/");

    platform::HostPathInfo info;
    ASSERT_TRUE(platform::GetHostPathInfo(Engine("data\\IMAGE.png"), info));
    EXPECT_TRUE(info.exists && info.file && info.readable && !info.folder && !info.link);
    EXPECT_EQ(info.size, 3u);
    // info still holds the previous success here, so the check after this one proves that a failed
    // lookup resets it.
    EXPECT_FALSE(platform::GetHostPathInfo(Engine("missing"), info));
    EXPECT_FALSE(info.exists);
}

TEST_F(HostFsTest, APathShownToAPersonIsWhereTheFileIsOnTheHost)
{
    fs::create_directories(host_ / "Screenshot");
    fs::create_directories(host_ / U8(u8"表"));
    WriteHost(host_ / "Screenshot" / "Veyra Quest_20240103_140509.jpg", "jpg");
    std::string hostFolder;
    // Shown paths are Shift_JIS text with '/' separators, so the expected prefix is converted from
    // UTF-8 as well.
    ASSERT_TRUE(platform::Utf8ToSjis(host_.string(), hostFolder));
    const struct {
        std::string engine;
        std::string shown;
    } cases[] = {
        // Names as on disk, '/' between them.
        {Engine("screenshot\\Veyra Quest_20240103_140509.JPG"),
         hostFolder + "/Screenshot/Veyra Quest_20240103_140509.jpg"},
        {Engine("表\\next.bmp"_sj), hostFolder + "/表/next.bmp"_sj},
        // Not made yet: as written from there on.
        {Engine("Screenshot\\New\\a.bmp"), hostFolder + "/Screenshot/New/a.bmp"},
        // Relative to the current folder; 表's second byte is 0x5C and stays.
        {"data\\表\\a.qpa"_sj, "data/表/a.qpa"_sj},
        {"VeyraStart.ini", "VeyraStart.ini"},
        {"", ""},
        // No host form: the text itself, its separators turned.
        {"bad\\\xF0\x40\\x", "bad/\xF0\x40/x"},
        {std::string("a\\b\0c", 5), std::string("a/b\0c", 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ShownHostPath(c.engine), c.shown) << c.engine;
    }
}

TEST_F(HostFsTest, ListsInShiftJisByteOrderWithKinds)
{
    // ｱ is 0xB1 in Shift_JIS but EF BD B1 in UTF-8; the kanji 0xE0 0x40
    // starts with E4..E9 in UTF-8: the two orders disagree.
    std::string kanji;
    ASSERT_TRUE(platform::SjisToUtf8("\xE0\x40", kanji));
    for (const std::string& name :
         {U8(u8"ｱ"), kanji, std::string("b"), std::string("B"), std::string(".hidden")}) {
        WriteHost(host_ / name, "x");
    }
    fs::create_directory(host_ / "sub");
    // A link to a folder is reported as both folder and link, so code walking a tree can tell it
    // from a real folder such as sub.
    fs::create_directory_symlink(host_ / "sub", host_ / "link");
    // This name has no engine form. It is left out of the expected list, while the listing as a
    // whole still succeeds.
    WriteHost(host_ / "back\\slash", "no engine name");

    std::vector<platform::HostFolderEntry> entries;
    ASSERT_TRUE(platform::ListHostFolder(engine_, entries));
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
    }
    // The order is by unsigned byte: 0x2E, 0x42, 0x62, 0x6C, 0x73, 0xB1, 0xE0. Compared as signed
    // chars, the last two would come first.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B", "b", "link", "sub", "\xB1", "\xE0\x40"}));
    EXPECT_TRUE(entries[0].hidden && entries[0].file);
    EXPECT_FALSE(entries[1].hidden);
    EXPECT_TRUE(entries[3].folder && entries[3].link && !entries[3].file);
    EXPECT_TRUE(entries[4].folder && !entries[4].link);

    // entries is still full from the listing above, so this shows that a failure empties it.
    EXPECT_FALSE(platform::ListHostFolder(Engine("missing"), entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(HostFsTest, WritesReplaceTheTargetOnlyWhenClosedAfterSuccess)
{
    WriteHost(host_ / "save.dat", "old");
    {
        platform::HostFile file;
        // The differently cased name resolves to the existing save.dat, so the save replaces that
        // file and no second one appears beside it.
        ASSERT_TRUE(file.CreateWrite(Engine("SAVE.DAT")));
        ASSERT_TRUE(file.Write("new data", 8));
        // Until Close the new bytes are in a separate temporary file, so a reader still sees the
        // whole old save.
        EXPECT_EQ(ReadHost(host_ / "save.dat"), "old");
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadHost(host_ / "save.dat"), "new data");
    EXPECT_EQ(HostNames(), std::vector<std::string>{"save.dat"});

    {
        platform::HostFile file;
        ASSERT_TRUE(file.CreateWrite(Engine("save.dat")));
        ASSERT_TRUE(file.Write("partial", 7));
        // Once marked as failed, the write is dropped: Close returns false, the target keeps its
        // content and the temporary file is gone.
        file.MarkFailed();
        EXPECT_FALSE(file.Close());
    }
    EXPECT_EQ(ReadHost(host_ / "save.dat"), "new data");
    EXPECT_EQ(HostNames(), std::vector<std::string>{"save.dat"});

    // Leaving scope closes, and so commits, a healthy write.
    {
        platform::HostFile file;
        ASSERT_TRUE(file.CreateWrite(Engine("other.dat")));
        ASSERT_TRUE(file.Write("z", 1));
    }
    EXPECT_EQ(ReadHost(host_ / "other.dat"), "z");

    platform::HostFile file;
    fs::create_directory(host_ / "folder");
    // Both refusals come at creation, before data is written: the target is a folder, or its
    // parent folder does not exist.
    EXPECT_FALSE(file.CreateWrite(Engine("folder")));
    EXPECT_FALSE(file.CreateWrite(Engine("missing\\file")));
}

// A save cut by a crash (kill -9) leaves its temporary file; the next save of
// that file removes it. A live writer's temporary file, in this process or in
// another, and every file not named the way ours are, stay.
TEST_F(HostFsTest, TheNextSaveRemovesTheTemporaryFileOfASaveCutByACrash)
{
    WriteHost(host_ / "resume.sav", "old");
    // Writers of the same file that are still at it: another process and this one.
    const SaveWriter live = StartSaveWriter(Engine("resume.sav"));
    platform::HostFile ours;
    // This has to come before the crash below. Creating a save clears out the temporary files of
    // dead writers, so a later start here could remove the very file the test wants to find.
    ASSERT_TRUE(ours.CreateWrite(Engine("resume.sav")));
    const SaveWriter crashed = StartSaveWriter(Engine("resume.sav"));
    Kill(crashed);
    ASSERT_TRUE(live.writing);
    ASSERT_TRUE(crashed.writing);
    // The name is a dot, the target's name, a dot, the writer's process id, a hyphen, a number and
    // .tmp. With process id 4242 it reads .resume.sav.4242-0.tmp.
    const std::string left = ".resume.sav." + std::to_string(crashed.pid) + "-0.tmp";
    EXPECT_EQ(ReadHost(host_ / left), "half a save");

    // Files not named the way ours are, even with the crashed writer's id.
    const std::string dead = std::to_string(crashed.pid);
    // Each name breaks the pattern in some way: no process id, a process id that is not a number,
    // no leading dot, text after .tmp, or another target.
    const std::vector<std::string> foreign = {
        ".resume.sav.swp",
        ".resume.sav.tmp",
        ".resume.sav." + dead + ".tmp",
        ".resume.sav.x-0.tmp",
        "resume.sav." + dead + "-0.tmp",
        ".resume.sav." + dead + "-0.tmp.old",
        ".other.sav." + dead + "-0.tmp",
    };
    for (const std::string& name : foreign) {
        WriteHost(host_ / name, "someone else's");
    }
    // This name fits the pattern and carries the dead writer's id, but it is a folder, and the
    // cleanup must leave it alone.
    fs::create_directory(host_ / (".resume.sav." + dead + "-1.tmp"));
    const std::vector<std::string> before = HostNames();
    // Seven foreign files and the five entries listed below make twelve. This guards the later
    // comparison against a setup that silently missed one.
    ASSERT_EQ(before.size(), foreign.size() + 5)
        << "the crashed, the live and our writer's, the folder, the save";

    platform::HostFile next;
    ASSERT_TRUE(next.CreateWrite(Engine("resume.sav")));
    ASSERT_TRUE(next.Write("new", 3));
    ASSERT_TRUE(next.Close());
    // The listing is taken while the live writer still runs. Killed earlier, its temporary file
    // would count as a leftover too.
    const std::vector<std::string> after = HostNames();
    Kill(live);

    std::vector<std::string> expected;
    std::copy_if(before.begin(), before.end(), std::back_inserter(expected),
                 [&](const std::string& name) { return name != left; });
    // The temporary file of next is absent as well, because Close turned it into resume.sav.
    EXPECT_EQ(after, expected);
    // ours is still open at this point. Its destructor would commit an empty save over this
    // content, but it runs after the check.
    EXPECT_EQ(ReadHost(host_ / "resume.sav"), "new");
}

TEST_F(HostFsTest, ReadsOnlyRegularFiles)
{
    WriteHost(host_ / "data.bin", "0123456789");
    platform::HostFile file;
    uint64_t size = 0;
    ASSERT_TRUE(file.OpenRead(Engine("Data.bin"), size));
    EXPECT_EQ(size, 10u);
    // Of the ten bytes, two remain after offset 8. Asking for eight then succeeds with got set to
    // 2, so a short read at the end is not an error.
    EXPECT_TRUE(file.Seek(8));
    char buffer[8] = {};
    size_t got = 0;
    ASSERT_TRUE(file.Read(buffer, sizeof(buffer), got));
    EXPECT_EQ(std::string(buffer, got), "89");
    // Writing to a file opened for reading is refused, and the refusal does not make the following
    // Close fail.
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Read(buffer, 1, got));

    EXPECT_FALSE(file.OpenRead(engine_, size));
    EXPECT_FALSE(file.OpenRead(Engine("missing"), size));
}

TEST_F(HostFsTest, CopiesThroughATemporaryFile)
{
    WriteHost(host_ / "src.txt", "source");
    WriteHost(host_ / "dst.txt", "old destination");
    // The destination is the first argument and the source the second.
    EXPECT_TRUE(platform::CopyHostFile(Engine("dst.txt"), Engine("SRC.txt")));
    EXPECT_EQ(ReadHost(host_ / "dst.txt"), "source");
    EXPECT_FALSE(platform::CopyHostFile(Engine("new.txt"), Engine("missing.txt")));
    EXPECT_FALSE(platform::CopyHostFile(Engine("src.txt"), engine_));
    // Neither failed copy leaves new.txt or a temporary file behind.
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"dst.txt", "src.txt"}));
}

TEST_F(HostFsTest, FoldersAndFilesAreMadeAndRemoved)
{
    EXPECT_TRUE(platform::MakeHostFolder(Engine("表"_sj)));
    EXPECT_TRUE(fs::is_directory(host_ / U8(u8"表")));
    // Making a folder that already exists counts as failure, so callers cannot take false to mean
    // that the folder is absent.
    EXPECT_FALSE(platform::MakeHostFolder(Engine("表"_sj)));
    EXPECT_FALSE(platform::RemoveHostFile(Engine("表"_sj)));

    fs::create_directory(host_ / "target");
    WriteHost(host_ / "target" / "keep.txt", "keep");
    fs::create_directory_symlink(host_ / "target", host_ / "link");
    // Removing a link to a folder takes away the link itself; the folder behind it and its content
    // stay.
    EXPECT_TRUE(platform::RemoveHostFolder(Engine("link")));
    EXPECT_EQ(ReadHost(host_ / "target" / "keep.txt"), "keep");
    // A folder that still holds a file is not removed. Once keep.txt is gone, the same call
    // succeeds.
    EXPECT_FALSE(platform::RemoveHostFolder(Engine("target")));
    EXPECT_TRUE(platform::RemoveHostFile(Engine("TARGET\\keep.txt")));
    EXPECT_TRUE(platform::RemoveHostFolder(Engine("target")));
}

// Remembers a variable on construction and restores it on destruction, also when an ASSERT leaves
// the test early. The name pointer is kept, not copied, so it must outlive the object, as the
// string literals used here do.
class EnvironmentOverride {
public:
    explicit EnvironmentOverride(const char* name) : name_(name)
    {
        const char* old = std::getenv(name);
        // Unset and empty are different states, so had_ records which one to bring back.
        had_ = old != nullptr;
        // The value is copied because a later setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        old_ = had_ ? old : "";
    }
    ~EnvironmentOverride()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
    void Unset() { unsetenv(name_); }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST_F(HostFsTest, KnownFoldersComeFromXdgOrHomeAndAreCreated)
{
    struct Case {
        const char* variable;
        bool (*get)(std::string&);
        const char* underHome;
    };
    const Case cases[] = {{"XDG_DOCUMENTS_DIR", platform::GetHostDocumentsFolder, "Documents"},
                          {"XDG_DATA_HOME", platform::GetHostAppDataFolder, ".local/share"}};
    EnvironmentOverride home("HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        EnvironmentOverride variable(c.variable);
        std::string folder;

        // The trailing slash is expected to be dropped: the result is the plain xdg folder.
        variable.Set((host_ / "xdg").string() + "/");
        ASSERT_TRUE(c.get(folder));
        EXPECT_EQ(folder, Engine("xdg"));
        EXPECT_TRUE(fs::is_directory(host_ / "xdg"));

        // A relative value is treated as if the variable were unset, so the folder falls back to
        // the one under HOME.
        variable.Set("relative/is/ignored");
        home.Set(host_.string());
        ASSERT_TRUE(c.get(folder));
        EXPECT_TRUE(fs::is_directory(host_ / c.underHome));

        // With neither variable there is nothing to build a path from, and the call fails. HOME
        // stays unset until the next case sets it again.
        variable.Unset();
        home.Unset();
        EXPECT_FALSE(c.get(folder));
    }
}

// The desktop names the user's folders in user-dirs.dirs (a Japanese desktop's
// documents folder is ~/ドキュメント); the engine's saves and the setup
// programs' shortcuts go where it says.
TEST_F(HostFsTest, UserFoldersFollowTheDesktopsUserDirsFile)
{
    // An empty folder stands for \"no usable entry\".
    const struct {
        const char8_t* text;
        const char* name;
        const char8_t* folder;
    } cases[] = {
        {u8"# written by the "
         u8"desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n",
         "DOCUMENTS", u8"/home/u/ドキュメント"},
        {u8"XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "DOCUMENTS", u8"/srv/docs"},
        {u8"  XDG_DESKTOP_DIR=\"$HOME/a \\\"quoted\\\" name\"\n", "DESKTOP", u8"/home/u/a \"quoted\" name"},
        {u8"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "DOCUMENTS", u8"/home/u"},
        // The last line naming the folder counts.
        {u8"XDG_DOCUMENTS_DIR=\"$HOME/old\"\nXDG_DOCUMENTS_DIR=\"$HOME/new\"", "DOCUMENTS", u8"/home/u/new"},
        // Nothing usable: not quoted, unterminated, relative, another variable, another key.
        {u8"XDG_DOCUMENTS_DIR=$HOME/plain\n", "DOCUMENTS", u8""},
        {u8"XDG_DOCUMENTS_DIR=\"$HOME/open\n", "DOCUMENTS", u8""},
        {u8"XDG_DOCUMENTS_DIR=\"docs\"\n", "DOCUMENTS", u8""},
        {u8"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "DOCUMENTS", u8""},
        {u8"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "DOCUMENTS", u8""},
        {u8"", "DOCUMENTS", u8""},
    };
    // char8_t is a distinct type in C++20, so the bytes are reinterpreted to build a std::string.
    const auto utf8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    for (const auto& c : cases) {
        // $HOME is replaced by the third argument, not by the environment: \"$HOME/new\" gives
        // /home/u/new.
        EXPECT_EQ(platform::FindUserDirsEntry(utf8(c.text), c.name, "/home/u"), utf8(c.folder))
            << utf8(c.text);
    }

    EnvironmentOverride home("HOME");
    EnvironmentOverride config("XDG_CONFIG_HOME");
    EnvironmentOverride documents("XDG_DOCUMENTS_DIR");
    home.Set(host_.string());
    config.Set((host_ / "config").string());
    // The variable outranks the file, so it must be unset for user-dirs.dirs to be consulted at
    // all.
    documents.Unset();
    fs::create_directories(host_ / "config");
    std::ofstream(host_ / "config" / "user-dirs.dirs")
        << reinterpret_cast<const char*>(u8"XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n");
    std::string folder;
    ASSERT_TRUE(platform::GetHostDocumentsFolder(folder));
    EXPECT_EQ(folder, Engine("ドキュメント"_sj));
    EXPECT_TRUE(fs::is_directory(host_ / reinterpret_cast<const char*>(u8"ドキュメント")));
    EXPECT_FALSE(fs::exists(host_ / "Documents")) << "no second documents folder";
    // The variable, where set, still comes first.
    documents.Set((host_ / "set").string());
    // HostUserFolder returns the host form, unlike GetHostDocumentsFolder, whose result is
    // compared with an engine path above.
    EXPECT_EQ(platform::HostUserFolder("DOCUMENTS", "Documents"), (host_ / "set").string());
}

TEST_F(HostFsTest, CurrentFolderAndProgramPath)
{
    std::string before;
    ASSERT_TRUE(platform::GetHostCurrentFolder(before));
    ASSERT_TRUE(platform::SetHostCurrentFolder(engine_));
    std::string now;
    EXPECT_TRUE(platform::GetHostCurrentFolder(now));
    // The old folder is restored before the result is compared, since the current folder is shared
    // by the whole process and TearDown deletes this one.
    EXPECT_TRUE(platform::SetHostCurrentFolder(before));
    EXPECT_EQ(now, engine_);
    EXPECT_FALSE(platform::SetHostCurrentFolder(Engine("missing")));

    std::string program;
    ASSERT_TRUE(platform::GetHostProgramPath(program));
    // The last component is compared with its backslash, so this passes only when the test
    // executable is named test_platform.
    EXPECT_EQ(program.substr(program.rfind('\\')), "\\test_platform");
}

}  // namespace
