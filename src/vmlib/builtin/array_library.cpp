#include "vmlib/builtin/array_library.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/m_sequence_rand.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/array_page.h"
#include "vm/library_table.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace vmlib {

namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CArrayPage;
using ryn3vm::CCallFrame;
using ryn3vm::CPageTable;
using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;

constexpr auto& kAllocFailed = "配列の確保に失敗しました"_sj;
constexpr auto& kInsertFailed = "配列要素の挿入に失敗しました"_sj;
constexpr auto& kNotCopyable = "コピー出来ない型【 %d 】です"_sj;
constexpr auto& kReadFailed = "配列要素の取得に失敗しました\n(Page : %d, Index : %d)\n要素数 = %d"_sj;
constexpr auto& kNoReference = "配列要素の取得に失敗しました"_sj;
constexpr auto& kEmplaceAddress = "アドレス型配列は参照取得【 EmplaceBack 】を呼び出せません"_sj;
constexpr auto& kNoReferenceType = "参照取得出来ない型【 %d 】です"_sj;
constexpr auto& kBadAddress = "不正なサイズ【 %d 】のアドレス型が現れました"_sj;
constexpr auto& kNoValue = "型【 %d 】の値取得に失敗しました"_sj;
constexpr auto& kCannotSort = "配列ソート出来ない型【 %d 】です"_sj;
constexpr auto& kCannotSearch = "配列検索出来ない型【 %d 】です"_sj;
constexpr auto& kCannotCompare = "配列比較出来ない型【 %d 】です"_sj;

CPageTable* Table()
{
    return ryn3vm::GetCurrentPageTable();
}

// The array page an argument names; null when it is no live array page, and
// every function then answers its empty result.
CArrayPage* ArrayAt(const CCallFrame& call, std::size_t i)
{
    IVMArray* found = call.Array(i);
    CPageTable* table = Table();
    return found != nullptr && table != nullptr ? table->GetArrayPage(found->GetPageNumber()) : nullptr;
}

ScriptValue Void()
{
    return ScriptValue::MakeTyped(typecode::kVoid);
}

ScriptValue RefToArray(CArrayPage* a)
{
    return a != nullptr ? ScriptValue::MakeRef(a->GetPageNumber(), -1, typecode::kArray) : ScriptValue();
}

bool Live(CArrayPage& a, int i)
{
    return i >= 0 && i < a.GetCount();
}

// An element that names a page: one by value or a one-word reference to one.
bool IsPageElement(int code)
{
    return ryn3vm::IsPageValueType(code) || ryn3vm::IsPageReferenceType(code);
}

// The referred type of an address element and its slot count (1, 2 or -1).
const ryn3vm::CObjType* ReferredType(CArrayPage& a)
{
    return a.GetElementTypeRef().GetElementType();
}

int AddressWidth(CArrayPage& a)
{
    const ryn3vm::CObjType* referred = ReferredType(a);
    if (referred == nullptr) {
        return -1;
    }
    switch (referred->GetCode()) {
        case typecode::kString:
        case typecode::kStruct:
        case typecode::kDelegate:
        case typecode::kArray:
            return 1;
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
        case typecode::kGenericRef:
        case typecode::kOptional:
        case typecode::kEnum:
        case typecode::kGenericRefStruct:
            return 2;
        default:
            return -1;
    }
}

// The innermost non-optional type of an optional element.
const ryn3vm::CObjType* OptionalInner(CArrayPage& a)
{
    const ryn3vm::CObjType* inner = &a.GetElementTypeRef();
    while (inner != nullptr && inner->GetCode() == typecode::kOptional) {
        inner = inner->GetElementType();
    }
    return inner;
}

// ---- typed element readers -------------------------------------------------

void ReadFailed(CArrayPage& a, int i)
{
    usernotice::Error(common::Format(kReadFailed, a.GetPageNumber(), i, a.GetCount()));
}

std::int32_t ReadInt(CArrayPage& a, int i)
{
    const std::int32_t* slot = a.GetIntPointer(i);
    if (slot == nullptr) {
        ReadFailed(a, i);
        return 0;
    }
    return *slot;
}

float ReadFloat(CArrayPage& a, int i)
{
    const float* slot = a.GetFloatPointer(i);
    if (slot == nullptr) {
        ReadFailed(a, i);
        return 0.0f;
    }
    return *slot;
}

std::string_view ReadText(CArrayPage& a, int i)
{
    IString* text = a.GetString(i);
    if (text == nullptr) {
        ReadFailed(a, i);
        return {};
    }
    return text->GetText();
}

// ---- element and value rules -----------------------------------------------

float FloatOfWord(std::int32_t word)
{
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

ScriptValue ScalarValue(int code, const std::int32_t* slots)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
            return ScriptValue::MakeInt(slots[0]);
        case typecode::kFloat:
            return ScriptValue::MakeFloat(FloatOfWord(slots[0]));
        case typecode::kBool:
            return ScriptValue::MakeBool(slots[0] != 0);
        default:
            return ScriptValue();
    }
}

// Element i as a value handed to a method. A struct goes by reference when
// `structByReference`, so a comparator costs no copy of it.
ScriptValue ElementValue(CArrayPage& a, int i, bool structByReference)
{
    CPageTable* table = Table();
    const std::int32_t* s = a.GetElementPointer(i);
    const int code = a.GetElementType();
    if (s == nullptr || table == nullptr) {
        return ScriptValue();
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
        case typecode::kFloat:
        case typecode::kBool:
            return ScalarValue(code, s);
        case typecode::kString: {
            ryn3vm::CStringPage* text = table->GetStringPage(s[0]);
            return ScriptValue::MakeString(text != nullptr ? text->GetText() : "");
        }
        case typecode::kStruct:
            return structByReference ? ScriptValue::MakeRefStruct(s[0]) : ScriptValue::MakeStructCopy(s[0]);
        case typecode::kDelegate:
            return ScriptValue::MakeDelegateCopy(s[0]);
        case typecode::kArray:
            return ScriptValue::MakeArrayCopy(s[0]);
        case typecode::kRefInt:
        case typecode::kRefEnum:
            return ScriptValue::MakeRefInt(s[0], s[1]);
        case typecode::kRefFloat:
            return ScriptValue::MakeRefFloat(s[0], s[1]);
        case typecode::kRefBool:
            return ScriptValue::MakeRefBool(s[0], s[1]);
        case typecode::kRefOptional:
            return ScriptValue::MakeRefOptional(s[0], s[1]);
        case typecode::kRefStructValue:
            return ScriptValue::MakeRefNamed(s[0], s[1]);
        case typecode::kRefString:
            return ScriptValue::MakeRefString(s[0]);
        case typecode::kRefStruct:
            return ScriptValue::MakeRefStruct(s[0]);
        case typecode::kRefDelegate:
            return ScriptValue::MakeRefDelegate(s[0]);
        case typecode::kRefArray:
            return ScriptValue::MakeRefArray(s[0]);
        case typecode::kGenericRef: {
            const int width = AddressWidth(a);
            if (width != 1 && width != 2) {
                usernotice::Error(common::Format(kBadAddress, width));
                return ScriptValue();
            }
            return ScriptValue::MakeRef(s[0], width == 1 ? -1 : s[1], ReferredType(a)->GetCode());
        }
        case typecode::kOptional: {
            const int width = a.GetSlotsPerElement();
            ScriptValue value = ScriptValue::MakeTyped(typecode::kOptional);
            const std::int32_t marker = s[width - 1];
            if (marker != 0) {
                value.value = static_cast<std::uint32_t>(marker);
                value.index = width - 1;
                return value;
            }
            const ryn3vm::CObjType* inner = OptionalInner(a);
            if (inner != nullptr && ryn3vm::IsScalarType(inner->GetCode())) {
                value.chained = ScriptValue::MakeChained(ScalarValue(inner->GetCode(), s));
            } else if (inner != nullptr && inner->GetCode() == typecode::kString) {
                ryn3vm::CStringPage* text = table->GetStringPage(s[0]);
                value.chained =
                    ScriptValue::MakeChained(ScriptValue::MakeString(text != nullptr ? text->GetText() : ""));
            }
            return value;
        }
        default:
            usernotice::Error(common::Format(kNoValue, code));
            return ScriptValue();
    }
}

std::int32_t PageOf(const ScriptArgument& value, std::int32_t none)
{
    std::int32_t page = none;
    return value.GetPageNumber(page) ? page : none;
}

std::int32_t IndexOf(const ScriptArgument& value)
{
    std::int32_t index = 0;
    return value.GetIndex(index) ? index : 0;
}

void StoreScalar(std::int32_t* slots, int code, const ScriptArgument& value)
{
    if (code == typecode::kFloat) {
        const float f = value.GetFloat();
        std::memcpy(slots, &f, sizeof f);
    } else {
        slots[0] = value.GetInt();
    }
}

// The value-to-element rule. A reference argument without a page stores the
// null page -1, never page 0, which is a live page of the program.
void StoreValue(CArrayPage& a, int i, const ScriptArgument& value)
{
    const int code = a.GetElementType();
    std::int32_t* s = a.GetElementPointer(i);
    if (s == nullptr) {
        return;
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
        case typecode::kEnum:
            StoreScalar(s, code, value);
            return;
        case typecode::kString:
            a.SetString(i, value.GetString().c_str());
            return;
        case typecode::kStruct: {
            CPageTable* table = Table();
            IVMStruct* source = table != nullptr ? table->GetStructPage(PageOf(value, -1)) : nullptr;
            IVMStruct* target = a.GetStruct(i);
            if (source != nullptr && target != nullptr && source != target) {
                target->Assign(source);
            }
            return;
        }
        case typecode::kRefString:
        case typecode::kRefStruct:
        case typecode::kRefDelegate:
        case typecode::kRefArray:
            a.SetPage(i, PageOf(value, -1));
            return;
        case typecode::kGenericRef:
            a.SetPage(i, PageOf(value, -1));
            if (AddressWidth(a) == 2) {
                a.SetIndex(i, IndexOf(value));
            }
            return;
        case typecode::kOptional: {
            const std::int32_t marker = value.GetType() == typecode::kOptional ? value.page : 0;
            a.SetNullLevel(i, marker);
            const ryn3vm::CObjType* inner = OptionalInner(a);
            std::int32_t* slots = a.GetElementPointer(i);
            if (marker == 0 && inner != nullptr && slots != nullptr) {
                if (ryn3vm::IsScalarType(inner->GetCode())) {
                    StoreScalar(slots, inner->GetCode(), value);
                } else if (inner->GetCode() == typecode::kString && Table() != nullptr) {
                    ryn3vm::CStringPage* text = Table()->GetStringPage(slots[0]);
                    if (text != nullptr) {
                        text->SetText(value.GetString().c_str());
                    }
                }
            }
            return;
        }
        default:
            if (ryn3vm::IsIndexedReferenceType(code)) {
                a.SetPage(i, PageOf(value, -1));
                a.SetIndex(i, IndexOf(value));
                return;
            }
            usernotice::Error(common::Format(kNotCopyable, code));
            return;
    }
}

// The element-to-element rule of the block copies.
void CopyElement(CArrayPage& target, int d, CArrayPage& source, int s)
{
    const int code = target.GetElementType();
    switch (code) {
        case typecode::kInt:
        case typecode::kBool:
        case typecode::kEnum:
            target.SetInt(d, ReadInt(source, s));
            return;
        case typecode::kFloat:
            target.SetFloat(d, ReadFloat(source, s));
            return;
        case typecode::kString:
            target.SetString(d, std::string(ReadText(source, s)).c_str());
            return;
        case typecode::kStruct: {
            IVMStruct* from = source.GetStruct(s);
            IVMStruct* to = target.GetStruct(d);
            if (from != nullptr && to != nullptr && from != to) {
                to->Assign(from);
            }
            return;
        }
        case typecode::kRefString:
        case typecode::kRefStruct:
        case typecode::kRefDelegate:
        case typecode::kRefArray:
            target.SetPage(d, source.GetPage(s));
            return;
        case typecode::kGenericRef:
            target.SetPage(d, source.GetPage(s));
            if (AddressWidth(target) == 2) {
                target.SetIndex(d, source.GetIndex(s));
            }
            return;
        case typecode::kOptional: {
            const int marker = source.GetNullLevel(s);
            target.SetNullLevel(d, marker);
            const ryn3vm::CObjType* inner = OptionalInner(target);
            std::int32_t* to = target.GetElementPointer(d);
            const std::int32_t* from = source.GetElementPointer(s);
            if (marker == 0 && inner != nullptr && ryn3vm::IsScalarType(inner->GetCode()) && to != nullptr &&
                from != nullptr && source.GetElementTypeRef() == target.GetElementTypeRef()) {
                to[0] = from[0];
            }
            return;
        }
        default:
            if (ryn3vm::IsIndexedReferenceType(code)) {
                target.SetPage(d, source.GetPage(s));
                target.SetIndex(d, source.GetIndex(s));
                return;
            }
            usernotice::Error(common::Format(kNotCopyable, code));
            return;
    }
}

std::int32_t Clamp32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int32_t BlockCopy(CArrayPage& target, std::int64_t d, CArrayPage& source, std::int64_t s, std::int64_t n)
{
    while (s < 0 || d < 0) {
        if (s < 0) {
            d -= s;
            n += s;
            s = 0;
        }
        if (d < 0) {
            s -= d;
            n += d;
            d = 0;
        }
    }
    if (s + n > source.GetCount()) {
        n = source.GetCount() - s;
    }
    if (d + n > target.GetCount()) {
        n = target.GetCount() - d;
    }
    if (n <= 0) {
        return Clamp32(n);
    }
    const int from = static_cast<int>(s);
    const int to = static_cast<int>(d);
    const int count = static_cast<int>(n);
    if (&target == &source && s < d && d < s + n) {
        for (int k = count - 1; k >= 0; --k) {
            CopyElement(target, to + k, source, from + k);
        }
    } else {
        for (int k = 0; k < count; ++k) {
            CopyElement(target, to + k, source, from + k);
        }
    }
    return count;
}

std::int32_t FillRange(CArrayPage& a, std::int64_t start, std::int64_t count, const ScriptArgument& value)
{
    if (start < 0) {
        count += start;
        start = 0;
    }
    if (start + count > a.GetCount()) {
        count = a.GetCount() - start;
    }
    for (std::int64_t k = 0; k < count; ++k) {
        StoreValue(a, static_cast<int>(start + k), value);
    }
    return Clamp32(count);
}

ScriptValue NullReference(int code)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kRefInt:
        case typecode::kEnum:
        case typecode::kRefEnum:
            return ScriptValue::MakeRefInt(-1, 0);
        case typecode::kFloat:
        case typecode::kRefFloat:
            return ScriptValue::MakeRefFloat(-1, 0);
        case typecode::kString:
        case typecode::kRefString:
            return ScriptValue::MakeRefString(-1);
        case typecode::kStruct:
        case typecode::kRefStruct:
            return ScriptValue::MakeRefStruct(-1);
        case typecode::kBool:
        case typecode::kRefBool:
            return ScriptValue::MakeRefBool(-1, 0);
        case typecode::kDelegate:
        case typecode::kRefDelegate:
            return ScriptValue::MakeRefDelegate(-1);
        case typecode::kArray:
        case typecode::kRefArray:
            return ScriptValue::MakeRefArray(-1);
        case typecode::kOptional:
        case typecode::kRefOptional:
            return ScriptValue::MakeRefOptional(-1, 0);
        case typecode::kRefStructValue:
            return ScriptValue::MakeRefNamed(-1, 0);
        default:
            return ScriptValue();
    }
}

ScriptValue ReferenceAt(CArrayPage* a, int i)
{
    if (a == nullptr) {
        return ScriptValue();
    }
    const int code = a->GetElementType();
    const int own = a->GetPageNumber();
    if (code == typecode::kGenericRef) {
        usernotice::Error(kNoReference);
        return ScriptValue();
    }
    const std::int32_t* s = a->GetElementPointer(i);
    if (s == nullptr) {
        ScriptValue none = NullReference(code);
        if (none.GetType() == typecode::kNone) {
            usernotice::Error(kNoReference);
        }
        return none;
    }
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
            return ScriptValue::MakeRefInt(own, i);
        case typecode::kFloat:
            return ScriptValue::MakeRefFloat(own, i);
        case typecode::kBool:
            return ScriptValue::MakeRefBool(own, i);
        case typecode::kOptional:
            return ScriptValue::MakeRefOptional(own, i * a->GetSlotsPerElement());
        case typecode::kString:
        case typecode::kRefString:
            return ScriptValue::MakeRefString(s[0]);
        case typecode::kStruct:
        case typecode::kRefStruct:
            return ScriptValue::MakeRefStruct(s[0]);
        case typecode::kDelegate:
        case typecode::kRefDelegate:
            return ScriptValue::MakeRefDelegate(s[0]);
        case typecode::kArray:
        case typecode::kRefArray:
            return ScriptValue::MakeRefArray(s[0]);
        case typecode::kRefInt:
        case typecode::kRefEnum:
            return ScriptValue::MakeRefInt(s[0], s[1]);
        case typecode::kRefFloat:
            return ScriptValue::MakeRefFloat(s[0], s[1]);
        case typecode::kRefBool:
            return ScriptValue::MakeRefBool(s[0], s[1]);
        case typecode::kRefOptional:
            return ScriptValue::MakeRefOptional(s[0], s[1]);
        case typecode::kRefStructValue:
            return ScriptValue::MakeRefNamed(s[0], s[1]);
        default:
            usernotice::Error(kNoReference);
            return ScriptValue();
    }
}

// ---- tests by element type ---------------------------------------------------

enum class EKey { Int, Bool, Float, Text, None };

EKey KeyOf(int code)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
            return EKey::Int;
        case typecode::kBool:
            return EKey::Bool;
        case typecode::kFloat:
            return EKey::Float;
        case typecode::kString:
            return EKey::Text;
        default:
            return EKey::None;
    }
}

// Made once per call from argument 0's element type; an unsupported type shows
// its message when made and then answers never, or 0.
class CByType {
public:
    CByType(CArrayPage& a, const char* unsupported) : m_a(a), m_key(KeyOf(a.GetElementType()))
    {
        if (m_key == EKey::None) {
            usernotice::Error(common::Format(unsupported, a.GetElementType()));
        }
    }

    EKey Key() const { return m_key; }

    void SetValue(const ScriptArgument& value)
    {
        switch (m_key) {
            case EKey::Int:
                m_int = value.GetInt();
                break;
            case EKey::Bool:
                m_int = value.GetInt();
                m_bool = value.GetBool();
                break;
            case EKey::Float:
                m_float = value.GetFloat();
                break;
            case EKey::Text:
                m_text = value.GetString();
                break;
            case EKey::None:
                break;
        }
    }

    bool Before(int i, int j)
    {
        switch (m_key) {
            case EKey::Int:
            case EKey::Bool:
                return ReadInt(m_a, i) < ReadInt(m_a, j);
            case EKey::Float:
                return ReadFloat(m_a, i) < ReadFloat(m_a, j);
            case EKey::Text:
                return ReadText(m_a, i) < ReadText(m_a, j);
            case EKey::None:
                break;
        }
        return false;
    }

    bool EqualsValue(int i)
    {
        switch (m_key) {
            case EKey::Int:
                return ReadInt(m_a, i) == m_int;
            case EKey::Bool:
                return (ReadInt(m_a, i) != 0) == m_bool;
            case EKey::Float:
                return ReadFloat(m_a, i) == m_float;
            case EKey::Text:
                return ReadText(m_a, i) == m_text;
            case EKey::None:
                break;
        }
        return false;
    }

    int ThreeWay(int i)
    {
        switch (m_key) {
            case EKey::Int:
            case EKey::Bool: {
                const auto difference = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(ReadInt(m_a, i)) - static_cast<std::uint32_t>(m_int));
                return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
            }
            case EKey::Float: {
                const float element = ReadFloat(m_a, i);
                return element < m_float ? -1 : (element > m_float ? 1 : 0);
            }
            case EKey::Text: {
                const int order = ReadText(m_a, i).compare(m_text);
                return order < 0 ? -1 : (order > 0 ? 1 : 0);
            }
            case EKey::None:
                break;
        }
        return 0;
    }

    // Element i of this array against element j of another.
    bool EqualsElement(int i, CArrayPage& other, int j)
    {
        switch (m_key) {
            case EKey::Int:
                return ReadInt(m_a, i) == ReadInt(other, j);
            case EKey::Bool:
                return (ReadInt(m_a, i) != 0) == (ReadInt(other, j) != 0);
            case EKey::Float:
                return ReadFloat(m_a, i) == ReadFloat(other, j);
            case EKey::Text:
                return ReadText(m_a, i) == ReadText(other, j);
            case EKey::None:
                break;
        }
        return false;
    }

private:
    CArrayPage& m_a;
    EKey m_key;
    std::int32_t m_int = 0;
    bool m_bool = false;
    float m_float = 0.0f;
    std::string m_text;
};

// ---- tests from a method -------------------------------------------------------

// Calls the program's method with elements of arrays; an element that is gone
// (the method changed the array) stops the test and answers false or 0.
class CMethodTest {
public:
    explicit CMethodTest(const ScriptArgument* method) : m_method(method) {}

    bool Stopped() const { return m_stopped; }
    void Stop() { m_stopped = true; }

    // The argument list is kept between calls so a sort allocates it once; its
    // values are destroyed after every call.
    ScriptArgument Call(std::initializer_list<std::pair<CArrayPage*, int>> elements)
    {
        m_arguments.clear();
        for (const auto& [array, i] : elements) {
            if (m_stopped || !Live(*array, i)) {
                m_stopped = true;
                m_arguments.clear();
                return ScriptArgument();
            }
            m_arguments.push_back(ElementValue(*array, i, true));
        }
        ScriptArgument result = m_method != nullptr ? m_method->InvokeMethod(m_arguments) : ScriptArgument();
        m_arguments.clear();
        return result;
    }

    bool Accepts(CArrayPage& a, int i) { return Call({{&a, i}}).GetBool(); }
    bool Before(CArrayPage& a, int i, int j) { return Call({{&a, i}, {&a, j}}).GetBool(); }
    int ThreeWay(CArrayPage& a, int i) { return Call({{&a, i}}).GetInt(); }
    bool Pair(CArrayPage& a, CArrayPage& b, int i) { return Call({{&a, i}, {&b, i}}).GetBool(); }

private:
    const ScriptArgument* m_method;
    bool m_stopped = false;
    std::vector<ScriptValue> m_arguments;
};

// ---- scans and sorts ----------------------------------------------------------------

// The size is read once; an index past the current size ends the scan.
template <class Test>
int FindFirst(CArrayPage& a, std::int64_t start, std::int64_t end, Test&& test)
{
    const std::int64_t size = a.GetCount();
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i < std::min(end, size); ++i) {
        if (!Live(a, static_cast<int>(i))) {
            return -1;
        }
        if (test(static_cast<int>(i))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <class Test>
int FindLast(CArrayPage& a, std::int64_t low, std::int64_t from, Test&& test)
{
    const std::int64_t size = a.GetCount();
    for (std::int64_t i = from >= size ? size - 1 : from; i >= std::max<std::int64_t>(low, 0); --i) {
        if (!Live(a, static_cast<int>(i))) {
            return -1;
        }
        if (test(static_cast<int>(i))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

constexpr std::int64_t kWhole = INT64_MAX;

template <class ThreeWay>
int LowerBound(int size, ThreeWay&& compare)
{
    int lo = 0;
    int hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(mid) < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

template <class ThreeWay>
int UpperBound(int size, ThreeWay&& compare)
{
    int lo = 0;
    int hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(mid) > 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

template <class ThreeWay>
int BinarySearch(int size, ThreeWay&& compare)
{
    int lo = 0;
    int hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int order = compare(mid);
        if (order == 0) {
            return mid;
        }
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return -1;
}

template <class Before, class Swap, class Stopped>
void InsertionSort(int n, Before&& before, Swap&& swap, Stopped&& stopped)
{
    for (int i = 1; i < n; ++i) {
        for (int j = i; j >= 1 && before(j, j - 1); --j) {
            if (stopped()) {
                return;
            }
            swap(j - 1, j);
        }
        if (stopped()) {
            return;
        }
    }
}

// The partitioning quicksort, lower part first. With a strict ordering a scan
// always stops at the pivot, so one that would pass hi-1 or lo proves the test
// is none (it holds for equal elements, or changes its answers): the sort ends
// there, inside the array, rather than run off it or take quadratic calls. A
// strict ordering gets the documented arrangement and calls. Pending upper parts
// wait on a list instead of the stack.
template <class Before, class Swap, class Stopped>
void QuickSort(int size, Before&& before, Swap&& swap, Stopped&& stopped)
{
    std::vector<std::pair<int, int>> pending;
    pending.emplace_back(0, size);
    while (!pending.empty()) {
        auto [lo, hi] = pending.back();
        pending.pop_back();
        while (hi - lo > 1) {
            int i = lo;
            int j = hi - 1;
            int p = lo + (hi - lo) / 2;
            for (;;) {
                while (before(i, p)) {
                    if (i == hi - 1) {
                        return;
                    }
                    ++i;
                }
                while (before(p, j)) {
                    if (j == lo) {
                        return;
                    }
                    --j;
                }
                if (stopped()) {
                    return;
                }
                if (i >= j) {
                    break;
                }
                swap(i, j);
                if (p == i) {
                    p = j;
                } else if (p == j) {
                    p = i;
                }
                ++i;
                --j;
                if (i > j) {
                    break;
                }
            }
            // Only a test that is no strict ordering leaves element lo where it
            // was with nothing to its left; step past it so every round shrinks.
            if (i <= lo) {
                i = lo + 1;
            }
            pending.emplace_back(i, hi);
            hi = i;
        }
    }
}

bool HasNaN(const std::vector<std::int32_t>& words)
{
    return std::any_of(words.begin(), words.end(), [](std::int32_t w) { return std::isnan(FloatOfWord(w)); });
}

// The page's slots of a one-slot element type, read out and written back after a
// sort that works on them directly (no program runs meanwhile).
std::vector<std::int32_t> SlotsOf(CArrayPage& a)
{
    const int n = a.GetCount();
    const std::int32_t* first = a.GetElementPointer(0);
    return first != nullptr ? std::vector<std::int32_t>(first, first + n) : std::vector<std::int32_t>();
}

void PutSlots(CArrayPage& a, const std::vector<std::int32_t>& words)
{
    std::int32_t* first = a.GetElementPointer(0);
    if (first != nullptr && static_cast<int>(words.size()) == a.GetCount()) {
        std::copy(words.begin(), words.end(), first);
    }
}

std::vector<std::string_view> TextsOf(const std::vector<std::int32_t>& pages)
{
    std::vector<std::string_view> texts;
    texts.reserve(pages.size());
    for (std::int32_t page : pages) {
        ryn3vm::CStringPage* text = Table() != nullptr ? Table()->GetStringPage(page) : nullptr;
        texts.emplace_back(text != nullptr ? text->GetText() : "");
    }
    return texts;
}

// Sorts keyed words stably and carries the page words along.
template <class Key>
void StableByKey(std::vector<std::int32_t>& words, const std::vector<Key>& keys, bool descending)
{
    std::vector<int> order(words.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = static_cast<int>(k);
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return keys[x] < keys[y]; });
    if (descending) {
        std::reverse(order.begin(), order.end());
    }
    std::vector<std::int32_t> sorted(words.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        sorted[k] = words[static_cast<std::size_t>(order[k])];
    }
    words.swap(sorted);
}

// The insertion sorts by type: on the slots directly wherever the ordering is a
// strict weak ordering, which gives the same arrangement; floats holding NaN and
// unsupported types take the steps as written. `descending` is function 32,
// whose reversed test leaves equal elements in the reverse of their order.
void InsertionSortByType(CArrayPage& a, bool descending)
{
    const int n = a.GetCount();
    if (n < 2) {
        return;
    }
    CByType test(a, kCannotSort);
    std::vector<std::int32_t> words = test.Key() != EKey::None ? SlotsOf(a) : std::vector<std::int32_t>();
    switch (test.Key()) {
        case EKey::Int:
        case EKey::Bool:
            std::stable_sort(words.begin(), words.end());
            if (descending) {
                std::reverse(words.begin(), words.end());
            }
            PutSlots(a, words);
            return;
        case EKey::Float:
            if (!HasNaN(words)) {
                std::vector<float> keys(words.size());
                std::transform(words.begin(), words.end(), keys.begin(), FloatOfWord);
                StableByKey(words, keys, descending);
                PutSlots(a, words);
                return;
            }
            break;
        case EKey::Text:
            StableByKey(words, TextsOf(words), descending);
            PutSlots(a, words);
            return;
        case EKey::None:
            break;
    }
    bool stopped = false;
    InsertionSort(
        n, [&](int i, int j) { return descending ? !test.Before(i, j) : test.Before(i, j); },
        [&](int i, int j) {
            if (!Live(a, i) || !Live(a, j)) {
                stopped = true;
                return;
            }
            a.Swap(i, j);
        },
        [&] { return stopped; });
}

void QuickSortByType(CArrayPage& a)
{
    CByType test(a, kCannotSort);
    const int n = a.GetCount();
    if (n < 2) {
        return;
    }
    std::vector<std::int32_t> words = test.Key() != EKey::None ? SlotsOf(a) : std::vector<std::int32_t>();
    const auto never = [] { return false; };
    const auto exchange = [&](int i, int j) {
        std::swap(words[static_cast<std::size_t>(i)], words[static_cast<std::size_t>(j)]);
    };
    switch (test.Key()) {
        case EKey::Int:
        case EKey::Bool:
            // Equal ints cannot be told apart, so any sort gives the arrangement.
            std::sort(words.begin(), words.end());
            PutSlots(a, words);
            return;
        case EKey::Float: {
            QuickSort(
                n,
                [&](int i, int j) {
                    return FloatOfWord(words[static_cast<std::size_t>(i)]) <
                           FloatOfWord(words[static_cast<std::size_t>(j)]);
                },
                exchange, never);
            PutSlots(a, words);
            return;
        }
        case EKey::Text: {
            std::vector<std::string_view> texts = TextsOf(words);
            QuickSort(
                n,
                [&](int i, int j) {
                    return texts[static_cast<std::size_t>(i)] < texts[static_cast<std::size_t>(j)];
                },
                [&](int i, int j) {
                    exchange(i, j);
                    std::swap(texts[static_cast<std::size_t>(i)], texts[static_cast<std::size_t>(j)]);
                },
                never);
            PutSlots(a, words);
            return;
        }
        case EKey::None:
            break;
    }
    // A test that is never true still exchanges the outer pairs of every part.
    QuickSort(
        n, [](int, int) { return false; },
        [&](int i, int j) {
            if (Live(a, i) && Live(a, j)) {
                a.Swap(i, j);
            }
        },
        never);
}

template <class Sort>
void SortByMethod(CArrayPage& a, const ScriptArgument* method, Sort&& sort)
{
    CMethodTest test(method);
    sort(
        a.GetCount(), [&](int i, int j) { return test.Before(a, i, j); },
        [&](int i, int j) {
            if (!Live(a, i) || !Live(a, j)) {
                test.Stop();
                return;
            }
            a.Swap(i, j);
        },
        [&] { return test.Stopped(); });
}

// ---- handlers of the first half: storage, elements, blocks ---------------------

ScriptValue Alloc(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    const std::int32_t n = call.Int(1);
    if (a != nullptr && !a->Alloc(n) && n > 0) {
        usernotice::Error(kAllocFailed);
    }
    return Void();
}

ScriptValue Realloc(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        a->Realloc(call.Int(1));
    }
    return Void();
}

ScriptValue ReallocFill(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        const int old = a->GetCount();
        const std::int32_t n = call.Int(1);
        a->Realloc(n);
        if (n > old && call.At(2) != nullptr) {
            FillRange(*a, old, static_cast<std::int64_t>(n) - old, *call.At(2));
        }
    }
    return Void();
}

ScriptValue AllocCopy(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    if (a == nullptr || source == nullptr) {
        return Void();
    }
    const int n = source->GetCount();
    if (a == source) {
        return Void();
    }
    if (!a->Alloc(n) && n > 0) {
        usernotice::Error(kAllocFailed);
    }
    BlockCopy(*a, 0, *source, 0, n);
    return Void();
}

ScriptValue References(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || a->GetElementType() == typecode::kArray ||
        a->GetElementType() == typecode::kRefArray) {
        return ScriptValue();
    }
    return ScriptValue::MakeArrayOfRefs(a->GetPageNumber());
}

ScriptValue Free(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        a->Free();
    }
    return Void();
}

void InsertAt(CArrayPage& a, std::int64_t index, const ScriptArgument* value)
{
    const int at = static_cast<int>(std::clamp<std::int64_t>(index, 0, a.GetCount()));
    if (!a.Insert(at)) {
        usernotice::Error(kInsertFailed);
        return;
    }
    if (value != nullptr) {
        StoreValue(a, at, *value);
    }
}

ScriptValue PushBack(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        InsertAt(*a, a->GetCount(), call.At(1));
    }
    return Void();
}

ScriptValue PopBack(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0); a != nullptr && a->GetCount() > 0) {
        a->Realloc(a->GetCount() - 1);
    }
    return Void();
}

ScriptValue EmplaceBack(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    const int n = a->GetCount();
    a->Realloc(n + 1);
    const int code = a->GetElementType();
    const std::int32_t* s = a->GetElementPointer(n);
    if (code == typecode::kGenericRef) {
        usernotice::Error(kEmplaceAddress);
        return ScriptValue::MakeRef(-1, -1, typecode::kGenericRef);
    }
    const bool known = ryn3vm::IsScalarType(code) || IsPageElement(code) ||
                       ryn3vm::IsIndexedReferenceType(code) || code == typecode::kOptional;
    if (!known) {
        usernotice::Error(common::Format(kNoReferenceType, code));
        return ScriptValue();
    }
    if (s == nullptr) {
        return NullReference(code);
    }
    if (ryn3vm::IsScalarType(code)) {
        return ScriptValue::MakeRef(a->GetPageNumber(), n, code);
    }
    if (code == typecode::kOptional) {
        return ScriptValue::MakeRef(a->GetPageNumber(), n * a->GetSlotsPerElement(), code);
    }
    if (IsPageElement(code)) {
        return ScriptValue::MakeRef(s[0], -1, code);
    }
    return ScriptValue::MakeRef(s[0], s[1], code);
}

ScriptValue Append(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    if (a == nullptr || source == nullptr) {
        return Void();
    }
    const int n = a->GetCount();
    const int m = source->GetCount();
    a->Realloc(Clamp32(static_cast<std::int64_t>(n) + m));
    BlockCopy(*a, n, *source, 0, m);
    return Void();
}

ScriptValue Insert(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        InsertAt(*a, call.Int(1), call.At(2));
    }
    return Void();
}

ScriptValue EraseCount(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    const std::int32_t i = call.Int(1);
    const std::int32_t count = call.Int(2);
    if (a == nullptr || count < 1 || !a->Erase(i)) {
        return ScriptValue::MakeBool(false);
    }
    for (std::int32_t k = 1; k < count; ++k) {
        if (!a->Erase(i)) {
            break;
        }
    }
    return ScriptValue::MakeBool(true);
}

ScriptValue Size(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ScriptValue::MakeInt(a != nullptr ? a->GetCount() : 0);
}

ScriptValue Empty(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ScriptValue::MakeBool(a != nullptr && a->GetCount() == 0);
}

ScriptValue NotEmpty(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ScriptValue::MakeBool(a != nullptr && a->GetCount() != 0);
}

ScriptValue FillAll(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(1) == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    return ScriptValue::MakeInt(FillRange(*a, 0, a->GetCount(), *call.At(1)));
}

ScriptValue Fill(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(3) == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    return ScriptValue::MakeInt(FillRange(*a, call.Int(1), call.Int(2), *call.At(3)));
}

ScriptValue CopyWhole(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    return ScriptValue::MakeInt(
        a != nullptr && source != nullptr ? BlockCopy(*a, 0, *source, 0, source->GetCount()) : 0);
}

ScriptValue CopyTo(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 2);
    return ScriptValue::MakeInt(
        a != nullptr && source != nullptr ? BlockCopy(*a, call.Int(1), *source, 0, source->GetCount()) : 0);
}

ScriptValue CopyFrom(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 1);
    return ScriptValue::MakeInt(
        a != nullptr && source != nullptr ? BlockCopy(*a, 0, *source, call.Int(2), call.Int(3)) : 0);
}

ScriptValue Copy(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* source = ArrayAt(call, 2);
    return ScriptValue::MakeInt(a != nullptr && source != nullptr
                                    ? BlockCopy(*a, call.Int(1), *source, call.Int(3), call.Int(4))
                                    : 0);
}

ScriptValue Reverse(const CCallFrame& call)
{
    if (CArrayPage* a = ArrayAt(call, 0)) {
        const int n = a->GetCount();
        for (int i = 0; i < n / 2; ++i) {
            a->Swap(i, n - 1 - i);
        }
    }
    return Void();
}

ScriptValue Shuffle(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    const std::int32_t seed = call.Int(1);
    const int n = a != nullptr ? a->GetCount() : 0;
    if (n < 2) {
        return Void();
    }
    math::CMSequenceRand generator;
    generator.Seed(seed < 0 ? thread::GetMilliseconds() : static_cast<std::uint32_t>(seed));
    for (int j = 1; j < n; ++j) {
        const std::uint32_t r = generator.NextWord() % static_cast<std::uint32_t>(j + 1);
        a->Swap(j, static_cast<int>(r));
    }
    return Void();
}

ScriptValue ReferenceAtIndex(const CCallFrame& call)
{
    return ReferenceAt(ArrayAt(call, 0), call.Int(1));
}

ScriptValue Front(const CCallFrame& call)
{
    return ReferenceAt(ArrayAt(call, 0), 0);
}

ScriptValue Back(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ReferenceAt(a, a != nullptr ? a->GetCount() - 1 : -1);
}

// ---- handlers of the second half: searching, sorting, comparing --------------

const ScriptArgument* MethodAt(const CCallFrame& call, std::size_t i)
{
    return call.At(i);
}

ScriptValue EraseFirstAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    const int i = FindFirst(*a, 0, kWhole, [&](int k) { return test.Accepts(*a, k); });
    return ScriptValue::MakeBool(i >= 0 && a->Erase(i));
}

ScriptValue EraseEach(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* other = ArrayAt(call, 1);
    if (a == nullptr || other == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    const int m = other->GetCount();
    bool erased = false;
    for (int k = 0; k < m && k < other->GetCount(); ++k) {
        CByType test(*a, kCannotSearch);
        if (test.Key() == EKey::None) {
            return ScriptValue::MakeBool(false);
        }
        const int i = FindFirst(*a, 0, kWhole, [&](int j) { return test.EqualsElement(j, *other, k); });
        if (i >= 0 && a->Erase(i)) {
            erased = true;
        }
    }
    return ScriptValue::MakeBool(erased);
}

ScriptValue EraseAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    const auto accepts = [&](int k) { return test.Accepts(*a, k); };
    int i = FindFirst(*a, 0, kWhole, accepts);
    if (i < 0) {
        return ScriptValue::MakeBool(false);
    }
    do {
        if (!a->Erase(i) || a->GetCount() == 0) {
            break;
        }
        i = FindFirst(*a, i, kWhole, accepts);
    } while (i >= 0);
    return ScriptValue::MakeBool(true);
}

ScriptValue KeepAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CMethodTest test(MethodAt(call, 1));
    const auto accepts = [&](int k) { return test.Accepts(*a, k); };
    for (int i = 0; i < a->GetCount(); ++i) {
        const int size = a->GetCount();
        int n = FindFirst(*a, i, kWhole, accepts);
        // A method that changed the array ends the filter with what is left.
        if (test.Stopped() || a->GetCount() != size) {
            break;
        }
        if (n < 0) {
            n = a->GetCount();
        }
        for (int k = i; k < n; ++k) {
            if (!a->Erase(i)) {
                break;
            }
        }
    }
    return RefToArray(a);
}

int CountAccepted(CArrayPage& a, CMethodTest& test)
{
    int n = 0;
    int i = -1;
    while (a.GetCount() > 0) {
        i = FindFirst(a, static_cast<std::int64_t>(i) + 1, kWhole, [&](int k) { return test.Accepts(a, k); });
        if (i < 0) {
            break;
        }
        ++n;
    }
    return n;
}

ScriptValue Count(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeInt(0);
    }
    CMethodTest test(MethodAt(call, 1));
    return ScriptValue::MakeInt(CountAccepted(*a, test));
}

ScriptValue All(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    const int n = CountAccepted(*a, test);
    return ScriptValue::MakeBool(n == a->GetCount());
}

ScriptValue Any(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 1));
    return ScriptValue::MakeBool(FindFirst(*a, 0, kWhole, [&](int k) { return test.Accepts(*a, k); }) >= 0);
}

ScriptValue SortByMethodInsertion(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr && a->GetCount() >= 2) {
        SortByMethod(*a, MethodAt(call, 1), [](auto&&... p) { InsertionSort(p...); });
    }
    return RefToArray(a);
}

ScriptValue SortAscending(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        InsertionSortByType(*a, false);
    }
    return RefToArray(a);
}

ScriptValue SortDescending(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        InsertionSortByType(*a, true);
    }
    return RefToArray(a);
}

ScriptValue QuickSortAscending(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        QuickSortByType(*a);
    }
    return RefToArray(a);
}

ScriptValue QuickSortMethod(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a != nullptr) {
        SortByMethod(*a, MethodAt(call, 1), [](auto&&... p) { QuickSort(p...); });
    }
    return RefToArray(a);
}

ScriptValue Equal(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* b = ArrayAt(call, 1);
    if (a == nullptr || b == nullptr || a->GetCount() != b->GetCount()) {
        return ScriptValue::MakeBool(false);
    }
    CByType test(*a, kCannotCompare);
    const int n = a->GetCount();
    for (int i = 0; i < n; ++i) {
        if (!Live(*a, i) || !Live(*b, i) || !test.EqualsElement(i, *b, i)) {
            return ScriptValue::MakeBool(false);
        }
    }
    return ScriptValue::MakeBool(true);
}

ScriptValue EqualByMethod(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    CArrayPage* b = ArrayAt(call, 1);
    if (a == nullptr || b == nullptr || a->GetCount() != b->GetCount()) {
        return ScriptValue::MakeBool(false);
    }
    CMethodTest test(MethodAt(call, 2));
    const int n = a->GetCount();
    for (int i = 0; i < n; ++i) {
        if (!test.Pair(*a, *b, i)) {
            return ScriptValue::MakeBool(false);
        }
    }
    return ScriptValue::MakeBool(true);
}

int FindValue(const CCallFrame& call, std::size_t valueAt, bool last, std::int64_t from, std::int64_t to)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(valueAt) == nullptr) {
        return -1;
    }
    CByType test(*a, kCannotSearch);
    test.SetValue(*call.At(valueAt));
    const auto equal = [&](int i) { return test.EqualsValue(i); };
    return last ? FindLast(*a, from, to, equal) : FindFirst(*a, from, to, equal);
}

ScriptValue Find(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 1, false, 0, kWhole));
}

ScriptValue FindLastValue(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 1, true, 0, kWhole));
}

ScriptValue FindIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 3, false, call.Int(1), call.Int(2)));
}

ScriptValue FindLastIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindValue(call, 3, true, call.Int(1), call.Int(2)));
}

int FindAccepted(const CCallFrame& call, std::size_t methodAt, bool last, std::int64_t from, std::int64_t to)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return -1;
    }
    CMethodTest test(MethodAt(call, methodAt));
    const auto accepts = [&](int i) { return test.Accepts(*a, i); };
    return last ? FindLast(*a, from, to, accepts) : FindFirst(*a, from, to, accepts);
}

ScriptValue FindIf(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 1, false, 0, kWhole));
}

ScriptValue FindLastIf(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 1, true, 0, kWhole));
}

ScriptValue FindIfIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 3, false, call.Int(1), call.Int(2)));
}

ScriptValue FindLastIfIn(const CCallFrame& call)
{
    return ScriptValue::MakeInt(FindAccepted(call, 3, true, call.Int(1), call.Int(2)));
}

enum class EBound { Lower, Upper, Search };

template <class ThreeWay>
int RunBound(EBound kind, int size, ThreeWay&& compare)
{
    if (size <= 0) {
        return kind == EBound::Search ? -1 : 0;
    }
    switch (kind) {
        case EBound::Lower:
            return LowerBound(size, compare);
        case EBound::Upper:
            return UpperBound(size, compare);
        case EBound::Search:
            return BinarySearch(size, compare);
    }
    return -1;
}

ScriptValue BoundByValue(const CCallFrame& call, EBound kind)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr || call.At(1) == nullptr) {
        return ScriptValue::MakeInt(kind == EBound::Search ? -1 : 0);
    }
    const int size = a->GetCount();
    if (size <= 0) {
        return ScriptValue::MakeInt(kind == EBound::Search ? -1 : 0);
    }
    CByType test(*a, kCannotSearch);
    test.SetValue(*call.At(1));
    return ScriptValue::MakeInt(
        RunBound(kind, size, [&](int i) { return Live(*a, i) ? test.ThreeWay(i) : 0; }));
}

ScriptValue BoundByMethod(const CCallFrame& call, EBound kind)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue::MakeInt(kind == EBound::Search ? -1 : 0);
    }
    CMethodTest test(MethodAt(call, 1));
    // A method that shrinks the array ends the search as a match would, inside the array.
    return ScriptValue::MakeInt(RunBound(kind, a->GetCount(), [&](int i) { return test.ThreeWay(*a, i); }));
}

ScriptValue LowerBoundValue(const CCallFrame& call)
{
    return BoundByValue(call, EBound::Lower);
}

ScriptValue LowerBoundMethod(const CCallFrame& call)
{
    return BoundByMethod(call, EBound::Lower);
}

ScriptValue UpperBoundValue(const CCallFrame& call)
{
    return BoundByValue(call, EBound::Upper);
}

ScriptValue UpperBoundMethod(const CCallFrame& call)
{
    return BoundByMethod(call, EBound::Upper);
}

ScriptValue BinarySearchValue(const CCallFrame& call)
{
    return BoundByValue(call, EBound::Search);
}

ScriptValue BinarySearchMethod(const CCallFrame& call)
{
    return BoundByMethod(call, EBound::Search);
}

ScriptValue Contains(const CCallFrame& call)
{
    return ScriptValue::MakeBool(FindValue(call, 1, false, 0, kWhole) >= 0);
}

ScriptValue CopyAccepted(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CMethodTest test(MethodAt(call, 1));
    std::vector<int> accepted;
    const int n = a->GetCount();
    for (int i = 0; i < n && Live(*a, i); ++i) {
        if (test.Accepts(*a, i)) {
            accepted.push_back(i);
        }
    }
    // A method may have shortened the array meanwhile.
    const int size = a->GetCount();
    std::erase_if(accepted, [size](int i) { return i >= size; });
    return ScriptValue::MakeArraySelection(a->GetPageNumber(), accepted);
}

// The double loop of the de-duplications; `duplicate` says whether element i
// repeats element first, and `erased` hears of every erase.
template <class Duplicate, class Erased>
void RemoveLaterDuplicates(CArrayPage& a, Duplicate&& duplicate, Erased&& erased)
{
    for (int first = 0; first < a.GetCount(); ++first) {
        for (int i = first + 1; i < a.GetCount();) {
            if (duplicate(first, i)) {
                if (!a.Erase(i)) {
                    return;
                }
                erased(i);
            } else {
                ++i;
            }
        }
    }
}

template <class T>
void UniqueValues(CArrayPage& a, std::vector<T> values)
{
    RemoveLaterDuplicates(
        a,
        [&](int first, int i) {
            return static_cast<std::size_t>(i) < values.size() &&
                   values[static_cast<std::size_t>(first)] == values[static_cast<std::size_t>(i)];
        },
        [&](int i) { values.erase(values.begin() + i); });
}

ScriptValue Unique(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return Void();
    }
    const int n = a->GetCount();
    switch (KeyOf(a->GetElementType())) {
        case EKey::Int: {
            std::vector<std::int32_t> values;
            for (int i = 0; i < n; ++i) {
                values.push_back(ReadInt(*a, i));
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::Bool: {
            std::vector<bool> values;
            for (int i = 0; i < n; ++i) {
                values.push_back(ReadInt(*a, i) != 0);
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::Float: {
            std::vector<float> values;
            for (int i = 0; i < n; ++i) {
                values.push_back(ReadFloat(*a, i));
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::Text: {
            std::vector<std::string> values;
            for (int i = 0; i < n; ++i) {
                values.emplace_back(ReadText(*a, i));
            }
            UniqueValues(*a, std::move(values));
            break;
        }
        case EKey::None:
            usernotice::Error(common::Format(kCannotCompare, a->GetElementType()));
            break;
    }
    return Void();
}

ScriptValue UniqueByMethod(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return Void();
    }
    CMethodTest test(MethodAt(call, 1));
    RemoveLaterDuplicates(
        *a,
        [&](int first, int i) {
            return test.Call({{a, first}, {a, i}}).GetBool();
        },
        [](int) {});
    return Void();
}

ScriptValue FirstAcceptedReference(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ReferenceAt(a, FindAccepted(call, 1, false, 0, kWhole));
}

ScriptValue LastAcceptedReference(const CCallFrame& call)
{
    CArrayPage* a = ArrayAt(call, 0);
    return ReferenceAt(a, FindAccepted(call, 1, true, 0, kWhole));
}

// Smallest takes i when it goes before the best; largest when it does not.
template <class Before>
int Extreme(CArrayPage& a, bool largest, Before&& before)
{
    int best = 0;
    const int n = a.GetCount();
    for (int i = 1; i < n && Live(a, i) && Live(a, best); ++i) {
        if (before(i, best) != largest) {
            best = i;
        }
    }
    return best;
}

ScriptValue ExtremeByType(const CCallFrame& call, bool largest)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CByType test(*a, kCannotSort);
    return ReferenceAt(a, Extreme(*a, largest, [&](int i, int j) { return test.Before(i, j); }));
}

ScriptValue ExtremeByMethod(const CCallFrame& call, bool largest)
{
    CArrayPage* a = ArrayAt(call, 0);
    if (a == nullptr) {
        return ScriptValue();
    }
    CMethodTest test(MethodAt(call, 1));
    const int best = Extreme(*a, largest, [&](int i, int j) { return test.Before(*a, i, j); });
    return ReferenceAt(a, best);
}

ScriptValue Smallest(const CCallFrame& call)
{
    return ExtremeByType(call, false);
}

ScriptValue SmallestByMethod(const CCallFrame& call)
{
    return ExtremeByMethod(call, false);
}

ScriptValue Largest(const CCallFrame& call)
{
    return ExtremeByType(call, true);
}

ScriptValue LargestByMethod(const CCallFrame& call)
{
    return ExtremeByMethod(call, true);
}

#define VEYRA_ARRAY "ref array self"
#define VEYRA_VALUE "T value"
#define VEYRA_METHOD "method test"

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Alloc", "void Alloc(" VEYRA_ARRAY ", int count)", &Alloc},
    {1, "Realloc", "void Realloc(" VEYRA_ARRAY ", int count)", &Realloc},
    {2, "ReallocFill", "void ReallocFill(" VEYRA_ARRAY ", int count, " VEYRA_VALUE ")", &ReallocFill},
    {3, "AllocCopy", "void AllocCopy(" VEYRA_ARRAY ", ref array source)", &AllocCopy},
    {4, "References", "array References(" VEYRA_ARRAY ")", &References},
    {5, "References2", "array References2(" VEYRA_ARRAY ")", &References},
    {6, "Free", "void Free(" VEYRA_ARRAY ")", &Free},
    {7, "PushBack", "void PushBack(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &PushBack},
    {8, "PopBack", "void PopBack(" VEYRA_ARRAY ")", &PopBack},
    {9, "EmplaceBack", "T& EmplaceBack(" VEYRA_ARRAY ")", &EmplaceBack},
    {10, "Append", "void Append(" VEYRA_ARRAY ", ref array source)", &Append},
    {11, "Insert", "void Insert(" VEYRA_ARRAY ", int index, " VEYRA_VALUE ")", &Insert},
    {12, "Erase", "bool Erase(" VEYRA_ARRAY ", int index, int count)", &EraseCount},
    {13, "EraseFirst", "bool EraseFirst(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &EraseFirstAccepted},
    {14, "EraseEach", "bool EraseEach(" VEYRA_ARRAY ", ref array other)", &EraseEach},
    {15, "EraseIf", "bool EraseIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &EraseAccepted},
    {16, "Filter", "ref array Filter(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &KeepAccepted},
    {17, "Numof", "int Numof(" VEYRA_ARRAY ")", &Size},
    {18, "Count", "int Count(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &Count},
    {19, "Empty", "bool Empty(" VEYRA_ARRAY ")", &Empty},
    {20, "All", "bool All(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &All},
    {21, "NotEmpty", "bool NotEmpty(" VEYRA_ARRAY ")", &NotEmpty},
    {22, "Any", "bool Any(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &Any},
    {23, "FillAll", "int FillAll(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &FillAll},
    {24, "Fill", "int Fill(" VEYRA_ARRAY ", int start, int count, " VEYRA_VALUE ")", &Fill},
    {25, "CopyWhole", "int CopyWhole(" VEYRA_ARRAY ", ref array source)", &CopyWhole},
    {26, "CopyTo", "int CopyTo(" VEYRA_ARRAY ", int target, ref array source)", &CopyTo},
    {27, "CopyFrom", "int CopyFrom(" VEYRA_ARRAY ", ref array source, int from, int count)", &CopyFrom},
    {28, "Copy", "int Copy(" VEYRA_ARRAY ", int target, ref array source, int from, int count)", &Copy},
    {29, "SortBy", "ref array SortBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &SortByMethodInsertion},
    {30, "Sort", "ref array Sort(" VEYRA_ARRAY ")", &SortAscending},
    {31, "Sort2", "ref array Sort2(" VEYRA_ARRAY ")", &SortAscending},
    {32, "SortDescending", "ref array SortDescending(" VEYRA_ARRAY ")", &SortDescending},
    {33, "QuickSort", "ref array QuickSort(" VEYRA_ARRAY ")", &QuickSortAscending},
    {34, "QuickSortBy", "ref array QuickSortBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &QuickSortMethod},
    {35, "Equal", "bool Equal(" VEYRA_ARRAY ", ref array other)", &Equal},
    {36, "EqualBy", "bool EqualBy(" VEYRA_ARRAY ", ref array other, " VEYRA_METHOD ")", &EqualByMethod},
    {37, "Find", "int Find(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &Find},
    {38, "FindLast", "int FindLast(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &FindLastValue},
    {39, "FindIn", "int FindIn(" VEYRA_ARRAY ", int start, int end, " VEYRA_VALUE ")", &FindIn},
    {40, "FindLastIn", "int FindLastIn(" VEYRA_ARRAY ", int low, int from, " VEYRA_VALUE ")", &FindLastIn},
    {41, "FindIf", "int FindIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FindIf},
    {42, "FindLastIf", "int FindLastIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FindLastIf},
    {43, "FindIfIn", "int FindIfIn(" VEYRA_ARRAY ", int start, int end, " VEYRA_METHOD ")", &FindIfIn},
    {44, "FindLastIfIn", "int FindLastIfIn(" VEYRA_ARRAY ", int low, int from, " VEYRA_METHOD ")",
     &FindLastIfIn},
    {45, "LowerBound", "int LowerBound(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &LowerBoundValue},
    {46, "LowerBoundBy", "int LowerBoundBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LowerBoundMethod},
    {47, "UpperBound", "int UpperBound(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &UpperBoundValue},
    {48, "UpperBoundBy", "int UpperBoundBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &UpperBoundMethod},
    {49, "BinarySearch", "int BinarySearch(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &BinarySearchValue},
    {50, "BinarySearchBy", "int BinarySearchBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &BinarySearchMethod},
    {51, "Contains", "bool Contains(" VEYRA_ARRAY ", " VEYRA_VALUE ")", &Contains},
    {52, "Exists", "bool Exists(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &Any},
    {53, "Where", "array Where(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &CopyAccepted},
    {54, "Reverse", "void Reverse(" VEYRA_ARRAY ")", &Reverse},
    {55, "Shuffle", "void Shuffle(" VEYRA_ARRAY ", int seed)", &Shuffle},
    {56, "Unique", "void Unique(" VEYRA_ARRAY ")", &Unique},
    {57, "UniqueBy", "void UniqueBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &UniqueByMethod},
    {58, "At", "T& At(" VEYRA_ARRAY ", int index)", &ReferenceAtIndex},
    {59, "At2", "T& At2(" VEYRA_ARRAY ", int index)", &ReferenceAtIndex},
    {60, "Front", "T& Front(" VEYRA_ARRAY ")", &Front},
    {61, "Front2", "T& Front2(" VEYRA_ARRAY ")", &Front},
    {62, "FirstIf", "T& FirstIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FirstAcceptedReference},
    {63, "FirstIf2", "T& FirstIf2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &FirstAcceptedReference},
    {64, "Back", "T& Back(" VEYRA_ARRAY ")", &Back},
    {65, "Back2", "T& Back2(" VEYRA_ARRAY ")", &Back},
    {66, "LastIf", "T& LastIf(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LastAcceptedReference},
    {67, "LastIf2", "T& LastIf2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LastAcceptedReference},
    {68, "Min", "T& Min(" VEYRA_ARRAY ")", &Smallest},
    {69, "Min2", "T& Min2(" VEYRA_ARRAY ")", &Smallest},
    {70, "MinBy", "T& MinBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &SmallestByMethod},
    {71, "MinBy2", "T& MinBy2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &SmallestByMethod},
    {72, "Max", "T& Max(" VEYRA_ARRAY ")", &Largest},
    {73, "Max2", "T& Max2(" VEYRA_ARRAY ")", &Largest},
    {74, "MaxBy", "T& MaxBy(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LargestByMethod},
    {75, "MaxBy2", "T& MaxBy2(" VEYRA_ARRAY ", " VEYRA_METHOD ")", &LargestByMethod},
};

#undef VEYRA_ARRAY
#undef VEYRA_VALUE
#undef VEYRA_METHOD

const ryn3vm::CLibraryTable kTable("Array", kFunctions);

}  // namespace

const ryn3vm::CLibraryTable& ArrayLibrary()
{
    return kTable;
}

ryn3vm::ScriptValue* ArrayDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
