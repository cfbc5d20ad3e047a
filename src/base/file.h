// Files, folders and paths. Every path is Shift_JIS engine text with '\\'
// separators; the platform layer maps it to the host file system, matching
// names without regard to ASCII case. An absolute host path appears in
// engine text with a leading separator ("/home/a/game" is "\\home\\a\\game"),
// and the lone separator, the host's root, is kept like a drive root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"

class IMemory;
namespace platform {
class HostFile;
}

namespace filesystem {

// The folder the game runs in, set once by the entry before any thread starts.
void SetBaseFolder(const std::string& folder);
const std::string& GetBaseFolder();

// The process's current folder as engine text; false when it cannot be read.
bool GetCurrentFolder(std::string& folder);
bool SetCurrentFolder(const std::string& folder);

class CFilePath {
public:
    CFilePath() = default;
    explicit CFilePath(std::string text) : path(std::move(text)) {}
    virtual ~CFilePath() = default;

    // The running program's file; false (and an empty path) when unknown.
    bool SetModulePath();
    // The user's documents and application-data folders, created when
    // missing; the base folder when they cannot be had.
    void SetMyDocuments();
    void SetAppData();
    // base\DebugData\01_First and base\DebugData\02_Last.
    void SetDebugFirstFolder();
    void SetDebugLastFolder();

    // Byte position of the last single-byte separator, -1 when none.
    int FindLastSeparator() const;
    std::string GetParent() const;
    std::string GetFileName() const;
    // Appends a separator unless the path is empty or already ends in one.
    void AddSeparator();
    // Drops a trailing separator, except from a drive root such as "C:\".
    void RemoveSeparator();

    std::string path;
};

// A file with a read bound: reads never pass the size the file had when it
// was opened. Files of 4 GiB or more cannot be opened. A file made by Create
// is written beside its target and takes its place only when closed after
// every write succeeded; until then an older file of that name stays intact.
class CFile {
public:
    CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    bool Open(const std::string& fileName);
    bool OpenGameFile(const std::string& name);
    bool Create(const std::string& fileName);
    bool Close();

    bool Read(void* buffer, uint32_t count);
    bool ReadInt32(int32_t& value);
    bool ReadInt32(uint32_t& value);
    // Absolute; the offset must lie below the size.
    bool Seek(uint32_t offset);
    // Bytes up to a 0 byte, which is consumed.
    bool ReadString(std::string& text);
    // Exactly count bytes; the text ends at the first 0 among them.
    bool ReadFixedString(std::string& text, uint32_t count);

    bool Write(const void* data, uint32_t count);
    bool WriteInt32(int32_t value);
    bool WriteString(const std::string& text, bool terminate);

    bool IsOpen() const;
    uint32_t GetPosition() const { return position_; }
    // 0xFFFFFFFF for a file made by Create; 0 when never opened.
    uint32_t GetSize() const { return size_; }

private:
    std::unique_ptr<platform::HostFile> handle_;
    uint32_t position_ = 0;
    uint32_t size_ = 0;
};

// The base folder, one separator, then the name unchanged.
std::string MakeGamePath(const std::string& name);
bool GameFileExists(const std::string& name);
// The whole game file up to its first 0 byte; false when unreadable or empty.
bool ReadGameTextFile(const std::string& name, std::string& text);

// Existing, readable and not a folder.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
bool DeleteFile(const std::string& path);
// Copies source over destination, replacing any file there.
bool CopyFile(const std::string& destination, const std::string& source);

bool ReadFileToVector(const std::string& fileName, std::vector<uint8_t>& data);
bool ReadFileToVector(const std::string& fileName, std::vector<char>& data);
// An empty pointer on any failure; an empty file gives an empty block.
common::CInterfacePtr<IMemory> ReadFileToMemory(const std::string& fileName);
// Creates the file with count bytes (none when count is below 1).
bool WriteFileFromMemory(const std::string& fileName, const void* data, int32_t count);
// 0 when the file cannot be opened.
uint32_t GetFileSize(const std::string& fileName);

// Names of plain files (no folders, hidden or special files), in byte order.
std::vector<std::string> FindFiles(const std::string& folder);
// Names of sub-folders except "." and "..", in byte order.
std::vector<std::string> FindFolders(const std::string& folder);
// Full paths of all sub-folders, each followed by its own descendants.
std::vector<std::string> FindFoldersRecursive(const std::string& folder);
// Full paths of the files of every sub-folder, then of the folder itself.
std::vector<std::string> FindFilesRecursive(const std::string& folder);

// The path is given without a trailing separator.
bool CreateFolderTree(const std::string& path);
// True when the path is no folder (any more).
bool DeleteFolderTree(const std::string& path);
bool CopyFolderTree(const std::string& destination, const std::string& source);

// Local time; all outputs are 0 on failure. dayOfWeek 0 is Sunday.
bool GetFileCreationTime(const std::string& fileName, int& year, int& month, int& day, int& dayOfWeek,
                         int& hour, int& minute, int& second);
bool GetFileAccessTime(const std::string& fileName, int& year, int& month, int& day, int& dayOfWeek,
                       int& hour, int& minute, int& second);
bool GetFileWriteTime(const std::string& fileName, int& year, int& month, int& day, int& dayOfWeek, int& hour,
                      int& minute, int& second);

}  // namespace filesystem
