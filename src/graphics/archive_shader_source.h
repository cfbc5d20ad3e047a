// The shader text of both sets from their "SLK" archives: set 0 the sprite
// set (pixel keys 0-511, vertex ids 512 and 513), set 1 the transformed-sprite
// set (pixel keys 0-31, vertex id 32).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/shader_archive.h"

namespace graphengined3d11 {

class CArchiveShaderSource final : public IShaderSource {
public:
    // False when either archive does not open; an archive that opens empty
    // is accepted and answers no id.
    bool Open(const std::vector<uint8_t>& spriteArchive, const std::vector<uint8_t>& transformedArchive);
    bool Load(int set, int id, std::string& text) override;

private:
    graphengine::CShaderArchive archives_[2];
};

}  // namespace graphengined3d11
