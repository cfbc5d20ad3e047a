// The tokenizer of the start-up settings file: quoted texts, numbers, words and
// the six one-character symbols, with ";" and "//" comments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace startup {

class CIniTokenizer {
public:
    // A token is collected in a buffer of this size, its terminator included.
    static constexpr std::size_t kTokenBufferSize = 12288;

    // Why the last NextToken gave no token.
    enum class State {
        kNotStarted = -1,
        kEnd = 0,
        // An invalid character or an unterminated quoted text.
        kInvalid = 1,
        // A token that would not fit its buffer.
        kTooLong = 2,
    };

    explicit CIniTokenizer(std::vector<char> text);
    virtual ~CIniTokenizer() = default;

    // False at the end of the text or on an error; an error stays, so every
    // later call answers false too.
    bool NextToken();
    // Takes the next token; when it is not `symbol`, the read position goes back
    // to before it.
    bool Expect(const char* symbol);

    const std::string& GetToken() const { return token_; }
    State GetState() const { return state_; }

private:
    void SkipSpaceAndComments();
    bool ReadQuoted();
    bool Append(char c);

    std::vector<char> text_;
    std::size_t position_ = 0;
    State state_ = State::kNotStarted;
    std::string token_;
};

}  // namespace startup
