/*
 * Carries small fixed-size messages between processes over Unix datagram sockets, each bound to a
 * file in the private runtime folder. Both ends derive the file's path from the same name, so a
 * sender needs no connection, just the name. The receiver opens its socket once and then polls it
 * without blocking; each send makes a socket of its own and closes it again. Encoding and decoding
 * share one byte layout, and the decoder turns away every other size.
 */
#include "platform/user_message_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/object_name.h"

namespace platform {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path: the byte left over stays zero from the memset and
    // ends the string.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Lowest byte first, whatever the host's own order: 0x0102 in 4 bytes becomes 02 01 00 00.
void PutLittleEndian(std::uint8_t* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t GetLittleEndian(const std::uint8_t* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Widened before the shift, since shifting a 32-bit int by 32 or more is undefined.
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

}  // namespace

std::string UserMessageSocketName(std::uint32_t processId)
{
    const unsigned long id = processId != 0 ? processId : static_cast<unsigned long>(::getpid());
    return "VeyraRunWindowClass." + std::to_string(id);
}

std::string UserMessageSocketPath(std::string_view name)
{
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty()) {
        return {};
    }
    return folder + "/" + EscapeObjectName(ObjectNamespace() + std::string(name)) + ".sock";
}

UserMessageSocket::~UserMessageSocket()
{
    Close();
}

bool UserMessageSocket::Open(std::string_view name)
{
    Close();
    const std::string path = UserMessageSocketPath(name);
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The private folder belongs to this user alone, so a file of this name is
    // a socket an earlier run of ours left behind.
    ::unlink(path.c_str());
    // bind creates the file and fails if the name is still taken, hence the unlink before it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Set only once bind has succeeded, so Close never unlinks a file this object did not bind.
    fd_ = fd;
    path_ = path;
    return true;
}

void UserMessageSocket::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
        fd_ = -1;
        path_.clear();
    }
}

bool UserMessageSocket::Receive(std::uint32_t& message, std::uint64_t& wParam, std::int64_t& lParam)
{
    if (fd_ < 0) {
        return false;
    }
    for (;;) {
        // One byte more than a message, so an overlong datagram is seen as such.
        std::uint8_t buffer[kUserMessageSize + 1];
        const ssize_t size = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero is an empty datagram here, not an end of stream; it fails to decode and the loop
        // reads on. An empty queue gives -1 and ends the loop.
        if (size < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (DecodeUserMessage(buffer, static_cast<std::size_t>(size), message, wParam, lParam)) {
            return true;
        }
    }
}

UserMessageBytes EncodeUserMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    UserMessageBytes bytes{};
    PutLittleEndian(bytes.data(), message, 4);
    PutLittleEndian(bytes.data() + 4, wParam, 8);
    // The fields lie at 0, 4 and 12, 20 bytes in all. A negative lParam travels as two's
    // complement: -1 is eight FF bytes.
    PutLittleEndian(bytes.data() + 12, static_cast<std::uint64_t>(lParam), 8);
    return bytes;
}

bool DecodeUserMessage(const std::uint8_t* data, std::size_t size, std::uint32_t& message,
                       std::uint64_t& wParam, std::int64_t& lParam)
{
    if (data == nullptr || size != kUserMessageSize) {
        return false;
    }
    message = static_cast<std::uint32_t>(GetLittleEndian(data, 4));
    wParam = GetLittleEndian(data + 4, 8);
    lParam = static_cast<std::int64_t>(GetLittleEndian(data + 12, 8));
    return true;
}

bool SendUserMessage(std::string_view name, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    const UserMessageBytes bytes = EncodeUserMessage(message, wParam, lParam);
    return SendUserMessageBytes(name, bytes.data(), bytes.size());
}

bool SendUserMessageBytes(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    sockaddr_un address;
    if (!MakeAddress(UserMessageSocketPath(name), address)) {
        return false;
    }
    // Blocking, unlike the receiver's socket: sendto can wait while the receiver's queue is full.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const ssize_t sent =
        ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    // A failed send gives -1, which matches no real datagram size.
    return sent == static_cast<ssize_t>(size);
}

}  // namespace platform
