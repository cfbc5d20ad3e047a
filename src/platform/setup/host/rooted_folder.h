// A folder taken as the root of everything done below it: relative paths are
// walked component by component with openat and O_NOFOLLOW, so a symbolic
// link planted inside never leads outside the root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class SetupSourceFile;

struct RootedEntry {
    bool exists = false;
    bool folder = false;
    bool file = false;
    bool link = false;
    std::uint64_t size = 0;
};

// Relative paths are Shift_JIS with '\\' separators; every component must be
// non-empty and neither "." nor ".." nor hold a '/' or a control character.
class RootedFolder {
public:
    RootedFolder() = default;
    RootedFolder(const RootedFolder&) = delete;
    RootedFolder& operator=(const RootedFolder&) = delete;
    ~RootedFolder();

    // The root must be an absolute engine path to an existing folder.
    bool Open(const std::string& engineRoot);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Root() const { return root_; }

    RootedEntry Inspect(const std::string& relative) const;
    // Makes one folder whose parent exists; false when anything is there already.
    bool MakeFolder(const std::string& relative);
    bool RemoveFolder(const std::string& relative);
    // Removes a file or a link itself.
    bool RemoveFile(const std::string& relative);
    // Moves an entry within the root; fails rather than replace anything.
    bool Move(const std::string& from, const std::string& to);
    // Renames a file of ours over its target at once (the target itself, never
    // what a link there points to).
    bool Replace(const std::string& from, const std::string& to);
    bool ReadFile(const std::string& relative, std::vector<std::uint8_t>& data, std::uint64_t limit) const;
    // Opens a regular file below the root for reading in blocks.
    bool OpenFile(const std::string& relative, SetupSourceFile& file) const;
    bool SetWriteTime(const std::string& relative, std::int64_t seconds, std::int64_t nanoseconds);

    // A new file written under a hidden temporary name beside its target and
    // renamed onto the target by Commit, which never replaces an existing entry.
    class Writer {
    public:
        Writer() = default;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        ~Writer();
        bool Write(const void* data, std::size_t count);
        bool SetWriteTime(std::int64_t seconds, std::int64_t nanoseconds);
        bool SetExecutable(bool executable);
        // Syncs, closes and renames into place.
        bool Commit();
        // Closes and removes the temporary file.
        void Discard();

    private:
        friend class RootedFolder;
        int dirFd_ = -1;
        int fd_ = -1;
        std::string temp_;
        std::string final_;
    };
    bool Create(const std::string& relative, Writer& writer);
    bool WriteWholeFile(const std::string& relative, const std::string& data);

private:
    // Opens the folder holding the last component and gives that component (UTF-8).
    int OpenParent(const std::string& relative, std::string& leaf) const;

    int fd_ = -1;
    std::string root_;
};

// True when the relative path passes the rules above.
bool IsRootedRelativePath(const std::string& relative);

// A source file read whole or in blocks (the install medium).
class SetupSourceFile {
public:
    SetupSourceFile() = default;
    SetupSourceFile(const SetupSourceFile&) = delete;
    SetupSourceFile& operator=(const SetupSourceFile&) = delete;
    ~SetupSourceFile();
    // Regular files only.
    bool Open(const std::string& enginePath);
    std::uint64_t Size() const { return size_; }
    bool Executable() const { return executable_; }
    std::int64_t WriteSeconds() const { return seconds_; }
    std::int64_t WriteNanoseconds() const { return nanoseconds_; }
    // Reads until count bytes or the end; got says how many.
    bool Read(void* buffer, std::size_t count, std::size_t& got);
    // Back to the first byte.
    bool Rewind();
    bool Close();

private:
    friend class RootedFolder;
    // Takes an open descriptor; false (and closed) when it is no regular file.
    bool Take(int fd);

    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool executable_ = false;
    std::int64_t seconds_ = 0;
    std::int64_t nanoseconds_ = 0;
};

}  // namespace platform
