/*
 * Keeps file bytes in one of two stores; both getters look at the block first, so a held block
 * hides the vector until Clear drops both.
 */
#include "engine3d/core/file_data.h"

namespace lumboengine {

bool CFileData::LoadFromMemory(const std::function<bool(common::CInterfacePtr<IMemory>&)>& fill)
{
    common::CInterfacePtr<IMemory> block;
    if (!fill(block)) {
        return false;
    }
    block_ = std::move(block);
    return true;
}

bool CFileData::LoadFromFile(const std::function<bool(std::vector<uint8_t>&)>& fill)
{
    return fill(bytes_);
}

const uint8_t* CFileData::GetData() const
{
    if (IMemory* block = block_.Get()) {
        return block->GetData();
    }
    return bytes_.empty() ? nullptr : bytes_.data();
}

size_t CFileData::GetSize() const
{
    if (IMemory* block = block_.Get()) {
        const int32_t size = block->GetSize();
        // A negative block size becomes 0 instead of wrapping to a huge size_t.
        return size > 0 ? static_cast<size_t>(size) : 0;
    }
    return bytes_.size();
}

void CFileData::Clear()
{
    // The swap frees the vector's storage, which clear() may keep.
    std::vector<uint8_t>().swap(bytes_);
    block_.Reset();
}

}  // namespace lumboengine
