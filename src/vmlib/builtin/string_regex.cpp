#include "vmlib/builtin/string_regex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "base/sjis_literal.h"
#include "platform/codepage.h"
#include "platform/regex_engine.h"
#include "vmlib/builtin/regex_translator.h"
#include "vmlib/builtin/string_text.h"

namespace vmlib {

namespace {

bool IsCp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrail(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The characters code page 932 holds twice, which the engine's table keeps only
// once: NEC's row 13 symbols, IBM's numerals and signs, and NEC's selection of
// the IBM kanji.
void AddDuplicateCodes(std::array<char16_t, 0x10000>& units)
{
    static constexpr std::pair<std::uint16_t, char16_t> kPairs[] = {
        {0x8790, 0x2252}, {0x8791, 0x2261}, {0x8792, 0x222B}, {0x8795, 0x221A}, {0x8796, 0x22A5},
        {0x8797, 0x2220}, {0x879A, 0x2235}, {0x879B, 0x2229}, {0x879C, 0x222A}, {0xFA4A, 0x2160},
        {0xFA4B, 0x2161}, {0xFA4C, 0x2162}, {0xFA4D, 0x2163}, {0xFA4E, 0x2164}, {0xFA4F, 0x2165},
        {0xFA50, 0x2166}, {0xFA51, 0x2167}, {0xFA52, 0x2168}, {0xFA53, 0x2169}, {0xFA54, 0xFFE2},
        {0xFA58, 0x3231}, {0xFA59, 0x2116}, {0xFA5A, 0x2121}, {0xFA5B, 0x2235}, {0xEEEF, 0x2170},
        {0xEEF0, 0x2171}, {0xEEF1, 0x2172}, {0xEEF2, 0x2173}, {0xEEF3, 0x2174}, {0xEEF4, 0x2175},
        {0xEEF5, 0x2176}, {0xEEF6, 0x2177}, {0xEEF7, 0x2178}, {0xEEF8, 0x2179}, {0xEEF9, 0xFFE2},
        {0xEEFA, 0xFFE4}, {0xEEFB, 0xFF07}, {0xEEFC, 0xFF02}};
    for (const auto& [code, unit] : kPairs) {
        if (units[code] == 0) {
            units[code] = unit;
        }
    }
    // 0xED40-0xEEEC repeat 0xFA5C-0xFC4B, kanji for kanji in the same order.
    std::vector<char16_t> ibm;
    for (std::uint32_t code = 0xFA5C; code <= 0xFC4B; ++code) {
        if (IsTrail(static_cast<unsigned char>(code & 0xFF))) {
            ibm.push_back(units[code]);
        }
    }
    std::size_t next = 0;
    for (std::uint32_t code = 0xED40; code <= 0xEEEC && next < ibm.size(); ++code) {
        if (IsTrail(static_cast<unsigned char>(code & 0xFF))) {
            if (units[code] == 0) {
                units[code] = ibm[next];
            }
            ++next;
        }
    }
}

// The UTF-16 unit of every code (a byte, or lead * 256 + trail); 0 where there is
// no character. Made once from the engine's conversion table.
const std::array<char16_t, 0x10000>& UnitTable()
{
    static const std::unique_ptr<std::array<char16_t, 0x10000>> table = [] {
        auto units = std::make_unique<std::array<char16_t, 0x10000>>();
        units->fill(0);
        int ordinal = 0;
        for (const platform::cp932::CodeRange& range : platform::cp932::kRanges) {
            for (std::uint32_t code = range.first; code <= range.last; ++code, ++ordinal) {
                const std::uint8_t* utf8 = platform::cp932::kForward[ordinal];
                char16_t unit = 0;
                if (utf8[0] < 0x80) {
                    unit = utf8[0];
                } else if (utf8[2] == 0) {
                    unit = static_cast<char16_t>((utf8[0] & 0x1F) << 6 | (utf8[1] & 0x3F));
                } else {
                    unit = static_cast<char16_t>((utf8[0] & 0x0F) << 12 | (utf8[1] & 0x3F) << 6 |
                                                 (utf8[2] & 0x3F));
                }
                (*units)[code] = unit;
            }
        }
        AddDuplicateCodes(*units);
        // Control characters are themselves; 0 never reaches here (texts end there).
        for (char16_t c = 1; c < 0x20; ++c) {
            (*units)[c] = c;
        }
        (*units)[0x7F] = 0x7F;
        return units;
    }();
    return *table;
}

constexpr char kNotCp932[] = "the text is not code page 932";

// $` and $' copy the text around every match, so a replacement could grow with
// the square of the text; it stops where every text of the library stops.
constexpr std::size_t kMaxReplacedBytes = kMaxTextBytes;

// The receiver's units live here between calls, so that a long text costs no
// fresh memory (and no page faults) on every call.
thread_local std::u16string t_subject;
// The bytes t_subject was last converted from, while its units are valid: a
// script searching one text again and again (a log, a page of dialogue) pays a
// comparison, not a conversion. Compared in full, so no write to the text by
// any path can leave stale units behind.
thread_local std::string t_subjectText;
thread_local std::size_t t_subjectCount = 0;
// 1 where t_subject's unit came from two bytes, 0 where from one: the byte offset
// of a unit is then a sum over this, which runs eight units at a time, where a
// walk over the bytes would have to decide every character's length in turn.
thread_local std::basic_string<unsigned char> t_subjectPairs;
thread_local bool t_subjectValid = false;

// Units kept between calls at most; a buffer grown past this by one huge text is
// given back when the call ends.
constexpr std::size_t kKeptUnits = std::size_t{1} << 23;
// Texts kept in the list of 16 between calls at most.
constexpr std::size_t kKeptTexts = std::size_t{1} << 20;

// The buffers of the last answer handed back by the caller: 16 and 20 on a long
// text fill large ones, and fresh memory costs more than the work done in it.
thread_local std::vector<std::string> t_keptTexts;
thread_local std::string t_keptText;

void ForgetSubject()
{
    t_subjectValid = false;
    t_subjectCount = 0;
}

// What one call works on: the receiver and its units, and the compiled pattern.
struct SPrepared {
    SPrepared() = default;
    SPrepared(const SPrepared&) = delete;
    SPrepared& operator=(const SPrepared&) = delete;
    ~SPrepared()
    {
        if (t_subject.capacity() > kKeptUnits || t_subjectText.capacity() > kKeptUnits) {
            ForgetSubject();
            std::u16string().swap(t_subject);
            std::string().swap(t_subjectText);
            std::basic_string<unsigned char>().swap(t_subjectPairs);
        }
    }

    std::string_view text;
    // The valid part of the per-thread buffer.
    std::u16string_view subject;
    // One flag a unit of `subject`: whether its character took two bytes.
    const unsigned char* pairs = nullptr;
    platform::CRegex regex;
};

bool ConvertUnits(std::string_view sjis, std::u16string& units, std::size_t& count,
                  std::basic_string<unsigned char>* pairs);

bool Prepare(SPrepared& prepared, std::string_view text, std::string_view pattern, std::string& error)
{
    std::u16string units;
    if (!SjisToUnits(pattern, units)) {
        error = kNotCp932;
        return false;
    }
    std::u16string translated;
    if (!TranslateRegex(units, translated, error) || !prepared.regex.Compile(translated, error)) {
        return false;
    }
    prepared.text = text;
    if (t_subjectValid && std::string_view(t_subjectText) == text) {
        prepared.subject = std::u16string_view(t_subject.data(), t_subjectCount);
        prepared.pairs = t_subjectPairs.data();
        return true;
    }
    ForgetSubject();
    std::size_t count = 0;
    if (!ConvertUnits(text, t_subject, count, &t_subjectPairs)) {
        error = kNotCp932;
        return false;
    }
    prepared.subject = std::u16string_view(t_subject.data(), count);
    prepared.pairs = t_subjectPairs.data();
    t_subjectText.assign(text);
    t_subjectCount = count;
    t_subjectValid = true;
    return true;
}

// Byte offsets of unit positions, counted forward from a position already known;
// matches only move forward, so a whole pass over the text counts it once.
class CByteWalk {
public:
    explicit CByteWalk(const SPrepared& prepared) : m_pairs(prepared.pairs), m_units(prepared.subject.size())
    {
    }

    // The byte offset of `unit`, which lies at or after `fromUnit` (at `fromByte`).
    std::size_t From(std::size_t fromUnit, std::size_t fromByte, std::size_t unit) const
    {
        unit = std::min(unit, m_units);
        if (fromUnit >= unit) {
            return fromByte;
        }
        std::size_t pairs = 0;
        std::size_t at = fromUnit;
        // Eight flags of 0 or 1 at once: their sum gathers in the top byte.
        for (; at + 8 <= unit; at += 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, m_pairs + at, sizeof eight);
            pairs += static_cast<std::size_t>((eight * 0x0101010101010101u) >> 56);
        }
        for (; at < unit; ++at) {
            pairs += m_pairs[at];
        }
        return fromByte + (unit - fromUnit) + pairs;
    }

private:
    const unsigned char* m_pairs;
    std::size_t m_units;
};

// Group i's text, every position of which lies at or after the match's start.
std::string GroupText(const SPrepared& prepared, const CByteWalk& walk, int i, std::size_t matchUnit,
                      std::size_t matchByte)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!prepared.regex.GetGroup(i, begin, end) || begin > end || begin < matchUnit) {
        return std::string();
    }
    const std::size_t beginByte = walk.From(matchUnit, matchByte, begin);
    const std::size_t endByte = walk.From(begin, beginByte, end);
    return std::string(prepared.text.substr(beginByte, endByte - beginByte));
}

std::vector<std::string> CaptureList(const SPrepared& prepared)
{
    const CByteWalk walk(prepared);
    std::size_t begin = 0;
    std::size_t end = 0;
    prepared.regex.GetGroup(0, begin, end);
    const std::size_t beginByte = walk.From(0, 0, begin);
    std::vector<std::string> texts;
    for (int i = 0; i <= prepared.regex.GetCaptureCount(); ++i) {
        texts.push_back(GroupText(prepared, walk, i, begin, beginByte));
    }
    return texts;
}

// Steps through successive matches: after an empty match the next try is at the
// same unit for a match that is not empty, and only then one unit further.
class CMatchWalk {
public:
    explicit CMatchWalk(SPrepared& prepared) : m_prepared(prepared) {}

    platform::CRegex::EResult Next(std::size_t& begin, std::size_t& end, std::string& error)
    {
        const std::size_t length = m_prepared.subject.size();
        for (;;) {
            if (m_start > length) {
                return platform::CRegex::EResult::NotFound;
            }
            const unsigned flags =
                m_retryNotEmpty ? platform::CRegex::kNotEmptyAtStart | platform::CRegex::kAnchored : 0;
            const auto result = m_prepared.regex.Match(m_prepared.subject, m_start, flags, error);
            if (result == platform::CRegex::EResult::Failed) {
                return result;
            }
            if (result == platform::CRegex::EResult::NotFound) {
                if (!m_retryNotEmpty) {
                    return result;
                }
                m_retryNotEmpty = false;
                ++m_start;
                continue;
            }
            m_prepared.regex.GetGroup(0, begin, end);
            m_start = end;
            m_retryNotEmpty = begin == end;
            return result;
        }
    }

private:
    SPrepared& m_prepared;
    std::size_t m_start = 0;
    bool m_retryNotEmpty = false;
};

// One piece of a replacement format: bytes of the format, or a group's text.
constexpr int kLiteral = -3;
constexpr int kBefore = -1;
constexpr int kAfter = -2;

struct SFormatPiece {
    int group;
    std::size_t begin;
    std::size_t end;
};

std::vector<SFormatPiece> ReadFormat(std::string_view format, int groups)
{
    std::vector<SFormatPiece> pieces;
    std::size_t literal = 0;
    const auto flush = [&](std::size_t upTo) {
        if (upTo > literal) {
            pieces.push_back({kLiteral, literal, upTo});
        }
    };
    const auto isDigit = [&](std::size_t k) {
        return k < format.size() && format[k] >= '0' && format[k] <= '9';
    };
    std::size_t i = 0;
    while (i < format.size()) {
        const auto b = static_cast<unsigned char>(format[i]);
        if (b != '$' || i + 1 >= format.size()) {
            i += IsCp932Lead(b) && i + 1 < format.size() ? 2 : 1;
            continue;
        }
        const char next = format[i + 1];
        int group = kLiteral;
        std::size_t length = 2;
        if (next == '$') {
            flush(i + 1);
            literal = i + 2;
            i += 2;
            continue;
        }
        if (next == '&') {
            group = 0;
        } else if (next == '`') {
            group = kBefore;
        } else if (next == '\'') {
            group = kAfter;
        } else if (isDigit(i + 1)) {
            const int one = next - '0';
            if (isDigit(i + 2)) {
                const int two = one * 10 + (format[i + 2] - '0');
                if (two >= 1 && two <= groups) {
                    group = two;
                    length = 3;
                }
            }
            if (group == kLiteral && one >= 1 && one <= groups) {
                group = one;
            }
        }
        if (group == kLiteral) {
            ++i;
            continue;
        }
        flush(i);
        pieces.push_back({group, 0, 0});
        i += length;
        literal = i;
    }
    flush(format.size());
    return pieces;
}

// Conversion runs in this many pieces at once once the text is this long.
constexpr std::size_t kPieces = 4;
constexpr std::size_t kPieceMinimum = 4096;

struct SPiece {
    std::size_t at;
    std::size_t end;
    // Where its units are written first: its own first byte's offset.
    std::size_t first;
};

const std::array<unsigned char, 256>& LeadFlags()
{
    static const std::array<unsigned char, 256> flags = [] {
        std::array<unsigned char, 256> lead{};
        for (int b = 0; b < 256; ++b) {
            lead[static_cast<std::size_t>(b)] = IsCp932Lead(static_cast<unsigned char>(b)) ? 1 : 0;
        }
        return lead;
    }();
    return flags;
}

// One character at `at`, with a pair still inside its piece; false when it has no
// unit. No branch on the kind of character: Japanese text mixes one- and
// two-byte characters too irregularly for a predictor.
// With kPairs each unit's flag goes to the same offset of `flags` as the unit's.
template <bool kPairs>
inline bool Step(const unsigned char* bytes, const unsigned char* lead, const char16_t* table,
                 std::size_t& at, char16_t*& out, const char16_t* outBase, unsigned char* flags)
{
    const std::size_t first = bytes[at];
    const std::size_t pair = lead[first];
    const char16_t unit = table[first << (8 * pair) | (bytes[at + 1] & (0 - pair))];
    if constexpr (kPairs) {
        flags[out - outBase] = static_cast<unsigned char>(pair);
    }
    *out++ = unit;
    at += 1 + pair;
    return unit != 0;
}

}  // namespace

namespace {

// Converts into `units`, which grows to the text's byte count and never shrinks
// here (so a buffer used again is not cleared again); `count` units are valid.
// With kPairs, `flags` (as long as `units`) gets each unit's pair flag.
template <bool kPairs>
bool ConvertUnitsWith(std::string_view sjis, std::u16string& units, std::size_t& count, unsigned char* flags)
{
    const std::array<char16_t, 0x10000>& table = UnitTable();
    const auto* bytes = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    char16_t* out = units.data();

    // A byte below 0x40 is never part of a pair, so the character after it starts
    // where it stands: the text is cut there into pieces converted side by side,
    // each piece's units written at its own byte offset (never more units than
    // bytes) and moved together afterwards.
    std::array<SPiece, kPieces> pieces{};
    std::size_t pieceCount = 0;
    std::size_t from = 0;
    for (std::size_t k = 1; k <= kPieces; ++k) {
        std::size_t cut = n;
        if (k < kPieces && n >= kPieceMinimum) {
            cut = std::max(from, k * (n / kPieces));
            const std::size_t limit = std::min(n, cut + 256);
            while (cut < limit && bytes[cut - 1] >= 0x40) {
                ++cut;
            }
            if (cut == limit) {
                continue;
            }
        }
        pieces[pieceCount++] = SPiece{from, cut, from};
        from = cut;
        if (cut == n) {
            break;
        }
    }
    bool missing = false;
    const unsigned char* lead = LeadFlags().data();
    const char16_t* units16 = table.data();
    std::array<char16_t*, kPieces> write{};
    for (std::size_t k = 0; k < pieceCount; ++k) {
        write[k] = out + pieces[k].first;
    }
    if (pieceCount == kPieces) {
        // Four independent chains, kept in registers, while every piece has a pair left.
        std::size_t a0 = pieces[0].at, a1 = pieces[1].at, a2 = pieces[2].at, a3 = pieces[3].at;
        const std::size_t e0 = pieces[0].end, e1 = pieces[1].end, e2 = pieces[2].end, e3 = pieces[3].end;
        char16_t *w0 = write[0], *w1 = write[1], *w2 = write[2], *w3 = write[3];
        bool ok = true;
        while (a0 + 1 < e0 && a1 + 1 < e1 && a2 + 1 < e2 && a3 + 1 < e3) {
            // A step takes at most two bytes: this many rounds need no bound check.
            const std::size_t rounds = std::max<std::size_t>(
                1, std::min({(e0 - a0 - 1) / 2, (e1 - a1 - 1) / 2, (e2 - a2 - 1) / 2, (e3 - a3 - 1) / 2}));
            for (std::size_t r = 0; r < rounds; ++r) {
                ok &= Step<kPairs>(bytes, lead, units16, a0, w0, out, flags);
                ok &= Step<kPairs>(bytes, lead, units16, a1, w1, out, flags);
                ok &= Step<kPairs>(bytes, lead, units16, a2, w2, out, flags);
                ok &= Step<kPairs>(bytes, lead, units16, a3, w3, out, flags);
            }
        }
        missing |= !ok;
        pieces[0].at = a0, pieces[1].at = a1, pieces[2].at = a2, pieces[3].at = a3;
        write[0] = w0, write[1] = w1, write[2] = w2, write[3] = w3;
    }
    std::size_t total = 0;
    for (std::size_t k = 0; k < pieceCount; ++k) {
        SPiece& piece = pieces[k];
        char16_t* w = write[k];
        while (piece.at + 1 < piece.end) {
            missing |= !Step<kPairs>(bytes, lead, units16, piece.at, w, out, flags);
        }
        if (piece.at < piece.end) {
            const unsigned char last = bytes[piece.at];
            const char16_t unit = IsCp932Lead(last) ? 0 : table[last];
            missing |= unit == 0;
            if constexpr (kPairs) {
                flags[w - out] = 0;
            }
            *w++ = unit;
            ++piece.at;
        }
        const auto length = static_cast<std::size_t>(w - (out + piece.first));
        if (piece.first != total) {
            std::memmove(out + total, out + piece.first, length * sizeof(char16_t));
            if constexpr (kPairs) {
                std::memmove(flags + total, flags + piece.first, length);
            }
        }
        total += length;
    }
    count = missing ? 0 : total;
    return !missing;
}

bool ConvertUnits(std::string_view sjis, std::u16string& units, std::size_t& count,
                  std::basic_string<unsigned char>* pairs)
{
    const std::size_t n = sjis.size();
    if (units.size() < n) {
        units.resize(n);
    }
    if (pairs == nullptr) {
        return ConvertUnitsWith<false>(sjis, units, count, nullptr);
    }
    if (pairs->size() < n) {
        pairs->resize(n);
    }
    return ConvertUnitsWith<true>(sjis, units, count, pairs->data());
}

}  // namespace

bool SjisToUnits(std::string_view sjis, std::u16string& units)
{
    std::size_t count = 0;
    const bool converted = ConvertUnits(sjis, units, count, nullptr);
    units.resize(count);
    return converted;
}

SRegexAnswer RegexMatch(std::string_view text, std::string_view pattern, bool whole, bool captures)
{
    SRegexAnswer answer;
    SPrepared prepared;
    if (!Prepare(prepared, text, pattern, answer.error)) {
        answer.failed = true;
        return answer;
    }
    const unsigned flags = whole ? platform::CRegex::kAnchored | platform::CRegex::kEndAnchored : 0;
    const auto result = prepared.regex.Match(prepared.subject, 0, flags, answer.error);
    if (result == platform::CRegex::EResult::Failed) {
        answer.failed = true;
        return answer;
    }
    answer.found = result == platform::CRegex::EResult::Found;
    if (answer.found && captures) {
        answer.texts = CaptureList(prepared);
    }
    return answer;
}

SRegexAnswer RegexMatchAll(std::string_view text, std::string_view pattern)
{
    SRegexAnswer answer;
    SPrepared prepared;
    if (!Prepare(prepared, text, pattern, answer.error)) {
        answer.failed = true;
        return answer;
    }
    answer.texts.swap(t_keptTexts);
    answer.texts.clear();
    CMatchWalk matches(prepared);
    const CByteWalk walk(prepared);
    std::size_t unit = 0;
    std::size_t byte = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    auto result = matches.Next(begin, end, answer.error);
    if (result == platform::CRegex::EResult::Failed) {
        answer.failed = true;
        return answer;
    }
    answer.cleared = true;
    while (result == platform::CRegex::EResult::Found) {
        const std::size_t beginByte = walk.From(unit, byte, begin);
        const std::size_t endByte = walk.From(begin, beginByte, end);
        answer.texts.emplace_back(text.substr(beginByte, endByte - beginByte));
        unit = end;
        byte = endByte;
        result = matches.Next(begin, end, answer.error);
    }
    answer.failed = result == platform::CRegex::EResult::Failed;
    answer.found = !answer.texts.empty();
    return answer;
}

SRegexAnswer RegexReplace(std::string_view text, std::string_view pattern, std::string_view format)
{
    SRegexAnswer answer;
    SPrepared prepared;
    std::u16string formatUnits;
    if (!Prepare(prepared, text, pattern, answer.error) || !SjisToUnits(format, formatUnits)) {
        if (answer.error.empty()) {
            answer.error = kNotCp932;
        }
        answer.failed = true;
        answer.text = text;
        return answer;
    }
    const std::vector<SFormatPiece> pieces = ReadFormat(format, prepared.regex.GetCaptureCount());
    std::string out;
    out.swap(t_keptText);
    out.clear();
    out.reserve(text.size() + text.size() / 2);
    CMatchWalk matches(prepared);
    const CByteWalk walk(prepared);
    std::size_t copiedByte = 0;
    std::size_t unit = 0;
    std::size_t byte = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    platform::CRegex::EResult result;
    while ((result = matches.Next(begin, end, answer.error)) == platform::CRegex::EResult::Found) {
        const std::size_t beginByte = walk.From(unit, byte, begin);
        const std::size_t endByte = walk.From(begin, beginByte, end);
        out.append(text.substr(copiedByte, beginByte - copiedByte));
        for (const SFormatPiece& piece : pieces) {
            if (piece.group == kLiteral) {
                out.append(format.substr(piece.begin, piece.end - piece.begin));
            } else if (piece.group == kBefore) {
                out.append(text.substr(0, beginByte));
            } else if (piece.group == kAfter) {
                out.append(text.substr(endByte));
            } else if (piece.group == 0) {
                out.append(text.substr(beginByte, endByte - beginByte));
            } else {
                out += GroupText(prepared, walk, piece.group, begin, beginByte);
            }
            if (out.size() > kMaxReplacedBytes) {
                answer.error = "the replaced text is longer than the limit set by the application";
                answer.failed = true;
                answer.text = text;
                return answer;
            }
        }
        copiedByte = endByte;
        unit = end;
        byte = endByte;
    }
    if (result == platform::CRegex::EResult::Failed) {
        answer.failed = true;
        answer.text = text;
        return answer;
    }
    out.append(text.substr(copiedByte));
    answer.text = std::move(out);
    return answer;
}

void KeepAnswerBuffers(SRegexAnswer&& answer)
{
    // The larger buffer stays: an answer of the other function brings an empty one.
    if (answer.texts.capacity() <= kKeptTexts && answer.texts.capacity() > t_keptTexts.capacity()) {
        answer.texts.clear();
        t_keptTexts.swap(answer.texts);
    }
    if (answer.text.capacity() <= kKeptUnits && answer.text.capacity() > t_keptText.capacity()) {
        t_keptText.swap(answer.text);
    }
}

std::string RegexNoticeText(const std::string& pattern, const std::string& error)
{
    return "不正な正規表現【 "_sj + pattern + " 】です\n"_sj + error;
}

}  // namespace vmlib
