// One token of external definition text.
#pragma once

#include <cstdint>
#include <string>

namespace exfile {

enum ETokenKind : int {
    kTokenError = 0,
    kTokenEnd = 1,
    kTokenTypeWord = 2,
    kTokenDirective = 3,
    kTokenSemicolon = 4,
    kTokenComma = 5,
    kTokenOpenParen = 6,
    kTokenCloseParen = 7,
    kTokenOpenBrace = 8,
    kTokenCloseBrace = 9,
    kTokenOpenBracket = 10,
    kTokenCloseBracket = 11,
    kTokenAssign = 12,
    kTokenStar = 13,
    kTokenSlash = 14,
    kTokenPlus = 15,
    kTokenMinus = 16,
    kTokenLiteral = 17,
    kTokenString = 18,
    kTokenName = 19,
    kTokenLess = 20,
    kTokenGreater = 21,
    kTokenUnary = 22,
    kTokenShiftLeft = 23,
    kTokenShiftRight = 24,
    kTokenPercent = 25,
    kTokenAmpersand = 26,
    kTokenBar = 27,
    kTokenCaret = 28,
    kTokenTilde = 29,
    kTokenAttribute = 30,
    kTokenKetri = 31,
    kTokenLineBreak = 32,
};

struct SToken {
    // The value text; for strings the unescaped content without quotes.
    std::string text;
    // The text as lexed, kept only once a Ketri constant replaced it: most
    // tokens never change, and a second copy of every text would double the
    // memory of a large file.
    std::string lexedText;
    bool replaced = false;
    int kind = kTokenError;
    // 1-based; -1 outside the text.
    int line = -1;

    const std::string& Lexed() const { return replaced ? lexedText : text; }
};

}  // namespace exfile
