// The archives of the engine's two built-in shader sets, packed from the
// sets' own GLSL templates: every id of the set, zlib-packed.
#pragma once

#include <cstdint>
#include <vector>

namespace slkpack {

// Set 0 the sprite set, 1 the transformed-sprite set; empty for another set.
std::vector<uint8_t> PackShaderSet(int set);

}  // namespace slkpack
