/*
 * Keeps the writing and reading sides of a save agreed on the code an optional is saved under, the
 * slot that marks it null and the byte order of words. The notice helpers hand back the notice's
 * result, so a failing caller can return the call directly.
 */
#include "vmlib/state/global_save_format.h"

#include <cstring>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"

namespace ryn3vm::globalsave {

// The type an optional wraps, through every further optional layer.
const CObjType& Unwrapped(const CObjType& type)
{
    const CObjType* inner = &type;
    while (IsOptionalType(inner->GetCode()) && inner->GetElementType() != nullptr) {
        inner = inner->GetElementType();
    }
    return *inner;
}

// The code a value of this declared type is saved under.
int SavedCode(const CObjType& type)
{
    // An optional takes the code of the value it wraps; a wrapped generic reference takes the
    // reference code of its target instead, or -1 when it has no target.
    if (type.GetCode() != typecode::kOptional) {
        return type.GetCode();
    }
    const CObjType& inner = Unwrapped(type);
    if (inner.GetCode() == typecode::kGenericRef) {
        const CObjType* target = inner.GetElementType();
        return target != nullptr ? GetRefTypeCodeOf(target->GetCode()) : -1;
    }
    return inner.GetCode();
}

bool IsNullOptional(const CObjType& type, const std::int32_t* slots)
{
    // The last slot of an optional is its null flag, so the type must have at least one slot.
    return slots[type.GetSlotCount() - 1] > 0;
}

// The slots of variable `index` of a row, when the whole variable lies inside the page.
std::int32_t* VariableSlots(CPage& page, int index, const CObjType& type)
{
    // A type that reports no slots is still checked as one slot wide.
    const int width = type.GetSlotCount() < 1 ? 1 : type.GetSlotCount();
    if (index < 0 || index + width > page.GetSlotCount()) {
        return nullptr;
    }
    return page.GetSlots() + index;
}

void PutInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value)
{
    // The buffer must already hold four bytes at this position, since nothing here grows it. 1000
    // is stored as E8 03 00 00.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    std::memcpy(bytes.data() + at, le, 4);
}

std::int32_t GetInt(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool ShowKeyError(const std::string& fileName)
{
    return usernotice::Error(common::Format(
        "セーブファイル【 %s 】の読み込みに失敗しました\nキーが違います"_sj, fileName.c_str()));
}

bool ShowReadError(const std::string& fileName)
{
    return usernotice::Error(common::Format(
        "セーブファイル【 %s 】の読み込みに失敗しました\nファイルが存在しないか解析に失敗しました"_sj,
        fileName.c_str()));
}

CGlobalPage* FindGlobalPage(CPageTable& table)
{
    return table.GetGlobalPage(table.GetGlobalPageNumber());
}

}  // namespace ryn3vm::globalsave
