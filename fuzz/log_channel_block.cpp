// The log tool's reader of the engine's channel block: every count is checked
// against the bytes left, so what reads holds no more channels than the block
// has room for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "debugtools/dp_log.h"
#include "dptools/log/channel_block.h"
#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<dptools::SLogChannel> channels;
    if (!dptools::ReadChannelBlock(std::vector<std::uint8_t>(data, data + size), channels)) {
        return 0;
    }
    std::size_t bytes = 4;
    for (const dptools::SLogChannel& channel : channels) {
        bytes += channel.name.size() + channel.text.size() + 2;
        dptools::LogTextForView(channel.text);
    }
    if (bytes != size) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    common::CInterfacePtr<dplogviewer::CDPLog> log(new dplogviewer::CDPLog());
    const std::vector<std::uint8_t> fresh = log->MakeChannelBlock();
    log->AddTextToDefault("engine line\n");
    const std::int32_t game = log->Create("title");
    log->AddText(game, "The title screen comes up.\nStart chosen.\r\n");
    log->Create("\x83\x8D\x83\x4F");
    return fuzzharness::WriteSeed(folder, "fresh", fresh) &&
           fuzzharness::WriteSeed(folder, "channels", log->MakeChannelBlock());
}
