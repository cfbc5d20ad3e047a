#include "vm/type_codes.h"

#include <gtest/gtest.h>

namespace ryn3vm {
namespace {

// Every code the machine knows falls in exactly one storage class; the wider
// classes are unions of these, so a code added to one list shows up everywhere.
TEST(TypeCodesTest, EveryCodeFallsInOneStorageClass)
{
    struct Case {
        int code;
        int classes;  // 1 scalar, 2 page value, 4 page reference, 8 indexed reference, 16 other
    };
    const Case cases[] = {
        {typecode::kVoid, 16},       {typecode::kInt, 1},
        {typecode::kFloat, 1},       {typecode::kBool, 1},
        {typecode::kEnum, 1},        {typecode::kString, 2},
        {typecode::kStruct, 2},      {typecode::kDelegate, 2},
        {typecode::kArray, 2},       {typecode::kRefString, 4},
        {typecode::kRefStruct, 4},   {typecode::kRefDelegate, 4},
        {typecode::kRefArray, 4},    {typecode::kRefInt, 8},
        {typecode::kRefFloat, 8},    {typecode::kRefBool, 8},
        {typecode::kRefOptional, 8}, {typecode::kRefStructValue, 8},
        {typecode::kRefEnum, 8},     {typecode::kGenericRef, 16},
        {typecode::kOptional, 16},   {typecode::kGenericRefStruct, 16},
        {typecode::kMethod, 16},     {typecode::kNone, 16},
    };
    for (const Case& c : cases) {
        const int classes = (IsScalarType(c.code) ? 1 : 0) | (IsPageValueType(c.code) ? 2 : 0) |
                            (IsPageReferenceType(c.code) ? 4 : 0) | (IsIndexedReferenceType(c.code) ? 8 : 0);
        EXPECT_EQ(classes == 0 ? 16 : classes, c.classes) << "code " << c.code;
        EXPECT_EQ(IsSlotReferenceType(c.code), c.classes == 8 || c.code == typecode::kGenericRef) << c.code;
        EXPECT_EQ(IsReferenceType(c.code), c.classes == 4 || IsSlotReferenceType(c.code)) << c.code;
        EXPECT_EQ(IsPageType(c.code), c.classes == 2 || IsReferenceType(c.code)) << c.code;
    }
    static_assert(IsScalarType(typecode::kEnum) && !IsScalarType(typecode::kRefEnum));
    static_assert(IsOptionalType(typecode::kOptional) && IsOptionalType(typecode::kRefOptional));
}

}  // namespace
}  // namespace ryn3vm
