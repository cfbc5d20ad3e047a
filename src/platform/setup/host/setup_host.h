// Host services of the setup programs: the per-user folders that stand in for
// the system's known folders, exact path look-ups, folder creation, program
// starts with a working folder, and the search for an install medium. Paths
// are engine paths (Shift_JIS, '\\' separators, absolute ones start with '\\');
// unlike the engine's files they are taken exactly, without case matching.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The engine path as a host path: Shift_JIS becomes UTF-8, '\\' becomes '/'.
// False when the text has no UTF-8 form, holds a 0 byte or a '/'.
bool SetupHostPath(const std::string& enginePath, std::string& hostPath);
// False when the host path has no Shift_JIS form or holds a '\\'.
bool SetupEnginePath(const std::string& hostPath, std::string& enginePath);

struct SetupPathInfo {
    bool exists = false;
    bool folder = false;  // after following links
    bool file = false;    // a regular file after following links
    bool link = false;    // the path itself is a symbolic link
};
SetupPathInfo InspectSetupPath(const std::string& enginePath);

bool MakeSetupFolder(const std::string& enginePath);
// Removes the folder only when it is empty and not a link.
bool RemoveSetupFolder(const std::string& enginePath);
// Removes a file or a link (never what a link points to).
bool RemoveSetupFile(const std::string& enginePath);
bool ReadSetupFile(const std::string& enginePath, std::vector<std::uint8_t>& data, std::uint64_t limit);

std::string GetSetupCurrentFolder();
bool SetSetupCurrentFolder(const std::string& engineFolder);
// The running program's path.
std::string GetSetupProgramPath();
std::string GetSetupHomeFolder();
// $XDG_DATA_HOME (default ~/.local/share): where programs are installed.
std::string GetSetupDataFolder();
// $XDG_DATA_HOME/applications: the program menu.
std::string GetSetupMenuFolder();
// $XDG_DATA_HOME/desktop-directories: the program menu's folder descriptions.
std::string GetSetupMenuDirectoriesFolder();
// $XDG_CONFIG_HOME/menus/applications-merged (default ~/.config/...): menu
// files that the desktop merges into its program menu.
std::string GetSetupMergedMenuFolder();
// The desktop folder as the desktop names it (platform::HostUserFolder:
// XDG_DESKTOP_DIR, user-dirs.dirs, default ~/Desktop).
std::string GetSetupDesktopFolder();
// Folders of the system that nothing is installed into.
std::vector<std::string> GetSetupSystemFolders();
// True when the folder (or its nearest existing parent) lies on the file system of $HOME.
bool IsOnHomeFileSystem(const std::string& enginePath);

// Folders holding mounted media of this user: /media/$USER, /run/media/$USER, /mnt.
std::vector<std::string> GetSetupMediumRoots();

// Starts the program with its arguments in the working folder (empty: the
// current one), through posix_spawn, never a shell. With `pid` the caller
// collects the child with platform::WaitProgram.
bool LaunchSetupProgram(const std::string& engineProgram, const std::vector<std::string>& arguments,
                        const std::string& engineWorkingFolder, int* pid = nullptr);

// True when a display exists for dialogs (DISPLAY or WAYLAND_DISPLAY is set).
bool SetupHasDisplay();

}  // namespace platform
