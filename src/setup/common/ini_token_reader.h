// The tokenizer of the install settings files ("Installer.ini", "InstallFiles.ini").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum IniTokenType {
    TokenError = 0,
    TokenEnd = 1,
    TokenInteger = 2,
    TokenHexadecimal = 3,
    TokenDecimal = 4,
    TokenIdentifier = 5,
    TokenString = 6,
    TokenSymbol = 7,
};

// Shift_JIS lead bytes as the setup programs count them.
inline bool IsSetupLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0;
}

class IniTokenReader {
public:
    // Longer tokens are refused rather than cut.
    static constexpr std::size_t kMaxTokenLength = 16383;

    explicit IniTokenReader(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

    bool NextToken(std::string& text, IniTokenType& type);
    // Consumes the next token only when its text is exactly `symbol`.
    bool Accept(const char* symbol);
    bool ReadInteger(std::int32_t& value);
    // A non-negative whole number of up to 64 bits (file sizes).
    bool ReadSize(std::uint64_t& value);
    bool ReadHexadecimal(std::uint32_t& value);
    bool ReadIdentifier(std::string& text);
    bool ReadString(std::string& text);

private:
    // Skips blanks and comments; false when a ';' comment runs into the end.
    bool SkipBlanks();
    bool AtEnd() const { return pos_ >= data_.size(); }
    std::uint8_t Byte(std::size_t at) const { return at < data_.size() ? data_[at] : 0; }

    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::size_t mark_ = 0;
};
