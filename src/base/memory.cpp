#include "base/memory.h"

#include <cstring>
#include <new>

namespace common {

CIMemory::CIMemory(const void* data, int32_t size)
{
    if (data != nullptr && size > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bytes_.assign(bytes, bytes + size);
    }
}

bool CIMemory::ClearAndResize(int32_t size)
{
    if (size < 0) {
        return false;
    }
    try {
        std::vector<uint8_t> fresh(static_cast<size_t>(size));
        bytes_.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CIMemory::Resize(int32_t size)
{
    if (size < 0) {
        return false;
    }
    try {
        bytes_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CIMemory::Clear()
{
    bytes_.clear();
}

int32_t CIMemory::GetSize()
{
    return static_cast<int32_t>(bytes_.size());
}

uint8_t* CIMemory::GetData()
{
    return bytes_.empty() ? nullptr : bytes_.data();
}

}  // namespace common
