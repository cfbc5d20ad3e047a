// The element rules of the "Array" library: the array an argument names, typed
// reads of elements, elements as values and values as elements, block copies
// and fills, and references to elements; with the library's messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/sjis_literal.h"
#include "vm/array_page.h"
#include "vm/library_table.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace vmlib::arraylib {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CArrayPage;
using ryn3vm::CCallFrame;
using ryn3vm::CPageTable;
using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;

inline constexpr auto& kAllocFailed = "配列の確保に失敗しました"_sj;
inline constexpr auto& kInsertFailed = "配列要素の挿入に失敗しました"_sj;
inline constexpr auto& kNotCopyable = "コピー出来ない型【 %d 】です"_sj;
inline constexpr auto& kReadFailed = "配列要素の取得に失敗しました\n(Page : %d, Index : %d)\n要素数 = %d"_sj;
inline constexpr auto& kNoReference = "配列要素の取得に失敗しました"_sj;
inline constexpr auto& kEmplaceAddress = "アドレス型配列は参照取得【 EmplaceBack 】を呼び出せません"_sj;
inline constexpr auto& kNoReferenceType = "参照取得出来ない型【 %d 】です"_sj;
inline constexpr auto& kBadAddress = "不正なサイズ【 %d 】のアドレス型が現れました"_sj;
inline constexpr auto& kNoValue = "型【 %d 】の値取得に失敗しました"_sj;
inline constexpr auto& kCannotSort = "配列ソート出来ない型【 %d 】です"_sj;
inline constexpr auto& kCannotSearch = "配列検索出来ない型【 %d 】です"_sj;
inline constexpr auto& kCannotCompare = "配列比較出来ない型【 %d 】です"_sj;

CPageTable* Table();

// The array page an argument names; null when it is no live array page, and
// every function then answers its empty result.
CArrayPage* ArrayAt(const CCallFrame& call, std::size_t i);

ScriptValue Void();

ScriptValue RefToArray(CArrayPage* a);

bool Live(CArrayPage& a, int i);

// An element that names a page: one by value or a one-word reference to one.
bool IsPageElement(int code);

std::int32_t ReadInt(CArrayPage& a, int i);

float ReadFloat(CArrayPage& a, int i);

std::string_view ReadText(CArrayPage& a, int i);

float FloatOfWord(std::int32_t word);

// Element i as a value handed to a method. A struct goes by reference when
// `structByReference`, so a comparator costs no copy of it.
ScriptValue ElementValue(CArrayPage& a, int i, bool structByReference);

// The value-to-element rule. A reference argument without a page stores the
// null page -1, never page 0, which is a live page of the program.
void StoreValue(CArrayPage& a, int i, const ScriptArgument& value);

std::int32_t Clamp32(std::int64_t value);

std::int32_t BlockCopy(CArrayPage& target, std::int64_t d, CArrayPage& source, std::int64_t s,
                       std::int64_t n);

std::int32_t FillRange(CArrayPage& a, std::int64_t start, std::int64_t count, const ScriptArgument& value);

ScriptValue NullReference(int code);

ScriptValue ReferenceAt(CArrayPage* a, int i);

}  // namespace vmlib::arraylib
