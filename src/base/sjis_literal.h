// Shift_JIS text written as it reads: "日本"_sj is the Shift_JIS bytes of the
// UTF-8 source text, converted while compiling, so text the engine compares
// with game data or shows to the player is spelled in the source the way it
// reads and still matches the data byte for byte. A character Shift_JIS cannot
// hold stops the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/sjis_literal_table.h"

namespace sjis {

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    constexpr Utf8Literal(const char (&literal)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
};

constexpr uint16_t CodeOf(uint32_t character)
{
    int low = 0;
    int high = kLiteralPairCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (kLiteralCharacters[middle] == character)
            return kLiteralCodes[middle];
        if (kLiteralCharacters[middle] < character) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    throw "a character of this literal has no Shift_JIS code";
}

// Decodes one UTF-8 character at `at` (which moves past it).
constexpr uint32_t NextCharacter(const char* text, std::size_t length, std::size_t& at)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(text[i]));
    };
    const uint32_t lead = byte(at);
    std::size_t count = 0;
    uint32_t character = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        count = 1;
        character = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2;
        character = lead & 0x0F;
    } else {
        throw "this literal is not UTF-8 text of the Basic Multilingual Plane";
    }
    if (at + count >= length)
        throw "this literal ends inside a UTF-8 character";
    for (std::size_t i = 1; i <= count; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            throw "this literal is not UTF-8 text";
        character = (character << 6) | (byte(at + i) & 0x3F);
    }
    at += count + 1;
    return character;
}

// Bytes of the Shift_JIS form, the closing zero not counted.
template <std::size_t N>
constexpr std::size_t EncodedLength(const Utf8Literal<N>& literal)
{
    std::size_t length = 0;
    for (std::size_t at = 0; at + 1 < N;) {
        const uint32_t character = NextCharacter(literal.text, N - 1, at);
        length += character < 0x80 || CodeOf(character) < 0x100 ? 1 : 2;
    }
    return length;
}

template <std::size_t N>
struct Encoded {
    char text[N]{};
};

template <char... Characters>
constexpr auto Encode()
{
    constexpr Utf8Literal<sizeof...(Characters) + 1> kLiteral({Characters..., '\0'});
    constexpr std::size_t kLength = EncodedLength(kLiteral);
    Encoded<kLength + 1> bytes{};
    std::size_t out = 0;
    for (std::size_t at = 0; at < sizeof...(Characters);) {
        const uint32_t character = NextCharacter(kLiteral.text, sizeof...(Characters), at);
        if (character < 0x80) {
            bytes.text[out++] = static_cast<char>(character);
            continue;
        }
        const uint16_t code = CodeOf(character);
        if (code >= 0x100)
            bytes.text[out++] = static_cast<char>(code >> 8);
        bytes.text[out++] = static_cast<char>(code & 0xFF);
    }
    return bytes;
}

template <char... Characters>
inline constexpr auto kEncoded = Encode<Characters...>();

}  // namespace detail

namespace literals {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
// An array like the literal it stands for: sizeof and std::size count its
// Shift_JIS bytes and the closing zero.
template <typename Char, Char... Characters>
constexpr const auto& operator""_sj()
{
    static_assert(std::is_same_v<Char, char>, "_sj takes narrow literals");
    return detail::kEncoded<Characters...>.text;
}
#pragma GCC diagnostic pop

}  // namespace literals

}  // namespace sjis

using namespace sjis::literals;
