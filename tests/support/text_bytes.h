// Texts made of given bytes and of UTF-8 literals, for tests of code that works on a text's bytes.
#pragma once

#include <initializer_list>
#include <string>

namespace testsupport {

inline std::string ByteString(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

inline std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

}  // namespace testsupport
