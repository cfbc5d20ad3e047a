/*
 * Splits a source line into tokens in one pass from left to right and turns number text into
 * values. Numbers are not recognised while splitting: they come out as plain words, and the parser
 * later hands their text to ParseInt or ParseFloat once it knows which kind it needs. Both accept
 * a text only if all of it is a number and otherwise return nothing, leaving the error message to
 * the caller. No state is kept between calls.
 */
#include "qcfasm/assembler_tokenizer.h"

#include <charconv>
#include <cstring>

namespace qcfasm::assembly {

namespace {

bool IsPunct(char c)
{
    return std::strchr("(),=<>&?", c) != nullptr;
}

bool IsSpace(char c)
{
    // '\r' counts as space so that lines ending in CR LF leave no stray character on their last
    // word.
    return c == ' ' || c == '\t' || c == '\r';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Tokens are appended and the vector is not cleared first. After a failure it still holds the
// tokens read before the bad string.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c == ';') {
            // A ';' inside quotes does not get here, because the string branch consumes everything
            // up to the closing quote.
            break;
        } else if (IsPunct(c)) {
            tokens.push_back({TokenKind::Punct, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    text += d;
                    continue;
                }
                // A backslash as the last character has nothing to escape; leaving the loop with
                // closed still false reports it as an unterminated string.
                if (i >= line.size()) {
                    break;
                }
                const char e = line[i++];
                switch (e) {
                    case 'n':
                        text += '\n';
                        break;
                    case 't':
                        text += '\t';
                        break;
                    case 'r':
                        text += '\r';
                        break;
                    case '"':
                    case '\\':
                        text += e;
                        break;
                    case 'x': {
                        const int high = i < line.size() ? HexDigit(line[i]) : -1;
                        const int low = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                        // Exactly two hex digits are needed, and \x00 is refused, so an escape
                        // cannot put a null byte into a string. For example \x41 gives 4 * 16 + 1
                        // = 65, the letter A.
                        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                            error = "bad escape \\x in string";
                            return false;
                        }
                        text += static_cast<char>(high * 16 + low);
                        i += 2;
                        break;
                    }
                    default:
                        error = std::string("unknown escape \\") + e + " in string";
                        return false;
                }
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            tokens.push_back({TokenKind::String, std::move(text)});
        } else {
            const std::size_t start = i;
            // The branches above have taken every character that stops this loop, so it consumes
            // at least one and the outer loop advances. Signs and dots are ordinary here, which
            // keeps -1.5f one word.
            while (i < line.size() && !IsSpace(line[i]) && !IsPunct(line[i]) && line[i] != '"' &&
                   line[i] != ';') {
                ++i;
            }
            tokens.push_back({TokenKind::Word, line.substr(start, i - start)});
        }
    }
    return true;
}

std::optional<std::int32_t> ParseInt(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" stays decimal, where parsing stops at the x and the text is rejected.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // 64 bits leave room to read values beyond 32 bits and check the range afterwards. The
    // unsigned form takes no sign of its own, so "--5" fails.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // Positive numbers may use all 32 bits, so 0xFFFFFFFF is accepted and becomes -1; negative
    // ones go down to -2147483648.
    if (negative ? value > 0x80000000u : value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    // Negation wraps in unsigned arithmetic: for "-5" the low 32 bits are 0xFFFFFFFB, which read
    // as signed is -5.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int32_t>(bits);
}

std::optional<float> ParseFloat(const std::string& text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) {
        digits.remove_suffix(1);
    }
    if (!digits.empty() && digits[0] == '+') {
        // from_chars accepts a leading minus but not a plus.
        digits.remove_prefix(1);
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool LooksLikeFloat(const std::string& text)
{
    // Checking the first two characters covers both 0x1F and -0x1F, whose digits E and F would
    // otherwise look like an exponent or a float suffix.
    if (text.size() > 1 && (text[0] == '0' || text[1] == '0') &&
        text.find_first_of("xX") != std::string::npos) {
        return false;
    }
    // Judges by shape alone, so a word such as "else" also gives true and ParseFloat has the final
    // say. The text must not be empty, because back() needs a character.
    return text.find_first_of(".eE") != std::string::npos || text.back() == 'f' || text.back() == 'F';
}

}  // namespace qcfasm::assembly
