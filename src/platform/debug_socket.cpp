/*
 * Carries debug messages as length-prefixed frames over Unix stream sockets. A server takes a
 * lock, replaces an old socket file and listens; Accept hands a peer of the same user to a
 * DebugConnection, which owns the descriptor from then on. Sending encodes the whole frame before
 * writing it; receiving reads the size word, checks it, reads the body and decodes it. A
 * descriptor of -1 means closed, both for the server and for a connection. Running links are found
 * by listing a folder for socket names and trying to connect to each.
 */
#include "platform/debug_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/object_name.h"

namespace platform {
namespace {

// Low byte first whatever the host's byte order: 0x0102 goes out as 02 01 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t GetU32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Bounds each wait inside a frame, not the frame as a whole: every piece that arrives starts the
// count again.
constexpr int kStallMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero as well, so one that fills sun_path exactly is
    // refused.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies the peer's credentials, so the answer does not depend on anything the peer
// sends.
bool SameUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == geteuid();
}

// The stem of a game's link's file name; false for any other name.
bool DebugLinkStem(std::string_view fileName, std::string_view& stem)
{
    const std::string_view prefix = kDebugLinkPrefix;
    const std::string_view suffix = kDebugLinkSuffix;
    // The stem must have at least one byte: "debug-.sock" is just prefix and suffix and is
    // refused, "debug-a.sock" gives "a". A lock file such as "debug-a.sock.lock" fails on the
    // suffix.
    if (fileName.size() <= prefix.size() + suffix.size() || fileName.substr(0, prefix.size()) != prefix ||
        fileName.substr(fileName.size() - suffix.size()) != suffix) {
        return false;
    }
    stem = fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeDebugFrame(const DebugFrame& frame)
{
    std::vector<std::uint8_t> out;
    // Holds the place of the size word, which is known only once the name and block are in.
    PutU32(out, 0);
    PutU32(out, frame.message);
    PutU32(out, frame.wParam);
    PutU32(out, static_cast<std::uint32_t>(frame.lParam));
    PutU32(out, static_cast<std::uint32_t>(frame.mapping.size()));
    out.insert(out.end(), frame.mapping.begin(), frame.mapping.end());
    PutU32(out, static_cast<std::uint32_t>(frame.block.size()));
    out.insert(out.end(), frame.block.begin(), frame.block.end());
    // The size word does not count itself: with an empty name and block the frame has 24 bytes and
    // the word says 20.
    const std::uint32_t rest = static_cast<std::uint32_t>(out.size() - 4);
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rest >> (8 * i));
    }
    return out;
}

bool DecodeDebugFrame(const std::uint8_t* body, std::size_t size, DebugFrame& frame, std::string& reason)
{
    // Cleared first so nothing of an earlier frame survives. After a failure the fields read so
    // far may be filled, so the frame counts only when the result is true.
    frame = DebugFrame();
    // The four fixed words before the name: message, wParam, lParam and name length.
    if (size < 16) {
        reason = "truncated header";
        return false;
    }
    frame.message = GetU32(body);
    frame.wParam = GetU32(body + 4);
    frame.lParam = static_cast<std::int32_t>(GetU32(body + 8));
    const std::uint32_t nameLength = GetU32(body + 12);
    if (nameLength > kMaxMappingNameSize) {
        reason = "mapping name too long";
        return false;
    }
    std::size_t at = 16;
    // The 4 is the block's size word, which must follow the name, so the shortest valid body has
    // 20 bytes. The subtraction cannot wrap because size is at least 16, nor the sum because the
    // name length is already capped.
    if (size - at < nameLength + 4u) {
        reason = "truncated mapping name";
        return false;
    }
    frame.mapping.assign(reinterpret_cast<const char*>(body + at), nameLength);
    at += nameLength;
    const std::int32_t n = static_cast<std::int32_t>(GetU32(body + at));
    at += 4;
    if (n < 0) {
        reason = "negative block size";
        return false;
    }
    // n is known not to be negative here, so the cast keeps its value. The block must then fill
    // the rest exactly; too long and too short get separate reasons.
    if (static_cast<std::size_t>(n) > size - at) {
        reason = "block runs past the frame";
        return false;
    }
    if (static_cast<std::size_t>(n) != size - at) {
        reason = "bytes after the block";
        return false;
    }
    frame.block.assign(body + at, body + at + n);
    return true;
}

bool IsPrivateFolder(const std::string& folder)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a private folder is refused. The mask
    // takes in the set-id and sticky bits too: mode 02700 does not pass.
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == 0700;
}

std::string AuthoringToolFolder(std::uint64_t number, bool make)
{
    const std::string runtime = PrivateRuntimeFolder();
    if (runtime.empty()) {
        return {};
    }
    // Large enough for any number: 10 characters of prefix, up to 16 hexadecimal digits and the
    // terminating zero make 27.
    char name[32];
    std::snprintf(name, sizeof name, "authoring-%llx", static_cast<unsigned long long>(number));
    const std::string folder = runtime + "/" + name;
    // A folder that exists already is no failure here; the check below decides whether it may be
    // used, whoever made it.
    if (make && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string DebugLinkFileName(std::string_view bootName)
{
    return kDebugLinkPrefix + ObjectStem(bootName, kMaxDebugLinkStem) + kDebugLinkSuffix;
}

std::string DebugLinkPath(std::string_view bootName)
{
    const std::string runtime = PrivateRuntimeFolder();
    return runtime.empty() ? std::string() : runtime + "/" + DebugLinkFileName(bootName);
}

bool BootNameOfDebugLink(std::string_view fileName, std::string& bootName)
{
    bootName.clear();
    std::string_view stem;
    if (!DebugLinkStem(fileName, stem)) {
        return false;
    }
    // The run's namespace, when there is one, ends at the only "+".
    if (const std::size_t plus = stem.find('+'); plus != std::string_view::npos) {
        stem.remove_prefix(plus + 1);
    }
    return UnescapeObjectName(stem, bootName);
}

std::vector<RunningDebugLink> FindRunningDebugLinks(const std::string& folder)
{
    std::vector<RunningDebugLink> links;
    const std::string where = folder.empty() ? PrivateRuntimeFolder() : folder;
    if (where.empty()) {
        return links;
    }
    DIR* listing = opendir(where.c_str());
    if (listing == nullptr) {
        return links;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        std::string_view stem;
        if (!DebugLinkStem(name, stem)) {
            continue;
        }
        RunningDebugLink link;
        link.path = where + "/" + std::string(name);
        struct stat info {};
        // Ordinary files are passed over without a connection attempt, and so are symbolic links,
        // even those that lead to a socket.
        if (lstat(link.path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
            continue;
        }
        // A game that runs takes the connection; the engine forgets one that
        // says nothing. A socket whose game died refuses it.
        DebugConnection probe;
        if (!probe.Connect(link.path)) {
            continue;
        }
        link.processId = probe.PeerProcessId();
        // A link whose name cannot be turned back is still listed, with named false.
        link.named = BootNameOfDebugLink(name, link.bootName);
        links.push_back(std::move(link));
    }
    closedir(listing);
    // readdir promises no order, so sorting keeps the result steady from call to call.
    std::sort(links.begin(), links.end(),
              [](const RunningDebugLink& a, const RunningDebugLink& b) { return a.path < b.path; });
    return links;
}

DebugConnection& DebugConnection::operator=(DebugConnection&& other) noexcept
{
    // Assigning to itself would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        readClosed_ = other.readClosed_;
        // Exactly one object may own the descriptor, or the other's destructor would close it a
        // second time.
        other.fd_ = -1;
    }
    return *this;
}

DebugConnection::~DebugConnection()
{
    Close();
}

// Drops an existing connection before trying the new one, so after a failure the object is closed,
// not still on its old peer.
bool DebugConnection::Connect(const std::string& path)
{
    Close();
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        return false;
    }
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

void DebugConnection::Close()
{
    // Reset even when nothing is open, so that the object can be connected again and read from.
    readClosed_ = false;
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

// On the connecting side this is the process that called listen on the socket.
std::uint32_t DebugConnection::PeerProcessId() const
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(credentials.pid);
}

bool DebugConnection::SetSendTimeout(int timeoutMs)
{
    if (fd_ < 0 || timeoutMs < 0) {
        return false;
    }
    timeval limit{};
    // Whole seconds and the remainder in microseconds: 2500 ms becomes 2 s and 500000 us.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

bool DebugConnection::Send(const DebugFrame& frame)
{
    const std::vector<std::uint8_t> bytes = EncodeDebugFrame(frame);
    return SendBytes(bytes.data(), bytes.size());
}

// Loops because send may take just part of the data. After a failure some bytes may have gone
// already, leaving the stream in the middle of a frame.
bool DebugConnection::SendBytes(const std::uint8_t* data, std::size_t size)
{
    if (fd_ < 0) {
        return false;
    }
    std::size_t sent = 0;
    while (sent < size) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends
        // the process by default.
        const ssize_t n = send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool DebugConnection::ReadExactly(std::uint8_t* data, std::size_t size, int timeoutMs)
{
    std::size_t got = 0;
    while (got < size) {
        pollfd waiting{fd_, POLLIN, 0};
        // Once part of it has come the rest follows at once; a peer that stalls is dropped.
        const int ready = poll(&waiting, 1, got == 0 ? timeoutMs : kStallMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            // With nothing read, the stream still stands at a frame's start and stays open for a
            // later try. Once part has been taken the boundary is lost, so the connection is
            // closed.
            if (got > 0) {
                Close();
            }
            return false;
        }
        const ssize_t n = recv(fd_, data + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes from recv means the peer has closed its end.
        if (n <= 0) {
            Close();
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

DebugConnection::ReceiveResult DebugConnection::Receive(DebugFrame& frame, std::string& reason, int timeoutMs)
{
    if (fd_ < 0 || readClosed_) {
        return ReceiveResult::Closed;
    }
    std::uint8_t sizeBytes[4];
    if (!ReadExactly(sizeBytes, 4, timeoutMs)) {
        // ReadExactly closes the connection on a broken stream and leaves it open when nothing
        // came in time; the descriptor tells the two apart.
        return fd_ < 0 ? ReceiveResult::Closed : ReceiveResult::Timeout;
    }
    const std::uint32_t size = GetU32(sizeBytes);
    if (size > kMaxDebugFrameSize) {
        // Nothing of it is read: the stream cannot be trusted past this point.
        // Only the refusal may still go out.
        reason = "frame too large";
        shutdown(fd_, SHUT_RD);
        readClosed_ = true;
        return ReceiveResult::Refused;
    }
    // Allocated only after the size check, so a size word cannot ask for more than
    // kMaxDebugFrameSize.
    std::vector<std::uint8_t> body(size);
    // A frame's body follows its size at once; a peer that stalls inside it is dropped.
    if (size > 0 && !ReadExactly(body.data(), size, kStallMs)) {
        // ReadExactly leaves the connection open if no body byte came, but the size word is
        // already consumed, so reading could not resume at a frame's start.
        Close();
        return ReceiveResult::Closed;
    }
    // The whole body has been read by now, so the next frame can still be received after a
    // refusal. A size of 0 ends here too, as a truncated header.
    if (!DecodeDebugFrame(body.data(), body.size(), frame, reason)) {
        return ReceiveResult::Refused;
    }
    return ReceiveResult::Frame;
}

bool WaitForDebugInput(const std::vector<int>& handles, int timeoutMs)
{
    std::vector<pollfd> waiting;
    for (int handle : handles) {
        // Closed connections and servers give -1 and are left out. If no handle remains the result
        // is false at once, whatever the timeout.
        if (handle >= 0) {
            waiting.push_back(pollfd{handle, POLLIN, 0});
        }
    }
    if (waiting.empty()) {
        return false;
    }
    int ready = 0;
    do {
        ready = poll(waiting.data(), waiting.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // poll also reports a hang-up or an error as ready, so a true result may lead to a read that
    // finds the peer gone.
    return ready > 0;
}

DebugSocketServer::~DebugSocketServer()
{
    Close();
}

bool DebugSocketServer::Open(const std::string& folder, const std::string& name)
{
    Close();
    const std::string where = folder.empty() ? PrivateRuntimeFolder() : folder;
    if (where.empty() || !IsPrivateFolder(where) || name.empty() || name.find('/') != std::string::npos) {
        return false;
    }
    const std::string path = where + "/" + name;
    sockaddr_un address{};
    // The address is checked first, so a path that is too long leaves no lock taken.
    if (!FillAddress(path, address) || !lock_.Lock(path + ".lock")) {
        return false;
    }
    // Non-blocking so that Accept returns at once when no connection waits.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        Close();
        return false;
    }
    // With the lock held, a socket of this name is one a server that died left.
    unlink(path.c_str());
    // Set before bind so that Close, on a failure from here on, also removes the socket file.
    path_ = path;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0) {
        Close();
        return false;
    }
    return true;
}

void DebugSocketServer::Close()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    // Released only once the socket is gone, so no other server's socket is removed.
    lock_.Close();
    path_.clear();
}

bool DebugSocketServer::Accept(DebugConnection& connection)
{
    while (fd_ >= 0) {
        // On Linux the new socket does not inherit the listener's non-blocking mode, so sends on
        // it wait for room.
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        if (!SameUser(fd)) {
            close(fd);
            // Goes on to the next in the queue, so a refused peer does not hide one waiting behind
            // it.
            continue;
        }
        // The move closes whatever connection the caller's object held before.
        connection = DebugConnection(fd);
        return true;
    }
    return false;
}

}  // namespace platform
