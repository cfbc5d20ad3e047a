// Engine text helpers: the printf-style formatter, number conversions, the
// string interface and the Shift_JIS lead-byte test.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Text handed back from a callee to its caller. Not counted.
class IString {
public:
    virtual const char* GetText() = 0;
    // A null pointer makes the text empty.
    virtual void SetText(const char* text) = 0;
    virtual ~IString() = default;
};

namespace common {

// One value of common::Format, kept with its original type so that each
// conversion can be handed exactly what its letter reads.
struct FormatValue {
    enum class Kind { Int32, UInt32, Int64, UInt64, Double, String, Pointer };
    Kind kind = Kind::Int32;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
    const char* s = nullptr;
    const void* p = nullptr;
};

template <typename T>
FormatValue MakeFormatValue(const T& value)
{
    FormatValue v;
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, std::string>) {
        v.kind = FormatValue::Kind::String;
        v.s = value.c_str();
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        v.kind = FormatValue::Kind::String;
        v.s = value;
    } else if constexpr (std::is_pointer_v<U>) {
        v.kind = FormatValue::Kind::Pointer;
        v.p = static_cast<const void*>(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        v.kind = FormatValue::Kind::Double;
        v.d = static_cast<double>(value);
    } else if constexpr (std::is_enum_v<U>) {
        v.kind = FormatValue::Kind::Int32;
        v.i = static_cast<int32_t>(value);
    } else {
        static_assert(std::is_integral_v<U>, "common::Format takes numbers and character strings");
        if constexpr (sizeof(U) <= 4) {
            if constexpr (std::is_signed_v<U> || sizeof(U) < 4) {
                v.kind = FormatValue::Kind::Int32;
                v.i = static_cast<int32_t>(value);
            } else {
                v.kind = FormatValue::Kind::UInt32;
                v.u = value;
            }
        } else if constexpr (std::is_signed_v<U>) {
            v.kind = FormatValue::Kind::Int64;
            v.i = value;
        } else {
            v.kind = FormatValue::Kind::UInt64;
            v.u = value;
        }
    }
    return v;
}

// The formatter behind common::Format over an already collected value list.
std::string FormatValues(const std::string& format, const FormatValue* values, size_t count);

// printf-style formatting. Conversions are "%" up to the first of
// "diouxXfeEgGcspn%"; a conversion holding a '*' takes two values. Missing
// values leave their conversions as text, surplus values are ignored, and a
// single conversion never yields more than 12,287 bytes.
template <typename... Args>
std::string Format(const std::string& format, const Args&... values)
{
    if constexpr (sizeof...(Args) == 0) {
        return FormatValues(format, nullptr, 0);
    } else {
        const FormatValue list[] = {MakeFormatValue(values)...};
        return FormatValues(format, list, sizeof...(Args));
    }
}

std::string IntToString(int32_t value);
std::string FloatToString(float value);

// True when "%d" scanning reads an integer from the start of the text (white
// space and a sign allowed, trailing text ignored); value is set only then.
// Numbers beyond the 32-bit range are clamped to it.
bool IsDecimalInteger(const std::string& text, int32_t& value);

// Applies every (search, replacement) pair in order to the output of the
// previous one. Matches never start inside a double-byte character; a pair
// with an empty search text changes nothing.
std::string ReplaceAll(const std::string& text,
                       const std::vector<std::pair<std::string, std::string>>& pairs);

// 0x81-0x9F and 0xE0-0xEF.
bool IsSJISLeadByte(unsigned char byte);
inline bool IsSJISLeadByte(char byte)
{
    return IsSJISLeadByte(static_cast<unsigned char>(byte));
}

// 0x40-0x7E and 0x80-0xFC: the bytes that can end a double-byte character.
// The definition text writer refuses a lead byte before any other byte: the
// reader takes whatever byte follows a lead byte into the character.
bool IsSJISTrailByte(unsigned char byte);

// A-Z to a-z, double-byte characters untouched.
std::string ToLower(const std::string& text);

class CStringWrapper : public IString {
public:
    CStringWrapper() = default;
    explicit CStringWrapper(std::string text) : text_(std::move(text)) {}
    const char* GetText() override;
    void SetText(const char* text) override;
    const std::string& GetString() const { return text_; }

private:
    std::string text_;
};

}  // namespace common
