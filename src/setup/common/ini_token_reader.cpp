/*
 * Splits a settings file held in memory into tokens and turns them into typed values. Each read
 * goes through NextToken, which has SkipBlanks pass over blanks and comments, picks the token's
 * kind from its first byte and moves the shared position past it. The Read functions then check
 * the kind and convert the text, leaving numeric outputs untouched on failure. Only Accept steps
 * back, using the position NextToken marked, so callers can test for a symbol before reading
 * something else.
 */
#include "setup/common/ini_token_reader.h"

#include <cstring>

namespace {

// Tests ASCII ranges, so the locale plays no part. An underscore is not a letter: "a_b" gives the
// identifier "a", then an error.
bool IsLetter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(std::uint8_t c)
{
    if (IsDigit(c)) {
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

bool IsSymbol(std::uint8_t c)
{
    // strchr also finds the terminating zero of its list, so a zero byte has to be ruled out
    // first.
    return c != 0 && std::strchr("#()*+,/=[]{}", c) != nullptr;
}

}  // namespace

bool IniTokenReader::SkipBlanks()
{
    for (;;) {
        // Every control byte counts as blank, line feeds and zero bytes included.
        while (!AtEnd() && (data_[pos_] <= 0x20 || data_[pos_] == 0x7F)) {
            ++pos_;
        }
        if (AtEnd()) {
            return true;
        }
        // A single '/' is not a comment; it stays in place and becomes a symbol token.
        bool slashes = data_[pos_] == '/' && Byte(pos_ + 1) == '/';
        if (!slashes && data_[pos_] != ';') {
            return true;
        }
        // Comments step over double-byte characters so a trail byte is never a line feed.
        std::size_t at = pos_ + (slashes ? 2 : 1);
        while (at < data_.size() && data_[at] != '\n') {
            at += IsSetupLeadByte(data_[at]) ? 2 : 1;
        }
        if (at >= data_.size()) {
            pos_ = data_.size();
            // Only a "//" comment may run into the end of the data.
            return slashes;
        }
        pos_ = at + 1;
    }
}

bool IniTokenReader::NextToken(std::string& text, IniTokenType& type)
{
    text.clear();
    // Marked before the blanks are skipped, so Accept goes back to exactly where this call began.
    mark_ = pos_;
    if (!SkipBlanks()) {
        type = TokenError;
        return false;
    }
    if (AtEnd()) {
        type = TokenEnd;
        return false;
    }
    const std::uint8_t first = data_[pos_];
    std::size_t start = pos_;
    // For identifiers, the end of the last complete character. It can lag behind pos_: "AB"
    // followed by a lone lead byte at the end of the data gives "AB", with the stray byte
    // consumed.
    std::size_t end = 0;
    if (IsLetter(first) || IsSetupLeadByte(first)) {
        end = pos_;
        while (!AtEnd()) {
            std::uint8_t c = data_[pos_];
            if (IsSetupLeadByte(c)) {
                if (pos_ + 1 >= data_.size()) {
                    // A lead byte with nothing after it ends the data.
                    pos_ = data_.size();
                    break;
                }
                pos_ += 2;
            } else if (IsLetter(c) || IsDigit(c)) {
                ++pos_;
            } else {
                break;
            }
            end = pos_;
        }
        // Nothing but a lone lead byte was left, which counts as the end of the data.
        if (end == start) {
            type = TokenEnd;
            return false;
        }
        type = TokenIdentifier;
    } else if (first == '0' && Byte(pos_ + 1) == 'x' && pos_ + 2 < data_.size()) {
        pos_ += 2;
        while (!AtEnd() && HexDigit(data_[pos_]) >= 0) {
            ++pos_;
        }
        type = TokenHexadecimal;
    } else if (IsDigit(first) || first == '-') {
        ++pos_;
        bool point = false;
        while (!AtEnd()) {
            std::uint8_t c = data_[pos_];
            if (IsDigit(c)) {
                ++pos_;
            } else if (c == '.' && !point) {
                point = true;
                ++pos_;
            } else {
                break;
            }
        }
        type = point ? TokenDecimal : TokenInteger;
    } else if (first == '"') {
        std::size_t at = pos_ + 1;
        while (at < data_.size() && data_[at] != '"') {
            at += IsSetupLeadByte(data_[at]) ? 2 : 1;
        }
        // The step over a double-byte character can land one past the end, hence >= and not ==.
        if (at >= data_.size()) {
            pos_ = data_.size();
            type = TokenError;
            return false;
        }
        if (at - (pos_ + 1) > kMaxTokenLength) {
            type = TokenError;
            return false;
        }
        // The quotes are left out of the text, so "" gives an empty string token.
        text.assign(reinterpret_cast<const char*>(data_.data()) + pos_ + 1, at - (pos_ + 1));
        pos_ = at + 1;
        type = TokenString;
        return true;
    } else if (IsSymbol(first)) {
        ++pos_;
        type = TokenSymbol;
    } else {
        type = TokenError;
        return false;
    }
    if (type != TokenIdentifier) {
        end = pos_;
    }
    if (end - start > kMaxTokenLength) {
        type = TokenError;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(data_.data()) + start, end - start);
    return true;
}

bool IniTokenReader::Accept(const char* symbol)
{
    std::string text;
    IniTokenType type;
    NextToken(text, type);
    if (type != TokenError && type != TokenEnd && text == symbol) {
        return true;
    }
    // Puts back the blanks and comments along with the token, so the next read sees the same
    // input.
    pos_ = mark_;
    return false;
}

bool IniTokenReader::ReadInteger(std::int32_t& value)
{
    std::string text;
    IniTokenType type;
    if (!NextToken(text, type) || type != TokenInteger) {
        return false;
    }
    bool negative = text[0] == '-';
    std::size_t at = negative ? 1 : 0;
    if (at == text.size()) {
        return false;
    }
    std::int64_t number = 0;
    for (; at < text.size(); ++at) {
        number = number * 10 + (text[at] - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow. The limit is one above the
        // largest positive value to let -2147483648 through; a positive 2147483648 is refused
        // after the sign is applied.
        if (number > 2147483648LL) {
            return false;
        }
    }
    number = negative ? -number : number;
    if (number > 2147483647LL) {
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

bool IniTokenReader::ReadSize(std::uint64_t& value)
{
    std::string text;
    IniTokenType type;
    if (!NextToken(text, type) || type != TokenInteger || text[0] == '-') {
        return false;
    }
    std::uint64_t number = 0;
    for (char c : text) {
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as the sum would wrap. With 1844674407370955161 so far, a last
        // digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers the limit to
        // 1844674407370955160 and fails.
        if (number > (UINT64_MAX - digit) / 10) {
            return false;
        }
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

bool IniTokenReader::ReadHexadecimal(std::uint32_t& value)
{
    std::string text;
    IniTokenType type;
    if (!NextToken(text, type) || type != TokenHexadecimal || text.size() < 3) {
        return false;
    }
    std::uint64_t number = 0;
    // Starts after the "0x". The limit is on the value, not the digit count, so leading zeros do
    // no harm.
    for (std::size_t at = 2; at < text.size(); ++at) {
        number = number * 16 + static_cast<std::uint64_t>(HexDigit(static_cast<std::uint8_t>(text[at])));
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool IniTokenReader::ReadIdentifier(std::string& text)
{
    IniTokenType type;
    // A token of another kind is still consumed, and its text is left in `text` although the
    // result is false.
    return NextToken(text, type) && type == TokenIdentifier;
}

bool IniTokenReader::ReadString(std::string& text)
{
    IniTokenType type;
    return NextToken(text, type) && type == TokenString;
}
