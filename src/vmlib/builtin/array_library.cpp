/*
 * Implements the script library "Array" as a table of handlers. A call enters through
 * ArrayDispatch, the table picks the handler for its function number, and the handler reads its
 * arguments from the call frame, argument 0 being the array worked on. Storage and block handlers
 * lean on the element rules, while searching, sorting and comparing go through CByType for
 * built-in comparison or CMethodTest for a script method. A script method may change the array
 * while a handler is running, so handlers recheck counts and indexes after calling one. A missing
 * array gives a neutral result instead of an error.
 */
#include "vmlib/builtin/array_library.h"

#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "base/m_sequence_rand.h"
#include "vm/library_table.h"
#include "vmlib/builtin/array_elements.h"
#include "vmlib/builtin/array_sort.h"

namespace vmlib {

namespace arraylibrary {
namespace {

using namespace arraylib;

// ---- handlers of the first half: storage, elements, blocks ---------------------

ScriptValue Alloc(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    const std::int32_t n = call.Int(1);
    // A failed allocation is reported only for a positive count; a failure at zero or below passes
    // silently.
    if (a != nullptr && !a->Alloc(n) && n > 0) {
        usernotice::Error(kAllocFailed);
    }
    return Void();
}

ScriptValue Realloc(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        a->Realloc(call.Int(1));
    }
    return Void();
}

ScriptValue ReallocFill(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        // The old count has to be read before Realloc, as it is where the fill starts. Growing
        // from 3 to 5 fills elements 3 and 4; shrinking or keeping the size fills nothing.
        const int old = a->GetCount();
        const std::int32_t n = call.Int(1);
        a->Realloc(n);
        if (n > old && call.At(2) != nullptr) {
            // The subtraction is done in 64 bits. If Realloc didn't reach the wanted size,
            // FillRange clips the range to the elements that exist.
            FillRange(*a, old, static_cast<std::int64_t>(n) - old, *call.At(2));
        }
    }
    return Void();
}

ScriptValue AllocCopy(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    if (a == nullptr || source == nullptr) {
        return Void();
    }
    const int n = source->GetCount();
    // This has to come before Alloc: an array given as its own source is left alone, since
    // allocating it would touch the very elements that are to be copied.
    if (a == source) {
        return Void();
    }
    if (!a->Alloc(n) && n > 0) {
        usernotice::Error(kAllocFailed);
    }
    // Runs even after a failed allocation, because BlockCopy clips to whatever count the target
    // has.
    BlockCopy(*a, 0, *source, 0, n);
    return Void();
}

ScriptValue References(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    // Arrays of arrays are refused with the empty value and no notice.
    if (a == nullptr || a->GetElementType() == typecode::kArray ||
        a->GetElementType() == typecode::kRefArray) {
        return ScriptValue();
    }
    return ScriptValue::MakeArrayOfRefs(a->GetPageNumber());
}

ScriptValue Free(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        a->Free();
    }
    return Void();
}

void InsertAt(CArrayPage& a, std::int64_t index, const ScriptArgument* value)
{
    // An index outside the array is moved to the nearest end: in an array of 3, -1 inserts at the
    // front and 100 appends at 3. Clamping to the count itself, not to the last element, is what
    // makes appending possible.
    const int at = static_cast<int>(std::clamp<std::int64_t>(index, 0, a.GetCount()));
    // The value may be stored only after the insertion has worked; otherwise it would overwrite
    // the element that already stands at this position. Without a value the new element stays as
    // Insert made it.
    if (!a.Insert(at)) {
        usernotice::Error(kInsertFailed);
        return;
    }
    if (value != nullptr) {
        StoreValue(a, at, *value);
    }
}

ScriptValue PushBack(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        InsertAt(*a, a->GetCount(), call.At(1));
    }
    return Void();
}

ScriptValue PopBack(const CCallFrame& call)
{
    // The test for an empty array keeps Realloc from being called with -1.
    if (CArrayPage* a = ArrayAt(call, 0); a != nullptr && a->GetCount() > 0) {
        a->Realloc(a->GetCount() - 1);
    }
    return Void();
}

ScriptValue EmplaceBack(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    // The count before growing is also the index of the new element.
    const int n = a->GetCount();
    a->Realloc(n + 1);
    const int code = a->GetElementType();
    const std::int32_t* s = a->GetElementPointer(n);
    // Address elements get a null reference of the generic kind along with the notice, where other
    // unsupported types below get the empty value.
    if (code == typecode::kGenericRef) {
        usernotice::Error(kEmplaceAddress);
        return ScriptValue::MakeRef(-1, -1, typecode::kGenericRef);
    }
    const bool known = ryn3vm::IsScalarType(code) || IsPageElement(code) ||
                       ryn3vm::IsIndexedReferenceType(code) || code == typecode::kOptional;
    if (!known) {
        usernotice::Error(common::Format(kNoReferenceType, code));
        return ScriptValue();
    }
    // There is no slot if the array didn't grow. The caller then gets a typed null instead of a
    // reference into nothing.
    if (s == nullptr) {
        return NullReference(code);
    }
    if (ryn3vm::IsScalarType(code)) {
        // A scalar lives in the array's own slots, so the reference is the array's page and the
        // element's index.
        return ScriptValue::MakeRef(a->GetPageNumber(), n, code);
    }
    if (code == typecode::kOptional) {
        // For optionals the index counts slots: with two slots per element, new element 4 is
        // referred to by slot 8.
        return ScriptValue::MakeRef(a->GetPageNumber(), n * a->GetSlotsPerElement(), code);
    }
    if (IsPageElement(code)) {
        // The element's content is in another page, so that page is named and -1 says that no slot
        // is meant.
        return ScriptValue::MakeRef(s[0], -1, code);
    }
    // What remains are the slot references, whose two words are handed on as the reference they
    // hold.
    return ScriptValue::MakeRef(s[0], s[1], code);
}

ScriptValue Append(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    if (a == nullptr || source == nullptr) {
        return Void();
    }
    // Both counts are taken before Realloc, which lets an array be appended to itself: {1, 2} has
    // n = 2 and m = 2, grows to 4, and elements 0 and 1 are copied to 2 and 3. Reading m after
    // growing would give 4.
    const int n = a->GetCount();
    const int m = source->GetCount();
    // Adding in 64 bits and clamping keeps the sum of two large counts from wrapping to a negative
    // size.
    a->Realloc(Clamp32(static_cast<std::int64_t>(n) + m));
    BlockCopy(*a, n, *source, 0, m);
    return Void();
}

ScriptValue Insert(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        InsertAt(*a, call.Int(1), call.At(2));
    }
    return Void();
}

ScriptValue EraseCount(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    const std::int32_t i = call.Int(1);
    const std::int32_t count = call.Int(2);
    // The first erase decides the result: if it fails, nothing has been removed and the answer is
    // false.
    if (a == nullptr || count < 1 || !a->Erase(i)) {
        return ScriptValue::MakeBool(false);
    }
    // The index stays the same because later elements move down after an erase. Erasing 4 from
    // index 3 of a 5-element array removes the last two, then stops at the first failure and still
    // answers true.
    for (std::int32_t k = 1; k < count; ++k) {
        if (!a->Erase(i)) {
            break;
        }
    }
    return ScriptValue::MakeBool(true);
}

ScriptValue Size(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ScriptValue::MakeInt(a != nullptr ? a->GetCount() : 0);
}

ScriptValue Empty(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    // A missing array is neither empty nor not empty: this handler and NotEmpty both answer false
    // for it, so one is not simply the negation of the other.
    return ScriptValue::MakeBool(a != nullptr && a->GetCount() == 0);
}

ScriptValue NotEmpty(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ScriptValue::MakeBool(a != nullptr && a->GetCount() != 0);
}

ScriptValue FillAll(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(1) == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    // The result is the number of elements written.
    return ScriptValue::MakeInt(FillRange(*a, 0, a->GetCount(), *call.At(1)));
}

ScriptValue Fill(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(3) == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    // The script passes start, count and then the value. FillRange clips the range, and its result
    // can be negative when start lies beyond the end.
    return ScriptValue::MakeInt(FillRange(*a, call.Int(1), call.Int(2), *call.At(3)));
}

ScriptValue CopyWhole(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    // The target keeps its size, so a longer source is cut off; AllocCopy is the variant that
    // resizes the target first.
    return ScriptValue::MakeInt(
        a != nullptr && source != nullptr ? BlockCopy(*a, 0, *source, 0, source->GetCount()) : 0);
}

ScriptValue CopyTo(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 2);
    // Argument 1 is the position in the target and argument 2 the source, which is copied from its
    // beginning.
    return ScriptValue::MakeInt(
        a != nullptr && source != nullptr ? BlockCopy(*a, call.Int(1), *source, 0, source->GetCount()) : 0);
}

ScriptValue CopyFrom(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    // Here the source comes first, followed by the start and count within it; the target is
    // written from 0.
    return ScriptValue::MakeInt(
        a != nullptr && source != nullptr ? BlockCopy(*a, 0, *source, call.Int(2), call.Int(3)) : 0);
}

ScriptValue Copy(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 2);
    // The arguments are target position, source, source position and count. Target and source may
    // be the same array, as BlockCopy picks a direction that suits overlapping ranges.
    return ScriptValue::MakeInt(a != nullptr && source != nullptr
                                    ? BlockCopy(*a, call.Int(1), *source, call.Int(3), call.Int(4))
                                    : 0);
}

ScriptValue Reverse(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        const int n = a->GetCount();
        // Half the count is enough, since one swap settles two elements. With an odd count the
        // middle one stays: for 5 elements the swaps are 0 with 4 and 1 with 3.
        for (int i = 0; i < n / 2; ++i) {
            a->Swap(i, n - 1 - i);
        }
    }
    return Void();
}

ScriptValue Shuffle(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    const std::int32_t seed = call.Int(1);
    const int n = a != nullptr ? a->GetCount() : 0;
    // Covers the missing array as well, and returns before a generator is seeded.
    if (n < 2) {
        return Void();
    }
    math::CMSequenceRand generator;
    // A seed of zero or more starts the generator from a fixed point, so the same seed and count
    // give the same swaps. A negative seed takes the clock instead.
    generator.Seed(seed < 0 ? thread::GetMilliseconds() : static_cast<std::uint32_t>(seed));
    // A Fisher-Yates shuffle running upwards: element j is swapped with a random place from 0 to
    // j. The modulus is j + 1 so that j itself can be drawn and an element may stay put; with j =
    // 1 the draw is 0 or 1.
    for (int j = 1; j < n; ++j) {
        const std::uint32_t r = generator.NextWord() % static_cast<std::uint32_t>(j + 1);
        a->Swap(j, static_cast<int>(r));
    }
    return Void();
}

ScriptValue ReferenceAtIndex(const CCallFrame& call)
{
    return ReferenceAt(ArrayAt(call, 0), call.Int(1));
}

ScriptValue Front(const CCallFrame& call)
{
    return ReferenceAt(ArrayAt(call, 0), 0);
}

ScriptValue Back(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    // For an empty array the index becomes -1, which ReferenceAt answers with a typed null.
    return ReferenceAt(a, a != nullptr ? a->GetCount() - 1 : -1);
}

// ---- handlers of the second half: searching, sorting, comparing --------------

const ScriptArgument* MethodAt(const CCallFrame& call, std::size_t i)
{
    return call.At(i);
}

ScriptValue EraseFirstAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    const int i = FindFirst(*a, 0, kWhole, [&](int k) { return test.Accepts(*a, k); });
    // The test on i comes first so that Erase isn't called with the -1 of a failed search.
    return ScriptValue::MakeBool(i >= 0 && a->Erase(i));
}

// An element of the other array removes at most one match, so repeats matter: {1, 1, 2} with {1}
// leaves {1, 2}, and with {1, 1} leaves {2}. The answer is true once at least one element was
// erased.
ScriptValue EraseEach(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* other = ArrayAt(call, 1);
    if (a == nullptr || other == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    const int m = other->GetCount();
    bool erased = false;
    // The other array may be the same page as the first and shrink with each erase, so its current
    // count is checked besides the one taken at the start.
    for (int k = 0; k < m && k < other->GetCount(); ++k) {
        // Built again for each pass, because the erase of the pass before has changed the array
        // under it.
        CByType test(*a, kCannotSearch);
        // An element type that has no comparison key ends the handler on the first pass, before
        // anything was erased.
        if (test.Key() == EKey::None) {
            return ScriptValue::MakeBool(false);
        }
        const int i = FindFirst(*a, 0, kWhole, [&](int j) { return test.EqualsElement(j, *other, k); });
        if (i >= 0 && a->Erase(i)) {
            erased = true;
        }
    }
    return ScriptValue::MakeBool(erased);
}

ScriptValue EraseAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    const auto accepts = [&](int k) { return test.Accepts(*a, k); };
    int i = FindFirst(*a, 0, kWhole, accepts);
    if (i < 0) {
        return ScriptValue::MakeBool(false);
    }
    do {
        if (!a->Erase(i) || a->GetCount() == 0) {
            break;
        }
        // The search goes on at i, not i + 1, because the erase has moved the next element into
        // place i. Those before i have been rejected already and aren't tested again.
        i = FindFirst(*a, i, kWhole, accepts);
    } while (i >= 0);
    return ScriptValue::MakeBool(true);
}

ScriptValue KeepAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CMethodTest test(MethodAt(call, 1));
    const auto accepts = [&](int k) { return test.Accepts(*a, k); };
    // Filters in place. Index i is where the next kept element belongs and n is where it stands
    // now, so the elements from i to n - 1 go. Keeping even numbers of {1, 2, 3, 4}: i = 0 finds n
    // = 1 and leaves {2, 3, 4}, then i = 1 finds n = 2 and leaves {2, 4}.
    for (int i = 0; i < a->GetCount(); ++i) {
        const int size = a->GetCount();
        int n = FindFirst(*a, i, kWhole, accepts);
        // A method that changed the array ends the filter with what is left.
        if (test.Stopped() || a->GetCount() != size) {
            break;
        }
        // Nothing further is accepted, so the whole tail from i is to be erased.
        if (n < 0) {
            n = a->GetCount();
        }
        for (int k = i; k < n; ++k) {
            // Erasing at i again and again works because the rest moves down; k just counts the
            // erases.
            if (!a->Erase(i)) {
                break;
            }
        }
    }
    return RefToArray(a);
}

int CountAccepted(CArrayPage& a, CMethodTest& test)
{
    int n = 0;
    int i = -1;
    while (a.GetCount() > 0) {
        // Each search starts one behind the last hit, and the starting value -1 makes the first
        // one begin at 0. The loop condition looks at the count again because the method may have
        // emptied the array.
        i = FindFirst(a, static_cast<std::int64_t>(i) + 1, kWhole, [&](int k) { return test.Accepts(a, k); });
        if (i < 0) {
            break;
        }
        ++n;
    }
    return n;
}

ScriptValue Count(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    CMethodTest test(MethodAt(call, 1));
    return ScriptValue::MakeInt(CountAccepted(*a, test));
}

ScriptValue All(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    const int n = CountAccepted(*a, test);
    // The hits are compared with the count after the calls, not before them. An empty array gives
    // 0 == 0 and so true, while a missing array has answered false above.
    return ScriptValue::MakeBool(n == a->GetCount());
}

ScriptValue Any(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    // Stops at the first accepted element, unlike All, which runs through the whole array to
    // count. The table also offers this handler as "Exists".
    return ScriptValue::MakeBool(FindFirst(*a, 0, kWhole, [&](int k) { return test.Accepts(*a, k); }) >= 0);
}

ScriptValue SortByMethodInsertion(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    // With fewer than two elements there is nothing to order, and the script method isn't called.
    if (a != nullptr && a->GetCount() >= 2) {
        // SortByMethod receives the algorithm as a callable. The lambda is needed because
        // InsertionSort is used without naming one fixed signature, and it just passes its
        // arguments through.
        SortByMethod(*a, MethodAt(call, 1), [](auto&&... p) { InsertionSort(p...); });
    }
    return RefToArray(a);
}

ScriptValue SortAscending(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        // The flag selects descending order. The sorting handlers return a reference to the same
        // array, so a script can chain further calls on it.
        InsertionSortByType(*a, false);
    }
    return RefToArray(a);
}

ScriptValue SortDescending(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        InsertionSortByType(*a, true);
    }
    return RefToArray(a);
}

ScriptValue QuickSortAscending(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        QuickSortByType(*a);
    }
    return RefToArray(a);
}

ScriptValue QuickSortMethod(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        // The same path as SortByMethodInsertion with the other algorithm plugged in.
        SortByMethod(*a, MethodAt(call, 1), [](auto&&... p) { QuickSort(p...); });
    }
    return RefToArray(a);
}

ScriptValue Equal(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* b = ArrayAt(call, 1);
    // Arrays of different length are unequal before any element is compared, and two missing
    // arrays are not equal either.
    if (a == nullptr || b == nullptr || a->GetCount() != b->GetCount()) {
        return ScriptValue::MakeBool(false);
    }
    // The first array's element type decides how elements are compared. Two empty arrays are
    // equal, as the loop doesn't run.
    CByType test(*a, kCannotCompare);
    const int n = a->GetCount();
    for (int i = 0; i < n; ++i) {
        if (!Live(*a, i) || !Live(*b, i) || !test.EqualsElement(i, *b, i)) {
            return ScriptValue::MakeBool(false);
        }
    }
    return ScriptValue::MakeBool(true);
}

ScriptValue EqualByMethod(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* b = ArrayAt(call, 1);
    if (a == nullptr || b == nullptr || a->GetCount() != b->GetCount()) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 2));
    const int n = a->GetCount();
    for (int i = 0; i < n; ++i) {
        // The method is handed the pair at the same index of both arrays, and the first refused
        // pair settles the answer.
        if (!test.Pair(*a, *b, i)) {
            return ScriptValue::MakeBool(false);
        }
    }
    return ScriptValue::MakeBool(true);
}

// Shared by the searches for a value. valueAt is the argument holding the value: 1 when the whole
// array is searched, 3 when two bounds come before it. The result is an index, or -1 when the
// array or the value is missing.
int FindValue(const CCallFrame& call, std::size_t valueAt, bool last, std::int64_t from, std::int64_t to)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(valueAt) == nullptr) {
        return -1;
    }
    CByType test(*a, kCannotSearch);
    // The value must be set before the search runs, as EqualsValue takes an index alone and
    // compares against what was set here.
    test.SetValue(*call.At(valueAt));
    const auto equal = [&](int i) { return test.EqualsValue(i); };
    return last ? FindLast(*a, from, to, equal) : FindFirst(*a, from, to, equal);
}

ScriptValue Find(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 1, false, 0, kWhole));
}

ScriptValue FindLastValue(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 1, true, 0, kWhole));
}

ScriptValue FindIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 3, false, call.Int(1), call.Int(2)));
}

ScriptValue FindLastIn(const CCallFrame& call)
{
    // The two bounds are passed in the order the script gave them; by the signature in the table
    // the low end comes first, then the place the backward search starts from.
    return ScriptValue::MakeInt(FindValue(call, 3, true, call.Int(1), call.Int(2)));
}

// The counterpart of FindValue for a script method. The handlers that return references use it too
// and pass its -1 on to ReferenceAt.
int FindAccepted(const CCallFrame& call, std::size_t methodAt, bool last, std::int64_t from, std::int64_t to)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return -1;
    }
    CMethodTest test(MethodAt(call, methodAt));
    const auto accepts = [&](int i) { return test.Accepts(*a, i); };
    return last ? FindLast(*a, from, to, accepts) : FindFirst(*a, from, to, accepts);
}

ScriptValue FindIf(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 1, false, 0, kWhole));
}

ScriptValue FindLastIf(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 1, true, 0, kWhole));
}

ScriptValue FindIfIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 3, false, call.Int(1), call.Int(2)));
}

ScriptValue FindLastIfIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 3, true, call.Int(1), call.Int(2)));
}

enum class EBound { Lower, Upper, Search };

template <class ThreeWay>
int RunBound(EBound kind, int size, ThreeWay&& compare)
{
    // An empty array has no element to compare. The two bounds then answer 0, the place where a
    // value would be inserted, and the search answers -1 for not found.
    if (size <= 0) {
        return kind == EBound::Search ? -1 : 0;
    }
    switch (kind) {
        case EBound::Lower:
            return LowerBound(size, compare);
        case EBound::Upper:
            return UpperBound(size, compare);
        case EBound::Search:
            return BinarySearch(size, compare);
    }
    return -1;
}

ScriptValue BoundByValue(const CCallFrame& call, EBound kind)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(1) == nullptr) {
        // A missing array or value is answered like an empty array, so scripts see one rule for
        // both.
        return ScriptValue::MakeInt(kind == EBound::Search ? -1 : 0);
    }
    const int size = a->GetCount();
    if (size <= 0) {
        return ScriptValue::MakeInt(kind == EBound::Search ? -1 : 0);
    }
    CByType test(*a, kCannotSearch);
    test.SetValue(*call.At(1));
    // An index that is no longer live compares as 0, the same as a match, so the element isn't
    // read. As with other halving searches, the array must already be sorted in the order the
    // comparison uses.
    return ScriptValue::MakeInt(
        RunBound(kind, size, [&](int i) { return Live(*a, i) ? test.ThreeWay(i) : 0; }));
}

ScriptValue BoundByMethod(const CCallFrame& call, EBound kind)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeInt(kind == EBound::Search ? -1 : 0);
    }
    CMethodTest test(MethodAt(call, 1));
    // A method that shrinks the array ends the search as a match would, inside the array.
    return ScriptValue::MakeInt(RunBound(kind, a->GetCount(), [&](int i) { return test.ThreeWay(*a, i); }));
}

ScriptValue LowerBoundValue(const CCallFrame& call)
{
    return BoundByValue(call, EBound::Lower);
}

ScriptValue LowerBoundMethod(const CCallFrame& call)
{
    return BoundByMethod(call, EBound::Lower);
}

ScriptValue UpperBoundValue(const CCallFrame& call)
{
    return BoundByValue(call, EBound::Upper);
}

ScriptValue UpperBoundMethod(const CCallFrame& call)
{
    return BoundByMethod(call, EBound::Upper);
}

ScriptValue BinarySearchValue(const CCallFrame& call)
{
    return BoundByValue(call, EBound::Search);
}

ScriptValue BinarySearchMethod(const CCallFrame& call)
{
    return BoundByMethod(call, EBound::Search);
}

ScriptValue Contains(const CCallFrame& call)
{
    // Uses the same search as Find, so both agree on what counts as equal.
    return ScriptValue::MakeBool(FindValue(call, 1, false, 0, kWhole) >= 0);
}

ScriptValue CopyAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CMethodTest test(MethodAt(call, 1));
    std::vector<int> accepted;
    const int n = a->GetCount();
    // Elements that the method appends aren't visited, since n was fixed before the first call;
    // Live ends the loop early if the method shortened the array.
    for (int i = 0; i < n && Live(*a, i); ++i) {
        if (test.Accepts(*a, i)) {
            accepted.push_back(i);
        }
    }
    // A method may have shortened the array meanwhile.
    const int size = a->GetCount();
    // An accepted index may lie beyond the new end by now, and such indexes must go before the
    // selection is made from the list. If 0, 2 and 4 were accepted and 3 elements are left, 0 and
    // 2 remain.
    std::erase_if(accepted, [size](int i) { return i >= size; });
    return ScriptValue::MakeArraySelection(a->GetPageNumber(), accepted);
}

// The double loop of the de-duplications; `duplicate` says whether element i
// repeats element first, and `erased` hears of every erase.
template <class Duplicate, class Erased>
void RemoveLaterDuplicates(CArrayPage& a, Duplicate&& duplicate, Erased&& erased)
{
    // The first of several equal elements stays and the order is kept: {3, 1, 3, 1} becomes {3,
    // 1}. Both loops read the count afresh, as it falls with each erase. The work grows with the
    // square of the count.
    for (int first = 0; first < a.GetCount(); ++first) {
        for (int i = first + 1; i < a.GetCount();) {
            if (duplicate(first, i)) {
                // Without this return a failed erase would leave i and the count as they are, and
                // the loop would test the same pair for ever.
                if (!a.Erase(i)) {
                    return;
                }
                // Called after the erase has worked, so a caller that mirrors the array drops its
                // copy of element i at the same moment. Index i isn't advanced, because the next
                // element now stands there.
                erased(i);
            } else {
                ++i;
            }
        }
    }
}

template <class T>
void UniqueValues(CArrayPage& a, std::vector<T> values)
{
    // The comparisons run on a C++ copy of the elements instead of on the page. The copy is
    // shortened with the array, so index i means the same element in both.
    RemoveLaterDuplicates(
        a,
        [&](int first, int i) {
            // One range check is enough, because first is smaller than i in each call.
            return static_cast<std::size_t>(i) < values.size() &&
                   values[static_cast<std::size_t>(first)] == values[static_cast<std::size_t>(i)];
        },
        [&](int i) { values.erase(values.begin() + i); });
}

ScriptValue Unique(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return Void();
    }
    const int n = a->GetCount();
    // The elements are read into a vector of the type that fits the key before anything is erased,
    // while all indexes from 0 to n - 1 still stand for their elements.
    switch (KeyOf(a->GetElementType())) {
        case EKey::Int: {
            std::vector<std::int32_t> values;
            for (int i = 0; i < n; ++i) {
                values.push_back(ReadInt(*a, i));
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::Bool: {
            std::vector<bool> values;
            for (int i = 0; i < n; ++i) {
                // Bools are reduced to true or false, so two different non-zero words count as
                // duplicates.
                values.push_back(ReadInt(*a, i) != 0);
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::Float: {
            // Floats are compared with ==, so a NaN equals nothing and is kept each time, while
            // 0.0 and -0.0 count as the same.
            std::vector<float> values;
            for (int i = 0; i < n; ++i) {
                values.push_back(ReadFloat(*a, i));
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::Text: {
            // The texts are copied into strings, because a view could refer to the text of an
            // element that has since been erased.
            std::vector<std::string> values;
            for (int i = 0; i < n; ++i) {
                values.emplace_back(ReadText(*a, i));
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::None:
            // Nothing is erased for a type without a comparison key.
            usernotice::Error(common::Format(kCannotCompare, a->GetElementType()));
            break;
    }
    return Void();
}

ScriptValue UniqueByMethod(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return Void();
    }
    CMethodTest test(MethodAt(call, 1));
    RemoveLaterDuplicates(
        *a,
        [&](int first, int i) {
            // The method receives the earlier element first and the later one second, and true
            // means that the later one goes. Elements are read from the array at each call, so
            // there is no copy to keep in step and the erase callback stays empty.
            return test.Call({{a, first}, {a, i}}).GetBool();
        },
        [](int) {});
    return Void();
}

ScriptValue FirstAcceptedReference(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    // If no element is accepted the index is -1, and the script gets a typed null it can test, or
    // the empty value if the array is missing.
    return ReferenceAt(a, FindAccepted(call, 1, false, 0, kWhole));
}

ScriptValue LastAcceptedReference(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ReferenceAt(a, FindAccepted(call, 1, true, 0, kWhole));
}

// Smallest takes i when it goes before the best; largest when it does not.
template <class Before>
int Extreme(CArrayPage& a, bool largest, Before&& before)
{
    // Starts with element 0 even when there is none: for an empty array 0 is returned and
    // ReferenceAt turns it into a null reference.
    int best = 0;
    const int n = a.GetCount();
    // Both indexes are checked before each comparison, because the script method run by the one
    // before may have shortened the array.
    for (int i = 1; i < n && Live(a, i) && Live(a, best); ++i) {
        // One comparison serves both directions, and it settles ties differently. For {2, 5, 5}
        // the largest is index 2, since an equal element doesn't go before the best and is taken;
        // for {1, 1} the smallest stays at index 0.
        if (before(i, best) != largest) {
            best = i;
        }
    }
    return best;
}

ScriptValue ExtremeByType(const CCallFrame& call, bool largest)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CByType test(*a, kCannotSort);
    return ReferenceAt(a, Extreme(*a, largest, [&](int i, int j) { return test.Before(i, j); }));
}

ScriptValue ExtremeByMethod(const CCallFrame& call, bool largest)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CMethodTest test(MethodAt(call, 1));
    // Before gets the array and both indexes, where the typed test above already knows its array.
    const int best = Extreme(*a, largest, [&](int i, int j) { return test.Before(*a, i, j); });
    return ReferenceAt(a, best);
}

ScriptValue Smallest(const CCallFrame& call)
{
    return ExtremeByType(call, false);
}

ScriptValue SmallestByMethod(const CCallFrame& call)
{
    return ExtremeByMethod(call, false);
}

ScriptValue Largest(const CCallFrame& call)
{
    return ExtremeByType(call, true);
}

ScriptValue LargestByMethod(const CCallFrame& call)
{
    return ExtremeByMethod(call, true);
}

// These pieces of signature text are joined with the literals around them at compile time. They
// are needed by the table alone and are undefined right after it.
#define VEYRA_ARRAY "ref array self"
#define VEYRA_VALUE "T value"
#define VEYRA_METHOD "method test"

// A row gives the function number, the script name, the signature and the handler. Numbers run
// from 0 to 75 in row order. Several names share a handler, such as "At" and "At2", and some
// differ from it, such as "Filter" for KeepAccepted and "Where" for CopyAccepted. A handler reads
// its arguments by position, so a changed signature needs a matching change there.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Alloc", "void Alloc(" VEYRA_ARRAY ", int count)", &Alloc},
    {1, "Realloc", "void Realloc(" VEYRA_ARRAY ", int count)", &Realloc},
    {2, "ReallocFill", "void ReallocFill(" VEYRA_ARRAY ", int count, " VEYRA_VALUE ")", &ReallocFill},
    {3, "AllocCopy", "void AllocCopy(" VEYRA_ARRAY ", ref array source)", &AllocCopy},
    {4, "References", "array References(" VEYRA_ARRAY ")", &References},
    {5, "References2", "array References2(" VEYRA_ARRAY ")", &References},
    {6, "Free", "void Free(" VEYRA_ARRAY ")", &Free},
    {7, "PushBack", "void PushBack(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &PushBack},
    {8, "PopBack", "void PopBack(" VEYRA_ARRAY ")", &PopBack},
    {9, "EmplaceBack", "T& EmplaceBack(" VEYRA_ARRAY ")", &EmplaceBack},
    {10, "Append", "void Append(" VEYRA_ARRAY ", ref array source)", &Append},
    {11, "Insert", "void Insert(" VEYRA_ARRAY ", int index, " VEYRA_VALUE ")", &Insert},
    {12, "Erase", "bool Erase(" VEYRA_ARRAY ", int index, int count)", &EraseCount},
    {13, "EraseFirst", "bool EraseFirst(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &EraseFirstAccepted},
    {14, "EraseEach", "bool EraseEach(" VEYRA_ARRAY ", ref array other)", &EraseEach},
    {15, "EraseIf", "bool EraseIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &EraseAccepted},
    {16, "Filter", "ref array Filter(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &KeepAccepted},
    {17, "Numof", "int Numof(" VEYRA_ARRAY ")", &Size},
    {18, "Count", "int Count(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &Count},
    {19, "Empty", "bool Empty(" VEYRA_ARRAY ")", &Empty},
    {20, "All", "bool All(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &All},
    {21, "NotEmpty", "bool NotEmpty(" VEYRA_ARRAY ")", &NotEmpty},
    {22, "Any", "bool Any(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &Any},
    {23, "FillAll", "int FillAll(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &FillAll},
    {24, "Fill", "int Fill(" VEYRA_ARRAY ", int start, int count, " VEYRA_VALUE ")", &Fill},
    {25, "CopyWhole", "int CopyWhole(" VEYRA_ARRAY ", ref array source)", &CopyWhole},
    {26, "CopyTo", "int CopyTo(" VEYRA_ARRAY ", int target, ref array source)", &CopyTo},
    {27, "CopyFrom", "int CopyFrom(" VEYRA_ARRAY ", ref array source, int from, int count)", &CopyFrom},
    {28, "Copy", "int Copy(" VEYRA_ARRAY ", int target, ref array source, int from, int count)", &Copy},
    {29, "SortBy", "ref array SortBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &SortByMethodInsertion},
    {30, "Sort", "ref array Sort(" VEYRA_ARRAY ")", &SortAscending},
    {31, "Sort2", "ref array Sort2(" VEYRA_ARRAY ")", &SortAscending},
    {32, "SortDescending", "ref array SortDescending(" VEYRA_ARRAY ")", &SortDescending},
    {33, "QuickSort", "ref array QuickSort(" VEYRA_ARRAY ")", &QuickSortAscending},
    {34, "QuickSortBy", "ref array QuickSortBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &QuickSortMethod},
    {35, "Equal", "bool Equal(" VEYRA_ARRAY ", ref array other)", &Equal},
    {36, "EqualBy", "bool EqualBy(" VEYRA_ARRAY ", ref array other, " VEYRA_METHOD ")", &EqualByMethod},
    {37, "Find", "int Find(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &Find},
    {38, "FindLast", "int FindLast(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &FindLastValue},
    {39, "FindIn", "int FindIn(" VEYRA_ARRAY ", int start, int end, " VEYRA_VALUE ")", &FindIn},
    {40, "FindLastIn", "int FindLastIn(" VEYRA_ARRAY ", int low, int from, " VEYRA_VALUE ")", &FindLastIn},
    {41, "FindIf", "int FindIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FindIf},
    {42, "FindLastIf", "int FindLastIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FindLastIf},
    {43, "FindIfIn", "int FindIfIn(" VEYRA_ARRAY ", int start, int end, " VEYRA_METHOD ")", &FindIfIn},
    {44, "FindLastIfIn", "int FindLastIfIn(" VEYRA_ARRAY ", int low, int from, " VEYRA_METHOD ")",
     &FindLastIfIn},
    {45, "LowerBound", "int LowerBound(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &LowerBoundValue},
    {46, "LowerBoundBy", "int LowerBoundBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LowerBoundMethod},
    {47, "UpperBound", "int UpperBound(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &UpperBoundValue},
    {48, "UpperBoundBy", "int UpperBoundBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &UpperBoundMethod},
    {49, "BinarySearch", "int BinarySearch(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &BinarySearchValue},
    {50, "BinarySearchBy", "int BinarySearchBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &BinarySearchMethod},
    {51, "Contains", "bool Contains(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &Contains},
    {52, "Exists", "bool Exists(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &Any},
    {53, "Where", "array Where(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &CopyAccepted},
    {54, "Reverse", "void Reverse(" VEYRA_ARRAY ")", &Reverse},
    {55, "Shuffle", "void Shuffle(" VEYRA_ARRAY ", int seed)", &Shuffle},
    {56, "Unique", "void Unique(" VEYRA_ARRAY ")", &Unique},
    {57, "UniqueBy", "void UniqueBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &UniqueByMethod},
    {58, "At", "T& At(" VEYRA_ARRAY ", int index)", &ReferenceAtIndex},
    {59, "At2", "T& At2(" VEYRA_ARRAY ", int index)", &ReferenceAtIndex},
    {60, "Front", "T& Front(" VEYRA_ARRAY ")", &Front},
    {61, "Front2", "T& Front2(" VEYRA_ARRAY ")", &Front},
    {62, "FirstIf", "T& FirstIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FirstAcceptedReference},
    {63, "FirstIf2", "T& FirstIf2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FirstAcceptedReference},
    {64, "Back", "T& Back(" VEYRA_ARRAY ")", &Back},
    {65, "Back2", "T& Back2(" VEYRA_ARRAY ")", &Back},
    {66, "LastIf", "T& LastIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LastAcceptedReference},
    {67, "LastIf2", "T& LastIf2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LastAcceptedReference},
    {68, "Min", "T& Min(" VEYRA_ARRAY ")", &Smallest},
    {69, "Min2", "T& Min2(" VEYRA_ARRAY ")", &Smallest},
    {70, "MinBy", "T& MinBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &SmallestByMethod},
    {71, "MinBy2", "T& MinBy2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &SmallestByMethod},
    {72, "Max", "T& Max(" VEYRA_ARRAY ")", &Largest},
    {73, "Max2", "T& Max2(" VEYRA_ARRAY ")", &Largest},
    {74, "MaxBy", "T& MaxBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LargestByMethod},
    {75, "MaxBy2", "T& MaxBy2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LargestByMethod},
};

#undef VEYRA_ARRAY
#undef VEYRA_VALUE
#undef VEYRA_METHOD

// The order of these definitions matters: within one source file, objects are initialised from top
// to bottom, so the rows exist before the table and the table before kDirect, which is given it.
const ryn3vm::CLibraryTable kTable("Array", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&ArrayDispatch, kTable);

}  // namespace
}  // namespace arraylibrary

const ryn3vm::CLibraryTable& ArrayLibrary()
{
    // Hands out the one table by reference, the same one ArrayDispatch uses.
    return arraylibrary::kTable;
}

ryn3vm::ScriptValue* ArrayDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* frame)
{
    // The function number is passed to the table unchecked, and the table's return value goes back
    // to the caller as it is.
    return arraylibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
