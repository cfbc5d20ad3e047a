/*
 * Performs the setup's file work under one held folder descriptor and reads files from the install
 * medium. Open must succeed first; after that each operation splits its Shift_JIS path into UTF-8
 * components, walks to the parent folder through OpenParent, and acts on the leaf name relative to
 * that descriptor. New files pass from Create to a Writer, which owns the parent and temporary
 * descriptors until Commit or Discard ends it. Reading goes through a SetupSourceFile, which takes
 * over a descriptor opened either from an engine path or below the root. Failures come back as
 * false or an empty entry.
 */
#include "platform/setup/host/rooted_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/codepage.h"
#include "platform/fd_read.h"
#include "platform/setup/host/setup_host.h"

namespace platform {

namespace {

// Tells whether a byte starts a two-byte Shift_JIS character. The second byte can equal '\\'
// (0x5C), as in 0x83 0x5C, so a plain byte search for separators would cut such a character in
// half.
bool IsLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || c >= 0xE0;
}

// Splits at whole-character separators; false on any component the rules refuse.
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts)
{
    parts.clear();
    if (relative.empty()) {
        return false;
    }
    std::string current;
    for (std::size_t at = 0; at < relative.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(relative[at]);
        if (IsLead(c)) {
            // A lead byte with nothing after it is half a character, so the whole path is refused.
            if (at + 1 >= relative.size()) {
                return false;
            }
            current += relative.substr(at, 2);
            ++at;
            continue;
        }
        if (c < 0x20 || c == 0x7F || c == '/' || c == ':') {
            return false;
        }
        if (c == '\\') {
            parts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    // The last component is pushed even when empty, so "a\" gives "a" and "" and the check below
    // refuses it, as it does a leading or doubled separator.
    parts.push_back(current);
    for (std::string& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        std::string utf8;
        // The host treats '/' as a separator, so the converted name is searched again in case the
        // conversion itself yields one.
        if (!SjisToUtf8(part, utf8) || utf8.find('/') != std::string::npos) {
            return false;
        }
        part = utf8;
    }
    return true;
}

}  // namespace

bool IsRootedRelativePath(const std::string& relative)
{
    std::vector<std::string> parts;
    return SplitRelative(relative, parts);
}

RootedFolder::~RootedFolder()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Any folder opened earlier is closed first, even if the new root is then refused. The root is
// opened without O_NOFOLLOW, so it may itself be reached through a link; the strict walk applies
// only below it.
bool RootedFolder::Open(const std::string& engineRoot)
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    std::string host;
    if (engineRoot.empty() || engineRoot[0] != '\\' || !SetupHostPath(engineRoot, host)) {
        return false;
    }
    fd_ = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    root_ = engineRoot;
    return fd_ >= 0;
}

// For "a\b\c" this opens a, then b inside it, and returns b's descriptor with leaf "c". The caller
// must close the result; -1 means a bad path, no open root, or a parent that is missing, a link or
// no folder.
int RootedFolder::OpenParent(const std::string& relative, std::string& leaf) const
{
    std::vector<std::string> parts;
    if (fd_ < 0 || !SplitRelative(relative, parts)) {
        return -1;
    }
    // A duplicate lets the loop close each step, and the caller the result, without closing the
    // root's own descriptor. A one-component path returns this duplicate directly.
    int dir = dup(fd_);
    for (std::size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    leaf = parts.back();
    return dir;
}

// A path that is refused or whose parent cannot be opened looks the same as a missing entry. A
// link is reported as itself, with folder and file false and size 0.
RootedEntry RootedFolder::Inspect(const std::string& relative) const
{
    RootedEntry entry;
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return entry;
    }
    struct stat st;
    if (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.exists = true;
        entry.link = S_ISLNK(st.st_mode);
        entry.folder = S_ISDIR(st.st_mode);
        entry.file = S_ISREG(st.st_mode);
        entry.size = entry.file ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    close(dir);
    return entry;
}

bool RootedFolder::MakeFolder(const std::string& relative)
{
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    bool made = mkdirat(dir, leaf.c_str(), 0755) == 0;
    close(dir);
    return made;
}

bool RootedFolder::RemoveFolder(const std::string& relative)
{
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    // AT_REMOVEDIR removes only an empty folder, so the contents must be gone first.
    bool removed = unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) == 0;
    close(dir);
    return removed;
}

bool RootedFolder::RemoveFile(const std::string& relative)
{
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    struct stat st;
    bool removed = fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
                   unlinkat(dir, leaf.c_str(), 0) == 0;
    close(dir);
    return removed;
}

bool RootedFolder::Move(const std::string& from, const std::string& to)
{
    std::string fromLeaf;
    std::string toLeaf;
    int fromDir = OpenParent(from, fromLeaf);
    int toDir = OpenParent(to, toLeaf);
    bool moved = false;
    if (fromDir >= 0 && toDir >= 0) {
        struct stat st;
        // The target must be free; the moment between the test and the rename
        // belongs to this user's own folder.
        if (fstatat(toDir, toLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            moved = renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str()) == 0;
        }
    }
    if (fromDir >= 0) {
        close(fromDir);
    }
    if (toDir >= 0) {
        close(toDir);
    }
    return moved;
}

bool RootedFolder::Replace(const std::string& from, const std::string& to)
{
    std::string fromLeaf;
    std::string toLeaf;
    int fromDir = OpenParent(from, fromLeaf);
    int toDir = OpenParent(to, toLeaf);
    // A rename cannot cross file systems, so such a move fails here and nothing is copied instead.
    bool moved =
        fromDir >= 0 && toDir >= 0 && renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str()) == 0;
    if (fromDir >= 0) {
        close(fromDir);
    }
    if (toDir >= 0) {
        close(toDir);
    }
    return moved;
}

bool RootedFolder::ReadFile(const std::string& relative, std::vector<std::uint8_t>& data,
                            std::uint64_t limit) const
{
    data.clear();
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    int fd = openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (fd < 0) {
        return false;
    }
    const bool ok = ReadRegularFile(fd, limit, data);
    close(fd);
    return ok;
}

bool RootedFolder::OpenFile(const std::string& relative, SetupSourceFile& file) const
{
    file.Close();
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    // Never waits on a pipe planted under the name; a regular file reads as usual.
    int fd = openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir);
    return fd >= 0 && file.Take(fd);
}

bool RootedFolder::SetWriteTime(const std::string& relative, std::int64_t seconds, std::int64_t nanoseconds)
{
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    struct timespec times[2];
    // The first slot is the access time, which UTIME_OMIT leaves alone; only the modification time
    // changes. With AT_SYMLINK_NOFOLLOW a link gets the time itself.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    bool set = utimensat(dir, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    close(dir);
    return set;
}

// On success the writer owns both descriptors, so dir is closed here only on failure. The
// temporary file sits in the target's folder, which keeps the later rename within one folder.
bool RootedFolder::Create(const std::string& relative, Writer& writer)
{
    writer.Discard();
    std::string leaf;
    int dir = OpenParent(relative, leaf);
    if (dir < 0) {
        return false;
    }
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = ".veyra-setup-" + std::to_string(random()) + ".tmp";
        int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writer.dirFd_ = dir;
            writer.fd_ = fd;
            writer.temp_ = temp;
            writer.final_ = leaf;
            return true;
        }
        // Only a name collision is worth another random name; other errors, such as a missing
        // permission, would repeat.
        if (errno != EEXIST) {
            break;
        }
    }
    close(dir);
    return false;
}

// Creates new files only, since Commit refuses a taken name.
bool RootedFolder::WriteWholeFile(const std::string& relative, const std::string& data)
{
    Writer writer;
    if (!Create(relative, writer) || !writer.Write(data.data(), data.size()) || !writer.Commit()) {
        writer.Discard();
        return false;
    }
    return true;
}

RootedFolder::Writer::~Writer()
{
    Discard();
}

// Loops because write may accept fewer bytes than asked: if 4 of 10 are taken, the pointer moves
// on 4 and 6 remain. After a failure the partial temporary file stays until Discard or the
// destructor.
bool RootedFolder::Writer::Write(const void* data, std::size_t count)
{
    const char* bytes = static_cast<const char*>(data);
    while (fd_ >= 0 && count > 0) {
        ssize_t n = write(fd_, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

// Call it after the last Write, which would move the time on again, and before Commit, which
// closes the descriptor.
bool RootedFolder::Writer::SetWriteTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    return fd_ >= 0 && futimens(fd_, times) == 0;
}

bool RootedFolder::Writer::SetExecutable(bool executable)
{
    // fchmod sets these bits exactly, whereas the mode given at creation is reduced by the umask.
    return fd_ >= 0 && fchmod(fd_, executable ? 0755 : 0644) == 0;
}

bool RootedFolder::Writer::Commit()
{
    if (fd_ < 0) {
        return false;
    }
    // The data is synced before the rename, so the final name does not appear ahead of its
    // contents. The close on the next line runs even if the sync failed.
    bool ok = fdatasync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    struct stat st;
    if (ok && fstatat(dirFd_, final_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        ok = false;  // something took the name: never replace it
    }
    ok = ok && renameat(dirFd_, temp_.c_str(), dirFd_, final_.c_str()) == 0;
    if (!ok) {
        unlinkat(dirFd_, temp_.c_str(), 0);
    }
    close(dirFd_);
    dirFd_ = -1;
    // Clearing the name and both descriptors leaves a later Discard or the destructor nothing to
    // do.
    temp_.clear();
    return ok;
}

// Can be called repeatedly, and on a writer that was never filled.
void RootedFolder::Writer::Discard()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (dirFd_ >= 0) {
        if (!temp_.empty()) {
            unlinkat(dirFd_, temp_.c_str(), 0);
        }
        close(dirFd_);
        dirFd_ = -1;
    }
    temp_.clear();
}

SetupSourceFile::~SetupSourceFile()
{
    Close();
}

bool SetupSourceFile::Open(const std::string& enginePath)
{
    Close();
    std::string host;
    if (!SetupHostPath(enginePath, host)) {
        return false;
    }
    return Take(open(host.c_str(), O_RDONLY | O_CLOEXEC));
}

// Owns the descriptor from here on, even on failure, and accepts -1 from a failed open. Size,
// owner's execute bit and write time are a snapshot from this moment.
bool SetupSourceFile::Take(int fd)
{
    Close();
    fd_ = fd;
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    executable_ = (st.st_mode & S_IXUSR) != 0;
    seconds_ = st.st_mtim.tv_sec;
    nanoseconds_ = st.st_mtim.tv_nsec;
    return true;
}

// A short count with true means the end was reached: a 10-byte file read 8 at a time gives 8, then
// 2, then 0, all true. On an error, got still counts the bytes read before it.
bool SetupSourceFile::Read(void* buffer, std::size_t count, std::size_t& got)
{
    got = 0;
    char* bytes = static_cast<char*>(buffer);
    while (fd_ >= 0 && got < count) {
        ssize_t n = read(fd_, bytes + got, count - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

bool SetupSourceFile::Rewind()
{
    return fd_ >= 0 && lseek(fd_, 0, SEEK_SET) == 0;
}

// Closing an already closed file counts as success. The recorded size and times stay readable
// afterwards.
bool SetupSourceFile::Close()
{
    if (fd_ < 0) {
        return true;
    }
    bool ok = close(fd_) == 0;
    fd_ = -1;
    return ok;
}

}  // namespace platform
