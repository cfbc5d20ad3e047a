// Shift_JIS (CP932) <-> UTF-8 / UTF-16 at the platform boundary, over the
// engine's own conversion table. A character without a counterpart becomes
// one '*' and the conversion reports false; the output is complete anyway.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

namespace cp932 {

struct CodeRange {
    uint16_t first;
    uint16_t last;
};

// The known codes, ascending; a single byte is its own value, a double-byte
// character is lead * 256 + trail. The ordinal of a code is its position
// when the ranges are laid end to end.
inline constexpr int kRangeCount = 103;
inline constexpr int kCodeCount = 7484;
extern const CodeRange kRanges[kRangeCount];
// UTF-8 of each code by ordinal, padded with 0 bytes.
extern const uint8_t kForward[kCodeCount][3];
// Reverse pages of 64 codes (0 = none), indexed by the low six bits of the
// last UTF-8 byte. Page numbers by two-byte lead (0xC0-0xDF) and by the lead
// (0xE0-0xEF) and second byte (0x80-0xBF) of three-byte sequences; -1 = none.
inline constexpr int kPageCount = 361;
extern const int16_t kTwoBytePage[32];
extern const int16_t kThreeBytePage[16][64];
extern const uint16_t kPages[kPageCount][64];

// Characters without a code of their own that typed and pasted text maps one
// way to a code (the JIS forms Linux input methods type), ascending.
struct TypedExtra {
    uint16_t character;
    uint16_t code;
};
inline constexpr int kTypedExtraCount = 10;
extern const TypedExtra kTypedExtras[kTypedExtraCount];

}  // namespace cp932

// Ordinal of a code (single byte or lead * 256 + trail); -1 when unknown.
int SjisCodeOrdinal(uint16_t code);
// Code for a UTF-8 sequence of two or three bytes; 0 when there is none.
uint16_t Utf8TwoByteToSjisCode(uint8_t lead, uint8_t continuation);
uint16_t Utf8ThreeByteToSjisCode(uint8_t lead, uint8_t second, uint8_t third);

// Whether a byte opens a two-byte character where the engine steps through text (paths, keys,
// glyph runs): 0x81-0x9F and 0xE0-0xEF.
inline bool IsSjisLeadByte(uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
}

// Control characters (below 0x20 and 0x7F) pass unchanged in every direction.
bool SjisToUtf8(const std::string& sjis, std::string& utf8);
bool Utf8ToSjis(const std::string& utf8, std::string& sjis);
bool SjisToUtf16(const std::string& sjis, std::u16string& utf16);
bool Utf16ToSjis(const std::u16string& utf16, std::string& sjis);
// Text a player typed or pasted: as Utf8ToSjis, and the characters input
// methods type in their JIS form (the wave dash U+301C, the minus sign U+2212,
// ...) become the codes a player means (0x8160, 0x817C, ...). Not for names
// that must come back as they were: those codes read back as their CP932
// characters.
bool TypedUtf8ToSjis(const std::string& utf8, std::string& sjis);

}  // namespace platform
