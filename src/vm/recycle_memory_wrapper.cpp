/*
 * Zero-fills the bytes a resize adds to the block, so a caller growing it reads zeros there, not
 * leftovers.
 */
#include "vm/recycle_memory_wrapper.h"

#include <cstring>

namespace ryn3vm {

bool CRecycleMemoryWrapper::ClearAndResize(int32_t size)
{
    // Runs before the size check, so a negative size still empties the block.
    m_block->Resize(0);
    if (size < 0 || !m_block->Resize(size)) {
        return false;
    }
    if (size > 0) {
        std::memset(m_block->GetData(), 0, static_cast<size_t>(size));
    }
    return true;
}

bool CRecycleMemoryWrapper::Resize(int32_t size)
{
    const int32_t old = m_block->GetSize();
    if (size < 0 || !m_block->Resize(size)) {
        return false;
    }
    if (size > old) {
        std::memset(m_block->GetData() + old, 0, static_cast<size_t>(size - old));
    }
    return true;
}

void CRecycleMemoryWrapper::Clear()
{
    m_block->Resize(0);
}

int32_t CRecycleMemoryWrapper::GetSize()
{
    return m_block->GetSize();
}

uint8_t* CRecycleMemoryWrapper::GetData()
{
    // An empty block gives null, whatever pointer it still holds.
    return m_block->GetSize() == 0 ? nullptr : m_block->GetData();
}

}  // namespace ryn3vm
