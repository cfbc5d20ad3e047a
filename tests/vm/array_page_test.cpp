/*
 * Drives CArrayPage on the heap fixture's page table through allocating, resizing, inserting,
 * erasing, copying, element access and questions about its type. The array is a page itself, and
 * its string elements are further pages that it holds by number. Ownership is therefore judged
 * from outside, by page counts, reference counts and whether a remembered number still exists.
 * Accesses that must complain are told from quiet failures by the texts collected in notices.
 */
#include "vm/array_page.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "heap_fixture.h"
#include "vm/string_page.h"

namespace {

using heaptest::ArrayOf;
using heaptest::HeapTest;
using heaptest::OptionalOf;
using ryn3vm::CArrayPage;
using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

class ArrayTest : public HeapTest {
protected:
    // With a count of 0 the array stays unallocated, a state that several tests start from. The
    // inner check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    CArrayPage* Make(const CObjType& element, int count = 0)
    {
        const int n = table->CreateArrayPage(element);
        if (count > 0) {
            EXPECT_TRUE(table->GetArrayPage(n)->Alloc(count));
        }
        return table->GetArrayPage(n);
    }
    CArrayPage* Ints(const std::vector<std::int32_t>& values)
    {
        CArrayPage* array = Make(CObjType(typecode::kInt), static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            array->SetInt(static_cast<int>(i), values[i]);
        }
        return array;
    }
    // For int arrays only: GetIntPointer gives null for another element class, and the result is
    // dereferenced here.
    static std::vector<std::int32_t> Values(CArrayPage* array)
    {
        std::vector<std::int32_t> values;
        for (int i = 0; i < array->GetCount(); ++i) {
            values.push_back(*array->GetIntPointer(i));
        }
        return values;
    }
    // Each text is taken as a C string, so it ends at the first NUL.
    std::vector<std::string> Texts(CArrayPage* array)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < array->GetCount(); ++i) {
            texts.emplace_back(array->GetString(i)->GetText());
        }
        return texts;
    }
};

TEST_F(ArrayTest, AllocOfStringsMakesFreshEmptyStrings)
{
    CArrayPage* array = Make(CObjType(typecode::kString));
    EXPECT_EQ(array->GetCount(), 0);
    EXPECT_FALSE(array->IsAllocated());

    ASSERT_TRUE(array->Alloc(3));
    // Three different page numbers in the set prove that the elements do not share one empty
    // string.
    std::set<int> pages;
    for (int i = 0; i < 3; ++i) {
        pages.insert(array->GetPage(i));
        EXPECT_STREQ(array->GetString(i)->GetText(), "");
    }
    EXPECT_EQ(pages.size(), 3u);

    ASSERT_TRUE(array->Alloc(1));
    // The two pages are the array and its one new string.
    EXPECT_EQ(table->GetPageCount(), 2) << "Alloc frees the old elements first";
}

TEST_F(ArrayTest, AssignStringsReplacesEveryElementWithItsOwnPage)
{
    CArrayPage* array = Make(CObjType(typecode::kString), 5);
    // The third text is eight bytes long with a NUL after "cut", and only "cut" is read back.
    const std::vector<std::string> texts = {"a", "", std::string("cut\0here", 8), "日本"_sj};
    ASSERT_TRUE(array->AssignStrings(texts.data(), 4));
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"a", "", "cut", "日本"_sj}));
    std::set<int> pages;
    for (int i = 0; i < 4; ++i) {
        pages.insert(array->GetPage(i));
        EXPECT_EQ(table->GetRefCount(array->GetPage(i)), 1);
    }
    EXPECT_EQ(pages.size(), 4u);
    // Five pages are the array and its four new strings; had the old strings stayed, there would
    // be ten.
    EXPECT_EQ(table->GetPageCount(), 5) << "the five old strings are released";

    // Assigning no strings leaves the array unallocated, not allocated with zero elements, and
    // only its own page remains.
    ASSERT_TRUE(array->AssignStrings(texts.data(), 0));
    EXPECT_FALSE(array->IsAllocated());
    EXPECT_EQ(table->GetPageCount(), 1);

    // Another element type goes element by element and fails as SetString does.
    CArrayPage* ints = Make(CObjType(typecode::kInt));
    EXPECT_FALSE(ints->AssignStrings(texts.data(), 2));
}

TEST_F(ArrayTest, ReallocReleasesAndMakesElementsAtTheEnd)
{
    CArrayPage* array = Make(CObjType(typecode::kString));
    ASSERT_TRUE(array->Realloc(3)) << "an unallocated array is allocated";
    array->SetString(0, "zero");
    // Element 2 is the one that shrinking to two elements has to release, so its page number is
    // remembered beforehand.
    const int dropped = array->GetPage(2);

    ASSERT_TRUE(array->Realloc(2));
    EXPECT_FALSE(table->Exists(dropped));
    // Growing from two to four keeps "zero" at the front and adds new empty strings at 2 and 3.
    ASSERT_TRUE(array->Realloc(4));
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"zero", "", "", ""}));
    ASSERT_TRUE(array->Realloc(4));
    EXPECT_EQ(array->GetCount(), 4);

    const int kept = array->GetPage(0);
    // Resizing to 0 releases the remaining strings and leaves the array unallocated; the one page
    // counted is the array.
    ASSERT_TRUE(array->Realloc(0));
    EXPECT_FALSE(array->IsAllocated());
    EXPECT_FALSE(table->Exists(kept));
    EXPECT_EQ(table->GetPageCount(), 1);
}

TEST_F(ArrayTest, InsertMovesTheTailUp)
{
    struct Row {
        std::vector<std::int32_t> before;
        int index;
        bool ok;
        std::vector<std::int32_t> after;
    };
    // Valid indexes run from 0 to the count: with three elements, 3 appends while 4 and -1 are
    // refused and change nothing. The new int is 0.
    const std::vector<Row> rows = {
        {{1, 2, 3}, 0, true, {0, 1, 2, 3}}, {{1, 2, 3}, 1, true, {1, 0, 2, 3}},
        {{1, 2, 3}, 3, true, {1, 2, 3, 0}}, {{1, 2, 3}, 4, false, {1, 2, 3}},
        {{1, 2, 3}, -1, false, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        CArrayPage* array = Ints(row.before);
        EXPECT_EQ(array->Insert(row.index), row.ok);
        EXPECT_EQ(Values(array), row.after);
    }
    // Insert refuses a bad index without a notice, unlike the element accessors.
    EXPECT_TRUE(notices.texts.empty());
}

TEST_F(ArrayTest, InsertIntoAnUnallocatedArrayMakesOneElement)
{
    // An unallocated array has no positions yet, so the index is not checked: 7 gives one element
    // just as 0 does.
    for (const int index : {0, 7}) {
        CArrayPage* array = Make(CObjType(typecode::kString));
        ASSERT_TRUE(array->Insert(index));
        EXPECT_EQ(array->GetCount(), 1);
        EXPECT_NE(array->GetString(0), nullptr);
    }
}

TEST_F(ArrayTest, EraseMovesTheTailDownAndTheLastElementUnallocates)
{
    CArrayPage* numbers = Ints({1, 2, 3});
    ASSERT_TRUE(numbers->Erase(0));
    EXPECT_EQ(Values(numbers), (std::vector<std::int32_t>{2, 3}));
    // After the first erase two elements are left, so index 2 is out of range now.
    EXPECT_FALSE(numbers->Erase(2));
    EXPECT_TRUE(notices.texts.empty());

    CArrayPage* texts = Make(CObjType(typecode::kString), 2);
    texts->SetString(1, "stays");
    const int erased = texts->GetPage(0);
    ASSERT_TRUE(texts->Erase(0));
    EXPECT_FALSE(table->Exists(erased));
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"stays"}));

    // Erasing the only element has to release its page and take the array back to the unallocated
    // state.
    const int last = texts->GetPage(0);
    ASSERT_TRUE(texts->Erase(0));
    EXPECT_FALSE(texts->IsAllocated());
    EXPECT_EQ(texts->GetCount(), 0);
    EXPECT_FALSE(table->Exists(last));
}

TEST_F(ArrayTest, CopyFromIsDeepAndRefusesOtherElementTypes)
{
    CArrayPage* source = Make(CObjType(typecode::kString), 2);
    source->SetString(0, "a");
    source->SetString(1, "b");
    // The target starts with five elements and has to end up with the source's two.
    CArrayPage* copy = Make(CObjType(typecode::kString), 5);
    ASSERT_TRUE(copy->CopyFrom(*source));
    EXPECT_EQ(Texts(copy), (std::vector<std::string>{"a", "b"}));
    // The strings are copied into pages of their own, so the two arrays do not share elements.
    EXPECT_NE(copy->GetPage(0), source->GetPage(0));

    CArrayPage* ints = Ints({1, 2});
    CArrayPage* floats = Make(CObjType(typecode::kFloat), 1);
    // There is no conversion between element types, and a refused copy must leave the target's
    // values alone.
    EXPECT_FALSE(ints->CopyFrom(*floats));
    EXPECT_EQ(Values(ints), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(ArrayTest, CopyingAnArrayOntoItselfChangesNothing)
{
    CArrayPage* ints = Ints({4, 5, 6});
    ASSERT_TRUE(ints->CopyFrom(*ints));
    EXPECT_EQ(Values(ints), (std::vector<std::int32_t>{4, 5, 6}));

    // Strings are the critical case: a copy that released the target's elements first would
    // destroy the very pages it is about to read.
    CArrayPage* texts = Make(CObjType(typecode::kString), 1);
    texts->SetString(0, "self");
    ASSERT_TRUE(texts->CopyFrom(*texts));
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"self"}));
}

TEST_F(ArrayTest, CopyFromIndexedPicksElements)
{
    CArrayPage* source = Ints({10, 20, 30});
    CArrayPage* picked = Make(CObjType(typecode::kInt));
    // The result is as long as the index list and may repeat elements: {2, 0, 2} out of 10, 20, 30
    // gives 30, 10, 30.
    ASSERT_TRUE(picked->CopyFromIndexed(*source, {2, 0, 2}));
    EXPECT_EQ(Values(picked), (std::vector<std::int32_t>{30, 10, 30}));
    EXPECT_FALSE(picked->CopyFromIndexed(*source, {3}));
}

TEST_F(ArrayTest, ElementAccessorsCheckRangeLoudlyAndClassQuietly)
{
    CArrayPage* floats = Make(CObjType(typecode::kFloat), 2);
    EXPECT_TRUE(floats->SetFloat(1, 1.5f));
    EXPECT_EQ(*floats->GetFloatPointer(1), 1.5f);
    // An index in range but of the wrong class gives null, or -1 from GetPage, without a notice.
    EXPECT_EQ(floats->GetIntPointer(0), nullptr);
    EXPECT_EQ(floats->GetPage(0), -1);
    EXPECT_TRUE(notices.texts.empty());

    EXPECT_EQ(floats->GetFloatPointer(-1), nullptr);
    EXPECT_FALSE(floats->SetFloat(2, 0.0f));
    floats->Swap(0, 2);
    // One notice for each of the three bad accesses: reading at -1, writing at 2 and swapping with
    // 2.
    EXPECT_EQ(notices.texts, (std::vector<std::string>(3, "データ範囲外のアクセス【 CArrayPage 】"_sj)));
}

TEST_F(ArrayTest, SetPageCountsTheNewPageAndReleasesTheOld)
{
    CArrayPage* texts = Make(CObjType(typecode::kString), 1);
    const int old = texts->GetPage(0);
    // Setting the page an element already holds must not release it: its only reference is this
    // element's, so the page would be gone.
    ASSERT_TRUE(texts->SetPage(0, old));
    EXPECT_EQ(table->GetRefCount(old), 1) << "the same number keeps its count";

    const int other = table->CreateStringPage("other");
    ASSERT_TRUE(texts->SetPage(0, other));
    EXPECT_FALSE(table->Exists(old));
    // One reference is from the page's creation, the other from the array.
    EXPECT_EQ(table->GetRefCount(other), 2);
    EXPECT_FALSE(texts->SetPage(0, table->GetSlotCount())) << "no such page";
}

TEST_F(ArrayTest, NullLevelMakesAndDropsOptionalElements)
{
    CArrayPage* array = Make(OptionalOf(CObjType(typecode::kString)), 1);
    // For a one-level optional, null level 1 means that there is no value, and the element then
    // has page -1.
    EXPECT_EQ(array->GetNullLevel(0), 1);
    EXPECT_EQ(array->GetPage(0), -1);

    ASSERT_TRUE(array->SetNullLevel(0, 0));
    // Going down to level 0 creates the string itself; going back to 1 below releases that page.
    const int made = array->GetPage(0);
    EXPECT_NE(table->GetStringPage(made), nullptr);

    ASSERT_TRUE(array->SetNullLevel(0, 1));
    EXPECT_FALSE(table->Exists(made));
    EXPECT_EQ(array->GetPage(0), -1);
    EXPECT_FALSE(Make(CObjType(typecode::kInt), 1)->SetNullLevel(0, 1)) << "not an optional element";
}

TEST_F(ArrayTest, SwapExchangesWholeElements)
{
    CArrayPage* refs = Make(CObjType(typecode::kRefInt), 2);
    refs->SetIndex(0, 3);
    refs->SetIndex(1, 8);
    refs->Swap(0, 1);
    EXPECT_EQ(refs->GetIndex(0), 8);
    EXPECT_EQ(refs->GetIndex(1), 3);
}

TEST_F(ArrayTest, TypeQuestions)
{
    // The depth counts the array levels inside the element type, not the array asked: ints give 0,
    // arrays of ints give 1.
    EXPECT_EQ(Make(CObjType(typecode::kInt))->GetDepth(), 0);
    EXPECT_EQ(Make(ArrayOf(CObjType(typecode::kInt)))->GetDepth(), 1);
    // The struct is found through both inner array levels.
    EXPECT_EQ(Make(ArrayOf(ArrayOf(CObjType(typecode::kStruct, p.point))))->GetBaseStructIndex(), p.point);
    EXPECT_EQ(Make(CObjType::MakeRef(CObjType(typecode::kString)))->GetElementType(), typecode::kRefString);
    EXPECT_EQ(Make(CObjType(typecode::kStruct, p.holder))->GetElementStructName(), "Holder");
    // An element that is no struct answers with the plain word "struct" instead of a type's name.
    EXPECT_EQ(Make(CObjType(typecode::kInt))->GetElementStructName(), "struct");
}

TEST_F(ArrayTest, ArrayOfArraysMakesUnallocatedInnerArrays)
{
    // Allocating the outer array creates the inner ones, but they have no elements until they are
    // allocated themselves.
    CArrayPage* outer = Make(ArrayOf(CObjType(typecode::kInt)), 2);
    IVMArray* inner = outer->GetArray(1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetCount(), 0);
    EXPECT_EQ(inner->GetElementType(), typecode::kInt);
}

}  // namespace
