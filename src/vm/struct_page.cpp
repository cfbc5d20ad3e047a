/*
 * Keeps the members of one script object in 4-byte slots typed by its descriptor, along with the
 * numbers of the delegate pages that name the object. The typed accessors share one checked slot
 * lookup; string, struct and array slots hold page numbers, which the page table resolves.
 * Delegates hold entries for the object too, so destruction and assignment have to take it out of
 * them. A descriptor must be attached before the page is saved, assigned or finalized; loading
 * finds it again by name in the program.
 */
#include "vm/struct_page.h"

#include <algorithm>
#include <set>

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/delegate_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/string_page.h"

namespace ryn3vm {

namespace {

// A separate copy without repeats: {7, 7, 9} visits delegates 7 and 9 once each, and the loops
// stay valid even if m_delegates changes while a delegate is edited.
std::set<std::int32_t> Distinct(const std::vector<std::int32_t>& numbers)
{
    return std::set<std::int32_t>(numbers.begin(), numbers.end());
}

}  // namespace

CDeclarations CStructPage::Declarations() const
{
    return m_desc != nullptr ? CDeclarations(&m_desc->members) : CDeclarations();
}

const CObjType* CStructPage::GetVarType(int index)
{
    return Declarations().GetType(index);
}

void CStructPage::RemoveDelegate(int delegatePage)
{
    // The search runs backwards, and a reverse iterator's base() lies one past its element, hence
    // the step before converting. Removing 5 from {5, 7, 5} erases index 2 and leaves {5, 7}.
    const auto last = std::find(m_delegates.rbegin(), m_delegates.rend(), delegatePage);
    if (last != m_delegates.rend()) {
        m_delegates.erase(std::next(last).base());
    }
}

// Numbers that no longer lead to a delegate page are skipped. The first delegate that fails ends
// the walk, with the remaining ones unvisited.
bool CStructPage::RemoveFromDelegates()
{
    for (const std::int32_t number : Distinct(m_delegates)) {
        CDelegatePage* delegate = m_table->GetDelegatePage(number);
        if (delegate != nullptr && !delegate->EraseObject(m_number)) {
            return false;
        }
    }
    return true;
}

// Fails without a descriptor, since neither the destructor nor the member types are known then. A
// destructor number of -1 means the struct has none.
bool CStructPage::Finalize()
{
    if (m_desc == nullptr) {
        return false;
    }
    if (m_desc->destructor != -1) {
        IVMCallRunner* runner = m_table->GetCallRunner();
        if (runner == nullptr) {
            return false;
        }
        std::vector<ScriptValue> noArguments;
        // A result of type kNone marks a call that did not succeed; the members are then left
        // unreleased.
        if (runner->RunMethod(m_desc->destructor, m_number, noArguments).GetType() == typecode::kNone) {
            return false;
        }
    }
    // Comes after the destructor, which runs on this object and may still read its members.
    if (!ReleaseVariables(m_data, Declarations(), *m_table)) {
        return false;
    }
    return RemoveFromDelegates();
}

// The order is header, delegate count, delegate numbers, struct name, member block. Load reads the
// same order, so the two must change together.
bool CStructPage::Save(memory::CFastMemory& stream)
{
    if (m_desc == nullptr || !SaveHeader(stream) ||
        !stream.WriteInt(static_cast<std::int32_t>(m_delegates.size()))) {
        return false;
    }
    for (const std::int32_t number : m_delegates) {
        if (!stream.WriteInt(number)) {
            return false;
        }
    }
    // The extra byte is the name's terminating NUL.
    return stream.WriteBytes(m_desc->name.c_str(), static_cast<std::int32_t>(m_desc->name.size() + 1)) &&
           SaveBlock(stream);
}

bool CStructPage::Load(memory::CFastMemory& stream)
{
    std::int32_t count = 0;
    // The count is checked against the bytes left before the list is sized: with 10 bytes
    // remaining, at most 2 numbers are accepted. A damaged count thus cannot ask for a huge
    // allocation.
    if (!LoadRefCount(stream) || !stream.ReadInt(count) || count < 0 ||
        count > (stream.GetSize() - stream.GetPosition()) / 4) {
        return false;
    }
    m_delegates.resize(static_cast<std::size_t>(count));
    for (std::int32_t& number : m_delegates) {
        if (!stream.ReadInt(number)) {
            return false;
        }
    }
    std::string name;
    if (!stream.ReadString(name)) {
        return false;
    }
    // Only the name is stored, so the descriptor comes from the program loaded now; a struct that
    // this program lacks fails the load.
    const CProgramImage* program = m_table->GetProgram();
    m_desc = program != nullptr ? program->FindStruct(name) : nullptr;
    return m_desc != nullptr && LoadBlock(stream);
}

// The table pointer stays, but the page needs a new number and descriptor before it can serve
// another object.
void CStructPage::Reset()
{
    CPage::Reset();
    m_number = -1;
    m_delegates.clear();
    m_desc = nullptr;
    // Struct objects vary in size; their block is not worth keeping.
    m_data = memory::CFastMemory();
}

// Checks what Load takes on trust: that each listed number is a delegate page in the table, and
// that the block has one slot per member, so 3 members need exactly 12 bytes.
bool CStructPage::CheckLoaded(CPageTable& table)
{
    for (const std::int32_t number : m_delegates) {
        if (table.GetDelegatePage(number) == nullptr) {
            return false;
        }
    }
    return m_data.GetSize() == 4 * Declarations().GetCount() &&
           CheckLoadedVariables(m_data, Declarations(), table);
}

bool CStructPage::CheckIndex(int index) const
{
    if (index < 0 || index >= Declarations().GetCount()) {
        return usernotice::Error("データ範囲外のアクセス【 CStructPage 】"_sj);
    }
    return true;
}

// A bad index shows a message through CheckIndex, while a member of another type gives null
// silently. The slot count is tested as well because the block can be shorter than the
// declarations.
std::int32_t* CStructPage::TypedSlot(int index, std::initializer_list<int> codes)
{
    if (!CheckIndex(index) || index >= GetSlotCount()) {
        return nullptr;
    }
    const int code = Declarations().GetType(index)->GetCode();
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
        return nullptr;
    }
    return GetSlots() + index;
}

// A struct without slots answers null.
std::int32_t* CStructPage::GetData()
{
    return m_data.GetSize() == 0 ? nullptr : GetSlots();
}

bool CStructPage::Assign(IVMStruct* source)
{
    if (source == nullptr || m_desc == nullptr || source->GetCount() != GetCount()) {
        return false;
    }
    auto* from = static_cast<CStructPage*>(source);
    // Must precede the removal below, or assigning an object to itself would drop its own delegate
    // entries.
    if (from == this) {
        return true;
    }
    // The old entries go first; the ones matching the source are added once the members are
    // copied.
    if (!RemoveFromDelegates()) {
        return false;
    }
    const CDeclarations members = Declarations();
    if (!RowFits(m_data, members)) {
        return false;
    }
    for (int i = 0; i < members.GetCount(); ++i) {
        if (!CopyVariable(GetSlots() + i, from->GetSlots() + i, *members.GetType(i), *m_table)) {
            return false;
        }
    }
    return source->CopyDelegateRegistrations(m_number);
}

// Makes the copy take this object's place in its own delegates. Say object 10 is copied to 20:
// delegates naming 10 also get entries for 20, then delegates held by 20 lose 10, and finally
// those held by 10 lose 20. Each object's own delegates then name that object and not its twin.
bool CStructPage::CopyDelegateRegistrations(int copyPage)
{
    for (const std::int32_t number : Distinct(m_delegates)) {
        CDelegatePage* delegate = m_table->GetDelegatePage(number);
        if (delegate != nullptr && !delegate->AddCopiesFor(copyPage, m_number)) {
            return false;
        }
    }
    const int self = m_number;
    const bool moved = WalkDelegates(typecode::kStruct, copyPage, *m_table, [&](CDelegatePage& delegate) {
        return delegate.AddCopiesFor(copyPage, self) && delegate.EraseObject(self);
    });
    if (!moved) {
        return false;
    }
    return WalkDelegates(typecode::kStruct, self, *m_table,
                         [&](CDelegatePage& delegate) { return delegate.EraseObject(copyPage); });
}

const char* CStructPage::GetName()
{
    return m_desc != nullptr ? m_desc->name.c_str() : nullptr;
}

// Answers -1 after the message when the index is out of range.
int CStructPage::GetType(int index)
{
    if (!CheckIndex(index)) {
        return -1;
    }
    return Declarations().GetType(index)->GetCode();
}

// Int, bool and enum members share the same slot form, so one pointer type serves all three.
std::int32_t* CStructPage::GetIntPointer(int index)
{
    return TypedSlot(index, {typecode::kInt, typecode::kBool, typecode::kEnum});
}

// The slot holds the float's bits, not a converted integer, so writing through the pointer changes
// the member itself.
float* CStructPage::GetFloatPointer(int index)
{
    return reinterpret_cast<float*>(TypedSlot(index, {typecode::kFloat}));
}

IString* CStructPage::GetString(int index)
{
    std::int32_t* slot = TypedSlot(index, {typecode::kString});
    return slot != nullptr ? m_table->GetStringPage(*slot) : nullptr;
}

IVMStruct* CStructPage::GetStruct(int index)
{
    std::int32_t* slot = TypedSlot(index, {typecode::kStruct});
    return slot != nullptr ? m_table->GetStructPage(*slot) : nullptr;
}

IVMArray* CStructPage::GetArray(int index)
{
    std::int32_t* slot = TypedSlot(index, {typecode::kArray});
    return slot != nullptr ? m_table->GetArrayPage(*slot) : nullptr;
}

// The value is stored as given: 5 put into a bool member stays 5.
bool CStructPage::SetInt(int index, std::int32_t value)
{
    std::int32_t* slot = TypedSlot(index, {typecode::kInt, typecode::kBool, typecode::kEnum});
    if (slot == nullptr) {
        return false;
    }
    *slot = value;
    return true;
}

bool CStructPage::SetFloat(int index, float value)
{
    float* slot = GetFloatPointer(index);
    if (slot == nullptr) {
        return false;
    }
    *slot = value;
    return true;
}

// Writes into the string page the slot already names; the slot's number does not change. True
// means that a page was found, as SetText gives no result.
bool CStructPage::SetString(int index, const char* text)
{
    IString* page = GetString(index);
    if (page == nullptr) {
        return false;
    }
    page->SetText(text);
    return true;
}

}  // namespace ryn3vm
