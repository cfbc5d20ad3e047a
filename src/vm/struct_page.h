// The page of one struct object.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vm/page.h"
#include "vm/page_interfaces.h"
#include "vm/variable.h"

namespace ryn3vm {

class CStructPage : public CVarListPage, public IVMStruct {
public:
    explicit CStructPage(CPageTable* table) : CVarListPage(4), m_table(table) {}

    void Attach(const StructDesc* desc) { m_desc = desc; }
    const StructDesc* GetDesc() const { return m_desc; }
    int GetOwnNumber() const { return m_number; }
    void SetOwnNumber(int n) override { m_number = n; }

    // One element per delegate entry that names this object.
    const std::vector<std::int32_t>& GetReferringDelegates() const { return m_delegates; }
    void AddDelegate(int delegatePage) { m_delegates.push_back(delegatePage); }
    // Removes the last occurrence of the number; nothing when absent.
    void RemoveDelegate(int delegatePage);
    // Leaves every delegate that names this object.
    bool RemoveFromDelegates();

    bool Finalize() override;
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    void Reset() override;
    bool CheckLoaded(CPageTable& table) override;
    const CObjType* GetVarType(int index) override;

    std::int32_t* GetData() override;
    bool Assign(IVMStruct* source) override;
    bool CopyDelegateRegistrations(int copyPage) override;
    const char* GetName() override;
    int GetCount() override { return GetSlotCount(); }
    int GetType(int index) override;
    std::int32_t* GetIntPointer(int index) override;
    float* GetFloatPointer(int index) override;
    IString* GetString(int index) override;
    IVMStruct* GetStruct(int index) override;
    IVMArray* GetArray(int index) override;
    bool SetInt(int index, std::int32_t value) override;
    bool SetFloat(int index, float value) override;
    bool SetString(int index, const char* text) override;

    CDeclarations Declarations() const;

private:
    bool CheckIndex(int index) const;
    // The slot of a member of one of the codes, null otherwise.
    std::int32_t* TypedSlot(int index, std::initializer_list<int> codes);

    CPageTable* m_table;
    std::int32_t m_number = -1;
    std::vector<std::int32_t> m_delegates;
    const StructDesc* m_desc = nullptr;
};

}  // namespace ryn3vm
