// Whether a path the game's program names stays inside the folders it may write.
#pragma once

#include <string>

namespace filesystem {

// True when the path, with its "." and ".." parts resolved, names something
// inside the base folder or inside the save folder (when one is given); a
// relative path is taken from the base folder. Both '\\' and '/' separate, and
// names compare without regard to ASCII case, as the platform matches them.
// The check is on the text: a link inside the folders is not followed.
// On success the resolved path, which callers should use instead of the given
// one, goes into resolved.
bool IsInsideProgramFolders(const std::string& path, const std::string& saveFolder, std::string& resolved);

// As above, and no part of the resolved path below the folder it lies in is a
// symbolic link, so a link planted inside the folders cannot lead out of them.
bool IsProgramPathSafe(const std::string& path, const std::string& saveFolder, std::string& resolved);

}  // namespace filesystem
