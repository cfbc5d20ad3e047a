// An entry of a game's "Data\\Shader.slk" the way the mesh renderer takes it: the container check, and for
// an entry that passes, the translation into GLSL, asked for a vertex and a pixel key of every path (the
// check answers the wrong stage, so each entry reaches the translation once per path), with a block limit
// that makes the large blocks be cut. Each input goes in twice: as it is, and with its checksum made right,
// so that a mutation reaches the translation rather than stopping at the checksum.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cstring>

#include "graphics/dxbc_container.h"
#include "graphics/game_shader.h"

namespace {

void Translate(const std::vector<uint8_t>& entry)
{
    // Mesh, shadow map and filter keys, vertex then pixel.
    static constexpr uint32_t kKeys[] = {0x13, 0x17, 0x2, 0x1000006, 0x1, 0x45};
    for (const uint32_t key : kKeys) {
        std::string glsl;
        std::string reason;
        graphengined3d11::TranslateGameShader(key, (key & 4) == 0, entry, 16384, glsl, reason);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> entry(data, data + size);
    Translate(entry);
    if (entry.size() >= graphengine::dxbc::kHeaderSize) {
        uint32_t checksum[4];
        graphengine::dxbc::ComputeDxbcChecksum(entry.data(), entry.size(), checksum);
        if (std::memcmp(entry.data() + graphengine::dxbc::kChecksumOffset, checksum, sizeof(checksum)) != 0) {
            std::memcpy(entry.data() + graphengine::dxbc::kChecksumOffset, checksum, sizeof(checksum));
            Translate(entry);
        }
    }
    return 0;
}
