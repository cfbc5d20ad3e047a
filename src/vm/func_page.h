// The page of one function call's local variables.
#pragma once

#include <cstdint>

#include "vm/page.h"
#include "vm/variable.h"

namespace ryn3vm {

class CFuncPage : public CVarListPage {
public:
    explicit CFuncPage(CPageTable* table) : CVarListPage(1), m_table(table) {}

    // Attaches the function and makes its variables; false for no function.
    bool Init(const FunctionDesc* function);
    // The same for a function whose variables need nothing made: they start as `init`,
    // from slot `first` on; the caller stores the slots below it (the arguments) at once.
    [[gnu::always_inline]] bool InitFrom(const FunctionDesc* function, const std::int32_t* init, int count,
                                         int first = 0)
    {
        // A page the fast call put back keeps its size, mostly the one asked for again:
        // the resize, which the large instruction loop does not always inline, is skipped.
        if (function == nullptr || count < 0 ||
            (m_data.GetSize() != count * 4 && !m_data.Resize(count * 4))) {
            return false;
        }
        m_function = function;
        std::int32_t* slots = GetSlots();
        for (int i = first; i < count; ++i) {
            slots[i] = init[i];
        }
        return true;
    }
    // Whether InitFrom with `count` slots keeps to the memory the page has.
    bool HoldsWithoutGrowing(int count) const
    {
        return count >= 0 && (m_data.GetSize() == count * 4 || count * 4 < m_data.GetCapacity());
    }
    const FunctionDesc* GetFunction() const { return m_function; }
    int GetObjectPage() const { return m_objectPage; }
    void SetObjectPage(int n) { m_objectPage = n; }
    int GetParentPage() const { return m_parentPage; }
    void SetParentPage(int n) { m_parentPage = n; }
    CPageTable* GetTable() const { return m_table; }

    bool Finalize() override;
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    void Reset() override
    {
        CPage::Reset();
        m_function = nullptr;
        m_objectPage = -1;
        m_parentPage = -1;
    }
    bool CheckLoaded(CPageTable& table) override;
    const CObjType* GetVarType(int index) override;

private:
    CDeclarations Declarations() const;

    CPageTable* m_table;
    const FunctionDesc* m_function = nullptr;
    std::int32_t m_objectPage = -1;
    std::int32_t m_parentPage = -1;
};

// Stores the argument words of a call from native code, last slot's word first, into
// the first local slots. Every page a stored word names gets the page's own reference.
bool SetFunctionArguments(CFuncPage& page, const std::int32_t* words, int count);

}  // namespace ryn3vm
