/*
 * Decides whether a path lies in a permitted folder by splitting both into components, resolving
 * "." and ".." on the text, and requiring the folder's components to lead the path's. Comparing
 * whole components keeps C:\game2 from counting as inside C:\game. The link check builds on this
 * result and then queries the host for each part below the folder.
 */
#include "base/program_folders.h"

#include <algorithm>
#include <vector>

#include "base/file.h"
#include "base/string_util.h"
#include "platform/host_fs.h"

namespace filesystem {

namespace {

bool IsAbsolute(const std::string& path)
{
    return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() >= 2 && path[1] == ':');
}

// False when ".." climbs above the root.
bool Components(const std::string& path, std::vector<std::string>& parts)
{
    parts.clear();
    std::string part;
    // Closes the component gathered so far. Empty ones, from doubled or leading separators, and
    // "." are dropped, while ".." removes the one before: C:\a\..\b ends as C: and b.
    auto finish = [&]() {
        if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // The character is copied whole, so a trail byte 0x5C does not split the name.
        if (common::IsSJISLeadByte(c) && i + 1 < path.size()) {
            part += c;
            part += path[++i];
        } else if (c == '\\' || c == '/') {
            if (!finish()) {
                return false;
            }
        } else {
            part += c;
        }
    }
    // No separator follows the last component, so it is closed here.
    return finish();
}

bool SameName(const std::string& a, const std::string& b)
{
    // With equal lengths, an index valid for a is valid for b too.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (common::IsSJISLeadByte(x) && i + 1 < a.size()) {
            // Both bytes must match exactly; a trail byte can fall in the range A to Z, and
            // folding its case would equate different characters.
            if (x != y || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
            continue;
        }
        x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Strictly inside: the folder itself is no file to write.
bool IsInside(const std::vector<std::string>& path, const std::string& folder)
{
    std::vector<std::string> parts;
    if (folder.empty() || !IsAbsolute(folder) || !Components(folder, parts) || path.size() <= parts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!SameName(path[i], parts[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsInsideProgramFolders(const std::string& path, const std::string& saveFolder, std::string& resolved)
{
    const std::string& base = GetBaseFolder();
    if (path.empty() || (!IsAbsolute(path) && base.empty())) {
        return false;
    }
    const std::string full = IsAbsolute(path) ? path : base + "\\" + path;
    std::vector<std::string> parts;
    if (!Components(full, parts) || !(IsInside(parts, base) || IsInside(parts, saveFolder))) {
        return false;
    }
    // A drive keeps its place at the front; a host root is the leading separator.
    resolved = (full.size() >= 2 && full[1] == ':') ? std::string() : std::string("\\");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        resolved += (i > 0 ? "\\" : "") + parts[i];
    }
    return true;
}

bool IsProgramPathSafe(const std::string& path, const std::string& saveFolder, std::string& resolved)
{
    // The result goes to a local first, so resolved stays untouched when a link refuses the path.
    std::string inside;
    if (!IsInsideProgramFolders(path, saveFolder, inside)) {
        return false;
    }
    std::vector<std::string> parts;
    // The resolved text has no ".." left, so this split cannot fail.
    Components(inside, parts);
    // Links above the folder are the user's own layout; only those below it
    // could have been planted to lead out.
    std::size_t first = parts.size();
    for (const std::string* folder : {&GetBaseFolder(), &saveFolder}) {
        std::vector<std::string> folderParts;
        if (!folder->empty() && Components(*folder, folderParts) && IsInside(parts, *folder)) {
            // When both folders contain the path, the shallower one decides: with folders of 2 and
            // 4 parts, checking starts at index 2.
            first = std::min(first, folderParts.size());
        }
    }
    std::string prefix = (inside.size() >= 2 && inside[1] == ':') ? std::string() : std::string("\\");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The prefix also grows through the parts that are not checked, because each query needs
        // the path from the root.
        prefix += (i > 0 ? "\\" : "") + parts[i];
        platform::HostPathInfo info;
        if (i >= first && platform::GetHostPathInfo(prefix, info) && info.link) {
            return false;
        }
    }
    resolved = inside;
    return true;
}

}  // namespace filesystem
