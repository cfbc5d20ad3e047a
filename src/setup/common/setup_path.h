// Shift_JIS-aware path functions, the folders the setup programs install into,
// and the checks that keep names from the install medium inside their folders.
#pragma once

#include <string>
#include <vector>

int PathLastSeparator(const std::string& path);
std::string PathAddSeparator(const std::string& path);
std::string PathRemoveSeparator(const std::string& path);
std::string PathJoin(const std::string& a, const std::string& b);
std::string PathFolderPart(const std::string& path);
std::string PathFileNamePart(const std::string& path);
std::string PathParent(const std::string& path);
std::string PathLowerAscii(const std::string& path);
bool PathIsWithin(const std::string& path, const std::string& folder);

// A path relative to a folder of ours: no drive part, no leading separator, no
// empty, "." or ".." component, no '/', ':' or control character, and no lead
// byte cut off at the end.
bool IsSafeRelativePath(const std::string& path);
// A single component by the same rules: no separator at all.
bool IsSafeName(const std::string& name);
// Whether a shortcut's target below the install folder can be started from a
// desktop entry. GLib looks for an entry's program before it turns "%%" back
// into '%', so a program whose path holds a '%' is started by `env` with its
// path below the install folder; `env` would take a word holding '=' for a
// variable, so such a target cannot be started when the path holds a '%'.
bool IsLaunchableShortcutTarget(const std::string& installFolder, const std::string& target);

// Folders, each without a trailing separator; empty when unknown.
std::string GetCurrentFolder();
// Where games are installed: the user's data folder.
std::string GetProgramFilesFolder();
// The program menu: the applications folder of the user's data folder.
std::string GetCommonProgramsFolder();
std::string GetCommonDesktopFolder();
// The program menu's folder descriptions and merged menu files.
std::string GetMenuDirectoriesFolder();
std::string GetMergedMenuFolder();
// The system's folders, which nothing is installed into.
std::vector<std::string> GetWindowsFolders();

// Makes sure the folder exists, creating missing ancestors first.
bool CreateFolderTree(const std::string& path);
// True when the path exists and is a regular file (after following links).
bool IsExistingFile(const std::string& path);
bool IsExistingFolder(const std::string& path);

// A folder as the person sees it ('/' separators) and as the path functions
// take it ('\\' separators). ShownToEnginePath gives an empty string when
// the shown text holds a backslash of its own.
std::string EngineToShownPath(const std::string& enginePath);
std::string ShownToEnginePath(const std::string& shownPath);
// "X.exe" is looked for as "X" first: the programs on this system have no extension.
std::string ResolveProgramPath(const std::string& path);
