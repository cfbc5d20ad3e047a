// A typed value that native code hands to the machine: library results, arguments of
// calls into the program, container elements. A value that names a page owns one
// reference to it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vm/obj_type.h"

namespace memory {
class CFastIntVector;
}

namespace ryn3vm {

class ScriptValue {
public:
    ScriptValue() = default;
    ScriptValue(ScriptValue&& other) noexcept
        : type(other.type),
          value(other.value),
          page(other.page),
          index(other.index),
          nativeOut(other.nativeOut),
          chained(std::move(other.chained))
    {
        other.type = -1;
    }
    ScriptValue& operator=(ScriptValue&& other) noexcept
    {
        if (&other != this) {
            Destroy();
            type = other.type;
            value = other.value;
            page = other.page;
            index = other.index;
            nativeOut = other.nativeOut;
            chained = std::move(other.chained);
            other.type = -1;
        }
        return *this;
    }
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;
    ~ScriptValue() { Destroy(); }

    // Inline: nearly every library call answers one of these.
    static ScriptValue MakeNone() { return ScriptValue(); }
    static ScriptValue MakeTyped(int type)
    {
        ScriptValue result;
        result.type = type;
        return result;
    }
    static ScriptValue MakeBool(bool value) { return MakeWord(typecode::kBool, value ? 1u : 0u); }
    static ScriptValue MakeInt(std::int32_t value)
    {
        return MakeWord(typecode::kInt, static_cast<std::uint32_t>(value));
    }
    static ScriptValue MakeFloat(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return MakeWord(typecode::kFloat, bits);
    }
    static ScriptValue MakeString(const std::string& text);
    // The bytes as they are, NULs included.
    static ScriptValue MakeString(std::string_view text);
    static ScriptValue MakeString(const char* text);
    static ScriptValue MakeStringArray(const std::vector<std::string>& texts);
    static ScriptValue MakeIntArray(const std::vector<std::int32_t>& values);
    static ScriptValue MakeStructCopy(int page);
    static ScriptValue MakeArrayCopy(int page);
    static ScriptValue MakeDelegateCopy(int page);
    static ScriptValue MakeArrayOfRefs(int arrayPage);
    static ScriptValue MakeArraySelection(int arrayPage, const std::vector<int>& indices);
    static ScriptValue MakeRef(int page, int index, int elementType);
    static ScriptValue MakeRefInt(int page, int index);
    static ScriptValue MakeRefFloat(int page, int index);
    static ScriptValue MakeRefBool(int page, int index);
    static ScriptValue MakeRefOptional(int page, int index);
    static ScriptValue MakeRefNamed(int page, int index);
    static ScriptValue MakeRefString(int page);
    static ScriptValue MakeRefStruct(int page);
    static ScriptValue MakeRefArray(int page);
    static ScriptValue MakeRefDelegate(int page);
    // A one-element int array holding the native int's value, written back when the
    // value is destroyed.
    static ScriptValue MakeRefIntBound(std::int32_t* native);
    // An optional's held value, moved to the heap.
    static std::unique_ptr<ScriptValue> MakeChained(ScriptValue&& value);
    // A new array page of `length` elements of `elementType`, -1 on failure.
    static int CreateArrayPage(int elementType, int length);

    int GetType() const { return type; }
    // Writes a bound reference's current value into its native variable.
    void CopyOut();
    // Appends the value's stack words in push order; no reference is added.
    bool FlattenToWords(std::vector<std::int32_t>& words) const;
    // Pushes the words and adds the stack's own page reference.
    bool PushToStack(memory::CFastIntVector& stack) const;

    std::int32_t type = -1;
    std::uint32_t value = 0;
    std::int32_t page = -1;
    std::int32_t index = 0;
    // Native variable bound to a reference: std::string for 20, std::int32_t for
    // 18, 19 and 93, bool for 51; for 80 a std::vector of std::int32_t (int and
    // float elements), of std::string or of bool, by the array's element type.
    void* nativeOut = nullptr;
    std::unique_ptr<ScriptValue> chained;

private:
    static ScriptValue MakeWord(std::int32_t type, std::uint32_t word)
    {
        ScriptValue result;
        result.type = type;
        result.value = word;
        return result;
    }
    static ScriptValue MakePageRef(int type, int page, int index);
    // Most values end empty or without a page (moved from, never set, plain
    // numbers): a library call makes and drops several, so only the others reach
    // the page table.
    void Destroy()
    {
        if (nativeOut != nullptr || chained || (type != -1 && page != -1)) {
            Release();
        }
        type = -1;
    }
    void Release();
};

}  // namespace ryn3vm
