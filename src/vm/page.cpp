/*
 * Holds the shared parts of a page: the memory wrapper, made on first use over the data block, and
 * the stream helpers for header, count and block.
 */
#include "vm/page.h"

namespace ryn3vm {

IMemory* CPage::GetMemory()
{
    if (!m_memory) {
        m_memory = std::make_unique<CRecycleMemoryWrapper>(&m_data);
    }
    return m_memory.get();
}

bool CPage::SaveHeader(memory::CFastMemory& stream)
{
    return stream.WriteInt(m_kind) && stream.WriteInt(m_refCount);
}

bool CPage::LoadRefCount(memory::CFastMemory& stream)
{
    // A stored page has at least one holder, so a count of 0 or less fails the load.
    return stream.ReadInt(m_refCount) && m_refCount >= 1;
}

bool CPage::LoadBlock(memory::CFastMemory& stream)
{
    std::int32_t size = 0;
    if (!stream.ReadInt(size) || size < 0 || size > stream.GetSize() - stream.GetPosition()) {
        return false;
    }
    return m_data.Resize(size) && stream.ReadBytes(m_data.GetData(), size);
}

bool CPage::SaveBlock(memory::CFastMemory& stream)
{
    return stream.WriteInt(m_data.GetSize()) && stream.WriteBytes(m_data.GetData(), m_data.GetSize());
}

}  // namespace ryn3vm
