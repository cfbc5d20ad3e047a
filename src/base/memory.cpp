/*
 * Holds the shared byte block in a vector whose allocator leaves new bytes uninitialised, so the
 * interface's resize operations zero by hand what must read as zero. A refused allocation is
 * caught and answered with false, with the old contents still in place.
 */
#include "base/memory.h"

#include <algorithm>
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
    if (!ResizeForOverwrite(size)) {
        return false;
    }
    std::fill(bytes_.begin(), bytes_.end(), uint8_t{0});
    return true;
}

bool CIMemory::ResizeForOverwrite(int32_t size)
{
    if (size < 0) {
        return false;
    }
    try {
        // Allocating a fresh block and swapping it in avoids copying bytes that are about to be
        // overwritten.
        decltype(bytes_) fresh(static_cast<size_t>(size));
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
    const size_t old = bytes_.size();
    try {
        bytes_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only growth leaves bytes to zero: from 4 to 10, bytes 4 to 9 are filled.
    if (bytes_.size() > old) {
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(old), bytes_.end(), uint8_t{0});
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
