/*
 * Cuts Shift_JIS definition text into tokens in one forward pass. Tokenize drives it: NextToken
 * skips comments and blanks, then ReadToken picks a reader from the first byte left. They share
 * position_, which is pulled back to the end of the text when a step overshoots, and depth_, the
 * count of open braces, which decides whether a line feed is blank space or a token. A lead byte
 * is stepped over together with the byte after it, because that second byte can equal an ASCII
 * symbol. The first error is logged and ends the pass.
 */
#include "data/ex_lexer.h"

#include <cstdio>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_log.h"

namespace exfile {

namespace {

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(std::uint8_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Returns -1 for a byte that is no symbol, which sends ReadToken on to numbers and names, so token
// kinds must stay at zero or above. Symbols are one byte long: "<<" arrives as two tokens, which
// CReversePolishNotation joins.
int SymbolKind(std::uint8_t c)
{
    switch (c) {
        case ';':
            return kTokenSemicolon;
        case ',':
            return kTokenComma;
        case '(':
            return kTokenOpenParen;
        case ')':
            return kTokenCloseParen;
        case '{':
            return kTokenOpenBrace;
        case '}':
            return kTokenCloseBrace;
        case '[':
            return kTokenOpenBracket;
        case ']':
            return kTokenCloseBracket;
        case '=':
            return kTokenAssign;
        case '*':
            return kTokenStar;
        case '/':
            return kTokenSlash;
        case '+':
            return kTokenPlus;
        case '-':
            return kTokenMinus;
        case '<':
            return kTokenLess;
        case '>':
            return kTokenGreater;
        case '%':
            return kTokenPercent;
        case '&':
            return kTokenAmpersand;
        case '|':
            return kTokenBar;
        case '^':
            return kTokenCaret;
        case '~':
            return kTokenTilde;
        case '@':
            return kTokenAttribute;
        default:
            return -1;
    }
}

// Compares whole words with their case, so "integer" and "True" stay plain names. The '#' of a
// directive belongs to the word because IsDelimiter does not stop at it.
int ClassifyName(const std::string& name)
{
    if (name == "const" || name == "int" || name == "string" || name == "float" || name == "key") {
        return kTokenTypeWord;
    }
    if (name == "#EX" || name == "#define" || name == "#include" || name == "#gamename" || name == "#EOF") {
        return kTokenDirective;
    }
    if (name == "true" || name == "false") {
        return kTokenLiteral;
    }
    return kTokenName;
}

}  // namespace

CTextLexer::CTextLexer(const std::uint8_t* data, std::size_t size, std::string& log)
    : data_(data), size_(size), log_(log)
{
}

bool CTextLexer::Tokenize(std::list<SToken>& tokens)
{
    // Collected apart from the caller's list, so an error halfway leaves that list as it was. The
    // splice then moves the nodes over without copying.
    std::list<SToken> read;
    while (true) {
        SToken token;
        if (!NextToken(token)) {
            return false;
        }
        if (token.kind == kTokenEnd) {
            tokens.splice(tokens.end(), read);
            return true;
        }
        // The depth changes after the brace has been read: a line feed right after '{' is already
        // a token, while one after the outermost '}' is skipped as blank.
        if (token.kind == kTokenOpenBrace) {
            ++depth_;
        } else if (token.kind == kTokenCloseBrace) {
            --depth_;
        }
        read.push_back(std::move(token));
    }
}

bool CTextLexer::NextToken(SToken& token)
{
    // Comments and blanks may alternate, so both are skipped until a whole round leaves the
    // position where it was.
    while (true) {
        const std::size_t start = position_;
        if (!SkipComment()) {
            token.kind = kTokenError;
            return false;
        }
        SkipSpaces(depth_);
        if (position_ == start) {
            break;
        }
    }
    // Taken after the skipping, so the token carries the line it starts on and not the one where
    // the token before it ended.
    token.line = LineAt(position_);
    if (position_ >= size_) {
        MakeEndToken(token);
        return true;
    }
    return ReadToken(token);
}

bool CTextLexer::ReadToken(SToken& token)
{
    const std::uint8_t c = data_[position_];
    bool read = false;
    if (common::IsSJISLeadByte(c)) {
        read = ReadName(token);
    } else if (c == '\n' && depth_ > 0) {
        // The text is that of a semicolon, but the kind stays distinct. SkipSpaces leaves a line
        // feed in place just when depth_ is above zero, so the two conditions must change
        // together.
        token.kind = kTokenLineBreak;
        token.text = ";";
        ++position_;
        read = true;
    } else if (c == '"') {
        read = ReadString(token);
    } else if (c == ':') {
        read = ReadKetriName(token);
    } else if (const int kind = SymbolKind(c); kind >= 0) {
        token.kind = kind;
        token.text.assign(1, static_cast<char>(c));
        ++position_;
        read = true;
    } else if (IsDigit(c)) {
        read = ReadNumber(token);
    } else {
        read = ReadName(token);
    }
    if (!read) {
        token.kind = kTokenError;
        return false;
    }
    return true;
}

bool CTextLexer::ReadName(SToken& token)
{
    const std::size_t start = position_;
    SkipNameChars();
    token.text.assign(reinterpret_cast<const char*>(data_ + start), position_ - start);
    // A single quote leads here: it is a delimiter, so no name byte is read, yet it has no symbol
    // kind.
    if (token.text.empty()) {
        AppendLogLine(log_, "【字句解析エラー】定義名が空です"_sj);
        return false;
    }
    // Tree nodes are reached by dotted paths, so a dot inside one name could not be told from a
    // separator.
    if (token.text.find('.') != std::string::npos) {
        AppendLogLine(
            log_, common::Format("【字句解析エラー】定義名にドット「.」は使えません。【%s】"_sj, token.text));
        return false;
    }
    token.kind = ClassifyName(token.text);
    return true;
}

// Starts on the opening quote and ends past the closing one; the token holds the text between them
// with its escapes resolved. Text that ends before a closing quote still gives a string token.
bool CTextLexer::ReadString(SToken& token)
{
    ++position_;
    std::string& text = token.text;
    while (position_ < size_) {
        const std::uint8_t c = data_[position_];
        if (c == '"') {
            ++position_;
            break;
        }
        if (c == '\r' || c == '\n') {
            AppendLogLine(log_,
                          common::Format("【字句解析エラー】文字列中に改行が行われました。【%s】"_sj, text));
            return false;
        }
        // A lead byte takes the byte after it whatever that byte is, a quote or a line feed too, here as
        // in names and comments: definition files written for the engine are read that way.
        if (common::IsSJISLeadByte(c)) {
            text += static_cast<char>(c);
            if (position_ + 1 < size_) {
                text += static_cast<char>(data_[position_ + 1]);
            }
            position_ += 2;
            continue;
        }
        // Only an escaped quote, an escaped backslash and \n are resolved. Other escapes keep
        // their backslash, so \t stays two characters. A lead byte after the backslash brings its
        // second byte along, which keeps the pair whole.
        if (c == '\\' && position_ + 1 < size_) {
            const std::uint8_t next = data_[position_ + 1];
            position_ += 2;
            if (next == '"' || next == '\\') {
                text += static_cast<char>(next);
            } else if (next == 'n') {
                text += '\n';
            } else {
                text += '\\';
                text += static_cast<char>(next);
                if (common::IsSJISLeadByte(next) && position_ < size_) {
                    text += static_cast<char>(data_[position_++]);
                }
            }
            continue;
        }
        // A backslash that is the last byte of the text stays as it is.
        text += static_cast<char>(c);
        ++position_;
    }
    // A lead byte at the very end of the text moves the position one past the end.
    if (position_ > size_) {
        position_ = size_;
    }
    token.kind = kTokenString;
    return true;
}

// Stores the name of "::name" without its colons. A lone ':' or a "::" that ends the text gives a
// token with empty text, while "::" before a delimiter is an error. Dots are not checked here,
// unlike in ReadName.
bool CTextLexer::ReadKetriName(SToken& token)
{
    token.kind = kTokenKetri;
    if (position_ + 1 >= size_ || data_[position_ + 1] != ':') {
        ++position_;
        return true;
    }
    position_ += 2;
    if (position_ >= size_) {
        return true;
    }
    if (IsDelimiter(position_)) {
        AppendLogLine(log_, "【字句解析エラー】Ketri定数名が空です"_sj);
        return false;
    }
    const std::size_t start = position_;
    SkipNameChars();
    token.text.assign(reinterpret_cast<const char*>(data_ + start), position_ - start);
    return true;
}

// A sign is never part of the literal: "-5" gives a minus token and the literal 5, and the
// expression code applies the minus.
bool CTextLexer::ReadNumber(SToken& token)
{
    token.kind = kTokenLiteral;
    // The x must be lowercase: "0X1F" gives the literal 0 and then the name X1F.
    if (position_ + 1 < size_ && data_[position_ + 1] == 'x') {
        return ReadHexNumber(token);
    }
    const std::size_t start = position_;
    bool fraction = false;
    while (position_ < size_) {
        const std::uint8_t c = data_[position_];
        if (c == '.' && !fraction) {
            fraction = true;
        } else if (!IsDigit(c)) {
            break;
        }
        ++position_;
    }
    token.text.assign(reinterpret_cast<const char*>(data_ + start), position_ - start);
    // The suffix is left out of the text because FromLiteral accepts only a sign, digits and a
    // dot. It needs a dot before it and a delimiter or the end after it: "1.5f" gives 1.5, but
    // "1f" gives the literal 1 and the name f.
    if (fraction && position_ < size_ && data_[position_] == 'f' && IsDelimiter(position_ + 1)) {
        ++position_;
    }
    return true;
}

bool CTextLexer::ReadHexNumber(SToken& token)
{
    position_ += 2;
    std::uint64_t value = 0;
    bool any = false;
    bool tooLarge = false;
    while (position_ < size_ && IsHexDigit(data_[position_])) {
        const std::uint8_t c = data_[position_];
        // Setting bit 0x20 folds upper case onto lower case: 'B' is 0x42, becomes 0x62 and gives
        // 11.
        const int digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Once set, the flag stays set, so a very long number is still refused after the 64-bit
        // value has wrapped. Leading zeros do no harm, since the value is tested and not the digit
        // count.
        tooLarge = tooLarge || value > 0xFFFFFFFFu;
        any = true;
        ++position_;
    }
    if (tooLarge) {
        AppendLogLine(log_, "【字句解析エラー】16進数は0x00000000～0xFFFFFFFFの範囲で記述して下さい"_sj);
        return false;
    }
    // The 32 bits are stored as signed decimal text, so 0xFFFFFFFF becomes -1 and later stages
    // need no hex form. "0x" without digits counts as 0.
    token.text =
        any ? common::IntToString(static_cast<std::int32_t>(static_cast<std::uint32_t>(value))) : "0";
    return true;
}

void CTextLexer::MakeEndToken(SToken& token)
{
    token.kind = kTokenEnd;
    token.text.clear();
}

// Skips at most one comment. True also means that there was none; NextToken tells the two apart by
// the position.
bool CTextLexer::SkipComment()
{
    if (position_ >= size_) {
        return true;
    }
    const std::uint8_t c = data_[position_];
    const std::uint8_t next = position_ + 1 < size_ ? data_[position_ + 1] : 0;
    if ((c == '#' && next == '#') || (c == '/' && next == '/')) {
        SkipLine();
        return true;
    }
    // A dot opens a comment only at the start of the text or of a line, or after a zero byte.
    if (c == '.' && (position_ == 0 || data_[position_ - 1] == '\n' || data_[position_ - 1] == 0)) {
        SkipLine();
        return true;
    }
    if (c != '/' || next != '*') {
        return true;
    }
    // Read before the position moves on, so the error names the line of the opening mark.
    const int line = LineAt(position_);
    position_ += 2;
    int level = 1;
    while (position_ < size_) {
        const std::uint8_t b = data_[position_];
        const std::uint8_t after = position_ + 1 < size_ ? data_[position_ + 1] : 0;
        if (common::IsSJISLeadByte(b)) {
            position_ += 2;
        } else if (b == '/' && after == '*') {
            ++level;
            position_ += 2;
        } else if (b == '*' && after == '/') {
            position_ += 2;
            if (--level == 0) {
                return true;
            }
        } else {
            ++position_;
        }
    }
    position_ = size_;
    AppendLogLine(log_, "【字句解析エラー】("_sj + common::IntToString(line) +
                            "): /* で開始されたコメントアウトが閉じられずにファイル終端に到達しました。"_sj);
    return false;
}

void CTextLexer::SkipSpaces(int depth)
{
    while (position_ < size_) {
        const std::uint8_t c = data_[position_];
        if (c == ' ' || c == '\t' || c == '\r' || (c == '\n' && depth <= 0)) {
            // The pair 0x81 0x40 tested next is the full-width space of Shift_JIS.
            ++position_;
        } else if (c == 0x81 && position_ + 1 < size_ && data_[position_ + 1] == 0x40) {
            position_ += 2;
        } else {
            return;
        }
    }
}

// Consumes the line feed as well. Inside braces a skipped line therefore gives no line break
// token, and the position lands on a line start, where a dot can open the next comment.
void CTextLexer::SkipLine()
{
    while (position_ < size_) {
        const std::uint8_t c = data_[position_];
        if (common::IsSJISLeadByte(c)) {
            position_ += 2;
            continue;
        }
        ++position_;
        if (c == '\n') {
            return;
        }
    }
    position_ = size_;
}

// Tests only the first byte of a character, so a second byte of 0x7C is not taken for '|'.
void CTextLexer::SkipNameChars()
{
    while (position_ < size_ && !IsDelimiter(position_)) {
        position_ += common::IsSJISLeadByte(data_[position_]) ? 2 : 1;
    }
    if (position_ > size_) {
        position_ = size_;
    }
}

// The end of the text counts as a delimiter, so callers may ask about position_ + 1 unchecked.
// '.', ':' and '#' are absent and can stand inside a name.
bool CTextLexer::IsDelimiter(std::size_t position) const
{
    if (position >= size_) {
        return true;
    }
    const std::uint8_t c = data_[position];
    switch (c) {
        case ' ':
        case '"':
        case '\'':
        case '\r':
        case '\n':
        case '\t':
        case '(':
        case ')':
        case ',':
        case ';':
        case '[':
        case ']':
        case '{':
        case '}':
        case '+':
        case '-':
        case '*':
        case '/':
        case '<':
        case '>':
        case '%':
        case '&':
        case '|':
        case '~':
        case '^':
        case '=':
        case '@':
            return true;
        default:
            return c == 0x81 && position + 1 < size_ && data_[position + 1] == 0x40;
    }
}

// Counts the line feeds between the last position asked for and this one, so calls must come in
// ascending order; an earlier position would get the latest line. A line feed at the position
// itself is not counted, so a line break token belongs to the line it ends.
int CTextLexer::LineAt(std::size_t position)
{
    if (position > size_) {
        return -1;
    }
    for (; linePosition_ < position; ++linePosition_) {
        line_ += data_[linePosition_] == '\n' ? 1 : 0;
    }
    return line_;
}

}  // namespace exfile
