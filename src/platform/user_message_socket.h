// The socket on which the authoring environment and the debug tools send the
// engine's window its user messages: datagrams of a message and its two
// parameters, from processes of the same user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// message (32 bits), wParam (64 bits), lParam (64 bits), little-endian.
inline constexpr std::size_t kUserMessageSize = 20;

class UserMessageSocket {
public:
    UserMessageSocket() = default;
    UserMessageSocket(const UserMessageSocket&) = delete;
    UserMessageSocket& operator=(const UserMessageSocket&) = delete;
    ~UserMessageSocket();

    // Binds the socket of `name` in the private runtime folder, replacing one a
    // crashed run left behind. False when the folder or the socket cannot be made.
    bool Open(std::string_view name);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Takes one waiting datagram; datagrams of another size are taken and
    // dropped. False when none waits.
    bool Receive(std::uint32_t& message, std::uint64_t& wParam, std::int64_t& lParam);

private:
    int fd_ = -1;
    std::string path_;
};

using UserMessageBytes = std::array<std::uint8_t, kUserMessageSize>;
UserMessageBytes EncodeUserMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
// False, with nothing written, unless `size` is exactly kUserMessageSize.
bool DecodeUserMessage(const std::uint8_t* data, std::size_t size, std::uint32_t& message,
                       std::uint64_t& wParam, std::int64_t& lParam);

// The name of the engine window's socket in the process `processId` (0: this
// process).
std::string UserMessageSocketName(std::uint32_t processId = 0);
// The socket's file for `name`; empty when the runtime folder is refused.
std::string UserMessageSocketPath(std::string_view name);
// Sends one message to the socket of `name` (tools and tests).
bool SendUserMessage(std::string_view name, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
// Sends one datagram of any bytes (tests of the receiver).
bool SendUserMessageBytes(std::string_view name, const std::uint8_t* data, std::size_t size);

}  // namespace platform
