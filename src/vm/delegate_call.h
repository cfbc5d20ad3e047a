// The value-stack operations of the delegate call: default results, the current
// result's words, and the argument words that every entry receives a copy of.
#pragma once

#include <cstdint>

#include "vm/program_image.h"

namespace memory {
class CFastIntVector;
}

namespace ryn3vm {

class CObjType;
class CPageTable;

// A delegate's result lies on the stack in at most this many words.
inline constexpr int kMaxReturnWords = 3;

// Pushes the words of a fresh value of the type; `auxiliary` is the struct number of a
// struct. False for a type without a fresh value or a page that could not be made.
bool PushDefaultValue(CPageTable& table, memory::CFastIntVector& stack, const CObjType& type, int auxiliary);
// The none value: -1 for each page word, 0 for each value word, an empty optional.
void PushNoneValue(memory::CFastIntVector& stack, const CObjType& type);
// Between the stack and the buffer in stack order (buffer[0] deepest); false for more
// than kMaxReturnWords words or too few on the stack.
bool PopReturnWords(memory::CFastIntVector& stack, const CObjType& type, std::int32_t* buffer);
bool PushReturnWords(memory::CFastIntVector& stack, const CObjType& type, const std::int32_t* buffer);
// Releases the page a result holds; false when a release fails or the type is unknown.
bool ReleaseReturnWords(CPageTable& table, const CObjType& type, const std::int32_t* words);
// The argument words in stack order, `count` of them, described one per word by the
// delegate type. Copy gives every page-holding word a copy of its page.
bool CopyDelegateArguments(CPageTable& table, std::int32_t* destination, const std::int32_t* source,
                           int count, const FunctionDesc& delegate);
bool ReleaseDelegateArguments(CPageTable& table, const std::int32_t* words, int count,
                              const FunctionDesc& delegate);

// A delegate whose every argument word is a plain value (int, float, bool, enum) and
// whose result is one such word or void: copying its arguments is copying words, and
// its results hold nothing to release. Answers the argument and result word counts.
inline bool HasWordShape(const FunctionDesc* delegate, int& argumentWords, int& resultWords)
{
    if (delegate == nullptr) {
        return false;
    }
    const auto plain = [](int code) { return IsScalarType(code); };
    const int result = delegate->returnType.GetCode();
    const std::uint32_t count = delegate->argumentSlotCount;
    if ((result != typecode::kVoid && !plain(result)) || count > delegate->variables.size()) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!plain(delegate->variables[i].type.GetCode())) {
            return false;
        }
    }
    argumentWords = static_cast<int>(count);
    resultWords = result == typecode::kVoid ? 0 : 1;
    return true;
}

}  // namespace ryn3vm
