/*
 * Sorts type codes into nested classes: slot references lie within references, and references
 * within page types, so each wider test passes the codes it does not list to the next narrower
 * one.
 */
#include "vm/type_codes.h"

#include "vm/obj_type.h"

namespace ryn3vm {

bool IsScalarType(int code)
{
    return code == typecode::kInt || code == typecode::kFloat || code == typecode::kBool ||
           code == typecode::kEnum;
}

bool IsPageType(int code)
{
    switch (code) {
        case typecode::kString:
        case typecode::kStruct:
        case typecode::kDelegate:
        case typecode::kArray:
            return true;
        default:
            // kRefInt (18) gets its true from IsSlotReferenceType, two calls down; kInt (10) and
            // kOptional (86) match no list and come back false.
            return IsReferenceType(code);
    }
}

bool IsSlotReferenceType(int code)
{
    switch (code) {
        case typecode::kRefInt:
        case typecode::kRefFloat:
        case typecode::kRefBool:
        case typecode::kGenericRef:
        case typecode::kRefOptional:
        case typecode::kRefStructValue:
        case typecode::kRefEnum:
            return true;
        default:
            // Unknown codes and kNone (-1) end here, so all three nested tests reject them.
            return false;
    }
}

bool IsReferenceType(int code)
{
    switch (code) {
        case typecode::kRefString:
        case typecode::kRefStruct:
        case typecode::kRefDelegate:
        case typecode::kRefArray:
            return true;
        default:
            return IsSlotReferenceType(code);
    }
}

}  // namespace ryn3vm
