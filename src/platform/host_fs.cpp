/*
 * Carries out the engine's file work on a POSIX host, translating between engine paths (Shift_JIS,
 * backslashes) and host paths (UTF-8, slashes). An engine path goes through ToHostPath, which
 * matches existing names regardless of ASCII case, before a system call sees it; folders found on
 * the host go back through ToEnginePath and fail when they have no engine form. File content is
 * written to a temporary file beside the target, and CommitTemp then renames it over the target,
 * so a reader finds the old content or the complete new one. A HostFile is opened by OpenRead or
 * CreateWrite, and its Close is what publishes a write.
 */
#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/fd_write.h"
#include "platform/local_clock.h"

namespace platform {

namespace {

// Folds A to Z by hand, so the locale plays no part. Bytes of multi-byte UTF-8 characters lie
// above that range and must match exactly: "Voice" equals "VOICE", but an accented capital differs
// from its small form.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Uses lstat, so a link whose target is gone still counts as existing and its name is taken as it
// stands.
bool HostExists(const std::string& hostPath)
{
    struct stat st;
    return lstat(hostPath.c_str(), &st) == 0;
}

// The entry of folder whose name equals name but for ASCII case; the first
// in byte order when several do.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        // readdir gives entries in no fixed order; keeping the smallest name makes the choice
        // repeatable. With "Voice" and "voice" both present, "Voice" wins, since 'V' (0x56) sorts
        // before 'v' (0x76).
        if (EqualIgnoringAsciiCase(candidate, name) && (!any || candidate < found)) {
            found = candidate;
            any = true;
        }
    }
    closedir(dir);
    return any;
}

// Opens a regular file for reading without blocking on special files.
int OpenRegularForReading(const std::string& hostPath, struct stat& st)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its type could
    // be checked.
    int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // Checking the open descriptor rather than the path ties the answer to the very file that will
    // be read, even if the name is replaced meanwhile. The caller gets the same st for size, mode
    // and times.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // The flag was needed for the open alone; reads should behave as on an ordinary descriptor.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Splits at the last slash: "a/b" gives "a" and "b", "/b" gives "/" and "b", a bare "b" gives "."
// and "b". A path ending in a slash gives an empty name, which CreateTempBeside refuses.
void SplitHostPath(const std::string& hostPath, std::string& folder, std::string& name)
{
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = hostPath;
    } else {
        folder = slash == 0 ? "/" : hostPath.substr(0, slash);
        name = hostPath.substr(slash + 1);
    }
}

// The start of the temporary files of a target: a hidden name that listings
// never show, with the target's name in it.
std::string TempPrefix(const std::string& name)
{
    // Leaves room for the rest of the name within the usual 255-byte limit: 200 bytes, two dots,
    // up to 10 digits of process id, a dash, up to 10 digits of counter and ".tmp" make at most
    // 227.
    constexpr std::size_t kNameRoom = 200;
    return "." + name.substr(0, kNameRoom) + ".";
}

// The writer's process id from one of our temporary names of the target
// ("<prefix><pid>-<count>.tmp"); 0 when the name is not one of ours.
pid_t TempWriter(const std::string& entry, const std::string& prefix)
{
    const std::string suffix = ".tmp";
    // The length test comes first so that prefix and suffix cannot overlap and the subtractions
    // below cannot wrap. For the target "save.dat", ".save.dat.4121-7.tmp" passes and leaves
    // "4121-7" as the middle, hence writer 4121.
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    auto number = [](const std::string& text) {
        // Ten digits hold any 32-bit id or counter and keep std::stoll from overflowing; a
        // ten-digit value too large for pid_t is turned down below.
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::size_t dash = middle.find('-');
    if (dash == std::string::npos || !number(middle.substr(0, dash)) || !number(middle.substr(dash + 1))) {
        return 0;
    }
    const long long pid = std::stoll(middle.substr(0, dash));
    return pid <= 0 || pid > std::numeric_limits<pid_t>::max() ? 0 : static_cast<pid_t>(pid);
}

// A write cut short by a crash leaves its temporary file behind. Ours name
// their writer; those of a target whose writer no longer runs go. Another
// writer's file (another thread, another copy of the engine) stays while it
// runs, and so does every file not named the way ours are.
void RemoveStaleTemps(const std::string& folder, const std::string& name)
{
    const std::string prefix = TempPrefix(name);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        const pid_t writer = TempWriter(entry->d_name, prefix);
        // Signal 0 delivers nothing and just asks whether the process exists. ESRCH alone means it
        // is gone; EPERM means it runs under another user, so its file stays. The test for a
        // positive id matters because kill gives 0 and negative numbers a meaning of their own,
        // for process groups.
        if (writer > 0 && kill(writer, 0) != 0 && errno == ESRCH) {
            // Paths are collected first and unlinked after closedir, so the folder is not changed
            // while it is being read.
            stale.push_back(folder + "/" + entry->d_name);
        }
    }
    closedir(dir);
    for (const std::string& path : stale) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            unlink(path.c_str());
        }
    }
}

// A hidden file beside the target, named after it and its writer.
int CreateTempBeside(const std::string& hostPath, std::string& tempPath)
{
    // Shared by all threads of the process, so two of them writing the same target at once get
    // different temporary names.
    static std::atomic<unsigned> counter{0};
    std::string folder;
    std::string name;
    SplitHostPath(hostPath, folder, name);
    if (name.empty()) {
        return -1;
    }
    RemoveStaleTemps(folder, name);
    // A name can be taken already when an earlier process with the same id left its file: that id
    // is running again, so RemoveStaleTemps kept it. The next counter value is then tried; any
    // other error ends the attempts at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "/" + TempPrefix(name) + std::to_string(getpid()) + "-" +
                   std::to_string(counter.fetch_add(1)) + ".tmp";
        // O_EXCL makes the open fail on an existing file or link instead of writing into it. Being
        // in the target's own folder lets the later rename stay within one file system.
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    tempPath.clear();
    return -1;
}

// A rename is recorded in the folder, so the folder needs its own fsync to survive a power loss.
// This is best effort: the new file is already in place, and a failure here is not reported.
void SyncFolderOf(const std::string& hostPath)
{
    std::string folder;
    std::string name;
    SplitHostPath(hostPath, folder, name);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Syncs and closes a finished temporary file and renames it over the target;
// on any failure the temporary file goes and the target stays as it was.
bool CommitTemp(int fd, bool ok, const std::string& tempPath, const std::string& finalPath)
{
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file with missing content.
    ok = ok && fsync(fd) == 0;
    // close stands on the left so that it runs even when ok is already false; the other order
    // would leak the descriptor after a failed write.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tempPath.c_str(), finalPath.c_str()) == 0;
    if (ok) {
        SyncFolderOf(finalPath);
    } else {
        unlink(tempPath.c_str());
    }
    return ok;
}

// Creates each parent in turn, then the folder itself. For "/home/u/.local/share" it tries
// "/home", "/home/u", "/home/u/.local" and the whole path. The results of mkdir are ignored, since
// most parents usually exist already; the stat at the end decides, and it accepts a link to a
// folder.
bool MakeHostFolderTree(const std::string& hostPath)
{
    // The search starts at 1 to pass over the leading slash of an absolute path, which would give
    // an empty folder name.
    for (size_t slash = hostPath.find('/', 1); slash != std::string::npos;
         slash = hostPath.find('/', slash + 1)) {
        mkdir(hostPath.substr(0, slash).c_str(), 0777);
    }
    mkdir(hostPath.c_str(), 0777);
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty when HOME is unset or not absolute, which callers take as having no home. Trailing slashes
// go, but "/" itself is kept.
std::string HostHomeFolder()
{
    const char* value = std::getenv("HOME");
    std::string home = value != nullptr ? value : "";
    if (home.empty() || home[0] != '/') {
        return {};
    }
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

// The desktop's settings file of the user's folders, read whole up to a size
// no such file reaches.
std::string ReadUserDirsFile(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as if it were unset.
    const std::string folder = config != nullptr && config[0] == '/' ? config : home + "/.config";
    const int fd = open((folder + "/user-dirs.dirs").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    constexpr std::size_t kLimit = 64 * 1024;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A block that would pass the limit is dropped whole, and a read error also ends the loop;
        // in both cases the text gathered so far is returned. A missing file gives an empty text,
        // so HostUserFolder falls back to its default.
        if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kLimit) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// Takes the variable when it holds an absolute path, else the fallback under HOME, and creates the
// folder if needed. Fails without a usable HOME, when the folder cannot be made, or when its path
// has no engine form.
bool XdgFolder(const char* variable, const char* fallbackUnderHome, std::string& engineFolder)
{
    std::string host;
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        host = value;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            return false;
        }
        host = std::string(home) + "/" + fallbackUnderHome;
    }
    while (host.size() > 1 && host.back() == '/') {
        host.pop_back();
    }
    return MakeHostFolderTree(host) && ToEnginePath(host, engineFolder);
}

}  // namespace

// Builds the host path one component at a time, using the part built so far as the folder to
// search. With "Data/voice" on disk, "data\VOICE\new.ogg" becomes "Data/voice/new.ogg": the first
// two are matched to their real spelling, the last is kept as written. The file need not exist, so
// this also serves paths about to be created. False means the text could not be converted or holds
// a null byte.
bool ToHostPath(const std::string& enginePath, std::string& hostPath)
{
    hostPath.clear();
    std::string utf8;
    if (enginePath.find('\0') != std::string::npos || !SjisToUtf8(enginePath, utf8)) {
        return false;
    }
    // No UTF-8 sequence holds the byte 0x5C, so every one left is a separator.
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    bool resolving = true;
    size_t pos = 0;
    // Equality is allowed so that a path ending in a separator gets one last, empty component and
    // keeps its final slash.
    while (pos <= utf8.size()) {
        size_t slash = utf8.find('/', pos);
        std::string component =
            utf8.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (resolving && !component.empty() && component != "." && component != "..") {
            // An exact match is preferred over a folder scan, which both saves time and picks the
            // right entry when names differ in case alone.
            if (!HostExists(hostPath + component)) {
                std::string found;
                if (FindIgnoringCase(hostPath, component, found)) {
                    component = found;
                } else {
                    // Nothing below a missing component can exist, so the remaining ones are
                    // copied without looking.
                    resolving = false;
                }
            }
        }
        hostPath += component;
        if (slash == std::string::npos) {
            break;
        }
        hostPath += '/';
        pos = slash + 1;
    }
    return true;
}

bool ToEnginePath(const std::string& hostPath, std::string& enginePath)
{
    enginePath.clear();
    std::string sjis;
    if (hostPath.find('\\') != std::string::npos || hostPath.find('\0') != std::string::npos ||
        !Utf8ToSjis(hostPath, sjis)) {
        return false;
    }
    // Shift_JIS trail bytes start at 0x40, so every '/' is a separator.
    std::replace(sjis.begin(), sjis.end(), '/', '\\');
    enginePath = std::move(sjis);
    return true;
}

// A path for display, in Shift_JIS but with slashes and the real spelling of existing names. When
// either conversion fails, the engine path itself is shown with its separators changed, so there
// is always something to print.
std::string ShownHostPath(const std::string& enginePath)
{
    std::string host;
    std::string shown;
    if (ToHostPath(enginePath, host) && Utf8ToSjis(host, shown)) {
        return shown;
    }
    shown = enginePath;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (IsSjisLeadByte(static_cast<uint8_t>(shown[i]))) {
            ++i;  // a trail byte may be 0x5C
        } else if (shown[i] == '\\') {
            shown[i] = '/';
        }
    }
    return shown;
}

// False means nothing is at the path. Links are reported as such, while the other fields describe
// what they lead to.
bool GetHostPathInfo(const std::string& enginePath, HostPathInfo& info)
{
    info = HostPathInfo{};
    std::string host;
    struct stat st;
    if (!ToHostPath(enginePath, host) || lstat(host.c_str(), &st) != 0) {
        return false;
    }
    info.exists = true;
    info.link = S_ISLNK(st.st_mode);
    // A link without a reachable target still exists: the answer is true, with exists and link set
    // and the remaining fields at their defaults.
    if (info.link && stat(host.c_str(), &st) != 0) {
        return true;
    }
    info.folder = S_ISDIR(st.st_mode);
    info.file = S_ISREG(st.st_mode);
    info.size = info.file ? static_cast<uint64_t>(st.st_size) : 0;
    info.readable = access(host.c_str(), R_OK) == 0;
    return true;
}

// Lists a folder in byte order of the engine names, whatever order the host returns. Entries whose
// names have no engine form are left out, since the engine could not open them by name.
bool ListHostFolder(const std::string& enginePath, std::vector<HostFolderEntry>& entries)
{
    entries.clear();
    std::string host;
    if (!ToHostPath(enginePath, host)) {
        return false;
    }
    DIR* dir = opendir(host.empty() ? "." : host.c_str());
    if (dir == nullptr) {
        return false;
    }
    int dirFd = dirfd(dir);
    while (dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        HostFolderEntry entry;
        if (!ToEnginePath(name, entry.name)) {
            continue;
        }
        struct stat st;
        // Looks the name up relative to the open folder; an entry removed since readdir is
        // skipped.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        entry.link = S_ISLNK(st.st_mode);
        // For a link the second call replaces st with the target's data. If the target is gone,
        // the entry stays listed as neither folder nor file.
        if (!entry.link || fstatat(dirFd, name.c_str(), &st, 0) == 0) {
            entry.folder = S_ISDIR(st.st_mode);
            entry.file = S_ISREG(st.st_mode);
        }
        entry.hidden = name[0] == '.';
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const HostFolderEntry& a, const HostFolderEntry& b) { return a.name < b.name; });
    return true;
}

bool MakeHostFolder(const std::string& enginePath)
{
    std::string host;
    return ToHostPath(enginePath, host) && mkdir(host.c_str(), 0777) == 0;
}

// Removes an empty folder; rmdir refuses one with content. For a link to a folder just the link
// goes and the folder it leads to is untouched, while a link to anything else is refused.
bool RemoveHostFolder(const std::string& enginePath)
{
    std::string host;
    struct stat st;
    if (!ToHostPath(enginePath, host) || lstat(host.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && unlink(host.c_str()) == 0;
    }
    return rmdir(host.c_str()) == 0;
}

// Refuses folders. A link is removed itself, and what it points to stays.
bool RemoveHostFile(const std::string& enginePath)
{
    std::string host;
    struct stat st;
    if (!ToHostPath(enginePath, host) || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    return unlink(host.c_str()) == 0;
}

// Note the order of the arguments: destination first. The source is opened before the temporary
// file is made, so a missing source leaves nothing behind, and a copy that fails midway leaves the
// old destination in place.
bool CopyHostFile(const std::string& destination, const std::string& source)
{
    std::string sourceHost;
    std::string destinationHost;
    if (!ToHostPath(source, sourceHost) || !ToHostPath(destination, destinationHost)) {
        return false;
    }
    struct stat st;
    int in = OpenRegularForReading(sourceHost, st);
    if (in < 0) {
        return false;
    }
    std::string tempPath;
    int out = CreateTempBeside(destinationHost, tempPath);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            break;
        }
        // A read error (n below zero) clears ok, which ends the loop and makes CommitTemp delete
        // the partial copy.
        ok = n > 0 && WriteFully(out, buffer, static_cast<size_t>(n));
    }
    close(in);
    // The temporary file was created with 0666 less the umask; this gives it the source's
    // permissions, such as the execute bits, but not set-user-id, set-group-id or sticky. It is
    // done before the rename so that the target appears with its final mode.
    ok = ok && fchmod(out, st.st_mode & 0777) == 0;
    return CommitTemp(out, ok, tempPath, destinationHost);
}

// Answers for regular files alone, as local time; on failure before the conversion, time is left
// at its defaults.
bool GetHostFileTime(const std::string& enginePath, HostFileTime which, HostLocalTime& time)
{
    time = HostLocalTime{};
    std::string host;
    struct stat st;
    if (!ToHostPath(enginePath, host)) {
        return false;
    }
    int fd = OpenRegularForReading(host, st);
    if (fd < 0) {
        return false;
    }
    struct statx stx;
    bool haveStatx = statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_ATIME | STATX_MTIME, &stx) == 0;
    if (close(fd) != 0) {
        return false;
    }
    time_t seconds = 0;
    switch (which) {
        case HostFileTime::Creation:
            // Not every file system records a creation time, and the mask tells whether this one
            // did; if not, the time of the last write stands in.
            seconds = haveStatx && (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime.tv_sec : st.st_mtime;
            break;
        case HostFileTime::Access:
            seconds = st.st_atime;
            break;
        case HostFileTime::Write:
            seconds = st.st_mtime;
            break;
    }
    return ToLocalTime(seconds, time);
}

bool GetHostCurrentFolder(std::string& engineFolder)
{
    engineFolder.clear();
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer was too small. It doubles from 4096 bytes and gives up once 1
        // MiB has not been enough.
        if (errno != ERANGE || buffer.size() >= 1 << 20) {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return ToEnginePath(buffer, engineFolder);
}

bool SetHostCurrentFolder(const std::string& engineFolder)
{
    std::string host;
    return ToHostPath(engineFolder, host) && !host.empty() && chdir(host.c_str()) == 0;
}

bool GetHostProgramPath(std::string& enginePath)
{
    enginePath.clear();
    std::string buffer(4096, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        // readlink neither ends the text with a null nor reports truncation, so a completely
        // filled buffer may hold a cut path and is retried at twice the size.
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            break;
        }
        if (buffer.size() >= 1 << 20) {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    return ToEnginePath(buffer, enginePath);
}

// Finds one folder in the text of user-dirs.dirs. With name "DOCUMENTS" and home "/home/u", the
// line XDG_DOCUMENTS_DIR="$HOME/Docs" gives "/home/u/Docs". Empty when no line gives a usable
// value.
std::string FindUserDirsEntry(const std::string& text, const std::string& name, const std::string& home)
{
    const std::string key = "XDG_" + name + "_DIR=";
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t at = text.find_first_not_of(" \t", start);
        // Leading blanks are allowed, but a line starting with "#" does not match the key, so
        // comments are passed over.
        if (at != std::string::npos && at < end && text.compare(at, key.size(), key) == 0) {
            at += key.size();
            // A quoted value with the shell's escapes; the last line naming the key counts.
            std::string value;
            bool closed = false;
            if (at < end && text[at] == '"') {
                for (++at; at < end; ++at) {
                    if (text[at] == '\\' && at + 1 < end) {
                        value += text[++at];
                    } else if (text[at] == '"') {
                        closed = true;
                        break;
                    } else {
                        value += text[at];
                    }
                }
            }
            // $HOME counts only as a whole first component: "$HOME" and "$HOME/Docs" are accepted,
            // "$HOMEX/Docs" is not. Unclosed quotes and other relative values are ignored, leaving
            // an earlier valid line in force.
            if (closed && value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
                found = home + value.substr(5);
            } else if (closed && !value.empty() && value[0] == '/') {
                found = value;
            }
        }
        start = end + 1;
    }
    while (found.size() > 1 && found.back() == '/') {
        found.pop_back();
    }
    return found;
}

// Asks in order the environment variable, the desktop's settings file and the fallback under the
// home folder. The result is an absolute host path without trailing slashes, not necessarily
// existing; it is empty when the variable gives none and there is no usable HOME.
std::string HostUserFolder(const std::string& name, const std::string& fallbackUnderHome)
{
    const char* value = std::getenv(("XDG_" + name + "_DIR").c_str());
    std::string folder = value != nullptr && value[0] == '/' ? value : "";
    const std::string home = HostHomeFolder();
    if (folder.empty() && !home.empty()) {
        folder = FindUserDirsEntry(ReadUserDirsFile(home), name, home);
        if (folder.empty()) {
            folder = home + "/" + fallbackUnderHome;
        }
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool GetHostDocumentsFolder(std::string& engineFolder)
{
    const std::string host = HostUserFolder("DOCUMENTS", "Documents");
    return !host.empty() && MakeHostFolderTree(host) && ToEnginePath(host, engineFolder);
}

bool GetHostAppDataFolder(std::string& engineFolder)
{
    return XdgFolder("XDG_DATA_HOME", ".local/share", engineFolder);
}

// Destroying an open writer commits it just as Close does, but the result is lost; a caller that
// must know whether the target was replaced calls Close itself.
HostFile::~HostFile()
{
    Close();
}

// Fails on an object that is already open, leaving the open file as it is. size is the length at
// the moment of opening.
bool HostFile::OpenRead(const std::string& enginePath, uint64_t& size)
{
    size = 0;
    std::string host;
    struct stat st;
    if (IsOpen() || !ToHostPath(enginePath, host)) {
        return false;
    }
    fd_ = OpenRegularForReading(host, st);
    if (fd_ < 0) {
        return false;
    }
    writing_ = false;
    failed_ = false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool HostFile::CreateWrite(const std::string& enginePath)
{
    std::string host;
    struct stat st;
    if (IsOpen() || !ToHostPath(enginePath, host)) {
        return false;
    }
    // Refuses an existing folder, device or other special file early, before any temporary file is
    // made. A missing target is fine.
    if (stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return false;
    }
    // The target is untouched from here until Close, so readers keep seeing the old content while
    // this one is written.
    fd_ = CreateTempBeside(host, tempPath_);
    if (fd_ < 0) {
        return false;
    }
    writing_ = true;
    failed_ = false;
    finalPath_ = host;
    return true;
}

// Keeps reading until count bytes are there, since one read may return fewer. True with got below
// count means the end of the file; on an error got still tells how many bytes arrived.
bool HostFile::Read(void* buffer, size_t count, size_t& got)
{
    got = 0;
    if (!IsOpen()) {
        return false;
    }
    char* p = static_cast<char*>(buffer);
    while (got < count) {
        ssize_t n = read(fd_, p + got, count - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool HostFile::Write(const void* data, size_t count)
{
    if (!IsOpen() || !writing_) {
        return false;
    }
    if (!WriteFully(fd_, data, count)) {
        // Remembered until Close: after one failed write the content has a gap, so later
        // successful writes must not let it replace the target.
        failed_ = true;
        return false;
    }
    return true;
}

bool HostFile::Seek(uint64_t offset)
{
    // Larger offsets would turn negative when cast to the signed off_t.
    if (!IsOpen() || offset > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// Ends the file either way: a reader is just closed, a writer is committed, or discarded if a
// write failed. False for a writer means that the target was not replaced. Closing a file that is
// not open succeeds.
bool HostFile::Close()
{
    if (!IsOpen()) {
        return true;
    }
    int fd = fd_;
    // Cleared before the commit, because the descriptor is gone whatever the outcome; a second
    // Close must not close a number the system may have given to another file.
    fd_ = -1;
    bool ok = writing_ ? CommitTemp(fd, !failed_, tempPath_, finalPath_) : close(fd) == 0;
    writing_ = false;
    failed_ = false;
    tempPath_.clear();
    finalPath_.clear();
    return ok;
}

}  // namespace platform
