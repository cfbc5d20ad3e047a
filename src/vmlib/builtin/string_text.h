// The text operations of the "String" library on Shift_JIS text, where a lead
// byte (0x81-0x9F, 0xE0-0xEF) and the byte after it are one character and every
// other byte is one. Positions and counts are characters unless said otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmlib {

// A text built by these operations is never longer than this many bytes: fills
// and appends past it are cut there.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 26;

// The leading decimal number, full-width digits and full stops read as ASCII;
// 0 when there is none. Ints beyond the int range saturate.
std::int32_t TextToInt(const std::string& text);
float TextToFloat(const std::string& text);

int CharCount(std::string_view text);
// A code up to 255 (or negative) is one byte; a larger one two, bits 8-15 first;
// nothing from the first zero byte on.
void AppendCharCode(std::string& text, std::int32_t code);
void RemoveLastChar(std::string& text);
void EraseChars(std::string& text, int index, int count);
std::string InsertText(const std::string& text, int index, const std::string& insert);
std::string SubChars(const std::string& text, int start, int length);

// Searches only where characters start; -1 when there is no match.
int FindText(std::string_view text, std::string_view what);
int FindLastText(std::string_view text, std::string_view what);
bool StartsWithText(std::string_view text, std::string_view what);
bool EndsWithText(std::string_view text, std::string_view what);
// An empty `from` leaves the text as it is.
std::string ReplaceText(const std::string& text, const std::string& from, const std::string& to);

// Pads to `width` bytes with the character `code` (one byte when bits 8-15 are
// zero, else pairs), before the text or after it.
std::string FillText(const std::string& text, int width, std::int32_t code, bool before);

std::string LowerText(const std::string& text);
std::string UpperText(const std::string& text);

// The character codes of a set text; the default set when asked for it.
std::vector<std::int32_t> CharCodes(const std::string& set);
const std::vector<std::int32_t>& DefaultTrimCodes();
std::string TrimText(const std::string& text, const std::vector<std::int32_t>& codes, bool leading,
                     bool trailing);

std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters, bool keep);

}  // namespace vmlib
