// One argument of a script-library call, popped from the value stack, read with free
// conversion between bool, int, float and string. Also the return value of a program
// function called from native code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/string_util.h"
#include "vm/obj_type.h"

class IVMArray;
class IVMDelegate;

namespace memory {
class CFastIntVector;
}

namespace ryn3vm {

class ScriptValue;

// Generic flags of a type-74 argument.
namespace genericflag {
inline constexpr std::uint32_t kKindMask = 0xFFFF;
inline constexpr std::uint32_t kScalar = 1;
inline constexpr std::uint32_t kPage = 2;
inline constexpr std::uint32_t kPageAndIndex = 3;
inline constexpr std::uint32_t kByReference = 0x10000;
inline constexpr std::uint32_t kOptional = 0x20000;
}  // namespace genericflag

class ScriptArgument {
public:
    ScriptArgument() = default;
    // A return value: a copy of the descriptor, then popped.
    ScriptArgument(const CObjType& descriptor, memory::CFastIntVector& stack);
    ScriptArgument(ScriptArgument&& other) noexcept;
    ScriptArgument& operator=(ScriptArgument&& other) noexcept;
    ScriptArgument(const ScriptArgument&) = delete;
    ScriptArgument& operator=(const ScriptArgument&) = delete;
    ~ScriptArgument()
    {
        if (descriptor.GetCode() != typecode::kNone) {
            Reset();
        }
    }

    // The argument of a library parameter, with the call's generic flags, popped.
    static ScriptArgument FromParameter(const CObjType& parameter, std::uint32_t callFlags,
                                        memory::CFastIntVector& stack);
    // The same into this argument, which must own nothing (fresh or reset): frames
    // reused call after call fill their arguments in place.
    void PopParameter(const CObjType& parameter, std::uint32_t callFlags, memory::CFastIntVector& stack);
    // Takes the argument's words off the top of the stack.
    void PopFromStack(memory::CFastIntVector& stack);
    void Reset();

    bool IsScalar() const;
    bool HasPage() const;
    bool HasIndex() const;
    bool IsReference() const;

    // Plain values of the declared type answer at once; the rest convert.
    bool GetBool() const
    {
        const int code = descriptor.GetCode();
        return IsPlainWord(code) || code == typecode::kBool ? value != 0 : ConvertedBool();
    }
    std::int32_t GetInt() const
    {
        return IsPlainWord(descriptor.GetCode()) ? static_cast<std::int32_t>(value) : ConvertedInt();
    }
    float GetFloat() const
    {
        const int code = descriptor.GetCode();
        if (code == typecode::kFloat) {
            float f = 0.0f;
            std::memcpy(&f, &value, sizeof(f));
            return f;
        }
        return IsPlainWord(code) ? static_cast<float>(static_cast<std::int32_t>(value)) : ConvertedFloat();
    }
    std::string GetString() const;
    std::int32_t* GetRefInt() const;
    float* GetRefFloat() const;
    std::int32_t* GetRefBool() const;
    IString* GetStringPage() const;
    IVMArray* GetArrayPage() const;
    IVMDelegate* GetDelegatePage() const;
    bool GetPageNumber(std::int32_t& out) const;
    bool GetIndex(std::int32_t& out) const;
    // Runs a method reference with the arguments and answers its return value.
    ScriptArgument InvokeMethod(std::vector<ScriptValue>& arguments) const;

    bool TryReadInt(std::int32_t& out) const;
    bool TryReadFloat(float& out) const;
    bool TryReadBool(bool& out) const;
    bool TryReadString(std::string& out) const;

    int GetType() const { return descriptor.GetCode(); }

    CObjType descriptor;
    std::uint32_t flags = 0;
    std::uint32_t value = 0;
    std::int32_t page = 0;
    std::int32_t index = 0;

private:
    static bool IsPlainWord(int code) { return code == typecode::kInt || code == typecode::kEnum; }
    bool ConvertedBool() const;
    std::int32_t ConvertedInt() const;
    float ConvertedFloat() const;
    // The code an optional or a generic reference is read as; -1 for a null optional.
    int EffectiveCode() const;
    bool ReadWord(int valueCode, int refCode, std::int32_t& out) const;
    std::int32_t* SlotPointer() const;
};

}  // namespace ryn3vm
