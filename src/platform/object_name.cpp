/*
 * Turns any name into text that can stand as one file name, and finds the folder lock files go in.
 * ObjectStem joins the escaped namespace to the escaped name, and overlong results pass through
 * Shortened. UnescapeObjectName decodes and then escapes again to compare. No state is kept
 * between calls: the environment is read anew each time, so processes share a stem only when they
 * see the same namespace.
 */
#include "platform/object_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Host file names may be 255 bytes; shared-memory names carry a prefix too.
constexpr std::size_t kMaxEscapedLength = 180;

bool IsPlain(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The result depends on the bytes alone, which std::hash does not promise across programs, so
// separate processes shorten a name alike.
std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Keeps the start of a text longer than `maxLength` and ends it in "~" and a
// hash of the whole, so distinct texts stay distinct.
std::string Shortened(std::string text, std::size_t maxLength)
{
    // One '~' and 16 hexadecimal digits. A limit of 180 keeps the first 163 characters, perhaps
    // ending inside a %XX group; a limit below 17 cannot hold the ending and leaves the text
    // whole.
    constexpr std::size_t kHashText = 17;
    if (text.size() <= maxLength || maxLength < kHashText) {
        return text;
    }
    static const char kHex[] = "0123456789ABCDEF";
    // Taken before the cut, so that a difference in the lost tail still changes the ending.
    const std::uint64_t hash = Fnv1a(text);
    text.resize(maxLength - kHashText);
    text += '~';
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += kHex[(hash >> shift) & 15];
    }
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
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
    // lstat does not follow links, so a symbolic link fails the folder test whatever it points to.
    // Mode 0750 is refused too: 0750 & 0077 leaves 0050.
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
        // Cannot clash with another name, since a '%' in a name is written "%25".
        return "%";
    }
    return Shortened(std::move(out), kMaxEscapedLength);
}

std::string ObjectStem(std::string_view name, std::size_t maxLength)
{
    const std::string space = ObjectNamespace();
    // '+' is not a plain byte, so it can only be the separator: namespace "a" with name "b" gives
    // "a+b", while the name "a+b" alone gives "a%2Bb".
    return Shortened((space.empty() ? "" : space + "+") + EscapeObjectName(name), maxLength);
}

bool DecodePercentEscapes(std::string_view text, std::string& out)
{
    out.clear();
    if (text == "%") {
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool UnescapeObjectName(std::string_view escaped, std::string& name)
{
    std::string decoded;
    // Only what the escape itself writes is read back: the same text escaped
    // again (a shortened one never is).
    if (!DecodePercentEscapes(escaped, decoded) || EscapeObjectName(decoded) != escaped) {
        name.clear();
        return false;
    }
    name = std::move(decoded);
    return true;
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
    // Also reached when the runtime folder is set but its subfolder is refused.
    std::string path = "/tmp/veyrarun-" + std::to_string(geteuid());
    if (EnsurePrivateFolder(path)) {
        return path;
    }
    return {};
}

}  // namespace platform
