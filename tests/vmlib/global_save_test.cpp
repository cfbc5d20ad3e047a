/*
 * Saves the global variables of one group from a small program built in memory, loads them into
 * another instance of it, and checks values, counts, files and notices. Machine assembles the
 * program with its heap and global page, a Variant alters the declarations to imitate a changed
 * program, and the fixture fills, saves and loads through a packed file in the save folder. Later
 * tests write or alter the unpacked contents by hand and pack them again, so the loader meets old
 * versions and damage. Machines share one current page table: building one registers it and
 * destroying one clears it, so their lifetimes matter.
 */
#include "vmlib/state/global_save.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/file_image.h"
#include "qcfasm/program_writer.h"
#include "save_folder_fixture.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"
#include "vm/variable.h"
#include "vmlib/state/packed_file.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

// The page table needs something to run script functions with. No script code matters to these
// tests, so each call returns void at once, and -1 says that no function is active.
class CVoidRunner : public ryn3vm::IVMCallRunner {
public:
    ryn3vm::ScriptArgument RunMethod(int, int, std::vector<ryn3vm::ScriptValue>&) override
    {
        ryn3vm::ScriptArgument result;
        result.descriptor = CObjType(typecode::kVoid);
        return result;
    }
    int GetCurrentLocalPage() override { return -1; }
};

// How the program that loads differs from the one that saved.
struct Variant {
    bool renameInt = false;
    bool retypeFloat = false;
    // Point loses y and gains z.
    bool changePoint = false;
};

// Can be nested for more levels: ArrayOf(ArrayOf(int)) is the type of the two-level grid, whose
// elements are page numbers of inner arrays.
CObjType ArrayOf(const CObjType& element)
{
    return CObjType(typecode::kArray, -1, {element});
}

// An optional takes two slots, the value and then a flag that is 0 when the value is present and
// positive when it is null. Its declaration is therefore followed by an unnamed void entry that
// accounts for the second slot.
CObjType OptionalOf(const CObjType& element)
{
    return CObjType(typecode::kOptional, -1, {element});
}

// One program image with its heap and global page, built as the machine starts one.
struct Machine {
    // Builds the program, loads it and initialises its globals. loaded ends up false if any step
    // fails, and after a failed program load table and page are still null, so tests check loaded
    // before they touch anything else.
    explicit Machine(const Variant& variant)
    {
        qcfasm::CProgramWriter writer;
        writer.AddEngineCallbacks();
        const int cfg = writer.AddGroup("cfg");
        const int other = writer.AddGroup("other");
        const int color = writer.AddEnum("Color");
        ryn3vm::StructDesc point;
        point.name = "Point";
        if (variant.changePoint) {
            // Here name moves from slot 2 to slot 1 and z takes slot 2. A loader that went by
            // position would put the saved name into an int, so this layout shows whether members
            // are matched by name.
            point.members = {qcfasm::MakeVariable("x", CObjType(typecode::kInt)),
                             qcfasm::MakeVariable("name", CObjType(typecode::kString)),
                             qcfasm::MakeVariable("z", CObjType(typecode::kInt))};
        } else {
            point.members = {qcfasm::MakeVariable("x", CObjType(typecode::kInt)),
                             qcfasm::MakeVariable("y", CObjType(typecode::kFloat)),
                             qcfasm::MakeVariable("name", CObjType(typecode::kString))};
        }
        // Point has to be added before Outer, which refers to it by the index returned here.
        const int pointIndex = writer.AddStruct(std::move(point));
        ryn3vm::StructDesc outer;
        outer.name = "Outer";
        // By slot: a is 0, at 1, list 2, maybe 3 with its null flag in 4, and s 5. The tests index
        // the struct with these numbers, so a change here has to be carried over to them.
        outer.members = {qcfasm::MakeVariable("a", CObjType(typecode::kInt)),
                         qcfasm::MakeVariable("at", CObjType(typecode::kStruct, pointIndex)),
                         qcfasm::MakeVariable("list", ArrayOf(CObjType(typecode::kInt))),
                         qcfasm::MakeVariable("maybe", OptionalOf(CObjType(typecode::kString))),
                         qcfasm::MakeVariable("", CObjType(typecode::kVoid)),
                         qcfasm::MakeVariable("s", CObjType(typecode::kString))};
        const int outerIndex = writer.AddStruct(std::move(outer));
        ryn3vm::FunctionDesc handler;
        handler.name = "Handler";
        handler.returnType = CObjType(typecode::kVoid);
        const int handlerIndex = writer.AddDelegate(std::move(handler));

        const CObjType intType(typecode::kInt);
        // Adds a global and, for an optional, the unnamed void global for its second slot. With
        // that entry a global's index is also its slot number, which Slot and the initialising
        // loop rely on.
        const auto add = [&writer](const std::string& name, const CObjType& type, int group) {
            ryn3vm::GlobalDesc global;
            global.name = name;
            global.type = type;
            global.group = group;
            writer.AddGlobal(std::move(global));
            if (type.GetCode() == typecode::kOptional) {
                ryn3vm::GlobalDesc pad;
                pad.type = CObjType(typecode::kVoid);
                pad.group = group;
                writer.AddGlobal(std::move(pad));
            }
        };
        add(variant.renameInt ? "gIntRenamed" : "gInt", intType, cfg);
        add("gFloat", CObjType(variant.retypeFloat ? typecode::kInt : typecode::kFloat), cfg);
        add("gBool", CObjType(typecode::kBool), cfg);
        add("gEnum", CObjType(typecode::kEnum, color), cfg);
        add("gText", CObjType(typecode::kString), cfg);
        add("gEmpty", CObjType(typecode::kString), cfg);
        add("gOuter", CObjType(typecode::kStruct, outerIndex), cfg);
        add("gPoint", CObjType(typecode::kStruct, pointIndex), cfg);
        add("gList", ArrayOf(intType), cfg);
        add("gGrid", ArrayOf(ArrayOf(intType)), cfg);
        add("gCube", ArrayOf(ArrayOf(ArrayOf(intType))), cfg);
        add("gNames", ArrayOf(CObjType(typecode::kString)), cfg);
        add("gPoints", ArrayOf(CObjType(typecode::kStruct, pointIndex)), cfg);
        add("gHandler", CObjType(typecode::kDelegate, handlerIndex), cfg);
        add("gOptInt", OptionalOf(intType), cfg);
        add("gOptText", OptionalOf(CObjType(typecode::kString)), cfg);
        add("gOptNull", OptionalOf(CObjType(typecode::kString)), cfg);
        add("gOptIntNull", OptionalOf(intType), cfg);
        // A reference takes two slots as well, but add pads optionals alone, so the void entry for
        // it follows by hand.
        add("gRef", CObjType(typecode::kRefInt), cfg);
        add("", CObjType(typecode::kVoid), cfg);
        // These two lie outside "cfg", one in another group and one in none, to reveal a save or
        // load that strays beyond its group.
        add("gOther", intType, other);
        add("gLoose", intType, -1);

        const std::vector<std::uint8_t> bytes = writer.Build();
        loaded = image.LoadProgram(bytes.data(), bytes.size(), "code.qcf");
        if (!loaded) {
            return;
        }
        table = std::make_unique<ryn3vm::CPageTable>(&image, &runner);
        // Makes this heap the current one and displaces that of a Machine built earlier, even if
        // that one is still alive.
        ryn3vm::SetCurrentPageTable(table.get());
        const int n = table->CreateGlobalPage();
        table->SetGlobalPageNumber(n);
        page = table->GetGlobalPage(n);
        // The page refers to the declarations held by the image, so the image must outlive it.
        page->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
        loaded = ryn3vm::InitVariables(page->GetBlock(), page->GetDeclarations(), *table);
        for (int i = 0; loaded && i < image.GetGlobalCount(); ++i) {
            // Gives each slot the starting value of its type, so strings, structs and arrays have
            // their pages before a test writes to them. The loop stops at the first failure.
            loaded = ryn3vm::InitVariable(page->GetSlots() + i, image.GetGlobal(i)->type, *table, false);
        }
    }
    // Runs before the members are destroyed, so the current table is already null when this one
    // goes away.
    ~Machine() { ryn3vm::SetCurrentPageTable(nullptr); }

    // Finds a global by name; its position in the declarations is its slot. An unknown name is
    // recorded as a failure, and the caller gets a dummy to work with.
    std::int32_t* Slot(const std::string& name)
    {
        for (int i = 0; i < image.GetGlobalCount(); ++i) {
            if (image.GetGlobal(i)->name == name) {
                return page->GetSlots() + i;
            }
        }
        ADD_FAILURE() << "no global " << name;
        // Two slots, because callers also read the flag behind an optional's value.
        static std::int32_t none[2] = {-1, -1};
        return none;
    }
    std::int32_t& Int(const std::string& name) { return *Slot(name); }
    float Float(const std::string& name)
    {
        float value = 0;
        // The slot holds the float's bits, so they are copied rather than converted from an int.
        std::memcpy(&value, Slot(name), 4);
        return value;
    }
    // This helper and the array and struct ones below dereference the lookup, so the number has to
    // belong to a live page of the right kind.
    ryn3vm::CStringPage& Text(std::int32_t page) { return *table->GetStringPage(page); }
    // Goes through two steps: the slot holds a page number, and that page holds the text.
    std::string TextOf(const std::string& name) { return Text(*Slot(name)).GetText(); }
    ryn3vm::CArrayPage& Array(std::int32_t page) { return *table->GetArrayPage(page); }
    ryn3vm::CStructPage& Struct(std::int32_t page) { return *table->GetStructPage(page); }

    // Inner array lengths of a two-level array.
    std::vector<int> Shape(std::int32_t page)
    {
        // For the grid made by Fill, with rows {1, 2, 3, 4}, {} and {5}, this gives {4, 0, 1}.
        std::vector<int> shape;
        ryn3vm::CArrayPage& outer = Array(page);
        for (int i = 0; i < outer.GetCount(); ++i) {
            shape.push_back(Array(*outer.GetElementPointer(i)).GetCount());
        }
        return shape;
    }
    std::vector<int> Ints(std::int32_t page)
    {
        std::vector<int> values;
        ryn3vm::CArrayPage& array = Array(page);
        for (int i = 0; i < array.GetCount(); ++i) {
            values.push_back(*array.GetElementPointer(i));
        }
        return values;
    }
    // Sets the array's length to that of the list, so an empty list leaves an array with no
    // elements. A failed assertion leaves this helper but not the calling test.
    void FillInts(std::int32_t page, const std::vector<int>& values)
    {
        ryn3vm::CArrayPage& array = Array(page);
        ASSERT_TRUE(array.Alloc(static_cast<int>(values.size())));
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_TRUE(array.SetInt(static_cast<int>(i), values[i]));
        }
    }

    bool loaded = false;
    // Members are destroyed in reverse order, so table goes first, while the image and the runner
    // it points to still exist. Moving table above them would break that.
    ryn3vm::CProgramImage image;
    CVoidRunner runner;
    std::unique_ptr<ryn3vm::CPageTable> table;
    ryn3vm::CGlobalPage* page = nullptr;
};

class GlobalSaveTest : public SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        // packed is constructed together with the fixture but initialised here, once the base
        // fixture has been set up.
        ASSERT_TRUE(packed.Init());
    }

    // Gives every global of group "cfg" a value that differs from its made state.
    void Fill(Machine& m)
    {
        m.Int("gInt") = 42;
        const float f = 2.5f;
        std::memcpy(m.Slot("gFloat"), &f, 4);
        m.Int("gBool") = 1;
        m.Int("gEnum") = 3;
        // Outside "cfg" and yet not zero, so a load that found these values in a "cfg" file would
        // show in a fresh machine.
        m.Int("gOther") = 5;
        m.Int("gLoose") = 6;
        // Changes the text inside the string's page; the global keeps the same page number.
        m.Text(m.Int("gText")).Set("テキスト"_sj);
        ryn3vm::CStructPage& outer = m.Struct(m.Int("gOuter"));
        outer.GetSlots()[0] = 11;
        // Slot 1 of Outer holds the page number of a nested Point, whose x, y and name are set
        // here. This checks that saving follows a struct within a struct.
        ryn3vm::CStructPage& at = m.Struct(outer.GetSlots()[1]);
        at.GetSlots()[0] = 12;
        std::memcpy(at.GetSlots() + 1, &f, 4);
        m.Text(at.GetSlots()[2]).Set("inner");
        m.FillInts(outer.GetSlots()[2], {7, 8});
        // maybe: a present optional string
        ASSERT_TRUE(ryn3vm::InitVariable(outer.GetSlots() + 3, CObjType(typecode::kString), *m.table, false));
        outer.GetSlots()[4] = 0;
        m.Text(outer.GetSlots()[3]).Set("maybe");
        m.Text(outer.GetSlots()[5]).Set("outer");
        m.Struct(m.Int("gPoint")).GetSlots()[0] = 99;
        m.FillInts(m.Int("gList"), {1, 2, 3});

        ryn3vm::CArrayPage& grid = m.Array(m.Int("gGrid"));
        // The rows get the lengths 4, 0 and 1. Unequal and empty rows show whether each length is
        // stored separately.
        ASSERT_TRUE(grid.Alloc(3));
        m.FillInts(*grid.GetElementPointer(0), {1, 2, 3, 4});
        m.FillInts(*grid.GetElementPointer(1), {});
        m.FillInts(*grid.GetElementPointer(2), {5});

        ryn3vm::CArrayPage& cube = m.Array(m.Int("gCube"));
        ASSERT_TRUE(cube.Alloc(2));
        // Plane i gets the rows {i, 10} and {i + 100}, so plane 1 is {1, 10} and {101}. The values
        // differ from plane to plane, which exposes planes restored in the wrong order.
        for (int i = 0; i < 2; ++i) {
            ryn3vm::CArrayPage& plane = m.Array(*cube.GetElementPointer(i));
            ASSERT_TRUE(plane.Alloc(2));
            m.FillInts(*plane.GetElementPointer(0), {i, 10});
            m.FillInts(*plane.GetElementPointer(1), {i + 100});
        }

        ryn3vm::CArrayPage& names = m.Array(m.Int("gNames"));
        ASSERT_TRUE(names.Alloc(3));
        // Element 1 is skipped and keeps its initial empty text, to check that a gap in the middle
        // does not shift "c".
        ASSERT_TRUE(names.SetString(0, "a"));
        ASSERT_TRUE(names.SetString(2, "c"));
        ryn3vm::CArrayPage& points = m.Array(m.Int("gPoints"));
        ASSERT_TRUE(points.Alloc(2));
        // Element 0 stays as made, so the values have to come back at the right index.
        m.Struct(*points.GetElementPointer(1)).GetSlots()[0] = 21;
        m.Text(m.Struct(*points.GetElementPointer(1)).GetSlots()[2]).Set("p1");

        // The value goes into the first slot and 0 into the flag behind it. gOptNull and
        // gOptIntNull are not set, which leaves them to represent null optionals in the file.
        std::int32_t* optInt = m.Slot("gOptInt");
        optInt[0] = 17;
        optInt[1] = 0;
        std::int32_t* optText = m.Slot("gOptText");
        ASSERT_TRUE(ryn3vm::InitVariable(optText, CObjType(typecode::kString), *m.table, false));
        optText[1] = 0;
        m.Text(optText[0]).Set("opt");
    }

    // Saves one group with the fixed key "KEY". count starts at -1, so a savedCount of 0 proves
    // that the saver wrote it, also when the save fails.
    bool Save(Machine& m, const std::string& group = "cfg", const std::string& name = "g.sav")
    {
        int count = -1;
        const bool ok = ryn3vm::CGlobalSaver(*m.table, packed).SaveGroup("KEY", name, group, count);
        savedCount = count;
        return ok;
    }

    // Mirrors Save, but the key can be chosen to test a wrong one. Mind the order: the third
    // argument here is the key, not the file name.
    bool Load(Machine& m, const std::string& group = "cfg", const std::string& key = "KEY",
              const std::string& name = "g.sav")
    {
        int count = -1;
        const bool ok = ryn3vm::CGlobalLoader(*m.table, packed).LoadGroup(key, name, group, count);
        loadedCount = count;
        return ok;
    }

    // Works on the same save folder as the fixture's host helpers, so tests can put files there
    // and read what was saved.
    ryn3vm::CPackedFile packed{savedata::CreateSaveData()};
    int savedCount = -1;
    int loadedCount = -1;
};

TEST_F(GlobalSaveTest, EveryKindOfGlobalComesBack)
{
    {
        // The inner scope destroys the source before the second machine exists. If it lived
        // longer, its destructor would clear the current table that the second machine had set.
        Machine source{Variant{}};
        ASSERT_TRUE(source.loaded);
        Fill(source);
        // Points the reference at a real page, so a saved reference would be visible in the
        // loading machine, where the slot is expected to be -1.
        source.Slot("gRef")[0] = source.table->GetGlobalPageNumber();
        ASSERT_TRUE(Save(source));
        // Equals the number of named globals in "cfg", gRef among them; the five unnamed void
        // entries are not part of it.
        EXPECT_EQ(savedCount, 19);
    }
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(loadedCount, 19);
    // References are not saved, so loading leaves them as they are.
    EXPECT_EQ(m.Slot("gRef")[0], -1);
    EXPECT_EQ(m.Int("gInt"), 42);
    EXPECT_EQ(m.Float("gFloat"), 2.5f);
    EXPECT_EQ(m.Int("gBool"), 1);
    EXPECT_EQ(m.Int("gEnum"), 3);
    EXPECT_EQ(m.TextOf("gText"), "テキスト"_sj);
    EXPECT_EQ(m.TextOf("gEmpty"), "");
    // Other groups and globals without a group stay as they are.
    EXPECT_EQ(m.Int("gOther"), 0);
    EXPECT_EQ(m.Int("gLoose"), 0);

    ryn3vm::CStructPage& outer = m.Struct(m.Int("gOuter"));
    EXPECT_EQ(outer.GetSlots()[0], 11);
    ryn3vm::CStructPage& at = m.Struct(outer.GetSlots()[1]);
    EXPECT_EQ(at.GetSlots()[0], 12);
    EXPECT_STREQ(m.Text(at.GetSlots()[2]).GetText(), "inner");
    EXPECT_EQ(m.Ints(outer.GetSlots()[2]), (std::vector<int>{7, 8}));
    // The null flag of maybe, where 0 means present; the text is in the slot before it.
    EXPECT_EQ(outer.GetSlots()[4], 0);
    EXPECT_STREQ(m.Text(outer.GetSlots()[3]).GetText(), "maybe");
    EXPECT_STREQ(m.Text(outer.GetSlots()[5]).GetText(), "outer");
    EXPECT_EQ(m.Struct(m.Int("gPoint")).GetSlots()[0], 99);

    EXPECT_EQ(m.Ints(m.Int("gList")), (std::vector<int>{1, 2, 3}));
    // Inner arrays of different lengths keep their own lengths.
    EXPECT_EQ(m.Shape(m.Int("gGrid")), (std::vector<int>{4, 0, 1}));
    ryn3vm::CArrayPage& grid = m.Array(m.Int("gGrid"));
    EXPECT_EQ(m.Ints(*grid.GetElementPointer(0)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(m.Ints(*grid.GetElementPointer(2)), (std::vector<int>{5}));
    ryn3vm::CArrayPage& cube = m.Array(m.Int("gCube"));
    ASSERT_EQ(cube.GetCount(), 2);
    EXPECT_EQ(m.Shape(*cube.GetElementPointer(1)), (std::vector<int>{2, 1}));
    // Row 1 of plane 1, which Fill wrote as i + 100 with i = 1.
    EXPECT_EQ(m.Ints(*m.Array(*cube.GetElementPointer(1)).GetElementPointer(1)), (std::vector<int>{101}));

    ryn3vm::CArrayPage& names = m.Array(m.Int("gNames"));
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_STREQ(names.GetString(0)->GetText(), "a");
    EXPECT_STREQ(names.GetString(1)->GetText(), "");
    EXPECT_STREQ(names.GetString(2)->GetText(), "c");
    ryn3vm::CArrayPage& points = m.Array(m.Int("gPoints"));
    ASSERT_EQ(points.GetCount(), 2);
    EXPECT_EQ(m.Struct(*points.GetElementPointer(1)).GetSlots()[0], 21);
    EXPECT_STREQ(m.Text(m.Struct(*points.GetElementPointer(1)).GetSlots()[2]).GetText(), "p1");

    // Optional globals are restored, a null one as null.
    EXPECT_EQ(m.Slot("gOptInt")[0], 17);
    EXPECT_EQ(m.Slot("gOptInt")[1], 0);
    EXPECT_EQ(m.Slot("gOptText")[1], 0);
    EXPECT_EQ(m.TextOf("gOptText"), "opt");
    // A null flag is tested as greater than zero rather than against one exact value.
    EXPECT_GT(m.Slot("gOptNull")[1], 0);
    EXPECT_GT(m.Slot("gOptIntNull")[1], 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(GlobalSaveTest, PresentOptionalsBecomeNullAgain)
{
    {
        Machine source{Variant{}};
        ASSERT_TRUE(source.loaded);
        // Saved without Fill, so the file records every optional as null.
        ASSERT_TRUE(Save(source));
    }
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    // The optionals are present here before the load, so it has to take values away and not merely
    // leave untouched what was already null.
    Fill(m);
    ASSERT_TRUE(Load(m));
    EXPECT_GT(m.Slot("gOptInt")[1], 0);
    EXPECT_GT(m.Slot("gOptText")[1], 0);
    // The value slot must not keep naming the old string's page once the optional is null.
    EXPECT_EQ(m.Slot("gOptText")[0], -1);
    // The same rule for an optional inside a struct: slot 4 is the flag of maybe.
    EXPECT_GT(m.Struct(m.Int("gOuter")).GetSlots()[4], 0);
}

TEST_F(GlobalSaveTest, ChangedProgramsLoadWhatStillMatches)
{
    {
        Machine source{Variant{}};
        ASSERT_TRUE(source.loaded);
        Fill(source);
        ASSERT_TRUE(Save(source));
    }
    Machine m{Variant{true, true, true}};
    ASSERT_TRUE(m.loaded);
    // Values that the file does not hold, so an unwanted assignment would show. gFloat is an int
    // in this variant and can be set directly.
    m.Int("gIntRenamed") = -1;
    m.Int("gFloat") = -2;
    ryn3vm::CStructPage& point = m.Struct(m.Int("gPoint"));
    // Slot 2 is z in the changed struct, but was name in the saved one.
    point.GetSlots()[2] = 55;
    ASSERT_TRUE(Load(m));
    // The renamed and the retyped global keep their values; the rest load.
    EXPECT_EQ(loadedCount, 17);
    EXPECT_EQ(m.Int("gIntRenamed"), -1);
    EXPECT_EQ(m.Int("gFloat"), -2);
    EXPECT_EQ(m.Int("gBool"), 1);
    // The struct lost y and gained z: x and name load by name, z keeps its value.
    EXPECT_EQ(point.GetSlots()[0], 99);
    EXPECT_EQ(point.GetSlots()[2], 55);
    ryn3vm::CStructPage& at = m.Struct(m.Struct(m.Int("gOuter")).GetSlots()[1]);
    EXPECT_EQ(at.GetSlots()[0], 12);
    // name is now in slot 1, yet it receives the text saved from slot 2.
    EXPECT_STREQ(m.Text(at.GetSlots()[1]).GetText(), "inner");
}

TEST_F(GlobalSaveTest, GroupsAndKeys)
{
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    Fill(m);
    // A group that no global belongs to still writes a valid file.
    ASSERT_TRUE(Save(m, "nobody", "n.sav"));
    EXPECT_EQ(savedCount, 0);
    EXPECT_TRUE(Load(m, "nobody", "KEY", "n.sav"));
    EXPECT_EQ(loadedCount, 0);
    // An empty group name is refused, unlike a name that merely matches no global; the count is
    // set to 0 as well.
    EXPECT_FALSE(Save(m, ""));
    EXPECT_EQ(savedCount, 0);

    ASSERT_TRUE(Save(m, "other"));
    EXPECT_EQ(savedCount, 1);
    // Cleared after the save, so a value that comes back can only come from the file.
    m.Int("gOther") = 0;
    m.Int("gInt") = 0;
    // A file of another group is a failed load, and nothing is assigned.
    EXPECT_FALSE(Load(m, "cfg"));
    EXPECT_EQ(loadedCount, 0);
    EXPECT_EQ(m.Int("gOther"), 0);
    EXPECT_TRUE(Load(m, "other"));
    EXPECT_EQ(m.Int("gOther"), 5);
    EXPECT_TRUE(notices.empty());

    // A wrong key is reported to the user, while the missing file below fails without a further
    // notice.
    EXPECT_FALSE(Load(m, "other", "WRONG"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "セーブファイル【 g.sav 】の読み込みに失敗しました\nキーが違います"_sj);
    EXPECT_FALSE(Load(m, "other", "KEY", "missing.sav"));
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(GlobalSaveTest, FailedSaveLeavesTheOldFile)
{
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    Fill(m);
    ASSERT_TRUE(Save(m));
    // Taken while the save is good, to compare byte for byte after the failed one.
    const std::vector<std::uint8_t> before = HostBytes("g.sav");
    // A string global whose page has gone cannot be saved.
    const std::int32_t text = m.Int("gText");
    // This number belongs to no page of this small heap, so the save fails partway through the
    // group. The real number is put back afterwards, so the global refers to its own string again.
    m.Int("gText") = 4000;
    EXPECT_FALSE(Save(m));
    EXPECT_EQ(savedCount, 0);
    m.Int("gText") = text;
    EXPECT_EQ(HostBytes("g.sav"), before);
    // No temporary file may remain beside the old one.
    EXPECT_EQ(HostNames(), std::vector<std::string>{"g.sav"});
}

// The unpacked contents of a version-7 file that saves gInt = 77 under group "cfg".
std::vector<std::uint8_t> Version7File(const Machine& m, std::int32_t magic = 1000, std::int32_t version = 7)
{
    // Lays out the key, a header of 14 words, the group name and then the tables. The header
    // stores offsets from the start of the contents, known only as each part is reached, so its
    // space is reserved first and filled at the end.
    fileimage::CFileImageMaker f;
    f.WriteString("KEY");
    // The header starts where the key's bytes end, so a key of another length moves it.
    const std::size_t headerAt = f.bytes.size();
    // 14 words of 4 bytes make 56, the size that is also stored in header[2].
    f.bytes.resize(headerAt + 56);
    f.WriteString("cfg");
    std::vector<std::int32_t> header(14, 0);
    header[0] = magic;
    header[1] = version;
    header[2] = 56;
    header[3] = m.image.GetGlobalCount();
    // Offset of the table written next, with its number of records, 1, in header[5].
    header[4] = static_cast<std::int32_t>(f.bytes.size());
    header[5] = 1;
    f.WriteInt(-1);
    f.WriteInt(1);
    f.WriteInt(0);
    header[6] = static_cast<std::int32_t>(f.bytes.size());
    // One entry more than the program has globals, the first of them being the one with content.
    header[7] = m.image.GetGlobalCount() + 1;
    // Entry 0 carries the value 77 and the name "gInt". The others are zero with an empty name and
    // must not be counted as loaded, which is why the test expects a count of 1.
    for (int i = 0; i <= m.image.GetGlobalCount(); ++i) {
        f.WriteInt(i == 0 ? 10 : 0);
        f.WriteInt(i == 0 ? 77 : 0);
        f.WriteString(i == 0 ? "gInt" : "");
    }
    // Three further tables share this offset. Their counts in header[9], header[11] and header[13]
    // stay 0, so nothing is read from them.
    header[8] = header[10] = header[12] = static_cast<std::int32_t>(f.bytes.size());
    f.WriteInt(0);
    for (std::size_t i = 0; i < header.size(); ++i) {
        // The offsets are complete at this point, and the words go into the space reserved behind
        // the key.
        std::memcpy(f.bytes.data() + headerAt + i * 4, &header[i], 4);
    }
    return f.bytes;
}

TEST_F(GlobalSaveTest, VersionSevenFilesLoadButTakeNoLog)
{
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    std::vector<std::uint8_t> file;
    const std::vector<std::uint8_t> contents = Version7File(m);
    ASSERT_TRUE(packed.Pack(contents.data(), static_cast<std::int32_t>(contents.size()), file));
    WriteHost("v7.sav", file);
    ASSERT_TRUE(Load(m, "cfg", "KEY", "v7.sav"));
    EXPECT_EQ(loadedCount, 1);
    EXPECT_EQ(m.Int("gInt"), 77);

    std::string log = "old";
    // Reading succeeds although such a file has no log; the output is emptied, not left at "old".
    EXPECT_TRUE(ryn3vm::ReadSaveLog(packed, "KEY", "v7.sav", log));
    EXPECT_EQ(log, "");
    // Writing is refused, and the notice names the file's version.
    EXPECT_FALSE(ryn3vm::WriteSaveLog(packed, "KEY", "v7.sav", "text"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "このセーブデータのバージョン【 7 】はログ書き込み未対応です"_sj);

    notices.clear();
    // The wrong magic number has to come first: it fails without a notice, which shows as an empty
    // list, whereas version 9 adds a message that would still be there for a later silent case.
    for (auto [magic, version, message] : std::vector<std::tuple<int, int, const char*>>{
             {999, 7, ""}, {1000, 9, "このセーブデータのバージョン【 9 】は未対応です"_sj}}) {
        const std::vector<std::uint8_t> bad = Version7File(m, magic, version);
        ASSERT_TRUE(packed.Pack(bad.data(), static_cast<std::int32_t>(bad.size()), file));
        WriteHost("bad.sav", file);
        EXPECT_FALSE(Load(m, "cfg", "KEY", "bad.sav"));
        EXPECT_EQ(notices.empty() ? std::string() : notices.back(), message);
    }
}

TEST_F(GlobalSaveTest, SaveLogIsWrittenReplacedAndRead)
{
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    Fill(m);
    ASSERT_TRUE(Save(m));
    std::string log = "x";
    // A file that was just saved has an empty log, and reading it counts as success.
    EXPECT_TRUE(ryn3vm::ReadSaveLog(packed, "KEY", "g.sav", log));
    EXPECT_EQ(log, "");

    memory::CFastMemory plain;
    ASSERT_TRUE(packed.Read("g.sav", plain));
    // Size of the unpacked contents without a log, the base for the size check further down.
    const std::int32_t dataSize = plain.GetSize();

    // The longer log goes in first, so that the shorter one has to replace it completely; leftover
    // bytes would show in the size.
    ASSERT_TRUE(ryn3vm::WriteSaveLog(packed, "KEY", "g.sav", "a much longer first log text"));
    ASSERT_TRUE(ryn3vm::WriteSaveLog(packed, "KEY", "g.sav", "二度目"_sj));
    EXPECT_TRUE(ryn3vm::ReadSaveLog(packed, "KEY", "g.sav", log));
    EXPECT_EQ(log, "二度目"_sj);
    ASSERT_TRUE(packed.Read("g.sav", plain));
    // The log adds a 4-byte word and the bytes of its text, with no terminating zero and nothing
    // left of the first log.
    EXPECT_EQ(plain.GetSize(), dataSize + 4 + static_cast<std::int32_t>(std::string("二度目"_sj).size()));

    // The log does not disturb the data.
    m.Int("gInt") = 0;
    EXPECT_TRUE(Load(m));
    EXPECT_EQ(m.Int("gInt"), 42);

    EXPECT_FALSE(ryn3vm::WriteSaveLog(packed, "KEY", "g.sav", ""));
    // Reading the log of a missing file does raise a notice, whereas loading a group from a
    // missing file stays silent.
    EXPECT_FALSE(ryn3vm::ReadSaveLog(packed, "KEY", "none.sav", log));
    EXPECT_FALSE(ryn3vm::ReadSaveLog(packed, "BAD", "g.sav", log));
    // One message for each of the three refused calls, in the order in which they were made.
    EXPECT_EQ(
        notices,
        (std::vector<std::string>{
            "セーブファイル【 g.sav 】に書き込むログか空です"_sj,
            "セーブファイル【 none.sav 】の読み込みに失敗しました\nファイルが存在しないか解析に失敗しました"_sj,
            "セーブファイル【 g.sav 】の読み込みに失敗しました\nキーが違います"_sj}));
}

TEST_F(GlobalSaveTest, DamagedFilesFailWithoutHarm)
{
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    Fill(m);
    // The interface pointer takes the object over. The plain pointer remains for direct access to
    // the stored files and is valid as long as memoryPacked lives. Keeping the files in memory
    // spares the disk the many loads below.
    CMemorySaveData* files = new CMemorySaveData();
    ryn3vm::CPackedFile memoryPacked{common::CInterfacePtr<ISaveData>(files)};
    ASSERT_TRUE(memoryPacked.Init());
    int count = 0;
    ASSERT_TRUE(ryn3vm::CGlobalSaver(*m.table, memoryPacked).SaveGroup("KEY", "g.sav", "cfg", count));
    memory::CFastMemory plain;
    ASSERT_TRUE(memoryPacked.Read("g.sav", plain));
    const std::vector<std::uint8_t> good(plain.GetData(), plain.GetData() + plain.GetSize());
    // Packs the damaged contents properly, so unpacking succeeds and the damage reaches the loader
    // itself. The result is deliberately left unchecked: some changes hit plain values and still
    // load, others must be refused, and what counts is that the loader returns. The same machine
    // takes all the loads, so its state carries over from one to the next.
    const auto load = [&](const std::vector<std::uint8_t>& bytes, std::size_t size) {
        ASSERT_TRUE(memoryPacked.Pack(bytes.data(), static_cast<std::int32_t>(size), files->files["d.sav"]));
        ryn3vm::CGlobalLoader(*m.table, memoryPacked).LoadGroup("KEY", "d.sav", "cfg", count);
    };
    // Truncations and single-word overwrites everywhere either load or fail cleanly.
    for (std::size_t cut = 0; cut < good.size(); cut += 3) {
        load(good, cut);
    }
    for (std::size_t at = 4; at + 4 <= good.size(); at += 3) {
        // A negative number, the largest 32-bit one, which overflows when something is added, and
        // a small one that looks plausible but is mostly wrong for its place.
        for (std::int32_t word : {-1, 0x7FFFFFFF, 3}) {
            std::vector<std::uint8_t> bytes = good;
            std::memcpy(bytes.data() + at, &word, 4);
            load(bytes, bytes.size());
        }
    }
}

// A saved array stores each element, so a file cannot stand for more arrays than
// its own bytes: a middle level raised to four million is refused before its arrays
// are made, and one of the size saved still loads.
TEST_F(GlobalSaveTest, ArrayLevelsLargerThanTheFileAreRefusedBeforeTheirArraysAreMade)
{
    Machine m{Variant{}};
    ASSERT_TRUE(m.loaded);
    Fill(m);
    CMemorySaveData* files = new CMemorySaveData();
    ryn3vm::CPackedFile memoryPacked{common::CInterfacePtr<ISaveData>(files)};
    ASSERT_TRUE(memoryPacked.Init());
    int count = 0;
    ASSERT_TRUE(ryn3vm::CGlobalSaver(*m.table, memoryPacked).SaveGroup("KEY", "g.sav", "cfg", count));
    memory::CFastMemory plain;
    ASSERT_TRUE(memoryPacked.Read("g.sav", plain));
    std::vector<std::uint8_t> bytes(plain.GetData(), plain.GetData() + plain.GetSize());
    // The grid's record: two levels, the last inner length 1, three rows, three leaves, the first of four.
    const std::int32_t record[] = {2, 1, 3, 3, 4};
    std::size_t at = 0;
    // Searches byte by byte, since strings of varying length come before the record and it need
    // not start at a multiple of four.
    while (at + sizeof record <= bytes.size() && std::memcmp(bytes.data() + at, record, sizeof record) != 0) {
        ++at;
    }
    // Stops the test if the record was not found; otherwise the change below would hit unrelated
    // bytes.
    ASSERT_LE(at + sizeof record, bytes.size());
    const auto load = [&](std::int32_t rows) {
        std::vector<std::uint8_t> changed = bytes;
        // Byte 8 is the third word of the record, its number of rows; everything else stays as
        // saved, including the actual row data.
        std::memcpy(changed.data() + at + 8, &rows, 4);
        // A fresh machine for each load keeps the page counts comparable. It takes over as current
        // table from m and leaves none behind, so m is not used once the loads begin.
        Machine target{Variant{}};
        // An expectation and not an assertion, because an assertion can only be used where the
        // function returns nothing.
        EXPECT_TRUE(memoryPacked.Pack(changed.data(), static_cast<std::int32_t>(changed.size()),
                                      files->files["d.sav"]));
        ryn3vm::CGlobalLoader(*target.table, memoryPacked).LoadGroup("KEY", "d.sav", "cfg", count);
        return std::make_pair(target.Shape(target.Int("gGrid")), target.table->GetPageCount());
    };
    // Writes back the saved value 3, so this load shows that the patching itself does no harm and
    // gives the normal page count to compare with.
    const auto [shape, pages] = load(3);
    EXPECT_EQ(shape, (std::vector<int>{4, 0, 1}));
    const auto [refusedShape, refusedPages] = load(4000000);
    // Making the claimed rows would add millions of pages. The margin of 1000 allows for small
    // differences but not for rows built first and rejected later.
    EXPECT_LT(refusedPages, pages + 1000);
    // A level the file's bytes cannot stand for, though far from millions, is refused
    // the same way: the slack over one element a byte is a few hundred arrays.
    const auto [smallRefusedShape, smallRefusedPages] = load(60000);
    EXPECT_LT(smallRefusedPages, pages + 1000);
}

}  // namespace
}  // namespace vmlibtest
