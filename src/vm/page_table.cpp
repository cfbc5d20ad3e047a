/*
 * Keeps the heap's pages in numbered slots, where a page's number is its slot index. A create call
 * takes a page object from the recycle stack of its kind or makes a new one, sets it up and stores
 * it under a number from the free list or a new slot at the end. The last release finalises the
 * page, resets it and recycles it, with a limit on how deep such releases nest. Save and Load go
 * through the slots in order, so page numbers held inside other pages stay valid across a saved
 * heap.
 */
#include "vm/page_table.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/delegate_page.h"
#include "vm/func_page.h"
#include "vm/global_page.h"
#include "vm/obj_type.h"
#include "vm/program_image.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace ryn3vm {

namespace detail {

CPageTable* g_currentPageTable = nullptr;

}  // namespace detail

void SetCurrentPageTable(CPageTable* table)
{
    detail::g_currentPageTable = table;
}

CPageTable::CPageTable(const CProgramImage* program, IVMCallRunner* runner)
    : m_program(program), m_runner(runner)
{
}

CPageTable::~CPageTable()
{
    Clear();
}

std::unique_ptr<CPage> CPageTable::MakePage(int kind)
{
    switch (kind) {
        case pagekind::kGlobal:
            return std::make_unique<CGlobalPage>(this);
        case pagekind::kFunction:
            return std::make_unique<CFuncPage>(this);
        case pagekind::kString:
            return std::make_unique<CStringPage>();
        case pagekind::kArray:
            return std::make_unique<CArrayPage>(this);
        case pagekind::kStruct:
            return std::make_unique<CStructPage>(this);
        case pagekind::kDelegate:
            return std::make_unique<CDelegatePage>(this);
        default:
            return nullptr;
    }
}

// Doubles the capacity, starting from 64, and returns false with the old block untouched when it
// cannot. The product is computed in 64 bits, since doubling 1073741824 gives 2147483648, one past
// the int range.
bool CNumberStack::Grow()
{
    const std::int64_t capacity = std::max<std::int64_t>(64, std::int64_t{m_capacity} * 2);
    if (capacity > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    // The nothrow form turns a failed allocation into a false return instead of an exception.
    std::unique_ptr<std::int32_t[]> data(new (std::nothrow) std::int32_t[static_cast<std::size_t>(capacity)]);
    if (data == nullptr) {
        return false;
    }
    std::copy_n(m_data.get(), m_size, data.get());
    m_data = std::move(data);
    m_capacity = static_cast<std::int32_t>(capacity);
    return true;
}

void CPageStack::Grow()
{
    m_entries.resize(std::max<std::size_t>(16, m_entries.size() * 2));
}

// The kind indexes m_recycled unchecked, so it must be one of the pagekind values; LoadSlots tests
// a kind read from a stream before it calls this.
std::unique_ptr<CPage> CPageTable::TakePage(int kind)
{
    CPageStack& stack = m_recycled[kind];
    if (stack.IsEmpty()) {
        return MakePage(kind);
    }
    return stack.Pop();
}

// Returns a number whose slot is empty; the caller has to put a page there. Free numbers are
// reused last in, first out: with 3 and then 7 pushed, 7 is handed out first. With none left the
// table grows by one slot, which can move m_slots, so references to its elements must not be kept
// across this call.
int CPageTable::NewPageNumber()
{
    while (m_freeNumbers.GetSize() > 0) {
        const int n = m_freeNumbers.GetData()[m_freeNumbers.GetSize() - 1];
        m_freeNumbers.Pop();
        // A listed number whose slot is occupied is reported and dropped, and the search goes on,
        // so a live page is not overwritten.
        if (IsEmptySlot(n)) {
            return n;
        }
        usernotice::Error("ページNULLチェックエラー"_sj);
    }
    m_slots.emplace_back();
    return GetSlotCount() - 1;
}

int CPageTable::CreateGlobalPage()
{
    const int n = NewPageNumber();
    // Save writes this number in the header, and LoadSlots uses it to tell where the global page
    // has to be.
    m_globalPage = n;
    m_slots[n] = TakePage(pagekind::kGlobal);
    return n;
}

// The page is initialised before a number is taken, so a failed Init uses up no slot.
int CPageTable::CreateFuncPage(const FunctionDesc* function)
{
    std::unique_ptr<CPage> page = TakePage(pagekind::kFunction);
    if (!static_cast<CFuncPage*>(page.get())->Init(function)) {
        return -1;
    }
    const int n = NewPageNumber();
    m_slots[n] = std::move(page);
    return n;
}

int CPageTable::CreateFuncPageFromScratch(const FunctionDesc* function, const std::int32_t* init, int count)
{
    std::unique_ptr<CPage> page = TakePage(pagekind::kFunction);
    if (!static_cast<CFuncPage*>(page.get())->InitFrom(function, init, count)) {
        // The page may be partly filled by now, so it is reset before it goes back for reuse.
        page->Reset();
        m_recycled[pagekind::kFunction].PushFrom(page);
        return -1;
    }
    const int n = NewPageNumber();
    m_slots[n] = std::move(page);
    return n;
}

int CPageTable::CreateStringPage()
{
    return CreateStringPage(std::string_view());
}

int CPageTable::CreateStringPageFromScratch(std::string_view text)
{
    // The page takes its length as an int, so a longer text is refused before the cast below could
    // change its size.
    if (text.size() >= static_cast<std::size_t>(INT32_MAX)) {
        return -1;
    }
    std::unique_ptr<CPage> page = TakePage(pagekind::kString);
    if (!static_cast<CStringPage*>(page.get())->TrySetText(text.data(), static_cast<int>(text.size()))) {
        m_recycled[pagekind::kString].PushFrom(page);
        return -1;
    }
    const int n = NewPageNumber();
    m_slots[n] = std::move(page);
    return n;
}

// The number is taken first here, because the page has to be told its own number. The new array
// has its element type but no elements yet.
int CPageTable::CreateArrayPage(const CObjType& elementType)
{
    const int n = NewPageNumber();
    std::unique_ptr<CPage> page = TakePage(pagekind::kArray);
    auto* array = static_cast<CArrayPage*>(page.get());
    array->SetOwnNumber(n);
    array->SetElementType(elementType);
    m_slots[n] = std::move(page);
    return n;
}

// Makes the page and sets up its variables without running a constructor; CreateStructPage does
// that or fills in the members. An unknown struct index, or a table without a program, gives -1
// before any number is taken.
int CPageTable::NewStructPage(int structIndex)
{
    const StructDesc* desc = m_program != nullptr ? m_program->GetStruct(structIndex) : nullptr;
    if (desc == nullptr) {
        return -1;
    }
    const int n = NewPageNumber();
    std::unique_ptr<CPage> page = TakePage(pagekind::kStruct);
    auto* object = static_cast<CStructPage*>(page.get());
    object->SetOwnNumber(n);
    object->Attach(desc);
    m_slots[n] = std::move(page);
    return InitVariables(object->GetBlock(), object->Declarations(), *this) ? n : -1;
}

// With runConstructor set, a struct that has a constructor is left to it entirely. In the other
// cases the members are initialised here one by one, which is also the way CopyPage gets a target
// to assign to.
int CPageTable::CreateStructPage(int structIndex, bool runConstructor)
{
    const StructDesc* desc = m_program != nullptr ? m_program->GetStruct(structIndex) : nullptr;
    if (desc == nullptr) {
        return -1;
    }
    const int n = NewStructPage(structIndex);
    if (n < 0) {
        return -1;
    }
    if (runConstructor && desc->constructor != -1) {
        if (m_runner == nullptr) {
            return -1;
        }
        std::vector<ScriptValue> noArguments;
        // A result of type kNone means that the constructor call failed; the new page's number is
        // then not returned.
        return m_runner->RunMethod(desc->constructor, n, noArguments).GetType() == typecode::kNone ? -1 : n;
    }
    CStructPage* object = GetStructPage(n);
    const CDeclarations members = object->Declarations();
    // Members are declared but the block has no slots, so the loop below would have nothing to
    // write to.
    if (object->GetSlotCount() == 0 && members.GetCount() > 0) {
        return -1;
    }
    for (int i = 0; i < members.GetCount(); ++i) {
        // A nested struct member's creation can move this block; the slot is found afresh.
        object = GetStructPage(n);
        if (object == nullptr || !InitVariable(object->GetSlots() + i, *members.GetType(i), *this, false)) {
            return -1;
        }
    }
    return n;
}

int CPageTable::CreateDelegatePage()
{
    const int n = NewPageNumber();
    std::unique_ptr<CPage> page = TakePage(pagekind::kDelegate);
    page->SetOwnNumber(n);
    m_slots[n] = std::move(page);
    return n;
}

// Makes a new page with the contents of page n and returns its number, or -1 on failure. Global
// and function pages are not copied and give -1, as does an empty slot.
int CPageTable::CopyPage(int n)
{
    CPage* page = GetPage(n);
    if (page == nullptr) {
        return -1;
    }
    switch (page->GetKind()) {
        case pagekind::kString: {
            auto* source = static_cast<CStringPage*>(page);
            return CreateStringPage(
                std::string_view(source->GetText(), static_cast<std::size_t>(source->GetLength())));
        }
        case pagekind::kArray: {
            auto* source = static_cast<CArrayPage*>(page);
            const int copy = CreateArrayPage(source->GetElementTypeRef());
            if (copy < 0) {
                return -1;
            }
            // An array that was never allocated is copied as an unallocated one, keeping just the
            // element type.
            if (source->IsAllocated() && !GetArrayPage(copy)->CopyFrom(*GetArrayPage(n))) {
                return -1;
            }
            return copy;
        }
        case pagekind::kStruct: {
            auto* source = static_cast<CStructPage*>(page);
            if (source->GetDesc() == nullptr || m_program == nullptr) {
                return -1;
            }
            // The page holds its descriptor and not its struct number, so the number is looked up
            // by name. No constructor runs, since Assign then brings in the members' values.
            const int copy = CreateStructPage(m_program->FindStructNumber(source->GetDesc()->name), false);
            if (copy < 0) {
                return -1;
            }
            return GetStructPage(copy)->Assign(GetStructPage(n)) ? copy : -1;
        }
        case pagekind::kDelegate: {
            const int copy = CreateDelegatePage();
            if (copy < 0 || !GetDelegatePage(copy)->Clear() ||
                !GetDelegatePage(copy)->Append(*GetDelegatePage(n))) {
                return -1;
            }
            return copy;
        }
        default:
            return -1;
    }
}

namespace {

// Each nesting level is a few native frames, more when a destructor runs the program.
constexpr int kMaxReleaseDepth = 128;

}  // namespace

// Deletes a page at its last release, or queues it when releases are nested too deep; false means
// the page is already being finalised. Finalising a page can release others and so come back here,
// which on a long chain would exhaust the native stack. In a chain of 200 pages each held by the
// one before, 128 are deleted nested, the 129th is queued, and the remaining 72 go once the first
// 128 have unwound.
bool CPageTable::ReleaseLast(int n, CPage* page)
{
    // A page whose counts were broken could be released again by its own
    // finalisation; it is deleted once.
    if (page->IsFinalizing()) {
        return false;
    }
    // Set before the depth test, so a page waiting in the queue is also refused a second time.
    page->SetFinalizing(true);
    if (m_releaseDepth >= kMaxReleaseDepth) {
        m_pendingDeletes.push_back(n);
        return true;
    }
    ++m_releaseDepth;
    Delete(n, page);
    --m_releaseDepth;
    // Just the outermost release empties the queue. Pages queued while it does so are picked up by
    // the same loop.
    if (m_releaseDepth == 0) {
        while (!m_pendingDeletes.empty()) {
            const std::int32_t pending = m_pendingDeletes.back();
            m_pendingDeletes.pop_back();
            CPage* waiting = GetPage(pending);
            // Taken up again while it waited: the release it waited for is only a decrement.
            if (waiting->GetRefCount() != 1) {
                // A page taken up once while it waited has a count of 2, which drops to 1 here.
                // Clearing the flag lets its next last release delete it.
                waiting->SetRefCount(waiting->GetRefCount() - 1);
                waiting->SetFinalizing(false);
                continue;
            }
            // The depth is raised again so that releases made inside this Delete do not start a
            // second loop over the queue.
            ++m_releaseDepth;
            Delete(pending, waiting);
            --m_releaseDepth;
        }
    }
    return true;
}

// The order matters: Finalize releases what the page holds and needs the data that Reset empties,
// and the slot must keep the page until both are done. Both counters also rise in Clear, so a
// value noted earlier that still matches means no page of that kind has been deleted since.
void CPageTable::Delete(int n, CPage* page)
{
    if (page->GetKind() == pagekind::kDelegate) {
        ++m_delegateDeletions;
    } else if (page->GetKind() == pagekind::kFunction) {
        ++m_funcPageDeletions;
    }
    page->Finalize();
    m_slots[n]->Reset();
    Recycle(n);
}

int CPageTable::GetRefCount(int n) const
{
    const CPage* page = GetPage(n);
    return page != nullptr ? page->GetRefCount() : 0;
}

bool CPageTable::Exists(int n) const
{
    return GetPage(n) != nullptr;
}

namespace {

// The kind test is what makes the static_cast valid. The typed getters below therefore give null
// both for an empty slot and for a page of another kind.
template <typename T>
T* OfKind(CPage* page, int kind)
{
    return page != nullptr && page->GetKind() == kind ? static_cast<T*>(page) : nullptr;
}

}  // namespace

CGlobalPage* CPageTable::GetGlobalPage(int n) const
{
    return OfKind<CGlobalPage>(GetPage(n), pagekind::kGlobal);
}

CArrayPage* CPageTable::GetArrayPage(int n) const
{
    return OfKind<CArrayPage>(GetPage(n), pagekind::kArray);
}

CStructPage* CPageTable::GetStructPage(int n) const
{
    return OfKind<CStructPage>(GetPage(n), pagekind::kStruct);
}

CDelegatePage* CPageTable::GetDelegatePage(int n) const
{
    return OfKind<CDelegatePage>(GetPage(n), pagekind::kDelegate);
}

bool CPageTable::IsVarListPage(int n) const
{
    return GetVarListPage(n) != nullptr;
}

bool CPageTable::IsArrayPage(int n) const
{
    return GetArrayPage(n) != nullptr;
}

// On failure `value` is left as it was.
bool CPageTable::GetSlot(int n, int index, std::int32_t& value) const
{
    const std::int32_t* slot = FindSlot(n, index);
    if (slot == nullptr) {
        return false;
    }
    value = *slot;
    return true;
}

bool CPageTable::SetSlot(int n, int index, std::int32_t value)
{
    std::int32_t* slot = FindSlot(n, index);
    if (slot == nullptr) {
        return false;
    }
    *slot = value;
    return true;
}

// Counts declared variables for global, function and struct pages, but current elements for an
// array. String and delegate pages give -1, the same as a missing page, while a function page
// without a function gives 0.
int CPageTable::GetVarCount(int n) const
{
    CPage* page = GetPage(n);
    if (page == nullptr) {
        return -1;
    }
    switch (page->GetKind()) {
        case pagekind::kGlobal:
            return static_cast<CGlobalPage*>(page)->GetDeclarations().GetCount();
        case pagekind::kFunction: {
            const FunctionDesc* function = static_cast<CFuncPage*>(page)->GetFunction();
            return function != nullptr ? static_cast<int>(function->variables.size()) : 0;
        }
        case pagekind::kArray:
            return static_cast<CArrayPage*>(page)->GetCount();
        case pagekind::kStruct:
            return static_cast<CStructPage*>(page)->Declarations().GetCount();
        default:
            return -1;
    }
}

// Counts occupied slots, so the result can be lower than GetSlotCount when numbers are free.
int CPageTable::GetPageCount() const
{
    int count = 0;
    for (const auto& page : m_slots) {
        count += page ? 1 : 0;
    }
    return count;
}

int CPageTable::GetTotalBytes() const
{
    // Summed wide and held at the int range: a heap past 2 GiB would otherwise wrap.
    std::int64_t total = 0;
    for (const auto& page : m_slots) {
        total += page ? page->GetByteSize() : 0;
    }
    return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

// Writes the global page's number, the slot count and then one record per slot. An empty slot is
// written as the single word -1, which keeps the later pages at their numbers: slots of page,
// empty, page give a record, -1 and a record.
bool CPageTable::Save(memory::CFastMemory& stream)
{
    if (!stream.WriteInt(m_globalPage) || !stream.WriteInt(GetSlotCount())) {
        return false;
    }
    for (const auto& page : m_slots) {
        if (!(page ? page->Save(stream) : stream.WriteInt(-1))) {
            return false;
        }
    }
    return true;
}

// Replaces the whole heap with the one in the stream. The new global page number is read before
// Clear, which leaves m_globalPage alone, and LoadSlots compares against it.
bool CPageTable::Load(memory::CFastMemory& stream)
{
    if (!stream.ReadInt(m_globalPage)) {
        return false;
    }
    Clear();
    std::int32_t count = 0;
    // Each slot takes at least its kind word.
    bool loaded = stream.ReadInt(count) && count <= (stream.GetSize() - stream.GetPosition()) / 4;
    // A heap without slots is accepted only if its header names no global page. A negative count
    // passes the size test above and ends up here too.
    if (loaded && count < 1) {
        loaded = m_globalPage == -1;
    } else if (loaded) {
        // The check runs after all slots are filled, since a page may name another with a higher
        // number.
        loaded = LoadSlots(stream, count) && CheckLoaded();
    }
    // A heap that failed half way may name pages it does not hold; nothing of it is kept.
    if (!loaded) {
        Clear();
        m_globalPage = -1;
    }
    return loaded;
}

// Expects m_slots to be empty: one element is appended per round, so the page read in round i gets
// number i.
bool CPageTable::LoadSlots(memory::CFastMemory& stream, int count)
{
    for (int i = 0; i < count; ++i) {
        std::int32_t kind = 0;
        if (!stream.ReadInt(kind)) {
            return false;
        }
        if (kind == -1) {
            m_slots.emplace_back();
            m_freeNumbers.Push(i);
            continue;
        }
        // The table has one global page, and it is the one the header names.
        if (kind < 0 || kind >= pagekind::kCount || (kind == pagekind::kGlobal) != (i == m_globalPage)) {
            return false;
        }
        std::unique_ptr<CPage> page = TakePage(kind);
        // The number is set before Load, so the page already knows it while reading its record.
        page->SetOwnNumber(i);
        if (!page->Load(stream)) {
            return false;
        }
        m_slots.push_back(std::move(page));
    }
    return true;
}

bool CPageTable::CheckLoaded()
{
    if (m_globalPage != -1) {
        CGlobalPage* global = GetGlobalPage(m_globalPage);
        if (global == nullptr || m_program == nullptr) {
            return false;
        }
        // Declarations come from the program and not from the stream. They are attached before the
        // loop below, which checks the global page as well.
        global->AttachDeclarations(CDeclarations(&m_program->GetGlobals()));
    }
    for (const auto& page : m_slots) {
        if (page && !page->CheckLoaded(*this)) {
            return false;
        }
    }
    return true;
}

// Finds the gaps by walking all slots. They are pushed in ascending order, so NewPageNumber hands
// out the highest gap first.
void CPageTable::RebuildFreeList()
{
    m_freeNumbers.Clear();
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (!m_slots[i]) {
            m_freeNumbers.Push(i);
        }
    }
}

// Drops the pages without calling Finalize, so they do not release each other one by one. The
// counters rise once for the whole heap, which is enough to show that earlier pages are gone.
void CPageTable::Clear()
{
    ++m_delegateDeletions;
    ++m_funcPageDeletions;
    m_pendingDeletes.clear();
    m_slots.clear();
    for (auto& stack : m_recycled) {
        stack.Clear();
    }
    m_freeNumbers.Clear();
}

}  // namespace ryn3vm
