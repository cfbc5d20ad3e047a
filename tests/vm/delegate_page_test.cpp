/*
 * Checks delegate pages on a live page table: the order of their entries, the registrations they
 * leave on struct pages, the cursor of a call in progress and the local pages they capture. Each
 * test makes its delegates through the table and compares their entries as pairs of object and
 * function, with -1 for an entry that has no object. Some tests then release or assign other pages
 * and read the delegate again, to see that the table kept both sides in step. The last one walks
 * the delegates held inside structs and arrays.
 */
#include "vm/delegate_page.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "heap_fixture.h"
#include "vm/array_page.h"
#include "vm/func_page.h"
#include "vm/struct_page.h"

namespace {

using heaptest::ArrayOf;
using heaptest::HeapTest;
using ryn3vm::CDelegatePage;
using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

using Entries = std::vector<std::pair<int, int>>;

class DelegateTest : public HeapTest {
protected:
    CDelegatePage* Make() { return table->GetDelegatePage(table->CreateDelegatePage()); }
    // Reads the entries through the index getters, in call order. Captured pages are left out, so
    // two equal lists say nothing about captures.
    static Entries EntriesOf(CDelegatePage* delegate)
    {
        Entries entries;
        for (int i = 0; i < delegate->GetCount(); ++i) {
            entries.emplace_back(delegate->GetObject(i), delegate->GetFunction(i));
        }
        return entries;
    }
    // Slot 3 of a p.holder struct holds the page number of its delegate. That page is there as
    // soon as the struct is made, so tests may add entries to it at once.
    CDelegatePage* HandlerOf(int holder)
    {
        return table->GetDelegatePage(table->GetStructPage(holder)->GetData()[3]);
    }
};

TEST_F(DelegateTest, AddingAnExistingEntryMovesItToTheEnd)
{
    CDelegatePage* delegate = Make();
    ASSERT_TRUE(delegate->Add(-1, p.f));
    ASSERT_TRUE(delegate->Add(-1, p.g));
    // The list is f, g before this call. Adding f again takes it from index 0 and puts it last, so
    // the count stays 2.
    ASSERT_TRUE(delegate->Add(-1, p.f));
    EXPECT_EQ(EntriesOf(delegate), (Entries{{-1, p.g}, {-1, p.f}}));

    // Add answers true here although it stores nothing, so its answer alone does not prove that an
    // entry exists.
    EXPECT_TRUE(delegate->Add(-1, 0));
    EXPECT_EQ(delegate->GetCount(), 2) << "function numbers below 1 are not stored";
    EXPECT_TRUE(delegate->Exists(-1, p.g));
    // Set replaces the whole list, not one entry: g, f becomes g alone.
    ASSERT_TRUE(delegate->Set(-1, p.g));
    EXPECT_EQ(EntriesOf(delegate), (Entries{{-1, p.g}}));
}

TEST_F(DelegateTest, EntryIndicesOutsideTheListAreRefused)
{
    CDelegatePage* delegate = Make();
    delegate->Add(-1, p.f);
    // With one entry only index 0 is valid: -1 lies before the list, 1 is the first index past it
    // and 100 is far outside.
    for (const int i : {-1, 1, 100}) {
        EXPECT_EQ(delegate->GetObject(i), -1);
        EXPECT_EQ(delegate->GetFunction(i), -1);
        EXPECT_EQ(delegate->GetCapturedPage(i), -1);
        EXPECT_FALSE(delegate->SetEntry(i, -1, p.g, -1));
    }
    // The refused SetEntry calls carried g, so finding f here shows that none of them wrote to the
    // valid entry.
    EXPECT_EQ(delegate->GetFunction(0), p.f);
}

TEST_F(DelegateTest, ObjectsKeepOneRegistrationPerEntry)
{
    const int object = table->CreateStructPage(p.point, false);
    CDelegatePage* delegate = Make();
    delegate->Add(object, p.f);
    delegate->Add(object, p.g);
    // The object lists the delegate's number once for each entry that names it, so two entries
    // give the same number twice.
    const std::vector<std::int32_t> twice(2, delegate->GetOwnNumber());
    EXPECT_EQ(table->GetStructPage(object)->GetReferringDelegates(), twice);

    // Only the registration of the erased entry goes; one has to stay for the entry of g, which
    // still names the object.
    ASSERT_TRUE(delegate->Erase(object, p.f));
    EXPECT_EQ(table->GetStructPage(object)->GetReferringDelegates().size(), 1u);
}

TEST_F(DelegateTest, ADyingObjectLeavesEveryDelegate)
{
    const int object = table->CreateStructPage(p.point, false);
    CDelegatePage* delegate = Make();
    delegate->Add(-1, p.f);
    delegate->Add(object, p.f);
    delegate->Add(-1, p.g);
    delegate->Add(object, p.g);

    // This drops the object's only reference. The entries at indices 1 and 3 leave the list, and
    // the other two keep their order.
    ASSERT_TRUE(table->Release(object));
    EXPECT_EQ(EntriesOf(delegate), (Entries{{-1, p.f}, {-1, p.g}}));
}

TEST_F(DelegateTest, ErasingDuringACallSkipsNothingElse)
{
    CDelegatePage* delegate = Make();
    const int nested = p.nested;
    for (const int function : {p.f, p.g, nested}) {
        delegate->Add(-1, function);
    }
    delegate->PrepareCall();
    int object = 0, function = 0, captured = 0;
    ASSERT_TRUE(delegate->NextCall(object, function, captured));
    ASSERT_TRUE(delegate->NextCall(object, function, captured));
    ASSERT_EQ(delegate->GetCallCursor(), 2);

    // The entry of f is at index 0, before the cursor, so nested slides from index 2 to 1. The
    // cursor must step back from 2 to 1 and the end from 3 to 2, or the next step would pass over
    // nested.
    ASSERT_TRUE(delegate->Erase(-1, p.f));
    EXPECT_EQ(delegate->GetCallCursor(), 1);
    EXPECT_EQ(delegate->GetCallEnd(), 2);
    // f now lands at index 2, which equals the call's end, so this call does not reach it.
    delegate->Add(-1, p.f);
    ASSERT_TRUE(delegate->NextCall(object, function, captured));
    EXPECT_EQ(function, nested) << "the entry that was at index 2 is still called";
    EXPECT_FALSE(delegate->NextCall(object, function, captured)) << "an entry added during the call waits";
}

TEST_F(DelegateTest, NestedFunctionsHoldTheirLocalPageUntilCleared)
{
    const int call = table->CreateFuncPage(image.GetFunction(p.f));
    // Adding a nested function captures the page the runner names as its local page, so this must
    // be set before Add.
    runner.localPage = call;
    CDelegatePage* delegate = Make();
    delegate->Add(-1, p.nested);
    delegate->Add(-1, p.g);
    EXPECT_EQ(delegate->GetCapturedPage(0), call);
    EXPECT_EQ(delegate->GetCapturedPage(1), -1) << "only a nested function captures";
    // One reference comes from creating the page and one from the entry's capture; the entry of g
    // adds none.
    EXPECT_EQ(table->GetRefCount(call), 2);

    delegate->PrepareCall();
    // Clearing in the middle of a prepared call also sets the cursor and the end to 0, so neither
    // points past the emptied list.
    ASSERT_TRUE(delegate->Clear());
    EXPECT_EQ(table->GetRefCount(call), 1);
    EXPECT_EQ(delegate->GetCount(), 0);
    EXPECT_EQ(delegate->GetCallCursor(), 0);
    EXPECT_EQ(delegate->GetCallEnd(), 0);
}

TEST_F(DelegateTest, ClearingSurvivesReleasingItsOwnLastReference)
{
    // The local page holds the delegate and the delegate captures the local page:
    // clearing releases the page, which releases the delegate while it clears.
    const int call = table->CreateFuncPage(image.GetFunction(p.keeper));
    const int delegate = table->CreateDelegatePage();
    // Writing the number into the slot raises no count. The slot takes over the one reference the
    // delegate was created with, so the end of the local page releases the delegate.
    table->GetFuncPage(call)->GetSlots()[0] = delegate;
    runner.localPage = call;
    table->GetDelegatePage(delegate)->Add(-1, p.nested);
    // The count falls from 2 to 1, which leaves the page held by the capture alone.
    ASSERT_TRUE(table->Release(call));
    ASSERT_TRUE(table->Exists(call)) << "the delegate's capture keeps it";

    // This pointer holds no reference of its own, so the delegate has to last until Clear has
    // returned its answer.
    IVMDelegate* borrowed = table->GetDelegatePage(delegate);
    EXPECT_TRUE(borrowed->Clear());
    EXPECT_FALSE(table->Exists(call));
    EXPECT_FALSE(table->Exists(delegate)) << "the delegate went once the clear was over";
}

TEST_F(DelegateTest, NamesJoinTheEntriesFunctions)
{
    CDelegatePage* delegate = Make();
    // The old text shows that GetNames overwrites its target even when there are no entries to
    // write.
    common::CStringWrapper names("stale");
    delegate->GetNames(&names);
    EXPECT_EQ(names.GetString(), "");
    delegate->Add(-1, p.f);
    delegate->Add(-1, p.g);
    // Rewrites the entry of g in place with a number past the last function. Skipping it must not
    // leave a second separator between f and nested.
    delegate->SetEntry(1, -1, image.GetFunctionCount() + 3, -1);
    delegate->Add(-1, p.nested);
    delegate->GetNames(&names);
    EXPECT_EQ(names.GetString(), "f, nested") << "an entry naming no function is skipped";
}

TEST_F(DelegateTest, AppendPutsTheSourceEntriesLast)
{
    CDelegatePage* target = Make();
    CDelegatePage* source = Make();
    target->Add(-1, p.f);
    target->Add(-1, p.g);
    source->Add(-1, p.f);
    source->Add(-1, p.nested);
    // Append treats a repeated entry as Add does: target starts as f, g, the source's f moves to
    // the end to give g, f, and nested follows.
    ASSERT_TRUE(target->Append(*source));
    EXPECT_EQ(EntriesOf(target), (Entries{{-1, p.g}, {-1, p.f}, {-1, p.nested}}));
}

TEST_F(DelegateTest, AssignmentMovesRegistrationsToTheCopy)
{
    const int a = table->CreateStructPage(p.holder, false);
    const int b = table->CreateStructPage(p.holder, false);
    CDelegatePage* outside = Make();
    CDelegatePage* namingA = Make();
    outside->Add(b, p.f);
    namingA->Add(a, p.g);
    HandlerOf(b)->Add(b, p.g);
    HandlerOf(a)->Add(-1, p.nested);

    // Before this, outside names b, namingA names a, b's handler names b and a's handler holds
    // nested. The assignment drops the entries that named the old a, gives a an entry beside b's
    // in outside, and replaces a's handler with a copy of b's in which b has become a.
    ASSERT_TRUE(table->GetStructPage(a)->Assign(table->GetStructPage(b)));

    EXPECT_EQ(EntriesOf(outside), (Entries{{b, p.f}, {a, p.f}}));
    EXPECT_EQ(EntriesOf(namingA), Entries{}) << "a was overwritten";
    EXPECT_EQ(EntriesOf(HandlerOf(a)), (Entries{{a, p.g}})) << "a's copy of b's delegate names a";
    EXPECT_EQ(EntriesOf(HandlerOf(b)), (Entries{{b, p.g}}));
}

TEST_F(DelegateTest, WalkVisitsDelegatesInStructsAndArrays)
{
    const int holder = table->CreateStructPage(p.holder, false);
    const int array = table->CreateArrayPage(CObjType(typecode::kDelegate, p.handler));
    table->GetArrayPage(array)->Alloc(2);
    const int nested = table->CreateArrayPage(ArrayOf(CObjType(typecode::kDelegate, p.handler)));
    table->GetArrayPage(nested)->Alloc(1);
    // The outer array has one element, itself an array page; the three visits expected below come
    // from its three delegates.
    table->GetArrayPage(table->GetArrayPage(nested)->GetPage(0))->Alloc(3);

    struct Row {
        int code;
        int page;
        int visits;
        bool ok;
    };
    // The fourth row passes an array's page under the delegate type, which fails without a visit.
    // The last is an int, whose value 5 is no page number: there is nothing to walk, and that
    // counts as success.
    for (const Row& row : {Row{typecode::kStruct, holder, 1, true}, Row{typecode::kArray, array, 2, true},
                           Row{typecode::kArray, nested, 3, true}, Row{typecode::kDelegate, array, 0, false},
                           Row{typecode::kInt, 5, 0, true}}) {
        SCOPED_TRACE(row.page);
        int visits = 0;
        EXPECT_EQ(ryn3vm::WalkDelegates(row.code, row.page, *table,
                                        [&](CDelegatePage&) {
                                            ++visits;
                                            return true;
                                        }),
                  row.ok);
        EXPECT_EQ(visits, row.visits);
    }
}

}  // namespace
