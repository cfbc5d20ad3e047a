// One part's pictures as the engine sends them to the parts viewer: the parts
// save version, then for each of the states 1 (normal), 2 (cursor over it) and
// 3 (pressed) the distinct surfaces its sprites show, each a presence flag and,
// when present, its width, height and rows of four-byte pixels (red, green,
// blue, alpha).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dptools {

struct SPartPicture {
    bool present = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4, top row first
};

struct SPartDetails {
    std::int32_t version = 0;
    std::vector<SPartPicture> states[3];
};

// False, with `details` empty, for a block that ends early, has a negative or
// oversized count or size, or carries bytes after the last picture.
bool ReadPartDetails(const std::vector<std::uint8_t>& block, SPartDetails& details);

}  // namespace dptools
