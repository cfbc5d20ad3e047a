// A debug tool's stream as the engine reads it: frames one after another, each
// size checked against the stream and its fields against the frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/debug_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    while (size - at >= 4) {
        const std::uint32_t frameSize = static_cast<std::uint32_t>(data[at]) |
                                        (static_cast<std::uint32_t>(data[at + 1]) << 8) |
                                        (static_cast<std::uint32_t>(data[at + 2]) << 16) |
                                        (static_cast<std::uint32_t>(data[at + 3]) << 24);
        at += 4;
        if (frameSize > platform::kMaxDebugFrameSize || frameSize > size - at) {
            break;
        }
        platform::DebugFrame frame;
        std::string reason;
        platform::DecodeDebugFrame(data + at, frameSize, frame, reason);
        at += frameSize;
    }
    return 0;
}
