// The machine's heap of numbered, reference-counted pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "vm/func_page.h"
#include "vm/page.h"
#include "vm/string_page.h"

namespace ryn3vm {

class CArrayPage;
class CDelegatePage;
class CFuncPage;
class CGlobalPage;
class CObjType;
class CProgramImage;
class CStringPage;
class CStructPage;
class IVMCallRunner;
struct FunctionDesc;

// The numbers of deleted pages, the next one to hand out on top. Everything but
// growth is inline: the machine takes and gives back a number on most calls.
class CNumberStack {
public:
    CNumberStack() = default;
    CNumberStack(const CNumberStack&) = delete;
    CNumberStack& operator=(const CNumberStack&) = delete;

    std::int32_t GetSize() const { return m_size; }
    const std::int32_t* GetData() const { return m_data.get(); }
    // Counts every change: a number taken or given back, or the stack cleared.
    std::uint64_t GetChanges() const { return m_changes; }
    // The caller checks that the stack is not empty.
    void Pop()
    {
        --m_size;
        ++m_changes;
    }
    // Dropped when the heap refuses to grow the stack: the number is then never reused.
    void Push(std::int32_t n)
    {
        ++m_changes;
        if (m_size == m_capacity && !Grow()) {
            return;
        }
        m_data[static_cast<std::size_t>(m_size++)] = n;
    }
    void Clear()
    {
        m_size = 0;
        ++m_changes;
    }

private:
    bool Grow();

    std::unique_ptr<std::int32_t[]> m_data;
    std::int32_t m_size = 0;
    std::int32_t m_capacity = 0;
    std::uint64_t m_changes = 0;
};

// Page objects of one kind waiting to be handed out again, the most recent on top.
// The entries above the top are kept, empty, so that taking and giving back a page
// move one pointer each way and nothing else.
class CPageStack {
public:
    std::size_t GetSize() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    // The caller checks that the stack is not empty.
    CPage* Top() const { return m_entries.data()[m_size - 1].get(); }
    // The page k below the top; the caller checks that k < GetSize().
    CPage* BelowTop(std::size_t k) const { return m_entries.data()[m_size - 1 - k].get(); }
    // Counts every change: a page taken or given back, the stack cleared, or a
    // waiting page changed in place (Touch).
    std::uint64_t GetChanges() const { return m_changes; }
    void Touch() { ++m_changes; }
    // Moves the top page into `slot`, which holds none.
    [[gnu::always_inline]] void PopInto(std::unique_ptr<CPage>& slot)
    {
        slot.swap(m_entries.data()[--m_size]);
        ++m_changes;
    }
    std::unique_ptr<CPage> Pop()
    {
        ++m_changes;
        return std::move(m_entries.data()[--m_size]);
    }
    // Moves the page of `slot` onto the stack, leaving the slot empty.
    [[gnu::always_inline]] void PushFrom(std::unique_ptr<CPage>& slot)
    {
        if (m_size == m_entries.size()) {
            Grow();
        }
        m_entries.data()[m_size++].swap(slot);
        ++m_changes;
    }
    // Deletes every page.
    void Clear()
    {
        m_entries.clear();
        m_size = 0;
        ++m_changes;
    }

private:
    void Grow();

    std::vector<std::unique_ptr<CPage>> m_entries;
    std::size_t m_size = 0;
    std::uint64_t m_changes = 0;
};

class CPageTable {
public:
    // The program gives the function, struct and global tables; the runner runs
    // constructors and destructors. Either may be null, which fails what needs it.
    CPageTable(const CProgramImage* program, IVMCallRunner* runner);
    CPageTable(const CPageTable&) = delete;
    CPageTable& operator=(const CPageTable&) = delete;
    // Deletes every page without finalising it.
    ~CPageTable();

    const CProgramImage* GetProgram() const { return m_program; }
    IVMCallRunner* GetCallRunner() const { return m_runner; }

    // Creation: the new page's number with one reference owned by the caller, or -1.
    int CreateGlobalPage();
    int CreateFuncPage(const FunctionDesc* function);
    int CreateStringPage();
    // Inline: the machine makes a string page for nearly every string expression.
    [[gnu::always_inline]] int CreateStringPage(std::string_view text)
    {
        CPageStack& recycled = m_recycled[pagekind::kString];
        const std::int32_t free = m_freeNumbers.GetSize();
        if (!recycled.IsEmpty() && free > 0 && text.size() < static_cast<std::size_t>(INT32_MAX)) {
            const std::int32_t n = m_freeNumbers.GetData()[free - 1];
            if (IsEmptySlot(n) && static_cast<CStringPage*>(recycled.Top())
                                      ->TrySetText(text.data(), static_cast<int>(text.size()))) {
                m_freeNumbers.Pop();
                recycled.PopInto(m_slots.data()[static_cast<unsigned>(n)]);
                return n;
            }
        }
        return CreateStringPageFromScratch(text);
    }
    int CreateArrayPage(const CObjType& elementType);
    int CreateStructPage(int structIndex, bool runConstructor);
    int NewStructPage(int structIndex);
    int CreateDelegatePage();
    int CopyPage(int n);

    // Inline: a library call holds each page its references name.
    bool AddRef(int n)
    {
        CPage* page = GetPage(n);
        if (page == nullptr) {
            return false;
        }
        page->SetRefCount(page->GetRefCount() + 1);
        return true;
    }
    // Deletes the page at its last reference: its finalisation releases what it holds
    // first, children before their parent.
    [[gnu::always_inline]] bool Release(int n)
    {
        if (ReleaseWithoutFinalizing(n)) {
            return true;
        }
        CPage* page = GetPage(n);
        return page != nullptr && ReleaseLast(n, page);
    }
    // A release that runs nothing: another reference remains, or a string page goes
    // at its last. False, changing nothing, when n names no page or its release
    // would finalise something (the fast path then leaves it to the general release).
    [[gnu::always_inline]] bool ReleaseWithoutFinalizing(int n)
    {
        CPage* page = GetPage(n);
        if (page == nullptr) {
            return false;
        }
        if (page->GetRefCount() != 1) {
            page->SetRefCount(page->GetRefCount() - 1);
            return true;
        }
        // A string holds no pages, so its deletion runs nothing: the page goes straight
        // back to its recycle stack, without the virtual finalisation.
        if (page->GetKind() != pagekind::kString || page->IsFinalizing()) {
            return false;
        }
        static_cast<CStringPage*>(page)->CStringPage::Reset();
        Recycle(n);
        return true;
    }
    // Whether `count` string pages made now would all come from recycled pages and
    // numbers, so that releasing them again in the reverse order leaves the table as
    // it was: a string expression used once and dropped need not be made at all.
    bool CanMakeAndDropStrings(int count) const
    {
        const std::int32_t free = m_freeNumbers.GetSize();
        if (count > free || static_cast<std::size_t>(count) > m_recycled[pagekind::kString].GetSize()) {
            return false;
        }
        for (std::int32_t i = free - count; i < free; ++i) {
            const auto n = static_cast<unsigned>(m_freeNumbers.GetData()[i]);
            if (n >= m_slots.size() || m_slots[n]) {
                return false;
            }
        }
        return true;
    }
    // A buffer for texts the machine builds before it makes a page of them, reused so
    // that formatting allocates nothing once it has grown.
    std::string& ScratchText() { return m_scratchText; }

    // The reference count, 0 when n names no page.
    int GetRefCount(int n) const;

    // Slot `index` of page n when the page holds variable slots and has that one, else null.
    std::int32_t* FindSlot(int n, std::int32_t index) const
    {
        CVarListPage* page = GetVarListPage(n);
        if (page == nullptr ||
            static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(page->GetSlotCount())) {
            return nullptr;
        }
        return page->GetSlots() + index;
    }
    // A function page whose variables start as the words of `init`, for a function
    // whose variables hold nothing that needs making; -1 when no page could be had.
    [[gnu::always_inline]] int CreateFuncPageFrom(const FunctionDesc* function, const std::int32_t* init,
                                                  int count)
    {
        CFuncPage* page = nullptr;
        return TakeFuncPageFrom(function, init, count, page);
    }
    // The same, with the page made as `page`: the machine's fast call enters it at once.
    // A recycled page's slots below `first` (the arguments the caller stores next) keep
    // what they held.
    [[gnu::always_inline]] int TakeFuncPageFrom(const FunctionDesc* function, const std::int32_t* init,
                                                int count, CFuncPage*& page, int first = 0)
    {
        // The common case inline: a recycled page and a free number are waiting.
        std::int32_t n = -1;
        page = PrepareNextFuncPage(function, init, count, first, n);
        if (page != nullptr) {
            TakePreparedFuncPage(n);
            return n;
        }
        n = CreateFuncPageFromScratch(function, init, count);
        page = n < 0 ? nullptr : static_cast<CFuncPage*>(GetPage(n));
        return n;
    }
    // The recycled page and the free number TakeFuncPageFrom takes next, the page made
    // as it makes it, but both left where they wait: null when it would make a page
    // from scratch. The machine's fast call runs a function in such a page and gives
    // it its number only when something may look the number up (see
    // TakePreparedFuncPage); until then nothing else may take a page or a number, or
    // give one back.
    [[gnu::always_inline]] CFuncPage* PrepareNextFuncPage(const FunctionDesc* function,
                                                          const std::int32_t* init, int count, int first,
                                                          std::int32_t& n)
    {
        return PrepareWaitingFuncPage(0, function, init, count, first, n);
    }
    // The same for the page and number TakeFuncPageFrom would take after k such pages
    // took theirs: the k-th below the top of each.
    [[gnu::always_inline]] CFuncPage* PrepareWaitingFuncPage(int k, const FunctionDesc* function,
                                                             const std::int32_t* init, int count, int first,
                                                             std::int32_t& n)
    {
        CPageStack& recycled = m_recycled[pagekind::kFunction];
        const std::int32_t free = m_freeNumbers.GetSize();
        if (recycled.GetSize() <= static_cast<std::size_t>(k) || free <= k) {
            return nullptr;
        }
        n = m_freeNumbers.GetData()[free - 1 - k];
        auto* waiting = static_cast<CFuncPage*>(recycled.BelowTop(static_cast<std::size_t>(k)));
        // The page is made here while it waits: its memory may grow.
        recycled.Touch();
        return IsEmptySlot(n) && waiting->InitFrom(function, init, count, first) ? waiting : nullptr;
    }
    // The recycled page and the free number PrepareWaitingFuncPage(k, ...) would take, as
    // they are (the page holds what it held); null when there are none.
    [[gnu::always_inline]] CFuncPage* FindWaitingFuncPage(int k, std::int32_t& n) const
    {
        const CPageStack& recycled = m_recycled[pagekind::kFunction];
        const std::int32_t free = m_freeNumbers.GetSize();
        if (recycled.GetSize() <= static_cast<std::size_t>(k) || free <= k) {
            return nullptr;
        }
        n = m_freeNumbers.GetData()[free - 1 - k];
        return IsEmptySlot(n) ? static_cast<CFuncPage*>(recycled.BelowTop(static_cast<std::size_t>(k)))
                              : nullptr;
    }
    // FindWaitingFuncPage's answer stays what it was as long as both of these do:
    // nothing else moves the free numbers, the recycled function pages, or the
    // memory of such a page.
    std::uint64_t GetFreeNumberChanges() const { return m_freeNumbers.GetChanges(); }
    std::uint64_t GetRecycledFuncPageChanges() const { return m_recycled[pagekind::kFunction].GetChanges(); }
    // The page PrepareWaitingFuncPage(k, ...) answered.
    CFuncPage* GetWaitingFuncPage(int k) const
    {
        return static_cast<CFuncPage*>(m_recycled[pagekind::kFunction].BelowTop(static_cast<std::size_t>(k)));
    }
    // Moves the page PrepareNextFuncPage answered to its number n, which it answered
    // with it; the table has not changed since. Pages prepared with k = 0, 1, ... are
    // moved in that order.
    [[gnu::always_inline]] void TakePreparedFuncPage(std::int32_t n)
    {
        m_freeNumbers.Pop();
        m_recycled[pagekind::kFunction].PopInto(m_slots.data()[static_cast<unsigned>(n)]);
    }
    // Leaves a page PrepareWaitingFuncPage answered waiting where it waits, after a run
    // that never gave it its number. Only its object is forgotten: its
    // function and slots stay, which whoever takes it next sets afresh (each taker
    // makes the page's function and variables), and nothing else of it changed.
    [[gnu::always_inline]] static void PutBackPreparedFuncPage(CFuncPage* page) { page->SetObjectPage(-1); }
    // Deletes a function page at its last reference when none of its variables holds
    // anything to release, so no finalisation can run; false, changing nothing, for
    // any other page.
    [[gnu::always_inline]] bool RecyclePlainFuncPage(int n)
    {
        CPage* page = GetPage(n);
        if (page == nullptr || page->GetKind() != pagekind::kFunction || page->GetRefCount() != 1 ||
            page->IsFinalizing()) {
            return false;
        }
        RecyclePlainFuncPage(n, static_cast<CFuncPage*>(page));
        return true;
    }
    // The same for the caller that has checked all that already: `page` is page n,
    // a function page at its last reference and not finalising.
    [[gnu::always_inline]] void RecyclePlainFuncPage(int n, CFuncPage* page)
    {
        ++m_funcPageDeletions;
        // Named, so that the reset is inlined here.
        page->CFuncPage::Reset();
        m_recycled[pagekind::kFunction].PushFrom(m_slots.data()[static_cast<unsigned>(n)]);
        m_freeNumbers.Push(n);
    }

    bool Exists(int n) const;
    // Inline: the instruction loop asks these on most instructions.
    CPage* GetPage(int n) const
    {
        return static_cast<std::size_t>(static_cast<unsigned>(n)) < m_slots.size()
                   ? m_slots[static_cast<unsigned>(n)].get()
                   : nullptr;
    }
    CGlobalPage* GetGlobalPage(int n) const;
    CFuncPage* GetFuncPage(int n) const
    {
        CPage* page = GetPage(n);
        return page != nullptr && page->GetKind() == pagekind::kFunction ? static_cast<CFuncPage*>(page)
                                                                         : nullptr;
    }
    CStringPage* GetStringPage(int n) const
    {
        CPage* page = GetPage(n);
        return page != nullptr && page->GetKind() == pagekind::kString ? static_cast<CStringPage*>(page)
                                                                       : nullptr;
    }
    CArrayPage* GetArrayPage(int n) const;
    CStructPage* GetStructPage(int n) const;
    CDelegatePage* GetDelegatePage(int n) const;
    bool IsVarListPage(int n) const;
    // The page n when it holds variable slots (global, function, array or struct).
    CVarListPage* GetVarListPage(int n) const
    {
        CPage* page = GetPage(n);
        constexpr unsigned kVarListKinds = (1u << pagekind::kGlobal) | (1u << pagekind::kFunction) |
                                           (1u << pagekind::kArray) | (1u << pagekind::kStruct);
        return page != nullptr && ((kVarListKinds >> page->GetKind()) & 1u) != 0
                   ? static_cast<CVarListPage*>(page)
                   : nullptr;
    }
    bool IsArrayPage(int n) const;
    bool GetSlot(int n, int index, std::int32_t& value) const;
    bool SetSlot(int n, int index, std::int32_t value);
    int GetVarCount(int n) const;

    // Counts the delegate pages deleted and the table's clearings: while it stays the
    // same, a delegate page found earlier is still the page of its number, so the
    // machine's fast path may keep it from one step of a call to the next, and the
    // pages of the running frames are still the ones it found.
    std::uint32_t GetDelegateDeletions() const { return m_delegateDeletions; }
    // The same for function pages: while it stays the same, a function page found
    // earlier (a running frame's, which its frame keeps) is still the page it was.
    std::uint32_t GetFuncPageDeletions() const { return m_funcPageDeletions; }

    int GetGlobalPageNumber() const { return m_globalPage; }
    void SetGlobalPageNumber(int n) { m_globalPage = n; }

    int GetPageCount() const;
    int GetTotalBytes() const;
    // Occupied and empty slots together; the next fresh number.
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }

    // The whole heap into and out of a memory stream. After a load the global page
    // is linked to the program's global declarations again, and every page number
    // and slot index the stream named has been checked.
    bool Save(memory::CFastMemory& stream);
    bool Load(memory::CFastMemory& stream);
    void RebuildFreeList();
    // Deletes every page and recycled object without finalising any.
    void Clear();

    int NewPageNumber();

private:
    int CreateStringPageFromScratch(std::string_view text);
    bool ReleaseLast(int n, CPage* page);
    int CreateFuncPageFromScratch(const FunctionDesc* function, const std::int32_t* init, int count);
    // Puts page n, already reset, back on its kind's recycle stack and its number on
    // the free list.
    [[gnu::always_inline]] void Recycle(int n)
    {
        std::unique_ptr<CPage>& slot = m_slots.data()[static_cast<unsigned>(n)];
        m_recycled[slot->GetKind()].PushFrom(slot);
        m_freeNumbers.Push(n);
    }
    // Whether n is a number of the table whose slot holds no page.
    bool IsEmptySlot(std::int32_t n) const
    {
        return static_cast<std::size_t>(static_cast<unsigned>(n)) < m_slots.size() &&
               !m_slots.data()[static_cast<unsigned>(n)];
    }
    // The most recently recycled object of the kind, else a new one.
    std::unique_ptr<CPage> TakePage(int kind);
    std::unique_ptr<CPage> MakePage(int kind);
    void Delete(int n, CPage* page);
    bool LoadSlots(memory::CFastMemory& stream, int count);
    bool CheckLoaded();

    const CProgramImage* m_program;
    IVMCallRunner* m_runner;
    std::vector<std::unique_ptr<CPage>> m_slots;
    std::int32_t m_globalPage = -1;
    CNumberStack m_freeNumbers;
    // Deletions nest as deep as pages hold pages; past a bound the rest of a long
    // chain waits here and is deleted once the outermost release is done.
    int m_releaseDepth = 0;
    std::vector<std::int32_t> m_pendingDeletes;
    std::uint32_t m_delegateDeletions = 0;
    std::uint32_t m_funcPageDeletions = 0;
    CPageStack m_recycled[pagekind::kCount];
    std::string m_scratchText;
};

// The table of the current machine, reached by the value records and the libraries.
// Inline: every reference a library reads or writes asks for it.
namespace detail {
extern CPageTable* g_currentPageTable;
}  // namespace detail
void SetCurrentPageTable(CPageTable* table);
inline CPageTable* GetCurrentPageTable()
{
    return detail::g_currentPageTable;
}

}  // namespace ryn3vm
