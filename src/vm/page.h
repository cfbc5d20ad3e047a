// Base classes of the pages of the page heap.
#pragma once

#include <cstdint>
#include <memory>

#include "base/memory.h"
#include "vm/recycle_memory_wrapper.h"

namespace ryn3vm {

class CObjType;
class CPageTable;

namespace pagekind {
inline constexpr int kGlobal = 0;
inline constexpr int kFunction = 1;
inline constexpr int kString = 2;
inline constexpr int kArray = 3;
inline constexpr int kStruct = 4;
inline constexpr int kDelegate = 5;
inline constexpr int kCount = 6;
}  // namespace pagekind

class CPage {
public:
    explicit CPage(int kind) : m_kind(kind) {}
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;
    virtual ~CPage() = default;

    // Releases everything the page holds; called once, at the last release.
    virtual bool Finalize() = 0;
    // Reads the page's record after its kind.
    virtual bool Load(memory::CFastMemory& stream) = 0;
    // Writes the page's record, kind first.
    virtual bool Save(memory::CFastMemory& stream) = 0;
    virtual int GetByteSize() { return m_data.GetSize(); }

    // Puts the page object back to its made state before it waits on a recycle stack.
    virtual void Reset()
    {
        m_refCount = 1;
        m_finalizing = false;
        m_memory.reset();
        m_data.Resize(0);
    }
    // Pages that know their own number are told it when they are handed out.
    virtual void SetOwnNumber(int) {}
    // Checks, after a whole heap was loaded, that what the record named exists.
    virtual bool CheckLoaded(CPageTable& table) = 0;

    int GetKind() const { return m_kind; }
    IMemory* GetMemory();
    memory::CFastMemory& GetBlock() { return m_data; }
    int GetRefCount() const { return m_refCount; }
    void SetRefCount(int count) { m_refCount = count; }
    bool IsFinalizing() const { return m_finalizing; }
    void SetFinalizing(bool finalizing) { m_finalizing = finalizing; }

    // The data block read as 32-bit slots.
    std::int32_t* GetSlots() { return reinterpret_cast<std::int32_t*>(m_data.GetData()); }
    int GetSlotCount() const { return m_data.GetSize() / 4; }

protected:
    bool SaveHeader(memory::CFastMemory& stream);
    bool LoadRefCount(memory::CFastMemory& stream);
    // A byte count and that many bytes into the data block; the count is checked
    // against what the stream holds before anything is allocated.
    bool LoadBlock(memory::CFastMemory& stream);
    bool SaveBlock(memory::CFastMemory& stream);

    std::int32_t m_kind;
    std::unique_ptr<CRecycleMemoryWrapper> m_memory;
    memory::CFastMemory m_data;
    std::int32_t m_refCount = 1;
    bool m_finalizing = false;
};

class CVarListPage : public CPage {
public:
    using CPage::CPage;
    // The declared type of variable `index`, null past the declarations.
    virtual const CObjType* GetVarType(int index) = 0;
};

}  // namespace ryn3vm
