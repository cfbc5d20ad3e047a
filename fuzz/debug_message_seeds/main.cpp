// Writes the seed corpus of the debug-message fuzz target with the engine's own
// frame writer: a hello, requests with and without blocks, and a stream of several.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/debug_socket.h"

namespace {

platform::DebugFrame Frame(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                           std::string mapping, std::vector<std::uint8_t> block)
{
    platform::DebugFrame frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    frame.mapping = std::move(mapping);
    frame.block = std::move(block);
    return frame;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<platform::DebugFrame> frames = {
        Frame(0x900, 0, 1234, "", {}),
        Frame(0x905, 6, 0, "", {}),
        Frame(0x907, 0, 12, "", {}),
        Frame(0x910, 0, 0, "DPAnalysisData", {1, 0, 0, 0, 's', 'c', 'o', 'r', 'e', 0, '4', '2', 0}),
        // New values for the int and the bool global: marker 0, page 0, slot, text.
        Frame(0x910, 0, 0, "RynxVMDPVReceive", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '4', '1', 0}),
        Frame(0x910, 0, 0, "RynxVMDPVReceive", {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, '2', 0}),
        // Page views: the current function page, the oldest frame, a slot's page.
        Frame(0x90F, 0xFFFFFFFEu, -1, "", {}),
        Frame(0x90F, 0xFFFFFFFDu, 0, "", {}),
        Frame(0x90F, 0, 2, "", {}),
        Frame(0x90C, 0xFFFFFFFFu, 0, "", {}),
    };
    std::vector<std::uint8_t> stream;
    int n = 0;
    for (const platform::DebugFrame& frame : frames) {
        const std::vector<std::uint8_t> bytes = platform::EncodeDebugFrame(frame);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        if (!Write(folder + "/frame" + std::to_string(n++) + ".bin", bytes)) {
            return 1;
        }
    }
    return Write(folder + "/stream.bin", stream) ? 0 : 1;
}
