#include "platform/object_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// Host file names may be 255 bytes; shared-memory names carry a prefix too.
constexpr std::size_t kMaxEscapedLength = 180;

bool IsPlain(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool EnsurePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string EscapeObjectName(std::string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (IsPlain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (out.empty()) {
        return "%";
    }
    if (out.size() > kMaxEscapedLength) {
        std::uint64_t hash = Fnv1a(name);
        out.resize(kMaxEscapedLength - 17);
        out += '~';
        for (int shift = 60; shift >= 0; shift -= 4) {
            out += kHex[(hash >> shift) & 15];
        }
    }
    return out;
}

std::string ObjectNamespace()
{
    const char* space = std::getenv("VEYRA_OBJECT_NAMESPACE");
    if (space == nullptr || space[0] == '\0') {
        return {};
    }
    return EscapeObjectName(space);
}

std::string PrivateRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        std::string path = std::string(runtime) + "/veyrarun";
        if (EnsurePrivateFolder(path)) {
            return path;
        }
    }
    std::string path = "/tmp/veyrarun-" + std::to_string(geteuid());
    if (EnsurePrivateFolder(path)) {
        return path;
    }
    return {};
}

}  // namespace platform
