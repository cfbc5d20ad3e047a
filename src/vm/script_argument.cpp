/*
 * Turns the words a script call left on the VM stack into one typed argument, which a caller then
 * reads, converts or writes through. A descriptor, with flags for generic arguments, decides how
 * many words are popped and what value, page and index mean afterwards. The TryRead calls demand a
 * matching type; the Converted calls and GetString build on them and fall back to zero or empty.
 * Reset releases a held page through the current page table, so a page's count must belong to just
 * one argument.
 */
#include "vm/script_argument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/memory.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/delegate_page.h"
#include "vm/page_table.h"
#include "vm/string_page.h"
#include "vm/type_codes.h"

namespace ryn3vm {

namespace {

// The value an argument of code 86 is judged by: its innermost non-optional element.
const CObjType* Unwrapped(const CObjType& type)
{
    const CObjType* inner = &type;
    while (inner != nullptr && inner->GetCode() == typecode::kOptional) {
        inner = inner->GetElementType();
    }
    return inner;
}

// Unwrapped, with a generic reference read as its concrete reference code.
int InnerCode(const CObjType& type)
{
    const CObjType* inner = Unwrapped(type);
    if (inner == nullptr) {
        return -1;
    }
    return inner->GetCode() == typecode::kGenericRef ? inner->GetRefTypeCode() : inner->GetCode();
}

std::uint32_t Kind(std::uint32_t flags)
{
    return flags & genericflag::kKindMask;
}

// By reference, a scalar is no longer one word but a page and an index naming its slot, which is
// why the next two tests claim it instead.
bool GenericIsScalar(std::uint32_t flags)
{
    return Kind(flags) == genericflag::kScalar && (flags & genericflag::kByReference) == 0;
}

bool GenericHasPage(std::uint32_t flags)
{
    return Kind(flags) == genericflag::kPage || Kind(flags) == genericflag::kPageAndIndex ||
           (Kind(flags) == genericflag::kScalar && (flags & genericflag::kByReference) != 0);
}

bool GenericHasIndex(std::uint32_t flags)
{
    return Kind(flags) == genericflag::kPageAndIndex ||
           (Kind(flags) == genericflag::kScalar && (flags & genericflag::kByReference) != 0);
}

bool CodeHasIndex(const CObjType& type)
{
    return type.HoldsSlotIndex();
}

constexpr std::int32_t kIntegerIndefinite = static_cast<std::int32_t>(0x80000000u);

std::int32_t FloatToInt(float value)
{
    // Casting a float outside the int range is undefined in C++, so those values and NaN become
    // kIntegerIndefinite. 2147483648.0f is exactly one past the largest int, while -2147483648.0f
    // itself still fits; values inside are cut toward zero, so -2.9 gives -2.
    if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f) {
        return kIntegerIndefinite;
    }
    return static_cast<std::int32_t>(value);
}

// The first decimal number after white space, as "%d" reads it; a number past the
// int range keeps the low 32 bits of its 64-bit reading.
std::int32_t StringToInt(const std::string& text)
{
    // Text with no leading number gives 0 and trailing text is ignored: "12abc" gives 12 and
    // "4294967297" gives 1.
    return static_cast<std::int32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

float StringToFloat(const std::string& text)
{
    float value = 0.0f;
    return std::sscanf(text.c_str(), "%f", &value) == 1 ? value : 0.0f;
}

std::string FloatToText(float value)
{
    // Finite values get six decimals, so 1.5 becomes "1.500000". The longest needs 48 bytes, with
    // sign, 39 digits, point, decimals and terminator, so 64 is enough.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
    return buffer;
}

float BitsToFloat(std::int32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// One word that owns nothing: most arguments, worth skipping the general reading.
constexpr bool IsOneWord(int code)
{
    return IsScalarType(code);
}

// What a converting reader reads the argument as.
enum class Source { None, Int, Float, String, Bool, Generic };

}  // namespace

ScriptArgument::ScriptArgument(const CObjType& type, memory::CFastIntVector& stack) : descriptor(type)
{
    PopFromStack(stack);
}

ScriptArgument::ScriptArgument(ScriptArgument&& other) noexcept
    : descriptor(std::move(other.descriptor)),
      flags(other.flags),
      value(other.value),
      page(other.page),
      index(other.index)
{
    // The page's count moves with the fields; clearing the source's descriptor and flags makes a
    // later Reset of it release nothing.
    other.descriptor = CObjType();
    other.flags = 0;
}

ScriptArgument& ScriptArgument::operator=(ScriptArgument&& other) noexcept
{
    if (&other != this) {
        // Gives back the page held so far before its number is overwritten; on a self-move this
        // would release the page still in use, hence the test above.
        Reset();
        descriptor = std::move(other.descriptor);
        flags = other.flags;
        value = other.value;
        page = other.page;
        index = other.index;
        other.descriptor = CObjType();
        other.flags = 0;
    }
    return *this;
}

ScriptArgument ScriptArgument::FromParameter(const CObjType& parameter, std::uint32_t callFlags,
                                             memory::CFastIntVector& stack)
{
    ScriptArgument argument;
    argument.PopParameter(parameter, callFlags, stack);
    return argument;
}

// Overwrites the descriptor without a Reset, so it needs an argument that holds no page, such as
// the fresh one in FromParameter.
void ScriptArgument::PopParameter(const CObjType& parameter, std::uint32_t callFlags,
                                  memory::CFastIntVector& stack)
{
    if (IsOneWord(parameter.GetCode())) {
        // Most arguments are one word that owns nothing.
        const std::int32_t size = stack.GetSize();
        if (size > 0) {
            descriptor = parameter;
            flags = 0;
            value = static_cast<std::uint32_t>(stack.GetData()[size - 1]);
            stack.Resize(size - 1);
        }
        return;
    }
    if (parameter.GetCode() == typecode::kGenericParam) {
        descriptor = CObjType(typecode::kGenericParam, -1);
        flags = callFlags;
    } else if (parameter.GetCode() == typecode::kGenericRefParam) {
        // A reference parameter is read as an ordinary generic with kByReference added. If the
        // call flags say optional, they are replaced by a plain scalar reference, so the stack is
        // read as index and page with no null marker.
        descriptor = CObjType(typecode::kGenericParam, -1);
        flags = (callFlags & genericflag::kOptional) != 0 ? genericflag::kByReference | genericflag::kScalar
                                                          : callFlags | genericflag::kByReference;
    } else {
        descriptor = parameter;
    }
    PopFromStack(stack);
}

void ScriptArgument::PopFromStack(memory::CFastIntVector& stack)
{
    bool ok = true;
    const auto pop = [&](auto& field) {
        std::int32_t word = 0;
        // After the first failure no further word is popped and the fields that follow become 0;
        // words already taken are not put back.
        ok = ok && stack.PopInto(&word, 1);
        field = static_cast<std::remove_reference_t<decltype(field)>>(word);
    };
    const int code = descriptor.GetCode();
    // Optionals come first because IsScalar is also true for an optional int, which takes two
    // words. The null marker is on top, then an index if the inner type has one, then page, which
    // for an inner scalar receives the scalar: a non-null 7 leaves value 0 and page 7.
    if (code == typecode::kOptional ||
        (code == typecode::kGenericParam && (flags & genericflag::kOptional) != 0)) {
        pop(value);
        if (HasIndex()) {
            pop(index);
        }
        pop(page);
    } else if (IsScalar()) {
        pop(value);
    } else if (HasIndex()) {
        pop(index);
        pop(page);
    } else if (HasPage()) {
        pop(page);
    } else if (code == typecode::kMethod) {
        pop(value);
        pop(page);
    } else if (code != typecode::kVoid) {
        descriptor = CObjType();
        flags = 0;
        return;
    }
    // An argument whose words the stack did not hold owns nothing.
    if (!ok) {
        descriptor = CObjType();
        flags = 0;
        return;
    }
    CPageTable* table = GetCurrentPageTable();
    // Reset gives back one count for a held page, so a reference takes its own here. A by-value
    // page takes none and lives on the count it arrived with; adding one would keep it alive after
    // Reset.
    if (IsReference() && HasPage() && table != nullptr) {
        table->AddRef(page);
    }
}

void ScriptArgument::Reset()
{
    // An optional scalar gets past the one-word test, but HasPage is false for it, so the number
    // kept in page is not released as a page.
    if (!IsOneWord(descriptor.GetCode()) && HasPage() && page != -1) {
        if (CPageTable* table = GetCurrentPageTable()) {
            table->Release(page);
        }
    }
    descriptor = CObjType();
    flags = 0;
}

bool ScriptArgument::IsScalar() const
{
    switch (descriptor.GetCode()) {
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
        case typecode::kEnum:
            return true;
        case typecode::kGenericParam:
            return GenericIsScalar(flags);
        case typecode::kOptional: {
            const CObjType* inner = Unwrapped(descriptor);
            return inner != nullptr && IsScalarType(inner->GetCode());
        }
        default:
            return false;
    }
}

// Decides both whether a page word is popped and whether Reset releases one, so a change here
// shifts the stack reading and the counting together.
bool ScriptArgument::HasPage() const
{
    const int code = descriptor.GetCode();
    if (code == typecode::kGenericParam) {
        return GenericHasPage(flags);
    }
    if (code == typecode::kOptional) {
        const CObjType* inner = Unwrapped(descriptor);
        return inner != nullptr && IsPageType(inner->GetCode());
    }
    return IsPageType(code);
}

bool ScriptArgument::HasIndex() const
{
    const int code = descriptor.GetCode();
    if (code == typecode::kGenericParam) {
        return GenericHasIndex(flags);
    }
    if (code == typecode::kOptional) {
        const CObjType* inner = Unwrapped(descriptor);
        return inner != nullptr && CodeHasIndex(*inner);
    }
    return CodeHasIndex(descriptor);
}

bool ScriptArgument::IsReference() const
{
    const int code = descriptor.GetCode();
    if (code == typecode::kGenericParam) {
        return (flags & genericflag::kByReference) != 0;
    }
    if (code == typecode::kOptional) {
        const CObjType* inner = Unwrapped(descriptor);
        return inner != nullptr && IsReferenceType(inner->GetCode());
    }
    return IsReferenceType(code);
}

// Null when there is no current table, no variable list for the page, or an index outside its
// slots: index 3 of 3 slots is refused. Otherwise the pointer leads into the page itself, so a
// write changes the script's variable.
std::int32_t* ScriptArgument::SlotPointer() const
{
    CPageTable* table = GetCurrentPageTable();
    CVarListPage* target = table != nullptr ? table->GetVarListPage(page) : nullptr;
    if (target == nullptr || index < 0 || index >= target->GetSlotCount()) {
        return nullptr;
    }
    return target->GetSlots() + index;
}

// Finds the one raw word behind TryReadInt, TryReadFloat and TryReadBool, whether held directly,
// in a referenced slot or inside an optional, and leaves out untouched on failure. Types must
// match: an int argument asked for as a float fails and is not converted.
bool ScriptArgument::ReadWord(int valueCode, int refCode, std::int32_t& out) const
{
    const auto readSlot = [&]() {
        const std::int32_t* slot = SlotPointer();
        if (slot == nullptr) {
            return false;
        }
        out = *slot;
        return true;
    };
    const auto isValue = [&](int code) {
        // An enum passes as an int, but a bool does not; ConvertedInt handles that one apart.
        return code == valueCode || (valueCode == typecode::kInt && code == typecode::kEnum);
    };
    const auto isRef = [&](int code) {
        return code == refCode || (refCode == typecode::kRefInt && code == typecode::kRefEnum);
    };
    const int code = descriptor.GetCode();
    if (isValue(code)) {
        out = static_cast<std::int32_t>(value);
        return true;
    }
    if (isRef(code) || (code == typecode::kGenericRef && isRef(descriptor.GetRefTypeCode()))) {
        return readSlot();
    }
    if (code == typecode::kOptional) {
        // A non-zero marker means null. Otherwise an inner scalar sits in page, where PopFromStack
        // put it, while an inner reference uses page and index as usual.
        if (value != 0) {
            return false;
        }
        const int inner = InnerCode(descriptor);
        if (isValue(inner)) {
            out = page;
            return true;
        }
        return isRef(inner) && readSlot();
    }
    if (code == typecode::kGenericParam) {
        const bool null = (flags & genericflag::kOptional) != 0 && value != 0;
        // The flags carry no scalar type, so the word is taken as whatever type was asked for,
        // without consulting valueCode. The whole flag word is compared, so page kinds and
        // combinations not listed here fail.
        switch (flags) {
            case genericflag::kScalar:
                out = static_cast<std::int32_t>(value);
                return true;
            case genericflag::kScalar | genericflag::kByReference:
                return readSlot();
            case genericflag::kScalar | genericflag::kOptional:
                if (null) {
                    return false;
                }
                out = page;
                return true;
            case genericflag::kScalar | genericflag::kByReference | genericflag::kOptional:
                return !null && readSlot();
            default:
                return false;
        }
    }
    return false;
}

bool ScriptArgument::TryReadInt(std::int32_t& out) const
{
    return ReadWord(typecode::kInt, typecode::kRefInt, out);
}

bool ScriptArgument::TryReadFloat(float& out) const
{
    std::int32_t bits = 0;
    if (!ReadWord(typecode::kFloat, typecode::kRefFloat, bits)) {
        return false;
    }
    out = BitsToFloat(bits);
    return true;
}

bool ScriptArgument::TryReadBool(bool& out) const
{
    std::int32_t word = 0;
    if (!ReadWord(typecode::kBool, typecode::kRefBool, word)) {
        return false;
    }
    out = word != 0;
    return true;
}

bool ScriptArgument::TryReadString(std::string& out) const
{
    const int code = descriptor.GetCode();
    bool readable = false;
    if (code == typecode::kString || code == typecode::kRefString) {
        readable = true;
    } else if (code == typecode::kGenericRef) {
        readable = descriptor.GetRefTypeCode() == typecode::kRefString;
    } else if (code == typecode::kOptional) {
        const int inner = InnerCode(descriptor);
        readable = value == 0 && (inner == typecode::kString || inner == typecode::kRefString);
    } else if (code == typecode::kGenericParam) {
        readable =
            Kind(flags) == genericflag::kPage && !((flags & genericflag::kOptional) != 0 && value != 0);
    }
    CPageTable* table = GetCurrentPageTable();
    CStringPage* text = readable && table != nullptr ? table->GetStringPage(page) : nullptr;
    if (text == nullptr) {
        return false;
    }
    out = text->GetText();
    return true;
}

namespace {

// Chooses the TryRead call for the converting readers by looking through generic references and
// optionals. Generic means the type is unknown, and each reader then asks for its own result type.
Source SourceOf(const ScriptArgument& argument)
{
    int code = argument.descriptor.GetCode();
    if (code == typecode::kGenericRef) {
        code = argument.descriptor.GetRefTypeCode();
    } else if (code == typecode::kOptional) {
        // A negative marker gets past this test, but the TryRead calls refuse any non-zero marker,
        // so the reader still ends at its zero or empty result.
        if (static_cast<std::int32_t>(argument.value) > 0) {
            return Source::None;
        }
        code = InnerCode(argument.descriptor);
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kRefInt:
        case typecode::kEnum:
        case typecode::kRefEnum:
            return Source::Int;
        case typecode::kFloat:
        case typecode::kRefFloat:
            return Source::Float;
        case typecode::kString:
        case typecode::kRefString:
            return Source::String;
        case typecode::kBool:
        case typecode::kRefBool:
            return Source::Bool;
        case typecode::kGenericParam:
            if ((argument.flags & genericflag::kOptional) != 0 && argument.value != 0) {
                return Source::None;
            }
            return Source::Generic;
        default:
            return Source::None;
    }
}

}  // namespace

// A string is true when it has any character, so "0" is true here although ConvertedInt gives 0
// for it; NaN is true as well, since it differs from 0.0f.
bool ScriptArgument::ConvertedBool() const
{
    std::int32_t i = 0;
    float f = 0.0f;
    std::string s;
    bool b = false;
    switch (SourceOf(*this)) {
        case Source::Int:
            return TryReadInt(i) && i != 0;
        case Source::Float:
            return TryReadFloat(f) && f != 0.0f;
        case Source::String:
            return TryReadString(s) && !s.empty();
        case Source::Bool:
        case Source::Generic:
            return TryReadBool(b) && b;
        default:
            return false;
    }
}

std::int32_t ScriptArgument::ConvertedInt() const
{
    std::int32_t i = 0;
    float f = 0.0f;
    std::string s;
    bool b = false;
    switch (SourceOf(*this)) {
        case Source::Int:
        // Generic is read as a raw int with no conversion: float bits passed this way come back as
        // their bit pattern, 1.0f as 1065353216.
        case Source::Generic:
            return TryReadInt(i) ? i : 0;
        case Source::Float:
            return TryReadFloat(f) ? FloatToInt(f) : 0;
        case Source::String:
            return TryReadString(s) ? StringToInt(s) : 0;
        case Source::Bool:
            return TryReadBool(b) && b ? 1 : 0;
        default:
            return 0;
    }
}

float ScriptArgument::ConvertedFloat() const
{
    std::int32_t i = 0;
    float f = 0.0f;
    std::string s;
    bool b = false;
    switch (SourceOf(*this)) {
        case Source::Int:
            // Large ints may be rounded, as a float holds 24 significant bits: 16777217 becomes
            // 16777216.0f.
            return TryReadInt(i) ? static_cast<float>(i) : 0.0f;
        case Source::Float:
        case Source::Generic:
            return TryReadFloat(f) ? f : 0.0f;
        case Source::String:
            return TryReadString(s) ? StringToFloat(s) : 0.0f;
        case Source::Bool:
            return TryReadBool(b) && b ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

std::string ScriptArgument::GetString() const
{
    std::int32_t i = 0;
    float f = 0.0f;
    std::string s;
    bool b = false;
    switch (SourceOf(*this)) {
        case Source::Int:
            return TryReadInt(i) ? std::to_string(i) : std::string();
        case Source::Float:
            return TryReadFloat(f) ? FloatToText(f) : std::string();
        case Source::String:
        // A generic scalar has no string page, so it gives an empty string and is not formatted as
        // a number.
        case Source::Generic:
            return TryReadString(s) ? s : std::string();
        case Source::Bool:
            // False gives an empty text, not "0", which ConvertedBool's rule for strings would
            // turn back into false.
            return TryReadBool(b) && b ? "1" : "";
        default:
            return {};
    }
}

namespace {

// Tells whether the argument names a slot of one of the wanted types. For a generic the codes are
// not looked at, since its flags record only that it is a scalar reference; GetRefInt, GetRefFloat
// and GetRefBool therefore all accept it.
bool RefersTo(const ScriptArgument& argument, std::initializer_list<int> codes)
{
    const auto in = [&](int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    const int code = argument.descriptor.GetCode();
    if (code == typecode::kGenericParam) {
        return Kind(argument.flags) == genericflag::kScalar &&
               (argument.flags & genericflag::kByReference) != 0;
    }
    if (code == typecode::kGenericRef) {
        return in(argument.descriptor.GetRefTypeCode());
    }
    if (code == typecode::kOptional) {
        return in(InnerCode(argument.descriptor));
    }
    return in(code);
}

}  // namespace

std::int32_t* ScriptArgument::GetRefInt() const
{
    const int code = descriptor.GetCode();
    // Bool and enum slots are accepted too, since each is one 32-bit word; testing the direct
    // codes here spares them the list search.
    if (code == typecode::kRefInt || code == typecode::kRefBool || code == typecode::kRefEnum) {
        return SlotPointer();
    }
    return RefersTo(*this, {typecode::kRefInt, typecode::kRefBool, typecode::kRefEnum}) ? SlotPointer()
                                                                                        : nullptr;
}

float* ScriptArgument::GetRefFloat() const
{
    if (descriptor.GetCode() == typecode::kRefFloat) {
        // The slot is an int word holding float bits, so the pointer is reinterpreted and the
        // number is not converted.
        return reinterpret_cast<float*>(SlotPointer());
    }
    return RefersTo(*this, {typecode::kRefFloat}) ? reinterpret_cast<float*>(SlotPointer()) : nullptr;
}

std::int32_t* ScriptArgument::GetRefBool() const
{
    if (descriptor.GetCode() == typecode::kRefBool) {
        return SlotPointer();
    }
    return RefersTo(*this, {typecode::kRefBool}) ? SlotPointer() : nullptr;
}

// Uses page without asking HasPage, as do the two getters below. For an optional int that field
// holds the number, so the caller must already know that the argument has a page.
IString* ScriptArgument::GetStringPage() const
{
    CPageTable* table = GetCurrentPageTable();
    return table != nullptr ? table->GetStringPage(page) : nullptr;
}

IVMArray* ScriptArgument::GetArrayPage() const
{
    CPageTable* table = GetCurrentPageTable();
    return table != nullptr ? table->GetArrayPage(page) : nullptr;
}

IVMDelegate* ScriptArgument::GetDelegatePage() const
{
    CPageTable* table = GetCurrentPageTable();
    return table != nullptr ? table->GetDelegatePage(page) : nullptr;
}

bool ScriptArgument::GetPageNumber(std::int32_t& out) const
{
    if (!HasPage()) {
        return false;
    }
    // The number can be -1, which Reset takes as no page to release.
    out = page;
    return true;
}

bool ScriptArgument::GetIndex(std::int32_t& out) const
{
    if (!HasIndex()) {
        return false;
    }
    out = index;
    return true;
}

ScriptArgument ScriptArgument::InvokeMethod(std::vector<ScriptValue>& arguments) const
{
    CPageTable* table = GetCurrentPageTable();
    // The table is tested before it is asked for its runner; a failed test gives an empty
    // argument, not an error.
    if (descriptor.GetCode() != typecode::kMethod || table == nullptr || table->GetCallRunner() == nullptr) {
        return ScriptArgument();
    }
    // PopFromStack filled both numbers for a method: value came off the top of the stack, page
    // from below it.
    return table->GetCallRunner()->RunMethod(static_cast<int>(value), page, arguments);
}

}  // namespace ryn3vm
