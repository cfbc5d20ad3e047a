// Writes the seed corpus of the user-message target: a length byte, a datagram
// made by the encoder, then the shared memory's bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/user_message_socket.h"

// Builds each seed in the layout the fuzz target splits, so that the datagram and the text land on
// their own readers, and writes it under the seed's name. The folder must already exist, since
// opening a file does not create it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_user_message_seeds FOLDER\n");
        return 2;
    }
    struct Seed {
        const char* name;
        std::uint32_t message;
        std::string text;
    };
    // The length of 10 keeps the bytes after the embedded NUL, where a string built from the bare
    // literal would stop at "hello".
    const Seed seeds[] = {
        {"plain", 0x8A00, ""},
        {"text", 0x8A01, std::string("hello\0rest", 10)},
        {"no_nul", 0x8A03, "\x83\x51\x81\x5B\x83\x80"},
        {"other", 0x0010, "x"},
    };
    for (const Seed& seed : seeds) {
        const platform::UserMessageBytes datagram = platform::EncodeUserMessage(seed.message, 1, -1);
        std::vector<unsigned char> bytes;
        // One byte holds the length, so the target finds the split only while a datagram stays
        // under 256 bytes.
        bytes.push_back(static_cast<unsigned char>(datagram.size()));
        bytes.insert(bytes.end(), datagram.begin(), datagram.end());
        bytes.insert(bytes.end(), seed.text.begin(), seed.text.end());
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}
