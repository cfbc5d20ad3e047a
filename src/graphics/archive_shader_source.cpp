/*
 * Serves shader text by set and id from two archives held in memory. CreateBuiltInShaderSource
 * fills both from the module's resources through Open, after which Load reads single entries.
 */
#include "graphics/archive_shader_source.h"

#include <algorithm>
#include <memory>

#include "graphics/resource_data.h"

namespace graphengined3d11 {

bool CArchiveShaderSource::Open(const std::vector<uint8_t>& spriteArchive,
                                const std::vector<uint8_t>& transformedArchive)
{
    // Both archives open or neither stays open: a failure of the second also resets the first.
    if (!archives_[0].OpenMemory(spriteArchive) || !archives_[1].OpenMemory(transformedArchive)) {
        archives_[0].Reset();
        archives_[1].Reset();
        return false;
    }
    return true;
}

bool CArchiveShaderSource::Load(int set, int id, std::string& text)
{
    text.clear();
    std::vector<uint8_t> bytes;
    // The set is tested first because it indexes the two-element archive array.
    if (set < 0 || set > 1 || !archives_[set].Read(id, bytes)) {
        return false;
    }
    // A stream shorter than its stated size leaves zeros behind the text.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    text.assign(bytes.begin(), end);
    // An entry that is empty or begins with a zero byte counts as not found.
    return !text.empty();
}

std::shared_ptr<IShaderSource> CreateBuiltInShaderSource()
{
    std::vector<uint8_t> sprite;
    std::vector<uint8_t> transformed;
    auto source = std::make_shared<CArchiveShaderSource>();
    if (!win32only::LoadResourceData(0, win32only::kSpriteShaderArchiveId, "SLK", sprite) ||
        !win32only::LoadResourceData(0, win32only::kTransformedSpriteShaderArchiveId, "SLK", transformed) ||
        !source->Open(sprite, transformed)) {
        return nullptr;
    }
    return source;
}

}  // namespace graphengined3d11
