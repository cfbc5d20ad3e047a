#include "graphics/archive_shader_source.h"

#include <algorithm>

namespace graphengined3d11 {

bool CArchiveShaderSource::Open(const std::vector<uint8_t>& spriteArchive,
                                const std::vector<uint8_t>& transformedArchive)
{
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
    if (set < 0 || set > 1 || !archives_[set].Read(id, bytes)) {
        return false;
    }
    // A stream shorter than its stated size leaves zeros behind the text.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    text.assign(bytes.begin(), end);
    return !text.empty();
}

}  // namespace graphengined3d11
