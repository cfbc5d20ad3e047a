/*
 * Exercises the table that holds a program's heap pages: numbering and reuse, reference counts,
 * lookups by kind, and saving and loading. The tests create pages through the fixture's table and
 * then look at counts, slots and numbers. The save tests push a populated heap through a byte
 * stream into a second table, where page numbers must be unchanged while functions, structs and
 * types are found again by name. Other load tests hand-build streams with RecordWriter, most of
 * them broken in one place, and expect a refused load to leave the table empty.
 */
#include "vm/page_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "heap_fixture.h"
#include "vm/array_page.h"
#include "vm/delegate_page.h"
#include "vm/func_page.h"
#include "vm/global_page.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace {

using heaptest::HeapTest;
using heaptest::typecode::kInt;
using heaptest::typecode::kString;
namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

// Copies only the part written so far, since the position after a save is the number of bytes
// written. Comparing the results therefore compares whole saved heaps.
std::vector<std::uint8_t> Content(const memory::CFastMemory& stream)
{
    return std::vector<std::uint8_t>(stream.GetData(), stream.GetData() + stream.GetPosition());
}

// A stream holding exactly these bytes, positioned at the start.
void Fill(memory::CFastMemory& stream, const std::vector<std::uint8_t>& bytes)
{
    stream.Assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Words and NUL-terminated texts, as the heap records are written.
class RecordWriter {
public:
    // Writes the low byte first. The cast to unsigned keeps the shift a plain bit move for
    // negative values, so -1 becomes FF FF FF FF and 0x4141 becomes 41 41 00 00.
    RecordWriter& Int(std::int32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        }
        return *this;
    }
    // Writes no length. A string page record needs its byte count before the text, with the NUL
    // included: Int(2) goes before Text("a").
    RecordWriter& Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    // Takes slots but writes their size in bytes first: {1, 0, 0} gives the word 12 and then three
    // words, and an empty list gives a single 0.
    RecordWriter& Bytes(const std::vector<std::int32_t>& slots)
    {
        Int(static_cast<std::int32_t>(slots.size() * 4));
        for (const std::int32_t slot : slots) {
            Int(slot);
        }
        return *this;
    }
    RecordWriter& Raw(const std::vector<std::uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<std::uint8_t> Build() const { return bytes; }

    std::vector<std::uint8_t> bytes;
};

TEST_F(HeapTest, NumbersAreReusedLastFreedFirst)
{
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(table->CreateStringPage(), i);
    }
    ASSERT_TRUE(table->Release(5));
    ASSERT_TRUE(table->Release(3));

    EXPECT_EQ(table->CreateStringPage(), 3);
    EXPECT_EQ(table->CreateStringPage(), 5);
    EXPECT_EQ(table->CreateStringPage(), 6) << "with no free number the next is the slot count";
}

// A page starts with one reference, held by whoever created it. AddRef makes that two here, so the
// first Release only counts down and the second deletes the page and frees its number.
TEST_F(HeapTest, ReleaseDeletesAtTheLastReference)
{
    const int n = table->CreateStringPage("kept");
    ASSERT_TRUE(table->AddRef(n));

    ASSERT_TRUE(table->Release(n));
    EXPECT_EQ(table->GetRefCount(n), 1);
    EXPECT_STREQ(table->GetStringPage(n)->GetText(), "kept");

    ASSERT_TRUE(table->Release(n));
    EXPECT_FALSE(table->Exists(n));
    EXPECT_FALSE(table->Release(n)) << "a number that names no page";
    EXPECT_FALSE(table->AddRef(-1));
    EXPECT_EQ(table->CreateStringPage(), n);
}

TEST_F(HeapTest, ReleaseTakesATreeDownChildrenFirst)
{
    // Holder { text, at: Point { name }, list, handler } numbered in creation order.
    const int holder = table->CreateStructPage(p.holder, false);
    ASSERT_EQ(holder, 0);
    // One call makes six pages, because the struct creates its text, its nested point with a name,
    // its list and its handler along with itself.
    ASSERT_EQ(table->GetPageCount(), 6);

    ASSERT_TRUE(table->Release(holder));
    EXPECT_EQ(table->GetPageCount(), 0);

    // Freed: handler 5, list 4, the point's name 3, the point 2, text 1, holder 0.
    // Numbers come back last freed first.
    std::vector<int> reused;
    for (int i = 0; i < 6; ++i) {
        reused.push_back(table->CreateStringPage());
    }
    // The creation order coming back proves the exact reverse was the order of freeing. A holder
    // freed before its members would have its 0 at the end of this list.
    EXPECT_EQ(reused, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(HeapTest, ALongChainIsReleasedWithoutDeepNesting)
{
    // Each node holds the next through a counted reference; deleting the head takes
    // the whole chain, far deeper than native calls could nest.
    constexpr int kNodes = 50000;
    const int head = table->CreateStructPage(p.node, false);
    int last = head;
    for (int i = 1; i < kNodes; ++i) {
        const int node = table->CreateStructPage(p.node, false);
        // Stores the number without AddRef: the reference the new node was created with passes to
        // the slot. Counting it again would stop the release at the second node, and the rest of
        // the chain would survive.
        table->GetStructPage(last)->GetData()[1] = node;
        last = node;
    }
    ASSERT_EQ(table->GetPageCount(), kNodes);
    ASSERT_TRUE(table->Release(head));
    EXPECT_EQ(table->GetPageCount(), 0);
}

TEST_F(HeapTest, ReleasesThatRunNothingAndStringsMadeForAMoment)
{
    // A release that would finalise a struct is refused whole; one that only counts
    // down, or drops a string, happens.
    const int node = table->CreateStructPage(p.node, false);
    const int text = table->CreateStringPage("gone");
    // This is the struct's last reference, so the call must refuse before it counts down. With a
    // second reference the same call succeeds and takes the count from 2 to 1.
    EXPECT_FALSE(table->ReleaseWithoutFinalizing(node));
    EXPECT_EQ(table->GetRefCount(node), 1);
    ASSERT_TRUE(table->AddRef(node));
    EXPECT_TRUE(table->ReleaseWithoutFinalizing(node));
    EXPECT_EQ(table->GetRefCount(node), 1);
    EXPECT_TRUE(table->ReleaseWithoutFinalizing(text));
    EXPECT_FALSE(table->Exists(text));
    EXPECT_FALSE(table->ReleaseWithoutFinalizing(text));
    EXPECT_FALSE(table->ReleaseWithoutFinalizing(-1));
    EXPECT_EQ(table->CreateStringPage("back"), text) << "the string went back like any release";

    // Two strings can be made and dropped without a trace only when recycled string
    // pages and free numbers are both waiting for them.
    ryn3vm::CPageTable fresh(&image, &runner);
    EXPECT_FALSE(fresh.CanMakeAndDropStrings(1));
    const int a = fresh.CreateStringPage("a");
    const int b = fresh.CreateStringPage("b");
    EXPECT_FALSE(fresh.CanMakeAndDropStrings(2));
    // Released in this order so that a is on top of the free numbers and the next string created
    // takes it.
    ASSERT_TRUE(fresh.Release(b));
    ASSERT_TRUE(fresh.Release(a));
    EXPECT_TRUE(fresh.CanMakeAndDropStrings(2));
    EXPECT_FALSE(fresh.CanMakeAndDropStrings(3));
    // Each string made takes one recycled page and one free number.
    EXPECT_EQ(fresh.CreateStringPage("s"), a);
    EXPECT_TRUE(fresh.CanMakeAndDropStrings(1));
    EXPECT_FALSE(fresh.CanMakeAndDropStrings(2));
    EXPECT_EQ(fresh.CreateStringPage("t"), b);
    // A free number with no string page waiting is not enough.
    ASSERT_TRUE(fresh.Release(fresh.CreateStructPage(p.node, false)));
    EXPECT_FALSE(fresh.CanMakeAndDropStrings(1));
}

// The second array takes the number of the first, so anything left over would show: four elements,
// the allocated state, the int element type or a reference count other than 1.
TEST_F(HeapTest, RecycledPagesComeBackCleared)
{
    const int array = table->CreateArrayPage(CObjType(kInt));
    ASSERT_TRUE(table->GetArrayPage(array)->Alloc(4));
    ASSERT_TRUE(table->Release(array));

    const int again = table->CreateArrayPage(CObjType(kString));
    ASSERT_EQ(again, array);
    ryn3vm::CArrayPage* page = table->GetArrayPage(again);
    EXPECT_EQ(page->GetCount(), 0);
    EXPECT_FALSE(page->IsAllocated());
    EXPECT_EQ(page->GetElementType(), kString);
    EXPECT_EQ(page->GetPageNumber(), again);
    EXPECT_EQ(table->GetRefCount(again), 1);
}

// Each row gives one page number and which lookups may answer for it. A number of the wrong kind
// gives null, not a page of another class. Global, function, array and struct pages count as
// variable lists; strings and delegates do not.
TEST_F(HeapTest, TypedLookupsAnswerOnlyTheirKind)
{
    MakeGlobals();
    const int function = table->CreateFuncPage(image.GetFunction(p.take));
    const int text = table->CreateStringPage();
    const int array = table->CreateArrayPage(CObjType(kInt));
    const int object = table->CreateStructPage(p.point, false);
    const int delegate = table->CreateDelegatePage();
    const int global = table->GetGlobalPageNumber();

    struct Row {
        int page;
        bool global, function, string, array, object, delegate, varList;
    };
    // The last two rows lie just outside the table on either side: -1, and the slot count, which
    // is one past the highest number.
    const Row rows[] = {
        {global, true, false, false, false, false, false, true},
        {function, false, true, false, false, false, false, true},
        {text, false, false, true, false, false, false, false},
        {array, false, false, false, true, false, false, true},
        {object, false, false, false, false, true, false, true},
        {delegate, false, false, false, false, false, true, false},
        {-1, false, false, false, false, false, false, false},
        {table->GetSlotCount(), false, false, false, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        EXPECT_EQ(table->GetGlobalPage(row.page) != nullptr, row.global);
        EXPECT_EQ(table->GetFuncPage(row.page) != nullptr, row.function);
        EXPECT_EQ(table->GetStringPage(row.page) != nullptr, row.string);
        EXPECT_EQ(table->GetArrayPage(row.page) != nullptr, row.array);
        EXPECT_EQ(table->GetStructPage(row.page) != nullptr, row.object);
        EXPECT_EQ(table->GetDelegatePage(row.page) != nullptr, row.delegate);
        EXPECT_EQ(table->IsVarListPage(row.page), row.varList);
    }
    EXPECT_EQ(table->GetVarCount(global), 5);
    EXPECT_EQ(table->GetVarCount(function), 5) << "three arguments, the reference's second slot, one local";
    EXPECT_EQ(table->GetVarCount(object), 3);
    EXPECT_EQ(table->GetVarCount(text), -1);
}

TEST_F(HeapTest, SlotsAreReadAndWrittenInsideTheirPage)
{
    const int object = table->CreateStructPage(p.point, false);
    std::int32_t value = 0;
    EXPECT_TRUE(table->SetSlot(object, 0, 42));
    EXPECT_TRUE(table->GetSlot(object, 0, value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(table->GetSlot(object, 3, value)) << "three slots";
    EXPECT_FALSE(table->SetSlot(object, -1, 0));
    EXPECT_FALSE(table->GetSlot(table->CreateStringPage(), 0, value)) << "a string page has no slots";
}

// Slot 2 of a Point holds the number of a string page. Copying that number as it is would make two
// structs share one string, and releasing both would drop its reference twice.
TEST_F(HeapTest, CopyPageCopiesValuesNotNumbers)
{
    const int object = table->CreateStructPage(p.point, false);
    ryn3vm::CStructPage* point = table->GetStructPage(object);
    point->SetInt(0, 9);
    point->SetString(2, "here");

    const int copy = table->CopyPage(object);
    ASSERT_GE(copy, 0);
    ryn3vm::CStructPage* copied = table->GetStructPage(copy);
    EXPECT_EQ(*copied->GetIntPointer(0), 9);
    EXPECT_STREQ(copied->GetString(2)->GetText(), "here");
    // point was fetched before CopyPage added pages and is still read here, so the test relies on
    // page objects staying where they are while the table grows.
    EXPECT_NE(copied->GetData()[2], point->GetData()[2]) << "the copy has a string page of its own";

    EXPECT_EQ(table->CopyPage(table->CreateFuncPage(image.GetFunction(p.f))), -1);
    EXPECT_EQ(table->CopyPage(-1), -1);
}

TEST_F(HeapTest, StatisticsCountPagesAndBytes)
{
    table->CreateStringPage("abc");
    const int array = table->CreateArrayPage(CObjType(kInt));
    table->GetArrayPage(array)->Alloc(3);
    EXPECT_EQ(table->GetPageCount(), 2);
    // The string takes 4 bytes, three letters and the NUL; the array takes 3 elements of 4 bytes,
    // which is 12.
    EXPECT_EQ(table->GetTotalBytes(), 4 + 12);
}

// The wrapper has no lifetime of its own: AddRef and Release both answer 1, and GetMemory hands
// out the same object when asked again.
TEST_F(HeapTest, MemoryWrapperWorksOnThePageBlockAndCountsNothing)
{
    const int n = table->CreateStringPage("abc");
    ryn3vm::CPage* page = table->GetPage(n);
    IMemory* memory = page->GetMemory();
    EXPECT_EQ(page->GetMemory(), memory);
    EXPECT_EQ(memory->AddRef(), 1);
    EXPECT_EQ(memory->Release(), 1);
    EXPECT_EQ(memory->GetSize(), 4);
    // The clearing stands even though the size is refused: the 4 bytes are gone and the block is
    // empty afterwards, yet a later Resize still works.
    EXPECT_FALSE(memory->ClearAndResize(-1));
    EXPECT_EQ(memory->GetSize(), 0);
    EXPECT_EQ(memory->GetData(), nullptr);
    EXPECT_TRUE(memory->Resize(2));
    EXPECT_EQ(page->GetBlock().GetSize(), 2);
}

// The header alone: -1 as the number of the global page, since there is none, and then a slot
// count of 0.
TEST_F(HeapTest, EmptyTableSavesEightBytes)
{
    memory::CFastMemory stream;
    ASSERT_TRUE(table->Save(stream));
    EXPECT_EQ(Content(stream), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

// Every kind of page, with references between them, the way a running program leaves them.
class HeapSaveTest : public HeapTest {
protected:
    // Builds pages that refer to each other across kinds. The members keep their numbers, which
    // the tests use to find the same pages in a second table, as loading keeps numbers.
    void Populate()
    {
        global = MakeGlobals();
        ryn3vm::CGlobalPage* globals = table->GetGlobalPage(global);
        globals->GetSlots()[0] = 77;
        static_cast<IString*>(globals->GetPointer(1))->SetText("global text");
        function = table->CreateFuncPage(image.GetFunction(p.take));
        ryn3vm::CFuncPage* call = table->GetFuncPage(function);
        // ref int r -> the global int.
        call->GetSlots()[2] = global;
        call->GetSlots()[3] = 0;
        // The reference argument in slots 2 and 3 holds the global page, so the page needs a count
        // for it. Without it, finalising the function page would take away the count that belongs
        // to the creator.
        table->AddRef(global);
        names = table->CreateArrayPage(CObjType(kString));
        table->GetArrayPage(names)->Alloc(2);
        table->GetArrayPage(names)->SetString(1, "second");
        holder = table->CreateStructPage(p.holder, false);
        point = table->GetStructPage(holder)->GetData()[1];
        ryn3vm::CDelegatePage* handler = table->GetDelegatePage(table->GetStructPage(holder)->GetData()[3]);
        handler->Add(point, p.f);
        handler->Add(-1, p.g);
        // Add takes the captured page from the runner's local page, so it must be set before
        // nested is added and put back after it.
        runner.localPage = function;
        handler->Add(-1, p.nested);
        runner.localPage = -1;
        // Creating and releasing a string leaves an empty slot at the end, so a saved heap also
        // holds a slot without a page.
        ASSERT_TRUE(table->Release(table->CreateStringPage("hole")));
    }

    int global = -1, function = -1, names = -1, holder = -1, point = -1;
};

TEST_F(HeapSaveTest, RoundTripKeepsEveryKindOfPage)
{
    Populate();
    memory::CFastMemory saved;
    ASSERT_TRUE(table->Save(saved));

    ryn3vm::CPageTable loaded(&image, &runner);
    ryn3vm::SetCurrentPageTable(&loaded);
    memory::CFastMemory input;
    // The saved stream stands at its end after writing, so the bytes go into a new stream that
    // starts at 0.
    Fill(input, Content(saved));
    ASSERT_TRUE(loaded.Load(input));

    memory::CFastMemory again;
    ASSERT_TRUE(loaded.Save(again));
    // Saving the loaded table and comparing bytes covers all that the format records, including
    // counts and empty slots. The checks below look at what the pages answer once they are live
    // objects again.
    EXPECT_EQ(Content(again), Content(saved));

    EXPECT_EQ(loaded.GetPageCount(), table->GetPageCount());
    EXPECT_STREQ(loaded.GetArrayPage(names)->GetString(1)->GetText(), "second");
    ryn3vm::CDelegatePage* handler = loaded.GetDelegatePage(loaded.GetStructPage(holder)->GetData()[3]);
    ASSERT_EQ(handler->GetCount(), 3);
    EXPECT_EQ(handler->GetObject(0), point);
    EXPECT_EQ(handler->GetFunction(2), p.nested);
    EXPECT_EQ(handler->GetCapturedPage(2), function);
    EXPECT_EQ(loaded.GetStructPage(point)->GetReferringDelegates().size(), 1u);
    EXPECT_EQ(loaded.GetFuncPage(function)->GetFunction(), image.GetFunction(p.take));
    EXPECT_EQ(loaded.CreateStringPage(), table->GetSlotCount() - 1) << "the hole is the next number";
}

// Saves under one image and loads under another whose numbers differ. Matching stored numbers
// would find the wrong function or struct, so each one must be resolved by name in the image given
// to the table.
TEST_F(HeapSaveTest, LoadFindsFunctionsStructsAndTypesByName)
{
    Populate();
    const int points = table->CreateArrayPage(CObjType(typecode::kStruct, p.point));
    memory::CFastMemory saved;
    ASSERT_TRUE(table->Save(saved));

    // The newest image answers the type names of the load.
    heaptest::Program q;
    ryn3vm::CProgramImage renumbered;
    ASSERT_TRUE(heaptest::LoadProgram(renumbered, q, true));
    ASSERT_NE(q.f, p.f);
    ASSERT_NE(q.holder, p.holder);
    ryn3vm::CPageTable loaded(&renumbered, &runner);
    ryn3vm::SetCurrentPageTable(&loaded);
    memory::CFastMemory input;
    Fill(input, Content(saved));
    ASSERT_TRUE(loaded.Load(input));

    EXPECT_EQ(loaded.GetStructPage(holder)->GetDesc(), renumbered.GetStruct(q.holder));
    EXPECT_EQ(loaded.GetFuncPage(function)->GetFunction(), renumbered.GetFunction(q.take));
    EXPECT_EQ(loaded.GetArrayPage(points)->GetElementTypeRef().GetIndex(), q.point);
    ryn3vm::CDelegatePage* handler = loaded.GetDelegatePage(loaded.GetStructPage(holder)->GetData()[3]);
    ASSERT_EQ(handler->GetCount(), 3);
    EXPECT_EQ(handler->GetFunction(0), q.f);
    EXPECT_EQ(handler->GetFunction(1), q.g);
    EXPECT_EQ(handler->GetFunction(2), q.nested);
}

// A global page record holds just its count and slots, so the variable names must come from the
// program image when the page is loaded. The test reads one name, then checks that finalising
// still releases the variables.
TEST_F(HeapSaveTest, LoadedGlobalPageKeepsItsDeclarations)
{
    Populate();
    memory::CFastMemory saved;
    ASSERT_TRUE(table->Save(saved));
    ryn3vm::CPageTable loaded(&image, &runner);
    ryn3vm::SetCurrentPageTable(&loaded);
    memory::CFastMemory input;
    Fill(input, Content(saved));
    ASSERT_TRUE(loaded.Load(input));

    EXPECT_EQ(loaded.GetVarCount(global), 5);
    ryn3vm::CGlobalPage* globals = loaded.GetGlobalPage(global);
    EXPECT_STREQ(globals->GetName(1), "gText");
    EXPECT_STREQ(static_cast<IString*>(globals->GetPointer(1))->GetText(), "global text");
    EXPECT_TRUE(notices.texts.empty());

    const int text = globals->GetSlots()[1];
    // The holder's delegate holds the function page, which holds a reference to the globals.
    ASSERT_TRUE(loaded.Release(holder));
    // The first release dropped the delegate's hold on the function page, so this one removes the
    // page and with it the hold on the globals. The next release is then the last.
    ASSERT_TRUE(loaded.Release(function));
    ASSERT_TRUE(loaded.Release(global));
    EXPECT_FALSE(loaded.Exists(text)) << "finalising the loaded global page releases its variables";
    EXPECT_EQ(loaded.GetGlobalPageNumber(), -1);
}

// Three slots, with only the middle one filled. The empty slots 0 and 2 become free numbers with
// the highest on top, so the next strings get 2 and then 0.
TEST_F(HeapTest, LoadKeepsEmptySlotsAsFreeNumbers)
{
    const std::vector<std::uint8_t> bytes = RecordWriter()
                                                .Int(-1)
                                                .Int(3)
                                                .Int(-1)
                                                .Int(ryn3vm::pagekind::kString)
                                                .Int(1)
                                                .Int(2)
                                                .Text("a")
                                                .Int(-1)
                                                .Build();
    memory::CFastMemory stream;
    Fill(stream, bytes);
    ASSERT_TRUE(table->Load(stream));

    EXPECT_FALSE(table->Exists(0));
    EXPECT_STREQ(table->GetStringPage(1)->GetText(), "a");
    EXPECT_FALSE(table->Exists(2));
    EXPECT_EQ(table->CreateStringPage(), 2);
    EXPECT_EQ(table->CreateStringPage(), 0);
}

// Tries each prefix from 0 bytes up to one byte short of the whole. One table takes all the
// attempts, so a refused load must also leave it fit for the next.
TEST_F(HeapSaveTest, EveryTruncationOfASavedHeapIsRefused)
{
    Populate();
    memory::CFastMemory saved;
    ASSERT_TRUE(table->Save(saved));
    const std::vector<std::uint8_t> bytes = Content(saved);
    ryn3vm::CPageTable loaded(&image, &runner);
    ryn3vm::SetCurrentPageTable(&loaded);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        memory::CFastMemory input;
        Fill(input, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
        EXPECT_FALSE(loaded.Load(input)) << size << " of " << bytes.size() << " bytes";
    }
}

struct MalformedRow {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

TEST_F(HeapTest, MalformedHeapsAreRefused)
{
    const int string = ryn3vm::pagekind::kString;
    const int array = ryn3vm::pagekind::kArray;
    const int object = ryn3vm::pagekind::kStruct;
    const int function = ryn3vm::pagekind::kFunction;
    const int delegate = ryn3vm::pagekind::kDelegate;
    const int globalKind = ryn3vm::pagekind::kGlobal;
    const std::vector<std::uint8_t> emptyString = RecordWriter().Int(string).Int(1).Int(1).Text("").Build();
    const std::vector<std::uint8_t> intArray =
        RecordWriter().Int(array).Int(1).Int(kInt).Int(0).Int(0).Int(0).Build();
    // Two slots: the given page record, then a Point with these member slots.
    const auto point = [&](const std::vector<std::uint8_t>& first, const std::vector<std::int32_t>& slots) {
        // The struct lands in slot 1 and first in slot 0, so a value of 0 in the third member slot
        // names the first record. The words before the name are one reference and no referring
        // delegates.
        return RecordWriter()
            .Int(-1)
            .Int(2)
            .Raw(first)
            .Int(object)
            .Int(1)
            .Int(0)
            .Text("Point")
            .Bytes(slots)
            .Build();
    };
    {
        // The empty string is page 0, and the slots {1, 0, 0} make it the Point's string member.
        // This heap must load, or the rows built like it could be refused for a shared mistake and
        // prove nothing.
        memory::CFastMemory control;
        Fill(control, point(emptyString, {1, 0, 0}));
        ASSERT_TRUE(table->Load(control)) << "the rows below break this heap one way each";
    }
    // Some values are picked for the arithmetic. A slot count of 0x10000000 has no byte after it.
    // A byte count of 0x7FFFFFF0 ends at stream byte 20, and adding the two passes the 32-bit
    // signed limit. In the text row, 0x4141 is stored as 41 41 00 00, and the two counted bytes
    // hold no NUL. The short global page has two slots where the program declares five. An array
    // of 2 bytes holds half an int. In the delegate entry rows, page 0 is the delegate itself,
    // which is of the wrong kind.
    const std::vector<MalformedRow> rows = {
        {"unknown kind", RecordWriter().Int(-1).Int(1).Int(6).Int(1).Build()},
        {"slot count past the data", RecordWriter().Int(-1).Int(0x10000000).Build()},
        {"byte count past the data",
         RecordWriter().Int(-1).Int(1).Int(string).Int(1).Int(0x7FFFFFF0).Build()},
        {"text without its NUL", RecordWriter().Int(-1).Int(1).Int(string).Int(1).Int(2).Int(0x4141).Build()},
        {"reference count 0", RecordWriter().Int(-1).Int(1).Int(string).Int(0).Int(1).Text("").Build()},
        {"global page the header does not name",
         RecordWriter().Int(-1).Int(1).Int(globalKind).Int(1).Bytes({}).Build()},
        {"header names a string page",
         RecordWriter().Int(0).Int(1).Int(string).Int(1).Int(1).Text("").Build()},
        {"header names an empty slot", RecordWriter().Int(0).Int(1).Int(-1).Build()},
        {"global page smaller than the declarations",
         RecordWriter().Int(0).Int(1).Int(globalKind).Int(1).Bytes({0, -1}).Build()},
        {"struct not in the program",
         RecordWriter().Int(-1).Int(1).Int(object).Int(1).Int(0).Text("Nowhere").Bytes({}).Build()},
        {"struct string member naming an array page", point(intArray, {1, 0, 0})},
        {"struct string member naming a page past the table", point(emptyString, {1, 0, 9})},
        {"struct with fewer slots than members", point(emptyString, {1, 0})},
        {"referring delegate that is not a delegate", RecordWriter()
                                                          .Int(-1)
                                                          .Int(2)
                                                          .Int(string)
                                                          .Int(1)
                                                          .Int(1)
                                                          .Text("")
                                                          .Int(object)
                                                          .Int(1)
                                                          .Int(1)
                                                          .Int(0)
                                                          .Text("Point")
                                                          .Bytes({0, 0, 0})
                                                          .Build()},
        {"function not in the program", RecordWriter()
                                            .Int(-1)
                                            .Int(1)
                                            .Int(function)
                                            .Int(1)
                                            .Text("missing()")
                                            .Int(-1)
                                            .Int(-1)
                                            .Bytes({})
                                            .Build()},
        {"function page whose object is a string page", RecordWriter()
                                                            .Int(-1)
                                                            .Int(2)
                                                            .Int(string)
                                                            .Int(1)
                                                            .Int(1)
                                                            .Text("")
                                                            .Int(function)
                                                            .Int(1)
                                                            .Text("")
                                                            .Int(0)
                                                            .Int(-1)
                                                            .Bytes({})
                                                            .Build()},
        {"function page whose parent is not a function page",
         RecordWriter().Int(-1).Int(1).Int(function).Int(1).Text("").Int(-1).Int(5).Bytes({}).Build()},
        {"delegate call end past its entries",
         RecordWriter().Int(-1).Int(1).Int(delegate).Int(1).Int(0).Int(1).Int(0).Build()},
        {"delegate entry on a page that is not a struct", RecordWriter()
                                                              .Int(-1)
                                                              .Int(1)
                                                              .Int(delegate)
                                                              .Int(1)
                                                              .Int(0)
                                                              .Int(0)
                                                              .Int(1)
                                                              .Int(0)
                                                              .Text("")
                                                              .Int(-1)
                                                              .Build()},
        {"delegate captured page that is not a function page", RecordWriter()
                                                                   .Int(-1)
                                                                   .Int(1)
                                                                   .Int(delegate)
                                                                   .Int(1)
                                                                   .Int(0)
                                                                   .Int(0)
                                                                   .Int(1)
                                                                   .Int(-1)
                                                                   .Text("")
                                                                   .Int(0)
                                                                   .Build()},
        {"array bytes not a whole number of elements",
         RecordWriter().Int(-1).Int(1).Int(array).Int(1).Int(kInt).Int(0).Int(1).Int(2).Int(0).Build()},
        {"array of strings naming a missing page",
         RecordWriter().Int(-1).Int(1).Int(array).Int(1).Int(kString).Int(0).Int(1).Bytes({3}).Build()},
    };
    for (const MalformedRow& row : rows) {
        SCOPED_TRACE(row.what);
        memory::CFastMemory stream;
        Fill(stream, row.bytes);
        // The control heap filled this same table, so the first row also shows that a refused load
        // drops the pages held before it.
        EXPECT_FALSE(table->Load(stream));
        EXPECT_EQ(table->GetSlotCount(), 0) << "nothing of a refused heap is kept";
        EXPECT_EQ(table->GetGlobalPageNumber(), -1);
    }
}

// A reference argument takes two slots: a page number in slot 2 and an index into that page in
// slot 3. The global page has five variables, so index 4 loads, while 5 and -1 are refused.
TEST_F(HeapTest, LoadChecksSlotReferencesAgainstTheirPage)
{
    MakeGlobals();
    const int call = table->CreateFuncPage(image.GetFunction(p.take));
    ryn3vm::CFuncPage* page = table->GetFuncPage(call);
    page->GetSlots()[2] = table->GetGlobalPageNumber();

    struct Row {
        std::int32_t index;
        bool loads;
    };
    for (const Row& row : {Row{4, true}, Row{5, false}, Row{-1, false}}) {
        SCOPED_TRACE(row.index);
        table->GetFuncPage(call)->GetSlots()[3] = row.index;
        memory::CFastMemory saved;
        // Save writes the bad index without complaint; the check belongs to Load.
        ASSERT_TRUE(table->Save(saved));
        ryn3vm::CPageTable loaded(&image, &runner);
        memory::CFastMemory input;
        Fill(input, Content(saved));
        EXPECT_EQ(loaded.Load(input), row.loads);
    }
}

}  // namespace
