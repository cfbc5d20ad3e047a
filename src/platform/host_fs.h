// The host file system seen through engine paths. An engine path is
// Shift_JIS text with '\\' separators; it becomes a UTF-8 host path with '/'
// separators, each component matched exactly first and then, as on the
// engine's original system, without regard to the case of ASCII letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// False when the text holds a character without a UTF-8 counterpart or a
// 0 byte. Components that exist in another letter case are replaced by the
// name found on disk (the first in byte order when several match).
bool ToHostPath(const std::string& enginePath, std::string& hostPath);
// False when the host name has no Shift_JIS counterpart.
bool ToEnginePath(const std::string& hostPath, std::string& enginePath);
// An engine path as a person reads it wherever the engine shows one (a box, a
// notice, a log line): where the file is on the host, with '/' between the
// components and each one named as it is on disk (ToHostPath), as Shift_JIS
// text for the engine's messages. A relative path stays relative to the
// current folder. A path without a host form, or whose names on disk have no
// Shift_JIS form, keeps its own text with every separator turned into '/'.
std::string ShownHostPath(const std::string& enginePath);

struct HostPathInfo {
    bool exists = false;
    bool folder = false;
    // A regular file (after following links): what the engine calls a file.
    bool file = false;
    // The path itself is a symbolic link.
    bool link = false;
    bool readable = false;
    uint64_t size = 0;
};
// False (and an all-false info) when the path does not exist.
bool GetHostPathInfo(const std::string& enginePath, HostPathInfo& info);

struct HostFolderEntry {
    std::string name;  // engine text
    bool folder = false;
    bool file = false;
    bool hidden = false;  // a dot file
    bool link = false;
};
// Entries except "." and "..", sorted by the bytes of their engine names.
// Names that have no engine form are left out. False when unreadable.
bool ListHostFolder(const std::string& enginePath, std::vector<HostFolderEntry>& entries);

bool MakeHostFolder(const std::string& enginePath);
// Removes an empty folder, or just the link when the path is a link to one.
bool RemoveHostFolder(const std::string& enginePath);
bool RemoveHostFile(const std::string& enginePath);
// Copies a regular file over the destination through a temporary file that
// is synced and renamed into place.
bool CopyHostFile(const std::string& destination, const std::string& source);

enum class HostFileTime { Creation, Access, Write };
struct HostLocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int dayOfWeek = 0;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};
// The time of a readable regular file in local time. Where the file system
// keeps no creation time, the write time stands in for it.
bool GetHostFileTime(const std::string& enginePath, HostFileTime which, HostLocalTime& time);

bool GetHostCurrentFolder(std::string& engineFolder);
bool SetHostCurrentFolder(const std::string& engineFolder);
bool GetHostProgramPath(std::string& enginePath);
// The user's folder of a kind ("DOCUMENTS", "DESKTOP") as the desktop names
// it, for the engine and the setup programs alike: $XDG_<NAME>_DIR when it is
// an absolute path, else XDG_<NAME>_DIR of the desktop's user-dirs.dirs (in
// $XDG_CONFIG_HOME, default ~/.config), else ~/<fallbackUnderHome>. A host
// path without a trailing '/'; empty without a home folder.
std::string HostUserFolder(const std::string& name, const std::string& fallbackUnderHome);
// XDG_<NAME>_DIR's folder in the text of a user-dirs.dirs file: a quoted
// "$HOME/..." (home put in) or absolute path; the last line naming it counts.
// Empty when no usable line names it.
std::string FindUserDirsEntry(const std::string& text, const std::string& name, const std::string& home);

// HostUserFolder's documents folder (default ~/Documents) and XDG_DATA_HOME
// (default ~/.local/share), created when missing.
bool GetHostDocumentsFolder(std::string& engineFolder);
bool GetHostAppDataFolder(std::string& engineFolder);

// One open file. Reading opens regular files only. Writing goes to a hidden
// temporary file beside the target, which Close syncs and renames into place;
// after a failed write Close discards it and the target stays as it was.
class HostFile {
public:
    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile();

    bool OpenRead(const std::string& enginePath, uint64_t& size);
    bool CreateWrite(const std::string& enginePath);
    bool IsOpen() const { return fd_ >= 0; }
    // Reads until count bytes or the end of the file; got says how many.
    bool Read(void* buffer, size_t count, size_t& got);
    bool Write(const void* data, size_t count);
    bool Seek(uint64_t offset);
    // A file being written will not replace its target: Close discards it.
    void MarkFailed() { failed_ = true; }
    bool Close();

private:
    int fd_ = -1;
    bool writing_ = false;
    bool failed_ = false;
    std::string tempPath_;
    std::string finalPath_;
};

}  // namespace platform
