/*
 * Cuts Shift_JIS bytes into tokens. NextToken notes where it starts, skips space and comments,
 * lets the first byte choose the kind of token, and stamps the result with its line and column.
 * MoveBack undoes just the last read; longer lookahead uses the stack of saved positions, where
 * each Save needs one Restore or Drop. Two-byte characters are stepped over whole, as their second
 * byte can equal a backslash, bracket or brace. CTokenList gives the same save and restore over
 * tokens already read.
 */
#include "data/scenario_token.h"

#include <algorithm>

namespace advengine {

namespace {

constexpr std::uint8_t kFullWidthLead = 0x81;
constexpr std::uint8_t kFullWidthSpaceTrail = 0x40;

bool IsLeadByte(std::uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
}

bool IsDigit(std::uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

std::int32_t SingleByteKind(std::uint8_t byte)
{
    switch (byte) {
        case '(':
            return kTokenOpenParen;
        case ')':
            return kTokenCloseParen;
        case ',':
            return kTokenComma;
        case '-':
            return kTokenMinus;
        case '.':
            return kTokenPeriod;
        case ';':
            return kTokenSemicolon;
        case '=':
            return kTokenEquals;
        case '[':
            return kTokenOpenBracket;
        case ']':
            return kTokenCloseBracket;
        case '{':
            return kTokenOpenBrace;
        case '}':
            return kTokenCloseBrace;
        default:
            return kTokenEmpty;
    }
}

}  // namespace

// A null or reversed range is treated as empty input. Offset 0 is always the first line start,
// which Stamp relies on to find a line for any position.
CTokenAnalyser::CTokenAnalyser(const std::uint8_t* begin, const std::uint8_t* end)
    : m_begin(begin), m_size(begin != nullptr && end > begin ? static_cast<std::size_t>(end - begin) : 0)
{
    m_lineStarts.push_back(0);
    for (std::size_t i = 0; i < m_size; ++i) {
        if (At(i) == '\n') {
            m_lineStarts.push_back(i + 1);
        }
    }
}

// Leaves m_readStart alone, so a read must come before the next MoveBack.
void CTokenAnalyser::Restore()
{
    if (!m_saved.empty()) {
        m_position = m_saved.back();
        m_saved.pop_back();
    }
}

void CTokenAnalyser::Drop()
{
    if (!m_saved.empty()) {
        m_saved.pop_back();
    }
}

// A lead byte that is the last byte counts as single, so a step of two can't pass the end.
bool CTokenAnalyser::IsLeadPair(std::size_t position) const
{
    return position + 1 < m_size && IsLeadByte(At(position));
}

// Tells where a name ends. '=' isn't listed, so a=b is one name even though '=' at the start of a
// token is a token itself.
bool CTokenAnalyser::IsDelimiter(std::size_t position) const
{
    switch (At(position)) {
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '"':
        case '\'':
        case '(':
        case ')':
        case ',':
        case '-':
        case '.':
        case '/':
        case ';':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        case kFullWidthLead:
            return position + 1 < m_size && At(position + 1) == kFullWidthSpaceTrail;
        default:
            return false;
    }
}

bool CTokenAnalyser::SkipSpace()
{
    const std::size_t start = m_position;
    while (m_position < m_size) {
        const std::uint8_t byte = At(m_position);
        if (byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ') {
            ++m_position;
        } else if (byte == kFullWidthLead && m_position + 1 < m_size &&
                   At(m_position + 1) == kFullWidthSpaceTrail) {
            m_position += 2;
        } else {
            break;
        }
    }
    return m_position != start;
}

void CTokenAnalyser::SkipPastLineFeed()
{
    while (m_position < m_size) {
        if (IsLeadPair(m_position)) {
            m_position += 2;
        } else if (At(m_position++) == '\n') {
            return;
        }
    }
}

bool CTokenAnalyser::SkipComment()
{
    if (m_position >= m_size) {
        return false;
    }
    const std::uint8_t byte = At(m_position);
    const std::uint8_t next = m_position + 1 < m_size ? At(m_position + 1) : 0;
    if ((byte == '#' && next == '#') || (byte == '/' && next == '/')) {
        SkipPastLineFeed();
        return true;
    }
    if (byte == '.' && (m_position == 0 || At(m_position - 1) == '\n' || At(m_position - 1) == 0)) {
        SkipPastLineFeed();
        return true;
    }
    if (byte == '/' && next == '*') {
        m_position += 2;
        int depth = 1;
        while (m_position < m_size) {
            const std::uint8_t c = At(m_position);
            const std::uint8_t d = m_position + 1 < m_size ? At(m_position + 1) : 0;
            if (c == '/' && d == '*') {
                ++depth;
                m_position += 2;
            } else if (c == '*' && d == '/') {
                m_position += 2;
                if (--depth == 0) {
                    break;
                }
            } else {
                m_position += IsLeadPair(m_position) ? 2 : 1;
            }
        }
        return true;
    }
    return false;
}

// Space and comments can alternate, so this repeats until a pass finds neither.
void CTokenAnalyser::SkipSpaceAndComments()
{
    while (m_position < m_size) {
        const bool spaced = SkipSpace();
        const bool commented = SkipComment();
        if (!spaced && !commented) {
            break;
        }
    }
}

void CTokenAnalyser::Stamp(CToken& token, std::size_t position)
{
    const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    const auto line = static_cast<std::size_t>(next - m_lineStarts.begin());
    const std::size_t lineStart = m_lineStarts[line - 1];
    std::size_t p = lineStart;
    std::int32_t column = 1;
    if (m_columnLineStart == lineStart && position >= m_columnPosition) {
        p = m_columnPosition;
        column = m_columnValue;
    }
    while (p < position) {
        p += IsLeadPair(p) ? 2 : 1;
        ++column;
    }
    m_columnLineStart = lineStart;
    m_columnPosition = position;
    m_columnValue = column;
    token.line = static_cast<std::int32_t>(line);
    token.column = column;
}

// Returns the text without its quotes. A line break or the end of input also closes the literal,
// and the break is left unread. A backslash is dropped only before the same quote; otherwise it
// stays with the character after it, and because both are taken together, the quote after a double
// backslash still closes the literal.
CToken CTokenAnalyser::ReadLiteral(std::int32_t kind)
{
    const std::uint8_t quote = At(m_position++);
    std::string text;
    while (m_position < m_size) {
        const std::uint8_t byte = At(m_position);
        if (byte == quote) {
            ++m_position;
            break;
        }
        if (byte == '\n' || byte == '\r') {
            break;
        }
        if (byte == '\\') {
            if (m_position + 1 >= m_size) {
                text.push_back('\\');
                ++m_position;
                break;
            }
            const std::uint8_t next = At(m_position + 1);
            if (next == quote) {
                text.push_back(static_cast<char>(quote));
                m_position += 2;
            } else if (next == '\n' || next == '\r') {
                // The line break still ends the literal.
                text.push_back('\\');
                ++m_position;
            } else {
                const std::size_t length = IsLeadPair(m_position + 1) ? 2 : 1;
                text.append(reinterpret_cast<const char*>(m_begin + m_position), 1 + length);
                m_position += 1 + length;
            }
            continue;
        }
        const std::size_t length = IsLeadPair(m_position) ? 2 : 1;
        text.append(reinterpret_cast<const char*>(m_begin + m_position), length);
        m_position += length;
    }
    return CToken(kind, std::move(text), 0, 0);
}

// A second period ends the number: 1.2.3 gives the real 1.2, a period and the integer 3. An f
// after a real is consumed but kept out of the text if a delimiter or the end follows: 1.5f is
// 1.5, but 1.5fx is 1.5 and the name fx.
CToken CTokenAnalyser::ReadNumber()
{
    const std::size_t start = m_position;
    bool period = false;
    while (m_position < m_size) {
        const std::uint8_t byte = At(m_position);
        if (IsDigit(byte)) {
            ++m_position;
        } else if (byte == '.' && !period) {
            period = true;
            ++m_position;
        } else {
            break;
        }
    }
    std::string text(reinterpret_cast<const char*>(m_begin + start), m_position - start);
    if (!period) {
        return CToken(kTokenInteger, std::move(text), 0, 0);
    }
    if (m_position < m_size && At(m_position) == 'f' &&
        (m_position + 1 >= m_size || IsDelimiter(m_position + 1))) {
        ++m_position;
    }
    return CToken(kTokenReal, std::move(text), 0, 0);
}

CToken CTokenAnalyser::ReadName()
{
    const std::size_t start = m_position;
    // A byte that starts no other token always makes a name of at least itself:
    // a '/' that opens no comment, for one, is a name of its own.
    m_position += IsLeadPair(m_position) ? 2 : 1;
    if (At(start) != '/') {
        while (m_position < m_size && !IsDelimiter(m_position)) {
            m_position += IsLeadPair(m_position) ? 2 : 1;
        }
    }
    return CToken(kTokenName, std::string(reinterpret_cast<const char*>(m_begin + start), m_position - start),
                  0, 0);
}

CToken CTokenAnalyser::NextToken()
{
    // Set before the skipping, so that MoveBack returns to a point from which the same token is
    // found again; start is taken after it, so the stamp marks the token's own first byte.
    m_readStart = m_position;
    SkipSpaceAndComments();
    const std::size_t start = m_position;
    CToken token;
    if (m_position >= m_size) {
        token = CToken(kTokenEndOfInput, "", 0, 0);
    } else {
        const std::uint8_t byte = At(m_position);
        if (byte == '"') {
            token = ReadLiteral(kTokenString);
        } else if (byte == '\'') {
            token = ReadLiteral(kTokenMessage);
        } else if (const std::int32_t kind = SingleByteKind(byte); kind != kTokenEmpty) {
            ++m_position;
            token = CToken(kind, std::string(1, static_cast<char>(byte)), 0, 0);
        } else if (IsDigit(byte)) {
            token = ReadNumber();
        } else {
            token = ReadName();
        }
    }
    Stamp(token, start);
    return token;
}

// Reads a token rather than comparing positions, because space and comments may be all that is
// left. It replaces m_readStart, so a MoveBack right after it no longer undoes the read made
// before it.
bool CTokenAnalyser::AtEnd()
{
    const bool end = NextToken().kind == kTokenEndOfInput;
    MoveBack();
    return end;
}

// Returns a reference into the caller's vector or to m_end. Since nothing moves at the end, a Back
// after the end token would return to the last real token.
const CToken& CTokenList::Next()
{
    if (m_position >= m_tokens.size()) {
        return m_end;
    }
    return m_tokens[m_position++];
}

void CTokenList::Restore()
{
    if (!m_saved.empty()) {
        m_position = m_saved.back();
        m_saved.pop_back();
    }
}

void CTokenList::Drop()
{
    if (!m_saved.empty()) {
        m_saved.pop_back();
    }
}

}  // namespace advengine
