// The tree of parts the engine sends the parts viewer, read by the parts
// engine's own loader into a scene of the viewer's own: the viewer sets up the
// services the loader needs (the game's pictures, for the parts that show one)
// and keeps, per part, what a person reads in the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dptools {

struct SPartNode {
    std::int32_t number = 0;
    std::int32_t parent = 0;
    std::int32_t type = 0;
    std::string typeName;  // Shift_JIS, as the parts engine names the type
    float x = 0;
    float y = 0;
    std::int32_t z = 0;
    bool shown = true;
    std::int32_t alpha = 255;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string comment;  // Shift_JIS
    std::vector<std::int32_t> children;
};

// Sets up the loader's services once: the pictures of the game whose program
// file is `codePath` (its "<code>CG.qpa"). False when they cannot be made.
bool PreparePartsLoader(const std::string& codePath, std::string& error);

// Every part of the image, in number order. False, with the reason, for an
// image the loader refuses.
bool ReadPartsTree(const std::vector<std::uint8_t>& image, std::vector<SPartNode>& parts, std::string& error);

}  // namespace dptools
