// The string modulus: a format and one value give the format with its first
// conversion spec replaced by the value, so that several specs fill left to right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ryn3vm {

// d, x, X, D (double-byte digits), b (true/false) and c (a character code).
std::string StringModulusInt(const std::string& format, std::int32_t value);
// f and F (double-byte digits).
std::string StringModulusFloat(const std::string& format, float value);
// s.
std::string FormatStringModulus(const std::string& format, const std::string& value);

// Spaces, minus signs, points and digits become their double-byte forms.
std::string ToFullWidth(const std::string& text);
// Advances from just after the percent sign over the sign, width and precision.
std::size_t SkipFormatSpec(const std::string& format, std::size_t length, std::size_t j);

}  // namespace ryn3vm
