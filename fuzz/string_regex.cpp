// Runs a pattern, a subject and a replacement format, all three taken from the
// input, through every regular-expression function of the "String" library: the
// first line is the pattern, the second the format, the rest the subject.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vmlib/builtin/string_regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Texts reach the library through C strings.
    const std::string_view all(input.c_str());
    const std::size_t first = all.find('\n');
    const std::string_view pattern = all.substr(0, first);
    std::string_view format;
    std::string_view subject;
    if (first != std::string_view::npos) {
        const std::string_view rest = all.substr(first + 1);
        const std::size_t second = rest.find('\n');
        format = rest.substr(0, second);
        subject = second != std::string_view::npos ? rest.substr(second + 1) : std::string_view();
    }
    for (const bool whole : {false, true}) {
        vmlib::RegexMatch(subject, pattern, whole, true);
    }
    vmlib::RegexMatchAll(subject, pattern);
    vmlib::RegexReplace(subject, pattern, format);
    return 0;
}
