// Type descriptor of every declaration of the compiled program.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vm/debug_file_obj_type.h"
#include "vm/type_codes.h"

namespace fileimage {
class CFileImageAnalyser;
}
namespace memory {
class CFastMemory;
}

namespace ryn3vm {

class CObjType;

// The element types of a type, shared by its copies and never changed once made: one pointer to a block
// that counts its holders, so that a descriptor stays small in a large program's tables.
class CSharedElements {
public:
    CSharedElements() noexcept = default;
    explicit CSharedElements(std::vector<CObjType> elements);
    CSharedElements(const CSharedElements& other) noexcept : m_block(other.m_block) { Retain(); }
    CSharedElements(CSharedElements&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    CSharedElements& operator=(const CSharedElements& other) noexcept
    {
        CSharedElements copy(other);
        std::swap(m_block, copy.m_block);
        return *this;
    }
    CSharedElements& operator=(CSharedElements&& other) noexcept
    {
        CSharedElements taken(std::move(other));
        std::swap(m_block, taken.m_block);
        return *this;
    }
    ~CSharedElements() { Release(); }

    // Null when there are none.
    const std::vector<CObjType>* get() const noexcept;
    explicit operator bool() const noexcept { return m_block != nullptr; }

private:
    struct Block;
    void Retain() const noexcept;
    void Release() noexcept;

    Block* m_block = nullptr;
};

class CObjType : public IDebugFileObjType {
public:
    CObjType() = default;
    explicit CObjType(int code) : m_code(code) {}
    CObjType(int code, int index) : m_code(code), m_index(index) {}
    CObjType(int code, int index, std::vector<CObjType> elements)
        : m_code(code),
          m_index(index),
          m_elements(elements.empty() ? CSharedElements() : CSharedElements(std::move(elements)))
    {
    }
    CObjType(const CObjType&) = default;
    CObjType(CObjType&&) noexcept = default;
    CObjType& operator=(const CObjType&) = default;
    CObjType& operator=(CObjType&&) noexcept = default;
    ~CObjType() override = default;

    // A generic reference (82) to `target`, keeping the target's index.
    static CObjType MakeRef(const CObjType& target);

    int GetTypeCode() const override { return m_code; }
    std::string GetName() const override;
    int GetElementCount() const override { return static_cast<int>(GetElements().size()); }
    const IDebugFileObjType* GetElement(int n) const override;

    int GetCode() const { return m_code; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    const std::vector<CObjType>& GetElements() const { return m_elements ? *m_elements.get() : kNoElements; }
    // The first element type, or null when there is none.
    const CObjType* GetElementType() const;

    bool Equals(const CObjType& other) const;
    bool operator==(const CObjType& other) const { return Equals(other); }

    int GetSlotCount() const;
    int GetRefTypeCode() const;
    int GetRefSlotCount() const;
    // The value is a page and the index of a slot in it (two words).
    bool HoldsSlotIndex() const;
    int GetBaseTypeCode() const;
    int GetInnerTypeCode() const;
    int GetArrayDepth() const;
    int GetOptionalDepth() const;

    std::string GetTypeName() const;
    // Appends the printed name, so that long texts such as signatures are built without temporaries.
    void AppendTypeName(std::string& text) const;
    std::string GetStructName() const;
    std::string GetDelegateName() const;
    std::string GetEnumName() const;

    // The type record of the compiled program; false at the first field past the data.
    bool Read(fileimage::CFileImageAnalyser& reader);
    // The by-name record of a saved heap; both need a loaded program.
    bool SaveByName(memory::CFastMemory& stream) const;
    bool LoadByName(memory::CFastMemory& stream);

private:
    bool ReadNested(fileimage::CFileImageAnalyser& reader, int depth);
    bool LoadByNameNested(memory::CFastMemory& stream, int depth);

    std::int32_t m_code = typecode::kNone;
    std::int32_t m_index = -1;
    // Shared by copies: descriptors are copied on every library call and never
    // change once made, so a copy costs no allocation.
    CSharedElements m_elements;
    static const std::vector<CObjType> kNoElements;
};

struct CSharedElements::Block {
    std::atomic<std::int32_t> holders{1};
    const std::vector<CObjType> types;
};

inline CSharedElements::CSharedElements(std::vector<CObjType> elements)
    : m_block(new Block{{1}, std::move(elements)})
{
}

inline const std::vector<CObjType>* CSharedElements::get() const noexcept
{
    return m_block != nullptr ? &m_block->types : nullptr;
}

inline void CSharedElements::Retain() const noexcept
{
    if (m_block != nullptr) {
        m_block->holders.fetch_add(1, std::memory_order_relaxed);
    }
}

inline void CSharedElements::Release() noexcept
{
    if (m_block != nullptr && m_block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete m_block;
    }
    m_block = nullptr;
}

// Concrete reference code of a generic reference to a value of `code`; -1 when there is none.
int GetRefTypeCodeOf(int code);

}  // namespace ryn3vm
