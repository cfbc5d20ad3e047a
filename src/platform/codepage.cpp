/*
 * Converts text between Shift_JIS and UTF-8 or UTF-16 by stepping through the input one character
 * at a time and looking each up in constant tables. On the way out of Shift_JIS, NextSjisChar
 * forms a code, SjisCodeOrdinal turns it into a table position, and the UTF-8 bytes found there
 * are appended or folded into a UTF-16 unit. On the way back, a code point is split into UTF-8
 * bytes again, because the reverse pages are indexed by them. A code of 0 means "none" in the
 * lookups, so the callers tell a real NUL apart by looking at the input character.
 */
#include "platform/codepage.h"

namespace platform {

namespace {

bool IsContinuation(uint8_t b)
{
    return b >= 0x80 && b <= 0xBF;
}

// Reaches up to 0xFC, further than IsSjisLeadByte, which stops at 0xEF. A pair opened by 0xF0-0xFC
// is therefore consumed whole, and costs one '*' when it has no code.
bool IsLead(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Trail bytes overlap ASCII from 0x40 to 0x7E, so a byte's role is known only by stepping from the
// start of the text.
bool IsTrail(uint8_t b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Code 0x8160 is written as 0x81, 0x60. Code 0 writes one NUL byte, so "none" has to be sorted out
// before the call.
void AppendCode(std::string& sjis, uint16_t code)
{
    if (code > 0xFF) {
        sjis += static_cast<char>(code >> 8);
    }
    sjis += static_cast<char>(code & 0xFF);
}

uint16_t TypedExtraCode(char32_t cp)
{
    for (const cp932::TypedExtra& extra : cp932::kTypedExtras) {
        if (extra.character == cp) {
            return extra.code;
        }
    }
    return 0;
}

// The pages are keyed by UTF-8 bytes, so the code point is encoded first: U+3042 becomes 0xE3,
// 0x81, 0x82.
uint16_t CodePointToSjis(char32_t cp)
{
    if (cp < 0x80) {
        return static_cast<uint16_t>(cp);
    }
    if (cp < 0x800) {
        return Utf8TwoByteToSjisCode(static_cast<uint8_t>(0xC0 | (cp >> 6)),
                                     static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
    if (cp < 0x10000) {
        return Utf8ThreeByteToSjisCode(static_cast<uint8_t>(0xE0 | (cp >> 12)),
                                       static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)),
                                       static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
    return 0;
}

// The character at i as the UTF-8 bytes of the table (up to 3), advancing i.
// Control characters come back as themselves; false for a byte or pair
// without a character.
bool NextSjisChar(const std::string& sjis, size_t& i, uint8_t (&utf8)[3], int& length)
{
    uint8_t b = static_cast<uint8_t>(sjis[i]);
    uint16_t code = b;
    if (b < 0x20 || b == 0x7F) {
        utf8[0] = b;
        length = 1;
        ++i;
        return true;
    }
    if (IsLead(b)) {
        // Without a valid trail the lead alone is consumed and the next byte is read afresh: 0x81,
        // 0x0A gives '*' and then the line feed.
        if (i + 1 >= sjis.size() || !IsTrail(static_cast<uint8_t>(sjis[i + 1]))) {
            ++i;
            return false;
        }
        code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[i + 1]));
        i += 2;
    } else {
        ++i;
    }
    int ordinal = SjisCodeOrdinal(code);
    if (ordinal < 0) {
        return false;
    }
    const uint8_t* entry = cp932::kForward[ordinal];
    // The zero padding marks the length. NUL cannot be mistaken for padding here, since control
    // characters have returned above.
    length = entry[1] == 0 ? 1 : entry[2] == 0 ? 2 : 3;
    for (int k = 0; k < 3; ++k) {
        utf8[k] = entry[k];
    }
    return true;
}

// Decodes one UTF-8 character at i, advancing i. False for a malformed
// sequence, which is skipped with the continuation bytes that follow it so
// that it costs one '*', and for characters beyond the Basic Multilingual
// Plane, which have no code.
bool NextUtf8Char(const std::string& utf8, size_t& i, char32_t& cp)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(utf8[k]); };
    // Moves at least one byte on, so the callers' loops always end. For 0xE3, 0x81, 0x41 it skips
    // the first two bytes, and 'A' is read next.
    auto skipMalformed = [&]() {
        size_t end = i + 1;
        while (end < utf8.size() && end < i + 4 && IsContinuation(byte(end))) {
            ++end;
        }
        i = end;
        return false;
    };
    uint8_t b = byte(i);
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 lie beyond Unicode; they
    // get 0, as does a stray continuation byte.
    size_t length = b < 0x80                   ? 1
                    : (b >= 0xC2 && b <= 0xDF) ? 2
                    : (b >= 0xE0 && b <= 0xEF) ? 3
                    : (b >= 0xF0 && b <= 0xF4) ? 4
                                               : 0;
    if (length == 0 || i + length > utf8.size()) {
        return skipMalformed();
    }
    for (size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(i + k))) {
            return skipMalformed();
        }
    }
    if (length == 1) {
        cp = b;
    } else if (length == 2) {
        cp = static_cast<char32_t>((b & 0x1F) << 6 | (byte(i + 1) & 0x3F));
    } else if (length == 3) {
        cp = static_cast<char32_t>((b & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F));
        // Refuses overlong forms and surrogates, which the byte ranges alone let through: 0xED,
        // 0xA0, 0x80 would decode to 0xD800.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return skipMalformed();
        }
    } else {
        i += 4;
        return false;
    }
    i += length;
    return true;
}

}  // namespace

// base counts the codes in the ranges already passed. If the first ranges were 0x20-0x7E and
// 0xA1-0xDF, 0xA3 would get 95 + 2 = 97, and 0x80 would give -1 at the second range. The early
// return relies on the ranges being ascending.
int SjisCodeOrdinal(uint16_t code)
{
    int base = 0;
    for (const cp932::CodeRange& r : cp932::kRanges) {
        if (code < r.first) {
            return -1;
        }
        if (code <= r.last) {
            return base + (code - r.first);
        }
        base += r.last - r.first + 1;
    }
    return -1;
}

uint16_t Utf8TwoByteToSjisCode(uint8_t lead, uint8_t continuation)
{
    // These checks keep the index into kTwoBytePage within its 32 entries.
    if (lead < 0xC0 || lead > 0xDF || !IsContinuation(continuation)) {
        return 0;
    }
    int page = cp932::kTwoBytePage[lead - 0xC0];
    return page < 0 ? 0 : cp932::kPages[page][continuation & 0x3F];
}

uint16_t Utf8ThreeByteToSjisCode(uint8_t lead, uint8_t second, uint8_t third)
{
    if (lead < 0xE0 || lead > 0xEF || !IsContinuation(second) || !IsContinuation(third)) {
        return 0;
    }
    int page = cp932::kThreeBytePage[lead - 0xE0][second - 0x80];
    return page < 0 ? 0 : cp932::kPages[page][third & 0x3F];
}

// The output is cleared before the input is read, so the two must be different strings.
bool SjisToUtf8(const std::string& sjis, std::string& utf8)
{
    utf8.clear();
    // An estimate for pairs that become three bytes; single bytes with longer entries can outgrow
    // it, and the string then grows by itself.
    utf8.reserve(sjis.size() * 3 / 2);
    bool complete = true;
    for (size_t i = 0; i < sjis.size();) {
        uint8_t bytes[3];
        int length = 0;
        if (NextSjisChar(sjis, i, bytes, length)) {
            utf8.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        } else {
            utf8 += '*';
            complete = false;
        }
    }
    return complete;
}

static bool ConvertUtf8(const std::string& utf8, std::string& sjis, bool typed)
{
    sjis.clear();
    sjis.reserve(utf8.size());
    bool complete = true;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        bool decoded = NextUtf8Char(utf8, i, cp);
        uint16_t code = decoded ? CodePointToSjis(cp) : 0;
        // The extras are asked only after the table has no code, so they cannot override a regular
        // mapping.
        if (decoded && code == 0 && typed) {
            code = TypedExtraCode(cp);
        }
        // A code of 0 is right for U+0000 alone. A failed decode can also leave cp at 0, hence the
        // separate test of decoded.
        if (!decoded || (code == 0 && cp != 0)) {
            sjis += '*';
            complete = false;
        } else {
            AppendCode(sjis, code);
        }
    }
    return complete;
}

bool Utf8ToSjis(const std::string& utf8, std::string& sjis)
{
    return ConvertUtf8(utf8, sjis, false);
}

bool TypedUtf8ToSjis(const std::string& utf8, std::string& sjis)
{
    return ConvertUtf8(utf8, sjis, true);
}

bool SjisToUtf16(const std::string& sjis, std::u16string& utf16)
{
    utf16.clear();
    utf16.reserve(sjis.size());
    bool complete = true;
    for (size_t i = 0; i < sjis.size();) {
        uint8_t b[3];
        int length = 0;
        if (!NextSjisChar(sjis, i, b, length)) {
            utf16 += u'*';
            complete = false;
        } else if (length == 1) {
            utf16 += static_cast<char16_t>(b[0]);
        } else if (length == 2) {
            // Joins the payload bits of the UTF-8 bytes. Entries have at most three bytes, so one
            // unit is enough and no surrogate pair is needed.
            utf16 += static_cast<char16_t>((b[0] & 0x1F) << 6 | (b[1] & 0x3F));
        } else {
            utf16 += static_cast<char16_t>((b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
        }
    }
    return complete;
}

bool Utf16ToSjis(const std::u16string& utf16, std::string& sjis)
{
    sjis.clear();
    sjis.reserve(utf16.size() * 2);
    bool complete = true;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t unit = utf16[i];
        uint16_t code = 0;
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Characters beyond the Basic Multilingual Plane have no code; a
            // whole surrogate pair becomes one '*'.
            if (unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                ++i;
            }
        } else {
            code = CodePointToSjis(unit);
        }
        // A surrogate leaves code at 0 and so ends up here as '*', while a NUL unit passes through
        // as a NUL byte.
        if (code == 0 && unit != 0) {
            sjis += '*';
            complete = false;
        } else {
            AppendCode(sjis, code);
        }
    }
    return complete;
}

}  // namespace platform
