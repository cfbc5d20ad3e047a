// IMemory over one page's data block, owned by the page and counting nothing.
#pragma once

#include "base/memory.h"

namespace ryn3vm {

class CRecycleMemoryWrapper : public IMemory {
public:
    explicit CRecycleMemoryWrapper(memory::CFastMemory* block) : m_block(block) {}
    virtual ~CRecycleMemoryWrapper() = default;

    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    bool ClearAndResize(int32_t size) override;
    bool Resize(int32_t size) override;
    void Clear() override;
    int32_t GetSize() override;
    uint8_t* GetData() override;

private:
    memory::CFastMemory* m_block;
};

}  // namespace ryn3vm
