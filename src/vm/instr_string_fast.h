// The string instructions as the fast path runs them, on the words it keeps in its
// own locals. Each answers false, having changed nothing, whenever the general
// handler could report, or a release could finalise more than a string page; the
// general loop then runs that instruction. Otherwise each leaves the pages, their
// numbers and the recycle stacks exactly as the general handlers would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vm/opcodes.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/string_page.h"
#include "vm/value_text.h"

namespace ryn3vm::faststring {

// Unsigned bytes over the shorter length; when they agree the shorter text is smaller.
// Only the sign of the answer means anything. Short texts, what programs compare most,
// go byte by byte: the library call costs more than their few bytes.
inline int CompareTexts(std::string_view left, std::string_view right)
{
    constexpr std::size_t kShortCompare = 16;
    const std::size_t shorter = std::min(left.size(), right.size());
    if (shorter <= kShortCompare) {
        for (std::size_t i = 0; i < shorter; ++i) {
            const auto a = static_cast<unsigned char>(left[i]);
            const auto b = static_cast<unsigned char>(right[i]);
            if (a != b) {
                return a < b ? -1 : 1;
            }
        }
    } else if (const int bytes = std::memcmp(left.data(), right.data(), shorter); bytes != 0) {
        return bytes;
    }
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

inline std::string_view View(CStringPage& page)
{
    return std::string_view(page.GetText(), static_cast<std::size_t>(page.GetLength()));
}

// For a string comparison opcode, bit (order + 1) says whether order -1, 0 or 1
// makes it true; 0 for any other opcode.
inline unsigned RelationMask(unsigned opcode)
{
    switch (opcode) {
        case static_cast<unsigned>(Opcode::StringLess):
            return 0b001;
        case static_cast<unsigned>(Opcode::StringLessEqual):
            return 0b011;
        case static_cast<unsigned>(Opcode::StringEqualTo):
            return 0b010;
        case static_cast<unsigned>(Opcode::StringNotEqualTo):
            return 0b101;
        case static_cast<unsigned>(Opcode::StringGreaterEqual):
            return 0b110;
        case static_cast<unsigned>(Opcode::StringGreater):
            return 0b100;
        default:
            return 0;
    }
}

inline std::int32_t Relation(unsigned mask, int order)
{
    const int sign = order < 0 ? 0 : (order == 0 ? 1 : 2);
    return static_cast<std::int32_t>((mask >> sign) & 1u);
}

// A string page an instruction consumes: releasing it runs nothing.
inline CStringPage* Consumable(CPageTable& table, std::int32_t n)
{
    CStringPage* page = table.GetStringPage(n);
    return page != nullptr && (page->GetRefCount() != 1 || !page->IsFinalizing()) ? page : nullptr;
}

// NewString: the new page, or -1.
[[gnu::always_inline]] inline std::int32_t New(CPageTable& table, const CProgramImage& program,
                                               std::int32_t number)
{
    if (static_cast<unsigned>(number) >= static_cast<unsigned>(program.GetStringCount())) {
        return -1;
    }
    return table.CreateStringPage(program.GetString(number));
}

// PageCopy of a string page: the copy, or -1.
[[gnu::always_inline]] inline std::int32_t Copy(CPageTable& table, std::int32_t n)
{
    CStringPage* source = table.GetStringPage(n);
    return source != nullptr ? table.CreateStringPage(View(*source)) : -1;
}

// "StringAssign, PageDec": the variable's text becomes the source's, and the source
// is released.
[[gnu::always_inline]] inline bool AssignAndDrop(CPageTable& table, std::int32_t page, std::int32_t index,
                                                 std::int32_t source)
{
    std::int32_t* slot = table.FindSlot(page, index);
    if (slot == nullptr) {
        return false;
    }
    CStringPage* from = Consumable(table, source);
    CStringPage* to = table.GetStringPage(*slot);
    if (from == nullptr || to == nullptr) {
        return false;
    }
    if (to != from && !to->TrySetText(from->GetText(), from->GetLength())) {
        return false;
    }
    return table.ReleaseWithoutFinalizing(source);
}

// "StringPlusAssign, PageDec": the operand is appended to the variable's text and
// released; the copy of the whole text that the general handler would hand to
// PageDec is never made.
[[gnu::always_inline]] inline bool AppendAndDrop(CPageTable& table, std::int32_t page, std::int32_t index,
                                                 std::int32_t operand)
{
    std::int32_t* slot = table.FindSlot(page, index);
    if (slot == nullptr) {
        return false;
    }
    CStringPage* right = Consumable(table, operand);
    CStringPage* to = table.GetStringPage(*slot);
    // A text appended to itself needs a copy first; the general handler makes it.
    if (right == nullptr || to == nullptr || to == right ||
        !to->Append(right->GetText(), static_cast<std::size_t>(right->GetLength()))) {
        return false;
    }
    return table.ReleaseWithoutFinalizing(operand);
}

// A comparison of two string pages, both released (the right one first).
[[gnu::always_inline]] inline bool Compare(CPageTable& table, std::int32_t leftNumber,
                                           std::int32_t rightNumber, int& order)
{
    CStringPage* left = Consumable(table, leftNumber);
    CStringPage* right = Consumable(table, rightNumber);
    // The same page twice needs two references to give, the second plainly.
    if (left == nullptr || right == nullptr ||
        (left == right && (left->GetRefCount() == 1 || left->IsFinalizing()))) {
        return false;
    }
    order = CompareTexts(View(*left), View(*right));
    return table.ReleaseWithoutFinalizing(rightNumber) && table.ReleaseWithoutFinalizing(leftNumber);
}

// "PageCopy, NewString, comparison": a copy of a string page against one of the
// program's texts, where both pages would be made and released at once. When they
// would come from recycled pages and numbers and go back to them, neither is made.
[[gnu::always_inline]] inline bool CompareCopyWithText(CPageTable& table, const CProgramImage& program,
                                                       std::int32_t n, std::int32_t number, int& order)
{
    CStringPage* left = table.GetStringPage(n);
    if (left == nullptr || static_cast<unsigned>(number) >= static_cast<unsigned>(program.GetStringCount()) ||
        !table.CanMakeAndDropStrings(2)) {
        return false;
    }
    order = CompareTexts(View(*left), program.GetString(number));
    return true;
}

// The string page of the variable at page and index, or null.
[[gnu::always_inline]] inline CStringPage* VariableString(CPageTable& table, std::int32_t page,
                                                          std::int32_t index)
{
    const std::int32_t* slot = table.FindSlot(page, index);
    return slot != nullptr ? table.GetStringPage(*slot) : nullptr;
}

// One of the program's texts, or false when `number` names none.
[[gnu::always_inline]] inline bool ProgramText(const CProgramImage& program, std::int32_t number,
                                               std::string_view& text)
{
    if (static_cast<unsigned>(number) >= static_cast<unsigned>(program.GetStringCount())) {
        return false;
    }
    text = program.GetString(number);
    return text.size() < static_cast<std::size_t>(INT32_MAX);
}

// "NewString, StringAssign, PageDec" (`append` false) or "NewString, StringPlusAssign,
// PageDec" (true): one of the program's texts assigned or appended to a variable. The
// text's page would be made and dropped at once; when that leaves the table as it was
// (see CPageTable::CanMakeAndDropStrings), it is not made. The variable's page is not
// the text's, which is new, so the text is always copied.
template <bool append>
[[gnu::always_inline]] inline bool PutText(CPageTable& table, const CProgramImage& program, std::int32_t page,
                                           std::int32_t index, std::int32_t number)
{
    std::string_view text;
    if (!ProgramText(program, number, text) || !table.CanMakeAndDropStrings(1)) {
        return false;
    }
    CStringPage* to = VariableString(table, page, index);
    if constexpr (append) {
        return to != nullptr && to->Append(text.data(), text.size());
    } else {
        return to != nullptr && to->TrySetText(text.data(), static_cast<int>(text.size()));
    }
}

// Formats `value` of StringModulus type `type` by `format` into `buffer`
// (kCommonIntText bytes) for the common int conversions, else into the table's
// scratch text; false for a type the fast path leaves to the general handler.
[[gnu::always_inline]] inline bool FormatModulus(CPageTable& table, std::string_view format,
                                                 std::int32_t type, std::int32_t value, char* buffer,
                                                 std::string_view& result)
{
    const bool isInt = type == 2 || type == 48;
    std::size_t length = 0;
    if (isInt && FormatCommonInt(format, value, buffer, kCommonIntText, length)) {
        result = std::string_view(buffer, length);
        return true;
    }
    std::string& text = table.ScratchText();
    text.clear();
    if (isInt) {
        AppendStringModulusIntGeneral(text, format, value);
    } else if (type == 3) {
        float f = 0.0f;
        std::memcpy(&f, &value, sizeof f);
        AppendStringModulusFloat(text, format, f);
    } else {
        return false;
    }
    result = text;
    return text.size() < static_cast<std::size_t>(INT32_MAX);
}

// "NewString, (a local's read), StringModulus, StringAssign, PageDec": `value`
// formatted by one of the program's texts into a variable. The format's page, and the
// result's that takes its place, would be made and dropped at once; neither is made
// when that leaves the table as it was.
[[gnu::always_inline]] inline bool AssignModulus(CPageTable& table, const CProgramImage& program,
                                                 std::int32_t page, std::int32_t index, std::int32_t number,
                                                 std::int32_t type, std::int32_t value)
{
    std::string_view format;
    if (!ProgramText(program, number, format) || !table.CanMakeAndDropStrings(1)) {
        return false;
    }
    CStringPage* to = VariableString(table, page, index);
    char buffer[kCommonIntText];
    std::string_view text;
    return to != nullptr && FormatModulus(table, format, type, value, buffer, text) &&
           to->TrySetText(text.data(), static_cast<int>(text.size()));
}

// StringModulus of an int (types 2 and 48) or a float (type 3) into a format page that
// the instruction consumes. Releasing the format's page and making the result's would
// give the same page object under the same number, so the format's page, held by
// nothing else, takes the result in place.
[[gnu::always_inline]] inline bool Modulus(CPageTable& table, std::int32_t type, std::int32_t format,
                                           std::int32_t value)
{
    CStringPage* page = table.GetStringPage(format);
    if (page == nullptr || page->GetRefCount() != 1 || page->IsFinalizing()) {
        return false;
    }
    char buffer[kCommonIntText];
    std::string_view text;
    return FormatModulus(table, View(*page), type, value, buffer, text) &&
           page->Refill(text.data(), static_cast<int>(text.size()));
}

}  // namespace ryn3vm::faststring
