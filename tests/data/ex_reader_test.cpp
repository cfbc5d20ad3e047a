/*
 * Checks readers built from text, memory and files, and the list that answers one query from
 * several readers. Queries run through the tree interface that readers and lists both offer,
 * reached by a cast. Failed loads are watched through a recorder that takes the place of the
 * message box and has to exist before the load that fails. Reload tests write a file, read it,
 * overwrite it and reload, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_table.h"
#include "data/ex_reader_factory.h"
#include "data/ex_reader_impl.h"
#include "data/ex_reader_list.h"
#include "ex_fake_array.h"
#include "ex_scratch_folder.h"
#include "platform/message_box.h"

namespace exfile {
namespace {

using ReaderPtr = common::CInterfacePtr<IEXReader>;

// The length goes along with the bytes, so no terminator is relied on. Text that fails to parse
// gives an empty pointer, which is why the tests assert the result before using it.
ReaderPtr FromText(const std::string& text)
{
    return CreateReaderFromText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The cast takes no reference: the result is borrowed and must not be used after the last
// reference to the reader is gone.
IEXTreeReader* Tree(const ReaderPtr& reader)
{
    return dynamic_cast<IEXTreeReader*>(reader.Get());
}

// A list offers the same tree interface as a single reader, so the tests query both in the same
// way.
IEXTreeReader* Tree(const common::CInterfacePtr<IEXReaderList>& list)
{
    return dynamic_cast<IEXTreeReader*>(list.Get());
}

// The default "none" comes back for an absent entry and also for one that is not a string, which
// keeps both apart from an empty string.
std::string String(IEXTreeReader* tree, const char* path)
{
    common::CStringWrapper text;
    tree->GetString(&text, path, "none");
    return text.GetString();
}

// Records every notice instead of showing it.
class CNotices {
public:
    CNotices()
    {
        // The callback holds a pointer to this object, so the object must stay in place while
        // messages can arrive. Answering OK lets the loading code go on without a user.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            texts.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    // Takes the callback away before the vector it writes to is destroyed. It clears and does not
    // restore an earlier responder, so keep one recorder alive at a time.
    ~CNotices() { platform::SetMessageBoxResponder({}); }
    std::vector<std::string> texts;
};

using extest::CScratch;

// The project's own writer makes the bytes, so the tests follow the binary layout without spelling
// it out.
std::vector<std::uint8_t> BinaryOf(const std::string& name, std::int32_t value)
{
    CDefineDataFactory set;
    set.GetOrCreate(name, -1)->SetInt(value);
    std::vector<std::uint8_t> file;
    WriteBinary(set, file);
    return file;
}

TEST(EXReader, TopLevelAnswersThroughPathsAndDefaults)
{
    // Five top-level names: v, f, s and T carry values, N only has children. That gives the counts
    // below, four value entries and one empty entry.
    const ReaderPtr reader =
        FromText("v = 3\nf = 2.5\ns = \"x\"\nT ( int a ) {\n1\n}\nN\n* inner\n** leaf = 4\n");
    ASSERT_TRUE(reader);
    IEXTreeReader* tree = Tree(reader);
    EXPECT_EQ(tree->GetType("N"), kTypeTree);
    EXPECT_EQ(tree->GetType("N.inner"), kTypeNode);
    EXPECT_EQ(tree->GetType("N.inner.leaf"), kTypeInt);
    EXPECT_EQ(tree->GetType("nothing"), kTypeNone);
    EXPECT_EQ(tree->GetInt("N.inner.leaf", 0), 4);
    // Numbers convert, so 2.5 read as an int is 2; a string does not, and the caller's default is
    // returned.
    EXPECT_EQ(tree->GetInt("f", 0), 2);
    EXPECT_EQ(tree->GetInt("s", -1), -1);
    EXPECT_EQ(tree->GetInt("absent", -1), -1);
    EXPECT_EQ(String(tree, "s"), "x");
    EXPECT_EQ(String(tree, "v"), "none");
    EXPECT_TRUE(tree->Exists("N.inner"));
    EXPECT_FALSE(tree->Exists("N.outer"));
    EXPECT_EQ(tree->GetEmptyEntryCount(), 1);
    EXPECT_EQ(tree->GetValueEntryCount(), 4);
    EXPECT_NE(tree->GetTable("T"), nullptr);
    EXPECT_EQ(tree->GetTable("v"), nullptr);
    EXPECT_EQ(tree->GetArray("T"), nullptr);
    IEXTreeReader* inner = tree->FindEntry("N.inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetInt("leaf", 0), 4);
    // Only entries that can have children are handed out; v exists but is a plain int, so the
    // answer is null.
    EXPECT_EQ(tree->FindEntry("v"), nullptr);
    common::CStringWrapper name;
    EXPECT_TRUE(tree->GetEmptyEntryName(&name, 0));
    EXPECT_EQ(name.GetString(), "N");
    EXPECT_FALSE(tree->GetEmptyEntryName(&name, 1));

    extest::CFakeArray names;
    // Starts the array with one blank text, so the result shows that names are added behind what
    // is already there.
    names.Realloc(1);
    EXPECT_TRUE(reader->AppendValueEntryNames(&names, "N.inner"));
    EXPECT_EQ(names.texts, (std::vector<std::string>{"", "leaf"}));
    // An empty path means the top level. A path that does not exist and a null array are both
    // refused.
    EXPECT_TRUE(reader->AppendEmptyEntryNames(&names, ""));
    EXPECT_EQ(names.texts.back(), "N");
    EXPECT_FALSE(reader->AppendEmptyEntryNames(&names, "missing"));
    EXPECT_FALSE(reader->AppendEmptyEntryNames(nullptr, ""));
}

// Names read from the data are found as they are: a path would drop the double
// quote and split at the full stop.
TEST(EXReader, ChildEntriesAreFoundByTheirExactNames)
{
    const ReaderPtr reader =
        FromText("N\n* \"a\\\"b\"\n** v = 1\n* ab\n** v = 2\n* \"c.d\"\n** v = 3\nab\n* x = 4\nnumber = 5\n");
    ASSERT_TRUE(reader);
    IEXTreeReader* top = Tree(reader);
    IEXTreeReader* tree = top->FindChildEntry("N");
    ASSERT_NE(tree, nullptr);
    // The path form strips the quotes and reaches N, while the exact form takes them as part of
    // the name and finds nothing.
    EXPECT_EQ(top->FindEntry("\"N\""), tree);
    EXPECT_EQ(top->FindChildEntry("\"N\""), nullptr);
    EXPECT_EQ(top->FindChildEntry("number"), nullptr);
    EXPECT_EQ(top->FindChildEntry(nullptr), nullptr);
    // The value 0 stands for no child, since the real ones hold 1 to 3. The misses are names a
    // path or the source text would accept in some form: quoted, still escaped, or cut at the full
    // stop.
    const struct {
        const char* name;
        int value;
    } cases[] = {{"a\"b", 1}, {"ab", 2}, {"c.d", 3}, {"\"ab\"", 0}, {"a\\\"b", 0}, {"c", 0}};
    for (const auto& c : cases) {
        IEXTreeReader* child = tree->FindChildEntry(c.name);
        EXPECT_EQ(child == nullptr ? 0 : child->GetInt("v", -1), c.value) << c.name;
    }
    // The path lookup of the same names, for contrast: the quote is dropped.
    EXPECT_EQ(tree->FindEntry("a\"b")->GetInt("v", -1), 2);
    EXPECT_EQ(tree->FindChildEntry(nullptr), nullptr);

    // This reader has no N and stands in front, so the list has to look past it. Comparing
    // pointers shows that the list hands out the reader's own entry.
    const ReaderPtr other = FromText("other = 1\n");
    auto list = CreateReaderList();
    list->AddReaderLast(other.Get());
    list->AddReaderLast(reader.Get());
    EXPECT_EQ(Tree(list)->FindChildEntry("N"), tree);
    EXPECT_EQ(Tree(list)->FindChildEntry("\"N\""), nullptr);
}

TEST(EXReaderList, FrontReadersShadowTheOnesBehind)
{
    const ReaderPtr a = FromText("x = 1\nonlyA = 10\nN\n* menu\n** a = 1\n");
    const ReaderPtr b = FromText("x = 2\nonlyB = 20\nN\n* menu\n** b = 1\nM\n* menu\n** c = 1\n");
    auto last = CreateReaderList();
    last->AddReaderLast(a.Get());
    last->AddReaderLast(b.Get());
    // Each call puts its reader at the very front, so adding a and then b gives the order b, a,
    // and x is 2 here but 1 in the other list.
    auto first = CreateReaderList();
    first->AddReaderFirst(a.Get());
    first->AddReaderFirst(b.Get());
    EXPECT_EQ(Tree(last)->GetInt("x", 0), 1);
    EXPECT_EQ(Tree(first)->GetInt("x", 0), 2);
    EXPECT_EQ(Tree(last)->GetInt("onlyB", 0), 20);
    EXPECT_EQ(Tree(last)->GetInt("absent", -3), -3);
    EXPECT_EQ(Tree(last)->FindEntry("N")->GetEmptyEntryName(nullptr, 0), false);
    EXPECT_EQ(Tree(last)->FindEntry("N.menu")->GetInt("a", 0), 1);
    // A path goes to the first reader that has it, even when an earlier one has its start.
    EXPECT_EQ(Tree(last)->GetInt("N.menu.b", 0), 1);
    EXPECT_EQ(Tree(last)->GetType("M.menu.c"), kTypeInt);
    // Counts are plain sums and shadowed names are not merged: N from a plus N and M from b make
    // 3, and x, onlyA, x, onlyB make 4.
    EXPECT_EQ(Tree(last)->GetEmptyEntryCount(), 3);
    EXPECT_EQ(Tree(last)->GetValueEntryCount(), 4);
    EXPECT_FALSE(last->AddReaderFirst(nullptr));

    extest::CFakeArray all;
    EXPECT_TRUE(last->AppendEmptyEntryNames(&all, ""));
    EXPECT_EQ(all.texts.size(), 3u);
    // With a path, names come from the first reader that has it and not from all of them: b also
    // has N.menu, but its entry "b" is left out.
    extest::CFakeArray menu;
    EXPECT_TRUE(last->AppendValueEntryNames(&menu, "N.menu"));
    EXPECT_EQ(menu.texts, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(last->AppendValueEntryNames(&menu, "Q"));
    EXPECT_FALSE(last->AppendValueEntryNames(&menu, nullptr));
}

TEST(EXReaderList, MixedTypesAreAnsweredByTheReaderThatHasThem)
{
    const ReaderPtr a = FromText("x = 7\n");
    const ReaderPtr b = FromText("x ( int c ) {\n5\n}\ny = [1, 2]\n");
    auto list = CreateReaderList();
    list->AddReaderLast(a.Get());
    list->AddReaderLast(b.Get());
    EXPECT_EQ(Tree(list)->GetInt("x", 0), 7);
    EXPECT_EQ(Tree(list)->GetType("x"), kTypeInt);
    // The lookup is by type as well as name: a has x as an int, so the list goes on to b, whose x
    // is a table. GetType still reports the front reader's type.
    IEXTableReader* table = Tree(list)->GetTable("x");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetInt(0, 0, 0), 5);
    ASSERT_NE(Tree(list)->GetArray("y"), nullptr);
    EXPECT_EQ(Tree(list)->GetArray("y")->GetSize(), 2);
}

TEST(EXReaderList, NamesByIndexRunThroughTheReadersInOrder)
{
    const ReaderPtr a = FromText("A1 * x = 1\nA2 * x = 1\n");
    const ReaderPtr b = FromText("B1 * x = 1\nB2 * x = 1\nB3 * x = 1\nB4 * x = 1\n");
    auto list = CreateReaderList();
    list->AddReaderLast(a.Get());
    list->AddReaderLast(b.Get());
    common::CStringWrapper expected;
    // Asks b itself for the expected name, so the test does not rest on the order of names inside
    // one reader. Index 3 of the list is 3 - 2 = 1 in b, and 6 is one past the 2 + 4 names.
    ASSERT_TRUE(Tree(b)->GetEmptyEntryName(&expected, 1));
    common::CStringWrapper name;
    ASSERT_TRUE(Tree(list)->GetEmptyEntryName(&name, 3));
    EXPECT_EQ(name.GetString(), expected.GetString());
    EXPECT_FALSE(Tree(list)->GetEmptyEntryName(&name, 6));
    EXPECT_FALSE(Tree(list)->GetValueEntryName(&name, 0));
}

TEST(EXReaderList, RemovingAReaderTakesEveryEntryAndItsReference)
{
    const ReaderPtr a = FromText("x = 1\n");
    auto list = CreateReaderList();
    list->AddReaderLast(a.Get());
    list->AddReaderFirst(a.Get());
    // AddRef returns the new count: one held by the pointer, two by the list, which has the reader
    // twice, and one from this call. After the removal it is 1 + 1 = 2. Each probe is paired with
    // a Release.
    EXPECT_EQ(a->AddRef(), 4);
    a->Release();
    list->RemoveReader(a.Get());
    EXPECT_FALSE(Tree(list)->Exists("x"));
    EXPECT_EQ(a->AddRef(), 2);
    a->Release();
}

TEST(EXReaderList, ReloadReportsEachFailingReaderAndGoesOn)
{
    CScratch folder;
    const std::string path = folder.Write("a.txt", "x = 1\n");
    const ReaderPtr good = FromText("y = 2\n");
    const ReaderPtr file = CreateReaderFromTextFile(path);
    ASSERT_TRUE(file);
    auto list = CreateReaderList();
    list->AddReaderLast(file.Get());
    list->AddReaderLast(good.Get());
    // The file was good when the reader was made; the unclosed parenthesis makes only the reload
    // fail.
    folder.Write("a.txt", "x = (\n");
    CNotices notices;
    // A reader that fails does not make the list's reload fail; it shows up as a notice instead.
    EXPECT_TRUE(list->Reload());
    EXPECT_EQ(notices.texts, (std::vector<std::string>{"外部定義ファイルの解析に失敗しました。"_sj}));
}

TEST(EXReaderFactory, MemoryIsSniffedForTheBinaryHead)
{
    CNotices notices;
    // Eleven bytes are refused without any notice, though the text would parse; one more blank
    // makes twelve, and the same definition loads.
    const std::string eleven = "x = 1      ";
    EXPECT_FALSE(CreateReaderFromMemory(reinterpret_cast<const std::uint8_t*>(eleven.data()), 11));
    EXPECT_TRUE(notices.texts.empty());
    const std::string twelve = "x = 1       ";
    const ReaderPtr text = CreateReaderFromMemory(reinterpret_cast<const std::uint8_t*>(twelve.data()), 12);
    ASSERT_TRUE(text);
    EXPECT_EQ(Tree(text)->GetInt("x", 0), 1);
    // Exactly twelve bytes with EXTF at offset 8: enough to be taken for binary, with nothing
    // behind it to load, so this failure does show a notice.
    const std::string head = std::string("HEAD") + std::string(4, '\0') + "EXTF";
    EXPECT_FALSE(CreateReaderFromMemory(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(
        notices.texts[0],
        "外部定義の解析に失敗しました。\n===== ログ =====\n外部定義バイナリファイルの解析に失敗しました。\n"_sj);
    const std::vector<std::uint8_t> binary = BinaryOf("b", 8);
    const ReaderPtr fromBinary = CreateReaderFromMemory(binary.data(), binary.size());
    ASSERT_TRUE(fromBinary);
    EXPECT_EQ(Tree(fromBinary)->GetInt("b", 0), 8);
    // Reloading a reader made from memory succeeds but leaves it empty.
    EXPECT_TRUE(fromBinary->Reload());
    EXPECT_FALSE(Tree(fromBinary)->Exists("b"));
}

TEST(EXReaderFactory, MissingBinaryFileLoadsOnceItExists)
{
    CScratch folder;
    // Only builds the path; nothing is written yet. A missing binary file still gives a reader, an
    // empty one that remembers where to look.
    const std::string path = folder.Engine("late.ex");
    const ReaderPtr reader = CreateReaderFromBinaryFile(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Tree(reader)->GetValueEntryCount(), 0);
    folder.Write("late.ex", BinaryOf("late", 5));
    EXPECT_TRUE(reader->Reload());
    EXPECT_EQ(Tree(reader)->GetInt("late", 0), 5);
}

TEST(EXReaderFactory, FailedReloadKeepsItsSourceAndOldPointersStayValid)
{
    CScratch folder;
    const std::string path = folder.Write("t.txt", "T ( int a ) {\n1\n}\nA = [1]\n");
    CNotices notices;
    const ReaderPtr reader = CreateReaderFromTextFile(path);
    ASSERT_TRUE(reader);
    IEXTableReader* before = Tree(reader)->GetTable("T");
    IEXArrayReader* array = Tree(reader)->GetArray("A");
    ASSERT_NE(before, nullptr);

    folder.Write("t.txt", "T ( int a ) {\n");
    EXPECT_FALSE(reader->Reload());
    // The second try shows that a failed reload does not lose the path; the good reload further
    // down depends on it.
    EXPECT_FALSE(reader->Reload());
    EXPECT_EQ(before->GetInt(0, 0, 0), 1);
    EXPECT_EQ(array->GetInt(0, 0), 1);

    folder.Write("t.txt", "T ( int a ) {\n2\n}\n");
    EXPECT_TRUE(reader->Reload());
    EXPECT_EQ(Tree(reader)->GetTable("T")->GetInt(0, 0, 0), 2);
    // The old table still reads 1 after a good reload while a new lookup reads 2, so code that
    // wants current data must fetch its pointers again.
    EXPECT_EQ(before->GetInt(0, 0, 0), 1);
    // A single reader reports a failed reload by its return value alone; the notice seen in the
    // list test comes with the list's reload.
    EXPECT_TRUE(notices.texts.empty());
}

TEST(EXReaderFactory, FailedLoadsGiveNoReaderAndShowTheLog)
{
    CNotices notices;
    EXPECT_FALSE(FromText("A = 1\nA = 2\n"));
    ASSERT_EQ(notices.texts.size(), 1u);
    // The notice is a heading, a separator and then the analyser's log, which names the line of
    // the second A.
    EXPECT_EQ(notices.texts[0],
              "外部定義の解析に失敗しました。\n===== ログ "_sj
              "=====\n外部定義ファイル【バイナリ】の解析に失敗しました。\n"_sj
              "　   2行目: 【A】定義名が重複しています\n"_sj);
    const ReaderPtr text = FromText("A = 1\n");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->Reload());
    EXPECT_FALSE(Tree(text)->Exists("A"));
}

}  // namespace
}  // namespace exfile
