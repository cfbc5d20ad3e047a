/*
 * Keeps a delegate as an ordered list of entries, each an object page, a function number and a
 * captured function page, and hands them out one by one while the delegate is called. Adding an
 * entry registers the delegate with the object's struct page and takes a reference on the captured
 * page; erasing undoes both. Releases can lead back into the same delegate, so the erasing methods
 * hold a reference on it and unlink entries before releasing what they held. Saving stores
 * functions by signature, and CheckLoaded tests the page numbers that Load read. WalkDelegates
 * finds the delegates inside a value through its structs and arrays.
 */
#include "vm/delegate_page.h"

#include <cstring>

#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/func_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/struct_page.h"

namespace ryn3vm {

namespace {

// Three 32-bit words: object page or -1, function number, captured page or -1. Entry 2 thus starts
// at byte 24.
constexpr int kEntryBytes = 12;

// Releasing a captured page can release the last other reference to the delegate;
// the delegate holds one on itself until the operation is over.
class KeepAlive {
public:
    // If AddRef fails, m_held is false and neither the destructor nor Drop releases a reference
    // that was not taken.
    KeepAlive(CPageTable& table, int page) : m_table(table), m_page(page), m_held(table.AddRef(page)) {}
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;
    ~KeepAlive()
    {
        if (m_held) {
            m_table.Release(m_page);
        }
    }
    // Gives the reference back now and answers the release.
    bool Drop()
    {
        const bool held = m_held;
        // Cleared before the release, so the destructor does not give the same reference back
        // twice.
        m_held = false;
        return held ? m_table.Release(m_page) : true;
    }

private:
    CPageTable& m_table;
    int m_page;
    bool m_held;
};

}  // namespace

void CDelegatePage::Register(int objectPage)
{
    CStructPage* object = m_table->GetStructPage(objectPage);
    // An entry of a plain function has no struct page, so there is nothing to register with.
    if (object != nullptr) {
        object->AddDelegate(m_number);
    }
}

void CDelegatePage::Unregister(int objectPage)
{
    CStructPage* object = m_table->GetStructPage(objectPage);
    if (object != nullptr) {
        object->RemoveDelegate(m_number);
    }
}

int CDelegatePage::FindEntry(int objectPage, int function)
{
    for (int i = 0; i < GetCount(); ++i) {
        // The captured page is not compared: the same nested function taken in two different
        // activations counts as the same entry, and the later one replaces the earlier.
        if (Entry(i)[0] == objectPage && Entry(i)[1] == function) {
            return i;
        }
    }
    return -1;
}

bool CDelegatePage::Add(int objectPage, int function)
{
    // Adding no function succeeds and changes nothing, so Set with function 0 simply empties the
    // delegate.
    if (function < 1) {
        return true;
    }
    int captured = -1;
    const CProgramImage* program = m_table->GetProgram();
    const FunctionDesc* desc = program != nullptr ? program->GetFunction(function) : nullptr;
    // A nested function keeps the page of the function running now, through which it can be called
    // later. Other functions keep -1.
    if (desc != nullptr && desc->nested && m_table->GetCallRunner() != nullptr) {
        captured = m_table->GetCallRunner()->GetCurrentLocalPage();
    }
    return AddEntry(objectPage, function, captured);
}

bool CDelegatePage::AddEntry(int objectPage, int function, int capturedPage)
{
    Register(objectPage);
    if (capturedPage != -1) {
        // Counted before Erase, because the entry being replaced may hold the same page; releasing
        // that one first could drop the page's last reference.
        m_table->AddRef(capturedPage);
    }
    // An entry with the same object and function is removed first, so adding it again moves it to
    // the end: A, B, C plus A becomes B, C, A.
    if (!Erase(objectPage, function)) {
        return false;
    }
    const int count = GetCount();
    if (!m_data.Resize((count + 1) * kEntryBytes)) {
        return false;
    }
    std::int32_t* entry = Entry(count);
    entry[0] = objectPage;
    entry[1] = function;
    entry[2] = capturedPage;
    return true;
}

bool CDelegatePage::Erase(int objectPage, int function)
{
    KeepAlive self(*m_table, m_number);
    return EraseAt(objectPage, function);
}

bool CDelegatePage::EraseAt(int objectPage, int function)
{
    const int i = FindEntry(objectPage, function);
    // Erasing an entry that is not there counts as success; AddEntry relies on this for a new
    // pair.
    if (i == -1) {
        return true;
    }
    // Keeps a running call on the same next entry. With the cursor at 2, erasing entry 0 shifts
    // the rest down and the cursor becomes 1; erasing entry 2 itself leaves the cursor on its
    // successor.
    if (i < m_cursor) {
        --m_cursor;
    }
    --m_end;
    // Read out now, since the memmove below overwrites this slot.
    const std::int32_t captured = Entry(i)[2];
    Unregister(objectPage);
    // Unlink the entry before the release, which may come back into this delegate.
    const int count = GetCount();
    // With 4 entries and i = 1, the 2 entries behind it move, 24 bytes. For the last entry the
    // length is 0.
    std::memmove(Entry(i), Entry(i + 1), static_cast<size_t>(count - 1 - i) * kEntryBytes);
    const bool resized = m_data.Resize((count - 1) * kEntryBytes);
    if (captured != -1) {
        m_table->Release(captured);
    }
    return resized;
}

bool CDelegatePage::Clear()
{
    KeepAlive self(*m_table, m_number);
    ClearEntries();
    // Drop comes last because it may release the delegate's last reference; no member may be
    // touched after it.
    return self.Drop();
}

bool CDelegatePage::ClearEntries()
{
    // Taken out first: the releases below may come back into this delegate.
    std::vector<std::int32_t> entries(static_cast<std::size_t>(GetCount()) * 3);
    if (!entries.empty()) {
        std::memcpy(entries.data(), GetSlots(), entries.size() * 4);
    }
    // List, cursor and end are cleared together before the first release, so a call that comes
    // back finds an empty delegate and not half of the old one.
    m_data.Resize(0);
    m_cursor = 0;
    m_end = 0;
    for (std::size_t i = 0; i < entries.size(); i += 3) {
        Unregister(entries[i]);
        if (entries[i + 2] != -1) {
            m_table->Release(entries[i + 2]);
        }
    }
    return true;
}

bool CDelegatePage::Set(int objectPage, int function)
{
    return Clear() && Add(objectPage, function);
}

bool CDelegatePage::Append(CDelegatePage& source)
{
    const int count = source.GetCount();
    if (count == 0) {
        return true;
    }
    // Copied out because `source` may be this same delegate, whose entries EraseEntriesOf is about
    // to remove.
    std::vector<std::int32_t> entries(static_cast<std::size_t>(count) * 3);
    std::memcpy(entries.data(), source.GetSlots(), entries.size() * 4);
    for (std::size_t i = 0; i < entries.size(); i += 3) {
        Register(entries[i]);
        if (entries[i + 2] != -1) {
            // The new entries take their references before the old duplicates give theirs up, so a
            // captured page held by both stays alive.
            m_table->AddRef(entries[i + 2]);
        }
    }
    if (!EraseEntriesOf(source)) {
        return false;
    }
    // Counted after the duplicates are gone. Appending A, D to A, B, C first leaves B, C, so `old`
    // is 2 and the result is B, C, A, D. Appending A, B to itself leaves 0 and writes A, B back.
    const int old = GetCount();
    if (!m_data.Resize((old + count) * kEntryBytes)) {
        return false;
    }
    std::memcpy(Entry(old), entries.data(), entries.size() * 4);
    return true;
}

bool CDelegatePage::EraseEntriesOf(CDelegatePage& source)
{
    KeepAlive self(*m_table, m_number);
    // Works from a copy, as `source` may be this delegate or may change through the releases in
    // the loop.
    std::vector<std::int32_t> entries(static_cast<std::size_t>(source.GetCount()) * 3);
    if (!entries.empty()) {
        std::memcpy(entries.data(), source.GetSlots(), entries.size() * 4);
    }
    for (std::size_t i = 0; i < entries.size(); i += 3) {
        if (!EraseAt(entries[i], entries[i + 1])) {
            return false;
        }
    }
    return true;
}

bool CDelegatePage::AddCopiesFor(int newObject, int oldObject)
{
    const int count = GetCount();
    // `count` is fixed at the start, so entries appended by the loop are not visited. The second
    // test is needed because AddEntry may erase an existing pair and shorten the list.
    for (int i = 0; i < count && i < GetCount(); ++i) {
        if (Entry(i)[0] == oldObject && !AddEntry(newObject, Entry(i)[1], Entry(i)[2])) {
            return false;
        }
    }
    return true;
}

bool CDelegatePage::EraseObject(int objectPage)
{
    KeepAlive self(*m_table, m_number);
    // Runs backwards, since an erase shifts just the entries behind it. The index is tested again
    // in the loop because a release inside EraseAt may have removed more entries.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (i < GetCount() && Entry(i)[0] == objectPage && !EraseAt(objectPage, Entry(i)[1])) {
            return false;
        }
    }
    return true;
}

bool CDelegatePage::NextCall(int& objectPage, int& function, int& capturedPage)
{
    const std::int32_t* entry = PeekNextCall();
    // When no entry is left, the three outputs keep the values the caller gave them.
    if (entry == nullptr) {
        return false;
    }
    objectPage = entry[0];
    function = entry[1];
    capturedPage = entry[2];
    SkipNextCall();
    return true;
}

int CDelegatePage::GetObject(int i)
{
    return i >= 0 && i < GetCount() ? Entry(i)[0] : -1;
}

int CDelegatePage::GetFunction(int i)
{
    return i >= 0 && i < GetCount() ? Entry(i)[1] : -1;
}

int CDelegatePage::GetCapturedPage(int i)
{
    return i >= 0 && i < GetCount() ? Entry(i)[2] : -1;
}

bool CDelegatePage::SetEntry(int i, int objectPage, int function, int capturedPage)
{
    if (i < 0 || i >= GetCount()) {
        return false;
    }
    // Overwrites the raw words: no registration is made or undone and no reference is counted, for
    // the old entry or the new one.
    std::int32_t* entry = Entry(i);
    entry[0] = objectPage;
    entry[1] = function;
    entry[2] = capturedPage;
    return true;
}

void CDelegatePage::GetNames(IString* names)
{
    if (names == nullptr) {
        return;
    }
    const CProgramImage* program = m_table->GetProgram();
    std::string text;
    for (int i = 0; i < GetCount(); ++i) {
        const FunctionDesc* desc = program != nullptr ? program->GetFunction(Entry(i)[1]) : nullptr;
        // Entries whose function is unknown are left out together with their separator, so two
        // known names around one still read "a, b".
        if (desc == nullptr) {
            continue;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += desc->name;
    }
    names->SetText(text.c_str());
}

bool CDelegatePage::Finalize()
{
    Clear();
    return true;
}

bool CDelegatePage::Save(memory::CFastMemory& stream)
{
    if (!SaveHeader(stream) || !stream.WriteInt(m_cursor) || !stream.WriteInt(m_end) ||
        !stream.WriteInt(GetCount())) {
        return false;
    }
    const CProgramImage* program = m_table->GetProgram();
    for (int i = 0; i < GetCount(); ++i) {
        const FunctionDesc* desc = program != nullptr ? program->GetFunction(Entry(i)[1]) : nullptr;
        // The signature stands for the function number, so the saved entry does not depend on how
        // the loading program numbers its functions. An unknown function is written as an empty
        // string, a lone NUL.
        const std::string signature = desc != nullptr ? desc->signature : std::string();
        if (!stream.WriteInt(Entry(i)[0]) ||
            !stream.WriteBytes(signature.c_str(), static_cast<std::int32_t>(signature.size() + 1)) ||
            !stream.WriteInt(Entry(i)[2])) {
            return false;
        }
    }
    return true;
}

bool CDelegatePage::Load(memory::CFastMemory& stream)
{
    std::int32_t count = 0;
    if (!LoadRefCount(stream) || !stream.ReadInt(m_cursor) || !stream.ReadInt(m_end) ||
        !stream.ReadInt(count)) {
        return false;
    }
    // Each entry takes at least two words and a NUL.
    if (count < 0 || count > (stream.GetSize() - stream.GetPosition()) / 9 ||
        !m_data.Resize(count * kEntryBytes)) {
        return false;
    }
    const CProgramImage* program = m_table->GetProgram();
    for (int i = 0; i < count; ++i) {
        std::string signature;
        std::int32_t* entry = Entry(i);
        if (!stream.ReadInt(entry[0]) || !stream.ReadString(signature) || !stream.ReadInt(entry[2])) {
            return false;
        }
        const int function =
            signature.empty() || program == nullptr ? -1 : program->FindFunctionBySignature(signature);
        // A function not found becomes 0, which CallDelegate passes over, so the entry stays in
        // its place without being run.
        entry[1] = function < 0 ? 0 : function;
    }
    return true;
}

void CDelegatePage::Reset()
{
    CPage::Reset();
    m_number = -1;
    m_cursor = 0;
    m_end = 0;
}

// Looks up other pages through the table, so those must be loaded before it is called. -1 is
// accepted for a missing object or captured page.
bool CDelegatePage::CheckLoaded(CPageTable& table)
{
    if (m_cursor < 0 || m_end < 0 || m_end > GetCount()) {
        return false;
    }
    for (int i = 0; i < GetCount(); ++i) {
        const std::int32_t* entry = Entry(i);
        if (entry[0] != -1 && table.GetStructPage(entry[0]) == nullptr) {
            return false;
        }
        if (entry[2] != -1 && table.GetFuncPage(entry[2]) == nullptr) {
            return false;
        }
    }
    return true;
}

// Stops with false at the first page that cannot be found or the first visit that answers false;
// delegates visited before that stay visited.
bool WalkDelegates(int typeCode, int page, CPageTable& table,
                   const std::function<bool(CDelegatePage&)>& visit)
{
    switch (typeCode) {
        case typecode::kStruct: {
            if (page == -1) {
                return true;
            }
            CStructPage* object = table.GetStructPage(page);
            if (object == nullptr) {
                return false;
            }
            const CDeclarations members = object->Declarations();
            for (int i = 0; i < object->GetSlotCount(); ++i) {
                const CObjType* type = members.GetType(i);
                // A slot without a declared type is passed as -1, which ends in the default case
                // and counts as holding no delegate.
                if (!WalkDelegates(type != nullptr ? type->GetCode() : -1, object->GetSlots()[i], table,
                                   visit)) {
                    return false;
                }
            }
            return true;
        }
        case typecode::kDelegate: {
            // A member not made yet holds no delegate to visit.
            if (page == -1) {
                return true;
            }
            CDelegatePage* delegate = table.GetDelegatePage(page);
            return delegate != nullptr && visit(*delegate);
        }
        case typecode::kArray: {
            if (page == -1) {
                return true;
            }
            CArrayPage* array = table.GetArrayPage(page);
            if (array == nullptr) {
                return false;
            }
            // The base type decides, so an array of structs is not searched even if the structs
            // have delegate members.
            if (!array->IsAllocated() ||
                array->GetElementTypeRef().GetBaseTypeCode() != typecode::kDelegate) {
                return true;
            }
            // The direct element type, not the base type: for a two-dimensional array of delegates
            // this is the array code, and the recursion takes one dimension at a time.
            const int code = array->GetElementTypeRef().GetCode();
            for (int i = 0; i < array->GetCount(); ++i) {
                const std::int32_t* element = array->GetElementPointer(i);
                if (element == nullptr || !WalkDelegates(code, element[0], table, visit)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return true;
    }
}

}  // namespace ryn3vm
