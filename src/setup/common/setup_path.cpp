/*
 * Splits, joins, checks and converts paths held as Shift_JIS bytes with '\' separators, and asks
 * the platform layer about files and folders. The second byte of a double-byte character can be
 * 0x5C, the code of '\', so searches and replacements go through ForEachCharacter, which steps
 * over whole pairs. The Path functions work on text alone, while the folder and existence
 * functions query the host.
 */
#include "setup/common/setup_path.h"

#include "platform/setup/host/setup_host.h"
#include "setup/common/ini_token_reader.h"

namespace {

// Byte offsets of every character start, stepping over double-byte pairs.
template <typename Visit>
void ForEachCharacter(const std::string& path, Visit visit)
{
    for (std::size_t at = 0; at < path.size();) {
        // A lead byte at the very end has no partner and counts as a single character, so the walk
        // never reads past the string.
        bool pair = IsSetupLeadByte(static_cast<unsigned char>(path[at])) && at + 1 < path.size();
        visit(at, pair);
        at += pair ? 2 : 1;
    }
}

// The last byte alone cannot decide this: 0x5C may be the second half of a character. Only a walk
// from the front tells them apart. An empty path gives false.
bool LastIsSeparator(const std::string& path)
{
    bool last = false;
    ForEachCharacter(path, [&](std::size_t at, bool pair) { last = !pair && path[at] == '\\'; });
    return last;
}

}  // namespace

int PathLastSeparator(const std::string& path)
{
    int found = -1;
    ForEachCharacter(path, [&](std::size_t at, bool pair) {
        if (!pair && path[at] == '\\') {
            found = static_cast<int>(at);
        }
    });
    return found;
}

std::string PathAddSeparator(const std::string& path)
{
    // An empty path has no separator at its end and becomes "\", so PathJoin with an empty first
    // part gives a path from the root.
    return LastIsSeparator(path) ? path : path + "\\";
}

// Removes one separator at most; a path without one comes back unchanged.
std::string PathRemoveSeparator(const std::string& path)
{
    // A drive root and the root of the host's tree keep their separator.
    if ((path.size() == 3 && path[1] == ':' && path[2] == '\\') || path == "\\") {
        return path;
    }
    if (LastIsSeparator(path)) {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string PathJoin(const std::string& a, const std::string& b)
{
    return PathAddSeparator(a) + b;
}

std::string PathFolderPart(const std::string& path)
{
    int at = PathLastSeparator(path);
    // The separator is dropped even at the root: "\a" gives an empty string here, where PathParent
    // gives "\".
    return at < 0 ? std::string() : path.substr(0, static_cast<std::size_t>(at));
}

std::string PathFileNamePart(const std::string& path)
{
    int at = PathLastSeparator(path);
    return at < 0 ? path : path.substr(static_cast<std::size_t>(at) + 1);
}

std::string PathParent(const std::string& path)
{
    int at = PathLastSeparator(path);
    if (at < 0) {
        return {};
    }
    // The separator is kept in the cut so that PathRemoveSeparator can recognize a root: "C:\a"
    // gives "C:\", while "\a\b" gives "\a". A path that ends in a separator only loses that
    // separator.
    return PathRemoveSeparator(path.substr(0, static_cast<std::size_t>(at) + 1));
}

std::string PathLowerAscii(const std::string& path)
{
    std::string lower = path;
    ForEachCharacter(lower, [&](std::size_t at, bool pair) {
        // The second byte of a pair can have the code of a capital letter. Changing it would turn
        // the character into another one.
        if (!pair && lower[at] >= 'A' && lower[at] <= 'Z') {
            lower[at] = static_cast<char>(lower[at] - 'A' + 'a');
        }
    });
    return lower;
}

// Compares without regard to ASCII case, and a folder counts as within itself. The folder has to
// come without a trailing separator: for "\games\" and "\games\a" the byte after the prefix is
// 'a', so the result is false.
bool PathIsWithin(const std::string& path, const std::string& folder)
{
    std::string p = PathLowerAscii(path);
    std::string f = PathLowerAscii(folder);
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0) {
        return false;
    }
    if (p.size() == f.size()) {
        return true;
    }
    // The folder must end at a character boundary of the path.
    bool boundary = false;
    ForEachCharacter(p, [&](std::size_t at, bool) { boundary = boundary || at == f.size(); });
    // A matching prefix is not enough: "\games\ab" starts with "\games\a", but 'b' follows instead
    // of a separator. The boundary test rejects a 0x5C that is only the second byte of a
    // character.
    return boundary && p[f.size()] == '\\';
}

bool IsSafeRelativePath(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    bool ok = true;
    std::string component;
    // Runs at each separator and once after the loop. Leading, doubled and trailing separators
    // thus all show up as an empty component and fail.
    auto closeComponent = [&] {
        if (component.empty() || component == "." || component == "..") {
            ok = false;
        }
        component.clear();
    };
    for (std::size_t at = 0; at < path.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(path[at]);
        if (IsSetupLeadByte(c)) {
            if (at + 1 >= path.size()) {
                return false;
            }
            // The pair is copied whole, so a second byte of 0x5C does not split the component.
            component += path.substr(at, 2);
            ++at;
        } else if (c < 0x20 || c == 0x7F || c == '/' || c == ':') {
            return false;
        } else if (c == '\\') {
            closeComponent();
        } else {
            component += static_cast<char>(c);
        }
    }
    closeComponent();
    return ok;
}

bool IsSafeName(const std::string& name)
{
    return IsSafeRelativePath(name) && PathLastSeparator(name) < 0;
}

// The '%' is looked for in the whole joined path, the '=' in the target alone. Below "\50%" the
// target "a=b" is refused and "ab" is accepted; below "\games" both are accepted.
bool IsLaunchableShortcutTarget(const std::string& installFolder, const std::string& target)
{
    // Neither byte can be the second byte of a double-byte character.
    return PathJoin(installFolder, target).find('%') == std::string::npos ||
           target.find('=') == std::string::npos;
}

std::string GetCurrentFolder()
{
    return PathRemoveSeparator(platform::GetSetupCurrentFolder());
}

std::string GetProgramFilesFolder()
{
    return PathRemoveSeparator(platform::GetSetupDataFolder());
}

std::string GetCommonProgramsFolder()
{
    return PathRemoveSeparator(platform::GetSetupMenuFolder());
}

std::string GetCommonDesktopFolder()
{
    return PathRemoveSeparator(platform::GetSetupDesktopFolder());
}

std::string GetMenuDirectoriesFolder()
{
    return PathRemoveSeparator(platform::GetSetupMenuDirectoriesFolder());
}

std::string GetMergedMenuFolder()
{
    return PathRemoveSeparator(platform::GetSetupMergedMenuFolder());
}

std::vector<std::string> GetWindowsFolders()
{
    return platform::GetSetupSystemFolders();
}

bool CreateFolderTree(const std::string& path)
{
    platform::SetupPathInfo info = platform::InspectSetupPath(path);
    if (info.exists && info.folder) {
        return true;
    }
    std::string parent = PathParent(path);
    // Ancestors are made first, from the top down. The climb stops at a folder that exists or at a
    // path with no separator, whose parent is empty.
    if (!parent.empty() && !CreateFolderTree(parent)) {
        return false;
    }
    if (path.empty() || path == "\\") {
        return true;
    }
    return platform::MakeSetupFolder(path);
}

bool IsExistingFile(const std::string& path)
{
    platform::SetupPathInfo info = platform::InspectSetupPath(path);
    // A folder of that name does not count as a file.
    return info.exists && !info.folder;
}

bool IsExistingFolder(const std::string& path)
{
    return platform::InspectSetupPath(path).folder;
}

std::string EngineToShownPath(const std::string& enginePath)
{
    std::string shown = enginePath;
    ForEachCharacter(shown, [&](std::size_t at, bool pair) {
        if (!pair && shown[at] == '\\') {
            shown[at] = '/';
        }
    });
    return shown;
}

std::string ShownToEnginePath(const std::string& shownPath)
{
    std::string engine = shownPath;
    bool ok = true;
    ForEachCharacter(engine, [&](std::size_t at, bool pair) {
        // A backslash typed by the person would be indistinguishable from a separator once '/' is
        // converted, so the whole text is refused. One that is the second byte of a pair is kept.
        if (!pair && engine[at] == '\\') {
            ok = false;
        } else if (!pair && engine[at] == '/') {
            engine[at] = '\\';
        }
    });
    return ok ? engine : std::string();
}

std::string ResolveProgramPath(const std::string& path)
{
    std::string name = PathFileNamePart(path);
    // A file named just ".exe" has no stem and is left alone. Otherwise "\g\Play.EXE" becomes
    // "\g\Play" if that file exists, and stays as it is if not.
    if (name.size() > 4 && PathLowerAscii(name.substr(name.size() - 4)) == ".exe") {
        std::string stem = path.substr(0, path.size() - 4);
        if (IsExistingFile(stem)) {
            return stem;
        }
    }
    return path;
}
