// The scenario text's tokens, the analyser that cuts Shift_JIS text into them
// and a cursor over a list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace advengine {

enum ETokenKind : std::int32_t {
    kTokenEndOfInput = -3,
    kTokenEmpty = 0,
    kTokenName = 1,
    kTokenInteger = 2,
    kTokenReal = 3,
    kTokenString = 4,
    kTokenMessage = 5,
    kTokenOpenParen = 6,
    kTokenCloseParen = 7,
    kTokenComma = 8,
    kTokenPeriod = 9,
    kTokenSemicolon = 12,
    kTokenOpenBracket = 13,
    kTokenCloseBracket = 14,
    kTokenOpenBrace = 15,
    kTokenCloseBrace = 16,
    kTokenMinus = 18,
    kTokenEquals = 28,
};

class CToken {
public:
    CToken() = default;
    CToken(std::int32_t kind, std::string text, std::int32_t line, std::int32_t column)
        : kind(kind), text(std::move(text)), line(line), column(column)
    {
    }
    virtual ~CToken() = default;

    std::int32_t kind = kTokenEmpty;
    std::string text;
    std::int32_t line = 0;
    std::int32_t column = 0;
};

// Every read consumes at least one byte unless the input has ended, so every walk
// over a text ends.
class CTokenAnalyser {
public:
    // The bytes must outlive the analyser.
    CTokenAnalyser(const std::uint8_t* begin, const std::uint8_t* end);
    virtual ~CTokenAnalyser() = default;

    CToken NextToken();
    // Reads the next token and moves back before it.
    bool AtEnd();
    // Makes the next read return the token the last read returned.
    void MoveBack() { m_position = m_readStart; }

    void Save() { m_saved.push_back(m_position); }
    void Restore();
    void Drop();

private:
    void SkipSpaceAndComments();
    bool SkipSpace();
    bool SkipComment();
    void SkipPastLineFeed();
    void Stamp(CToken& token, std::size_t position);
    CToken ReadLiteral(std::int32_t kind);
    CToken ReadNumber();
    CToken ReadName();
    bool IsDelimiter(std::size_t position) const;
    bool IsLeadPair(std::size_t position) const;
    std::uint8_t At(std::size_t position) const { return m_begin[position]; }

    std::size_t m_readStart = 0;
    std::size_t m_position = 0;
    const std::uint8_t* m_begin;
    std::size_t m_size;
    std::vector<std::size_t> m_saved;
    // Offsets at which lines begin: line n (1-based) starts at m_lineStarts[n - 1].
    std::vector<std::size_t> m_lineStarts;
    // The last column stamped, so tokens read left to right on one line are
    // counted from there rather than from the line's start.
    std::size_t m_columnPosition = 0;
    std::int32_t m_columnValue = 1;
    std::size_t m_columnLineStart = 0;
};

class CTokenList {
public:
    explicit CTokenList(const std::vector<CToken>& tokens) : m_tokens(tokens) {}
    virtual ~CTokenList() = default;

    // At the end: the empty token, without moving.
    const CToken& Next();
    void Back()
    {
        if (m_position > 0) {
            --m_position;
        }
    }
    const CToken& Current() const { return m_position < m_tokens.size() ? m_tokens[m_position] : m_end; }
    bool AtEnd() const { return m_position >= m_tokens.size(); }

    void Save() { m_saved.push_back(m_position); }
    void Restore();
    void Drop();

private:
    CToken m_end;
    const std::vector<CToken>& m_tokens;
    std::size_t m_position = 0;
    std::vector<std::size_t> m_saved;
};

}  // namespace advengine
