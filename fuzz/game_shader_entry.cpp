// An entry of a game's "Data\\Shader.slk" the way the mesh renderer takes it: the container check, and for
// an entry that passes, the translation into GLSL, asked for a vertex and a pixel key of every path (the
// check answers the wrong stage, so each entry reaches the translation once per path), with a block limit
// that makes the large blocks be cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/game_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t> entry(data, data + size);
    // Mesh, shadow map and filter keys, vertex then pixel.
    static constexpr uint32_t kKeys[] = {0x13, 0x17, 0x2, 0x1000006, 0x1, 0x45};
    for (const uint32_t key : kKeys) {
        std::string glsl;
        std::string reason;
        graphengined3d11::TranslateGameShader(key, (key & 4) == 0, entry, 16384, glsl, reason);
    }
    return 0;
}
