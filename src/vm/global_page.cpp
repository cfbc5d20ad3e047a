/*
 * Reads and writes the program's global variables by index, pairing declarations, which give a
 * name and type, with the page's slots of one 32-bit word. An index is checked against the
 * declarations first and, where data is touched, against the slot count too. Strings, structs and
 * arrays keep a page number in their slot, which the page table turns into the page itself.
 */
#include "vm/global_page.h"

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "vm/array_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace ryn3vm {

bool CGlobalPage::CheckIndex(int index) const
{
    if (index < 0 || index >= m_declarations.GetCount()) {
        return usernotice::Error("データ範囲外のアクセス【 CGlobalPage 】"_sj);
    }
    return true;
}

// Releases the variables of the page the table names as global, which need not be this object.
// With no global page (-1) there is nothing to do and it succeeds, so a second call after a
// success is harmless.
bool CGlobalPage::Finalize()
{
    if (m_table->GetGlobalPageNumber() == -1) {
        return true;
    }
    CGlobalPage* global = m_table->GetGlobalPage(m_table->GetGlobalPageNumber());
    if (global == nullptr || !global->m_declarations.IsAttached()) {
        return false;
    }
    if (!ReleaseVariables(global->m_data, global->m_declarations, *m_table)) {
        return false;
    }
    // Cleared only after the release succeeded; a failure above leaves the number in place.
    m_table->SetGlobalPageNumber(-1);
    return true;
}

bool CGlobalPage::Load(memory::CFastMemory& stream)
{
    return LoadRefCount(stream) && LoadBlock(stream);
}

bool CGlobalPage::Save(memory::CFastMemory& stream)
{
    return SaveHeader(stream) && SaveBlock(stream);
}

// The declarations go too, so AttachDeclarations must be called again before names and types can
// be asked for.
void CGlobalPage::Reset()
{
    CPage::Reset();
    m_declarations = CDeclarations();
}

bool CGlobalPage::CheckLoaded(CPageTable& table)
{
    // Slots are four bytes wide: a size of 12 passes as three slots, 10 leaves a remainder of 2
    // and is refused before any variable is looked at.
    return m_data.GetSize() % 4 == 0 && CheckLoadedVariables(m_data, m_declarations, table);
}

const char* CGlobalPage::GetName(int index)
{
    if (!CheckIndex(index)) {
        return nullptr;
    }
    return m_declarations.GetName(index);
}

int CGlobalPage::GetType(int index)
{
    if (!CheckIndex(index)) {
        return -1;
    }
    return m_declarations.GetType(index)->GetCode();
}

void* CGlobalPage::GetPointer(int index)
{
    if (!CheckIndex(index)) {
        return nullptr;
    }
    // Declarations and data can differ in length: with five declared and three slots, index 3
    // passes CheckIndex but gets null here, without a notice.
    if (index >= GetSlotCount()) {
        return nullptr;
    }
    std::int32_t* slot = GetSlots() + index;
    switch (m_declarations.GetType(index)->GetCode()) {
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
        case typecode::kEnum:
            return slot;
        case typecode::kString:
            // The cast to the interface comes before the conversion to void*, as an interface base
            // may lie at another address than the page; the caller must cast back to that same
            // interface.
            return static_cast<IString*>(m_table->GetStringPage(*slot));
        case typecode::kStruct:
            return static_cast<IVMStruct*>(m_table->GetStructPage(*slot));
        case typecode::kArray:
            return static_cast<IVMArray*>(m_table->GetArrayPage(*slot));
        default:
            return nullptr;
    }
}

bool CGlobalPage::Set(int index, const void* value)
{
    if (!CheckIndex(index) || value == nullptr) {
        return false;
    }
    const int code = m_declarations.GetType(index)->GetCode();
    if (code == typecode::kStruct || code == typecode::kArray) {
        return usernotice::Error("このメンバには設定できない【 CGlobalPage 】"_sj);
    }
    if (index >= GetSlotCount()) {
        return false;
    }
    if (code == typecode::kString) {
        CStringPage* page = m_table->GetStringPage(GetSlots()[index]);
        if (page == nullptr) {
            return false;
        }
        // The string page is changed in place; the slot keeps its page number.
        page->Set(static_cast<const char*>(value));
        return true;
    }
    GetSlots()[index] = *static_cast<const std::int32_t*>(value);
    return true;
}

}  // namespace ryn3vm
