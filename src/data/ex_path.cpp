/*
 * Walks path text byte by byte and copies a Shift-JIS lead byte together with its trail byte,
 * because a trail byte can have the same value as a backslash.
 */
#include "data/ex_path.h"

#include "base/string_util.h"

namespace exfile {

std::vector<std::string> SplitPath(std::string_view path)
{
    // Starting with one empty part keeps back() valid and makes an empty path give one empty part.
    // For example, a."b.c".d gives a, b.c and d.
    std::vector<std::string> parts(1);
    const std::size_t size = path.size();
    std::size_t i = 0;
    while (i < size) {
        const char c = path[i];
        if (common::IsSJISLeadByte(c)) {
            parts.back() += c;
            if (i + 1 < size) {
                parts.back() += path[i + 1];
            }
            i += 2;
        } else if (c == '"') {
            ++i;
            while (i < size && path[i] != '"') {
                parts.back() += path[i];
                if ((path[i] == '\\' || common::IsSJISLeadByte(path[i])) && i + 1 < size) {
                    parts.back() += path[i + 1];
                    ++i;
                }
                ++i;
            }
            // Steps over the closing quote; an unclosed stretch simply runs to the end.
            ++i;
        } else if (c == '.') {
            parts.emplace_back();
            ++i;
        } else {
            parts.back() += c;
            ++i;
        }
    }
    return parts;
}

std::string RemoveQuotes(std::string_view name)
{
    std::string result;
    result.reserve(name.size());
    const std::size_t size = name.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = name[i];
        // The byte after a backslash is copied untested, so an escaped quote stays, backslash
        // included.
        if (common::IsSJISLeadByte(c) || c == '\\') {
            result += c;
            if (i + 1 < size) {
                result += name[++i];
            }
        } else if (c != '"') {
            result += c;
        }
    }
    return result;
}

}  // namespace exfile
