/*
 * Counts, cuts, searches, changes and converts Shift_JIS text held as plain bytes. Positions and
 * counts of characters come from stepping forward from the start by CharLength, since a second
 * byte can look like a letter or like a first byte, so no walk can begin from the end. CodeAt
 * turns a character into one number, which CharCodes gathers into sorted sets for trimming and
 * splitting. Searches run on bytes first and then drop hits that begin inside a character.
 * Functions that lengthen text by a fill, a replacement or a character code stop at kMaxTextBytes.
 * There is no state between calls except the constant default trim set.
 */
#include "vmlib/builtin/string_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vmlib {

namespace {

// Bytes 0xF0 to 0xFC are not leads here, though the regular expressions take them as such: the
// pair 0xFA 0x5C counts as two characters in this file and as one there.
bool IsLead(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

// The length of the character at i; a lead byte at the end stands alone.
std::size_t CharLength(std::string_view text, std::size_t i)
{
    // The second byte is not examined, so a lead byte takes whatever follows it. The index must
    // lie inside the text.
    return IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// One-byte characters give 0 to 255 and pairs give 0x8100 or more, so the two kinds never share a
// code: 0x82 0x4F gives 0x82 * 256 + 0x4F = 0x824F. The length must come from CharLength at the
// same offset, or the second read may pass the end.
std::int32_t CodeAt(const std::string& text, std::size_t i, std::size_t length)
{
    const auto first = static_cast<unsigned char>(text[i]);
    return length == 2 ? first * 256 + static_cast<unsigned char>(text[i + 1]) : first;
}

// The byte offset of character `index` (the text's size when it has fewer).
std::size_t CharOffset(const std::string& text, int index)
{
    std::size_t i = 0;
    for (int k = 0; k < index && i < text.size(); ++k) {
        i += CharLength(text, i);
    }
    return i;
}

std::string CutAtZero(std::string text)
{
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

// Calls match(byte offset) at each place where `what` (not empty, no longer than
// `text`) starts, in order, until it answers false: Knuth-Morris-Pratt, so that a
// long repetitive text costs no more than its length.
template <typename Match>
void ForEachByteMatch(std::string_view text, std::string_view what, Match match)
{
    const std::size_t m = what.size();
    // fail[i] is the length of the longest proper prefix of `what` that also ends at i: "abab"
    // gives 0, 0, 1, 2. After a mismatch the search resumes from that prefix instead of going back
    // in the text.
    std::vector<std::size_t> fail(m, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && what[i] != what[k]) {
            k = fail[k - 1];
        }
        if (what[i] == what[k]) {
            ++k;
        }
        fail[i] = k;
    }
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != what[k]) {
            k = fail[k - 1];
        }
        if (text[i] == what[k]) {
            ++k;
        }
        if (k == m) {
            if (!match(i + 1 - m)) {
                return;
            }
            // Falling back rather than starting from 0 keeps overlapping matches: "aa" in "aaa" is
            // reported at offsets 0 and 1.
            k = fail[k - 1];
        }
    }
}

// For every byte offset, whether `what` starts there.
std::vector<char> Occurrences(const std::string& text, const std::string& what)
{
    std::vector<char> at(text.size(), 0);
    if (what.empty() || what.size() > text.size()) {
        return at;
    }
    ForEachByteMatch(text, what, [&](std::size_t offset) {
        at[offset] = 1;
        return true;
    });
    return at;
}

// Rewrites full-width digits and the full-width point as ASCII so that the C parsers can read
// them: 0x8251 becomes 0x8251 - 0x824F + '0' = '2'. Other characters are copied whole, so a
// full-width sign stays as it is and ends the number.
std::string TextForNumber(const std::string& text)
{
    std::string copy;
    copy.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharLength(text, i);
        const std::int32_t code = CodeAt(text, i, length);
        if (code >= 0x824F && code <= 0x8258) {
            copy += static_cast<char>(code - 0x824F + '0');
        } else if (code == 0x8144) {
            copy += '.';
        } else {
            copy.append(text, i, length);
        }
        i += length;
    }
    return copy;
}

bool InSet(const std::vector<std::int32_t>& sorted, std::int32_t code)
{
    return std::binary_search(sorted.begin(), sorted.end(), code);
}

}  // namespace

std::int32_t TextToInt(const std::string& text)
{
    const std::string copy = TextForNumber(text);
    // strtoll gives 0 without leading digits and saturates at the 64-bit limits, so the clamp
    // below also covers longer numbers: "99999999999" gives 2147483647.
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

float TextToFloat(const std::string& text)
{
    const std::string copy = TextForNumber(text);
    return std::strtof(copy.c_str(), nullptr);
}

int CharCount(std::string_view text)
{
    int count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        ++count;
    }
    return count;
}

void AppendCharCode(std::string& text, std::int32_t code)
{
    // Room for two bytes is demanded even when one would be written, so a text one byte below the
    // limit stays unchanged.
    if (text.size() + 2 > kMaxTextBytes) {
        return;
    }
    const auto word = static_cast<std::uint32_t>(code);
    const char high = static_cast<char>((word >> 8) & 0xFF);
    const char low = static_cast<char>(word & 0xFF);
    // The comparison is signed: a negative code takes the one-byte path, and -1 appends 0xFF.
    // Above 255 just the low 16 bits count, so 0x10041 has a zero high byte and appends nothing.
    // Zero bytes are kept out because texts end at one.
    if (code > 255) {
        if (high == '\0') {
            return;
        }
        text += high;
    }
    if (low != '\0') {
        text += low;
    }
}

// An empty text stays empty, as `last` is then still 0.
void RemoveLastChar(std::string& text)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        last = i;
    }
    text.resize(last);
}

// A negative count erases from `index` to the end; a count past the end erases what is there. An
// index outside the text changes nothing.
void EraseChars(std::string& text, int index, int count)
{
    if (index < 0 || index >= CharCount(text) || count == 0) {
        return;
    }
    const std::size_t begin = CharOffset(text, index);
    if (count < 0) {
        text.resize(begin);
        return;
    }
    std::size_t end = begin;
    for (int k = 0; k < count && end < text.size(); ++k) {
        end += CharLength(text, end);
    }
    text.erase(begin, end - begin);
}

std::string SubChars(const std::string& text, int start, int length)
{
    if (length <= 0) {
        return std::string();
    }
    // A negative start is moved to 0 without shortening the length: start -2 and length 2 on "abc"
    // give "ab". A start past the end becomes the text's size, which substr accepts and answers
    // with an empty string.
    const std::size_t begin = CharOffset(text, std::max(start, 0));
    std::size_t end = begin;
    for (int k = 0; k < length && end < text.size(); ++k) {
        end += CharLength(text, end);
    }
    return text.substr(begin, end - begin);
}

std::string InsertText(const std::string& text, int index, const std::string& insert)
{
    // An index past the last character appends, because CharOffset stops at the text's size.
    const std::size_t at = index <= 0 ? 0 : CharOffset(text, index);
    std::string out = text.substr(0, at);
    out += insert;
    out.append(text, at, std::string::npos);
    return out;
}

namespace {

// Calls found(character index) for each place, in order, where `what` starts at the
// start of a character, until it answers false. Matches come in increasing order,
// so one walk over the character starts serves them all. Nothing is allocated for
// a short `what`; a long one, where a repetitive text could make a plain search
// compare `what` at every byte, is searched by Knuth-Morris-Pratt so that the text
// costs no more than its length.
template <typename Found>
void ForEachMatch(std::string_view text, std::string_view what, Found found)
{
    const std::size_t m = what.size();
    if (m == 0 || m > text.size()) {
        return;
    }
    std::size_t start = 0;
    int index = 0;
    // Whether byte offset `at` starts a character; the walk only moves forward, over
    // eight bytes at once where none is 0x80 or above (each of those is a character).
    const auto startsCharacter = [&](std::size_t at) {
        // `start` may step over `at`, which shows that `at` is a second byte. Searching "A" (0x41)
        // in 0x83 0x41 hits offset 1, the walk goes from 0 to 2, and the hit is refused. Offsets
        // must be passed in increasing order, since neither `start` nor `index` goes back.
        while (start < at) {
            std::uint64_t eight = 0;
            // The eight-byte step needs that much distance left before `at`; otherwise it could
            // jump past a real character start and read beyond the text.
            if (at - start >= sizeof eight) {
                std::memcpy(&eight, text.data() + start, sizeof eight);
                if ((eight & 0x8080808080808080u) == 0) {
                    start += sizeof eight;
                    index += static_cast<int>(sizeof eight);
                    continue;
                }
            }
            start += CharLength(text, start);
            ++index;
        }
        return start == at;
    };
    constexpr std::size_t kPlainSearchBytes = 32;
    if (m <= kPlainSearchBytes) {
        // Advancing by one byte, not by the length of `what`, finds overlapping matches, so
        // FindLastText answers 1 for "aa" in "aaa". It also carries on after a hit inside a
        // character.
        for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
            if (startsCharacter(at) && !found(index)) {
                return;
            }
        }
        return;
    }
    // A hit inside a character answers true, which means go on; `found` decides for the others.
    ForEachByteMatch(text, what, [&](std::size_t at) { return !startsCharacter(at) || found(index); });
}

}  // namespace

int FindText(std::string_view text, std::string_view what)
{
    // An empty `what` is found at character 0, but not in an empty text. FindLastText answers the
    // last character's index for it, again -1 when there is none.
    if (what.empty()) {
        return text.empty() ? -1 : 0;
    }
    int first = -1;
    ForEachMatch(text, what, [&](int index) {
        first = index;
        return false;
    });
    return first;
}

int FindLastText(std::string_view text, std::string_view what)
{
    int last = -1;
    if (what.empty()) {
        for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
            ++last;
        }
        return last;
    }
    ForEachMatch(text, what, [&](int index) {
        last = index;
        return true;
    });
    return last;
}

bool StartsWithText(std::string_view text, std::string_view what)
{
    return what.size() <= text.size() && text.compare(0, what.size(), what) == 0;
}

bool EndsWithText(std::string_view text, std::string_view what)
{
    // The size test must come first: the unsigned subtraction would otherwise wrap and make
    // compare throw.
    return what.size() <= text.size() && text.compare(text.size() - what.size(), what.size(), what) == 0;
}

std::string ReplaceText(const std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) {
        return text;
    }
    const std::vector<char> at = Occurrences(text, from);
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Stepping by characters passes over marks on second bytes, and skipping the replaced
        // bytes passes over overlapping marks: "aa" to "b" in "aaa" gives "ba". The inserted text
        // is not searched again.
        if (at[i] != 0) {
            out.append(text, copied, i - copied);
            // At the limit the answer ends before this replacement, and the rest of the text is
            // left out.
            if (out.size() + to.size() > kMaxTextBytes) {
                return out;
            }
            out += to;
            i += from.size();
            copied = i;
        } else {
            i += CharLength(text, i);
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string FillText(const std::string& text, int width, std::int32_t code, bool before)
{
    // The width is in bytes, not characters. The wider type keeps a very negative width from
    // overflowing.
    const long long missing = static_cast<long long>(width) - static_cast<long long>(text.size());
    if (missing <= 0) {
        return text;
    }
    const auto word = static_cast<std::uint32_t>(code);
    const std::size_t room = kMaxTextBytes > text.size() ? kMaxTextBytes - text.size() : 0;
    std::string fill;
    if (((word >> 8) & 0xFF) == 0) {
        fill.assign(std::min<std::size_t>(static_cast<std::size_t>(missing), room),
                    static_cast<char>(word & 0xFF));
    } else {
        // Pairs are never split, so an odd gap stays one byte short: 5 missing bytes take 2 pairs,
        // 4 bytes.
        const std::size_t pairs = std::min<std::size_t>(static_cast<std::size_t>(missing) / 2, room / 2);
        fill.reserve(pairs * 2);
        for (std::size_t k = 0; k < pairs; ++k) {
            fill += static_cast<char>((word >> 8) & 0xFF);
            fill += static_cast<char>(word & 0xFF);
        }
    }
    // A fill code of 0 makes zero bytes, and the text ends at the first of them: filling after
    // leaves the text as it was, filling before leaves it empty.
    return CutAtZero(before ? fill + text : text + fill);
}

std::string LowerText(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t length = CharLength(out, i);
        const auto first = static_cast<unsigned char>(out[i]);
        if (length == 1 && first >= 0x41 && first <= 0x5A) {
            // Full-width capitals 0x8260 to 0x8279 map to 0x8281 to 0x829A, a distance of 0x21
            // where ASCII has 0x20. Lengths do not change, so the copy can be rewritten during the
            // walk. Second bytes that look like ASCII letters are left alone because their
            // character has length 2.
            out[i] = static_cast<char>(first + 0x20);
        } else if (length == 2 && first == 0x82) {
            const auto second = static_cast<unsigned char>(out[i + 1]);
            if (second >= 0x60 && second <= 0x79) {
                out[i + 1] = static_cast<char>(second + 0x21);
            }
        }
        i += length;
    }
    return out;
}

std::string UpperText(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t length = CharLength(out, i);
        const auto first = static_cast<unsigned char>(out[i]);
        if (length == 1 && first >= 0x61 && first <= 0x7A) {
            out[i] = static_cast<char>(first - 0x20);
        } else if (length == 2 && first == 0x82) {
            const auto second = static_cast<unsigned char>(out[i + 1]);
            if (second >= 0x81 && second <= 0x9A) {
                out[i + 1] = static_cast<char>(second - 0x21);
            }
        }
        i += length;
    }
    return out;
}

std::vector<std::int32_t> CharCodes(const std::string& set)
{
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < set.size();) {
        const std::size_t length = CharLength(set, i);
        codes.push_back(CodeAt(set, i, length));
        i += length;
    }
    // InSet searches by halves, so the codes must be sorted; TrimText relies on its caller for the
    // same order.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

const std::vector<std::int32_t>& DefaultTrimCodes()
{
    // The last two bytes form one character, the full-width space 0x8140.
    static const std::vector<std::int32_t> codes = CharCodes(" \f\n\r\t\v\x81\x40");
    return codes;
}

std::string TrimText(const std::string& text, const std::vector<std::int32_t>& codes, bool leading,
                     bool trailing)
{
    std::size_t begin = 0;
    if (leading) {
        while (begin < text.size()) {
            const std::size_t length = CharLength(text, begin);
            if (!InSet(codes, CodeAt(text, begin, length))) {
                break;
            }
            begin += length;
        }
    }
    std::size_t end = text.size();
    if (trailing) {
        // `end` follows the last character outside the set. With " a b " trimmed on both sides,
        // begin is 1 and end moves to 2, then 4, giving "a b". If nothing but set characters
        // remains, end stays at begin and the answer is empty.
        end = begin;
        for (std::size_t i = begin; i < text.size();) {
            const std::size_t length = CharLength(text, i);
            if (!InSet(codes, CodeAt(text, i, length))) {
                end = i + length;
            }
            i += length;
        }
    }
    return text.substr(begin, end - begin);
}

// Each character of `delimiters` separates by itself, and empty pieces are left out: "a,,b" gives
// "a" and "b", or "a", ",", ",", "b" with `keep`. Without delimiters the whole text is one piece;
// an empty text gives none.
std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters, bool keep)
{
    const std::vector<std::int32_t> codes = CharCodes(delimiters);
    std::vector<std::string> pieces;
    std::size_t piece = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = CharLength(text, i);
        if (InSet(codes, CodeAt(text, i, length))) {
            if (i > piece) {
                pieces.push_back(text.substr(piece, i - piece));
            }
            if (keep) {
                pieces.push_back(text.substr(i, length));
            }
            piece = i + length;
        }
        i += length;
    }
    if (text.size() > piece) {
        pieces.push_back(text.substr(piece));
    }
    return pieces;
}

}  // namespace vmlib
