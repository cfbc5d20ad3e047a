// Stack and variable instructions.
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/func_page.h"
#include "vm/page_messages.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

namespace {

// No value of the language spans more words than this; a larger count is a damaged operand.
constexpr std::int32_t kMaxWordsPerValue = 0x10000;
constexpr auto& kBadWordCount = "語数が不正です\n語数 = %d"_sj;

}  // namespace

void CTesselVM::OpPush()
{
    PushWord(ReadOperand(0));
}

void CTesselVM::OpPop()
{
    // The word is dropped as a plain number; if it names a page, that page is not released here.
    std::int32_t word = 0;
    PopWord(word);
}

void CTesselVM::OpPushGlobalPageNumber()
{
    PushWord(m_pageTable.GetGlobalPageNumber());
}

void CTesselVM::OpPushLocalPageNumber()
{
    PushWord(GetCurrentLocalPage());
}

void CTesselVM::OpPushStructPageNumber()
{
    PushWord(GetCurrentStructPage());
}

// Replaces a function page's number with that of its parent, or with -1 on failure, so the stack
// depth stays the same.
void CTesselVM::OpPushParentPage()
{
    std::int32_t n = -1;
    if (!PopWord(n)) {
        PushWord(-1);
        return;
    }
    const CFuncPage* page = m_pageTable.GetFuncPage(n);
    if (page == nullptr) {
        ReportInstructionError("PushParentPage", common::Format(kNoParentPage, n));
        PushWord(-1);
        return;
    }
    PushWord(page->GetParentPage());
}

// The index is on top of the stack, the page below it. Slots are pushed in ascending order,
// leaving the last on top. With 6 slots, index 5 and count 2 push slot 5, then report 6 and push
// 0, so later code still finds two words.
void CTesselVM::OpRef()
{
    const std::int32_t count = ReadOperand(0);
    std::int32_t index = 0;
    std::int32_t page = -1;
    if (!PopWord(index) || !PopWord(page)) {
        return;
    }
    if (count < 0 || count > kMaxWordsPerValue) {
        ReportInstructionError("Ref", common::Format(kBadWordCount, count));
        return;
    }
    CVarListPage* variables = m_pageTable.GetVarListPage(page);
    // A missing page counts as having no slots, so it goes through the same range report as a bad
    // index.
    const auto slots = variables != nullptr ? static_cast<std::uint32_t>(variables->GetSlotCount()) : 0u;
    bool reported = false;
    for (std::int32_t j = 0; j < count; ++j) {
        // Unsigned arithmetic lets one comparison catch negative indexes too: -1 becomes
        // 4294967295, and the sum cannot overflow as a signed one could.
        const auto at = static_cast<std::uint32_t>(index) + static_cast<std::uint32_t>(j);
        if (at >= slots) {
            // The first report stops the program; the rest would only repeat it.
            if (!reported) {
                ReportOutOfRange("Ref", page, static_cast<std::int32_t>(at));
                reported = true;
            }
            PushWord(0);
            continue;
        }
        PushWord(variables->GetSlots()[at]);
    }
}

void CTesselVM::OpAssign()
{
    const std::int32_t count = ReadOperand(0);
    // Must precede the vector, since a negative count would turn into a huge size.
    if (count < 0 || count > kMaxWordsPerValue) {
        ReportInstructionError("Assign", common::Format(kBadWordCount, count));
        return;
    }
    if (count > GetFrameWordCount()) {
        ReportStackUnderflow();
        return;
    }
    // Top first.
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    std::int32_t index = 0;
    std::int32_t page = -1;
    if (!PopWords(words.data(), count) || !PopWord(index) || !PopWord(page)) {
        return;
    }
    // The value goes back in its original order before the target is checked, so it remains as the
    // instruction's result even if the store fails.
    for (std::int32_t j = count - 1; j >= 0; --j) {
        PushWord(words[j]);
    }
    CVarListPage* variables = m_pageTable.GetVarListPage(page);
    if (variables == nullptr) {
        ReportInstructionError("Assign", common::Format(kNoPage, page));
        return;
    }
    const auto slots = static_cast<std::uint32_t>(variables->GetSlotCount());
    for (std::int32_t j = 0; j < count; ++j) {
        const auto at = static_cast<std::uint32_t>(index) + static_cast<std::uint32_t>(j);
        if (at >= slots) {
            ReportOutOfRange("Assign", page, static_cast<std::int32_t>(at));
            return;
        }
        // The words were popped top first, so they are read backwards: for a value pushed as a, b,
        // words holds b, a, and slot index gets a. Words stored before an out-of-range slot stay
        // stored.
        variables->GetSlots()[at] = words[count - 1 - j];
    }
}

}  // namespace ryn3vm
