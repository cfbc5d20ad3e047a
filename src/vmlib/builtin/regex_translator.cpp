/*
 * Rewrites a regular expression into PCRE2 syntax, one unit at a time. TranslateRegex builds a
 * CTranslator over the pattern, and Run counts the capturing groups first, then moves one cursor
 * forward and hands items to Escape, Class or Quantifier, which append to the shared output and
 * step past what they read. Sets of characters are lists of 16-bit ranges, so negation is worked
 * out here and not by the engine. Where a grammar rule is broken, Fail stores the reason and a
 * false return travels up to Run, which hands the reason out.
 */
#include "vmlib/builtin/regex_translator.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/regex_engine.h"

namespace vmlib {

namespace {

using Range = std::pair<char16_t, char16_t>;
using RangeList = std::vector<Range>;

constexpr char16_t kLast = 0xFFFF;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int HexValue(char16_t c)
{
    if (IsDigit(c)) {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// ECMAScript's white space and line terminators.
const RangeList& SpaceRanges()
{
    static const RangeList ranges = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                                     {0x180E, 0x180E}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
                                     {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
    return ranges;
}

const RangeList& DigitRanges()
{
    static const RangeList ranges = {{u'0', u'9'}};
    return ranges;
}

const RangeList& WordRanges()
{
    static const RangeList ranges = {{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}};
    return ranges;
}

// The dot: everything but the line terminators.
const RangeList& DotRanges()
{
    static const RangeList ranges = {{0x00, 0x09}, {0x0B, 0x0C}, {0x0E, 0x2027}, {0x202A, kLast}};
    return ranges;
}

// Sorts the ranges and joins those that overlap or touch, which is the form Complement needs: a-c
// and d-f become a-f, because d is no further than one past c.
RangeList Normalise(RangeList ranges)
{
    std::sort(ranges.begin(), ranges.end());
    RangeList merged;
    for (const Range& r : ranges) {
        // The sum is done in 32 bits, so a range that ends at 0xFFFF gives 0x10000 and takes in
        // what follows instead of wrapping to 0.
        if (!merged.empty() && static_cast<std::uint32_t>(r.first) <= merged.back().second + 1u) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// Lists the gaps between ranges, which must be sorted and disjoint; the fixed lists above come
// here without Normalise, so their order matters. The digits 0x30-0x39 give 0x00-0x2F and
// 0x3A-0xFFFF. An empty list gives the full range, and the full range gives an empty list.
RangeList Complement(const RangeList& sorted)
{
    RangeList out;
    std::uint32_t next = 0;
    for (const Range& r : sorted) {
        if (r.first > next) {
            out.emplace_back(static_cast<char16_t>(next), static_cast<char16_t>(r.first - 1));
        }
        next = static_cast<std::uint32_t>(r.second) + 1;
    }
    if (next <= kLast) {
        out.emplace_back(static_cast<char16_t>(next), kLast);
    }
    return out;
}

// Holds one translation. The pattern is only viewed and the output only referred to, so both must
// outlive the object, and since Run appends without clearing, each object serves one run.
class CTranslator {
public:
    CTranslator(std::u16string_view pattern, std::u16string& out) : m_p(pattern), m_out(out) {}

    bool Run(std::string& error);

private:
    bool Fail(const char* reason)
    {
        m_error = reason;
        return false;
    }
    bool More(std::size_t k = 0) const { return m_i + k < m_p.size(); }
    // Gives 0 past the end, so lookahead needs no bounds test of its own. A NUL unit inside the
    // pattern reads the same, so it is More that decides where the pattern ends.
    char16_t At(std::size_t k = 0) const { return More(k) ? m_p[m_i + k] : 0; }

    int CountGroups() const;
    bool Escape();
    bool CharacterEscape(char16_t& unit);
    bool Class();
    // One class atom: a single unit, or the ranges of a class escape.
    bool ClassAtom(bool& single, char16_t& unit, RangeList& set);
    // A braced quantifier at the cursor: true when there is one, and then its bounds.
    bool ReadBraces(std::size_t& length, std::uint32_t& low, bool& hasHigh, std::uint32_t& high) const;
    bool Quantifier();

    void Literal(char16_t unit);
    void Emit(const char* ascii);
    void EmitNumber(std::uint32_t n);
    void EmitSet(const RangeList& ranges);

    std::u16string_view m_p;
    std::u16string& m_out;
    std::size_t m_i = 0;
    int m_groups = 0;
    std::string m_error;
};

// Counts the parentheses that capture, skipping escaped units, class contents and groups that
// start with "(?". The pattern (a)[(](?:b)\( has one: the second parenthesis lies in a class, the
// third does not capture and the last is escaped.
int CTranslator::CountGroups() const
{
    int groups = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < m_p.size(); ++i) {
        const char16_t c = m_p[i];
        if (c == u'\\') {
            ++i;
        } else if (inClass) {
            inClass = c != u']';
        } else if (c == u'[') {
            inClass = true;
        } else if (c == u'(' && (i + 1 >= m_p.size() || m_p[i + 1] != u'?')) {
            ++groups;
        }
    }
    return groups;
}

void CTranslator::Emit(const char* ascii)
{
    for (; *ascii != '\0'; ++ascii) {
        m_out += static_cast<char16_t>(*ascii);
    }
}

void CTranslator::EmitNumber(std::uint32_t n)
{
    Emit(std::to_string(n).c_str());
}

// Writes one unit so that it can't be taken for syntax, inside a class or outside: ASCII letters
// and digits go out bare, all others as a hexadecimal code without leading zeros. The hyphen
// becomes \x{2d}, and unit 0 becomes \x{0}.
void CTranslator::Literal(char16_t unit)
{
    if (IsAsciiLetter(unit) || IsDigit(unit)) {
        m_out += unit;
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    Emit("\\x{");
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (unit >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            m_out += static_cast<char16_t>(kHex[digit]);
            started = true;
        }
    }
    m_out += u'}';
}

void CTranslator::EmitSet(const RangeList& ranges)
{
    // A set that holds nothing must still be a valid class that never matches. By default PCRE2
    // takes a closing bracket right after the opening one as a member, so the set is written as
    // the negation of every unit.
    if (ranges.empty()) {
        Emit("[^\\x{0}-\\x{ffff}]");
        return;
    }
    m_out += u'[';
    for (const Range& r : ranges) {
        Literal(r.first);
        if (r.second != r.first) {
            m_out += u'-';
            Literal(r.second);
        }
    }
    m_out += u']';
}

// Decodes the escapes that stand for one unit, inside and outside of classes. Each successful case
// leaves the cursor on the last unit it used, and the step at the end moves past it.
bool CTranslator::CharacterEscape(char16_t& unit)
{
    // The cursor is on the character after the backslash.
    const char16_t e = At();
    switch (e) {
        case u'f':
            unit = 0x0C;
            break;
        case u'n':
            unit = 0x0A;
            break;
        case u'r':
            unit = 0x0D;
            break;
        case u't':
            unit = 0x09;
            break;
        case u'v':
            unit = 0x0B;
            break;
        case u'c':
            if (!IsAsciiLetter(At(1))) {
                return Fail("\\c must be followed by a letter");
            }
            // The remainder drops the difference between upper and lower case: J is 74 and j is
            // 106, and both give 10, the line feed.
            unit = static_cast<char16_t>(At(1) % 32);
            ++m_i;
            break;
        case u'x':
        case u'u': {
            const int digits = e == u'x' ? 2 : 4;
            std::uint32_t value = 0;
            for (int k = 1; k <= digits; ++k) {
                const int h = HexValue(At(static_cast<std::size_t>(k)));
                if (h < 0) {
                    return Fail(e == u'x' ? "\\x must be followed by two hexadecimal digits"
                                          : "\\u must be followed by four hexadecimal digits");
                }
                value = value * 16 + static_cast<std::uint32_t>(h);
            }
            unit = static_cast<char16_t>(value);
            m_i += static_cast<std::size_t>(digits);
            break;
        }
        default:
            // Letters, digits, "_" and "$" may start or continue a name, and such
            // an escape means nothing in ECMAScript.
            if (IsAsciiLetter(e) || IsDigit(e) || e == u'_' || e == u'$') {
                return Fail("unrecognized character follows \\");
            }
            unit = e;
            break;
    }
    ++m_i;
    return true;
}

bool CTranslator::Escape()
{
    // The cursor is on the backslash.
    if (!More(1)) {
        return Fail("\\ at end of pattern");
    }
    ++m_i;
    const char16_t e = At();
    switch (e) {
        case u'b':
            Emit("\\b");
            ++m_i;
            return true;
        case u'B':
            Emit("\\B");
            ++m_i;
            return true;
        case u'd':
        case u'D':
        case u's':
        case u'S':
        case u'w':
        case u'W': {
            const char16_t lower = static_cast<char16_t>(e | 0x20);
            const RangeList& set = lower == u'd'   ? DigitRanges()
                                   : lower == u's' ? SpaceRanges()
                                                   : WordRanges();
            // The members are spelled out so that the lists above, and not the engine, settle what
            // counts as space or word: \D becomes [\x{0}-\x{2f}\x{3a}-\x{ffff}].
            EmitSet(e == lower ? set : Complement(set));
            ++m_i;
            return true;
        }
        default:
            break;
    }
    if (e == u'0') {
        if (IsDigit(At(1))) {
            return Fail("a decimal escape may not start with 0");
        }
        Literal(0);
        ++m_i;
        return true;
    }
    if (IsDigit(e)) {
        std::uint32_t n = 0;
        while (IsDigit(At())) {
            // The cap keeps a long run of digits from wrapping round to a small number that would
            // pass for an existing group. All digits belong to the reference, so \12 is group 12
            // and never group 1 before a 2.
            n = std::min<std::uint32_t>(n * 10 + static_cast<std::uint32_t>(At() - u'0'), 1000000);
            ++m_i;
        }
        // The count covers the whole pattern, so a reference to a group that opens later, as in
        // \1(a), is accepted.
        if (n > static_cast<std::uint32_t>(m_groups)) {
            return Fail("reference to non-existent subpattern");
        }
        Emit("\\g{");
        EmitNumber(n);
        m_out += u'}';
        return true;
    }
    char16_t unit = 0;
    if (!CharacterEscape(unit)) {
        return false;
    }
    Literal(unit);
    return true;
}

// Reads one member of a class and tells the caller through single which result to use: unit when
// true, set when false. The caller has made sure that there is a unit left.
bool CTranslator::ClassAtom(bool& single, char16_t& unit, RangeList& set)
{
    single = true;
    if (At() != u'\\') {
        unit = At();
        ++m_i;
        return true;
    }
    if (!More(1)) {
        return Fail("\\ at end of pattern");
    }
    ++m_i;
    const char16_t e = At();
    switch (e) {
        case u'b':
            unit = 0x08;
            ++m_i;
            return true;
        case u'd':
        case u'D':
        case u's':
        case u'S':
        case u'w':
        case u'W': {
            const char16_t lower = static_cast<char16_t>(e | 0x20);
            const RangeList& base = lower == u'd'   ? DigitRanges()
                                    : lower == u's' ? SpaceRanges()
                                                    : WordRanges();
            set = e == lower ? base : Complement(base);
            single = false;
            ++m_i;
            return true;
        }
        default:
            break;
    }
    if (e == u'0' && !IsDigit(At(1))) {
        unit = 0;
        ++m_i;
        return true;
    }
    if (IsDigit(e)) {
        return Fail("invalid escape sequence in character class");
    }
    return CharacterEscape(unit);
}

// Collects all members into one list and writes it out as a set. A bracket that closes at once is
// accepted, so [] becomes the set that never matches and [^] the set of all units.
bool CTranslator::Class()
{
    // The cursor is on the opening bracket.
    ++m_i;
    bool negate = false;
    if (At() == u'^' && More()) {
        negate = true;
        ++m_i;
    }
    RangeList ranges;
    for (;;) {
        if (!More()) {
            return Fail("missing terminating ] for character class");
        }
        if (At() == u']') {
            ++m_i;
            break;
        }
        bool singleA = true;
        char16_t a = 0;
        RangeList setA;
        if (!ClassAtom(singleA, a, setA)) {
            return false;
        }
        // A hyphen makes a range only with a member on both sides: in [a-] it is read as a literal
        // on the next turn, and in [-a] ClassAtom has already taken it as the first member.
        if (At() == u'-' && More(1) && At(1) != u']') {
            ++m_i;
            bool singleB = true;
            char16_t b = 0;
            RangeList setB;
            if (!ClassAtom(singleB, b, setB)) {
                return false;
            }
            if (!singleA || !singleB) {
                return Fail("invalid range in character class");
            }
            if (a > b) {
                return Fail("range out of order in character class");
            }
            ranges.emplace_back(a, b);
        } else if (singleA) {
            ranges.emplace_back(a, a);
        } else {
            ranges.insert(ranges.end(), setA.begin(), setA.end());
        }
    }
    // Must come before the complement, which relies on sorted ranges. For [^b-da-c] the list
    // becomes a-d, and the class is written as [\x{0}-\x{60}e-\x{ffff}].
    ranges = Normalise(std::move(ranges));
    EmitSet(negate ? Complement(ranges) : ranges);
    return true;
}

// Only looks ahead and leaves the cursor alone, so Run can treat a failed read as a literal brace.
// {3} gives 3 and 3, {2,} gives 2 without an upper bound, and {,5} is no quantifier because the
// first number is missing.
bool CTranslator::ReadBraces(std::size_t& length, std::uint32_t& low, bool& hasHigh,
                             std::uint32_t& high) const
{
    std::size_t k = 1;
    const auto number = [&](std::uint32_t& value) {
        const std::size_t first = k;
        value = 0;
        while (IsDigit(At(k))) {
            // With this cap the next step is at most 2684354559, which still fits in 32 bits, so a
            // huge count can't wrap to a small one.
            value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(At(k) - u'0'), 0xFFFFFFF);
            ++k;
        }
        return k > first;
    };
    if (!number(low)) {
        return false;
    }
    hasHigh = true;
    high = low;
    if (At(k) == u',') {
        ++k;
        hasHigh = number(high);
    }
    if (At(k) != u'}' || !More(k)) {
        return false;
    }
    length = k + 1;
    return true;
}

bool CTranslator::Quantifier()
{
    // The cursor is on "*", "+", "?" or a "{" that starts a quantifier.
    if (At() == u'{') {
        std::size_t length = 0;
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        bool hasHigh = false;
        // The result isn't tested because Run comes here with a brace only after the same read has
        // succeeded.
        ReadBraces(length, low, hasHigh, high);
        if (hasHigh && high < low) {
            return Fail("numbers out of order in {} quantifier");
        }
        m_out += u'{';
        EmitNumber(low);
        if (!hasHigh || high != low) {
            m_out += u',';
            if (hasHigh) {
                EmitNumber(high);
            }
        }
        m_out += u'}';
        m_i += length;
    } else {
        m_out += At();
        ++m_i;
    }
    // Takes the mark of a lazy quantifier. A plus sign here is left for Run, which rejects it, so
    // a++ can't reach PCRE2 as a possessive quantifier.
    if (At() == u'?' && More()) {
        m_out += u'?';
        ++m_i;
    }
    return true;
}

bool CTranslator::Run(std::string& error)
{
    m_groups = CountGroups();
    // What each open parenthesis was: a lookahead cannot be repeated.
    std::vector<bool> lookaheads;
    // Whether the item just written may take a quantifier. It starts false, so *a fails, and it is
    // false after an alternation bar, an opening parenthesis, an anchor or another quantifier, so
    // a** fails too.
    bool repeatable = false;
    while (More()) {
        // Stops the work early on a long pattern; the output of the last item is covered by the
        // same test after the loop.
        if (m_out.size() > platform::kRegexMaxPatternUnits) {
            error = "pattern string is longer than the limit set by the application";
            return false;
        }
        const char16_t c = At();
        bool ok = true;
        bool nowRepeatable = true;
        switch (c) {
            case u'|':
                m_out += c;
                ++m_i;
                nowRepeatable = false;
                break;
            case u'(':
                if (At(1) == u'?' && More(1)) {
                    const char16_t kind = At(2);
                    if (!More(2) || (kind != u':' && kind != u'=' && kind != u'!')) {
                        ok = Fail("unrecognized character after (?");
                        break;
                    }
                    m_out += u"(?";
                    m_out += kind;
                    m_i += 3;
                    lookaheads.push_back(kind != u':');
                } else {
                    m_out += c;
                    ++m_i;
                    lookaheads.push_back(false);
                }
                nowRepeatable = false;
                break;
            case u')':
                if (lookaheads.empty()) {
                    ok = Fail("unmatched closing parenthesis");
                    break;
                }
                // The flag comes from the matching opening parenthesis: (?:a)* is accepted and
                // (?=a)* is not.
                nowRepeatable = !lookaheads.back();
                lookaheads.pop_back();
                m_out += c;
                ++m_i;
                break;
            case u'^':
            case u'$':
                m_out += c;
                ++m_i;
                nowRepeatable = false;
                break;
            case u'*':
            case u'+':
            case u'?':
                ok = repeatable ? Quantifier() : Fail("quantifier does not follow a repeatable item");
                nowRepeatable = false;
                break;
            case u'{': {
                std::size_t length = 0;
                std::uint32_t low = 0;
                std::uint32_t high = 0;
                bool hasHigh = false;
                if (ReadBraces(length, low, hasHigh, high)) {
                    ok = repeatable ? Quantifier() : Fail("quantifier does not follow a repeatable item");
                    nowRepeatable = false;
                } else {
                    Literal(c);
                    ++m_i;
                }
                break;
            }
            case u'.':
                EmitSet(DotRanges());
                ++m_i;
                break;
            case u'[':
                ok = Class();
                break;
            case u'\\': {
                // Read before Escape moves the cursor; the two word-boundary assertions can't be
                // repeated.
                const char16_t e = At(1);
                ok = Escape();
                nowRepeatable = e != u'b' && e != u'B';
                break;
            }
            default:
                Literal(c);
                ++m_i;
                break;
        }
        if (!ok) {
            error = m_error;
            return false;
        }
        repeatable = nowRepeatable;
    }
    if (!lookaheads.empty()) {
        error = "missing closing parenthesis";
        return false;
    }
    if (m_out.size() > platform::kRegexMaxPatternUnits) {
        error = "pattern string is longer than the limit set by the application";
        return false;
    }
    return true;
}

}  // namespace

// Replaces whatever out held. A failure leaves it empty and sets error, while success leaves error
// untouched. The reservation is only a starting guess, since one unit can grow to the eight of
// \x{ffff}.
bool TranslateRegex(std::u16string_view pattern, std::u16string& out, std::string& error)
{
    out.clear();
    out.reserve(pattern.size() * 2);
    CTranslator translator(pattern, out);
    if (!translator.Run(error)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace vmlib
