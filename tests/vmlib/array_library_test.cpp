/*
 * Checks the script array library by calling its functions by number through ArrayDispatch and
 * looking at the array pages afterwards. Every test body runs inside a started program, because
 * the functions that take a method call back into the assembled script. Script functions report
 * through records and hook, while the library's messages arrive in notices and script failures in
 * errors. Sorting is compared with plain C++ versions of the same steps, so that the order of
 * equal elements and the sequence of comparator calls are checked along with the sorted result.
 */
#include "vmlib/builtin/array_library.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"
#include "vm/struct_page.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;
using ryn3vm::ScriptValue;

// Script callbacks handed to the library by name. An argument is read by pushing the local page
// number and a slot index, then Ref 1; ThingLess does a second Ref because its slot holds a page,
// whose member 0 is the key. LessRecorded records a and then b, so the call order can be compared.
// The Hooked ones run the test's hook before they read their arguments. Seen records its value and
// returns 0, so a search using it never finds a match and visits its whole range.
constexpr char8_t kMethods[] =
    u8R"qasm(
.struct Thing
    .member int key
    .member string name
.end
.function bool Less(int a, int b)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLess
    Return
.end
.function bool LessEqual(int a, int b)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLessEqual
    Return
.end
.function bool LessRecorded(int a, int b)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 1
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLess
    Return
.end
.function bool LessHooked(int a, int b)
    CallHll Test, Hook, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLess
    Return
.end
.function bool Even(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntModulus
    Push 0
    IntEqualTo
    Return
.end
.function bool EvenHooked(int v)
    CallHll Test, Hook, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntModulus
    Push 0
    IntEqualTo
    Return
.end
.function bool Seen(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Push 0
    Return
.end
.function int Against3(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 3
    IntMinus
    Return
.end
.function bool Same(int a, int b)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntEqualTo
    Return
.end
.function bool ThingLess(ref Thing a, ref Thing b)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 0
    Ref 1
    IntLess
    Return
.end
)qasm";

// Adds to the program fixture a short way to call the library, a runner that loads the script
// callbacks, and helpers for arrays whose elements are pages.
class ArrayLibraryTest : public ProgramTest {
protected:
    // The number picks the library function, and the other arguments are forwarded unchanged, so
    // arguments that were moved in stay moved.
    template <class... A>
    ScriptValue Array(int function, A&&... arguments)
    {
        return Call(vmlib::ArrayDispatch, function, std::forward<A>(arguments)...);
    }
    // The body runs while the program is loaded, which Method("...") and the lookup of the struct
    // Thing depend on.
    void RunWith(std::function<void()> body) { Run(kMethods, std::move(body)); }

    // Builds one Thing for each key and writes the key to member 0, the member ThingLess compares.
    // An empty list gives an empty array that still has the struct element type.
    int NewThings(const std::vector<std::int32_t>& keys)
    {
        const int thing = vm->GetProgram().FindStructNumber("Thing");
        const int page = NewArray(CObjType(typecode::kStruct, thing), static_cast<int>(keys.size()));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Table().GetArrayPage(page)->GetStruct(static_cast<int>(i))->SetInt(0, keys[i]);
        }
        return page;
    }
    // Reads the first slot of each element. For texts and structs that is the element's page
    // number, which shows whether an element was moved, copied or left alone even when the
    // contents are equal.
    std::vector<int> Pages(int array)
    {
        std::vector<int> pages;
        ryn3vm::CArrayPage* a = Table().GetArrayPage(array);
        for (int i = 0; i < a->GetCount(); ++i) {
            pages.push_back(a->GetElementPointer(i)[0]);
        }
        return pages;
    }
};

// Sizes, positions and counts outside the array are clamped without a message. The return values
// still tell the caller what happened.
TEST_F(ArrayLibraryTest, StorageInsertEraseAndFillClampAsDocumented)
{
    RunWith([&] {
        const int a = NewInts({1, 2, 3});
        Array(0, ArrayRef(a), Int(0));
        EXPECT_TRUE(Ints(a).empty());
        // A negative size counts as zero, and function 8 on an array that is already empty leaves
        // it empty.
        Array(0, ArrayRef(a), Int(-3));
        Array(8, ArrayRef(a));
        EXPECT_TRUE(Ints(a).empty());
        EXPECT_TRUE(notices.empty());

        Array(2, ArrayRef(a), Int(3), Int(7));
        EXPECT_EQ(Ints(a), std::vector<std::int32_t>({7, 7, 7}));
        // Cuts {7, 7, 7} to {7}, and 9 is then added at the end. Inserting at -5 goes to the front
        // and at 99 to the end, which gives {4, 7, 9, 5}.
        Array(1, ArrayRef(a), Int(1));
        Array(7, ArrayRef(a), Int(9));
        Array(11, ArrayRef(a), Int(-5), Int(4));
        Array(11, ArrayRef(a), Int(99), Int(5));
        EXPECT_EQ(Ints(a), std::vector<std::int32_t>({4, 7, 9, 5}));
        EXPECT_EQ(IntOf(Array(17, ArrayRef(a))), 4);

        struct Erase {
            int index;
            int count;
            bool result;
            std::vector<std::int32_t> left;
        };
        // Index 4 with count 3 removes just the last element. A count of 0 or an index equal to
        // the size removes nothing and returns false. The largest int as a count empties the array
        // instead of upsetting the range arithmetic.
        for (const Erase& row : std::vector<Erase>{{4, 3, true, {0, 1, 2, 3}},
                                                   {1, 0, false, {0, 1, 2, 3, 4}},
                                                   {5, 1, false, {0, 1, 2, 3, 4}},
                                                   {1, 2, true, {0, 3, 4}},
                                                   {0, std::numeric_limits<int>::max(), true, {}}}) {
            const int e = NewInts({0, 1, 2, 3, 4});
            EXPECT_EQ(BoolOf(Array(12, ArrayRef(e), Int(row.index), Int(row.count))), row.result)
                << row.index;
            EXPECT_EQ(Ints(e), row.left) << row.index;
        }

        struct FillRow {
            int start;
            int count;
            int result;
            std::vector<std::int32_t> after;
        };
        // The result is the count after clamping, and it may be negative. Start -2 with count 3
        // loses two, leaving 1 at the front. Start 7 in five elements gives 5 - 7 = -2 and fills
        // nothing. The smallest int as start gives that value plus 5, so the sum has to be formed
        // without overflow.
        for (const FillRow& row : std::vector<FillRow>{{-2, 3, 1, {9, 0, 0, 0, 0}},
                                                       {7, 1, -2, {0, 0, 0, 0, 0}},
                                                       {3, 100, 2, {0, 0, 0, 9, 9}},
                                                       {std::numeric_limits<int>::min(),
                                                        5,
                                                        std::numeric_limits<int>::min() + 5,
                                                        {0, 0, 0, 0, 0}}}) {
            const int f = NewInts({0, 0, 0, 0, 0});
            EXPECT_EQ(IntOf(Array(24, ArrayRef(f), Int(row.start), Int(row.count), Int(9))), row.result)
                << row.start;
            EXPECT_EQ(Ints(f), row.after) << row.start;
        }
        const int all = NewInts({0, 0});
        EXPECT_EQ(IntOf(Array(23, ArrayRef(all), Int(4))), 2);
        EXPECT_EQ(Ints(all), std::vector<std::int32_t>({4, 4}));
        EXPECT_TRUE(notices.empty());
    });
}

// Source and target are the same array in the table, so the copy has to choose its direction by
// which range comes first.
TEST_F(ArrayLibraryTest, BlockCopiesClampAndOverlapInTheRightDirection)
{
    RunWith([&] {
        struct Row {
            int target;
            int from;
            int count;
            int result;
            std::vector<std::int32_t> after;
        };
        // Moving 0..2 to 1..3 must start from the back, or 10 would spread over all the targets;
        // moving the other way must start from the front. A negative start on one side also shifts
        // the other: target -2 with count 4 becomes target 0, source 2, count 2. The result is the
        // clamped count, so target 9 gives 5 - 9 = -4 and copies nothing.
        for (const Row& row : std::vector<Row>{{1, 0, 3, 3, {10, 10, 11, 12, 14}},
                                               {0, 1, 3, 3, {11, 12, 13, 13, 14}},
                                               {-2, 0, 4, 2, {12, 13, 12, 13, 14}},
                                               {0, -1, 3, 2, {10, 10, 11, 13, 14}},
                                               {3, 0, 10, 2, {10, 11, 12, 10, 11}},
                                               {0, 2, -4, -4, {10, 11, 12, 13, 14}},
                                               {9, 0, 2, -4, {10, 11, 12, 13, 14}}}) {
            const int a = NewInts({10, 11, 12, 13, 14});
            EXPECT_EQ(
                IntOf(Array(28, ArrayRef(a), Int(row.target), ArrayRef(a), Int(row.from), Int(row.count))),
                row.result)
                << row.target << " " << row.from;
            EXPECT_EQ(Ints(a), row.after) << row.target << " " << row.from;
        }
        const int five = NewInts({0, 0, 0, 0, 0});
        const int three = NewInts({1, 2, 3});
        // Only one slot is left from index 4, so one of the three values is copied and 1 is
        // returned. The target does not grow.
        EXPECT_EQ(IntOf(Array(26, ArrayRef(five), Int(4), ArrayRef(three))), 1);
        EXPECT_EQ(Ints(five), std::vector<std::int32_t>({0, 0, 0, 0, 1}));
        // Appending an array to itself must fix the source count before growing, otherwise it
        // would go on reading the elements it has just added.
        Array(10, ArrayRef(three), ArrayRef(three));
        EXPECT_EQ(Ints(three), std::vector<std::int32_t>({1, 2, 3, 1, 2, 3}));
        // Copying an array onto itself keeps it rather than emptying it first.
        Array(3, ArrayRef(three), ArrayRef(three));
        EXPECT_EQ(Ints(three), std::vector<std::int32_t>({1, 2, 3, 1, 2, 3}));
        const int texts = NewTexts({"a", "b"});
        const int copy = NewTexts({});
        Array(3, ArrayRef(copy), ArrayRef(texts));
        EXPECT_EQ(Texts(copy), std::vector<std::string>({"a", "b"}));
        // A copy holds its own texts.
        EXPECT_NE(Pages(copy), Pages(texts));
    });
}

// A reference result carries a type chosen by the element type even when there is nothing to refer
// to. Page -1 is what marks it as a null reference.
TEST_F(ArrayLibraryTest, ReferencesNullReferencesAndUncopyableTypes)
{
    RunWith([&] {
        const int a = NewInts({5, 6});
        // Function 9 adds one element and returns a reference to it, so the index is the old size,
        // 2.
        const ScriptValue grown = Array(9, ArrayRef(a));
        EXPECT_EQ(grown.type, typecode::kRefInt);
        EXPECT_EQ(grown.page, a);
        EXPECT_EQ(grown.index, 2);
        EXPECT_EQ(Ints(a).size(), 3u);

        struct Row {
            CObjType element;
            int index;
            int type;
        };
        const int thing = vm->GetProgram().FindStructNumber("Thing");
        // The arrays built below have two elements, so index 2 is the first one past the end.
        // Index -1 and the more distant 5 take the same path.
        for (const Row& row : std::vector<Row>{
                 {CObjType(typecode::kInt), -1, typecode::kRefInt},
                 {CObjType(typecode::kString), -1, typecode::kRefString},
                 {CObjType(typecode::kFloat), 2, typecode::kRefFloat},
                 {CObjType(typecode::kBool), 5, typecode::kRefBool},
                 {CObjType(typecode::kStruct, thing), 2, typecode::kRefStruct},
                 {CObjType(typecode::kDelegate), 2, typecode::kRefDelegate},
                 {CObjType(typecode::kArray, -1, {CObjType(typecode::kInt)}), 2, typecode::kRefArray}}) {
            const int b = NewArray(row.element, 2);
            const ScriptValue none = Array(58, ArrayRef(b), Int(row.index));
            EXPECT_EQ(none.type, row.type) << row.element.GetCode();
            EXPECT_EQ(none.page, -1) << row.element.GetCode();
            const ScriptValue first = Array(60, ArrayRef(b));
            EXPECT_EQ(first.type, row.type) << row.element.GetCode();
            EXPECT_NE(first.page, -1) << row.element.GetCode();
        }
        EXPECT_TRUE(notices.empty());

        const int arrays = NewArray(CObjType(typecode::kArray, -1, {CObjType(typecode::kInt)}), 1);
        // An array or delegate element cannot be filled from an int, and each attempt gives one
        // message. The array still grows to two elements, and the new one gets a page of its own
        // instead of being left at -1.
        Array(7, ArrayRef(arrays), Int(1));
        const int delegates = NewArray(CObjType(typecode::kDelegate), 0);
        Array(11, ArrayRef(delegates), Int(0), Int(1));
        EXPECT_EQ(notices, std::vector<std::string>(
                               {"コピー出来ない型【 79 】です"_sj, "コピー出来ない型【 63 】です"_sj}));
        EXPECT_EQ(Table().GetArrayPage(arrays)->GetCount(), 2);
        EXPECT_NE(Table().GetArrayPage(arrays)->GetElementPointer(1)[0], -1);
    });
}

// The element type decides how a value is stored, whatever type the argument has.
TEST_F(ArrayLibraryTest, ValuesAreStoredByTheElementType)
{
    RunWith([&] {
        const int floats = NewFloats({});
        Array(7, ArrayRef(floats), Float(1.5f));
        // The int 2 is converted and stored as 2.0f, not as its raw bits. In the text array
        // further down, the int 5 becomes "5" in the same way.
        Array(7, ArrayRef(floats), Int(2));
        EXPECT_EQ(Floats(floats), std::vector<float>({1.5f, 2.0f}));

        const int texts = NewTexts({"x"});
        const int before = Pages(texts)[0];
        Array(23, ArrayRef(texts), String("あい"_sj));
        Array(7, ArrayRef(texts), Int(5));
        EXPECT_EQ(Texts(texts), std::vector<std::string>({"あい"_sj, "5"}));
        EXPECT_EQ(Pages(texts)[0], before) << "the text goes into the element's own page";

        const int bools = NewArray(CObjType(typecode::kBool), 0);
        Array(7, ArrayRef(bools), Bool(true));
        // An int put into a bool array keeps its value 7 and is not reduced to 1, so code that
        // reads bools must treat any nonzero value as true.
        Array(7, ArrayRef(bools), Int(7));
        EXPECT_EQ(Ints(bools), std::vector<std::int32_t>({1, 7}));

        const int thing = vm->GetProgram().FindStructNumber("Thing");
        const int source = Table().CreateStructPage(thing, true);
        Table().GetStructPage(source)->SetInt(0, 9);
        const int things = NewThings({});
        ryn3vm::ScriptArgument value;
        value.descriptor = CObjType(typecode::kStruct, thing);
        value.page = source;
        // The argument is filled in by hand, so the reference it stands for has to be counted by
        // hand as well.
        Table().AddRef(source);
        Array(7, ArrayRef(things), std::move(value));
        ASSERT_EQ(Pages(things).size(), 1u);
        // The struct was copied into a page of its own: the number differs from source while the
        // key is still 9.
        EXPECT_NE(Pages(things)[0], source);
        EXPECT_EQ(*Table().GetArrayPage(things)->GetStruct(0)->GetIntPointer(0), 9);

        // References keep the page and index they are given.
        const int target = NewInts({0, 0, 0, 0});
        const int refs = NewArray(CObjType(typecode::kRefInt), 0);
        ryn3vm::ScriptArgument reference;
        reference.descriptor = CObjType(typecode::kRefInt);
        reference.page = target;
        reference.index = 3;
        Table().AddRef(target);
        Array(7, ArrayRef(refs), std::move(reference));
        // In an array of references, function 58 gives back the stored reference and not one to
        // the slot holding it. The page is therefore target, not refs, and the index is the 3 that
        // was put in.
        const ScriptValue at = Array(58, ArrayRef(refs), Int(0));
        EXPECT_EQ(at.type, typecode::kRefInt);
        EXPECT_EQ(at.page, target);
        EXPECT_EQ(at.index, 3);
        EXPECT_TRUE(notices.empty());
    });
}

// An optional int takes two slots, the value and its null marker, so slot numbers and element
// numbers differ here.
TEST_F(ArrayLibraryTest, OptionalElementsKeepTheirMarkerAndValue)
{
    RunWith([&] {
        const int a = NewArray(CObjType(typecode::kOptional, -1, {CObjType(typecode::kInt)}), 0);
        ryn3vm::CArrayPage* array = Table().GetArrayPage(a);
        const int width = array->GetSlotsPerElement();
        ASSERT_EQ(width, 2);
        Array(7, ArrayRef(a), Int(5));
        ASSERT_EQ(array->GetCount(), 1);
        // Level 0 means that a value is present. Storing only the 5 without setting the marker
        // would fail here.
        EXPECT_EQ(array->GetNullLevel(0), 0);
        EXPECT_EQ(array->GetElementPointer(0)[0], 5);
        const ScriptValue at = Array(58, ArrayRef(a), Int(0));
        EXPECT_EQ(at.type, typecode::kRefOptional);
        EXPECT_EQ(at.page, a);
        const ScriptValue grown = Array(9, ArrayRef(a));
        EXPECT_EQ(grown.type, typecode::kRefOptional);
        // The index in a reference counts slots: the second element starts at slot 2, not 1.
        EXPECT_EQ(grown.index, width);
        const int source = NewArray(CObjType(typecode::kOptional, -1, {CObjType(typecode::kInt)}), 0);
        Array(7, ArrayRef(source), Int(8));
        // The source holds one element, so just the first of the two is overwritten and 1 is
        // returned. The marker has to be copied along with the value.
        EXPECT_EQ(IntOf(Array(25, ArrayRef(a), ArrayRef(source))), 1);
        EXPECT_EQ(array->GetElementPointer(0)[0], 8);
        EXPECT_EQ(array->GetNullLevel(0), 0);
        EXPECT_TRUE(notices.empty());
    });
}

// A given seed must always lead to the same order, so a change of generator or of the sequence of
// draws shows up here. Shuffling a second array with seed 7 also shows that nothing carries over
// from the first call.
TEST_F(ArrayLibraryTest, ShuffleWithASeedIsOneFixedPermutation)
{
    RunWith([&] {
        const int a = NewInts({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        const int b = NewInts({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        Array(55, ArrayRef(a), Int(7));
        Array(55, ArrayRef(b), Int(7));
        EXPECT_EQ(Ints(a), Ints(b));
        EXPECT_EQ(Ints(a), std::vector<std::int32_t>({7, 9, 6, 5, 0, 8, 2, 4, 1, 3}));
        // Sorting the result back to 0..9 proves that no element was lost or doubled.
        std::vector<std::int32_t> sorted = Ints(a);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, std::vector<std::int32_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    });
}

// The documented steps on plain values, scans unbounded as written: the oracle
// for the library's faster paths and for the order of its calls to the program.
template <class T, class Before>
void LiteralInsertionSort(std::vector<T>& v, Before before)
{
    for (std::size_t i = 1; i < v.size(); ++i) {
        // The later element is the first argument, and the calls stop at the first pair that is in
        // order. For {3, 1, 2} the calls are (1, 3), (2, 3) and (2, 1). Equal elements keep their
        // order under a strict ordering, but swap if before also holds for equals.
        for (std::size_t j = i; j >= 1 && before(v[j], v[j - 1]); --j) {
            std::swap(v[j - 1], v[j]);
        }
    }
}

// Sorts the half-open range from lo to hi by splitting it around its middle element, recursing
// into the left part and looping on the right. The scans have no bounds of their own: they stop
// because before(x, x) is false at the pivot. It must therefore be given a strict ordering.
template <class T, class Before>
void LiteralQuickSort(std::vector<T>& v, int lo, int hi, Before before)
{
    while (hi - lo > 1) {
        int i = lo;
        int j = hi - 1;
        // With at least two elements p is never lo, so the left part gets at least one element and
        // the loop always makes progress. In {3, 1, 2} the pivot is the 1 at index 1.
        int p = (lo + hi) / 2;
        for (;;) {
            while (before(v[i], v[p])) {
                ++i;
            }
            while (before(v[p], v[j])) {
                --j;
            }
            if (i >= j) {
                break;
            }
            std::swap(v[i], v[j]);
            // The pivot is followed by index because a swap may move it. In {3, 1, 2} the first
            // swap gives {1, 3, 2}, and p goes from 1 to 0. Without this the later scans would
            // compare with a different element.
            if (p == i) {
                p = j;
            } else if (p == j) {
                p = i;
            }
            ++i;
            --j;
            if (i > j) {
                break;
            }
        }
        // Everything before i is now on the pivot's left side. In the example i is 1, so {1} is
        // finished and the loop goes on with {3, 2}.
        LiteralQuickSort(v, lo, i, before);
        lo = i;
    }
}

// NaN differs from itself and -0.0 equals 0.0, so comparing floats as numbers could not show which
// element ended up where. Their bits can.
std::uint32_t Bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Compares functions 30, 32 and 33 with the plain sorts on the same random data. The small value
// pools are meant to repeat, because the placing of equal elements is where a faster path would
// first differ. The generator's seed is fixed, so a failing round can be repeated.
TEST_F(ArrayLibraryTest, SortsByTypeArrangeAsTheDocumentedSteps)
{
    RunWith([&] {
        std::mt19937 random(12345);
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(round);
            const int n = 1 + static_cast<int>(random() % 300);
            std::vector<std::int32_t> ints;
            std::vector<float> floats;
            std::vector<std::string> texts;
            const float pool[] = {
                std::nanf(""), -0.0f, 0.0f, 1.5f, -2.0f, 3.0f, std::numeric_limits<float>::infinity()};
            const char* words[] = {"a", "ab", "b", "", "\x82\xa0", "z\x81", "A", "ab"};
            for (int i = 0; i < n; ++i) {
                ints.push_back(static_cast<std::int32_t>(random() % 40) - 20);
                // Every other round without NaN, so both float paths run.
                floats.push_back(pool[random() % 7]);
                if (round % 2 == 1 && std::isnan(floats.back())) {
                    floats.back() = 7.0f;
                }
                texts.emplace_back(words[random() % 8]);
            }
            for (const int function : {30, 32, 33}) {
                SCOPED_TRACE(function);
                // Function 32 sorts downwards by negating less, so it also holds for equal
                // elements and turns their order around. That is allowed because 32 goes to the
                // insertion sort, which stops at index 0; the quick sort's open scans would run
                // out of the array.
                const auto ordered = [function](const auto& less) {
                    return [function, less](const auto& x, const auto& y) {
                        return function == 32 ? !less(x, y) : less(x, y);
                    };
                };
                const auto sortLiteral = [&](auto& values, auto before) {
                    if (function == 33) {
                        LiteralQuickSort(values, 0, static_cast<int>(values.size()), before);
                    } else if (values.size() >= 2) {
                        LiteralInsertionSort(values, before);
                    }
                };

                std::vector<std::int32_t> intOracle = ints;
                sortLiteral(intOracle, ordered([](std::int32_t x, std::int32_t y) { return x < y; }));
                const int intArray = NewInts(ints);
                Array(function, ArrayRef(intArray));
                EXPECT_EQ(Ints(intArray), intOracle);

                const int boolArray = NewArray(CObjType(typecode::kBool), n);
                std::vector<std::int32_t> bools;
                for (int i = 0; i < n; ++i) {
                    // The low bit gives 0 or 1 for negative numbers too. The array is filled here,
                    // before bools is itself sorted as the oracle.
                    bools.push_back(ints[static_cast<std::size_t>(i)] & 1);
                    Table().GetArrayPage(boolArray)->SetInt(i, bools.back());
                }
                sortLiteral(bools, ordered([](std::int32_t x, std::int32_t y) { return x < y; }));
                Array(function, ArrayRef(boolArray));
                EXPECT_EQ(Ints(boolArray), bools);

                // Each float travels with its bits while only the number is compared. With NaN in
                // the data there is no single sorted order, and the result depends on the exact
                // steps.
                std::vector<std::pair<float, std::uint32_t>> floatOracle;
                for (float f : floats) {
                    floatOracle.emplace_back(f, Bits(f));
                }
                sortLiteral(floatOracle,
                            ordered([](const auto& x, const auto& y) { return x.first < y.first; }));
                const int floatArray = NewFloats(floats);
                Array(function, ArrayRef(floatArray));
                std::vector<std::uint32_t> expectedBits;
                std::vector<std::uint32_t> actualBits;
                for (const auto& entry : floatOracle) {
                    expectedBits.push_back(entry.second);
                }
                for (float f : Floats(floatArray)) {
                    actualBits.push_back(Bits(f));
                }
                EXPECT_EQ(actualBits, expectedBits);

                const int textArray = NewTexts(texts);
                // Pairs each text with its page before sorting. The words contain "ab" twice, so
                // the page numbers show where each of two equal texts went, and also that the
                // library moves pages rather than rewriting texts.
                std::vector<std::pair<std::string, int>> textOracle;
                const std::vector<int> pages = Pages(textArray);
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    textOracle.emplace_back(texts[i], pages[i]);
                }
                // Unsigned bytes, a prefix first: what std::string's ordering is.
                sortLiteral(textOracle,
                            ordered([](const auto& x, const auto& y) { return x.first < y.first; }));
                Array(function, ArrayRef(textArray));
                std::vector<int> expectedPages;
                for (const auto& entry : textOracle) {
                    expectedPages.push_back(entry.second);
                }
                EXPECT_EQ(Pages(textArray), expectedPages);
            }
        }
        EXPECT_TRUE(notices.empty());
    });
}

// Small cases worked out by hand, separate from the random comparison.
TEST_F(ArrayLibraryTest, SortEdgesOfTextsEqualElementsAndUnsortableTypes)
{
    RunWith([&] {
        const int texts = NewTexts({"b", "ab", "a", "\x82\xa0", "z"});
        Array(30, ArrayRef(texts));
        // The byte 0x82 sorts after "z", which it would not do if the bytes were compared as
        // signed.
        EXPECT_EQ(Texts(texts), std::vector<std::string>({"a", "ab", "b", "z", "\x82\xa0"}));

        const int equal = NewTexts({"1", "1", "2"});
        const std::vector<int> pages = Pages(equal);
        Array(32, ArrayRef(equal));
        // Downwards, equal texts are swapped as well: the two "1" change places first, then "2"
        // passes both, giving pages 2, 1, 0.
        EXPECT_EQ(Pages(equal), std::vector<int>({pages[2], pages[1], pages[0]}));

        const int things = NewThings({1, 2, 3});
        const std::vector<int> xyz = Pages(things);
        Array(30, ArrayRef(things));
        EXPECT_EQ(Pages(things), xyz);
        Array(33, ArrayRef(things));
        // For a type without an ordering every comparison is false, yet the quick sort still
        // swaps. From x, y, z it exchanges the ends to get z, y, x, then the last two to get z, x,
        // y. The insertion sort moves nothing in the same situation.
        EXPECT_EQ(Pages(things), std::vector<int>({xyz[2], xyz[0], xyz[1]}));
        EXPECT_EQ(notices, std::vector<std::string>({"配列ソート出来ない型【 13 】です"_sj,
                                                     "配列ソート出来ない型【 13 】です"_sj}));
        notices.clear();
        const int one = NewThings({1});
        // One element needs no comparison, so the type is not complained about.
        Array(30, ArrayRef(one));
        EXPECT_TRUE(notices.empty());

        // A method makes structs sortable, so no element type message stands in the way. The two
        // keys of 3 end up next to each other.
        const int byKey = NewThings({5, 3, 9, 1, 3});
        Array(34, ArrayRef(byKey), Method("ThingLess"));
        std::vector<std::int32_t> keys;
        for (int i = 0; i < 5; ++i) {
            keys.push_back(*Table().GetArrayPage(byKey)->GetStruct(i)->GetIntPointer(0));
        }
        EXPECT_EQ(keys, std::vector<std::int32_t>({1, 3, 3, 5, 9}));
        EXPECT_TRUE(errors.empty());
    });
}

// A script comparator can have side effects, so the number of calls and the order of their
// arguments are part of the behaviour being kept.
TEST_F(ArrayLibraryTest, MethodSortsCallTheProgramInTheDocumentedOrder)
{
    RunWith([&] {
        std::mt19937 random(99);
        std::vector<std::int32_t> values;
        for (int i = 0; i < 60; ++i) {
            values.push_back(static_cast<std::int32_t>(random() % 25));
        }
        for (const int function : {29, 34}) {
            SCOPED_TRACE(function);
            std::vector<std::int32_t> calls;
            std::vector<std::int32_t> oracle = values;
            // Writes down both operands just as LessRecorded does in the script, so the two lists
            // must match call for call, including the quick sort's comparisons of the pivot with
            // itself.
            const auto before = [&calls](std::int32_t x, std::int32_t y) {
                calls.push_back(x);
                calls.push_back(y);
                return x < y;
            };
            if (function == 29) {
                LiteralInsertionSort(oracle, before);
            } else {
                LiteralQuickSort(oracle, 0, static_cast<int>(oracle.size()), before);
            }
            records.clear();
            const int a = NewInts(values);
            const ScriptValue result = Array(function, ArrayRef(a), Method("LessRecorded"));
            // The sort answers with a reference to the same array, not with a copy.
            EXPECT_EQ(result.type, typecode::kRefArray);
            EXPECT_EQ(result.page, a);
            EXPECT_EQ(Ints(a), oracle);
            EXPECT_EQ(records, calls);
        }
        EXPECT_TRUE(errors.empty());
    });
}

// A comparator may break the rules of an ordering or change the array while the library is walking
// through it. The library must still come to an end and stay inside the array as it is at that
// moment.
TEST_F(ArrayLibraryTest, OrderingsThatHoldForEqualsOrEmptyTheArrayEndInside)
{
    RunWith([&] {
        // The insertion sort is quadratic in calls, so it gets fewer.
        for (const auto& [function, n] :
             std::vector<std::pair<int, int>>{{34, 1000}, {70, 1000}, {74, 1000}, {29, 120}}) {
            // With LessEqual on equal values, a scan without bounds would never stop at the pivot.
            // For the insertion sort each element moves all the way to the front, so 120 elements
            // already take 120 * 119 / 2 = 7140 calls.
            const int a = NewInts(std::vector<std::int32_t>(static_cast<std::size_t>(n), 4));
            Array(function, ArrayRef(a), Method("LessEqual"));
            EXPECT_EQ(Ints(a), std::vector<std::int32_t>(static_cast<std::size_t>(n), 4)) << function;
        }
        // The comparator frees the array on its fifth call, or pops one element
        // on each call.
        for (const bool shrink : {false, true}) {
            for (const int function : {29, 34, 36, 41, 15, 16, 18, 46, 57, 53, 70}) {
                SCOPED_TRACE(function);
                std::vector<std::int32_t> values;
                for (int i = 0; i < 50; ++i) {
                    // 37 and 50 have no common factor, so this gives each number from 0 to 49
                    // once, in mixed order.
                    values.push_back((i * 37) % 50);
                }
                const int a = NewInts(values);
                const int other = NewInts(values);
                int calls = 0;
                // Runs inside the comparator, in the middle of the library's loop. It looks the
                // array up anew on each call and changes the same page the library is working on.
                hook = [&] {
                    ryn3vm::CArrayPage* array = Table().GetArrayPage(a);
                    if (shrink) {
                        array->Realloc(array->GetCount() - 1);
                    } else if (++calls == 5) {
                        array->Free();
                    }
                };
                // These functions call their method with two elements. Function 36 does too but
                // takes a second array before the method, so it has a branch of its own below.
                const bool pair = function == 29 || function == 34 || function == 70 || function == 57;
                const char* method = pair ? "LessHooked" : "EvenHooked";
                if (function == 36) {
                    Array(function, ArrayRef(a), ArrayRef(other), Method("LessHooked"));
                } else if (function == 46) {
                    Array(function, ArrayRef(a), Method("EvenHooked"));
                } else {
                    Array(function, ArrayRef(a), Method(method));
                }
                EXPECT_LE(Table().GetArrayPage(a)->GetCount(), 50);
                if (function == 16 && shrink) {
                    // The filter stops at the first call that shrank the array.
                    EXPECT_EQ(Table().GetArrayPage(a)->GetCount(), 49);
                }
                // The hook refers to locals of this pass by reference, so it has to be removed
                // before they go out of scope.
                hook = nullptr;
            }
        }
        EXPECT_TRUE(errors.empty());
    });
}

// Covers the sorted searches first, then the linear ones, then range scans with a method. Where
// nothing is found the answer is -1, while the bounds give an insertion position.
TEST_F(ArrayLibraryTest, BoundsFindsAndScansStayInTheirRanges)
{
    RunWith([&] {
        const int a = NewInts({1, 3, 3, 5});
        // For the two 3s at indexes 1 and 2, function 45 gives the first position not below 3 and
        // 47 the first one above it. Function 49 returns whichever match it probes first: the
        // middle of 0 to 4 is 2.
        EXPECT_EQ(IntOf(Array(45, ArrayRef(a), Int(3))), 1);
        EXPECT_EQ(IntOf(Array(47, ArrayRef(a), Int(3))), 3);
        EXPECT_EQ(IntOf(Array(49, ArrayRef(a), Int(3))), 2);
        EXPECT_EQ(IntOf(Array(49, ArrayRef(a), Int(4))), -1);
        // Against3 returns v - 3, and its sign tells the search which way to go, with zero for a
        // match. The answers have to agree with those of the searches by value above.
        EXPECT_EQ(IntOf(Array(46, ArrayRef(a), Method("Against3"))), 1);
        EXPECT_EQ(IntOf(Array(48, ArrayRef(a), Method("Against3"))), 3);
        EXPECT_EQ(IntOf(Array(50, ArrayRef(a), Method("Against3"))), 2);
        const int empty = NewInts({});
        EXPECT_EQ(IntOf(Array(45, ArrayRef(empty), Int(3))), 0);
        EXPECT_EQ(IntOf(Array(49, ArrayRef(empty), Int(3))), -1);
        EXPECT_EQ(IntOf(Array(46, ArrayRef(empty), Method("Against3"))), 0);

        const int texts = NewTexts({"a", "b", "b", "c"});
        EXPECT_EQ(IntOf(Array(45, ArrayRef(texts), String("b"))), 1);
        EXPECT_EQ(IntOf(Array(47, ArrayRef(texts), String("b"))), 3);
        const int floats = NewFloats({-1.0f, 0.5f, 2.0f});
        EXPECT_EQ(IntOf(Array(49, ArrayRef(floats), Float(0.5f))), 1);
        // NaN is neither below nor above any element, so the first probe, index 1 of three,
        // already counts as the match.
        EXPECT_EQ(IntOf(Array(49, ArrayRef(floats), Float(std::nanf("")))), 1);

        const int v = NewInts({5, 7, 5, 7});
        EXPECT_EQ(IntOf(Array(37, ArrayRef(v), Int(7))), 1);
        EXPECT_EQ(IntOf(Array(38, ArrayRef(v), Int(7))), 3);
        // The end of the range is not included: from 1 to 3 looks at indexes 1 and 2 and finds the
        // 5 at 2. Function 40 looks for the last match, so in 0 to 2 it finds the 7 at 1.
        EXPECT_EQ(IntOf(Array(39, ArrayRef(v), Int(1), Int(3), Int(5))), 2);
        EXPECT_EQ(IntOf(Array(40, ArrayRef(v), Int(0), Int(2), Int(7))), 1);
        EXPECT_EQ(IntOf(Array(37, ArrayRef(v), Int(6))), -1);
        EXPECT_TRUE(BoolOf(Array(51, ArrayRef(v), Int(5))));
        const int bools = NewArray(CObjType(typecode::kBool), 2);
        // The raw 5 in a bool element must match true, so bools are compared as zero or nonzero
        // and not by their stored number.
        Table().GetArrayPage(bools)->SetInt(1, 5);
        EXPECT_EQ(IntOf(Array(37, ArrayRef(bools), Bool(true))), 1);

        struct Scan {
            int function;
            int from;
            int to;
            std::vector<std::int32_t> seen;
        };
        const int s = NewInts({10, 11, 12, 13});
        // Function 43 goes upwards and 44 downwards over the same kind of half-open range. From 1
        // to 10 is cut to 1 to 4 and visited backwards as 13, 12, 11. A range that is empty after
        // clamping, or has its start behind its end, makes no call.
        for (const Scan& row : std::vector<Scan>{{43, 1, 3, {11, 12}},
                                                 {44, 1, 10, {13, 12, 11}},
                                                 {43, -5, 99, {10, 11, 12, 13}},
                                                 {44, -5, -1, {}},
                                                 {43, 3, 1, {}}}) {
            records.clear();
            EXPECT_EQ(IntOf(Array(row.function, ArrayRef(s), Int(row.from), Int(row.to), Method("Seen"))),
                      -1);
            EXPECT_EQ(records, row.seen) << row.function << " " << row.from;
        }
        EXPECT_TRUE(notices.empty());
    });
}

// Uses the callback Even on 1, 2, 3, 4, 6, where the matches are at indexes 1, 3 and 4.
TEST_F(ArrayLibraryTest, PredicatesRemovalsAndComparisons)
{
    RunWith([&] {
        const std::vector<std::int32_t> values{1, 2, 3, 4, 6};
        struct Row {
            int function;
            std::vector<std::int32_t> left;
        };
        // Function 13 removes the first match only, 15 removes all matches, and 16 keeps the
        // matches and drops the rest.
        for (const Row& row : std::vector<Row>{{13, {1, 3, 4, 6}}, {15, {1, 3}}, {16, {2, 4, 6}}}) {
            const int a = NewInts(values);
            Array(row.function, ArrayRef(a), Method("Even"));
            EXPECT_EQ(Ints(a), row.left) << row.function;
        }
        const int a = NewInts(values);
        EXPECT_EQ(IntOf(Array(18, ArrayRef(a), Method("Even"))), 3);
        EXPECT_FALSE(BoolOf(Array(20, ArrayRef(a), Method("Even"))));
        EXPECT_TRUE(BoolOf(Array(22, ArrayRef(a), Method("Even"))));
        EXPECT_EQ(IntOf(Array(41, ArrayRef(a), Method("Even"))), 1);
        EXPECT_EQ(IntOf(Array(42, ArrayRef(a), Method("Even"))), 4);
        EXPECT_EQ(Array(62, ArrayRef(a), Method("Even")).index, 1);
        EXPECT_EQ(Array(66, ArrayRef(a), Method("Even")).index, 4);
        // The matches go into a new array, and the source has to stay as it was.
        const ScriptValue copies = Array(53, ArrayRef(a), Method("Even"));
        ASSERT_EQ(copies.type, typecode::kArray);
        EXPECT_EQ(Ints(copies.page), std::vector<std::int32_t>({2, 4, 6}));
        EXPECT_EQ(Ints(a), values);
        const int odd = NewInts({1, 3});
        // The removals return false when nothing matched, so a caller can tell whether the array
        // changed.
        EXPECT_FALSE(BoolOf(Array(13, ArrayRef(odd), Method("Even"))));
        EXPECT_FALSE(BoolOf(Array(15, ArrayRef(odd), Method("Even"))));
        EXPECT_EQ(Array(62, ArrayRef(odd), Method("Even")).page, -1);
        const int none = NewInts({});
        // On an empty array "all match" is true, since there is no element to fail.
        EXPECT_TRUE(BoolOf(Array(20, ArrayRef(none), Method("Even"))));

        const int first = NewInts({1, 2, 2, 3});
        // Only one of the two 2s goes, because 2 is listed once. The 4 that is not in the array
        // does not turn the result to false as long as something else was removed.
        EXPECT_TRUE(BoolOf(Array(14, ArrayRef(first), ArrayRef(NewInts({2, 4})))));
        EXPECT_EQ(Ints(first), std::vector<std::int32_t>({1, 2, 3}));
        EXPECT_FALSE(BoolOf(Array(14, ArrayRef(first), ArrayRef(NewInts({4})))));

        const int repeated = NewInts({2, 1, 2, 3, 1});
        // Later repeats are dropped wherever they stand, not only next to each other, and the
        // first occurrence keeps its place.
        Array(56, ArrayRef(repeated));
        EXPECT_EQ(Ints(repeated), std::vector<std::int32_t>({2, 1, 3}));
        const int byMethod = NewInts({2, 1, 2, 3, 1});
        Array(57, ArrayRef(byMethod), Method("Same"));
        EXPECT_EQ(Ints(byMethod), std::vector<std::int32_t>({2, 1, 3}));
        const int nan = NewFloats({std::nanf(""), std::nanf("")});
        Array(56, ArrayRef(nan));
        // NaN is not equal to itself, so neither of the two counts as a repeat.
        EXPECT_EQ(Floats(nan).size(), 2u);

        // Ties are settled differently: of two largest elements the last one is returned, and of
        // two smallest the first. The versions with a method, 74 and 70, follow the same rule.
        EXPECT_EQ(Array(72, ArrayRef(NewInts({5, 1, 5}))).index, 2);
        EXPECT_EQ(Array(68, ArrayRef(NewInts({1, 0, 0}))).index, 1);
        EXPECT_EQ(Array(74, ArrayRef(NewInts({5, 1, 5})), Method("Less")).index, 2);
        EXPECT_EQ(Array(70, ArrayRef(NewInts({1, 0, 0})), Method("Less")).index, 1);
        EXPECT_EQ(Array(68, ArrayRef(none)).page, -1);

        EXPECT_TRUE(BoolOf(Array(35, ArrayRef(NewInts({1, 2})), ArrayRef(NewInts({1, 2})))));
        EXPECT_FALSE(BoolOf(Array(35, ArrayRef(NewInts({1, 2})), ArrayRef(NewInts({1, 3})))));
        EXPECT_FALSE(BoolOf(Array(35, ArrayRef(NewInts({1})), ArrayRef(NewInts({1, 3})))));
        EXPECT_TRUE(BoolOf(Array(36, ArrayRef(NewInts({1, 2})), ArrayRef(NewInts({1, 2})), Method("Same"))));
        // Without a usable method no pair can be found equal, so the result is false. Two empty
        // arrays need no call and are equal even then.
        EXPECT_FALSE(BoolOf(Array(36, ArrayRef(NewInts({1})), ArrayRef(NewInts({1})), Int(0))));
        EXPECT_TRUE(BoolOf(Array(36, ArrayRef(NewInts({})), ArrayRef(NewInts({})), Int(0))));
        EXPECT_TRUE(notices.empty());
        EXPECT_TRUE(errors.empty());
    });
}

// The arrays hold two elements, so a message shown per element or per comparison instead of per
// call would appear more than once in notices.
TEST_F(ArrayLibraryTest, UnsupportedTypesShowTheirMessageOncePerCall)
{
    RunWith([&] {
        const int things = NewThings({1, 2});
        const int others = NewThings({1, 2});
        struct Row {
            int function;
            const char* message;
        };
        for (const Row& row : std::vector<Row>{{37, "配列検索出来ない型【 13 】です"_sj},
                                               {45, "配列検索出来ない型【 13 】です"_sj},
                                               {14, "配列検索出来ない型【 13 】です"_sj},
                                               {35, "配列比較出来ない型【 13 】です"_sj},
                                               {56, "配列比較出来ない型【 13 】です"_sj},
                                               {68, "配列ソート出来ない型【 13 】です"_sj},
                                               {32, "配列ソート出来ない型【 13 】です"_sj}}) {
            notices.clear();
            if (row.function == 14 || row.function == 35) {
                Array(row.function, ArrayRef(things), ArrayRef(others));
            } else {
                // The int is passed to functions that elsewhere are called with the array alone,
                // too, and does not affect the message.
                Array(row.function, ArrayRef(things), Int(1));
            }
            EXPECT_EQ(notices, std::vector<std::string>({row.message})) << row.function;
        }
        // The calls above include the removals 14 and 56. With a type that cannot be compared they
        // must leave the elements alone.
        EXPECT_EQ(Table().GetArrayPage(things)->GetCount(), 2);
        notices.clear();
        // Two empty arrays are equal whatever their type, after the message.
        EXPECT_TRUE(BoolOf(Array(35, ArrayRef(NewThings({})), ArrayRef(NewThings({})))));

        // Function 4 builds a new array with one reference for each element, here with type
        // kRefInt for ints. For an array of arrays function 5 has no result to give and returns
        // kNone.
        const ScriptValue refs = Array(4, ArrayRef(NewInts({5, 6})));
        ASSERT_EQ(refs.type, typecode::kArray);
        EXPECT_EQ(Table().GetArrayPage(refs.page)->GetCount(), 2);
        EXPECT_EQ(Table().GetArrayPage(refs.page)->GetElementType(), typecode::kRefInt);
        const int arrays = NewArray(CObjType(typecode::kArray, -1, {CObjType(typecode::kInt)}), 1);
        EXPECT_EQ(Array(5, ArrayRef(arrays)).type, typecode::kNone);
    });
}

// Goes through function numbers 0 to 75 with a first argument that is no array, once as page -1
// and once as a string. Nothing may crash, show a message or return something that looks like
// success.
TEST_F(ArrayLibraryTest, AnArgumentThatIsNoArrayPageGivesTheEmptyResult)
{
    RunWith([&] {
        const int live = NewInts({1, 2});
        for (int function = 0; function <= 75; ++function) {
            SCOPED_TRACE(function);
            for (int kind = 0; kind < 2; ++kind) {
                const ScriptValue result =
                    kind == 0
                        ? Array(function, ArrayRef(-1), ArrayRef(-1), Int(0), ArrayRef(-1), Int(0), Int(0))
                        : Array(function, String("x"), Int(0), ArrayRef(live), Int(0), Int(0));
                // Accepted as empty are no value, void, an int of 0 or less (a count of 0 as well
                // as the -1 of a failed search) and false.
                EXPECT_TRUE(result.type == typecode::kNone || result.type == typecode::kVoid ||
                            (result.type == typecode::kInt && static_cast<std::int32_t>(result.value) <= 0) ||
                            (result.type == typecode::kBool && result.value == 0));
            }
        }
        EXPECT_EQ(Ints(live), std::vector<std::int32_t>({1, 2}));
        EXPECT_TRUE(notices.empty());
    });
}

}  // namespace
}  // namespace vmlibtest
