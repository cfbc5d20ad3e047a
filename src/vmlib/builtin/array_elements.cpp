/*
 * Moves script values in and out of the elements of an array page. Library handlers turn an
 * argument into a page first, then read elements, store arguments, copy or fill ranges, or make
 * references to elements. The array's element type code picks the rule and says what the slots
 * mean: the scalar itself, the number of a page holding the content, a page with an index, or an
 * optional's payload with a marker in the last slot. No state is kept between calls: the current
 * page table is asked for again whenever it is needed, and callers must allow for it being null.
 */
#include "vmlib/builtin/array_elements.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace vmlib::arraylib {

CPageTable* Table()
{
    return ryn3vm::GetCurrentPageTable();
}

// The array page an argument names; null when it is no live array page, and
// every function then answers its empty result.
CArrayPage* ArrayAt(const CCallFrame& call, std::size_t i)
{
    // The argument may name no array and there may be no current page table, so both are checked
    // before the page number is looked up.
    IVMArray* found = call.Array(i);
    CPageTable* table = Table();
    return found != nullptr && table != nullptr ? table->GetArrayPage(found->GetPageNumber()) : nullptr;
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(typecode::kVoid);
}

ScriptValue RefToArray(CArrayPage* a)
{
    // The index -1 marks a reference to a whole page rather than to a slot in it. A null array
    // gives the empty value, so a handler can pass on the result of ArrayAt unchecked.
    return a != nullptr ? ScriptValue::MakeRef(a->GetPageNumber(), -1, typecode::kArray) : ScriptValue();
}

// Handlers ask this again after running a script method, since the method may have changed the
// array's size.
bool Live(CArrayPage& a, int i)
{
    return i >= 0 && i < a.GetCount();
}

// An element that names a page: one by value or a one-word reference to one.
bool IsPageElement(int code)
{
    return ryn3vm::IsPageValueType(code) || ryn3vm::IsPageReferenceType(code);
}

namespace {

// The referred type of an address element and its slot count (1, 2 or -1).
const ryn3vm::CObjType* ReferredType(CArrayPage& a)
{
    return a.GetElementTypeRef().GetElementType();
}

int AddressWidth(CArrayPage& a)
{
    return a.GetElementTypeRef().GetRefSlotCount();
}

// The innermost non-optional type of an optional element.
const ryn3vm::CObjType* OptionalInner(CArrayPage& a)
{
    const ryn3vm::CObjType* inner = &a.GetElementTypeRef();
    // Nested optionals are peeled until another type appears. The result is null when the chain
    // ends without one, so callers check it before use.
    while (inner != nullptr && inner->GetCode() == typecode::kOptional) {
        inner = inner->GetElementType();
    }
    return inner;
}

void ReadFailed(CArrayPage& a, int i)
{
    usernotice::Error(common::Format(kReadFailed, a.GetPageNumber(), i, a.GetCount()));
}

}  // namespace

// A dead index is reported with page, index and count, and reads as 0. The caller can't tell that
// 0 from a stored one, so it must check the index itself where the difference matters.
std::int32_t ReadInt(CArrayPage& a, int i)
{
    const std::int32_t* slot = a.GetIntPointer(i);
    if (slot == nullptr) {
        ReadFailed(a, i);
        return 0;
    }
    return *slot;
}

float ReadFloat(CArrayPage& a, int i)
{
    const float* slot = a.GetFloatPointer(i);
    if (slot == nullptr) {
        ReadFailed(a, i);
        return 0.0f;
    }
    return *slot;
}

// Returns a view, not a copy. A caller that changes or erases the element afterwards must copy the
// text first, as CopyElement and Unique do.
std::string_view ReadText(CArrayPage& a, int i)
{
    IString* text = a.GetString(i);
    if (text == nullptr) {
        ReadFailed(a, i);
        return {};
    }
    return text->GetText();
}

// Float elements share the 32-bit integer slots, so the bits are copied rather than the number
// converted: the word 0x3F800000 gives 1.0f, not 1065353216.0f. Copying with memcpy avoids the
// undefined behaviour of reading an integer through a float pointer.
float FloatOfWord(std::int32_t word)
{
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

namespace {

// Works on bare slots instead of an array and index, so the payload of an optional can go through
// the same rule as a plain element. Enums come out as ints, and a bool is true for any non-zero
// word.
ScriptValue ScalarValue(int code, const std::int32_t* slots)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
            return ScriptValue::MakeInt(slots[0]);
        case typecode::kFloat:
            return ScriptValue::MakeFloat(FloatOfWord(slots[0]));
        case typecode::kBool:
            return ScriptValue::MakeBool(slots[0] != 0);
        default:
            return ScriptValue();
    }
}

// The reference a stored reference element holds: its page, and for a slot
// reference the slot's index too; none for a code that is no stored reference.
ScriptValue StoredReference(int code, const std::int32_t* slots)
{
    switch (code) {
        // These references point at a slot within a page, so the element takes two words: the
        // page, then the index.
        case typecode::kRefInt:
        case typecode::kRefEnum:
            return ScriptValue::MakeRefInt(slots[0], slots[1]);
        case typecode::kRefFloat:
            return ScriptValue::MakeRefFloat(slots[0], slots[1]);
        case typecode::kRefBool:
            return ScriptValue::MakeRefBool(slots[0], slots[1]);
        case typecode::kRefOptional:
            return ScriptValue::MakeRefOptional(slots[0], slots[1]);
        case typecode::kRefStructValue:
            return ScriptValue::MakeRefNamed(slots[0], slots[1]);
        // These references name a whole page, so the second word must not be read here; it would
        // belong to the next element.
        case typecode::kRefString:
            return ScriptValue::MakeRefString(slots[0]);
        case typecode::kRefStruct:
            return ScriptValue::MakeRefStruct(slots[0]);
        case typecode::kRefDelegate:
            return ScriptValue::MakeRefDelegate(slots[0]);
        case typecode::kRefArray:
            return ScriptValue::MakeRefArray(slots[0]);
        default:
            return ScriptValue();
    }
}

}  // namespace

// Element i as a value handed to a method. A struct goes by reference when
// `structByReference`, so a comparator costs no copy of it.
ScriptValue ElementValue(CArrayPage& a, int i, bool structByReference)
{
    CPageTable* table = Table();
    const std::int32_t* s = a.GetElementPointer(i);
    const int code = a.GetElementType();
    // A dead index gives the empty value without a notice, unlike the typed reads above.
    if (s == nullptr || table == nullptr) {
        return ScriptValue();
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
        case typecode::kFloat:
        case typecode::kBool:
            return ScalarValue(code, s);
        case typecode::kString: {
            // The slot holds the number of a string page, not the text. If that page is gone, the
            // element reads as empty text.
            ryn3vm::CStringPage* text = table->GetStringPage(s[0]);
            return ScriptValue::MakeString(text != nullptr ? text->GetText() : "");
        }
        case typecode::kStruct:
            return structByReference ? ScriptValue::MakeRefStruct(s[0]) : ScriptValue::MakeStructCopy(s[0]);
        case typecode::kDelegate:
            return ScriptValue::MakeDelegateCopy(s[0]);
        case typecode::kArray:
            return ScriptValue::MakeArrayCopy(s[0]);
        case typecode::kRefInt:
        case typecode::kRefEnum:
        case typecode::kRefFloat:
        case typecode::kRefBool:
        case typecode::kRefOptional:
        case typecode::kRefStructValue:
        case typecode::kRefString:
        case typecode::kRefStruct:
        case typecode::kRefDelegate:
        case typecode::kRefArray:
            return StoredReference(code, s);
        case typecode::kGenericRef: {
            // The width comes from the array's element type, not from the element. Anything but
            // one or two slots can't be split into page and index, so it is reported before s[1]
            // is touched.
            const int width = AddressWidth(a);
            if (width != 1 && width != 2) {
                usernotice::Error(common::Format(kBadAddress, width));
                return ScriptValue();
            }
            return ScriptValue::MakeRef(s[0], width == 1 ? -1 : s[1], ReferredType(a)->GetCode());
        }
        case typecode::kOptional: {
            const int width = a.GetSlotsPerElement();
            ScriptValue value = ScriptValue::MakeTyped(typecode::kOptional);
            // The last slot of an optional is its marker, and zero means that a value is present.
            // With two slots, {7, 0} is a present 7, while {7, 1} is null and its 7 is ignored.
            const std::int32_t marker = s[width - 1];
            if (marker != 0) {
                // A null optional carries its marker in the value field and the marker's slot
                // offset in the index field; no inner value is chained to it.
                value.value = static_cast<std::uint32_t>(marker);
                value.index = width - 1;
                return value;
            }
            const ryn3vm::CObjType* inner = OptionalInner(a);
            // A present scalar or text is chained as the inner value. For other inner types the
            // optional is returned without a chained value.
            if (inner != nullptr && ryn3vm::IsScalarType(inner->GetCode())) {
                value.chained = ScriptValue::MakeChained(ScalarValue(inner->GetCode(), s));
            } else if (inner != nullptr && inner->GetCode() == typecode::kString) {
                ryn3vm::CStringPage* text = table->GetStringPage(s[0]);
                value.chained =
                    ScriptValue::MakeChained(ScriptValue::MakeString(text != nullptr ? text->GetText() : ""));
            }
            return value;
        }
        default:
            usernotice::Error(common::Format(kNoValue, code));
            return ScriptValue();
    }
}

namespace {

// The fallback is handed out again when the lookup fails, so a page number half written by a
// failed call can't leak to the caller.
std::int32_t PageOf(const ScriptArgument& value, std::int32_t none)
{
    std::int32_t page = none;
    return value.GetPageNumber(page) ? page : none;
}

std::int32_t IndexOf(const ScriptArgument& value)
{
    std::int32_t index = 0;
    return value.GetIndex(index) ? index : 0;
}

// The counterpart of ScalarValue: floats are stored as their bits, while int, bool and enum go in
// as the integer word.
void StoreScalar(std::int32_t* slots, int code, const ScriptArgument& value)
{
    if (code == typecode::kFloat) {
        const float f = value.GetFloat();
        std::memcpy(slots, &f, sizeof f);
    } else {
        slots[0] = value.GetInt();
    }
}

}  // namespace

// The value-to-element rule. A reference argument without a page stores the
// null page -1, never page 0, which is a live page of the program.
void StoreValue(CArrayPage& a, int i, const ScriptArgument& value)
{
    const int code = a.GetElementType();
    std::int32_t* s = a.GetElementPointer(i);
    // A store to a dead index is dropped without a notice.
    if (s == nullptr) {
        return;
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
        case typecode::kEnum:
            StoreScalar(s, code, value);
            return;
        case typecode::kString:
            a.SetString(i, value.GetString().c_str());
            return;
        case typecode::kStruct: {
            CPageTable* table = Table();
            // A struct element owns a page, and storing copies the content into that page instead
            // of replacing its number. References to the element therefore stay good. A value that
            // names no struct page leaves the element unchanged, and the last test avoids
            // assigning a struct to itself.
            IVMStruct* source = table != nullptr ? table->GetStructPage(PageOf(value, -1)) : nullptr;
            IVMStruct* target = a.GetStruct(i);
            if (source != nullptr && target != nullptr && source != target) {
                target->Assign(source);
            }
            return;
        }
        case typecode::kRefString:
        case typecode::kRefStruct:
        case typecode::kRefDelegate:
        case typecode::kRefArray:
            // For a reference element the page number itself is replaced; the page it named before
            // is not written to.
            a.SetPage(i, PageOf(value, -1));
            return;
        case typecode::kGenericRef:
            a.SetPage(i, PageOf(value, -1));
            // A one-slot address has no place for an index, so the index is written for two-slot
            // addresses alone.
            if (AddressWidth(a) == 2) {
                a.SetIndex(i, IndexOf(value));
            }
            return;
        case typecode::kOptional: {
            // An argument that is itself an optional brings its marker in the page field. Any
            // other argument counts as present, so storing a plain 5 into a null optional clears
            // the marker and then writes 5.
            const std::int32_t marker = value.GetType() == typecode::kOptional ? value.page : 0;
            a.SetNullLevel(i, marker);
            const ryn3vm::CObjType* inner = OptionalInner(a);
            std::int32_t* slots = a.GetElementPointer(i);
            // The payload is written just for a present value. A null one keeps the old payload
            // slots, which ElementValue doesn't read while the marker is non-zero.
            if (marker == 0 && inner != nullptr && slots != nullptr) {
                if (ryn3vm::IsScalarType(inner->GetCode())) {
                    StoreScalar(slots, inner->GetCode(), value);
                } else if (inner->GetCode() == typecode::kString && Table() != nullptr) {
                    ryn3vm::CStringPage* text = Table()->GetStringPage(slots[0]);
                    if (text != nullptr) {
                        text->SetText(value.GetString().c_str());
                    }
                }
            }
            return;
        }
        default:
            // Slot references share one rule: page first, then index, with 0 for an argument that
            // has no index. A code that is no such reference is reported and its element stays as
            // it was.
            if (ryn3vm::IsIndexedReferenceType(code)) {
                a.SetPage(i, PageOf(value, -1));
                a.SetIndex(i, IndexOf(value));
                return;
            }
            usernotice::Error(common::Format(kNotCopyable, code));
            return;
    }
}

namespace {

// The element-to-element rule of the block copies.
void CopyElement(CArrayPage& target, int d, CArrayPage& source, int s)
{
    // The target's type picks the rule, and the source is read through the getters that fit it.
    // Both arrays should therefore hold the same kind of element.
    const int code = target.GetElementType();
    switch (code) {
        case typecode::kInt:
        case typecode::kBool:
        case typecode::kEnum:
            target.SetInt(d, ReadInt(source, s));
            return;
        case typecode::kFloat:
            target.SetFloat(d, ReadFloat(source, s));
            return;
        case typecode::kString:
            // The text is copied before it is stored. That supplies the terminating null a
            // string_view doesn't promise, and keeps the text apart from the source page while the
            // target is being written.
            target.SetString(d, std::string(ReadText(source, s)).c_str());
            return;
        case typecode::kStruct: {
            IVMStruct* from = source.GetStruct(s);
            IVMStruct* to = target.GetStruct(d);
            if (from != nullptr && to != nullptr && from != to) {
                to->Assign(from);
            }
            return;
        }
        case typecode::kRefString:
        case typecode::kRefStruct:
        case typecode::kRefDelegate:
        case typecode::kRefArray:
            target.SetPage(d, source.GetPage(s));
            return;
        case typecode::kGenericRef:
            target.SetPage(d, source.GetPage(s));
            if (AddressWidth(target) == 2) {
                target.SetIndex(d, source.GetIndex(s));
            }
            return;
        case typecode::kOptional: {
            const int marker = source.GetNullLevel(s);
            target.SetNullLevel(d, marker);
            const ryn3vm::CObjType* inner = OptionalInner(target);
            std::int32_t* to = target.GetElementPointer(d);
            const std::int32_t* from = source.GetElementPointer(s);
            // The marker has been copied by now. The payload word follows only when the value is
            // present, the inner type is scalar and both element types are equal, so that the bits
            // of an int can't end up being read as a float.
            if (marker == 0 && inner != nullptr && ryn3vm::IsScalarType(inner->GetCode()) && to != nullptr &&
                from != nullptr && source.GetElementTypeRef() == target.GetElementTypeRef()) {
                to[0] = from[0];
            }
            return;
        }
        default:
            if (ryn3vm::IsIndexedReferenceType(code)) {
                target.SetPage(d, source.GetPage(s));
                target.SetIndex(d, source.GetIndex(s));
                return;
            }
            usernotice::Error(common::Format(kNotCopyable, code));
            return;
    }
}

}  // namespace

// Results are worked out in 64 bits and cut to the range of a script int here; a plain cast would
// wrap round and could flip the sign.
std::int32_t Clamp32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Copies n elements from s to d, clipped to both arrays; the target doesn't grow. The 64-bit
// parameters let sums such as s + n go past the 32-bit range without overflow.
std::int32_t BlockCopy(CArrayPage& target, std::int64_t d, CArrayPage& source, std::int64_t s, std::int64_t n)
{
    // A negative start skips the elements before 0 and moves the other side by the same distance,
    // so pairs stay aligned. With d = -2, s = 0 and n = 5, elements 2 to 4 of the source land at 0
    // to 2 of the target.
    while (s < 0 || d < 0) {
        if (s < 0) {
            d -= s;
            n += s;
            s = 0;
        }
        if (d < 0) {
            s -= d;
            n += d;
            d = 0;
        }
    }
    if (s + n > source.GetCount()) {
        n = source.GetCount() - s;
    }
    if (d + n > target.GetCount()) {
        n = target.GetCount() - d;
    }
    // The count can be negative here and is returned as it is: a source of 5 elements read from 8
    // gives 5 - 8 = -3. Callers should take any result below 1 as nothing copied.
    if (n <= 0) {
        return Clamp32(n);
    }
    const int from = static_cast<int>(s);
    const int to = static_cast<int>(d);
    const int count = static_cast<int>(n);
    // When the target range starts inside the source range, the copy runs from the end. Moving {a,
    // b, c, d} from 0 to 1 with n = 3 must give {a, a, b, c}; running forwards would overwrite b
    // before it was read and give {a, a, a, a}.
    if (&target == &source && s < d && d < s + n) {
        for (int k = count - 1; k >= 0; --k) {
            CopyElement(target, to + k, source, from + k);
        }
    } else {
        for (int k = 0; k < count; ++k) {
            CopyElement(target, to + k, source, from + k);
        }
    }
    return count;
}

std::int32_t FillRange(CArrayPage& a, std::int64_t start, std::int64_t count, const ScriptArgument& value)
{
    // Elements before 0 count as filled and are cut off: start -2 with count 5 fills elements 0 to
    // 2 and returns 3. A start beyond the end makes the count negative, and the loop doesn't run.
    if (start < 0) {
        count += start;
        start = 0;
    }
    if (start + count > a.GetCount()) {
        count = a.GetCount() - start;
    }
    for (std::int64_t k = 0; k < count; ++k) {
        StoreValue(a, static_cast<int>(start + k), value);
    }
    return Clamp32(count);
}

// A value type and the reference type to it give the same typed null: page -1, with index 0 where
// the reference has an index. Other codes, the generic reference among them, give the empty value,
// which ReferenceAt uses to tell that there is no typed null.
ScriptValue NullReference(int code)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kRefInt:
        case typecode::kEnum:
        case typecode::kRefEnum:
            return ScriptValue::MakeRefInt(-1, 0);
        case typecode::kFloat:
        case typecode::kRefFloat:
            return ScriptValue::MakeRefFloat(-1, 0);
        case typecode::kString:
        case typecode::kRefString:
            return ScriptValue::MakeRefString(-1);
        case typecode::kStruct:
        case typecode::kRefStruct:
            return ScriptValue::MakeRefStruct(-1);
        case typecode::kBool:
        case typecode::kRefBool:
            return ScriptValue::MakeRefBool(-1, 0);
        case typecode::kDelegate:
        case typecode::kRefDelegate:
            return ScriptValue::MakeRefDelegate(-1);
        case typecode::kArray:
        case typecode::kRefArray:
            return ScriptValue::MakeRefArray(-1);
        case typecode::kOptional:
        case typecode::kRefOptional:
            return ScriptValue::MakeRefOptional(-1, 0);
        case typecode::kRefStructValue:
            return ScriptValue::MakeRefNamed(-1, 0);
        default:
            return ScriptValue();
    }
}

ScriptValue ReferenceAt(CArrayPage* a, int i)
{
    if (a == nullptr) {
        return ScriptValue();
    }
    const int code = a->GetElementType();
    const int own = a->GetPageNumber();
    // Address elements are refused before the index is looked at, so the notice appears for live
    // and dead indexes alike.
    if (code == typecode::kGenericRef) {
        usernotice::Error(kNoReference);
        return ScriptValue();
    }
    const std::int32_t* s = a->GetElementPointer(i);
    // A dead index isn't an error here: it gives a typed null that a script can test. Front and
    // Back of an empty array, and the searches that find nothing, rely on this.
    if (s == nullptr) {
        ScriptValue none = NullReference(code);
        if (none.GetType() == typecode::kNone) {
            usernotice::Error(kNoReference);
        }
        return none;
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
            return ScriptValue::MakeRefInt(own, i);
        case typecode::kFloat:
            return ScriptValue::MakeRefFloat(own, i);
        case typecode::kBool:
            return ScriptValue::MakeRefBool(own, i);
        case typecode::kOptional:
            // References to optionals count slots, not elements: with two slots per element,
            // element 3 starts at slot 6.
            return ScriptValue::MakeRefOptional(own, i * a->GetSlotsPerElement());
        case typecode::kString:
            // From here on the element's content lives in a page of its own, so the reference
            // names that page and not the array's. Such a reference doesn't depend on the
            // element's position.
            return ScriptValue::MakeRefString(s[0]);
        case typecode::kStruct:
            return ScriptValue::MakeRefStruct(s[0]);
        case typecode::kDelegate:
            return ScriptValue::MakeRefDelegate(s[0]);
        case typecode::kArray:
            return ScriptValue::MakeRefArray(s[0]);
        default: {
            // A reference element is handed on as the reference it holds.
            ScriptValue held = StoredReference(code, s);
            if (held.GetType() == typecode::kNone) {
                usernotice::Error(kNoReference);
            }
            return held;
        }
    }
}

}  // namespace vmlib::arraylib
