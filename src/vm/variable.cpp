/*
 * Makes, releases, copies and checks values kept in 32-bit slots, choosing the steps by the code
 * of the declared type. A scalar sits in the slot itself; a string, struct, delegate or array
 * lives in a page of the table, and the slot holds the page number, or -1 for none. An optional
 * keeps a level in its last slot: 0 means the slots hold a value of the element type, above 0 that
 * they hold none. The row functions pair declaration i with slot i of a memory block and hand it
 * to the function for a single variable. Failure comes back as false, and steps already done are
 * not undone.
 */
#include "vm/variable.h"

#include "vm/array_page.h"
#include "vm/delegate_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"
#include "vm/type_codes.h"

namespace ryn3vm {

namespace {

// Init, release and copy refuse a code above this before they read or write a slot.
constexpr int kHighestTypeCode = 93;

// The fallback is static because a reference to it is returned and must outlive the call.
const CObjType& ElementOf(const CObjType& type)
{
    static const CObjType none;
    const CObjType* element = type.GetElementType();
    return element != nullptr ? *element : none;
}

// The slot index is checked against the slots of the page it names; a multi-slot
// target must lie inside it whole.
bool CheckSlotReference(std::int32_t page, std::int32_t index, CPageTable& table)
{
    // -1 is an unbound reference, so its index is not looked at.
    if (page == -1) {
        return true;
    }
    CVarListPage* target = table.GetVarListPage(page);
    return target != nullptr && index >= 0 && index < target->GetSlotCount();
}

bool CheckPageOfKind(std::int32_t page, int kind, CPageTable& table)
{
    if (page == -1) {
        return true;
    }
    const CPage* target = table.GetPage(page);
    return target != nullptr && target->GetKind() == kind;
}

// A value type and its reference type give the same kind, so a caller that must tell them apart
// also asks IsReferenceType, as InitVariables does.
int PageKindHeldBy(int code)
{
    switch (code) {
        case typecode::kString:
        case typecode::kRefString:
            return pagekind::kString;
        case typecode::kStruct:
        case typecode::kRefStruct:
            return pagekind::kStruct;
        case typecode::kDelegate:
        case typecode::kRefDelegate:
            return pagekind::kDelegate;
        case typecode::kArray:
        case typecode::kRefArray:
            return pagekind::kArray;
        default:
            return -1;
    }
}

}  // namespace

const char* CDeclarations::GetName(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_variables != nullptr ? m_variables[index].name.c_str() : (*m_globals)[index].name.c_str();
}

// Declaration i starts at slot i whatever the sizes before it. In a block of 12 bytes, 3 slots, a
// two-slot type at i = 1 ends at 3 and fits; at i = 2 it would end at 4 and the row is refused.
bool RowFits(const memory::CFastMemory& block, const CDeclarations& declarations)
{
    const int slots = block.GetSize() / 4;
    const int count = declarations.GetCount();
    if (count > slots) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (i + declarations.GetType(i)->GetSlotCount() > slots) {
            return false;
        }
    }
    return true;
}

// Overwrites the slots without releasing what they held, so a held page must be released first.
// The constructor flag matters to structs alone.
bool InitVariable(std::int32_t* slots, const CObjType& type, CPageTable& table, bool runConstructor)
{
    const int code = type.GetCode();
    if (slots == nullptr || code > kHighestTypeCode) {
        return false;
    }
    // The slot is left untouched, so a void declaration does not disturb a multi-slot variable
    // that reaches over it.
    if (code == typecode::kVoid) {
        return true;
    }
    if (IsScalarType(code)) {
        slots[0] = 0;
        return true;
    }
    int page = -1;
    switch (code) {
        case typecode::kString:
            page = table.CreateStringPage();
            break;
        case typecode::kStruct:
            page = table.CreateStructPage(type.GetIndex(), runConstructor);
            break;
        case typecode::kDelegate:
            page = table.CreateDelegatePage();
            break;
        case typecode::kArray:
            page = table.CreateArrayPage(ElementOf(type));
            break;
        case typecode::kOptional: {
            // An optional starts without a value: the value slots get -1 and the last slot the
            // depth plus one, so a depth of 0 stores level 1.
            const int n = type.GetSlotCount();
            for (int i = 0; i < n - 1; ++i) {
                slots[i] = -1;
            }
            slots[n - 1] = type.GetOptionalDepth() + 1;
            return true;
        }
        default:
            if (!IsReferenceType(code)) {
                return false;
            }
            slots[0] = -1;
            for (int i = 1; i < type.GetSlotCount(); ++i) {
                slots[i] = 0;
            }
            return true;
    }
    slots[0] = page;
    return page >= 0;
}

bool InitVariables(memory::CFastMemory& block, const CDeclarations& declarations, CPageTable& table)
{
    const int count = declarations.GetCount();
    // The block is sized first because RowFits measures it; with one slot per declaration, a
    // multi-slot type needs further declarations after it.
    if (!block.Resize(count * 4)) {
        return false;
    }
    if (!RowFits(block, declarations)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const CObjType& type = *declarations.GetType(i);
        std::int32_t* slots = reinterpret_cast<std::int32_t*>(block.GetData()) + i;
        // No page is made here for a string, struct, delegate or array, so InitVariable is not
        // reached for them and its false flag runs no constructor.
        if (PageKindHeldBy(type.GetCode()) != -1 && !IsReferenceType(type.GetCode())) {
            slots[0] = -1;
        } else if (!InitVariable(slots, type, table, false)) {
            return false;
        }
    }
    return true;
}

bool ReleaseVariable(std::int32_t* slots, const CObjType& type, CPageTable& table)
{
    const int code = type.GetCode();
    if (slots == nullptr || code > kHighestTypeCode) {
        return false;
    }
    if (code == typecode::kVoid || IsScalarType(code)) {
        return true;
    }
    if (code == typecode::kOptional) {
        const int n = type.GetSlotCount();
        // A level above 0 means there is no value to release; at 0 the same slots are released as
        // the element type.
        if (slots[n - 1] > 0) {
            return true;
        }
        return ReleaseVariable(slots, ElementOf(type), table);
    }
    if (PageKindHeldBy(code) == -1 && !IsReferenceType(code)) {
        return false;
    }
    const std::int32_t page = slots[0];
    // The slot still names the page afterwards, so a second call would release it again unless the
    // slot is overwritten.
    return page == -1 || table.Release(page);
}

bool ReleaseVariables(memory::CFastMemory& block, const CDeclarations& declarations, CPageTable& table)
{
    if (!RowFits(block, declarations)) {
        return false;
    }
    for (int i = declarations.GetCount() - 1; i >= 0; --i) {
        // Releases can run destructors that change other pages, even this row's own: the row is
        // read afresh each time, and one that no longer holds the declaration stops the release.
        const CObjType* type = declarations.GetType(i);
        if (type == nullptr || i + type->GetSlotCount() > block.GetSize() / 4) {
            return false;
        }
        std::int32_t* slots = reinterpret_cast<std::int32_t*>(block.GetData()) + i;
        if (!ReleaseVariable(slots, *type, table)) {
            return false;
        }
    }
    return true;
}

// For strings, structs, delegates and arrays the destination must already have a page of that
// kind: its contents are replaced and its slot keeps its number.
bool CopyVariable(std::int32_t* destination, const std::int32_t* source, const CObjType& type,
                  CPageTable& table)
{
    const int code = type.GetCode();
    if (destination == nullptr || source == nullptr || code > kHighestTypeCode) {
        return false;
    }
    if (code == typecode::kVoid) {
        return true;
    }
    if (IsScalarType(code)) {
        destination[0] = source[0];
        return true;
    }
    // A page copied onto itself is already equal to its source; the steps below would
    // empty it before reading it.
    const bool samePage = destination[0] == source[0];
    switch (code) {
        case typecode::kString: {
            CStringPage* to = table.GetStringPage(destination[0]);
            CStringPage* from = table.GetStringPage(source[0]);
            // Tested before the shortcut for equal pages, so two equal numbers that name no string
            // page still fail.
            if (to == nullptr || from == nullptr) {
                return false;
            }
            return samePage || to->TrySetText(from->GetText());
        }
        case typecode::kStruct: {
            CStructPage* to = table.GetStructPage(destination[0]);
            CStructPage* from = table.GetStructPage(source[0]);
            if (to == nullptr || from == nullptr) {
                return false;
            }
            return samePage || to->Assign(from);
        }
        case typecode::kDelegate: {
            CDelegatePage* to = table.GetDelegatePage(destination[0]);
            CDelegatePage* from = table.GetDelegatePage(source[0]);
            if (to == nullptr || from == nullptr) {
                return false;
            }
            // Clearing comes first because Append adds to the entries already there.
            return samePage || (to->Clear() && to->Append(*from));
        }
        case typecode::kArray: {
            CArrayPage* to = table.GetArrayPage(destination[0]);
            CArrayPage* from = table.GetArrayPage(source[0]);
            if (to == nullptr || from == nullptr) {
                return false;
            }
            return to->CopyFrom(*from);
        }
        case typecode::kOptional: {
            const int n = type.GetSlotCount();
            // Saved before the next line overwrites it: the old level decides whether a value must
            // be built or released.
            const std::int32_t oldLevel = destination[n - 1];
            destination[n - 1] = source[n - 1];
            const CObjType& inner = ElementOf(type);
            if (source[n - 1] == 0) {
                // A destination without a value has no page to copy into, so a fresh one is made
                // first; one that has a value is copied over in place.
                if (oldLevel > 0 && !InitVariable(destination, inner, table, true)) {
                    return false;
                }
                return CopyVariable(destination, source, inner, table);
            }
            // Going from a value to none releases the value and resets its slots: with n = 2 and
            // levels 0 to 1, slot 0 ends as -1 and slot 1 as 1. If both sides were without a
            // value, the level alone changes.
            if (oldLevel == 0) {
                if (!ReleaseVariable(destination, inner, table)) {
                    return false;
                }
                for (int i = 0; i < n - 1; ++i) {
                    destination[i] = -1;
                }
            }
            return true;
        }
        default:
            break;
    }
    if (!IsReferenceType(code)) {
        return false;
    }
    const int n = type.GetSlotCount();
    if (n <= 0) {
        return false;
    }
    const std::int32_t old = destination[0];
    for (int i = 0; i < n; ++i) {
        destination[i] = source[i];
    }
    // The new page is counted before the old one is released. Rebinding to the same page with a
    // count of 1 goes 1, 2, 1; the other order would touch 0 and could destroy the page.
    if (destination[0] >= 0 && !table.AddRef(destination[0])) {
        return false;
    }
    return old < 0 || table.Release(old);
}

bool CheckLoadedVariable(const std::int32_t* slots, int available, const CObjType& type, CPageTable& table)
{
    const int code = type.GetCode();
    const int n = type.GetSlotCount();
    // Must come before the slots are read, since a row from a load may end too early.
    if (n > available) {
        return false;
    }
    if (code == typecode::kOptional) {
        // Without a value the other slots are not examined; with one they are checked as the
        // element type.
        return slots[n - 1] > 0 || CheckLoadedVariable(slots, available, ElementOf(type), table);
    }
    // A one-slot generic reference names a whole page, whose kind follows from the type referred
    // to.
    if (code == typecode::kGenericRef && n == 1) {
        return CheckPageOfKind(slots[0], PageKindHeldBy(type.GetRefTypeCode()), table);
    }
    const int kind = PageKindHeldBy(code);
    if (kind != -1) {
        return CheckPageOfKind(slots[0], kind, table);
    }
    if (IsReferenceType(code)) {
        // The remaining references are a page number and a slot index, so a slot count other than
        // 2 is refused.
        return n == 2 && CheckSlotReference(slots[0], slots[1], table);
    }
    return true;
}

// Mirrors CheckLoadedVariable: the types excluded are those whose slot contents it examines. A new
// check there needs its type excluded here too, or loaded blocks would skip it.
bool IsAnyLoadedValueValid(const CObjType& type)
{
    const int code = type.GetCode();
    return code != typecode::kOptional && code != typecode::kGenericRef && PageKindHeldBy(code) == -1 &&
           !IsReferenceType(code);
}

bool CheckLoadedVariables(const memory::CFastMemory& block, const CDeclarations& declarations,
                          CPageTable& table)
{
    if (!RowFits(block, declarations)) {
        return false;
    }
    const auto* row = reinterpret_cast<const std::int32_t*>(block.GetData());
    const int slots = block.GetSize() / 4;
    for (int i = 0; i < declarations.GetCount(); ++i) {
        // What is left of the row shrinks with i: of 5 slots, the variable at i = 3 has 2.
        if (!CheckLoadedVariable(row + i, slots - i, *declarations.GetType(i), table)) {
            return false;
        }
    }
    return true;
}

}  // namespace ryn3vm
