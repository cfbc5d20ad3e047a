/*
 * Converts between Shift_JIS and UTF-8 one character at a time, choosing the character's length
 * from its first byte and looking it up in the platform's code page tables. A character without a
 * match adds '*' and marks the result incomplete, but the walk goes on to the end of the text.
 */
#include "base/sjis.h"

#include "platform/codepage.h"

namespace common {

namespace {

void AppendEntry(std::string& out, int ordinal)
{
    // An entry supplies up to three UTF-8 bytes; a shorter one ends at its first 0 byte.
    const uint8_t* entry = platform::cp932::kForward[ordinal];
    for (int k = 0; k < 3 && entry[k] != 0; ++k) {
        out += static_cast<char>(entry[k]);
    }
}

bool IsTwoByteLead(uint8_t b)
{
    return b == 0xC2 || b == 0xC3 || b == 0xCE || b == 0xCF || b == 0xD0 || b == 0xD1;
}

// The text ends at its first 0 byte, as a C string would.
std::string UpToNul(const std::string& text)
{
    size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

}  // namespace

int SJISCodeIndex(uint8_t lead, uint8_t trail)
{
    // The lead byte forms the high half: 0x82 and 0xA0 make 0x82A0.
    return platform::SjisCodeOrdinal(static_cast<uint16_t>(lead << 8 | trail));
}

bool SJISToUTF8(std::string& utf8, const std::string& sjisText)
{
    utf8.clear();
    const std::string sjis = UpToNul(sjisText);
    utf8.reserve(sjis.size() + sjis.size() / 2);
    bool complete = true;
    for (size_t i = 0; i < sjis.size();) {
        uint8_t b = static_cast<uint8_t>(sjis[i]);
        // Control bytes pass through unchanged, as the table's ordinals begin at 0x20.
        if (b < 0x20) {
            utf8 += static_cast<char>(b);
            ++i;
        } else if (b <= 0x7E) {
            AppendEntry(utf8, b - 0x20);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            // The half-width katakana continue right after ASCII: 0x7E has ordinal 94, 0xA1 has 95
            // and 0xDF has 157.
            AppendEntry(utf8, b - 0x42);
            ++i;
        } else if (i + 1 >= sjis.size()) {
            utf8 += '*';
            complete = false;
            ++i;
        } else {
            int ordinal = SJISCodeIndex(b, static_cast<uint8_t>(sjis[i + 1]));
            if (ordinal < 0) {
                utf8 += '*';
                complete = false;
            } else {
                AppendEntry(utf8, ordinal);
            }
            // Both bytes are consumed even when the lookup fails, so the trail byte is not read
            // again as a character of its own.
            i += 2;
        }
    }
    return complete;
}

bool UTF8ToSJIS(std::string& sjis, const std::string& utf8Text)
{
    sjis.clear();
    const std::string utf8 = UpToNul(utf8Text);
    sjis.reserve(utf8.size() * 2 / 3);
    bool complete = true;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        // Stays 0 when the text ends inside the character, which then takes the same '*' branch as
        // a failed lookup.
        uint16_t code = 0;
        if (b <= 0x7E) {
            sjis += static_cast<char>(b);
            ++i;
            continue;
        }
        if (IsTwoByteLead(b)) {
            if (i + 1 < utf8.size()) {
                code = UTF8TwoByteToSJIS(b, static_cast<uint8_t>(utf8[i + 1]));
                i += 2;
            } else {
                ++i;
            }
        } else if (i + 2 < utf8.size()) {
            code =
                UTF8ThreeByteToSJIS(b, static_cast<uint8_t>(utf8[i + 1]), static_cast<uint8_t>(utf8[i + 2]));
            i += 3;
        } else {
            ++i;
        }
        if (code == 0) {
            sjis += '*';
            complete = false;
        } else {
            // Codes up to 0xFF are written as one byte; larger ones go out high byte first, so
            // 0x82A0 becomes 0x82, 0xA0.
            if (code > 0xFF) {
                sjis += static_cast<char>(code >> 8);
            }
            sjis += static_cast<char>(code & 0xFF);
        }
    }
    return complete;
}

uint16_t UTF8TwoByteToSJIS(uint8_t lead, uint8_t continuation)
{
    if (!IsTwoByteLead(lead)) {
        return 0;
    }
    return platform::Utf8TwoByteToSjisCode(lead, continuation);
}

uint16_t UTF8ThreeByteToSJIS(uint8_t lead, uint8_t second, uint8_t third)
{
    return platform::Utf8ThreeByteToSjisCode(lead, second, third);
}

}  // namespace common
