/*
 * Walks the build's resource table in order and copies the first entry whose id and type both
 * match, so of two entries with the same pair the earlier one wins.
 */
#include "graphics/resource_data.h"

#include <cstring>

namespace win32only {

bool LoadResourceData(uint64_t /*module*/, int id, const char* type, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (type == nullptr) {
        return false;
    }
    for (size_t i = 0; i < detail::kBuiltInResourceCount; ++i) {
        const detail::SResourceData& resource = detail::kBuiltInResources[i];
        if (resource.id == id && std::strcmp(resource.type, type) == 0) {
            // An empty match ends the search; later duplicates are not tried.
            if (resource.size == 0) {
                return false;
            }
            bytes.assign(resource.data, resource.data + resource.size);
            return true;
        }
    }
    return false;
}

}  // namespace win32only
