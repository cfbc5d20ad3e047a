// The page of the program's global variables.
#pragma once

#include "vm/page.h"
#include "vm/page_interfaces.h"
#include "vm/variable.h"

namespace ryn3vm {

// A page whose data is read through separately attached declarations. Both the machine's page
// handling and the IVMGlobal interface work on the same slots, so a scalar written through a
// pointer from GetPointer changes the variable itself.
class CGlobalPage : public CVarListPage, public IVMGlobal {
public:
    explicit CGlobalPage(CPageTable* table) : CVarListPage(0), m_table(table) {}

    void AttachDeclarations(const CDeclarations& declarations) { m_declarations = declarations; }
    const CDeclarations& GetDeclarations() const { return m_declarations; }

    bool Finalize() override;
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    void Reset() override;
    bool CheckLoaded(CPageTable& table) override;
    const CObjType* GetVarType(int index) override { return m_declarations.GetType(index); }

    const char* GetName(int index) override;
    // Counts the slots that hold data, not the declarations that CheckIndex measures against.
    int GetCount() override { return GetSlotCount(); }
    int GetType(int index) override;
    void* GetPointer(int index) override;
    bool Set(int index, const void* value) override;

private:
    bool CheckIndex(int index) const;

    // Not owned, and used without a null check by Finalize, GetPointer and Set.
    CPageTable* m_table;
    CDeclarations m_declarations;
};

}  // namespace ryn3vm
