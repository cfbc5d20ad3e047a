/*
 * Checks the values that native code builds for the machine, and the matching of functions by name
 * and signature. The makers create or reference pages in the current page table, and a value that
 * names a page holds its own reference until it is destroyed or overwritten. FlattenToWords and
 * PushToStack turn a value into stack words, with the stack getting references of its own. Values
 * bound to native variables copy their result back on destruction, which is why many checks follow
 * a closed scope.
 */
#include "vm/script_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "heap_fixture.h"
#include "vm/array_page.h"
#include "vm/function_match.h"
#include "vm/string_page.h"

namespace {

using heaptest::ArrayOf;
using heaptest::HeapTest;
using ryn3vm::CObjType;
using ryn3vm::ScriptValue;
using Words = std::vector<std::int32_t>;
namespace typecode = ryn3vm::typecode;

TEST_F(HeapTest, MakeRefMapsElementTypesToReferenceTypes)
{
    const int page = table->CreateStringPage();
    const std::pair<int, int> rows[] = {
        {typecode::kInt, typecode::kRefInt},
        {typecode::kFloat, typecode::kRefFloat},
        {typecode::kString, typecode::kRefString},
        {typecode::kStruct, typecode::kRefStruct},
        {typecode::kBool, typecode::kRefBool},
        {typecode::kArray, typecode::kRefArray},
        {typecode::kOptional, typecode::kRefOptional},
        {typecode::kGenericRefStruct, typecode::kRefStructValue},
        {typecode::kDelegate, typecode::kGenericRef},
        {typecode::kEnum, typecode::kGenericRef},
    };
    for (const auto& [element, reference] : rows) {
        SCOPED_TRACE(element);
        {
            // The page is a string page in every row and index 3 is not checked against it: the
            // reference type follows from the element code alone.
            const ScriptValue value = ScriptValue::MakeRef(page, 3, element);
            EXPECT_EQ(value.type, reference);
            EXPECT_EQ(value.index, 3);
            EXPECT_EQ(table->GetRefCount(page), 2);
        }
        EXPECT_EQ(table->GetRefCount(page), 1);
    }
}

TEST_F(HeapTest, NullReferencesHoldNoPage)
{
    {
        // Page -1 is a null reference and keeps its type, unlike a page number that does not
        // exist, which gives kNone.
        const ScriptValue null = ScriptValue::MakeRef(-1, 0, typecode::kInt);
        EXPECT_EQ(null.type, typecode::kRefInt);
        EXPECT_EQ(null.page, -1);
    }
    EXPECT_EQ(ScriptValue::MakeRefString(table->GetSlotCount()).type, typecode::kNone) << "no such page";
    EXPECT_EQ(ScriptValue::MakeTyped(typecode::kRefStruct).page, -1);
}

TEST_F(HeapTest, ValuesFlattenToTheirStackWords)
{
    const int page = table->CreateStringPage();
    // A present optional keeps its content in chained and leaves value, the null flag, unset.
    const auto optional = [](ScriptValue held) {
        ScriptValue value = ScriptValue::MakeTyped(typecode::kOptional);
        value.chained = ScriptValue::MakeChained(std::move(held));
        return value;
    };
    // A null optional has nothing chained, so index says how many -1 filler words go before the
    // null flag.
    const auto null = [](int words) {
        ScriptValue value = ScriptValue::MakeTyped(typecode::kOptional);
        value.value = 1;
        value.index = words;
        return value;
    };
    struct Row {
        const char* what;
        ScriptValue value;
        bool ok;
        Words words;
    };
    // Nested optionals share one flag: 9 inside two optionals gives {9, 0}, not {9, 0, 0}, and an
    // optional around a null gives {-1, 1}, the same words as that null by itself. 0x3F800000 is
    // the bit pattern of 1.0f.
    Row rows[] = {
        {"int", ScriptValue::MakeInt(-5), true, {-5}},
        {"bool", ScriptValue::MakeBool(true), true, {1}},
        {"float", ScriptValue::MakeFloat(1.0f), true, {0x3F800000}},
        {"ref int", ScriptValue::MakeRefInt(page, 4), true, {page, 4}},
        {"ref string", ScriptValue::MakeRefString(page), true, {page}},
        {"null optional of two words", null(2), true, {-1, -1, 1}},
        {"optional int", optional(ScriptValue::MakeInt(9)), true, {9, 0}},
        {"optional of optional int", optional(optional(ScriptValue::MakeInt(9))), true, {9, 0}},
        {"optional of null optional", optional(null(1)), true, {-1, 1}},
        {"void", ScriptValue::MakeTyped(typecode::kVoid), false, {}},
        {"none", ScriptValue::MakeNone(), false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Words words;
        EXPECT_EQ(row.value.FlattenToWords(words), row.ok);
        EXPECT_EQ(words, row.words);
    }
}

TEST_F(HeapTest, PushToStackGivesTheStackItsOwnReference)
{
    memory::CFastIntVector stack;
    const int page = table->CreateStringPage("s");
    {
        const ScriptValue value = ScriptValue::MakeRefString(page);
        ASSERT_TRUE(value.PushToStack(stack));
    }
    // One reference is the test's and one the stack's; the value's own went with its scope. The
    // optional below adds a third in the same way, and two words: page and null flag.
    EXPECT_EQ(table->GetRefCount(page), 2);
    EXPECT_EQ(stack.GetSize(), 1);
    {
        ScriptValue optional = ScriptValue::MakeTyped(typecode::kOptional);
        optional.chained = ScriptValue::MakeChained(ScriptValue::MakeRefString(page));
        ASSERT_TRUE(optional.PushToStack(stack));
    }
    EXPECT_EQ(table->GetRefCount(page), 3) << "the page an optional holds is counted for the stack";
    EXPECT_EQ(stack.GetSize(), 3);
    stack.Resize(1);
    // Void pushes nothing and still succeeds, although FlattenToWords reports false for it; none
    // fails in both.
    EXPECT_TRUE(ScriptValue::MakeTyped(typecode::kVoid).PushToStack(stack));
    EXPECT_FALSE(ScriptValue::MakeNone().PushToStack(stack));
    EXPECT_EQ(stack.GetSize(), 1);
}

TEST_F(HeapTest, MovedFromValuesReleaseNothing)
{
    ScriptValue first = ScriptValue::MakeString("moved");
    const int page = first.page;
    ScriptValue second(std::move(first));
    EXPECT_EQ(first.type, typecode::kNone);
    // Assigning over the moved-from value must not release the page, which now belongs to second;
    // otherwise its only reference would be gone.
    first = ScriptValue();
    EXPECT_EQ(table->GetRefCount(page), 1);
    ScriptValue third;
    third = std::move(second);
    EXPECT_EQ(table->GetRefCount(page), 1);
    third = ScriptValue::MakeInt(0);
    EXPECT_FALSE(table->Exists(page));
}

TEST_F(HeapTest, ArrayMakers)
{
    {
        const ScriptValue empty = ScriptValue::MakeStringArray({});
        ASSERT_EQ(empty.type, typecode::kArray);
        EXPECT_EQ(table->GetArrayPage(empty.page)->GetCount(), 0);
        EXPECT_EQ(table->GetArrayPage(empty.page)->GetElementType(), typecode::kString);
    }
    const ScriptValue texts = ScriptValue::MakeStringArray({"a", "b"});
    ASSERT_EQ(texts.type, typecode::kArray);
    EXPECT_STREQ(table->GetArrayPage(texts.page)->GetString(1)->GetText(), "b");

    const ScriptValue ints = ScriptValue::MakeIntArray({7, 8, 9});
    ASSERT_EQ(ints.type, typecode::kArray);
    EXPECT_EQ(*table->GetArrayPage(ints.page)->GetIntPointer(2), 9);

    // Indices are taken in the given order: {2, 0} of 7, 8, 9 gives 9, 7. Index 3 is past the end
    // and makes the whole selection fail.
    const ScriptValue picked = ScriptValue::MakeArraySelection(ints.page, {2, 0});
    ASSERT_EQ(picked.type, typecode::kArray);
    EXPECT_EQ(*table->GetArrayPage(picked.page)->GetIntPointer(0), 9);
    EXPECT_EQ(*table->GetArrayPage(picked.page)->GetIntPointer(1), 7);
    const int pages = table->GetPageCount();
    EXPECT_EQ(ScriptValue::MakeArraySelection(ints.page, {3}).type, typecode::kNone);
    EXPECT_EQ(table->GetPageCount(), pages) << "the failed selection's page was released";

    const ScriptValue copy = ScriptValue::MakeArrayCopy(texts.page);
    ASSERT_EQ(copy.type, typecode::kArray);
    // The copy is deep: its strings are pages of their own, not further references to the source's
    // strings.
    EXPECT_NE(table->GetArrayPage(copy.page)->GetPage(0), table->GetArrayPage(texts.page)->GetPage(0));
    EXPECT_EQ(ScriptValue::MakeStructCopy(texts.page).type, typecode::kNone);
}

TEST_F(HeapTest, ArrayOfRefsPointsIntoTheSource)
{
    const ScriptValue ints = ScriptValue::MakeIntArray({7, 8});
    const ScriptValue refs = ScriptValue::MakeArrayOfRefs(ints.page);
    ASSERT_EQ(refs.type, typecode::kArray);
    IVMArray* array = table->GetArrayPage(refs.page);
    EXPECT_EQ(array->GetElementType(), typecode::kRefInt);
    EXPECT_EQ(array->GetPage(1), ints.page);
    EXPECT_EQ(array->GetIndex(1), 1);
    // The value ints holds one reference and the two elements of refs hold one each.
    EXPECT_EQ(table->GetRefCount(ints.page), 3);

    const ScriptValue texts = ScriptValue::MakeStringArray({"x"});
    const ScriptValue textRefs = ScriptValue::MakeArrayOfRefs(texts.page);
    ASSERT_EQ(textRefs.type, typecode::kArray);
    // A string reference is the string's page alone, so it points at the element's page and not at
    // the array with an index.
    EXPECT_EQ(table->GetArrayPage(textRefs.page)->GetPage(0), table->GetArrayPage(texts.page)->GetPage(0));

    const int nested = table->CreateArrayPage(ArrayOf(CObjType(typecode::kInt)));
    EXPECT_EQ(ScriptValue::MakeArrayOfRefs(nested).type, typecode::kNone);
}

TEST_F(HeapTest, BoundReferencesWriteBackWhenDestroyed)
{
    std::int32_t native = 3;
    {
        // The int lives in an array page, at index 0, and is copied to native only when the value
        // is destroyed: the page already holds 9 while native is still 3. The variable must
        // therefore outlive the value.
        const ScriptValue bound = ScriptValue::MakeRefIntBound(&native);
        ASSERT_EQ(bound.type, typecode::kRefInt);
        EXPECT_EQ(*table->GetArrayPage(bound.page)->GetIntPointer(0), 3);
        table->GetArrayPage(bound.page)->SetInt(0, 9);
        EXPECT_EQ(native, 3);
    }
    EXPECT_EQ(native, 9);
    EXPECT_EQ(table->GetPageCount(), 0);

    std::string text;
    std::vector<std::string> texts;
    {
        ScriptValue ref = ScriptValue::MakeRefString(table->CreateStringPage("out"));
        ref.nativeOut = &text;
        const ScriptValue array = ScriptValue::MakeStringArray({"p", "q"});
        ScriptValue arrayRef = ScriptValue::MakeRefArray(array.page);
        arrayRef.nativeOut = &texts;
        // Drops the reference from CreateStringPage, so ref is the last owner. Its text has to be
        // read out before the page is released.
        table->Release(ref.page);
    }
    EXPECT_EQ(text, "out");
    EXPECT_EQ(texts, (std::vector<std::string>{"p", "q"}));
}

TEST_F(HeapTest, MakersFailWithoutAPageHeap)
{
    // With no current table, a maker that works on pages fails, even for a null int reference,
    // while a plain int needs no heap.
    ryn3vm::SetCurrentPageTable(nullptr);
    EXPECT_EQ(ScriptValue::MakeString("x").type, typecode::kNone);
    EXPECT_EQ(ScriptValue::MakeIntArray({1}).type, typecode::kNone);
    EXPECT_EQ(ScriptValue::MakeRefInt(-1, 0).type, typecode::kNone);
    EXPECT_EQ(ScriptValue::MakeInt(1).type, typecode::kInt);
}

TEST(FunctionMatch, MethodNamesHaveAnAtSignOutsideDoubleByteCharacters)
{
    // The bytes 0x81 0x40 form one double-byte character whose second byte equals an at sign, so
    // the third name is no method, while the fourth has a real mark after the pair.
    const std::pair<const char*, bool> rows[] = {
        {"Point@Move", true}, {"Move", false}, {"a\x81\x40z", false}, {"\x81\x40@x", true}, {"", false}};
    for (const auto& [name, method] : rows) {
        ryn3vm::FunctionDesc function;
        function.name = name;
        EXPECT_EQ(ryn3vm::IsMethodName(function), method) << name;
    }
}

TEST(FunctionMatch, SameSignatureComparesReturnAndArgumentSlots)
{
    ryn3vm::FunctionDesc first;
    first.returnType = CObjType(typecode::kInt);
    qcfasm::AddArgument(first, qcfasm::MakeVariable("a", CObjType(typecode::kRefInt)));
    // Arguments come before locals in variables, so back() below is the local and [0] the
    // argument.
    qcfasm::AddLocal(first, qcfasm::MakeVariable("local", CObjType(typecode::kString)));
    ryn3vm::FunctionDesc second = first;
    second.name = "other";
    second.variables.back().type = CObjType(typecode::kFloat);
    EXPECT_TRUE(ryn3vm::SameSignature(first, second)) << "locals do not count";

    second.variables[0].type = CObjType(typecode::kRefFloat);
    EXPECT_FALSE(ryn3vm::SameSignature(first, second));
    // Starting again from first leaves the return type as the only difference.
    second = first;
    second.returnType = CObjType(typecode::kFloat);
    EXPECT_FALSE(ryn3vm::SameSignature(first, second));
}

}  // namespace
