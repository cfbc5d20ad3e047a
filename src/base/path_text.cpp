/*
 * Cuts paths at offsets found by one forward scan: the last separator, the last dot after it, and
 * whether the path ends in a separator. The scan has to run from the front, because a trail byte
 * can equal a backslash and only the lead byte before it tells the two apart.
 */
#include "base/path_text.h"

#include "base/string_util.h"

namespace common {

namespace {

// One walk from the start, stepping over double-byte characters.
struct PathScan {
    long lastSeparator = -1;
    long lastDot = -1;  // since the last separator
    bool endsWithSeparator = false;
};

PathScan Scan(const std::string& path)
{
    PathScan s;
    size_t i = 0;
    while (i < path.size()) {
        if (IsSJISLeadByte(path[i])) {
            s.endsWithSeparator = false;
            // A lead byte at the very end takes i one past the size, which still ends the loop.
            i += 2;
            continue;
        }
        s.endsWithSeparator = path[i] == '\\';
        if (path[i] == '\\') {
            s.lastSeparator = static_cast<long>(i);
            // A dot before a separator belongs to a folder name: in a.b\c the separator at 3
            // discards the dot at 1.
            s.lastDot = -1;
        } else if (path[i] == '.') {
            s.lastDot = static_cast<long>(i);
        }
        ++i;
    }
    return s;
}

}  // namespace

std::string GetExtension(const std::string& path)
{
    PathScan s = Scan(path);
    return s.lastDot < 0 ? std::string() : ToLower(path.substr(static_cast<size_t>(s.lastDot) + 1));
}

std::string RemoveExtension(const std::string& path)
{
    PathScan s = Scan(path);
    // Offset 0 counts as a dot, so .txt leaves an empty string.
    return s.lastDot < 0 ? path : path.substr(0, static_cast<size_t>(s.lastDot));
}

std::string ChangeExtension(const std::string& path, const std::string& extension)
{
    return RemoveExtension(path) + extension;
}

std::string GetFolder(const std::string& path)
{
    PathScan s = Scan(path);
    return s.lastSeparator < 0 ? std::string() : path.substr(0, static_cast<size_t>(s.lastSeparator) + 1);
}

std::string RemoveFileName(const std::string& path)
{
    return RemoveTrailingSeparator(GetFolder(path));
}

std::string GetFileName(const std::string& path)
{
    PathScan s = Scan(path);
    return s.lastSeparator < 0 ? path : path.substr(static_cast<size_t>(s.lastSeparator) + 1);
}

std::string AddSeparator(const std::string& path)
{
    return Scan(path).endsWithSeparator ? path : path + '\\';
}

std::string RemoveTrailingSeparator(const std::string& path)
{
    return Scan(path).endsWithSeparator ? path.substr(0, path.size() - 1) : path;
}

}  // namespace common
