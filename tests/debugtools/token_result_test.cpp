// Debugger values read from a paused machine's pages: a fake page heap for every
// shape of value, then a real machine stopped at a breakpoint.
#include "debugtools/token_result.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/memory.h"
#include "base/sjis_literal.h"
#include "data/debug_file_interface.h"
#include "debugtools/debug_file.h"
#include "debugtools/dp_analysis.h"
#include "debugtools/expression.h"
#include "debugtools/tool_client.h"
#include "debugtools/tool_messages.h"
#include "platform/host_fs.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vm/vm_debug.h"

namespace dpanalysis {
namespace {

// Values are laid out by hand in numbered pages, read back through the debugger's value reader and
// compared with the exact text it prints. Ty and PageHeap stand in for the type descriptions, the
// machine's pages and the program's debug data. A test fills the heap, takes a context from it and
// passes that to the reader, so a page number stored in a slot is what links one value to the
// next. The machine test at the end replaces the fakes with an assembled program stopped at a
// breakpoint, whose values a tool thread requests while the test's own thread pumps the link.
class Ty : public IDebugFileObjType {
public:
    Ty() = default;
    explicit Ty(int code, std::vector<Ty> elements = {}, std::string name = {})
        : m_code(code), m_name(std::move(name)), m_elements(std::move(elements))
    {
    }
    int GetTypeCode() const override { return m_code; }
    std::string GetName() const override { return m_name; }
    int GetElementCount() const override { return static_cast<int>(m_elements.size()); }
    // The pointer leads into m_elements, so it holds while this object lives and is not
    // reassigned. An index out of range gives null rather than a failure.
    const IDebugFileObjType* GetElement(int n) const override
    {
        return n >= 0 && n < GetElementCount() ? &m_elements[static_cast<std::size_t>(n)] : nullptr;
    }

private:
    int m_code = -1;
    std::string m_name;
    std::vector<Ty> m_elements;
};

// A variable has no slot number of its own. The tests list variables in slot order, so its place
// in the list has to match the slot that holds its value.
struct Var {
    std::string name;
    Ty type;
};

// A paused machine's heap: numbered pages of 32-bit slots, the local-page stack
// (innermost first), and the program's globals, functions and structures.
class PageHeap : public IVMDebugPage, public IVMDebugQcfFile {
public:
    // page holds the locals, function is an index into functions, and object is the page of the
    // structure whose method runs, or -1 for a plain function.
    struct Frame {
        int page;
        int function;
        int object;
    };

    // Sets or replaces a page. An empty list still makes a page, of zero bytes, which differs from
    // a page number that was never filled. structIndex is an index into structs, and -1 marks a
    // page that is no structure.
    void Slots(int page, std::vector<std::int32_t> slots, int structIndex = -1)
    {
        Bytes(page, slots.data(), static_cast<int>(slots.size() * 4));
        m_structs[page] = structIndex;
    }
    void Bytes(int page, const void* data, int size)
    {
        m_pages[page] = std::make_unique<common::CIMemory>(data, size);
    }
    // The ending zero byte belongs to the page: "pt" takes three bytes, so a text page need not be
    // a whole number of slots.
    void Text(int page, const char* text) { Bytes(page, text, static_cast<int>(std::strlen(text) + 1)); }

    std::vector<Var> globals;
    std::vector<std::vector<Var>> functions;
    // The order matters: the index here is the structIndex given to Slots, and it is how a page
    // finds its member names and types.
    std::vector<std::pair<std::string, std::vector<Var>>> structs;
    std::vector<Frame> frames;
    int globalPage = 0;

    // The same object answers for the pages and for the program's debug data. The context holds
    // plain pointers to it, so the heap must outlive any use of the context.
    SEvalContext Context()
    {
        SEvalContext context;
        context.page = this;
        context.qcf = this;
        context.paused = true;
        return context;
    }

    int GetSlotCount() override { return static_cast<int>(m_pages.size()); }
    // Null for an unknown page is what lets a test hold a dangling page number, such as 99, and
    // expect "?" for it.
    IMemory* GetPageMemory(int p) override
    {
        const auto found = m_pages.find(p);
        return found != m_pages.end() ? found->second.get() : nullptr;
    }
    int GetCurrentLocalPage() override { return frames.empty() ? -1 : frames[0].page; }
    int GetCurrentStructPage() override { return -1; }
    int GetPageKind(int p) override { return m_pages.count(p) != 0 ? 0 : -1; }
    // Finds the frame by its page number, not by its depth. The test against -1 keeps the bottom
    // entry of the stack from matching a frame.
    int GetPageFunction(int p) override
    {
        for (const Frame& frame : frames) {
            if (frame.page == p && p != -1) {
                return frame.function;
            }
        }
        return -1;
    }
    int GetPageStructIndex(int p) override
    {
        const auto found = m_structs.find(p);
        return found != m_structs.end() ? found->second : -1;
    }
    int GetGlobalPageNumber() override { return globalPage; }
    int GetArrayDepth(int) override { return -1; }
    const IDebugFileObjType* GetArrayElementType(int) override { return nullptr; }
    // The bottom entry of the stack is -1, as on the machine.
    int GetLocalPageCount() override { return static_cast<int>(frames.size()) + 1; }
    // The bottom entry needs no case of its own: with two frames the count is 3, and k = 2 falls
    // outside the list and gives -1.
    int GetLocalPageAt(int k) override
    {
        return k >= 0 && k < static_cast<int>(frames.size()) ? frames[static_cast<std::size_t>(k)].page : -1;
    }
    int GetArrayBaseStructIndex(int) override { return -1; }
    int GetRefCount(int p) override { return m_pages.count(p) != 0 ? 1 : -1; }
    int GetPageObject(int p) override
    {
        for (const Frame& frame : frames) {
            if (frame.page == p && p != -1) {
                return frame.object;
            }
        }
        return -1;
    }
    int GetStructPageCount() override { return 0; }
    int GetStructPageAt(int) override { return -1; }
    int GetReturnCount() override { return 0; }
    int GetReturnAt(int) override { return -1; }

    const char* GetFunctionName(int) override { return "f"; }
    const char* GetStructName(int n) override
    {
        return InRange(structs, n) ? structs[n].first.c_str() : nullptr;
    }
    // An unknown function gives -1, which sets it apart from a function with no variables.
    // GetMemberCount gives 0 for an unknown structure instead.
    int GetFunctionVarCount(int n) override
    {
        return InRange(functions, n) ? static_cast<int>(functions[n].size()) : -1;
    }
    // The order of the two checks matters: functions[n] may be indexed for its length once n
    // itself is known to be in range.
    const IDebugFileObjType* GetFunctionVarType(int n, int i) override
    {
        return InRange(functions, n) && InRange(functions[n], i) ? &functions[n][i].type : nullptr;
    }
    const char* GetFunctionVarName(int n, int i) override
    {
        return InRange(functions, n) && InRange(functions[n], i) ? functions[n][i].name.c_str() : nullptr;
    }
    int GetGlobalCount() override { return static_cast<int>(globals.size()); }
    const IDebugFileObjType* GetGlobalType(int i) override
    {
        return InRange(globals, i) ? &globals[i].type : nullptr;
    }
    const char* GetGlobalName(int i) override
    {
        return InRange(globals, i) ? globals[i].name.c_str() : nullptr;
    }
    int GetMemberCount(int n) override
    {
        return InRange(structs, n) ? static_cast<int>(structs[n].second.size()) : 0;
    }
    const IDebugFileObjType* GetMemberType(int n, int i) override
    {
        return InRange(structs, n) && InRange(structs[n].second, i) ? &structs[n].second[i].type : nullptr;
    }
    const char* GetMemberName(int n, int i) override
    {
        return InRange(structs, n) && InRange(structs[n].second, i) ? structs[n].second[i].name.c_str()
                                                                    : nullptr;
    }

private:
    // The size is cast to int so that the comparison stays signed. Compared with an unsigned size,
    // an index of -1 would turn into a huge number.
    template <class T>
    static bool InRange(const std::vector<T>& list, int i)
    {
        return i >= 0 && i < static_cast<int>(list.size());
    }

    std::map<int, std::unique_ptr<common::CIMemory>> m_pages;
    std::map<int, int> m_structs;
};

// Reads a value of the type at the slot, as the debugger reads a variable.
CTokenResult Read(PageHeap& heap, const Ty& type, int page, int slot)
{
    CTokenResult value;
    // ReadSlot is not told the type, so it must be in place before the call. The read may then
    // change it, as a structure's page can supply its own name.
    value.type = STypeDesc::FromObjType(&type);
    value.ReadSlot(page, slot, heap.Context(), 0);
    return value;
}

const Ty kInt(10);
const Ty kFloat(11);
const Ty kString(12);

// Page 1: a Point (struct 0) of an int, a float and a string; page 2 its text;
// page 3: three ints; page 4: a Line (struct 1) holding two Points; page 5 a
// second Point.
void FillShapes(PageHeap& heap)
{
    // The positions 0 to 3 in this list are the last arguments of the Slots calls below.
    heap.structs = {{"Point", {{"x", kInt}, {"y", kFloat}, {"label", kString}}},
                    {"Line", {{"from", Ty(13, {}, "Point")}, {"to", Ty(13, {}, "Point")}}},
                    {"Empty", {}},
                    // A member of type void takes no slot: the member list cannot go on.
                    {"Broken", {{"gap", Ty(0)}, {"after", kInt}}}};
    // A slot holds raw 32 bits, so the float goes in as its bit pattern; a plain conversion of 0.5
    // to an integer would store 0. The last slot is the page number of the text.
    heap.Slots(1, {7, std::bit_cast<std::int32_t>(0.5f), 2}, 0);
    heap.Text(2, "pt");
    heap.Slots(3, {10, 20, 30});
    // A structure inside a structure is held as a page number: from is page 1 and to is page 5.
    // Both Points name page 2 as their label, so one text serves two values.
    heap.Slots(4, {1, 5}, 1);
    heap.Slots(5, {-1, std::bit_cast<std::int32_t>(2.0f), 2}, 0);
    heap.Slots(6, {}, 2);
    heap.Slots(7, {0, 0}, 3);
}

TEST(TokenResultTest, EveryShapeOfValueReadsAndPrints)
{
    PageHeap heap;
    FillShapes(heap);
    heap.Slots(8, {1, 2, 3, 4, 5, 6, 7, 8, 9});  // three delegate entries of three slots
    heap.Text(9, "hi");
    // Slots of page 0 by the value they hold.
    heap.Slots(0, {
                      1,           // 0 Point
                      3,           // 1 array<int>
                      3,           // 2 ref int: page 3, slot 2
                      2,           // 3
                      99,          // 4 ref int whose target page does not exist
                      0,           // 5
                      9,           // 6 ref string
                      -1,          // 7 delegate without a page
                      8,           // 8 delegate of three entries
                      4,           // 9 option int, tag 0
                      0,           // 10
                      4,           // 11 option int, tag 1
                      1,           // 12
                      4,           // 13 option int??, tag 1
                      1,           // 14
                      4,           // 15 option int??, tag 2
                      2,           // 16
                      0,           // 17 ref option: page 0, slot 9
                      9,           // 18
                      3,           // 19 int&: page 3, slot 0
                      0,           // 20
                      9,           // 21 string&, one slot
                      6,           // 22 struct of no members
                      7,           // 23 struct whose members cannot be listed
                      4,           // 24 Line
                      1,           // 25 ref float: page 1, slot 1
                      1,           // 26
                      2,           // 27 bool 2 reads as true
                      0,           // 28 ref option at the largest slot there is
                      2147483647,  // 29
                  });
    struct Case {
        Ty type;
        int slot;
        const char* text;
    };
    // The "?" rows are values that cannot be read. Slot 4 names page 99, which was never filled,
    // and slot 30 is one past the last slot of page 0. The reference at slot 28 points to slot
    // 2147483647, where the option's tag would lie one further, beyond what an int can count.
    const Case cases[] = {
        {Ty(13, {}, "Point"), 0,
         "{\n"
         "int x        : 7\n"
         "float y      : 0.500000\n"
         "string label : \"pt\"\n"
         "}"},
        {Ty(79, {kInt}), 1, "{\n    10, 20, 30, \n}"},
        {Ty(18), 2, "Pointer(3, 2) -> 30"},
        {Ty(18), 4, "?"},
        {Ty(20), 6, "Pointer(9) -> \"hi\""},
        {Ty(63), 7, "[]"},
        {Ty(63), 8, "[3]"},
        {Ty(86, {kInt}), 9, "Some(4)"},
        {Ty(86, {kInt}), 11, "None()"},
        {Ty(86, {Ty(86, {kInt})}), 13, "Some(None())"},
        {Ty(86, {Ty(86, {kInt})}), 15, "None()"},
        {Ty(87, {kInt}), 17, "Pointer(0, 9) -> Some(4)"},
        {Ty(82, {kInt}), 19, "Pointer(3, 0) -> 10"},
        {Ty(82, {kString}), 21, "Pointer(0) -> \"hi\""},
        {Ty(13), 22, "{ }"},
        {Ty(13), 23, "?"},
        {Ty(19), 25, "Pointer(1, 1) -> 0.500000"},
        {Ty(47), 27, "true"},
        {Ty(87, {kInt}), 28, "?"},
        // Past the end of the page, and a type that names no value.
        {kInt, 30, "?"},
        {Ty(5), 0, "?"},
    };
    // One loop serves all the shapes, and the trace names the expected text, since a failure would
    // otherwise not tell which row it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(heap, c.type, 0, c.slot).FormatValue(1, 0), c.text);
    }
    // The structure's own name replaces the one the variable's type gave.
    EXPECT_EQ(Read(heap, Ty(13, {}, "Other"), 0, 0).type.GetTypeName(), "Point");
    // A member that stops the list still shows in its place.
    const CTokenResult broken = Read(heap, Ty(13), 0, 23);
    // Fatal on failure because the next line indexes the first child. The member after the void
    // one is missing from the list, since its slot cannot be known.
    ASSERT_EQ(broken.children.size(), 1u);
    EXPECT_EQ(broken.children[0].name, "gap");
}

TEST(TokenResultTest, LinePrintsMembersOfMembersAndFoldsTheLevelBelow)
{
    PageHeap heap;
    FillShapes(heap);
    // line is global 0 and many is global 1, which match the two slots put in page 0 below: page 4
    // for the Line and page 10 for the numbers.
    heap.globals = {{"line", Ty(13, {}, "Line")}, {"many", Ty(79, {kInt})}};
    std::vector<std::int32_t> numbers;
    // The values run from 0 to 72. At ten to a row, 25 of them give two full rows and a last row
    // of five, so the short row is covered too.
    for (int i = 0; i < 25; ++i) {
        numbers.push_back(i * 3);
    }
    heap.Slots(10, numbers);
    heap.Slots(0, {4, 10});
    CTokenResult line;
    ASSERT_TRUE(line.LookUpVariable("line", heap.Context()));
    // Names are padded to the longest declaration in their own structure: "int x" is filled out to
    // the 12 characters of "string label", while from and to line up with each other one level up.
    EXPECT_EQ(line.FormatLine(),
              "ｸﾞﾛｰﾊﾞﾙ Line line = {\n"_sj
              "Point from : {\n"
              "    int x        : 7\n"
              "    float y      : 0.500000\n"
              "    string label : \"pt\"\n"
              "}\n"
              "Point to   : {\n"
              "    int x        : -1\n"
              "    float y      : 2.000000\n"
              "    string label : \"pt\"\n"
              "}\n"
              "}");
    // With 0 as the first argument the members are still listed, but a member that is itself a
    // structure shrinks to {...}.
    EXPECT_EQ(line.FormatValue(0, 0),
              "{\n"
              "Point from : {...}\n"
              "Point to   : {...}\n"
              "}");
    CTokenResult many;
    ASSERT_TRUE(many.LookUpVariable("many", heap.Context()));
    // The columns are as wide as the widest number needs: "72, " takes four characters, so "0," is
    // followed by two spaces. The last number of a row keeps its comma as well.
    EXPECT_EQ(many.FormatLine(),
              "ｸﾞﾛｰﾊﾞﾙ array<int> many = {\n"_sj
              "    0,  3,  6,  9,  12, 15, 18, 21, 24, 27, \n"
              "    30, 33, 36, 39, 42, 45, 48, 51, 54, 57, \n"
              "    60, 63, 66, 69, 72, \n"
              "}");
}

TEST(TokenResultTest, ReadsStopFourLevelsDownAndWithinTheirBudget)
{
    PageHeap heap;
    // A structure whose member refers back to its own page, and arrays whose every
    // element is the same array again: what a damaged heap could hold.
    heap.structs = {{"Node", {{"next", Ty(13, {}, "Node")}, {"value", kInt}}}};
    // Slot 0 holds 1, this page's own number, so following next comes back to the same node
    // without end. The 42 beside it shows at each level that the node was really read.
    heap.Slots(1, {1, 42}, 0);
    // Wraps int four times, giving an array of arrays of arrays of arrays of int.
    Ty nested = kInt;
    for (int level = 0; level < 4; ++level) {
        nested = Ty(79, {nested});
    }
    // Each of the 4096 elements is the number of this very page. Read in full, four levels would
    // come to 4096 to the fourth power, or 2 to the 48th, values.
    heap.Slots(2, std::vector<std::int32_t>(4096, 2));
    heap.Slots(0, {1, 2});

    const CTokenResult node = Read(heap, Ty(13), 0, 0);
    ASSERT_TRUE(node.valid);
    const CTokenResult* level = &node;
    int depth = 0;
    // Walks down through next, the first child. The top node and three below it have children; the
    // node at depth 4 has none, yet still counts as valid, so a cut at the depth limit is not
    // reported as a failed read.
    while (!level->children.empty()) {
        EXPECT_EQ(level->children[1].intValue, 42);
        level = &level->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 4);
    EXPECT_TRUE(level->valid);

    // 4096 x 4096 x ... elements: the read stops at its budget instead.
    const CTokenResult arrays = Read(heap, nested, 0, 1);
    ASSERT_TRUE(arrays.valid);
    std::size_t values = 0;
    // A lambda cannot call itself by name, so it is passed to itself as an argument. The written
    // return type is needed, because a deduced one would not be known yet at the inner call.
    const auto count = [&values](const CTokenResult& value, const auto& self) -> void {
        values += value.children.size();
        for (const CTokenResult& child : value.children) {
            self(child, self);
        }
    };
    count(arrays, count);
    // The lower bound of 8192 shows that the read went below the first array before stopping. The
    // upper bound is 262144, which is 64 times 4096, for all levels together.
    EXPECT_GT(values, 4096u * 2);
    EXPECT_LE(values, std::size_t{1} << 18);
}

TEST(TokenResultTest, LookUpFindsLocalsThenTheMethodsMembersThenGlobals)
{
    PageHeap heap;
    FillShapes(heap);
    heap.globals = {{"x", kInt}, {"only", kInt}, {"far", kInt}};
    heap.Slots(0, {100, 101, 102});
    // Function 0 has the local x, function 1 has far and deep, and function 2 has none. The frames
    // below refer to these by index.
    heap.functions = {{{"x", kInt}}, {{"far", kInt}, {"deep", kString}}, {}};
    // Frame 0 runs function 0 with object page 5 (a Point: its x hidden by the local x);
    // frame 1 runs a method of the Point at page 1; frame 2 function 1.
    heap.Slots(20, {5});
    heap.Slots(21, {});
    heap.Slots(22, {-5, 2});
    // The innermost frame comes first. y must print 2.000000 from its object, page 5; a result of
    // 0.500000 would mean that the outer frame's object, page 1, had been used.
    heap.frames = {{20, 0, 5}, {21, 2, 1}, {22, 1, -1}};
    // The expected kinds are 0 for a global, 1 for a local and 3 for a member of the method's
    // object. x exists as all three, with the values 100, 5 and -1, and the local wins.
    const struct {
        const char* name;
        int kind;
        const char* text;
    } cases[] = {
        {"x", 1, "5"},          {"y", 3, "2.000000"},  // the innermost frame's object
        {"label", 3, "\"pt\""}, {"only", 0, "101"},
        {"far", 1, "-5"},  // an outer frame's local hides the global
        {"deep", 1, "\"pt\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTokenResult value;
        ASSERT_TRUE(value.LookUpVariable(c.name, heap.Context()));
        EXPECT_EQ(value.kind, c.kind);
        EXPECT_EQ(value.FormatValue(1, 0), c.text);
    }
    CTokenResult missing;
    EXPECT_FALSE(missing.LookUpVariable("nothing", heap.Context()));
    // A failed lookup still leaves the name asked for in the value.
    EXPECT_EQ(missing.name, "nothing");
    // x is a name the heap does know. The lookup fails here because an empty context has neither
    // pages nor debug data to search.
    EXPECT_FALSE(missing.LookUpVariable("x", SEvalContext{}));
}

class FakeSource : public IDebugFileVarSource {
public:
    // index does two jobs: it is the slot of a variable or member, and it is the value of an
    // integer constant. function stays -1 for sources that belong to no function.
    FakeSource(int kind, Ty type, std::string name, int index, int function = -1)
        : m_kind(kind), m_type(std::move(type)), m_name(std::move(name)), m_index(index), m_function(function)
    {
    }
    std::int32_t GetKind() override { return m_kind; }
    const IDebugFileObjType* GetType() override { return &m_type; }
    const char* GetName() override { return m_name.c_str(); }
    std::int32_t GetPosition1() override { return 0; }
    std::int32_t GetPosition2() override { return 0; }
    std::int32_t GetPosition3() override { return 0; }
    std::int32_t GetPosition4() override { return 0; }
    std::int32_t GetIndex() override { return m_index; }
    std::int32_t GetFunctionNumber() override { return m_function; }
    // This is how RED prints as 2, and how ON, given 5, prints as true: a nonzero value counts as
    // true for a bool constant.
    std::int32_t GetIntValue() override { return m_index; }
    float GetFloatValue() override { return 0.25f; }
    const char* GetStringValue() override { return "text"; }

private:
    int m_kind;
    Ty m_type;
    std::string m_name;
    int m_index;
    int m_function;
};

TEST(TokenResultTest, VariableSourcesOfEveryKind)
{
    PageHeap heap;
    FillShapes(heap);
    // The array has index 1, so it must be read from slot 1, which leads to page 3. Slot 0 holds
    // another valid page, the Line, so reading the wrong slot would show.
    heap.Slots(0, {4, 3});
    heap.functions = {{{"p", Ty(13, {}, "Point")}, {"r", Ty(18)}}};
    // p is in slot 0 and leads to page 5. r takes slots 1 and 2, so 3, 1 points to the second int
    // of page 3, which is 20.
    heap.Slots(20, {5, 3, 1});
    // The frame's object is page 1, so the member x prints 7, not the -1 of the Point in page 5
    // that the local p names.
    heap.frames = {{20, 0, 1}};
    // Globals, locals and members read the pages and constants read the source itself. A structure
    // constant has no value to show and prints "?". The unknown kind 7 prints no word for its
    // kind, but the space after it stays.
    const struct {
        FakeSource source;
        const char* line;
    } cases[] = {
        {{0, Ty(79, {kInt}), "a", 1}, "ｸﾞﾛｰﾊﾞﾙ array<int> a = {\n    10, 20, 30, \n}"_sj},
        {{1, Ty(13, {}, "Point"), "p", 0, 0},
         "ﾛｰｶﾙ Point p = {\nint x        : -1\nfloat y      : 2.000000\nstring label : \"pt\"\n}"_sj},
        {{1, Ty(18), "r", 1, 0}, "ﾛｰｶﾙ ref int r = Pointer(3, 1) -> 20"_sj},
        {{3, kInt, "x", 0, 0}, "ﾒﾝﾊﾞ int x = 7"_sj},
        {{2, Ty(92, {}, "Colour"), "RED", 2}, "const Colour RED = 2"},
        {{2, kFloat, "HALF", 0}, "const float HALF = 0.250000"},
        {{2, kString, "NAME", 0}, "const string NAME = \"text\""},
        {{2, Ty(47), "ON", 5}, "const bool ON = true"},
        {{2, Ty(13, {}, "Point"), "P", 0}, "const Point P = ?"},
        // A function with no running frame, and a kind the file cannot mean.
        {{1, kInt, "gone", 0, 4}, "ﾛｰｶﾙ int gone = ?"_sj},
        {{7, kInt, "odd", 0}, " int odd = ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CTokenResult value;
        // The rows are const and the getters of a source are not, so each source is copied before
        // it is used.
        FakeSource source = c.source;
        value.FromVarSource(source, heap.Context());
        EXPECT_EQ(value.FormatLine(), c.line);
    }
}

TEST(TokenResultTest, MembersElementsAndReferencesInExpressions)
{
    PageHeap heap;
    FillShapes(heap);
    // A reference fills two slots but is one variable. The unnamed void entries stand for the
    // second slots, which keeps each list position equal to its slot number: r is 3, lost is 5 and
    // n is 7.
    heap.globals = {{"pt", Ty(13, {}, "Point")},
                    {"a", Ty(79, {kInt})},
                    {"line", Ty(13, {}, "Line")},
                    {"r", Ty(18)},  // slots 3 and 4
                    {"", Ty(0)},
                    {"lost", Ty(18)},
                    {"", Ty(0)},
                    {"n", kInt}};
    // r is 3, 1 and so refers to the 20 in page 3, while lost names page 77, which was never
    // filled. n is 1, which makes a[n] the second element, 20.
    heap.Slots(0, {1, 3, 4, 3, 1, 77, 0, 1});
    // A null expectation means that the text parses but has no value: an unknown member, a member
    // of an int, an index out of range or a bool used as an index. lost compares equal to NULL
    // because its page does not exist. A string result comes without the quotes that a printed
    // value has.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"pt.x", "7"},
        {"pt.x + a[2]", "37"},
        {"line.to.y * 2", "4.000000"},
        {"pt.label + \"!\"", "pt!"},
        {"pt.z", nullptr},
        {"n.x", nullptr},
        {"pt.5", nullptr},
        {"a[2]", "30"},
        {"a[3]", nullptr},
        {"a[-1]", nullptr},
        {"a[true]", nullptr},
        {"a[n]", "20"},
        {"r === NULL", "false"},
        {"lost === NULL", "true"},
        {"r + 1", "21"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        CExpression expression;
        // Parsing has to succeed even for the rows that expect no value, so that their failure is
        // known to come from the evaluation.
        ASSERT_TRUE(expression.Parse(text));
        std::string value;
        EXPECT_EQ(expression.EvaluateToText(heap.Context(), value), expected != nullptr);
        if (expected != nullptr) {
            EXPECT_EQ(value, expected);
        }
    }
}

// Lines are counted from 0.
constexpr char kStructSource[] =
    ".struct Point\n"               // 0
    "    .member int x\n"           // 1
    "    .member float y\n"         // 2
    ".end\n"                        // 3
    ".global Point pt\n"            // 4
    ".global array<int> numbers\n"  // 5
    ".callbacks\n"                  // 6
    ".function void main()\n"       // 7
    "    PushGlobalPageNumber\n"    // 8  numbers = new int[3]
    "    Push 1\n"                  // 9
    "    Push 3\n"                  // 10
    "    ArrayAlloc 1\n"            // 11
    "    Push 2\n"                  // 12 numbers[2] = 30
    "    Push 30\n"                 // 13
    "    Assign 1\n"                // 14
    "    Pop\n"                     // 15
    "    PushGlobalPageNumber\n"    // 16 pt = new Point
    "    Push 0\n"                  // 17
    "    NewStruct Point, -1\n"     // 18
    "    Assign 1\n"                // 19 leaves pt's page for the next
    "    Push 0\n"                  // 20 pt.x = 4
    "    Push 4\n"                  // 21
    "    Assign 1\n"                // 22
    "    Pop\n"                     // 23
    "    Return\n"                  // 24
    ".end\n";                       // 25

// The Return of main. Stopping here means that the assignments above it have run, while main's
// work is still there to be read.
constexpr int kStopLine = 24;

// The debugger plug-in over a real machine, with a tool on the private socket.
class TokenResultMachineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The random number gives each run a folder of its own, so that runs at the same time do
        // not share a socket or a program file.
        host_ =
            std::filesystem::temp_directory_path() / ("veyra-val-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_);
        // Access for the owner alone. The tool's link is opened in this same folder further down.
        ASSERT_EQ(chmod(host_.c_str(), 0700), 0);
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), folder_));
        // The base folder is shared by the whole process. The old one is kept so that TearDown can
        // put it back for the tests that follow.
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(folder_ + "\\");
        machineHost_.baseFolder = folder_ + "\\";
        machineHost_.saveRoot = folder_ + "\\";
        machineHost_.codeName = folder_ + "\\code.qcf";
        machineHost_.debugMode = true;
        machineHost_.debugFunctionCount = 4;
        // Keeps the machine's run going until Converse sets this to false, which is what ends it.
        machineHost_.answerWhenDone = true;

        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        ASSERT_TRUE(assembler.Assemble(kStructSource, "v.qasm", writer));
        const std::vector<std::uint8_t> program = writer.Build();
        ASSERT_TRUE(filesystem::WriteFileFromMemory(machineHost_.codeName, program.data(),
                                                    static_cast<std::int32_t>(program.size())));
        // Built from the same assembler and writer as the program, so that its line numbers and
        // variable slots agree with the code that runs.
        const std::vector<std::uint8_t> info =
            qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, "v.qasm", kStructSource));
        ASSERT_TRUE(debugFile_.LoadImage(info.data(), info.size()));

        ryn3vm::CreateVM(0);
        // A borrowed pointer: the machine belongs to the holder that TearDown resets, after which
        // vm_ must not be used.
        vm_ = ryn3vm::GetCurrentMachine();
        // The machine reports the end of main like an error; it marks the program's end.
        vm_->SetErrorPresenter([](usernotice::CVMErrorDialog&, std::vector<std::string>&) { return 0; });
        ASSERT_TRUE(vm_->Init(&machineHost_, &machineHost_));

        ASSERT_TRUE(hub_.Open(host_.string()));
        // The receiver looks at plugin_ when a message arrives, so it can be set before the
        // plug-in is made. No message may be delivered before that, as plugin_ is still empty
        // here.
        hub_.SetReceiver([this](std::uint64_t tool, std::uint32_t message, std::uint32_t wParam,
                                std::int32_t lParam) { plugin_->OnMessage(tool, message, wParam, lParam); });
        CDPAnalysis::SLinks links;
        // The plug-in finds its debug data by interface id. The one id known here gives the loaded
        // file and the others give null.
        links.lookup = [this](const common::InterfaceId& id) -> void* {
            return id == IID_IDebugFile ? static_cast<IDebugFile*>(&debugFile_) : nullptr;
        };
        links.machine = [this]() -> IVM* { return vm_; };
        links.hub = &hub_;
        plugin_.Reset(new CDPAnalysis(1, 2, links));
        ASSERT_TRUE(plugin_->Initialize());
    }

    void TearDown() override
    {
        // A fatal failure in SetUp skips the rest of it but still leads here, so the plug-in may
        // not exist yet.
        if (plugin_) {
            plugin_->Stop();
            plugin_.Reset();
        }
        hub_.Close();
        ryn3vm::GetVMHolder().Reset();
        filesystem::SetBaseFolder(oldBase_);
        // With an error code to fill, a folder that cannot be removed does not throw out of the
        // clean-up.
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }

    // The tool talks on its own thread while this one pumps the link, through the
    // machine's own pumps while it runs the program.
    void Converse(const std::function<void(dptransport::CToolClient&)>& script, bool runMachine)
    {
        // Set on the tool's thread and read on this one, hence atomic.
        std::atomic<bool> done{false};
        // A failed assertion in the script returns from the script alone, so done is still set and
        // the loops below can end. The thread uses locals of this call by reference, which is why
        // it is joined before the call returns.
        std::thread tool([&] {
            script(client_);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (runMachine) {
            // While the program runs or is stopped, this thread is inside Run and cannot reach the
            // loop below, so the link has to be pumped from the machine's own pump.
            machineHost_.onPump = [&] {
                hub_.Pump();
                // Both conditions are needed: the script may finish just after sending its last
                // command, before the program has run to its end. Past the deadline the run is
                // ended regardless.
                if ((done && !vm_->IsExecuting()) || std::chrono::steady_clock::now() > deadline) {
                    machineHost_.answerWhenDone = false;
                }
            };
            vm_->Run();
            // The function refers to locals of this call, so it must not stay behind in the host
            // once they are gone.
            machineHost_.onPump = nullptr;
        }
        // Does all the pumping when the machine is not run. After a run it serves a script that is
        // not yet finished.
        while (!done && std::chrono::steady_clock::now() < deadline) {
            hub_.Wait(10);
            hub_.Pump();
        }
        tool.join();
    }

    // Returns the position of the first source with this name, which is the number a tool sends to
    // ask for a value line.
    std::uint32_t SourceOf(const char* name)
    {
        for (std::uint32_t i = 0; i < debugFile_.GetVarSourceCount(0); ++i) {
            IDebugFileVarSource* source = debugFile_.GetVarSource(0, i);
            if (source != nullptr && std::string(source->GetName()) == name) {
                return i;
            }
        }
        // Not a fatal assertion, as those cannot be used in a function that returns a value. The
        // test is marked as failed and goes on with source 0.
        ADD_FAILURE() << "no source reference for " << name;
        return 0;
    }

    std::filesystem::path host_;
    std::string folder_;
    std::string oldBase_;
    vmtest::CVMTestHost machineHost_;
    ryn3vm::CTesselVM* vm_ = nullptr;
    debugfile::CDebugFile debugFile_;
    dptransport::CToolHub hub_;
    common::CInterfacePtr<CDPAnalysis> plugin_;
    dptransport::CToolClient client_;
};

TEST_F(TokenResultMachineTest, TheToolPrintsAStructureAndAnArrayOfTheStoppedProgram)
{
    ASSERT_TRUE(client_.Connect(hub_.GetPath()));
    const std::uint32_t point = SourceOf("pt");
    const std::uint32_t numbers = SourceOf("numbers");
    // The breakpoint is placed before the machine runs; otherwise the program could pass the line
    // before the tool had asked for the stop.
    Converse(
        [](dptransport::CToolClient& client) {
            ASSERT_TRUE(client.Request(message::kHello));
            ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kStopLine));
        },
        false);
    std::vector<std::string> lines;
    Converse(
        [&](dptransport::CToolClient& client) {
            bool halted = false;
            // The tool is not told of the stop here but asks again and again, taking 0 in wParam
            // as halted. At most 2000 rounds with a pause of 2 ms each allow at least four
            // seconds.
            for (int i = 0; i < 2000 && !halted; ++i) {
                ASSERT_TRUE(client.Request(message::kRunningState));
                const platform::DebugFrame* state = client.FindReply(message::kRunningState);
                halted = state != nullptr && state->wParam == 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ASSERT_TRUE(halted);
            for (const std::uint32_t source : {point, numbers}) {
                ASSERT_TRUE(client.Request(message::kValueLine, 0, static_cast<std::int32_t>(source)));
                const platform::DebugFrame* line = client.FindReply(message::kValueLine);
                ASSERT_NE(line, nullptr);
                // A Shift_JIS text with its zero byte.
                lines.emplace_back(
                    reinterpret_cast<const char*>(line->block.data()),
                    strnlen(reinterpret_cast<const char*>(line->block.data()), line->block.size()));
            }
            // The second toggle takes the breakpoint away again, before the program is told to go
            // on from that line.
            ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kStopLine));
            // Without this the program would stay stopped, and Converse would wait for its
            // deadline instead of for the end of main.
            ASSERT_TRUE(client.Request(message::kCommand, command::kContinue));
        },
        true);
    // The program sets pt.x and numbers[2]. The zeros for y and the first two elements show that
    // the fields it never assigns are read as well.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ｸﾞﾛｰﾊﾞﾙ Point pt = {\nint x   : 4\nfloat y : 0.000000\n}"_sj,
                         "ｸﾞﾛｰﾊﾞﾙ array<int> numbers = {\n    0,  0,  30, \n}"_sj,
                     }));
    EXPECT_FALSE(vm_->IsExecuting());
    client_.Close();
}

}  // namespace
}  // namespace dpanalysis
