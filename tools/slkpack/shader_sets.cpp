/*
 * Packs one built-in shader set into an archive image in memory, generating, compressing and
 * collecting the texts in id order.
 */
#include "slkpack/shader_sets.h"

#include "graphics/sprite_shader.h"
#include "graphics/transformed_sprite_shader.h"
#include "slkpack/slk_writer.h"

namespace slkpack {

std::vector<uint8_t> PackShaderSet(int set)
{
    using graphengined3d11::CSpriteShader;
    using graphengined3d11::CTransformedSpriteShader;
    if (set != 0 && set != 1) {
        return {};
    }
    // Ids run from 0 up to the named constant, so it must stay the highest id of its set.
    const int count =
        set == 0 ? CSpriteShader::kPerspectiveVertexShader + 1 : CTransformedSpriteShader::kVertexShader + 1;
    std::vector<SSlkEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int id = 0; id < count; ++id) {
        const std::string text =
            set == 0 ? CSpriteShader::ShaderText(id) : CTransformedSpriteShader::ShaderText(id);
        SSlkEntry entry;
        // One shader that cannot be packed discards the whole set.
        if (!MakeEntry(id, text, 1, entry)) {
            return {};
        }
        entries.push_back(std::move(entry));
    }
    return WriteArchive(entries);
}

}  // namespace slkpack
