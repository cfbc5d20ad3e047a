// The private link between the running engine and its debug tools: a stream
// socket in a folder only this user may enter, serving only peers of the same
// user, one for each game ("debug-<boot name>.sock"). A message travels as one
// frame, answered by an acknowledgement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_mutex.h"

namespace platform {

// The socket's name where a folder holds one link only (an authoring tool's, a test's).
inline constexpr char kDebugSocketName[] = "debug.sock";
// A game's link in the private runtime folder: "debug-", the stem its boot name
// gives (as for its single-instance lock, at most kMaxDebugLinkStem bytes, so
// that the path fits a socket address), ".sock".
inline constexpr char kDebugLinkPrefix[] = "debug-";
inline constexpr char kDebugLinkSuffix[] = ".sock";
inline constexpr std::size_t kMaxDebugLinkStem = 40;
// No message of the tools comes near this; a larger frame is refused unread.
inline constexpr std::uint32_t kMaxDebugFrameSize = 16u * 1024u * 1024u;
inline constexpr std::uint32_t kMaxMappingNameSize = 256;

// Frame: u32 size of the rest, u32 message, u32 wParam, i32 lParam, u32 mapping
// name length, the name, i32 n, n bytes; all little-endian.
struct DebugFrame {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
    std::string mapping;
    std::vector<std::uint8_t> block;
};

std::vector<std::uint8_t> EncodeDebugFrame(const DebugFrame& frame);
// Reads the frame's body (what follows the size word). False with `reason` set
// when a field runs past the body, the block's n is negative or past its end,
// the name is too long or bytes are left over; nothing past `size` is read.
bool DecodeDebugFrame(const std::uint8_t* body, std::size_t size, DebugFrame& frame, std::string& reason);

// True for an existing folder owned by this user with mode 0700 exactly.
bool IsPrivateFolder(const std::string& folder);

// The folder in the engine's private runtime folder where the authoring tool
// the command line names (switch "H", a hexadecimal number of the tool's
// choosing) listens with its own "debug.sock". With `make` it is made, mode
// 0700, when missing. Empty when there is no private runtime folder, or the
// folder is not private to this user.
std::string AuthoringToolFolder(std::uint64_t number, bool make);

// The file name of the link of the game with this boot name.
std::string DebugLinkFileName(std::string_view bootName);
// Its path in the engine's private runtime folder; empty when there is none.
std::string DebugLinkPath(std::string_view bootName);
// The boot name a link's file name was made from; false for another file name
// and for one that was shortened, which no longer says it.
bool BootNameOfDebugLink(std::string_view fileName, std::string& bootName);

struct RunningDebugLink {
    std::string path;
    // Empty with `named` false when the file name does not say it.
    std::string bootName;
    bool named = false;
    // The process serving it, 0 when unknown.
    std::uint32_t processId = 0;
};
// The games' links in `folder` (the engine's private runtime folder when empty)
// that a game serves now, in the order of their paths: each socket named as a
// link that takes a connection. A socket left by a game that died is not one.
std::vector<RunningDebugLink> FindRunningDebugLinks(const std::string& folder = {});

class DebugConnection {
public:
    DebugConnection() = default;
    explicit DebugConnection(int fd) : fd_(fd) {}
    DebugConnection(const DebugConnection&) = delete;
    DebugConnection& operator=(const DebugConnection&) = delete;
    DebugConnection(DebugConnection&& other) noexcept : fd_(other.fd_), readClosed_(other.readClosed_)
    {
        other.fd_ = -1;
    }
    DebugConnection& operator=(DebugConnection&& other) noexcept;
    ~DebugConnection();

    // Connects to the socket at `path` (tools and tests).
    bool Connect(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool IsReadable() const { return fd_ >= 0 && !readClosed_; }
    // For WaitForDebugInput.
    int NativeHandle() const { return fd_; }
    // The peer's process id, 0 when unknown.
    std::uint32_t PeerProcessId() const;

    bool Send(const DebugFrame& frame);
    // Bounds every later send: one that cannot go on for that long (a peer
    // that has stopped reading) fails instead of waiting. 0: no bound.
    bool SetSendTimeout(int timeoutMs);
    // Raw bytes, for tools that test the engine's refusals.
    bool SendBytes(const std::uint8_t* data, std::size_t size);
    enum class ReceiveResult { Frame, Refused, Closed, Timeout };
    // Waits up to `timeoutMs` (-1: for ever) for one whole frame. A refused frame
    // is read past and its reason kept; after an oversized one only sending is
    // left (IsReadable false), for the refusal, and the caller then closes.
    ReceiveResult Receive(DebugFrame& frame, std::string& reason, int timeoutMs);

private:
    bool ReadExactly(std::uint8_t* data, std::size_t size, int timeoutMs);

    int fd_ = -1;
    bool readClosed_ = false;
};

class DebugSocketServer {
public:
    DebugSocketServer() = default;
    DebugSocketServer(const DebugSocketServer&) = delete;
    DebugSocketServer& operator=(const DebugSocketServer&) = delete;
    ~DebugSocketServer();

    // Listens on the socket `name` in `folder`, or in the engine's private
    // runtime folder when it is empty. A folder that is not private to this user
    // is refused, and so is a name that another server holds: a lock file beside
    // the socket ("<name>.lock") is held for as long as the server listens. A
    // socket whose server died is replaced. Close removes the socket, which no
    // other server can have replaced while the lock is held.
    bool Open(const std::string& folder = {}, const std::string& name = kDebugSocketName);
    void Close();
    const std::string& Path() const { return path_; }
    int NativeHandle() const { return fd_; }

    // Takes one waiting connection, if any. Connections from another user are
    // closed unread and not returned.
    bool Accept(DebugConnection& connection);

private:
    int fd_ = -1;
    std::string path_;
    NamedMutex lock_;
};

// Waits up to `timeoutMs` for a connection or bytes on any of the handles.
bool WaitForDebugInput(const std::vector<int>& handles, int timeoutMs);

}  // namespace platform
