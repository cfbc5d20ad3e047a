// Turns external definition text (Shift_JIS) into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "data/ex_token.h"

namespace exfile {

class CTextLexer {
public:
    CTextLexer(const std::uint8_t* data, std::size_t size, std::string& log);
    virtual ~CTextLexer() = default;

    // Appends every token up to the end of the text, the end token not included.
    // At the first lexical error the error is logged and nothing is appended.
    bool Tokenize(std::list<SToken>& tokens);

private:
    bool NextToken(SToken& token);
    bool ReadToken(SToken& token);
    bool ReadName(SToken& token);
    bool ReadString(SToken& token);
    bool ReadKetriName(SToken& token);
    bool ReadNumber(SToken& token);
    bool ReadHexNumber(SToken& token);
    void MakeEndToken(SToken& token);
    // False for a block comment that the text never closes.
    bool SkipComment();
    void SkipSpaces(int depth);
    void SkipLine();
    void SkipNameChars();
    bool IsDelimiter(std::size_t position) const;
    int LineAt(std::size_t position);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::string& log_;
    int depth_ = 0;
    // Token starts only move forward, so lines are counted incrementally.
    std::size_t linePosition_ = 0;
    int line_ = 1;
};

}  // namespace exfile
