/*
 * Calls a function through libffi with a signature given as data. Argument words are unpacked into
 * storage of their C types, libffi prepares and makes the call, and the result is packed back into
 * a 64-bit word. Everything is checked before the call, so a false result means that the function
 * did not run.
 */
#include "platform/foreign_call.h"

#include <ffi.h>

#include <cstring>

namespace platform {

namespace {

ffi_type* TypeOf(ForeignType type)
{
    switch (type) {
        case ForeignType::Void:
            return &ffi_type_void;
        case ForeignType::Int32:
            return &ffi_type_sint32;
        case ForeignType::Float:
            return &ffi_type_float;
        case ForeignType::Pointer:
            return &ffi_type_pointer;
    }
    return nullptr;
}

}  // namespace

bool CallForeign(void* function, ForeignType result, const ForeignType* types, const std::uint64_t* words,
                 int count, std::uint64_t& answer)
{
    answer = 0;
    if (function == nullptr || count < 0 || count > kMaxForeignArguments) {
        return false;
    }
    // The prepared call description points at this array, so it has to outlive ffi_call.
    ffi_type* argumentTypes[kMaxForeignArguments];
    void* values[kMaxForeignArguments];
    // Each argument in storage of its own C type, which is what libffi reads.
    union Storage {
        std::int32_t i;
        float f;
        void* p;
    } storage[kMaxForeignArguments];
    for (int k = 0; k < count; ++k) {
        switch (types[k]) {
            case ForeignType::Int32:
                storage[k].i = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[k]));
                values[k] = &storage[k].i;
                break;
            case ForeignType::Float: {
                const auto bits = static_cast<std::uint32_t>(words[k]);
                // Copies the bits; a numeric conversion would change the value.
                std::memcpy(&storage[k].f, &bits, sizeof bits);
                values[k] = &storage[k].f;
                break;
            }
            case ForeignType::Pointer:
                storage[k].p = reinterpret_cast<void*>(static_cast<std::uintptr_t>(words[k]));
                values[k] = &storage[k].p;
                break;
            // Void has no value to pass, so it is refused here although TypeOf knows it as a
            // result.
            default:
                return false;
        }
        argumentTypes[k] = TypeOf(types[k]);
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), TypeOf(result), argumentTypes) !=
        FFI_OK) {
        return false;
    }
    // libffi widens small integer results to a whole ffi_arg.
    union {
        ffi_arg integer;
        float f;
        void* p;
        std::uint64_t word;
    } returned{};
    ffi_call(&cif, FFI_FN(function), &returned, values);
    switch (result) {
        case ForeignType::Void:
            break;
        case ForeignType::Int32:
            // Going through uint32_t leaves the upper half zero: a result of -1 gives
            // 0x00000000FFFFFFFF, not a sign-extended word.
            answer = static_cast<std::uint32_t>(static_cast<std::int32_t>(returned.integer));
            break;
        // libffi does not widen a float result, so its bits are taken straight from the float
        // member.
        case ForeignType::Float: {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &returned.f, sizeof bits);
            answer = bits;
            break;
        }
        case ForeignType::Pointer:
            answer = reinterpret_cast<std::uintptr_t>(returned.p);
            break;
    }
    return true;
}

}  // namespace platform
