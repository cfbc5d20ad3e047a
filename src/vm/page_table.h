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
        auto& recycled = m_recycled[pagekind::kString];
        const std::int32_t free = m_freeNumbers.GetSize();
        if (!recycled.empty() && free > 0 && text.size() < static_cast<std::size_t>(INT32_MAX)) {
            const std::int32_t n = m_freeNumbers.GetData()[free - 1];
            if (static_cast<std::size_t>(static_cast<unsigned>(n)) < m_slots.size() &&
                !m_slots[static_cast<unsigned>(n)] &&
                static_cast<CStringPage*>(recycled.back().get())
                    ->TrySetText(text.data(), static_cast<int>(text.size()))) {
                m_freeNumbers.Resize(free - 1);
                m_slots[static_cast<unsigned>(n)] = std::move(recycled.back());
                recycled.pop_back();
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

    bool AddRef(int n);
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
        if (count > free || static_cast<std::size_t>(count) > m_recycled[pagekind::kString].size()) {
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
        // The common case inline: a recycled page and a free number are waiting.
        auto& recycled = m_recycled[pagekind::kFunction];
        const std::int32_t free = m_freeNumbers.GetSize();
        if (!recycled.empty() && free > 0) {
            const std::int32_t n = m_freeNumbers.GetData()[free - 1];
            if (static_cast<std::size_t>(static_cast<unsigned>(n)) < m_slots.size() &&
                !m_slots[static_cast<unsigned>(n)] &&
                static_cast<CFuncPage*>(recycled.back().get())->InitFrom(function, init, count)) {
                m_freeNumbers.Resize(free - 1);
                m_slots[static_cast<unsigned>(n)] = std::move(recycled.back());
                recycled.pop_back();
                return n;
            }
        }
        return CreateFuncPageFromScratch(function, init, count);
    }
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
        // Named, so that the reset is inlined here.
        static_cast<CFuncPage*>(page)->CFuncPage::Reset();
        Recycle(n);
        return true;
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
        std::unique_ptr<CPage>& slot = m_slots[static_cast<unsigned>(n)];
        const int kind = slot->GetKind();
        m_recycled[kind].push_back(std::move(slot));
        m_freeNumbers.PushBack(n);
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
    memory::CFastIntVector m_freeNumbers;
    // Deletions nest as deep as pages hold pages; past a bound the rest of a long
    // chain waits here and is deleted once the outermost release is done.
    int m_releaseDepth = 0;
    std::vector<std::int32_t> m_pendingDeletes;
    std::vector<std::unique_ptr<CPage>> m_recycled[pagekind::kCount];
    std::string m_scratchText;
};

// The table of the current machine, reached by the value records and the libraries.
void SetCurrentPageTable(CPageTable* table);
CPageTable* GetCurrentPageTable();

}  // namespace ryn3vm
