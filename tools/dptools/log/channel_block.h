// The log channels as the engine sends them to the log tool: the channel count,
// then each channel's name and text, each ending with a zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dptools {

struct SLogChannel {
    std::string name;  // Shift_JIS, as the game named it
    std::string text;  // Shift_JIS with CR LF line ends
};

// False, with `channels` empty, for a block that ends early, counts more
// channels than it can hold or carries bytes after the last channel.
bool ReadChannelBlock(const std::vector<std::uint8_t>& block, std::vector<SLogChannel>& channels);

// A channel's text as a text view shows it: UTF-8 with line feeds alone.
std::string LogTextForView(const std::string& sjis);

}  // namespace dptools
