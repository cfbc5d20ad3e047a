// Instructions that make struct, array and delegate pages, cast objects, count array
// elements and combine delegates.
#include <algorithm>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/array_page.h"
#include "vm/delegate_page.h"
#include "vm/instructions.h"
#include "vm/page_messages.h"
#include "vm/struct_page.h"
#include "vm/type_codes.h"

namespace ryn3vm {

namespace {

// Shared by NewDelegate and NewDelegateFromMethod, which fail in the same way when no page can be
// made.
constexpr auto& kNewDelegateFailed = "新しいdelegateページの作成に失敗しました"_sj;
// Both this format and kMinusFailed take the source page number first and the destination second,
// so callers pass the right operand before the left one.
constexpr auto& kPlusFailed =
    "delegateページの加算に失敗しました\n加算元ページ番号 = %d\n加算先ページ番号 = %d"_sj;
constexpr auto& kMinusFailed =
    "delegateページの減算に失敗しました\n減算元ページ番号 = %d\n減算先ページ番号 = %d"_sj;

}  // namespace

// Operands are the struct number and the constructor's function number, where a negative
// constructor means there is none to call. The result is one word, the new page's number or -1.
// With a constructor, its arguments are taken from the stack and the page is handed to
// CallAsMethod as the object.
void CInstructions::NewStruct(CTesselVM& vm)
{
    constexpr char kName[] = "NewStruct";
    const std::int32_t structNumber = vm.ReadOperand(0);
    const std::int32_t constructor = vm.ReadOperand(1);
    CPageTable& table = vm.m_pageTable;
    if (constructor < 0) {
        const int page = table.CreateStructPage(structNumber, true);
        if (page < 0) {
            vm.ReportInstructionError(
                kName, common::Format("構造体ページの作成に失敗しました\n構造体番号 = %d"_sj, structNumber));
            vm.PushWord(-1);
            return;
        }
        vm.PushWord(page);
        return;
    }
    const int page = table.NewStructPage(structNumber);
    if (page < 0) {
        vm.ReportInstructionError(
            kName, common::Format("構造体ページの作成に失敗しました\n構造体番号 = %d\n関数番号 = %d"_sj,
                                  structNumber, constructor));
        vm.PushWord(-1);
        return;
    }
    // The page already exists from here on, so each failure below releases it before -1 is pushed;
    // otherwise nothing would hold its number any more.
    const FunctionDesc* function = vm.m_program.GetFunction(constructor);
    if (function == nullptr) {
        table.Release(page);
        vm.ReportInstructionError(
            kName, common::Format("関数情報の取得に失敗しました\n関数番号 = %d"_sj, constructor));
        vm.PushWord(-1);
        return;
    }
    const auto count = static_cast<std::int32_t>(function->argumentSlotCount);
    // Checked before anything is popped, so that a short stack is reported with the arguments
    // still in place and the pop below cannot reach past the current frame.
    if (count > vm.GetFrameWordCount()) {
        table.Release(page);
        vm.ReportStackUnderflow();
        vm.PushWord(-1);
        return;
    }
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    vm.PopWords(words.data(), count);
    // Pushed before the call, so that it lies below the constructor's frame and is
    // the value left when the constructor returns to the next instruction.
    vm.PushWord(page);
    if (!vm.CallAsMethod(*function, page, words, vm.GetCurrentLocalPage())) {
        // The page number pushed above is already on the stack, so it is overwritten in place
        // instead of pushing a second word. This has to go with the release, or the stack would
        // keep the number of a page given up here.
        vm.m_valueStack.GetData()[vm.m_valueStack.GetSize() - 1] = -1;
        table.Release(page);
        vm.ReportInstructionError(kName, "コンストラクタ呼び出しに失敗しました"_sj);
    }
}

// The object's number is read in place, not popped, and two words are pushed above it: an offset
// and a flag, 0 for success and 1 for failure. With interface pair (7, 12), a cast to 7 leaves
// object, 12, 0; a cast that fails leaves -1, 0, 1.
void CInstructions::As(CTesselVM& vm)
{
    const std::int32_t type = vm.ReadOperand(0);
    if (vm.GetFrameWordCount() < 1) {
        vm.ReportStackUnderflow();
        return;
    }
    std::int32_t& object = vm.m_valueStack.GetData()[vm.m_valueStack.GetSize() - 1];
    const CStructPage* page = vm.m_pageTable.GetStructPage(object);
    const StructDesc* desc = page != nullptr ? page->GetDesc() : nullptr;
    if (page == nullptr) {
        // A negative number is a null object: the cast fails quietly, giving the failure words
        // without a report. Only a non-negative number that names no struct page is an error.
        if (object >= 0) {
            vm.ReportInstructionError("As", common::Format(kNoStructPage, object));
        }
    } else if (desc == nullptr) {
        vm.ReportInstructionError(
            "As", common::Format("構造体情報の取得に失敗しました\nページ番号 = %d"_sj, object));
    } else {
        // The page's own struct is matched by looking its name up in the program, and needs no
        // offset. Interfaces are tried only after this.
        if (vm.m_program.FindStructNumber(desc->name) == type) {
            vm.PushWord(0);
            vm.PushWord(0);
            return;
        }
        for (const auto& [interfaceNumber, offset] : desc->interfacePairs) {
            if (interfaceNumber == type) {
                vm.PushWord(offset);
                vm.PushWord(0);
                return;
            }
        }
    }
    // Reached by every failed cast, reported or not. The word is replaced through the reference
    // before the pushes, which then put offset 0 and flag 1 above it.
    object = -1;
    vm.PushWord(0);
    vm.PushWord(1);
}

namespace {

// Raw elements are filled by the program after the allocation; until then they must
// not name pages, or releasing the array would release whatever numbers lay there.
void ClearRawElements(CArrayPage& array)
{
    const bool scalar = IsScalarType(array.GetElementTypeRef().GetCode());
    const int slots = array.GetSlotCount();
    // Scalars start at 0. Other elements hold page numbers, where 0 could be a real page, so they
    // start at -1.
    std::fill(array.GetSlots(), array.GetSlots() + slots, scalar ? 0 : -1);
}

}  // namespace

// Takes the element count from the top of the stack, then the variable's index, then its page, and
// leaves the new array's number. The variable's declared type decides the element type, so the
// variable must already be declared as an array or a reference to one.
void CInstructions::ArrayAlloc(CTesselVM& vm)
{
    constexpr char kName[] = "ArrayAlloc";
    const std::int32_t initialise = vm.ReadOperand(0);
    std::int32_t words[3] = {};
    if (!vm.PopWords(words, 3)) {
        vm.PushWord(-1);
        return;
    }
    const std::int32_t count = words[0];
    const std::int32_t index = words[1];
    const std::int32_t page = words[2];
    CPageTable& table = vm.m_pageTable;
    CVarListPage* variables = table.GetVarListPage(page);
    // A missing page and a bad index both end up as a null type and share one report.
    const CObjType* type = variables != nullptr ? variables->GetVarType(index) : nullptr;
    if (type == nullptr) {
        vm.ReportOutOfRange(kName, page, index);
        vm.PushWord(-1);
        return;
    }
    const std::string typeName = type->GetTypeName();
    if (type->GetCode() != typecode::kArray && type->GetCode() != typecode::kRefArray) {
        vm.ReportInstructionError(
            kName, "配列型でない変数【 "_sj + typeName + " 】を配列として初期化しようとしました"_sj);
        vm.PushWord(-1);
        return;
    }
    const CObjType* element = type->GetElementType();
    // An array type without an element type is treated like a failed creation.
    const int created = element != nullptr ? table.CreateArrayPage(*element) : -1;
    if (created < 0) {
        vm.ReportInstructionError(kName, "配列【 "_sj + typeName + " 】の作成に失敗しました"_sj);
        vm.PushWord(-1);
        return;
    }
    // From here on the result word is on the stack, so later failures return without pushing -1; a
    // second push would leave one word too many.
    vm.PushWord(created);
    CArrayPage* array = table.GetArrayPage(created);
    if (array == nullptr) {
        vm.ReportInstructionError(
            kName, common::Format("配列【 %s 】の取得に失敗しました\nページ番号 = %d"_sj, typeName, created));
        return;
    }
    bool allocated = false;
    // A non-zero operand uses Alloc. Zero takes the raw path, whose slots must be cleared at once,
    // and only after the allocation succeeded.
    if (initialise != 0) {
        allocated = array->Alloc(count);
    } else {
        allocated = array->AllocateRaw(count);
        if (allocated) {
            ClearRawElements(*array);
        }
    }
    if (!allocated) {
        vm.ReportInstructionError(
            kName, common::Format("配列【 %s 】の確保に失敗しました\nページ番号 = %d\n要素数 = %d"_sj,
                                  typeName, created, count));
        return;
    }
    // Stored last, so after a failed allocation the variable still holds its previous number.
    if (!table.SetSlot(page, index, created)) {
        vm.ReportOutOfRange(kName, page, index);
    }
}

// Replaces the array's number with its element count. Failures push 0, so the program still finds
// one word there.
void CInstructions::ArrayNumof(CTesselVM& vm)
{
    std::int32_t a = -1;
    if (!vm.PopWord(a)) {
        vm.PushWord(0);
        return;
    }
    CArrayPage* array = vm.m_pageTable.GetArrayPage(a);
    if (array == nullptr) {
        vm.ReportInstructionError("ArrayNumof", common::Format(kNoArrayPage, a));
        vm.PushWord(0);
        return;
    }
    vm.PushWord(array->GetCount());
}

void CInstructions::NewDelegate(CTesselVM& vm)
{
    const int page = vm.m_pageTable.CreateDelegatePage();
    // Pushed before the check, so a failed creation leaves its negative number as the result.
    vm.PushWord(page);
    if (page < 0) {
        vm.ReportInstructionError("NewDelegate", kNewDelegateFailed);
    }
}

// The function number is on top of the stack and the object's page number below it. The delegate's
// number is pushed before the method is added, so if Set fails the program still has the new
// delegate as its result.
void CInstructions::NewDelegateFromMethod(CTesselVM& vm)
{
    constexpr char kName[] = "NewDelegateFromMethod";
    std::int32_t function = 0;
    std::int32_t object = -1;
    vm.PopWord(function);
    vm.PopWord(object);
    const int page = vm.m_pageTable.CreateDelegatePage();
    vm.PushWord(page);
    if (page < 0) {
        vm.ReportInstructionError(kName, kNewDelegateFailed);
        return;
    }
    CDelegatePage* delegate = vm.m_pageTable.GetDelegatePage(page);
    if (delegate == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoDelegatePage, page));
        return;
    }
    if (!delegate->Set(object, function)) {
        vm.ReportInstructionError(
            kName, common::Format("メソッドの追加に失敗しました\n構造体ページ番号 = %d\n関数番号 = %d"_sj,
                                  object, function));
    }
}

// Shared body of DelegatePlus and DelegateMinus. The right operand is popped, while the left one
// stays on the stack and is changed in place, so its number serves as the result without another
// push.
void CInstructions::DelegateCombine(CTesselVM& vm, bool plus)
{
    const char* name = plus ? "DelegatePlus" : "DelegateMinus";
    std::int32_t right = -1;
    if (!vm.PopWord(right)) {
        return;
    }
    if (vm.GetFrameWordCount() < 1) {
        vm.ReportStackUnderflow();
        return;
    }
    const std::int32_t left = vm.m_valueStack.GetData()[vm.m_valueStack.GetSize() - 1];
    CPageTable& table = vm.m_pageTable;
    CDelegatePage* source = table.GetDelegatePage(right);
    if (source == nullptr) {
        vm.ReportInstructionError(name, common::Format(kNoDelegatePage, right));
        return;
    }
    CDelegatePage* destination = table.GetDelegatePage(left);
    if (destination == nullptr) {
        vm.ReportInstructionError(name, common::Format(kNoDelegatePage, left));
        return;
    }
    if (plus ? !destination->Append(*source) : !destination->EraseEntriesOf(*source)) {
        vm.ReportInstructionError(name, common::Format(plus ? kPlusFailed : kMinusFailed, right, left));
    }
    // The right operand is consumed by the instruction, so its page is released even when
    // combining failed. It must come after the combination, which still reads the source page.
    if (!table.Release(right)) {
        vm.ReportInstructionError(
            name, common::Format("delegateページの削除に失敗しました\nページ番号 = %d"_sj, right));
    }
}

void CInstructions::DelegatePlus(CTesselVM& vm)
{
    DelegateCombine(vm, true);
}

void CInstructions::DelegateMinus(CTesselVM& vm)
{
    DelegateCombine(vm, false);
}

// Shared body of the two assigning forms. From the top, the stack holds the right delegate, the
// variable's index and the variable's page; three words go in and one, the right delegate, stays.
void CInstructions::DelegateCombineAssign(CTesselVM& vm, bool plus)
{
    const char* name = plus ? "DelegatePlusAssign" : "DelegateMinusAssign";
    std::int32_t words[3] = {};
    if (!vm.PopWords(words, 3)) {
        vm.PushWord(-1);
        return;
    }
    const std::int32_t s = words[0];
    // Put back before the variable is looked up, so every later exit leaves the same single word.
    // Unlike in DelegateCombine, the source is not released here, since its number remains on the
    // stack.
    vm.PushWord(s);
    std::int32_t* slot = VariableSlot(vm, words[2], words[1]);
    if (slot == nullptr) {
        vm.ReportOutOfRange(name, words[2], words[1]);
        return;
    }
    CPageTable& table = vm.m_pageTable;
    CDelegatePage* source = table.GetDelegatePage(s);
    if (source == nullptr) {
        vm.ReportInstructionError(name, common::Format(kNoDelegatePage, s));
        return;
    }
    // The delegate the variable names is modified in place; the slot itself keeps the same page
    // number.
    const std::int32_t v = *slot;
    CDelegatePage* destination = table.GetDelegatePage(v);
    if (destination == nullptr) {
        vm.ReportInstructionError(name, common::Format(kNoDelegatePage, v));
        return;
    }
    if (plus ? !destination->Append(*source) : !destination->EraseEntriesOf(*source)) {
        vm.ReportInstructionError(name, common::Format(plus ? kPlusFailed : kMinusFailed, s, v));
    }
}

void CInstructions::DelegatePlusAssign(CTesselVM& vm)
{
    DelegateCombineAssign(vm, true);
}

void CInstructions::DelegateMinusAssign(CTesselVM& vm)
{
    DelegateCombineAssign(vm, false);
}

}  // namespace ryn3vm
