/*
 * Keeps a tree of keys with named values in one text file, loading the whole file for each
 * operation and caching nothing between calls. Lookups try for a shared lock, parse the file into
 * Data and search that copy. Changes go through Modify, which holds the exclusive lock across
 * read, edit and write, and the write replaces the file by renaming a finished temporary. Key
 * paths are normalised first, then compared without regard to ASCII case. Two-byte characters are
 * walked as units throughout, since a trail byte can equal a backslash or a letter.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/codepage.h"
#include "platform/fd_write.h"
#include "platform/object_name.h"

namespace platform {

namespace {

constexpr char kFileName[] = "registry.dat";
constexpr char kTempName[] = "registry.dat.tmp";
// The lock has a file of its own because each write renames a new file over the data file; a lock
// on the old one would not exclude those who open the new one.
constexpr char kLockName[] = "registry.lock";
constexpr char kSignature[] = "VeyraRegistry 1";

// ASCII case folding that leaves the trail bytes of two-byte characters alone.
std::string Fold(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // In Shift-JIS the pair 0x83 0x41 is one character, so its 0x41 must not be lowered as an
        // 'A'. Folding never changes the length, so offsets into the folded and original text
        // agree.
        if (IsSjisLeadByte(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

// Splits at backslashes that are whole characters; leading and trailing
// separators are dropped, an empty component in between makes the path invalid.
bool NormaliseKey(std::string_view key, std::string& out)
{
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (c == '\\') {
            parts.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next part
            // is collected.
            current.clear();
            continue;
        }
        current += static_cast<char>(c);
        // Taking the trail byte here keeps a 0x5C in second place from being seen as a separator
        // on the next turn.
        if (IsSjisLeadByte(c) && i + 1 < key.size()) {
            current += key[++i];
        }
    }
    parts.push_back(std::move(current));
    // `\A\B\` splits into "", "A", "B", "" and becomes `A\B`. A doubled separator in the middle
    // leaves an empty part that survives this trimming and fails below.
    while (!parts.empty() && parts.front().empty()) {
        parts.erase(parts.begin());
    }
    while (!parts.empty() && parts.back().empty()) {
        parts.pop_back();
    }
    // An empty key, or one made only of separators, names nothing.
    if (parts.empty()) {
        return false;
    }
    out.clear();
    for (const std::string& part : parts) {
        if (part.empty()) {
            return false;
        }
        if (!out.empty()) {
            out += '\\';
        }
        out += part;
    }
    return true;
}

// The parent path, or empty for a root.
std::string ParentOf(const std::string& path)
{
    // The scan has to run forward, because only the lead byte before it tells whether a 0x5C is a
    // trail byte. `A\B\C` gives `A\B`.
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsSjisLeadByte(c)) {
            ++i;
        } else if (c == '\\') {
            cut = i;
        }
    }
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string Escape(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (text.empty()) {
        // Empty text is written as a lone percent sign, so that its field on the line is not
        // empty.
        return "%";
    }
    for (unsigned char c : text) {
        // Spaces separate fields and newlines end records, so neither may appear raw; `a b%`
        // becomes `a%20b%25`. Bytes from 0x80 up pass unchanged.
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // The `<=` lets a trailing space produce a final empty field. Runs of spaces are not merged
    // either, so a line with stray spaces has the wrong number of fields and Read refuses it. The
    // views point into the caller's line.
    while (start <= line.size()) {
        std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return fields;
}

bool ParseNumber(std::string_view text, std::uint32_t& value)
{
    // Ten digits are enough for the largest 32-bit value and cannot overflow the 64-bit sum.
    // 4294967295 passes and 4294967296 fails; `value` changes only on success.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool MakeFolders(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // Starting at 1 skips the leading slash. For `/a/b` the folders `/a` and then `/a/b` are made,
    // parents before children.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat st {};
    // mkdir also reports EEXIST for a plain file of that name, so the last component is confirmed
    // to be a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds an advisory lock on the store's lock file for one operation.
class StoreLock {
public:
    // Readers pass `create` as false, so a lookup leaves no lock file behind. The flock call waits
    // until the lock is granted, and closing the descriptor in the destructor gives it up.
    StoreLock(const std::string& folder, bool exclusive, bool create)
    {
        std::string path = folder + "/" + kLockName;
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd_ >= 0 && flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

struct RegistryStore::Key {
    std::string path;
    std::vector<RegistryValue> values;
};

// The tree is stored as a flat list, and parentage follows from the path text alone. Pointers and
// references to keys last only until the list grows or shrinks.
struct RegistryStore::Data {
    std::vector<Key> keys;

    Key* Find(std::string_view path)
    {
        std::string folded = Fold(path);
        for (Key& key : keys) {
            if (Fold(key.path) == folded) {
                return &key;
            }
        }
        return nullptr;
    }

    Key& Create(const std::string& path)
    {
        std::string parent = ParentOf(path);
        if (!parent.empty()) {
            // Missing ancestors are made first: `A\B\C` adds `A`, then `A\B`, then itself. The
            // lookup comes after this call because the recursion may move the vector's elements.
            Create(parent);
        }
        if (Key* found = Find(path)) {
            return *found;
        }
        keys.push_back(Key{path, {}});
        return keys.back();
    }

    bool HasSubkeys(const std::string& path)
    {
        std::string folded = Fold(path);
        for (const Key& key : keys) {
            // Only direct children match, since the immediate parent is compared.
            if (Fold(ParentOf(key.path)) == folded) {
                return true;
            }
        }
        return false;
    }
};

namespace {

RegistryValue* FindValue(std::vector<RegistryValue>& values, std::string_view name)
{
    std::string folded = Fold(name);
    for (RegistryValue& value : values) {
        if (Fold(value.name) == folded) {
            return &value;
        }
    }
    return nullptr;
}

}  // namespace

std::string RegistryStore::DefaultFolder()
{
    // Each candidate must be an absolute path; one that is unset or relative falls through to the
    // next. The empty result at the end makes both reading and writing fail.
    if (const char* root = std::getenv("VEYRA_REGISTRY_ROOT"); root != nullptr && root[0] == '/') {
        return root;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/veyrarun";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/veyrarun";
    }
    return {};
}

RegistryStore::RegistryStore(std::string folder) : folder_(std::move(folder)) {}

std::string RegistryStore::FilePath() const
{
    return folder_ + "/" + kFileName;
}

bool RegistryStore::Read(Data& data) const
{
    data.keys.clear();
    if (folder_.empty()) {
        return false;
    }
    int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A store never written counts as an empty one and reads successfully. Any other failure
        // to open is an error, so that Modify does not overwrite data it could not see.
        return errno == ENOENT;
    }
    struct stat st {};
    // The checks use the opened descriptor, so they describe the same file that is read below. The
    // size limit also bounds the allocation.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
        close(fd);
        return false;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    // The file ended before the size measured above, so its content is incomplete.
    if (done != bytes.size()) {
        return false;
    }

    std::string_view rest(bytes);
    bool first = true;
    Key* current = nullptr;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        // Each record must end in a newline; a last line cut short makes the whole file invalid.
        if (end == std::string_view::npos) {
            return false;
        }
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kSignature) {
                return false;
            }
            first = false;
            continue;
        }
        std::vector<std::string_view> fields = SplitFields(line);
        std::string name;
        if (fields.size() == 2 && fields[0] == "K") {
            std::string path;
            // A stored path must already be in normal form and must not repeat an earlier one,
            // even in different case, or lookups would be ambiguous.
            if (!DecodePercentEscapes(fields[1], name) || !NormaliseKey(name, path) || path != name ||
                data.Find(path)) {
                return false;
            }
            data.keys.push_back(Key{path, {}});
            // Taken afresh after each push_back, which may move the keys. Value lines belong to
            // the latest K line, and one that comes before any K line is refused.
            current = &data.keys.back();
        } else if (fields.size() == 3 && (fields[0] == "S" || fields[0] == "I") && current != nullptr) {
            RegistryValue value;
            if (!DecodePercentEscapes(fields[1], value.name) || FindValue(current->values, value.name)) {
                return false;
            }
            if (fields[0] == "S") {
                if (!DecodePercentEscapes(fields[2], value.text)) {
                    return false;
                }
            } else {
                value.type = RegistryValue::Type::Integer;
                if (!ParseNumber(fields[2], value.number)) {
                    return false;
                }
            }
            current->values.push_back(std::move(value));
        } else {
            return false;
        }
    }
    // A file of zero bytes has no signature line and is refused, unlike a file that does not
    // exist.
    return !first;
}

bool RegistryStore::Write(const Data& data) const
{
    std::string bytes = std::string(kSignature) + "\n";
    for (const Key& key : data.keys) {
        bytes += "K " + Escape(key.path) + "\n";
        for (const RegistryValue& value : key.values) {
            if (value.type == RegistryValue::Type::String) {
                bytes += "S " + Escape(value.name) + " " + Escape(value.text) + "\n";
            } else {
                bytes += "I " + Escape(value.name) + " " + std::to_string(value.number) + "\n";
            }
        }
    }
    std::string tempPath = folder_ + "/" + kTempName;
    // Truncating reuses a temporary left by an earlier write that did not reach the rename.
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = WriteFully(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // close stands on the left so that it runs even when writing failed. Its own error also counts
    // as a failed write.
    written = close(fd) == 0 && written;
    // The hook, when set, runs once the new content is on disk but before it takes effect; a false
    // answer leaves the old file in force.
    if (!written || (beforeCommit_ && !beforeCommit_())) {
        return false;
    }
    // Within one folder the rename replaces the file in a single step, so a reader opens either
    // the old content or the new, never a mixture.
    if (rename(tempPath.c_str(), FilePath().c_str()) != 0) {
        return false;
    }
    // The rename itself is only durable once the folder is synced.
    int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool RegistryStore::Modify(const std::function<bool(Data&)>& change)
{
    if (!MakeFolders(folder_)) {
        return false;
    }
    // The lock is taken before reading and released only after Write returns. Otherwise two
    // processes could start from the same content and the later rename would drop the other's
    // change.
    StoreLock lock(folder_, true, true);
    Data data;
    // A false result from `change` ends the operation with the file untouched, and callbacks use
    // this to report a missing target.
    if (!lock.Held() || !Read(data) || !change(data)) {
        return false;
    }
    return Write(data);
}

bool RegistryStore::CreateKey(std::string_view key)
{
    std::string path;
    if (!NormaliseKey(key, path)) {
        return false;
    }
    return Modify([&](Data& data) {
        // Creating a key that is already there succeeds and keeps its values and spelling.
        data.Create(path);
        return true;
    });
}

bool RegistryStore::KeyExists(std::string_view key) const
{
    std::string path;
    Data data;
    // The lock may fail to open when nothing was ever stored. That is not treated as an error, and
    // Read then sees an empty store.
    StoreLock lock(folder_, false, false);
    return NormaliseKey(key, path) && Read(data) && data.Find(path) != nullptr;
}

bool RegistryStore::DeleteKey(std::string_view key)
{
    std::string path;
    if (!NormaliseKey(key, path)) {
        return false;
    }
    return Modify([&](Data& data) {
        Key* found = data.Find(path);
        // Keys are deleted from the leaves up: one that still has subkeys is refused.
        if (found == nullptr || data.HasSubkeys(found->path)) {
            return false;
        }
        // The pointer's distance from the start of the vector gives the index to erase; `found`
        // must not be used afterwards.
        data.keys.erase(data.keys.begin() + (found - data.keys.data()));
        return true;
    });
}

bool RegistryStore::SetValue(std::string_view key, std::string_view name, RegistryValue::Type type,
                             std::string_view text, std::uint32_t number)
{
    std::string path;
    if (!NormaliseKey(key, path)) {
        return false;
    }
    return Modify([&](Data& data) {
        // Setting a value creates its key and any missing ancestors.
        Key& target = data.Create(path);
        RegistryValue* found = FindValue(target.values, name);
        if (found == nullptr) {
            target.values.emplace_back();
            found = &target.values.back();
            found->name = std::string(name);
        }
        // All three parts are replaced, so turning a string into an integer also empties its text.
        // An existing value keeps the spelling of its name.
        found->type = type;
        found->text = std::string(text);
        found->number = number;
        return true;
    });
}

bool RegistryStore::GetValue(std::string_view key, std::string_view name, RegistryValue::Type type,
                             RegistryValue& value) const
{
    std::string path;
    Data data;
    StoreLock lock(folder_, false, false);
    if (!NormaliseKey(key, path) || !Read(data)) {
        return false;
    }
    Key* found = data.Find(path);
    RegistryValue* entry = found != nullptr ? FindValue(found->values, name) : nullptr;
    // Types are not converted: asking for an integer stored as a string fails just as a missing
    // value does.
    if (entry == nullptr || entry->type != type) {
        return false;
    }
    // `data` is a private copy about to be destroyed, so the entry can be moved out of it.
    value = std::move(*entry);
    return true;
}

bool RegistryStore::SetString(std::string_view key, std::string_view name, std::string_view value)
{
    return SetValue(key, name, RegistryValue::Type::String, value, 0);
}

bool RegistryStore::SetInteger(std::string_view key, std::string_view name, std::uint32_t value)
{
    return SetValue(key, name, RegistryValue::Type::Integer, {}, value);
}

bool RegistryStore::GetString(std::string_view key, std::string_view name, std::string& value) const
{
    RegistryValue found;
    // On failure the caller's `value` keeps what it held, which lets a default be set beforehand.
    if (!GetValue(key, name, RegistryValue::Type::String, found)) {
        return false;
    }
    value = std::move(found.text);
    return true;
}

bool RegistryStore::GetInteger(std::string_view key, std::string_view name, std::uint32_t& value) const
{
    RegistryValue found;
    if (!GetValue(key, name, RegistryValue::Type::Integer, found)) {
        return false;
    }
    value = found.number;
    return true;
}

bool RegistryStore::DeleteValue(std::string_view key, std::string_view name)
{
    std::string path;
    if (!NormaliseKey(key, path)) {
        return false;
    }
    return Modify([&](Data& data) {
        Key* found = data.Find(path);
        RegistryValue* entry = found != nullptr ? FindValue(found->values, name) : nullptr;
        // Deleting an absent value returns false, and nothing is written.
        if (entry == nullptr) {
            return false;
        }
        found->values.erase(found->values.begin() + (entry - found->values.data()));
        return true;
    });
}

bool RegistryStore::EnumerateSubkeys(std::string_view key, std::vector<std::string>& names) const
{
    std::string path;
    Data data;
    StoreLock lock(folder_, false, false);
    // Cleared before the checks, so a failed call returns no stale names. An empty key fails to
    // normalise, so the roots cannot be listed here.
    names.clear();
    if (!NormaliseKey(key, path) || !Read(data)) {
        return false;
    }
    Key* found = data.Find(path);
    if (found == nullptr) {
        return false;
    }
    std::string folded = Fold(found->path);
    for (const Key& child : data.keys) {
        if (Fold(ParentOf(child.path)) == folded) {
            // Skips the parent's path and one separator: under `A`, the child `A\B` gives `B`. The
            // parent's length fits even when the child spells that part in another case.
            names.push_back(child.path.substr(found->path.size() + 1));
        }
    }
    return true;
}

bool RegistryStore::EnumerateValues(std::string_view key, std::vector<RegistryValue>& values) const
{
    std::string path;
    Data data;
    StoreLock lock(folder_, false, false);
    values.clear();
    if (!NormaliseKey(key, path) || !Read(data)) {
        return false;
    }
    Key* found = data.Find(path);
    if (found == nullptr) {
        return false;
    }
    // The values are copied in the order in which they are stored; a key without values gives an
    // empty list and true.
    values = found->values;
    return true;
}

}  // namespace platform
