// The string modulus: a format and one value give the format with its first
// conversion spec replaced by the value, so that several specs fill left to right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ryn3vm {

// d, x, X, D (double-byte digits), b (true/false) and c (a character code).
std::string StringModulusInt(std::string_view format, std::int32_t value);
// f and F (double-byte digits).
std::string StringModulusFloat(std::string_view format, float value);
// s.
std::string FormatStringModulus(std::string_view format, const std::string& value);
// The same appended to `out`, which keeps its capacity from call to call: the
// machine formats into one reused buffer.
void AppendStringModulusInt(std::string& out, std::string_view format, std::int32_t value);
void AppendStringModulusFloat(std::string& out, std::string_view format, float value);
// "%d", "%5d", "%05d", "%-4d", "%+03d" (at most two width digits, no precision) between
// texts of single bytes below 0x80: what a game formats most, written into `text`
// without the general reading of the format, and the same bytes. False, having
// written nothing, for any other format or a result longer than `capacity`.
bool FormatCommonInt(std::string_view format, std::int32_t value, char* text, std::size_t capacity,
                     std::size_t& length);
// Room for the common conversion of any format of up to kCommonIntText - 110 bytes.
inline constexpr std::size_t kCommonIntText = 256;
// AppendStringModulusInt through the general reading of the format alone, which the
// common conversions ("%d", "%05d", "%-4d" and the like) pass by.
void AppendStringModulusIntGeneral(std::string& out, std::string_view format, std::int32_t value);

// Spaces, minus signs, points and digits become their double-byte forms.
std::string ToFullWidth(std::string_view text);
// Advances from just after the percent sign over the sign, width and precision.
std::size_t SkipFormatSpec(std::string_view format, std::size_t length, std::size_t j);

}  // namespace ryn3vm
