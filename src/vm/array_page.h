// The page of one array: a row of elements, each a variable of the element type.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/obj_type.h"
#include "vm/page.h"
#include "vm/page_interfaces.h"

namespace ryn3vm {

class CArrayPage : public CVarListPage, public IVMArray {
public:
    explicit CArrayPage(CPageTable* table) : CVarListPage(3), m_table(table) {}

    void SetElementType(const CObjType& type);
    const CObjType& GetElementTypeRef() const { return m_elementType; }
    bool IsAllocated() const { return m_allocated; }
    int GetSlotsPerElement() const { return m_slotsPerElement; }
    int GetOwnNumber() const { return m_number; }
    void SetOwnNumber(int n) override { m_number = n; }

    bool Allocate(int count, bool runConstructor);
    // Sizes the block without initialising the slots; the caller fills them.
    bool AllocateRaw(int count);
    // A deep copy of the source; copying a page onto itself changes nothing.
    bool CopyFrom(CArrayPage& source);
    bool CopyFromIndexed(CArrayPage& source, const std::vector<int>& indices);
    void SwapContents(CArrayPage& other);
    int GetDepth() const;
    int GetBaseStructIndex() const;

    std::int32_t* GetElementPointer(int i);
    bool InitElement(int i, bool runConstructor);
    bool ReleaseElement(int i);
    bool CopyElement(int i, CArrayPage& source, int j);

    bool Finalize() override;
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    void Reset() override;
    bool CheckLoaded(CPageTable& table) override;
    const CObjType* GetVarType(int) override { return &m_elementType; }

    int GetElementType() override;
    const CObjType* GetElementTypeDesc() override { return &m_elementType; }
    std::string GetElementStructName() override;
    int GetCount() override;
    std::int32_t* GetIntPointer(int index) override;
    float* GetFloatPointer(int index) override;
    IString* GetString(int index) override;
    IVMStruct* GetStruct(int index) override;
    IVMArray* GetArray(int index) override;
    int GetPage(int index) override;
    int GetIndex(int index) override;
    int GetNullLevel(int index) override;
    int GetPageNumber() override { return m_number; }
    bool SetInt(int index, std::int32_t value) override;
    bool SetFloat(int index, float value) override;
    bool SetString(int index, const char* text) override;
    bool SetPage(int index, int page) override;
    bool SetIndex(int index, int value) override;
    bool SetNullLevel(int index, int level) override;
    bool Alloc(int count) override;
    bool Realloc(int count) override;
    bool Free() override;
    bool AssignStrings(const std::string* texts, int count) override;
    // An index outside 0..count of an allocated array is refused.
    bool Insert(int index) override;
    bool Erase(int index) override;
    void Swap(int first, int second) override;

private:
    enum class ElementClass { Int, Float, String, Struct, Array, Page, IndexedRef };
    // The range check with its message, then the class check without one.
    std::int32_t* CheckedElement(int index, ElementClass wanted);
    bool InRange(int index);
    bool ElementIs(ElementClass wanted) const;
    bool ResizeElements(int count);

    CPageTable* m_table;
    std::int32_t m_number = -1;
    CObjType m_elementType;
    bool m_allocated = false;
    std::int32_t m_slotsPerElement = 0;
};

}  // namespace ryn3vm
