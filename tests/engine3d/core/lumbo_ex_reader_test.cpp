/*
 * Tests CLumboEXReader, which keeps one definition tree per folder name and answers paths made of
 * a folder, a dot and an inner name. Definitions arrive as text, as compiled bytes or from loose
 * files under a host folder, and the tests follow them through lookup, replacement, name listing
 * and reload. CStringArray takes the listed names, CLooseFolder holds the files on disk, and
 * BinaryOf builds compiled bytes in memory. The last test runs lookups on a second thread while
 * the first one replaces definitions.
 */
#include "engine3d/core/lumbo_ex_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "notice_recorder.h"
#include "support/unique_name.h"
#include "vm/page_interfaces.h"

namespace lumboengine {
namespace {

using ReaderPtr = common::CInterfacePtr<CLumboEXReader>;
using Names = std::vector<std::string>;

// A script array of strings without a machine.
class CStringArray final : public IVMArray {
public:
    std::vector<std::string> texts;

    int GetElementType() override { return 12; }
    const ryn3vm::CObjType* GetElementTypeDesc() override { return nullptr; }
    std::string GetElementStructName() override { return {}; }
    int GetCount() override { return static_cast<int>(texts.size()); }
    std::int32_t* GetIntPointer(int) override { return nullptr; }
    float* GetFloatPointer(int) override { return nullptr; }
    // Strings cannot be read back through the interface; the tests look at texts directly.
    IString* GetString(int) override { return nullptr; }
    IVMStruct* GetStruct(int) override { return nullptr; }
    IVMArray* GetArray(int) override { return nullptr; }
    int GetPage(int) override { return -1; }
    int GetIndex(int) override { return 0; }
    int GetNullLevel(int) override { return 0; }
    int GetPageNumber() override { return 1; }
    bool SetInt(int, std::int32_t) override { return false; }
    bool SetFloat(int, float) override { return false; }
    bool SetString(int index, const char* text) override
    {
        // Writing past the end fails instead of growing the array, so a caller has to size it with
        // Alloc or Realloc first.
        if (index < 0 || index >= GetCount()) {
            return false;
        }
        texts[static_cast<std::size_t>(index)] = text;
        return true;
    }
    bool SetPage(int, int) override { return false; }
    bool SetIndex(int, int) override { return false; }
    bool SetNullLevel(int, int) override { return false; }
    bool Alloc(int count) override
    {
        // Alloc drops the old strings while Realloc keeps those that fit; a negative count works
        // as zero in both.
        texts.assign(static_cast<std::size_t>(count < 0 ? 0 : count), std::string());
        return true;
    }
    bool Realloc(int count) override
    {
        texts.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
        return true;
    }
    bool Free() override { return Alloc(0); }
    bool Insert(int) override { return false; }
    bool Erase(int) override { return false; }
    void Swap(int, int) override {}
};

// A host folder of loose definition files, removed afterwards.
class CLooseFolder {
public:
    CLooseFolder() : m_host(std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_3dex"))
    {
        std::filesystem::create_directories(m_host);
    }
    ~CLooseFolder() { std::filesystem::remove_all(m_host); }
    // A copy would remove the same folder in its own destructor, under the object still using it.
    CLooseFolder(const CLooseFolder&) = delete;
    CLooseFolder& operator=(const CLooseFolder&) = delete;

    void Write(const std::string& name, const std::string& text) const
    {
        // Names may hold subfolders: "Map/Stage1/def.TXT" needs Map/Stage1 to exist before the
        // file can be opened.
        std::filesystem::create_directories((m_host / name).parent_path());
        // Opening for output empties an existing file, which the reload test uses to change
        // definitions. Binary mode keeps "\n" as one byte, and the temporary stream closes at the
        // end of the statement, so the file is complete on return.
        std::ofstream(m_host / name, std::ios::binary) << text;
    }
    // The folder as the engine names it.
    std::string Engine() const
    {
        // Forward slashes become backslashes: "/tmp/a" turns into "\tmp\a".
        std::string path = m_host.string();
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }

private:
    std::filesystem::path m_host;
};

// An empty folder name gives a reader with no files behind it, holding just what a test adds.
ReaderPtr Make(const std::string& folder = {})
{
    return ReaderPtr(new CLumboEXReader(folder));
}

// Copies the text out before the wrapper goes away, so the result can be compared as a plain
// std::string.
std::string StringOf(IEXTreeReader* tree, const char* path, const char* fallback = "none")
{
    common::CStringWrapper text;
    tree->GetString(&text, path, fallback);
    return text.GetString();
}

// Puts a single integer entry into a factory and has WriteBinary turn the set into the bytes that
// AddBinary takes.
std::vector<std::uint8_t> BinaryOf(const std::string& name, std::int32_t value)
{
    exfile::CDefineDataFactory set;
    set.GetOrCreate(name, -1)->SetInt(value);
    std::vector<std::uint8_t> bytes;
    exfile::WriteBinary(set, bytes);
    return bytes;
}

TEST(LumboEXReader, FolderDotNameReadsInsideThatFolderWhateverTheCase)
{
    const ReaderPtr reader = Make();
    // T is a table with one int column and a single row holding 7.
    ASSERT_TRUE(reader->AddText("chara", "size = 3\nscale = 1.5\nname = \"hero\"\nT ( int a ) {\n7\n}\n"));
    // The backslash belongs to the folder name, and the dot after that name starts the inner one.
    // Each star is one level of nesting, so leaf sits at N.inner.leaf.
    ASSERT_TRUE(reader->AddText("Map\\Stage1", "size = 9\nA = [4, 5]\nN\n* inner\n** leaf = 2\n"));
    EXPECT_EQ(reader->GetInt("CHARA.size", 0), 3);
    EXPECT_EQ(reader->GetInt("map\\STAGE1.size", 0), 9);
    EXPECT_EQ(reader->GetFloat("chara.scale", 0.0f), 1.5f);
    EXPECT_EQ(StringOf(reader.Get(), "chara.name"), "hero");
    // A missing folder and a missing inner name both give the caller's fallback.
    EXPECT_EQ(reader->GetInt("nothing.size", -4), -4);
    EXPECT_EQ(reader->GetFloat("nothing.size", 2.5f), 2.5f);
    EXPECT_EQ(StringOf(reader.Get(), "nothing.name", "fallback"), "fallback");
    EXPECT_EQ(reader->GetInt("chara.missing", -1), -1);
    ASSERT_NE(reader->GetTable("chara.T"), nullptr);
    EXPECT_EQ(reader->GetTable("chara.T")->GetInt(0, 0, 0), 7);
    ASSERT_NE(reader->GetArray("map\\stage1.A"), nullptr);
    EXPECT_EQ(reader->GetArray("map\\stage1.A")->GetInt(1, 0), 5);
    EXPECT_EQ(reader->GetTable("nothing.T"), nullptr);
    // Nested names reach through the folder's own tree.
    EXPECT_EQ(reader->GetInt("map\\stage1.N.inner.leaf", 0), 2);
    IEXTreeReader* folder = reader->FindEntry("Map\\Stage1");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetInt("size", 0), 9);
    IEXTreeReader* inner = reader->FindEntry("map\\stage1.N.inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetInt("leaf", 0), 2);
    EXPECT_EQ(reader->FindEntry("nothing"), nullptr);
}

TEST(LumboEXReader, TypesAndExistenceByFolderAndInnerName)
{
    const ReaderPtr reader = Make();
    ASSERT_TRUE(reader->AddText("chara", "size = 3\nN\n* inner\n** leaf = 2\n"));
    struct SCase {
        const char* name;
        int32_t type;
        bool exists;
    };
    // A folder itself reports 6 and a node without a value inside it 7; 0 goes with a name that
    // does not exist.
    const SCase cases[] = {
        {"chara", 6, true},    {"CHARA", 6, true},         {"chara.size", 1, true},
        {"chara.N", 7, true},  {"chara.N.inner", 7, true}, {"chara.absent", 0, false},
        {"nothing", 0, false}, {"nothing.size", 0, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(reader->GetType(c.name), c.type) << c.name;
        EXPECT_EQ(reader->Exists(c.name), c.exists) << c.name;
    }
}

TEST(LumboEXReader, TextReplacesAFolderAndBinaryIsRefusedOnceOneIsThere)
{
    const ReaderPtr reader = Make();
    const std::vector<std::uint8_t> binary = BinaryOf("size", 5);
    ASSERT_TRUE(reader->AddBinary("Chara", binary.data(), binary.size()));
    EXPECT_EQ(reader->GetInt("chara.size", 0), 5);

    const std::vector<std::uint8_t> other = BinaryOf("size", 6);
    // Names are compared without case, so CHARA meets the Chara already there. Binary input does
    // not replace it, unlike text.
    EXPECT_FALSE(reader->AddBinary("CHARA", other.data(), other.size()));
    EXPECT_EQ(reader->GetInt("chara.size", 0), 5);

    // Fetched before the replacement: a tree once handed out must keep its old contents after
    // AddText, so the reader may not free it there.
    IEXTreeReader* before = reader->FindEntry("chara");
    ASSERT_TRUE(reader->AddText("chara", "size = 8\n"));
    EXPECT_EQ(reader->GetInt("chara.size", 0), 8);
    // What the replaced definition handed out stays readable.
    EXPECT_EQ(before->GetInt("size", 0), 5);

    engine3dtest::CNoticeRecorder notices;
    // The repeated name A makes the text fail, and a failed text must leave the present definition
    // in place.
    EXPECT_FALSE(reader->AddText("chara", "A = 1\nA = 2\n"));
    EXPECT_EQ(reader->GetInt("chara.size", 0), 8);
    // The four zero bytes are added apart because a zero inside a plain literal would end the
    // string. The block is twelve bytes long and stops right after EXTF.
    const std::string head = std::string("HEAD") + std::string(4, '\0') + "EXTF";
    EXPECT_FALSE(reader->AddBinary("new", reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    EXPECT_FALSE(reader->Exists("new"));
}

TEST(LumboEXReader, FolderNamesAreTheEntriesWithoutValueInByteOrder)
{
    const ReaderPtr reader = Make();
    ASSERT_TRUE(reader->AddText("zeta", "a = 1\n"));
    ASSERT_TRUE(reader->AddText("Alpha", "a = 1\n"));
    ASSERT_TRUE(reader->AddText("", "a = 1\n"));
    EXPECT_EQ(reader->GetEmptyEntryCount(), 3);
    EXPECT_EQ(reader->GetValueEntryCount(), 0);
    Names names;
    common::CStringWrapper name;
    // The loop ends when the index passes the last folder and the call returns false.
    for (int32_t i = 0; reader->GetEmptyEntryName(&name, i); ++i) {
        names.push_back(name.GetString());
    }
    // Keys are kept in lower case and listed by their bytes, not in the order they were added; the
    // empty name comes first.
    EXPECT_EQ(names, (Names{"", "alpha", "zeta"}));
    EXPECT_FALSE(reader->GetEmptyEntryName(&name, -1));
    EXPECT_FALSE(reader->GetValueEntryName(&name, 0));
    // Each name finds its folder as it is.
    for (const std::string& folder : names) {
        // FindChildEntry takes the key exactly as stored, while FindEntry ignores case, so "Alpha"
        // gives null below.
        IEXTreeReader* tree = reader->FindChildEntry(folder.c_str());
        ASSERT_NE(tree, nullptr) << folder;
        EXPECT_EQ(tree, reader->FindEntry(folder.c_str())) << folder;
    }
    EXPECT_EQ(reader->FindChildEntry("Alpha"), nullptr);
    EXPECT_EQ(reader->FindChildEntry(nullptr), nullptr);
}

TEST(LumboEXReader, EntryNamesOfAFolderReplaceTheArrayAndInnerNamesAppend)
{
    const ReaderPtr reader = Make();
    ASSERT_TRUE(reader->AddText("chara", "size = 3\nN\n* inner\n** leaf = 2\n** other = 1\nM\n* x = 1\n"));
    CStringArray array;
    // Leftover strings tell replacing from appending: a bare folder name clears all four, while an
    // inner path adds behind what is there.
    array.texts = {"old", "old", "old", "old"};
    ASSERT_TRUE(reader->AppendEmptyEntryNames(&array, "CHARA"));
    EXPECT_EQ(array.texts, (Names{"M", "N"}));
    ASSERT_TRUE(reader->AppendEmptyEntryNames(&array, "chara.N"));
    EXPECT_EQ(array.texts, (Names{"M", "N", "inner"}));
    EXPECT_FALSE(reader->AppendEmptyEntryNames(&array, "nothing"));
    EXPECT_FALSE(reader->AppendEmptyEntryNames(&array, "nothing.N"));

    CStringArray values;
    ASSERT_TRUE(reader->AppendValueEntryNames(&values, "chara.N.inner"));
    EXPECT_EQ(values.texts, (Names{"leaf", "other"}));
    // A bare folder name gives no value names, although chara does hold size.
    EXPECT_FALSE(reader->AppendValueEntryNames(&values, "chara"));
    EXPECT_FALSE(reader->AppendValueEntryNames(&values, "nothing.N"));
}

TEST(LumboEXReader, ScanTakesTheFirstFileOfEachFolderUnderLowerCasedKeys)
{
    CLooseFolder loose;
    loose.Write("chara/a.txtex", "size = 1\n");
    // Two files share the folder chara: a.txtex supplies size 1 and b.txt is passed over.
    loose.Write("chara/b.txt", "size = 2\n");
    // The upper-case extension still counts, and the folder's key becomes map\stage1.
    loose.Write("Map/Stage1/def.TXT", "size = 3\n");
    // A file directly in the scanned folder gets the empty key, so its value is reached as
    // ".size".
    loose.Write("top.txt", "size = 4\n");
    loose.Write("skip/model.pol", "size = 5\n");
    const ReaderPtr reader = Make(loose.Engine());
    reader->ScanFolder();
    EXPECT_EQ(reader->GetInt("chara.size", 0), 1);
    EXPECT_EQ(reader->GetInt("map\\stage1.size", 0), 3);
    EXPECT_EQ(reader->GetInt(".size", 0), 4);
    EXPECT_FALSE(reader->Exists("skip"));
    EXPECT_EQ(reader->GetEmptyEntryCount(), 3);
    // A binary definition of a scanned folder is refused, as a second file is.
    const std::vector<std::uint8_t> binary = BinaryOf("size", 9);
    EXPECT_FALSE(reader->AddBinary("chara", binary.data(), binary.size()));
    // The root and the file name are cut off and the rest is lower-cased: C\D\x.txt leaves c\d.
    EXPECT_EQ(CLumboEXReader::FolderKeyOf("a\\b", "a\\b\\C\\D\\x.txt"), "c\\d");
    EXPECT_EQ(CLumboEXReader::FolderKeyOf("a\\b", "a\\b\\x.txt"), "");
}

TEST(LumboEXReader, ReloadReadsFilesAgainAddsNewFoldersAndNamesTheOneThatFails)
{
    CLooseFolder loose;
    loose.Write("chara/a.txtex", "size = 1\n");
    const ReaderPtr reader = Make(loose.Engine());
    // An empty reader scans.
    EXPECT_TRUE(reader->Reload());
    EXPECT_EQ(reader->GetInt("chara.size", 0), 1);

    loose.Write("chara/a.txtex", "size = 10\n");
    loose.Write("boss/b.txtex", "size = 20\n");
    EXPECT_TRUE(reader->Reload());
    EXPECT_EQ(reader->GetInt("chara.size", 0), 10);
    EXPECT_EQ(reader->GetInt("boss.size", 0), 20);

    engine3dtest::CNoticeRecorder notices;
    // The open parenthesis makes the file fail to parse, while boss/b.txtex stays valid.
    loose.Write("chara/a.txtex", "size = (\n");
    EXPECT_FALSE(reader->Reload());
    const Names texts = notices.Texts();
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(texts.empty());
    // Only the last notice is compared, as others may come before it; it names the folder by its
    // key.
    EXPECT_EQ(texts.back(), "３Ｄ外部定義ファイル（chara）の解析に失敗しました。"_sj);
    EXPECT_EQ(reader->GetInt("boss.size", 0), 20);

    // Definitions made from bytes (the archive's compiled ones, texts) have no
    // file to read again: a reload keeps them as they are, not empty.
    loose.Write("chara/a.txtex", "size = 11\n");
    const std::vector<std::uint8_t> binary = BinaryOf("size", 30);
    ASSERT_TRUE(reader->AddBinary("packed", binary.data(), binary.size()));
    ASSERT_TRUE(reader->AddText("given", "size = 40\n"));
    // This reload can succeed because chara was rewritten with valid text above; the broken file
    // would make it false again.
    EXPECT_TRUE(reader->Reload());
    EXPECT_EQ(reader->GetInt("chara.size", 0), 11);
    EXPECT_EQ(reader->GetInt("packed.size", 0), 30);
    EXPECT_EQ(reader->GetInt("given.size", 0), 40);

    // Without a folder there is nothing to reload.
    const ReaderPtr memoryOnly = Make();
    ASSERT_TRUE(memoryOnly->AddText("chara", "size = 1\n"));
    EXPECT_TRUE(memoryOnly->Reload());
    EXPECT_EQ(memoryOnly->GetInt("chara.size", 0), 1);
}

// The job thread reads definitions while the main thread replaces them.
TEST(LumboEXReader, ReaderThreadAgainstAddTextSeesWholeDefinitions)
{
    const ReaderPtr reader = Make();
    ASSERT_TRUE(reader->AddText("chara", "size = 0\ncopy = 0\n"));
    std::atomic<bool> done{false};
    // Counts failed lookups on the job thread; the test checks the total once, after the join.
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::thread job([&] {
        while (!done.load()) {
            IEXTreeReader* folder = reader->FindEntry("chara");
            // No text stores a negative size, so -1 can only come from a failed lookup.
            const int32_t size = reader->GetInt("chara.size", -1);
            if (size < 0 || folder == nullptr || reader->GetType("chara.size") != 1) {
                ++torn;
            }
            common::CStringWrapper name;
            // Listing names also runs against the main thread, while that adds and replaces
            // folders.
            reader->GetEmptyEntryName(&name, 0);
            ++reads;
        }
    });
    // The writes start once the reader runs, so the two overlap whatever the load.
    while (reads.load() == 0) {
        std::this_thread::yield();
    }
    for (int i = 1; i <= 300; ++i) {
        const std::string text = "size = " + std::to_string(i) + "\ncopy = " + std::to_string(i) + "\n";
        // Even rounds replace chara, and odd ones go to one of seven other folders: round 7 writes
        // other0, round 9 other2. Round 300 is even, so chara ends at 300.
        ASSERT_TRUE(reader->AddText(i % 2 == 0 ? "chara" : "other" + std::to_string(i % 7), text));
    }
    // The flag has to be set before the join, since the job loops until it sees it. The join also
    // ends the job's use of the locals it captured by reference.
    done.store(true);
    job.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(reader->GetInt("chara.size", 0), 300);
}

}  // namespace
}  // namespace lumboengine
