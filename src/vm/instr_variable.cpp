// Stack reordering, increments, swaps, page references and the assignments of
// page-typed and optional values.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/array_page.h"
#include "vm/delegate_page.h"
#include "vm/instructions.h"
#include "vm/page_messages.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"

namespace ryn3vm {

namespace {

constexpr auto& kAddRefFailed = "ページの参照カウンタの加算に失敗しました\nページ番号 = %d"_sj;
constexpr auto& kCopyFailed = "ページのコピーに失敗しました\nページ番号 = %d"_sj;
constexpr auto& kBadCount = "語数が不正です\n語数 = %d"_sj;

// Optional traits: the word layout and how the variable holds the page.
constexpr std::int32_t kTraitScalar = 1;
// Two slots, page number and null flag. On assignment the variable gets a page of its own, made by
// CopyPage.
constexpr std::int32_t kTraitOwnedPage = 2;
// The same two slots as an owned page, but the variable takes a further reference to the given
// page instead of a copy.
constexpr std::int32_t kTraitSharedPage = 0x10002;
// Three slots: the counted page, a second word, and the null flag.
constexpr std::int32_t kTraitReference = 0x10001;
// OptionalAssign handles this exactly like kTraitReference; the two share the three-slot layout.
constexpr std::int32_t kTraitReferenceToStruct = 0x10003;

// The last slot of `span` slots from `index`, as the report names it: wrapping as the
// machine's int arithmetic does, for an index at the end of the int range.
std::int32_t LastSlot(std::int32_t index, int span)
{
    // Index 5 with span 3 gives 7. Index 2147483647 with span 2 wraps to -2147483648; the sum is
    // done unsigned because signed overflow would be undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(index) +
                                     static_cast<std::uint32_t>(span - 1));
}

}  // namespace

// Finds the place of a variable and makes sure that `span` slots from the index on lie inside the
// page. Null covers both a missing page and a range that does not fit. The pointer leads into the
// page itself, so it should not be kept across a call that may release that page.
std::int32_t* CInstructions::VariableSlot(CTesselVM& vm, std::int32_t page, std::int32_t index, int span)
{
    CVarListPage* variables = vm.m_pageTable.GetVarListPage(page);
    if (variables == nullptr) {
        return nullptr;
    }
    // Going through uint32 turns a negative index into a huge one, and the 64-bit sum cannot wrap
    // back into range: index -1 with span 2 gives 4294967296. One comparison thus rejects both
    // ends. In a page of 4 slots, index 2 with span 2 ends at 3 and passes, while index 3 ends at
    // 4 and fails.
    const auto last =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) + static_cast<std::uint64_t>(span) - 1;
    if (last >= static_cast<std::uint64_t>(variables->GetSlotCount())) {
        return nullptr;
    }
    return variables->GetSlots() + index;
}

// Pushes the top n words again in the same order: with n = 2, the stack 1 2 3 becomes 1 2 3 2 3. A
// count of 0 changes nothing.
void CInstructions::Duplicate(CTesselVM& vm)
{
    const std::int32_t n = vm.ReadOperand(0);
    if (n < 0) {
        vm.ReportInstructionError("Duplicate", common::Format(kBadCount, n));
        return;
    }
    // Only words of the current frame may be copied; those below belong to the caller.
    if (n > vm.GetFrameWordCount()) {
        vm.ReportStackUnderflow();
        return;
    }
    // Kept as an index counted from the bottom, so it still names the first word to copy while the
    // pushes make the stack longer.
    const std::int32_t first = vm.m_valueStack.GetSize() - n;
    for (std::int32_t j = 0; j < n; ++j) {
        // Pushing may move the words, so each is read afresh.
        vm.PushWord(vm.m_valueStack.GetData()[first + j]);
    }
}

// Moves the top k of the top n words below the other n - k, keeping the order within both groups.
// With n = 3 and k = 1, the words a b c become c a b, with b and c now on top of what was the top
// word... in stack order, b ends as the new top.
void CInstructions::Rotate(CTesselVM& vm)
{
    const std::int32_t n = vm.ReadOperand(0);
    const std::int32_t k = vm.ReadOperand(1);
    if (n < 0 || k < 0 || k > n) {
        // Names the count that is at fault: the smaller one if either is negative, otherwise k,
        // which is then larger than n. So n = 2 with k = -1 reports -1, and n = 2 with k = 5
        // reports 5.
        vm.ReportInstructionError("Rotate", common::Format(kBadCount, n < 0 || k < 0 ? std::min(n, k) : k));
        return;
    }
    if (n > vm.GetFrameWordCount()) {
        vm.ReportStackUnderflow();
        return;
    }
    // A direct pointer is fine here, because nothing is pushed while it is in use.
    std::int32_t* words = vm.m_valueStack.GetData() + vm.m_valueStack.GetSize() - n;
    std::rotate(words, words + (n - k), words + n);
}

namespace {

// Shared by the increment and the decrement: pops the index and then the page, checks both, and
// replaces the slot with what `step` returns for it. A missing page gets its own message here
// instead of counting as out of range. Nothing is pushed.
template <class Step>
void StepVariable(CTesselVM& vm, const char* name, Step step)
{
    std::int32_t index = 0;
    std::int32_t page = -1;
    if (!vm.PopWord(index) || !vm.PopWord(page)) {
        return;
    }
    CVarListPage* variables = vm.GetPageTable().GetVarListPage(page);
    if (variables == nullptr) {
        vm.ReportInstructionError(name, common::Format(kNoPage, page));
        return;
    }
    // Compared as unsigned, so a negative index becomes a very large one and fails the same test
    // as an index past the end.
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(variables->GetSlotCount())) {
        vm.ReportOutOfRange(name, page, index);
        return;
    }
    std::int32_t& x = variables->GetSlots()[index];
    x = step(x);
}

}  // namespace

void CInstructions::VariableInc(CTesselVM& vm)
{
    // Adding as unsigned makes 2147483647 step to -2147483648; a signed addition would be
    // undefined there.
    StepVariable(vm, "VariableInc", [](std::int32_t x) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + 1u);
    });
}

void CInstructions::VariableDec(CTesselVM& vm)
{
    // Wraps in the other direction for the same reason: -2147483648 steps to 2147483647.
    StepVariable(vm, "VariableDec", [](std::int32_t x) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - 1u);
    });
}

// Exchanges two variables. Plain values trade their words; strings, structs and arrays trade the
// contents of their pages while the slots keep their numbers, so another holder of either page
// sees the exchanged contents. Nothing is pushed.
void CInstructions::VariableSwap(CTesselVM& vm)
{
    constexpr char kName[] = "VariableSwap";
    const std::int32_t type = vm.ReadOperand(0);
    std::int32_t words[4] = {};
    if (!vm.PopWords(words, 4)) {
        return;
    }
    const std::int32_t i2 = words[0];
    const std::int32_t p2 = words[1];
    const std::int32_t i1 = words[2];
    const std::int32_t p1 = words[3];
    // Both slots, and for page types both pages, are found before anything is exchanged, so an
    // error leaves the two variables as they were.
    std::int32_t* x1 = VariableSlot(vm, p1, i1);
    if (x1 == nullptr) {
        vm.ReportOutOfRange(kName, p1, i1);
        return;
    }
    std::int32_t* x2 = VariableSlot(vm, p2, i2);
    if (x2 == nullptr) {
        vm.ReportOutOfRange(kName, p2, i2);
        return;
    }
    CPageTable& table = vm.m_pageTable;
    switch (type) {
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
        case typecode::kEnum:
            std::swap(*x1, *x2);
            return;
        case typecode::kString: {
            CStringPage* first = table.GetStringPage(*x1);
            if (first == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoStringPage, *x1));
                return;
            }
            CStringPage* second = table.GetStringPage(*x2);
            if (second == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoStringPage, *x2));
                return;
            }
            CStringPage::SwapText(*first, *second);
            return;
        }
        case typecode::kStruct: {
            CStructPage* first = table.GetStructPage(*x1);
            if (first == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoStructPage, *x1));
                return;
            }
            CStructPage* second = table.GetStructPage(*x2);
            if (second == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoStructPage, *x2));
                return;
            }
            // Only the blocks change places; the page objects and their numbers stay where they
            // are.
            std::swap(first->GetBlock(), second->GetBlock());
            return;
        }
        case typecode::kArray: {
            CArrayPage* first = table.GetArrayPage(*x1);
            if (first == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoArrayPage, *x1));
                return;
            }
            CArrayPage* second = table.GetArrayPage(*x2);
            if (second == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoArrayPage, *x2));
                return;
            }
            first->SwapContents(*second);
            return;
        }
        default:
            vm.ReportInstructionError(kName, common::Format("未対応の型です\n型番号 = %d"_sj, type));
            return;
    }
}

// Replaces the page number on top of the stack with that of a fresh copy. One word is pushed on
// all paths, -1 when there is no copy.
void CInstructions::PageCopy(CTesselVM& vm)
{
    std::int32_t n = -1;
    if (!vm.PopWord(n)) {
        vm.PushWord(-1);
        return;
    }
    // A negative number means there is no page to copy, so it turns into -1 without a report.
    if (n < 0) {
        vm.PushWord(-1);
        return;
    }
    const int copy = vm.m_pageTable.CopyPage(n);
    if (copy < 0) {
        vm.ReportInstructionError("PageCopy", common::Format(kCopyFailed, n));
        vm.PushWord(-1);
        return;
    }
    vm.PushWord(copy);
}

// Uses up the number it pops and pushes nothing, so a number still needed afterwards must be on
// the stack twice.
void CInstructions::PageInc(CTesselVM& vm)
{
    std::int32_t n = -1;
    // The order of the tests matters: a failed pop or a -1 ends the condition before AddRef is
    // tried, so only a real failure to count is reported.
    if (vm.PopWord(n) && n != -1 && !vm.m_pageTable.AddRef(n)) {
        vm.ReportInstructionError("PageInc", common::Format(kAddRefFailed, n));
    }
}

// Drops one reference to the popped page. Passing over -1 is relied on by StringPlusAssign, which
// pushes it in place of a copy when this instruction comes next.
void CInstructions::PageDec(CTesselVM& vm)
{
    std::int32_t n = -1;
    if (vm.PopWord(n) && n != -1) {
        vm.PageDec(n);
    }
}

// The common start of the string, struct, array and delegate assignments. From the top it takes
// the source page number, the index and the page of the variable, and gives back the source
// together with the page number stored in the variable. On false, one word has already been pushed
// and the error path is complete, so the caller only has to return.
bool CInstructions::PopPageAssignment(CTesselVM& vm, const char* name, std::int32_t& destination,
                                      std::int32_t& source)
{
    std::int32_t words[3] = {};
    if (!vm.PopWords(words, 3)) {
        vm.PushWord(-1);
        return false;
    }
    source = words[0];
    // The source stays on the stack as the value of the assignment. It is pushed before the slot
    // is checked, so a bad index leaves it there too.
    vm.PushWord(source);
    std::int32_t* slot = VariableSlot(vm, words[2], words[1]);
    if (slot == nullptr) {
        vm.ReportOutOfRange(name, words[2], words[1]);
        return false;
    }
    destination = *slot;
    return true;
}

// Copies the source's contents into the struct page the variable already holds, so the slot itself
// is not written. The destination is checked first; if both pages are missing, only that one is
// reported.
void CInstructions::StructAssign(CTesselVM& vm)
{
    constexpr char kName[] = "StructAssign";
    std::int32_t d = -1;
    std::int32_t s = -1;
    if (!PopPageAssignment(vm, kName, d, s)) {
        return;
    }
    CStructPage* destination = vm.m_pageTable.GetStructPage(d);
    if (destination == nullptr) {
        vm.ReportInstructionError(
            kName, common::Format("構造体ページの取得に失敗しました\nページ番号番号 = %d"_sj, d));
        return;
    }
    CStructPage* source = vm.m_pageTable.GetStructPage(s);
    if (source == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoStructPage, s));
        return;
    }
    if (!destination->Assign(source)) {
        vm.ReportInstructionError(
            kName,
            common::Format(
                "構造体のコピーに失敗しました\nコピー元ページ番号 = %d\nコピー先ページ番号 = %d"_sj, s, d));
    }
}

// Follows the same course as StructAssign, with CopyFrom doing the work on the array pages. A
// failed copy is reported, and the source number remains on the stack either way.
void CInstructions::ArrayAssign(CTesselVM& vm)
{
    constexpr char kName[] = "ArrayAssign";
    std::int32_t d = -1;
    std::int32_t s = -1;
    if (!PopPageAssignment(vm, kName, d, s)) {
        return;
    }
    CArrayPage* destination = vm.m_pageTable.GetArrayPage(d);
    if (destination == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoArrayPage, d));
        return;
    }
    CArrayPage* source = vm.m_pageTable.GetArrayPage(s);
    if (source == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoArrayPage, s));
        return;
    }
    if (!destination->CopyFrom(*source)) {
        vm.ReportInstructionError(
            kName,
            common::Format("配列のコピーに失敗しました\nコピー元ページ番号 = %d\nコピー先ページ番号 = %d"_sj,
                           s, d));
    }
}

// Replaces the contents of the variable's delegate page with those of the source, leaving the page
// number in the slot as it is.
void CInstructions::DelegateAssign(CTesselVM& vm)
{
    constexpr char kName[] = "DelegateAssign";
    std::int32_t d = -1;
    std::int32_t s = -1;
    if (!PopPageAssignment(vm, kName, d, s)) {
        return;
    }
    CDelegatePage* destination = vm.m_pageTable.GetDelegatePage(d);
    if (destination == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoDelegatePage, d));
        return;
    }
    CDelegatePage* source = vm.m_pageTable.GetDelegatePage(s);
    if (source == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoDelegatePage, s));
        return;
    }
    // Assigning a delegate to itself must not empty it.
    if (destination == source) {
        return;
    }
    // The copy is made by emptying the destination and appending the source. If Clear fails, the
    // append is not tried, and a failure of either step gives the same report.
    if (!destination->Clear() || !destination->Append(*source)) {
        vm.ReportInstructionError(
            kName,
            common::Format(
                "delegateのコピーに失敗しました\nコピー元ページ番号 = %d\nコピー先ページ番号 = %d"_sj, s, d));
    }
}

// Stores an optional value in a variable and leaves the value on the stack as the result. A flag
// of 0 means that a value is present; only then does the variable hold a reference to its page,
// and only then is one taken or given up.
void CInstructions::OptionalAssign(CTesselVM& vm)
{
    constexpr char kName[] = "OptionalAssign";
    const std::int32_t trait = vm.ReadOperand(0);
    const bool threeWords = trait == kTraitReference || trait == kTraitReferenceToStruct;
    const int valueWords = threeWords ? 3 : 2;
    // Top first: the null flag, b, then a for three-word traits; then index and page.
    std::int32_t words[5] = {};
    if (!vm.PopWords(words, valueWords + 2)) {
        return;
    }
    const std::int32_t m = words[0];
    const std::int32_t b = words[1];
    // With two value words, words[2] is already the index, so a is set to 0; the two-word cases do
    // not use it.
    const std::int32_t a = threeWords ? words[2] : 0;
    // The position follows the size of the value: index and page are words[2] and words[3] after
    // two value words, words[3] and words[4] after three.
    const std::int32_t index = words[valueWords];
    const std::int32_t page = words[valueWords + 1];
    // Pushed in the reverse of the popping order, so the flag is on top again, as it was.
    if (threeWords) {
        vm.PushWord(a);
    }
    vm.PushWord(b);
    vm.PushWord(m);
    CPageTable& table = vm.m_pageTable;
    // Tested apart from the slots, so that a null from VariableSlot below can only mean an index
    // out of range.
    if (table.GetVarListPage(page) == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoPage, page));
        return;
    }
    switch (trait) {
        case kTraitScalar: {
            std::int32_t* slots = VariableSlot(vm, page, index, 2);
            if (slots == nullptr) {
                vm.ReportOutOfRange(kName, page, LastSlot(index, 2));
                return;
            }
            // No page is involved, so the word and its flag are simply overwritten, even when the
            // flag says null.
            slots[0] = b;
            slots[1] = m;
            return;
        }
        case kTraitOwnedPage:
        case kTraitSharedPage: {
            std::int32_t* slots = VariableSlot(vm, page, index, 2);
            if (slots == nullptr) {
                vm.ReportOutOfRange(kName, page, LastSlot(index, 2));
                return;
            }
            // The old page and flag are kept aside, because the slots are overwritten before the
            // old page is released.
            const std::int32_t oldPage = slots[0];
            const std::int32_t oldFlag = slots[1];
            std::int32_t newPage = -1;
            if (trait == kTraitOwnedPage) {
                if (m == 0) {
                    // Only a present value is copied; for null the slot gets -1 whatever b holds.
                    newPage = table.CopyPage(b);
                    if (newPage < 0) {
                        vm.ReportInstructionError(kName, common::Format(kCopyFailed, b));
                    }
                }
            } else {
                // The number is stored as given, but it is counted only when the flag says a value
                // is present, matching the test made at the later release.
                newPage = b;
                if (m == 0 && !table.AddRef(b)) {
                    vm.ReportInstructionError(kName, common::Format(kAddRefFailed, b));
                }
            }
            slots[0] = newPage;
            slots[1] = m;
            // The old reference goes last. If a variable is given the shared page it already
            // holds, with a count of 1, the count goes to 2 and back to 1; releasing first would
            // end the page before it was counted again. A null old value held no reference, so it
            // is passed over.
            if (oldFlag == 0 && oldPage != -1) {
                vm.PageDec(oldPage);
            }
            return;
        }
        case kTraitReference:
        case kTraitReferenceToStruct: {
            std::int32_t* slots = VariableSlot(vm, page, index, 3);
            if (slots == nullptr) {
                vm.ReportOutOfRange(kName, page, LastSlot(index, 3));
                return;
            }
            // Only a is a page to be counted; b is stored beside it unchanged. The count is raised
            // before the old page is released, for the same reason as in the shared case.
            if (m == 0 && !table.AddRef(a)) {
                vm.ReportInstructionError(kName, common::Format(kAddRefFailed, a));
            }
            const std::int32_t oldPage = slots[0];
            // The flag sits in the third slot of this layout, not in the second.
            const std::int32_t oldFlag = slots[2];
            slots[0] = a;
            slots[1] = b;
            slots[2] = m;
            if (oldFlag == 0 && oldPage != -1) {
                vm.PageDec(oldPage);
            }
            return;
        }
        default:
            // The value words are already back on the stack at this point, and the variable has
            // not been touched.
            vm.ReportInstructionError(kName, common::Format("未対応の型特性です\n型特性番号 = %d"_sj, trait));
            return;
    }
}

// Compares two references of a page and an index. The first pair lies deeper, in words[3] and
// words[2], the second in words[1] and words[0]. Page 7 index 2 against the same pair pushes 1;
// against page 7 index 3 it pushes 0.
void CInstructions::RefEqual(CTesselVM& vm)
{
    std::int32_t words[4] = {};
    vm.PopWords(words, 4);
    vm.PushWord(words[3] == words[1] && words[2] == words[0] ? 1 : 0);
}

// Page 7 with indexes 2 and 3 pushes 1, and so does -1 against page 7, since the pages differ.
// Page -1 on both sides pushes 0 even for indexes 0 and 5, because the indexes are compared only
// for a page other than -1.
void CInstructions::RefNotEqual(CTesselVM& vm)
{
    std::int32_t words[4] = {};
    vm.PopWords(words, 4);
    const std::int32_t p1 = words[3];
    const std::int32_t i1 = words[2];
    const std::int32_t p2 = words[1];
    const std::int32_t i2 = words[0];
    // Two none references are never unequal, whatever their indexes.
    vm.PushWord(p1 != p2 || (p1 != -1 && i1 != i2) ? 1 : 0);
}

}  // namespace ryn3vm
