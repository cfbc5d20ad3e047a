// The assembler's tokens: one source line split into words, strings and
// punctuation, a cursor over them, and the number forms operands are written in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qcfasm::assembly {

enum class TokenKind { Word, String, Punct };

struct Token {
    TokenKind kind = TokenKind::Word;
    // Words and strings as written (UTF-8, escapes of strings decoded); a punctuation character.
    std::string text;

    bool Is(char punct) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == punct; }
    bool IsWord(const char* word) const { return kind == TokenKind::Word && text == word; }
};

// Splits one line; ';' outside a string starts a comment.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error);

std::optional<std::int32_t> ParseInt(const std::string& text);
std::optional<float> ParseFloat(const std::string& text);
bool LooksLikeFloat(const std::string& text);

class TokenCursor {
public:
    explicit TokenCursor(const std::vector<Token>& tokens, std::size_t position = 0)
        : tokens_(tokens), position_(position)
    {
    }

    bool AtEnd() const { return position_ >= tokens_.size(); }
    const Token* Peek() const { return AtEnd() ? nullptr : &tokens_[position_]; }
    const Token* Next() { return AtEnd() ? nullptr : &tokens_[position_++]; }
    bool Accept(char punct)
    {
        if (!AtEnd() && tokens_[position_].Is(punct)) {
            ++position_;
            return true;
        }
        return false;
    }
    bool AcceptWord(const char* word)
    {
        if (!AtEnd() && tokens_[position_].IsWord(word)) {
            ++position_;
            return true;
        }
        return false;
    }

private:
    const std::vector<Token>& tokens_;
    std::size_t position_;
};

}  // namespace qcfasm::assembly
