/*
 * Handles files, folders and the paths to them on top of the platform's host functions. CFile
 * wraps one host file and keeps its own 32-bit position and bound, which each read and write is
 * checked against; the whole-file helpers open, transfer and close through it. CFilePath and
 * MakeGamePath build paths from one shared base folder, which must be set before game files are
 * looked up in it. The tree functions recurse over the folder listings, and those that create,
 * copy or delete stop at the first failure.
 */
#include "base/file.h"

#include <algorithm>
#include <new>

#include "base/memory.h"
#include "base/path_text.h"
#include "platform/host_fs.h"

namespace filesystem {

namespace {

// Stays empty until SetBaseFolder is called; game names are then used as they stand, without a
// folder in front.
std::string g_baseFolder;

// The largest file size accepted for reading and the furthest position a write may reach.
constexpr uint64_t kSizeBound = 0xFFFFFFFFu;

bool IsRoot(const std::string& path)
{
    bool driveRoot = path.size() == 3 &&
                     ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
                     path[1] == ':' && path[2] == '\\';
    // The host's root folder is the lone separator.
    return driveRoot || path == "\\";
}

// An empty folder gives the bare name, so the result stays relative instead of starting with a
// separator.
std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : common::AddSeparator(folder) + name;
}

bool GetFileTime(const std::string& fileName, platform::HostFileTime which, int& year, int& month, int& day,
                 int& dayOfWeek, int& hour, int& minute, int& second)
{
    platform::HostLocalTime t;
    bool ok = platform::GetHostFileTime(fileName, which, t);
    // The fields are copied out even when the lookup failed, so callers must test the result
    // before using them.
    year = t.year;
    month = t.month;
    day = t.day;
    dayOfWeek = t.dayOfWeek;
    hour = t.hour;
    minute = t.minute;
    second = t.second;
    return ok;
}

// An empty file succeeds with an empty vector. If the read fails, data has already been replaced
// and resized, so its content counts only when true is returned.
template <typename Byte>
bool ReadWholeFile(const std::string& fileName, std::vector<Byte>& data)
{
    CFile file;
    if (!file.Open(fileName)) {
        return false;
    }
    // The size comes from the file and may approach 4 GiB; running out of memory is turned into an
    // ordinary failure.
    try {
        data.assign(file.GetSize(), Byte{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!data.empty() && !file.Read(data.data(), file.GetSize())) {
        return false;
    }
    // A failed close also counts as a failed read.
    return file.Close();
}

}  // namespace

void SetBaseFolder(const std::string& folder)
{
    g_baseFolder = folder;
}

const std::string& GetBaseFolder()
{
    return g_baseFolder;
}

bool GetCurrentFolder(std::string& folder)
{
    return platform::GetHostCurrentFolder(folder);
}

bool SetCurrentFolder(const std::string& folder)
{
    return platform::SetHostCurrentFolder(folder);
}

bool CFilePath::SetModulePath()
{
    if (!platform::GetHostProgramPath(path)) {
        // Cleared so that a failed lookup leaves no partial path behind.
        path.clear();
        return false;
    }
    RemoveSeparator();
    return true;
}

void CFilePath::SetMyDocuments()
{
    if (!platform::GetHostDocumentsFolder(path)) {
        // The base folder stands in when the host names no documents folder, so the path is still
        // usable.
        path = GetBaseFolder();
    }
    RemoveSeparator();
}

void CFilePath::SetAppData()
{
    if (!platform::GetHostAppDataFolder(path)) {
        path = GetBaseFolder();
    }
    RemoveSeparator();
}

void CFilePath::SetDebugFirstFolder()
{
    path = GetBaseFolder();
    // Removing and then adding the separator accepts a base folder with or without one at its end:
    // "C:\Game" and "C:\Game\" both give "C:\Game\DebugData\01_First".
    RemoveSeparator();
    AddSeparator();
    path += "DebugData";
    AddSeparator();
    path += "01_First";
}

void CFilePath::SetDebugLastFolder()
{
    path = GetBaseFolder();
    RemoveSeparator();
    AddSeparator();
    path += "DebugData";
    AddSeparator();
    path += "02_Last";
}

int CFilePath::FindLastSeparator() const
{
    // The folder part's length less one: "C:\Game\" has 8 bytes and gives index 7, while a path
    // without a folder gives -1.
    return static_cast<int>(common::GetFolder(path).size()) - 1;
}

std::string CFilePath::GetParent() const
{
    int separator = FindLastSeparator();
    // The separator itself is left off, so "C:\Game\a.txt" gives "C:\Game".
    return separator < 0 ? std::string() : path.substr(0, static_cast<size_t>(separator));
}

std::string CFilePath::GetFileName() const
{
    return common::GetFileName(path);
}

void CFilePath::AddSeparator()
{
    // An empty path stays empty, since a lone separator would turn it into the root folder.
    if (!path.empty()) {
        path = common::AddSeparator(path);
    }
}

void CFilePath::RemoveSeparator()
{
    // A root keeps its separator: "C:\" cut to "C:" would mean the current folder of that drive.
    if (!IsRoot(path)) {
        path = common::RemoveTrailingSeparator(path);
    }
}

CFile::CFile() : handle_(std::make_unique<platform::HostFile>()) {}

CFile::~CFile()
{
    // The result is lost here, so code that must know whether its writes succeeded calls Close
    // itself.
    Close();
}

bool CFile::Open(const std::string& fileName)
{
    // The object can be reused: a file still open is closed first, and if that fails the new one
    // is not opened.
    if (!Close()) {
        return false;
    }
    // Reset before opening, so that after a failure Read and Seek find no range to work in.
    position_ = 0;
    size_ = 0;
    uint64_t size = 0;
    if (!handle_->OpenRead(fileName, size)) {
        return false;
    }
    // The bound is a 32-bit number: a larger file is refused, never wrapped.
    if (size > kSizeBound) {
        handle_->Close();
        return false;
    }
    size_ = static_cast<uint32_t>(size);
    return true;
}

bool CFile::OpenGameFile(const std::string& name)
{
    return Open(MakeGamePath(name));
}

bool CFile::Create(const std::string& fileName)
{
    if (!Close()) {
        return false;
    }
    position_ = 0;
    size_ = 0;
    if (!handle_->CreateWrite(fileName)) {
        return false;
    }
    // A file being written has no fixed end, so the bound takes the size's place and lets Seek
    // accept offsets below it.
    size_ = static_cast<uint32_t>(kSizeBound);
    return true;
}

bool CFile::Close()
{
    return handle_->Close();
}

bool CFile::IsOpen() const
{
    return handle_->IsOpen();
}

bool CFile::Read(void* buffer, uint32_t count)
{
    // The sum is made in 64 bits so that it cannot wrap. In a 10-byte file at position 8, a read
    // of 4 would end at 12 and is refused as a whole, without a partial read.
    if (!IsOpen() || static_cast<uint64_t>(position_) + count > size_ || (buffer == nullptr && count > 0)) {
        return false;
    }
    size_t got = 0;
    // Fewer bytes than asked for counts as failure, so callers never have to handle a short read.
    if (!handle_->Read(buffer, count, got) || got != count) {
        return false;
    }
    position_ += count;
    return true;
}

bool CFile::ReadInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!Read(bytes, 4)) {
        return false;
    }
    // The file holds the lowest byte first. Each byte is widened before the shift, as shifting a
    // promoted int by 24 could reach the sign bit.
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool CFile::ReadInt32(int32_t& value)
{
    uint32_t raw = 0;
    if (!ReadInt32(raw)) {
        return false;
    }
    // Keeps the bit pattern, so FF FF FF FF reads as -1.
    value = static_cast<int32_t>(raw);
    return true;
}

bool CFile::Seek(uint32_t offset)
{
    // Offsets count from the start, and the end itself is refused; an empty file opened for
    // reading cannot be set even to 0.
    if (!IsOpen() || offset >= size_ || !handle_->Seek(offset)) {
        return false;
    }
    position_ = offset;
    return true;
}

bool CFile::ReadString(std::string& text)
{
    std::string bytes;
    for (;;) {
        char c = 0;
        // Reading byte by byte leaves the position just after the terminator. If the file ends
        // first, text is unchanged but the position has moved on.
        if (!Read(&c, 1)) {
            return false;
        }
        if (c == 0) {
            break;
        }
        bytes += c;
    }
    text = std::move(bytes);
    return true;
}

// Consumes exactly count bytes, even past a terminator, so the field that follows is read from the
// right place. A field of 8 bytes holding "abc" and a NUL gives "abc" and still advances by 8.
bool CFile::ReadFixedString(std::string& text, uint32_t count)
{
    std::string bytes;
    bool ended = false;
    for (uint32_t i = 0; i < count; ++i) {
        char c = 0;
        if (!Read(&c, 1)) {
            return false;
        }
        ended = ended || c == 0;
        if (!ended) {
            bytes += c;
        }
    }
    text = std::move(bytes);
    return true;
}

bool CFile::Write(const void* data, uint32_t count)
{
    if (!IsOpen()) {
        return false;
    }
    // Like the read bound, the position never wraps past 32 bits.
    if (static_cast<uint64_t>(position_) + count > kSizeBound || (data == nullptr && count > 0) ||
        !handle_->Write(data, count)) {
        // Writes refused by the tests above are marked on the handle too, just like those the host
        // itself failed to carry out.
        handle_->MarkFailed();
        return false;
    }
    position_ += count;
    return true;
}

bool CFile::WriteInt32(int32_t value)
{
    uint32_t raw = static_cast<uint32_t>(value);
    // The same byte order that ReadInt32 expects, independent of the host.
    uint8_t bytes[4] = {static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                        static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 24)};
    return Write(bytes, 4);
}

bool CFile::WriteString(const std::string& text, bool terminate)
{
    // Tested before the length is narrowed to 32 bits, where 0x100000001 would become 1.
    if (text.size() > kSizeBound) {
        handle_->MarkFailed();
        return false;
    }
    if (!text.empty() && !Write(text.data(), static_cast<uint32_t>(text.size()))) {
        return false;
    }
    // The empty literal consists of its NUL alone, which is the one byte written here.
    return !terminate || Write("", 1);
}

std::string MakeGamePath(const std::string& name)
{
    CFilePath base(GetBaseFolder());
    base.RemoveSeparator();
    base.AddSeparator();
    return base.path + name;
}

bool GameFileExists(const std::string& name)
{
    return FileExists(MakeGamePath(name));
}

bool ReadGameTextFile(const std::string& name, std::string& text)
{
    std::vector<char> bytes;
    // An empty file is reported as a failure, and text is left as it was.
    if (!ReadWholeFile(MakeGamePath(name), bytes) || bytes.empty()) {
        return false;
    }
    // Cut at the first NUL; without one, the whole file is taken.
    text.assign(bytes.data(), std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
    return true;
}

bool FileExists(const std::string& path)
{
    platform::HostPathInfo info;
    return platform::GetHostPathInfo(path, info) && info.exists && !info.folder;
}

bool FolderExists(const std::string& path)
{
    platform::HostPathInfo info;
    return platform::GetHostPathInfo(path, info) && info.folder;
}

bool DeleteFile(const std::string& path)
{
    return platform::RemoveHostFile(path);
}

// The destination comes first, as in CopyFolderTree; swapping the arguments would overwrite the
// source.
bool CopyFile(const std::string& destination, const std::string& source)
{
    return platform::CopyHostFile(destination, source);
}

bool ReadFileToVector(const std::string& fileName, std::vector<uint8_t>& data)
{
    return ReadWholeFile(fileName, data);
}

bool ReadFileToVector(const std::string& fileName, std::vector<char>& data)
{
    return ReadWholeFile(fileName, data);
}

common::CInterfacePtr<IMemory> ReadFileToMemory(const std::string& fileName)
{
    CFile file;
    // The memory object counts in int32_t, so files above 0x7FFFFFFF bytes are refused before the
    // size is converted.
    if (!file.Open(fileName) || file.GetSize() > 0x7FFFFFFFu) {
        return {};
    }
    // The holder owns the object from here on, so the early returns below release it.
    common::CInterfacePtr<IMemory> memory(new common::CIMemory());
    if (!memory->ClearAndResize(static_cast<int32_t>(file.GetSize()))) {
        return {};
    }
    // An empty file yields an empty memory object, which callers can tell from the null holder
    // that marks a failure.
    if (file.GetSize() > 0 && !file.Read(memory->GetData(), file.GetSize())) {
        return {};
    }
    if (!file.Close()) {
        return {};
    }
    return memory;
}

bool WriteFileFromMemory(const std::string& fileName, const void* data, int32_t count)
{
    CFile file;
    if (!file.Create(fileName)) {
        return false;
    }
    // A count of zero or less writes nothing, leaving a new, empty file.
    if (count >= 1 && !file.Write(data, static_cast<uint32_t>(count))) {
        file.Close();
        return false;
    }
    return file.Close();
}

uint32_t GetFileSize(const std::string& fileName)
{
    CFile file;
    // 0 stands for an empty file and for one that cannot be opened alike.
    return file.Open(fileName) ? file.GetSize() : 0;
}

// Gives bare names without the folder. The listing's own result is not passed on, so an empty
// answer does not tell an empty folder from one that could not be listed.
std::vector<std::string> FindFiles(const std::string& folder)
{
    std::vector<platform::HostFolderEntry> entries;
    std::vector<std::string> names;
    platform::ListHostFolder(folder, entries);
    for (platform::HostFolderEntry& entry : entries) {
        // Anything but a plain file (devices, sockets, dangling links) is
        // what the engine's original system calls a system file.
        if (entry.file && !entry.hidden) {
            names.push_back(std::move(entry.name));
        }
    }
    return names;
}

std::vector<std::string> FindFolders(const std::string& folder)
{
    std::vector<platform::HostFolderEntry> entries;
    std::vector<std::string> names;
    platform::ListHostFolder(folder, entries);
    for (platform::HostFolderEntry& entry : entries) {
        // Hidden folders are included, unlike the hidden files in FindFiles.
        if (entry.folder) {
            names.push_back(std::move(entry.name));
        }
    }
    return names;
}

namespace {

// Sub-folders that the recursive operations walk into: linked folders are
// listed but not entered, so a link to an ancestor cannot make a walk endless.
bool IsLinkedFolder(const std::string& path)
{
    platform::HostPathInfo info;
    return platform::GetHostPathInfo(path, info) && info.link;
}

void CollectFolders(const std::string& folder, std::vector<std::string>& out)
{
    for (const std::string& name : FindFolders(folder)) {
        std::string full = Join(folder, name);
        // Added before its contents, so a parent stands ahead of its sub-folders in the result: a,
        // a\b, then c.
        out.push_back(full);
        if (!IsLinkedFolder(full)) {
            CollectFolders(full, out);
        }
    }
}

}  // namespace

std::vector<std::string> FindFoldersRecursive(const std::string& folder)
{
    std::vector<std::string> folders;
    CollectFolders(folder, folders);
    return folders;
}

std::vector<std::string> FindFilesRecursive(const std::string& folder)
{
    std::vector<std::string> files;
    // Files of the sub-folders come first and the folder's own last. A linked folder is in the
    // list, so the files directly in it are found, but nothing deeper.
    for (const std::string& sub : FindFoldersRecursive(folder)) {
        for (const std::string& name : FindFiles(sub)) {
            files.push_back(Join(sub, name));
        }
    }
    for (const std::string& name : FindFiles(folder)) {
        files.push_back(Join(folder, name));
    }
    return files;
}

bool CreateFolderTree(const std::string& path)
{
    if (FolderExists(path)) {
        return true;
    }
    // Missing parents are made first: for "C:\a\b" with only the drive present, "C:\a" is made and
    // then "C:\a\b". The recursion ends at a folder that exists or at an empty parent.
    std::string parent = common::RemoveFileName(path);
    if (!parent.empty() && !CreateFolderTree(parent)) {
        return false;
    }
    // A root cannot be created, so it is reported as done without asking the host.
    if (IsRoot(path)) {
        return true;
    }
    return platform::MakeHostFolder(path);
}

bool DeleteFolderTree(const std::string& path)
{
    platform::HostPathInfo info;
    // A path that is absent or is no folder counts as done; a plain file of that name is not
    // touched.
    if (!platform::GetHostPathInfo(path, info) || !info.folder) {
        return true;
    }
    // A linked folder goes as a link; what it points to is left alone.
    if (info.link) {
        return platform::RemoveHostFolder(path);
    }
    // Contents go before the folder, since a folder must be empty to be removed. A failure stops
    // the walk, and what was deleted up to then stays deleted.
    for (const std::string& name : FindFolders(path)) {
        if (!DeleteFolderTree(Join(path, name))) {
            return false;
        }
    }
    for (const std::string& name : FindFiles(path)) {
        if (!DeleteFile(Join(path, name))) {
            return false;
        }
    }
    return platform::RemoveHostFolder(path);
}

bool CopyFolderTree(const std::string& destination, const std::string& source)
{
    // The destination is made before anything is copied, so an empty source still gives a folder.
    // Files already there under other names are kept.
    if (!FolderExists(source) || !CreateFolderTree(destination)) {
        return false;
    }
    for (const std::string& name : FindFolders(source)) {
        std::string from = Join(source, name);
        if (IsLinkedFolder(from)) {
            // Linked folders are left out of the copy, which also keeps a link to an ancestor from
            // making it endless.
            continue;
        }
        if (!CopyFolderTree(Join(destination, name), from)) {
            return false;
        }
    }
    for (const std::string& name : FindFiles(source)) {
        // A failure ends the copy and leaves the files copied so far in place.
        if (!CopyFile(Join(destination, name), Join(source, name))) {
            return false;
        }
    }
    return true;
}

// This and the two functions below differ only in which of the file's times they ask for.
bool GetFileCreationTime(const std::string& fileName, int& year, int& month, int& day, int& dayOfWeek,
                         int& hour, int& minute, int& second)
{
    return GetFileTime(fileName, platform::HostFileTime::Creation, year, month, day, dayOfWeek, hour, minute,
                       second);
}

bool GetFileAccessTime(const std::string& fileName, int& year, int& month, int& day, int& dayOfWeek,
                       int& hour, int& minute, int& second)
{
    return GetFileTime(fileName, platform::HostFileTime::Access, year, month, day, dayOfWeek, hour, minute,
                       second);
}

bool GetFileWriteTime(const std::string& fileName, int& year, int& month, int& day, int& dayOfWeek, int& hour,
                      int& minute, int& second)
{
    return GetFileTime(fileName, platform::HostFileTime::Write, year, month, day, dayOfWeek, hour, minute,
                       second);
}

}  // namespace filesystem
