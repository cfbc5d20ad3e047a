/*
 * Drives the definition functions as a script does: a function number and a frame of arguments go
 * to the dispatcher, and the script value it fills in is checked. Function 0 hands out an integer
 * handle, which the other calls pass first to say which set they work on. The sets, the current
 * page table and the two game folders are global state, so the fixture sets them up for each test
 * and puts them back afterwards. The tests cover handles, editing, loading, constants and saving,
 * mostly by writing the set into a string variable and comparing the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "data/adv_components.h"
#include "data/debug_constants_fake.h"
#include "data/ex_define_table.h"
#include "data/ex_writer_library.h"
#include "ex_scratch_folder.h"
#include "support/script_arguments.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vmlib/savedata/save_data.h"

namespace exfile {
namespace {

namespace typecode = ryn3vm::typecode;

// Gives each test an empty list of sets and a scratch game and save folder. Strings travel as
// pages of the table held here, so it must be the current one for as long as calls are made.
class EXWriterLibraryTest : public ::testing::Test {
protected:
    EXWriterLibraryTest()
    {
        ryn3vm::SetCurrentPageTable(&pages_);
        // Sets left from before are dropped, so the first handle in a test is 0.
        DestroyDefineDataFactories();
        // The old folders are read before they are replaced, so the destructor can restore them.
        oldBase_ = filesystem::GetBaseFolder();
        oldSave_ = savedata::g_SaveFolderPath;
        filesystem::SetBaseFolder(scratch_.Engine("game") + "\\");
        savedata::g_SaveFolderPath = scratch_.Engine("save") + "\\";
        // Writing a file into each folder makes sure that both exist before a save goes there.
        scratch_.Write("game/keep", "");
        scratch_.Write("save/keep", "");
    }
    ~EXWriterLibraryTest() override
    {
        DestroyDefineDataFactories();
        filesystem::SetBaseFolder(oldBase_);
        savedata::g_SaveFolderPath = oldSave_;
        // The page table is withdrawn last, after the sets are gone; the pages themselves outlive
        // this body because they are a member.
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    ryn3vm::ScriptArgument Int(std::int32_t value) const { return scriptargs::Int(value); }
    ryn3vm::ScriptArgument Bool(bool value) const { return scriptargs::Bool(value); }
    ryn3vm::ScriptArgument Float(float value) const { return scriptargs::Float(value); }
    ryn3vm::ScriptArgument Text(const std::string& text)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kString);
        argument.page = pages_.CreateStringPage(text);
        return argument;
    }

    // A string variable of the program; the test keeps a reference of its own.
    ryn3vm::ScriptArgument RefString(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kRefString);
        // The argument gets a reference of its own. Without it the call would be handed the
        // caller's reference, which is still needed to read the text afterwards.
        pages_.AddRef(page);
        argument.page = page;
        return argument;
    }

    // Builds the frame in the order the arguments are written. They are moved into it, so a named
    // argument must not be used again after the call.
    template <class... Args>
    ryn3vm::ScriptValue Call(int function, Args&&... arguments)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::move(arguments)), ...);
        ryn3vm::ScriptValue result;
        // The dispatcher must return the very result object it was given.
        EXPECT_EQ(EXWriterDispatch(&result, function, &frame), &result);
        return result;
    }
    // Also fails when the result is not a bool, so expecting false here means a real false and not
    // a void or missing result.
    template <class... Args>
    bool Yes(int function, Args&&... arguments)
    {
        const ryn3vm::ScriptValue result = Call(function, std::forward<Args>(arguments)...);
        EXPECT_EQ(result.type, typecode::kBool) << function;
        return result.value != 0;
    }
    std::int32_t Create() { return static_cast<std::int32_t>(Call(0).value); }

    // Function 5 into a string variable the test keeps.
    std::string TextOf(std::int32_t handle)
    {
        // The variable starts with another text, so an unchanged one would show up in the
        // comparison.
        const int page = pages_.CreateStringPage("old");
        EXPECT_TRUE(Yes(5, Int(handle), RefString(page)));
        // The text is copied before the page is released, since the pointer belongs to the page.
        const std::string text = pages_.GetStringPage(page)->GetText();
        pages_.Release(page);
        return text;
    }

    std::filesystem::path Host(const std::string& name) const
    {
        std::string path = scratch_.Engine(name);
        // Engine paths use backslashes, which are ordinary characters in file names on some hosts.
        for (char& c : path) {
            c = c == '\\' ? '/' : c;
        }
        return path;
    }
    std::string HostFile(const std::string& name) const
    {
        // Binary mode keeps the carriage returns that the tests compare. A file that cannot be
        // opened reads as an empty string.
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ryn3vm::CPageTable pages_{nullptr, nullptr};
    extest::CScratch scratch_;
    std::string oldBase_;
    std::string oldSave_;
};

TEST_F(EXWriterLibraryTest, HandlesAreReusedAndNoneSurvivesAReset)
{
    const ryn3vm::ScriptValue first = Call(0);
    EXPECT_EQ(first.type, typecode::kInt);
    EXPECT_EQ(first.value, 0u);
    EXPECT_EQ(Create(), 1);
    // Function 1 gives a handle back. Handle 0 is then reused at once although 1 is still in use.
    EXPECT_EQ(Call(1, Int(0)).type, typecode::kVoid);
    EXPECT_EQ(Create(), 0);
    EXPECT_TRUE(Yes(9, Int(1), Text("a"), Int(1)));

    DestroyDefineDataFactories();
    // 0 and 1 were valid before the reset, -1 and 7 were never handed out; the calls must treat
    // them alike.
    for (const std::int32_t handle : {0, 1, -1, 7}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(Yes(2, Int(handle), Text("x.txt")));
        EXPECT_FALSE(Yes(3, Int(handle), Text("x.txt")));
        EXPECT_FALSE(Yes(4, Int(handle), Text("a = 1")));
        EXPECT_FALSE(Yes(5, Int(handle), Text("")));
        EXPECT_FALSE(Yes(6, Int(handle), Text("a")));
        EXPECT_FALSE(Yes(7, Int(handle), Text("a"), Text("b")));
        EXPECT_FALSE(Yes(8, Int(handle), Text("a"), Bool(true)));
        EXPECT_FALSE(Yes(9, Int(handle), Text("a"), Int(1)));
        EXPECT_FALSE(Yes(10, Int(handle), Text("a"), Float(1.0f)));
        EXPECT_FALSE(Yes(11, Int(handle), Text("a"), Text("s")));
        EXPECT_FALSE(Yes(12, Int(handle), Text("a"), Int(1)));
        EXPECT_FALSE(Yes(15, Int(handle), Text("a"), Text("c"), Bool(false)));
        EXPECT_FALSE(Yes(18, Int(handle), Text("a"), Int(1)));
        // Releasing an unknown handle is no failure: the result is void, as for a valid one.
        EXPECT_EQ(Call(1, Int(handle)).type, typecode::kVoid);
    }
    EXPECT_EQ(Create(), 0);
    // Function number 21 gives no value at all, which differs from both void and false.
    EXPECT_EQ(Call(21, Int(0)).type, typecode::kNone);
}

TEST_F(EXWriterLibraryTest, ValuesAttributesAndTables)
{
    const std::int32_t h = Create();
    EXPECT_TRUE(Yes(9, Int(h), Text("a.b"), Int(1)));
    EXPECT_EQ(TextOf(h), "a\r\n*\tb = 1\r\n\r\n");
    // Setting a value at a turns the tree into an int, and its node b is lost.
    EXPECT_TRUE(Yes(9, Int(h), Text("a"), Int(2)));
    EXPECT_EQ(TextOf(h), "a = 2\r\n\r\n");
    EXPECT_FALSE(Yes(9, Int(h), Text(""), Int(2)));
    EXPECT_FALSE(Yes(10, Int(h), Text("a..b"), Float(1.0f)));

    // The attribute belongs to a top-level name, so a dotted path and an empty name are refused.
    // An unknown name is created, still without a value.
    EXPECT_FALSE(Yes(8, Int(h), Text("x.y"), Bool(true)));
    EXPECT_FALSE(Yes(8, Int(h), Text(""), Bool(true)));
    EXPECT_TRUE(Yes(8, Int(h), Text("x"), Bool(true)));
    // The handle is the index into the factory list, which gives the test a direct look at the
    // set.
    const CDefineData* x = GetFactoryList()[static_cast<std::size_t>(h)]->set.Find("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetType(), kTypeNone);
    EXPECT_TRUE(x->HasAttribute());

    EXPECT_TRUE(Yes(15, Int(h), Text("t"), Text("n"), Bool(false)));
    EXPECT_TRUE(Yes(18, Int(h), Text("t"), Int(1)));
    EXPECT_TRUE(Yes(18, Int(h), Text("t"), Int(2)));
    EXPECT_TRUE(Yes(18, Int(h), Text("t"), Int(3)));
    // The float does not fit the int column and is reported with false, but it is kept as a fourth
    // row.
    EXPECT_FALSE(Yes(19, Int(h), Text("t"), Float(4.5f)));
    const CDefineDataTable* table = GetFactoryList()[static_cast<std::size_t>(h)]->set.Find("t")->GetTable();
    EXPECT_EQ(table->CountRows(), 4);

    EXPECT_TRUE(Yes(11, Int(h), Text("s"), Text("text")));
    EXPECT_TRUE(Yes(14, Int(h), Text("l"), Text("e")));
    EXPECT_TRUE(Yes(13, Int(h), Text("l"), Float(0.5f)));
    EXPECT_TRUE(Yes(7, Int(h), Text("s"), Text("n.s")));
    // The table has to go before the text is asked for: its float in an int column would make the
    // whole set unwritable.
    EXPECT_TRUE(Yes(6, Int(h), Text("t")));
    EXPECT_FALSE(Yes(6, Int(h), Text("t")));
    // x has an attribute but no value, so it does not appear. The string s is found only under n,
    // where the move put it.
    EXPECT_EQ(TextOf(h), "a = 2\r\n\r\nl = [\"e\", 0.500000]\r\n\r\nn\r\n*\ts = \"text\"\r\n\r\n");

    // Not a string variable: nothing to write into, and no failure.
    EXPECT_TRUE(Yes(5, Int(h), Int(3)));
}

TEST_F(EXWriterLibraryTest, LoadsReplaceTheSet)
{
    const std::int32_t h = Create();
    EXPECT_TRUE(Yes(9, Int(h), Text("old"), Int(1)));
    // The loose spacing, the plain line feeds and the row without a semicolon are accepted but not
    // kept: the text comes out in the writer's own layout, with the scalar V ahead of the table.
    const std::string file = scratch_.Write("game/defs.txt", "T ( key int id ) {\n1\n}\nV = 3\n");
    EXPECT_TRUE(Yes(2, Int(h), Text(file)));
    EXPECT_EQ(TextOf(h), "V = 3\r\n\r\nT(key int id)\r\n{\r\n\t1;\r\n}\r\n\r\n");

    // The load reports success, but V = 3 is not taken as text from this file. The set is empty
    // afterwards, so the earlier definitions were still replaced.
    EXPECT_TRUE(Yes(2, Int(h), Text(scratch_.Write("game/defs.bin", "V = 3\n"))));
    EXPECT_EQ(TextOf(h), "");

    EXPECT_TRUE(Yes(4, Int(h), Text("W = [1, 2]")));
    EXPECT_EQ(TextOf(h), "W = [1, 2]\r\n\r\n");
    // An unfinished table or array makes the load fail. What the set holds afterwards is not
    // checked.
    EXPECT_FALSE(Yes(4, Int(h), Text("W = (")));
    EXPECT_FALSE(Yes(2, Int(h), Text(scratch_.Write("game/bad.txt", "A = ["))));
}

// Knows a single constant, the int Level. The getter returns 42 for whatever name it gets, so the
// answer depends on the question whether the name exists.
class CConstants : public CDebugConstantsOnly {
public:
    bool HasIntConstant(const char* name) override { return std::string(name) == "Level"; }
    std::int32_t GetIntConstant(const char*) override { return 42; }
    bool HasFloatConstant(const char*) override { return false; }
    float GetFloatConstant(const char*) override { return 0.0f; }
    bool HasStringConstant(const char*) override { return false; }
    const char* GetStringConstant(const char*) override { return nullptr; }
    bool HasBoolConstant(const char*) override { return false; }
    bool GetBoolConstant(const char*) override { return false; }
};

TEST_F(EXWriterLibraryTest, LoadsResolveConstantsThroughTheMainSystemsDebugInformation)
{
    const std::int32_t h = Create();
    CConstants constants;
    common::SetInterfaceProvider([&constants](const common::InterfaceId& id) -> void* {
        // The pointer travels as void, so it must first be cast to the interface itself; the
        // address of the whole object could differ from it.
        return id == IID_IDebugFile ? static_cast<IDebugFile*>(&constants) : nullptr;
    });
    EXPECT_TRUE(Yes(4, Int(h), Text("V = ::Level")));
    // The provider refers to a local object, so it is taken away before that object ends. The 42
    // is already stored in the set, but loading the same text again must fail.
    common::SetInterfaceProvider(nullptr);
    EXPECT_EQ(TextOf(h), "V = 42\r\n\r\n");
    EXPECT_FALSE(Yes(4, Int(h), Text("V = ::Level")));
}

TEST_F(EXWriterLibraryTest, SavesOnlyInsideTheGameFoldersAndOnlyWhatTheTextHolds)
{
    const std::int32_t h = Create();
    EXPECT_TRUE(Yes(9, Int(h), Text("a"), Int(1)));
    // A relative name is placed in the game folder.
    EXPECT_TRUE(Yes(3, Int(h), Text("out.txt")));
    EXPECT_EQ(HostFile("game/out.txt"), "a = 1\r\n\r\n");
    EXPECT_TRUE(Yes(3, Int(h), Text(scratch_.Engine("save/s.txt"))));
    EXPECT_EQ(HostFile("save/s.txt"), "a = 1\r\n\r\n");

    EXPECT_FALSE(Yes(3, Int(h), Text("..\\escaped.txt")));
    // The scratch folder encloses both game folders, but being next to them is not enough. The two
    // checks below make sure that a refused save creates no file either.
    EXPECT_FALSE(Yes(3, Int(h), Text(scratch_.Engine("elsewhere.txt"))));
    EXPECT_FALSE(std::filesystem::exists(Host("escaped.txt")));
    EXPECT_FALSE(std::filesystem::exists(Host("elsewhere.txt")));

    // A carriage return has no form in the text: the old file stays.
    EXPECT_TRUE(Yes(11, Int(h), Text("s"), Text("x\ry")));
    // The set is checked before the file is opened for writing, so a refusal cannot leave it cut
    // short.
    EXPECT_FALSE(Yes(3, Int(h), Text("out.txt")));
    EXPECT_EQ(HostFile("game/out.txt"), "a = 1\r\n\r\n");
    const int page = pages_.CreateStringPage("old");
    // The same holds for a string variable: on a refusal it keeps its old text.
    EXPECT_FALSE(Yes(5, Int(h), RefString(page)));
    EXPECT_STREQ(pages_.GetStringPage(page)->GetText(), "old");
    pages_.Release(page);

    // An empty set writes an empty file.
    EXPECT_TRUE(Yes(6, Int(h), Text("s")));
    EXPECT_TRUE(Yes(6, Int(h), Text("a")));
    EXPECT_TRUE(Yes(3, Int(h), Text("out.txt")));
    // The file held a = 1 before, so the empty text shows that the save replaced it.
    EXPECT_EQ(HostFile("game/out.txt"), "");
}

}  // namespace
}  // namespace exfile
