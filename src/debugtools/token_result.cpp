#include "debugtools/token_result.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "data/debug_file.h"
#include "vm/vm_debug.h"

namespace dpanalysis {
namespace {

bool InGroup(int code, std::initializer_list<int> group)
{
    for (const int member : group) {
        if (member == code) {
            return true;
        }
    }
    return false;
}

CTokenResult Computed(int code)
{
    CTokenResult result;
    result.type.code = code;
    result.valid = true;
    return result;
}

enum class Layer { None, String, Float, Int };

// The string layer serves only Add and the comparisons, the float layer everything but
// the remainder, shifts and bit operations.
Layer PickLayer(const CTokenResult& a, const CTokenResult& b, bool strings, bool floats)
{
    if (!a.valid || !b.valid) {
        return Layer::None;
    }
    if (strings && a.IsString() && b.IsString()) {
        return Layer::String;
    }
    if (floats && ((a.IsFloat() && (b.IsFloat() || b.IsIntegral())) || (b.IsFloat() && a.IsIntegral()))) {
        return Layer::Float;
    }
    if (a.IsIntegral() && b.IsIntegral()) {
        return Layer::Int;
    }
    return Layer::None;
}

std::int32_t Wrap(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

template <class Strings, class Floats, class Ints>
CTokenResult Compare(const CTokenResult& a, const CTokenResult& b, Strings strings, Floats floats, Ints ints)
{
    switch (PickLayer(a, b, true, true)) {
        case Layer::String: {
            const int order = a.ToString().compare(b.ToString());
            return CTokenResult::MakeBool(strings(order));
        }
        case Layer::Float:
            return CTokenResult::MakeBool(floats(a.ToFloat(), b.ToFloat()));
        case Layer::Int:
            return CTokenResult::MakeBool(ints(a.ToInt(), b.ToInt()));
        case Layer::None:
            break;
    }
    return CTokenResult::Empty();
}

template <class Floats, class Ints>
CTokenResult Arithmetic(const CTokenResult& a, const CTokenResult& b, Floats floats, Ints ints)
{
    switch (PickLayer(a, b, false, true)) {
        case Layer::Float:
            return CTokenResult::MakeFloat(floats(a.ToFloat(), b.ToFloat()));
        case Layer::Int:
            return ints(a.ToInt(), b.ToInt());
        default:
            break;
    }
    return CTokenResult::Empty();
}

template <class Ints>
CTokenResult IntOnly(const CTokenResult& a, const CTokenResult& b, Ints ints)
{
    return PickLayer(a, b, false, false) == Layer::Int ? ints(a.ToInt(), b.ToInt()) : CTokenResult::Empty();
}

// Integer division without a result (by zero, or INT_MIN by -1) gives nothing rather
// than a fault.
bool HasQuotient(std::int32_t a, std::int32_t b)
{
    return b != 0 && !(a == INT_MIN && b == -1);
}

// Reads the value of an int, float, bool, enumeration or string variable at the slot.
bool ReadValue(CTokenResult& result, int code, int pageNumber, int slot, const SEvalContext& context)
{
    IMemory* memory = context.page->GetPageMemory(pageNumber);
    if (memory == nullptr || slot < 0) {
        return false;
    }
    const std::int64_t at = static_cast<std::int64_t>(slot) * 4;
    if (at + 4 > memory->GetSize()) {
        return false;
    }
    std::int32_t word = 0;
    std::memcpy(&word, memory->GetData() + at, sizeof word);
    result.type.code = code;
    result.page = pageNumber;
    result.index = slot;
    switch (code) {
        case 10:
        case 92:
            result.intValue = word;
            break;
        case 47:
            result.intValue = word != 0 ? 1 : 0;
            break;
        case 11:
            std::memcpy(&result.floatValue, &word, sizeof word);
            break;
        case 12: {
            // The string's own page holds its text; it need not end in a zero byte.
            result.page = word;
            result.index = -1;
            IMemory* text = context.page->GetPageMemory(word);
            if (text == nullptr) {
                return false;
            }
            const char* bytes = reinterpret_cast<const char*>(text->GetData());
            const std::size_t size = bytes != nullptr ? static_cast<std::size_t>(text->GetSize()) : 0;
            result.stringValue.assign(bytes != nullptr ? bytes : "",
                                      strnlen(bytes != nullptr ? bytes : "", size));
            break;
        }
        default:
            return false;
    }
    result.valid = true;
    return true;
}

}  // namespace

CTokenResult CTokenResult::MakeInt(std::int32_t value)
{
    CTokenResult result = Computed(resultcode::kInt);
    result.intValue = value;
    return result;
}

CTokenResult CTokenResult::MakeFloat(float value)
{
    CTokenResult result = Computed(resultcode::kFloat);
    result.floatValue = value;
    return result;
}

CTokenResult CTokenResult::MakeString(std::string value)
{
    CTokenResult result = Computed(resultcode::kString);
    result.stringValue = std::move(value);
    return result;
}

CTokenResult CTokenResult::MakeBool(bool value)
{
    CTokenResult result = Computed(resultcode::kBool);
    result.intValue = value ? 1 : 0;
    return result;
}

CTokenResult CTokenResult::MakeNull()
{
    CTokenResult result;
    result.type.code = resultcode::kNull;
    return result;
}

bool CTokenResult::IsBool() const
{
    return InGroup(type.code, {47, 48, 51});
}

bool CTokenResult::IsInt() const
{
    return InGroup(type.code, {2, 10, 18, 91, 92, 93});
}

bool CTokenResult::IsIntegral() const
{
    return IsInt() || IsBool();
}

bool CTokenResult::IsFloat() const
{
    return InGroup(type.code, {3, 11, 19});
}

bool CTokenResult::IsString() const
{
    return InGroup(type.code, {4, 12, 20});
}

bool CTokenResult::IsReference() const
{
    return InGroup(type.code, {18, 19, 20, 21, 51, 67, 80, 87, 89, 93});
}

std::int32_t CTokenResult::ToInt() const
{
    if (IsIntegral()) {
        return intValue;
    }
    if (IsFloat()) {
        // Beyond the int range the machine's conversion gives the indefinite value.
        if (!(floatValue > -2147483904.0f && floatValue < 2147483648.0f)) {
            return INT_MIN;
        }
        return static_cast<std::int32_t>(floatValue);
    }
    if (IsString()) {
        int value = 0;
        return std::sscanf(stringValue.c_str(), "%d", &value) == 1 ? value : 0;
    }
    return 0;
}

float CTokenResult::ToFloat() const
{
    if (IsIntegral()) {
        return static_cast<float>(intValue);
    }
    if (IsFloat()) {
        return floatValue;
    }
    if (IsString()) {
        float value = 0.0f;
        return std::sscanf(stringValue.c_str(), "%f", &value) == 1 ? value : 0.0f;
    }
    return 0.0f;
}

std::string CTokenResult::ToString() const
{
    if (IsBool()) {
        return intValue != 0 ? "true" : "false";
    }
    if (IsFloat()) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(floatValue));
        return text;
    }
    if (IsString()) {
        return stringValue;
    }
    if (IsInt()) {
        return std::to_string(intValue);
    }
    return {};
}

bool CTokenResult::CompareReference(const CTokenResult& other, bool& equal) const
{
    if (other.type.code == resultcode::kNull) {
        equal = !valid;
        return true;
    }
    if (valid) {
        if (!other.valid) {
            return false;
        }
        equal = page == other.page && index == other.index;
        return true;
    }
    equal = !other.valid;
    return true;
}

CTokenResult CTokenResult::Add(const CTokenResult& b) const
{
    if (PickLayer(*this, b, true, false) == Layer::String) {
        return MakeString(ToString() + b.ToString());
    }
    return Arithmetic(
        *this, b, [](float x, float y) { return x + y; },
        [](std::int32_t x, std::int32_t y) { return MakeInt(Wrap(std::int64_t{x} + y)); });
}

CTokenResult CTokenResult::Subtract(const CTokenResult& b) const
{
    return Arithmetic(
        *this, b, [](float x, float y) { return x - y; },
        [](std::int32_t x, std::int32_t y) { return MakeInt(Wrap(std::int64_t{x} - y)); });
}

CTokenResult CTokenResult::Multiply(const CTokenResult& b) const
{
    return Arithmetic(
        *this, b, [](float x, float y) { return x * y; },
        [](std::int32_t x, std::int32_t y) { return MakeInt(Wrap(std::int64_t{x} * y)); });
}

CTokenResult CTokenResult::Divide(const CTokenResult& b) const
{
    return Arithmetic(
        *this, b, [](float x, float y) { return x / y; },
        [](std::int32_t x, std::int32_t y) { return HasQuotient(x, y) ? MakeInt(x / y) : Empty(); });
}

CTokenResult CTokenResult::Modulus(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) {
        return HasQuotient(x, y) ? MakeInt(x % y) : Empty();
    });
}

CTokenResult CTokenResult::LeftShift(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) {
        return MakeInt(Wrap(static_cast<std::int64_t>(static_cast<std::uint32_t>(x) << (y & 31))));
    });
}

CTokenResult CTokenResult::RightShift(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x >> (y & 31)); });
}

CTokenResult CTokenResult::Less(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order < 0; }, [](float x, float y) { return x < y; },
        [](std::int32_t x, std::int32_t y) { return x < y; });
}

CTokenResult CTokenResult::LessEqual(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order <= 0; }, [](float x, float y) { return x <= y; },
        [](std::int32_t x, std::int32_t y) { return x <= y; });
}

CTokenResult CTokenResult::Greater(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order > 0; }, [](float x, float y) { return x > y; },
        [](std::int32_t x, std::int32_t y) { return x > y; });
}

CTokenResult CTokenResult::GreaterEqual(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order >= 0; }, [](float x, float y) { return x >= y; },
        [](std::int32_t x, std::int32_t y) { return x >= y; });
}

CTokenResult CTokenResult::Equal(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order == 0; }, [](float x, float y) { return x == y; },
        [](std::int32_t x, std::int32_t y) { return x == y; });
}

CTokenResult CTokenResult::NotEqual(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order != 0; }, [](float x, float y) { return x != y; },
        [](std::int32_t x, std::int32_t y) { return x != y; });
}

CTokenResult CTokenResult::BitAnd(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x & y); });
}

CTokenResult CTokenResult::BitNot(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x ^ y); });
}

CTokenResult CTokenResult::BitOr(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x | y); });
}

CTokenResult CTokenResult::LogicalAnd(const CTokenResult& b) const
{
    switch (PickLayer(*this, b, false, true)) {
        case Layer::Float:
            return MakeBool(ToFloat() != 0.0f && b.ToFloat() != 0.0f);
        case Layer::Int:
            return MakeBool(ToInt() != 0 && b.ToInt() != 0);
        default:
            return Empty();
    }
}

CTokenResult CTokenResult::LogicalOr(const CTokenResult& b) const
{
    switch (PickLayer(*this, b, false, true)) {
        case Layer::Float:
            return MakeBool(ToFloat() != 0.0f || b.ToFloat() != 0.0f);
        case Layer::Int:
            return MakeBool(ToInt() != 0 || b.ToInt() != 0);
        default:
            return Empty();
    }
}

CTokenResult CTokenResult::Plus() const
{
    if (!valid) {
        return Empty();
    }
    if (IsFloat()) {
        return MakeFloat(floatValue);
    }
    return IsIntegral() ? MakeInt(ToInt()) : Empty();
}

CTokenResult CTokenResult::Negate() const
{
    if (!valid) {
        return Empty();
    }
    if (IsFloat()) {
        return MakeFloat(-floatValue);
    }
    return IsIntegral() ? MakeInt(Wrap(-std::int64_t{ToInt()})) : Empty();
}

CTokenResult CTokenResult::LogicalNot() const
{
    if (!valid) {
        return Empty();
    }
    if (IsFloat()) {
        return MakeBool(floatValue == 0.0f);
    }
    return IsIntegral() ? MakeBool(ToInt() == 0) : Empty();
}

CTokenResult CTokenResult::Complement() const
{
    return valid && IsIntegral() ? MakeInt(~ToInt()) : Empty();
}

bool CTokenResult::LookUpVariable(const std::string& variable, const SEvalContext& context)
{
    *this = Empty();
    name = variable;
    if (context.page == nullptr || context.qcf == nullptr) {
        return false;
    }
    const int local = context.page->GetCurrentLocalPage();
    const int function = context.page->GetPageFunction(local);
    if (function >= 0) {
        const int count = context.qcf->GetFunctionVarCount(function);
        for (int i = 0; i < count; ++i) {
            const IDebugFileObjType* varType = context.qcf->GetFunctionVarType(function, i);
            const char* varName = context.qcf->GetFunctionVarName(function, i);
            if (varType == nullptr || varName == nullptr) {
                return false;
            }
            if (variable == varName) {
                kind = 1;
                return ReadValue(*this, varType->GetTypeCode(), local, i, context);
            }
        }
    }
    const int globals = context.page->GetGlobalPageNumber();
    const int count = context.qcf->GetGlobalCount();
    for (int i = 0; i < count; ++i) {
        const IDebugFileObjType* varType = context.qcf->GetGlobalType(i);
        const char* varName = context.qcf->GetGlobalName(i);
        if (varType == nullptr || varName == nullptr) {
            return false;
        }
        if (variable == varName) {
            kind = 0;
            return ReadValue(*this, varType->GetTypeCode(), globals, i, context);
        }
    }
    return false;
}

namespace {

// The newest page of the function's frames, counted from the top of the stack.
int FindFramePage(const SEvalContext& context, int function)
{
    const int count = context.page->GetLocalPageCount();
    for (int k = 0; k < count; ++k) {
        const int page = context.page->GetLocalPageAt(k);
        if (page != -1 && context.page->GetPageFunction(page) == function) {
            return page;
        }
    }
    return -1;
}

}  // namespace

bool CTokenResult::FromVarSource(IDebugFileVarSource& source, const SEvalContext& context)
{
    *this = Empty();
    const char* sourceName = source.GetName();
    name = sourceName != nullptr ? sourceName : "";
    kind = source.GetKind();
    const IDebugFileObjType* sourceType = source.GetType();
    const int code = sourceType != nullptr ? sourceType->GetTypeCode() : -1;
    type.code = code;
    if (kind == 2) {
        switch (code) {
            case 10:
                *this = MakeInt(source.GetIntValue());
                break;
            case 11:
                *this = MakeFloat(source.GetFloatValue());
                break;
            case 12:
                *this = MakeString(source.GetStringValue() != nullptr ? source.GetStringValue() : "");
                break;
            case 47:
                *this = MakeBool(source.GetIntValue() != 0);
                break;
            case 92:
                *this = MakeInt(source.GetIntValue());
                type.code = resultcode::kEnum;
                break;
            default:
                return false;
        }
        kind = 2;
        name = sourceName != nullptr ? sourceName : "";
        return true;
    }
    if (context.page == nullptr) {
        return false;
    }
    int page = -1;
    if (kind == 0) {
        page = context.page->GetGlobalPageNumber();
    } else if (kind == 1 || kind == 3) {
        page = FindFramePage(context, source.GetFunctionNumber());
        if (kind == 3 && page != -1) {
            page = context.page->GetPageObject(page);
        }
    }
    return page != -1 && ReadValue(*this, code, page, source.GetIndex(), context);
}

}  // namespace dpanalysis
