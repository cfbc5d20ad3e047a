// The user messages' readers over arbitrary bytes: a datagram through the real
// socket, and the text of the shared memory that comes with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/shared_memory.h"
#include "platform/user_message_socket.h"

// Splits each input in two: the first byte sets how many of the following bytes go out as one
// datagram, which the receive loop drains, and the rest goes through shared memory and is read
// back as text. The socket stays open from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool isolated = [] {
        setenv("VEYRA_OBJECT_NAMESPACE",
               ("fuzz-user-message-" + std::to_string(std::random_device{}())).c_str(), 1);
        return true;
    }();
    (void)isolated;
    static platform::UserMessageSocket socket;
    if (!socket.IsOpen() && !socket.Open("fuzz")) {
        return 0;
    }
    if (size == 0) {
        return 0;
    }
    // Capped at what follows the length byte: with size 10, a first byte of 4 sends 4 bytes and
    // leaves 5 as text, while 200 sends 9 and leaves none.
    const std::size_t datagramSize = std::min<std::size_t>(data[0], size - 1);
    platform::SendUserMessageBytes("fuzz", data + 1, datagramSize);
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    while (socket.Receive(message, wParam, lParam)) {
    }
    const std::size_t textSize = size - 1 - datagramSize;
    platform::SharedMemory writer;
    if (textSize > 0 && writer.Create("VeyraRunUserMessage", textSize)) {
        std::memcpy(writer.Data(), data + 1 + datagramSize, textSize);
        platform::SharedMemory reader;
        if (reader.Open("VeyraRunUserMessage") && reader.ReadText().size() > reader.Size()) {
            std::abort();
        }
    }
    return 0;
}
