/*
 * Follows a script variable through its life: slots are initialised by type, copied, passed as
 * arguments, released and checked after loading. A variable takes one slot or more, and where a
 * slot holds a page number the count of that page tells who owns it, so most checks compare
 * reference counts or ask whether a page still exists. Optionals add a trailing slot with a null
 * level, 0 meaning that a value is held. Function pages get their slots from the image's
 * declarations and their arguments as reversed words.
 */
#include "vm/variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "heap_fixture.h"
#include "vm/delegate_page.h"
#include "vm/func_page.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace {

using heaptest::ArrayOf;
using heaptest::HeapTest;
using heaptest::OptionalOf;
using ryn3vm::CObjType;
using ryn3vm::ScriptValue;
namespace typecode = ryn3vm::typecode;

TEST_F(HeapTest, InitVariableMakesAFreshValuePerType)
{
    // A row that makes a page leaves its slots empty, because the number depends on the pages
    // already there and is compared separately.
    struct Row {
        CObjType type;
        std::vector<std::int32_t> slots;
        bool makesPage;
        bool ok;
    };
    // A reference to an int takes two slots, page and index; one to a string takes only the page.
    // The null level starts at the depth of nesting, so an optional of an optional begins at 2. A
    // void type writes nothing and succeeds, while the last two types are refused.
    const std::vector<Row> rows = {
        {CObjType(typecode::kVoid), {55, 55, 55}, false, true},
        {CObjType(typecode::kFloat), {0, 55, 55}, false, true},
        {CObjType(typecode::kRefInt), {-1, 0, 55}, false, true},
        {CObjType(typecode::kRefString), {-1, 55, 55}, false, true},
        {OptionalOf(CObjType(typecode::kInt)), {-1, 1, 55}, false, true},
        {OptionalOf(OptionalOf(CObjType(typecode::kRefInt))), {-1, -1, 2}, false, true},
        {CObjType(typecode::kString), {}, true, true},
        {ArrayOf(CObjType(typecode::kInt)), {}, true, true},
        {CObjType(typecode::kGenericParam), {55, 55, 55}, false, false},
        {CObjType(94), {55, 55, 55}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type.GetTypeName() + " " + std::to_string(row.type.GetCode()));
        // 55 marks slots that were not written, which shows both the width of each type and that a
        // refused type leaves them alone.
        std::vector<std::int32_t> slots(3, 55);
        const int pages = table->GetPageCount();
        EXPECT_EQ(ryn3vm::InitVariable(slots.data(), row.type, *table, false), row.ok);
        EXPECT_EQ(table->GetPageCount(), pages + (row.makesPage ? 1 : 0));
        if (row.makesPage) {
            // Nothing is released in this loop, so the next page number equals the count taken
            // before.
            EXPECT_EQ(slots[0], pages);
        } else {
            EXPECT_EQ(slots, row.slots);
        }
    }
}

TEST_F(HeapTest, FunctionPageLocalsStartWithoutPages)
{
    const int call = table->CreateFuncPage(image.GetFunction(p.take));
    ASSERT_GE(call, 0);
    // Only the call's own page exists: its strings wait at -1 until something is stored in them.
    EXPECT_EQ(table->GetPageCount(), 1);
    const std::int32_t* slots = table->GetFuncPage(call)->GetSlots();
    // A string, an int, a reference in two slots and a second string.
    EXPECT_EQ(std::vector<std::int32_t>(slots, slots + 5), (std::vector<std::int32_t>{-1, 0, -1, 0, -1}));
    EXPECT_TRUE(table->Release(call)) << "string locals still at -1 release nothing";
    EXPECT_EQ(table->GetPageCount(), 0);
    EXPECT_EQ(table->CreateFuncPage(nullptr), -1);
}

TEST_F(HeapTest, CopyingAReferenceRebindsWithCounting)
{
    const int first = table->CreateStringPage("1");
    const int second = table->CreateStringPage("2");
    const CObjType ref(typecode::kRefString);
    std::int32_t destination = first;
    // The destination slot must own a counted reference, since the copy gives that one up: the
    // first page goes from 2 to 1 and the second from 1 to 2.
    table->AddRef(first);
    const std::int32_t source = second;

    ASSERT_TRUE(ryn3vm::CopyVariable(&destination, &source, ref, *table));
    EXPECT_EQ(destination, second);
    EXPECT_EQ(table->GetRefCount(first), 1);
    EXPECT_EQ(table->GetRefCount(second), 2);

    // Source and destination are the same slot here, so the reference taken and the one given up
    // must cancel out.
    ASSERT_TRUE(ryn3vm::CopyVariable(&destination, &destination, ref, *table));
    EXPECT_EQ(table->GetRefCount(second), 2) << "a reference copied onto itself";
}

TEST_F(HeapTest, CopyingAPageValueOntoItselfChangesNothing)
{
    const int holder = table->CreateStructPage(p.holder, false);
    IVMStruct* object = table->GetStructPage(holder);
    object->SetString(0, "kept");
    object->GetArray(2)->Alloc(2);
    const int delegate = object->GetData()[3];
    // Gives the delegate an entry, so that a copy which clears its target before reading the
    // source would be noticed; the string and array are filled for the same reason.
    table->GetDelegatePage(delegate)->Add(-1, p.f);

    struct Row {
        CObjType type;
        int slot;
    };
    // The slot numbers follow the order of the holder's members, and each type must match the
    // member it is paired with.
    for (const Row& row :
         {Row{CObjType(typecode::kString), 0}, Row{CObjType(typecode::kStruct, p.point), 1},
          Row{ArrayOf(CObjType(typecode::kInt)), 2}, Row{CObjType(typecode::kDelegate), 3}}) {
        SCOPED_TRACE(row.type.GetCode());
        // One pointer serves as both target and source, so the two name the same page.
        std::int32_t* slot = table->GetStructPage(holder)->GetData() + row.slot;
        EXPECT_TRUE(ryn3vm::CopyVariable(slot, slot, row.type, *table));
    }
    EXPECT_STREQ(object->GetString(0)->GetText(), "kept");
    EXPECT_EQ(object->GetArray(2)->GetCount(), 2);
    EXPECT_EQ(table->GetDelegatePage(delegate)->GetCount(), 1);
}

TEST_F(HeapTest, OptionalCopiesMakeAndDropTheInnerValue)
{
    const CObjType optional = OptionalOf(CObjType(typecode::kStruct, p.point));
    // Slot 0 is the struct's page, slot 1 the null level.
    std::int32_t held[2] = {table->CreateStructPage(p.point, false), 0};
    table->GetStructPage(held[0])->SetInt(0, 4);
    std::int32_t empty[2] = {-1, 1};

    // Present onto empty: a fresh inner value, then a copy into it.
    std::int32_t target[2] = {-1, 1};
    ASSERT_TRUE(ryn3vm::CopyVariable(target, held, optional, *table));
    ASSERT_NE(target[0], -1);
    // An optional struct is copied by value, so the target gets a page of its own and not a second
    // reference.
    EXPECT_NE(target[0], held[0]);
    EXPECT_EQ(target[1], 0);
    EXPECT_EQ(*table->GetStructPage(target[0])->GetIntPointer(0), 4);

    // Empty onto present: the inner struct is released and the slots go back to -1.
    const int inner = target[0];
    // The struct's name string is noted too, since releasing the inner struct must also release
    // what it holds.
    const int innerName = table->GetStructPage(inner)->GetData()[2];
    ASSERT_TRUE(ryn3vm::CopyVariable(target, empty, optional, *table));
    EXPECT_EQ(target[0], -1);
    EXPECT_EQ(target[1], 1);
    EXPECT_FALSE(table->Exists(inner));
    EXPECT_FALSE(table->Exists(innerName));
}

TEST_F(HeapTest, ReleaseVariableSkipsEmptyOptionals)
{
    const CObjType optional = OptionalOf(CObjType(typecode::kString));
    const int text = table->CreateStringPage("x");
    // Page and null level disagree on purpose: the level alone decides whether the slot counts as
    // held.
    std::int32_t slots[2] = {text, 1};
    EXPECT_TRUE(ryn3vm::ReleaseVariable(slots, optional, *table));
    EXPECT_TRUE(table->Exists(text)) << "null level above 0: nothing is held";
    slots[1] = 0;
    EXPECT_TRUE(ryn3vm::ReleaseVariable(slots, optional, *table));
    EXPECT_FALSE(table->Exists(text));
}

// Lays the values out as SetFunctionArguments takes them, last slot first. For a text, 5 and a
// reference to slot 0 of the global page, the words run 0, global page, 5, text page. The reversal
// covers the whole list and not each value, so a two-slot value is turned round as well.
std::vector<std::int32_t> ReversedWords(const std::vector<const ScriptValue*>& values)
{
    std::vector<std::int32_t> words;
    for (const ScriptValue* value : values) {
        EXPECT_TRUE(value->FlattenToWords(words));
    }
    std::reverse(words.begin(), words.end());
    return words;
}

TEST_F(HeapTest, ArgumentPagesPassedByValueKeepTheirOwnReference)
{
    MakeGlobals();
    // Declared outside the block, because the check that matters comes after the argument values
    // have been destroyed.
    int reused = -1;
    {
        ScriptValue text = ScriptValue::MakeString("argument");
        const ScriptValue number = ScriptValue::MakeInt(5);
        const ScriptValue ref = ScriptValue::MakeRefInt(table->GetGlobalPageNumber(), 0);
        const std::vector<std::int32_t> words = ReversedWords({&text, &number, &ref});
        const int call = table->CreateFuncPage(image.GetFunction(p.take));
        ASSERT_TRUE(ryn3vm::SetFunctionArguments(*table->GetFuncPage(call), words.data(),
                                                 static_cast<int>(words.size())));
        const std::int32_t* slots = table->GetFuncPage(call)->GetSlots();
        EXPECT_EQ(std::vector<std::int32_t>(slots, slots + 4),
                  (std::vector<std::int32_t>{text.page, 5, table->GetGlobalPageNumber(), 0}));
        // One reference belongs to the ScriptValue and one to the call's slot.
        EXPECT_EQ(table->GetRefCount(text.page), 2);

        // The call returns; its page goes and a new string may take a freed number.
        ASSERT_TRUE(table->Release(call));
        // If the call had borrowed the argument without counting it, its release would have freed
        // the text and this string could take the same number; the ScriptValue would then release
        // someone else's page on leaving the block.
        reused = table->CreateStringPage("someone else's");
        EXPECT_NE(reused, text.page);
    }
    ASSERT_TRUE(table->Exists(reused)) << "the argument value released only its own reference";
    EXPECT_STREQ(table->GetStringPage(reused)->GetText(), "someone else's");
}

TEST_F(HeapTest, OptionalArgumentsAreCountedByWhatTheyHold)
{
    const int text = table->CreateStringPage("o");
    struct Row {
        std::vector<std::int32_t> words;
        int count;
    };
    // The words are reversed, so the null level comes before the page. The first row raises the
    // count from 1 to 2. The second is empty and adds nothing, and still reads 2 because the first
    // call's page has not been released.
    for (const Row& row : {Row{{0, text}, 2}, Row{{1, -1}, 2}}) {
        const int call = table->CreateFuncPage(image.GetFunction(p.optional));
        ASSERT_TRUE(ryn3vm::SetFunctionArguments(*table->GetFuncPage(call), row.words.data(), 2));
        EXPECT_EQ(table->GetRefCount(text), row.count);
    }
}

TEST_F(HeapTest, FunctionWhoseVariablesCannotBeMadeGetsNoPage)
{
    // A generic parameter belongs to library declarations; a program function cannot hold one.
    EXPECT_EQ(table->CreateFuncPage(image.GetFunction(p.generic)), -1);
    // The slot count, unlike the page count, would also show a number that was taken and then
    // given back.
    EXPECT_EQ(table->GetSlotCount(), 0) << "no number was taken";
}

TEST_F(HeapTest, OnlyPlainValuesSkipTheLoadedCheck)
{
    // Slots naming no page and no slot: a loaded heap may hold them only in plain values.
    const std::int32_t garbage[2] = {987654, -7};
    struct Row {
        CObjType type;
        bool skipsCheck;
        bool garbageAccepted;
    };
    const std::vector<Row> rows = {
        {CObjType(typecode::kInt), true, true},
        {CObjType(typecode::kFloat), true, true},
        {CObjType(typecode::kBool), true, true},
        {CObjType(typecode::kEnum), true, true},
        {CObjType(typecode::kString), false, false},
        {CObjType(typecode::kRefString), false, false},
        {CObjType(typecode::kDelegate), false, false},
        {ArrayOf(CObjType(typecode::kInt)), false, false},
        {CObjType(typecode::kRefInt), false, false},
        {CObjType(typecode::kRefEnum), false, false},
        // What an optional holds depends on its flag slot, so it is always walked.
        {OptionalOf(CObjType(typecode::kInt)), false, true},
        {OptionalOf(CObjType(typecode::kString)), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type.GetTypeName() + " " + std::to_string(row.type.GetCode()));
        // A type may skip the check only if no slot content can be wrong for it. The reverse does
        // not hold: an optional int accepts this garbage and still has to be walked.
        EXPECT_EQ(ryn3vm::IsAnyLoadedValueValid(row.type), row.skipsCheck);
        EXPECT_EQ(ryn3vm::CheckLoadedVariable(garbage, 2, row.type, *table), row.garbageAccepted);
    }
}

TEST_F(HeapTest, ArgumentWordsPastTheDeclarationsAreSkipped)
{
    const int call = table->CreateFuncPage(image.GetFunction(p.f));
    const std::int32_t words[2] = {1, 2};
    // The function declares no variables, so both words are surplus; they are ignored and the call
    // still succeeds.
    EXPECT_TRUE(ryn3vm::SetFunctionArguments(*table->GetFuncPage(call), words, 2));
    EXPECT_EQ(table->GetFuncPage(call)->GetSlotCount(), 0);
}

}  // namespace
