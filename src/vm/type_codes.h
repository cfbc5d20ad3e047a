// Type codes and the classes of them that the machine, the page heap, the value
// records and the save files share. Every rule of the form "which codes are ..." is
// written here once; the predicates are constexpr so the machine's fast paths pay
// nothing for asking.
#pragma once

namespace ryn3vm {

// Type codes that descriptors, the stack layout and the page heap share.
namespace typecode {
inline constexpr int kNone = -1;
inline constexpr int kVoid = 0;
inline constexpr int kInt = 10;
inline constexpr int kFloat = 11;
inline constexpr int kString = 12;
inline constexpr int kStruct = 13;
inline constexpr int kRefInt = 18;
inline constexpr int kRefFloat = 19;
inline constexpr int kRefString = 20;
inline constexpr int kRefStruct = 21;
inline constexpr int kBool = 47;
inline constexpr int kRefBool = 51;
inline constexpr int kDelegate = 63;
inline constexpr int kRefDelegate = 67;
inline constexpr int kGenericParam = 74;
inline constexpr int kGenericRefParam = 75;
inline constexpr int kArray = 79;
inline constexpr int kRefArray = 80;
inline constexpr int kGenericRef = 82;
inline constexpr int kOptional = 86;
inline constexpr int kRefOptional = 87;
inline constexpr int kRefStructValue = 89;
inline constexpr int kEnum = 92;
inline constexpr int kRefEnum = 93;
inline constexpr int kMethod = 95;
inline constexpr int kGenericRefStruct = 100;
}  // namespace typecode

// One value word and no page: int, float, bool, enum.
constexpr bool IsScalarType(int code)
{
    return code == typecode::kInt || code == typecode::kFloat || code == typecode::kBool ||
           code == typecode::kEnum;
}

// A value that owns a page of its own: string, struct, delegate, array.
constexpr bool IsPageValueType(int code)
{
    return code == typecode::kString || code == typecode::kStruct || code == typecode::kDelegate ||
           code == typecode::kArray;
}

// One word naming a page that it keeps a reference to: a reference to a string,
// struct, delegate or array.
constexpr bool IsPageReferenceType(int code)
{
    return code == typecode::kRefString || code == typecode::kRefStruct || code == typecode::kRefDelegate ||
           code == typecode::kRefArray;
}

// Always two words: a page, then the index of a 32-bit slot in it.
constexpr bool IsIndexedReferenceType(int code)
{
    return code == typecode::kRefInt || code == typecode::kRefFloat || code == typecode::kRefBool ||
           code == typecode::kRefOptional || code == typecode::kRefStructValue || code == typecode::kRefEnum;
}

// A page and a slot index in it; the generic reference is one of these when it
// refers to a slot (its declaration says how many words it holds).
constexpr bool IsSlotReferenceType(int code)
{
    return IsIndexedReferenceType(code) || code == typecode::kGenericRef;
}

// Every reference: the value is never stored as such in a save and never copied.
constexpr bool IsReferenceType(int code)
{
    return IsPageReferenceType(code) || IsSlotReferenceType(code);
}

// The value names a page that it keeps a reference to.
constexpr bool IsPageType(int code)
{
    return IsPageValueType(code) || IsReferenceType(code);
}

// Words a reference to a value of this code takes: one naming the page of a string,
// struct, delegate or array; two, a page and a slot index, for a value that lives in
// a slot of another page; -1 where no reference can refer to the code.
constexpr int ReferenceWordCount(int targetCode)
{
    if (IsPageValueType(targetCode)) {
        return 1;
    }
    if (IsScalarType(targetCode) || targetCode == typecode::kGenericRef ||
        targetCode == typecode::kOptional || targetCode == typecode::kGenericRefStruct) {
        return 2;
    }
    return -1;
}

// An optional layer, held by value or by reference.
constexpr bool IsOptionalType(int code)
{
    return code == typecode::kOptional || code == typecode::kRefOptional;
}

}  // namespace ryn3vm
