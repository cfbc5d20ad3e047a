/*
 * Cuts a settings text into tokens, moving one read position forward through a private copy of the
 * text. NextToken skips blanks and comments, then picks the kind of token by its first character.
 * The two error states are final, while the end of the text is not, so Expect can look ahead and
 * step back even there.
 */
#include "mainsystem/ini_tokenizer.h"

#include <cstring>

#include "base/string_util.h"

namespace startup {

namespace {

bool IsSpace(unsigned char c)
{
    return c <= 0x20 || c == 0x7F;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CIniTokenizer::CIniTokenizer(std::vector<char> text) : text_(std::move(text)) {}

void CIniTokenizer::SkipSpaceAndComments()
{
    const std::size_t end = text_.size();
    while (position_ < end) {
        const char c = text_[position_];
        if (IsSpace(static_cast<unsigned char>(c))) {
            ++position_;
            continue;
        }
        const bool comment = c == ';' || (c == '/' && position_ + 1 < end && text_[position_ + 1] == '/');
        if (!comment) {
            return;
        }
        while (position_ < end && text_[position_] != '\n') {
            position_ += common::IsSJISLeadByte(text_[position_]) ? 2 : 1;
        }
        if (position_ < end) {
            ++position_;
        }
    }
    // Brings the position back when a comment ends in a lone lead byte, whose two-byte step goes
    // one past the end.
    position_ = end;
}

bool CIniTokenizer::Append(char c)
{
    // One byte is kept for the terminator, so a token holds at most 12287 bytes.
    if (token_.size() + 1 >= kTokenBufferSize) {
        state_ = State::kTooLong;
        return false;
    }
    token_.push_back(c);
    return true;
}

bool CIniTokenizer::ReadQuoted()
{
    const std::size_t end = text_.size();
    ++position_;
    while (position_ < end) {
        const char c = text_[position_];
        if (c == '"') {
            ++position_;
            return true;
        }
        // Both bytes of a double-byte character are copied together; a lead byte with nothing
        // after it counts as an unterminated text.
        if (common::IsSJISLeadByte(c)) {
            if (position_ + 1 >= end) {
                break;
            }
            if (!Append(c) || !Append(text_[position_ + 1])) {
                return false;
            }
            position_ += 2;
            continue;
        }
        if (!Append(c)) {
            return false;
        }
        ++position_;
    }
    state_ = State::kInvalid;
    return false;
}

bool CIniTokenizer::NextToken()
{
    if (state_ == State::kInvalid || state_ == State::kTooLong) {
        return false;
    }
    token_.clear();
    SkipSpaceAndComments();
    const std::size_t end = text_.size();
    if (position_ >= end) {
        state_ = State::kEnd;
        return false;
    }
    const char c = text_[position_];
    if (c == '"') {
        return ReadQuoted();
    }
    // strchr would also match a zero byte, but those were skipped as white space.
    if (std::strchr(",=[]{}", c) != nullptr) {
        token_.push_back(c);
        ++position_;
        return true;
    }
    // Only one dot belongs to a number: 1.2.3 gives 1.2, and the next call fails on the second
    // dot. A lone "-" is a token too.
    if (c == '-' || IsDigit(c)) {
        bool dotSeen = false;
        token_.push_back(c);
        ++position_;
        while (position_ < end) {
            const char d = text_[position_];
            if (d == '.' && !dotSeen) {
                dotSeen = true;
            } else if (!IsDigit(d)) {
                break;
            }
            if (!Append(d)) {
                return false;
            }
            ++position_;
        }
        return true;
    }
    if (IsLetter(c)) {
        while (position_ < end && (IsLetter(text_[position_]) || IsDigit(text_[position_]))) {
            if (!Append(text_[position_])) {
                return false;
            }
            ++position_;
        }
        return true;
    }
    // Outside quotes a dot, a backslash or an underscore ends up here, so file names have to be
    // quoted.
    state_ = State::kInvalid;
    return false;
}

bool CIniTokenizer::Expect(const char* symbol)
{
    const std::size_t before = position_;
    if (NextToken() && token_ == symbol) {
        return true;
    }
    // Only the position goes back; token_ keeps what was read instead.
    if (state_ != State::kInvalid && state_ != State::kTooLong) {
        position_ = before;
    }
    return false;
}

}  // namespace startup
