// The delegate call: "PrepareCallDelegate" places the default result, and each
// "CallDelegate" calls the next entry with its own copy of the arguments.
#include "vm/delegate_call.h"

#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/delegate_page.h"
#include "vm/instructions.h"
#include "vm/page_messages.h"
#include "vm/type_codes.h"

namespace ryn3vm {

namespace {

// What the word at `i` holds, as far as copying and releasing go: a page to copy,
// or a plain word. An optional's page counts only when its null flag says present.
bool HoldsPage(const FunctionDesc& delegate, const std::int32_t* words, int count, int i, bool& known)
{
    known = true;
    const int slots = static_cast<int>(delegate.variables.size());
    // A word beyond the described variables counts as plain and known: it is copied as it stands
    // and released as nothing.
    if (i >= slots) {
        return false;
    }
    const CObjType& type = delegate.variables[static_cast<std::size_t>(i)].type;
    const int code = type.GetCode();
    if (IsPageValueType(code)) {
        return true;
    }
    if (code == typecode::kOptional) {
        // An optional is a page word followed by its flag word, and flag 0 means present. {7, 0}
        // holds page 7, while {7, 1} holds nothing even though its first word looks like a page.
        // If the flag would lie past `count`, the word is treated as plain.
        return IsPageValueType(type.GetInnerTypeCode()) && i + 1 < count && words[i + 1] == 0;
    }
    // `known` turns false just for a type code outside these groups. ReleaseDelegateArguments
    // fails on it, while CopyDelegateArguments ignores it and copies the word unchanged.
    known = code == typecode::kVoid || IsScalarType(code) || IsReferenceType(code);
    return false;
}

}  // namespace

bool PushDefaultValue(CPageTable& table, memory::CFastIntVector& stack, const CObjType& type, int auxiliary)
{
    const int code = type.GetCode();
    if (IsScalarType(code)) {
        return stack.PushBack(0);
    }
    // A null reference is page -1 with index 0, two words, so the stack depth matches that of a
    // real reference.
    if (IsIndexedReferenceType(code)) {
        return stack.PushBack(-1) && stack.PushBack(0);
    }
    if (IsPageReferenceType(code)) {
        return stack.PushBack(-1);
    }
    switch (code) {
        case typecode::kVoid:
            return true;
        case typecode::kString: {
            const int page = table.CreateStringPage();
            // The page number is pushed before it is tested, so even a failed creation leaves its
            // one word (-1 or another negative) on the stack. Swapping the operands would leave
            // the stack one word short for the code that later pops the result.
            return stack.PushBack(page) && page >= 0;
        }
        case typecode::kStruct: {
            const int page = table.CreateStructPage(auxiliary, true);
            return stack.PushBack(page) && page >= 0;
        }
        case typecode::kDelegate: {
            const int page = table.CreateDelegatePage();
            return stack.PushBack(page) && page >= 0;
        }
        case typecode::kArray: {
            const CObjType* element = type.GetElementType();
            // An array type without an element type is handled like a failed creation: -1 is
            // pushed and the answer is false.
            const int page = element != nullptr ? table.CreateArrayPage(*element) : -1;
            return stack.PushBack(page) && page >= 0;
        }
        case typecode::kGenericRef: {
            // The reference takes one word (page -1) or two (page -1, index 0), depending on the
            // type. Another count fails with the first word already pushed.
            const int words = type.GetRefSlotCount();
            if (!stack.PushBack(-1)) {
                return false;
            }
            if (words == 2) {
                return stack.PushBack(0);
            }
            return words == 1;
        }
        case typecode::kOptional: {
            // The last slot is the flag, the others belong to the inner value. With 2 slots and
            // depth 0 the words are -1, 1; the nonzero flag is what makes HoldsPage and
            // ReleaseReturnWords treat the value as absent.
            const int inner = type.GetSlotCount() - 1;
            for (int i = 0; i < inner; ++i) {
                if (!stack.PushBack(-1)) {
                    return false;
                }
            }
            return stack.PushBack(type.GetOptionalDepth() + 1);
        }
        default:
            return false;
    }
}

void PushNoneValue(memory::CFastIntVector& stack, const CObjType& type)
{
    const int code = type.GetCode();
    const int words = type.GetSlotCount();
    if (code == typecode::kOptional) {
        for (int i = 0; i + 1 < words; ++i) {
            stack.PushBack(-1);
        }
        stack.PushBack(type.GetOptionalDepth() + 1);
        return;
    }
    // No page is created here, unlike in PushDefaultValue: a string becomes -1 rather than a new
    // string page. ReleaseReturnWords accepts that -1 as nothing to release, so the none value can
    // later be popped and released like a real result.
    const bool pages = IsPageType(code) || code == typecode::kGenericRef;
    for (int i = 0; i < words; ++i) {
        // A reference's index word follows its page word.
        stack.PushBack(pages && i == 0 ? -1 : 0);
    }
}

bool PopReturnWords(memory::CFastIntVector& stack, const CObjType& type, std::int32_t* buffer)
{
    if (type.GetCode() == typecode::kVoid) {
        return true;
    }
    const int words = type.GetSlotCount();
    // Tested before a word is moved, so on failure both the stack and the buffer are unchanged.
    // The upper limit keeps the copy inside the caller's buffer of kMaxReturnWords words.
    if (words < 1 || words > kMaxReturnWords || stack.GetSize() < words) {
        return false;
    }
    // With 10 words on the stack and a result of 2, `top` points at word 8: buffer[0] gets word 8,
    // buffer[1] gets word 9, and the stack shrinks to 8.
    const std::int32_t* top = stack.GetData() + stack.GetSize() - words;
    for (int i = 0; i < words; ++i) {
        buffer[i] = top[i];
    }
    return stack.Resize(stack.GetSize() - words);
}

bool PushReturnWords(memory::CFastIntVector& stack, const CObjType& type, const std::int32_t* buffer)
{
    if (type.GetCode() == typecode::kVoid) {
        return true;
    }
    const int words = type.GetSlotCount();
    if (words < 1 || words > kMaxReturnWords) {
        return false;
    }
    for (int i = 0; i < words; ++i) {
        if (!stack.PushBack(buffer[i])) {
            return false;
        }
    }
    return true;
}

bool ReleaseReturnWords(CPageTable& table, const CObjType& type, const std::int32_t* words)
{
    const int code = type.GetCode();
    if (IsPageValueType(code)) {
        // -1 stands for no page, so there is nothing to release and that counts as success.
        return words[0] == -1 || table.Release(words[0]);
    }
    if (code == typecode::kOptional) {
        const int inner = type.GetInnerTypeCode();
        // An optional of a scalar or reference owns no page. The answer then just says whether the
        // inner type is a known one.
        if (!IsPageValueType(inner)) {
            return IsScalarType(inner) || IsReferenceType(inner);
        }
        // words[1] is the flag: a nonzero one means absent, and words[0] is then not looked at as
        // a page.
        return words[1] != 0 || words[0] == -1 || table.Release(words[0]);
    }
    return code == typecode::kVoid || IsScalarType(code) || IsReferenceType(code);
}

bool CopyDelegateArguments(CPageTable& table, std::int32_t* destination, const std::int32_t* source,
                           int count, const FunctionDesc& delegate)
{
    bool copied = true;
    for (int i = 0; i < count; ++i) {
        bool known = true;
        // Plain words, absent optionals and -1 go across unchanged. Reference words are among
        // them, so the copy refers to the same page as the source does.
        if (!HoldsPage(delegate, source, count, i, known) || source[i] == -1) {
            destination[i] = source[i];
            continue;
        }
        destination[i] = table.CopyPage(source[i]);
        if (destination[i] < 0) {
            // The entry must not release a page it was never given.
            destination[i] = -1;
            // The loop goes on after a failed copy, so the destination is filled to the end and
            // can be released as a whole. The caller learns of the failure from the answer alone.
            copied = false;
        }
    }
    return copied;
}

bool ReleaseDelegateArguments(CPageTable& table, const std::int32_t* words, int count,
                              const FunctionDesc& delegate)
{
    for (int i = 0; i < count; ++i) {
        bool known = true;
        if (HoldsPage(delegate, words, count, i, known)) {
            if (words[i] != -1 && !table.Release(words[i])) {
                return false;
            }
        } else if (!known) {
            return false;
        }
    }
    return true;
}

void CInstructions::PrepareCallDelegate(CTesselVM& vm)
{
    constexpr char kName[] = "PrepareCallDelegate";
    const std::int32_t type = vm.ReadOperand(0);
    const FunctionDesc* delegate = vm.m_program.GetDelegate(type);
    if (delegate == nullptr) {
        vm.ReportInstructionError(
            kName, common::Format("delegate型情報の取得に失敗しました\ndelegate型番号 = %d"_sj, type));
        return;
    }
    const auto count = static_cast<std::int32_t>(delegate->argumentSlotCount);
    // The frame must hold the argument words and the delegate's page word below them; the test
    // keeps the rotation from reaching into the words of the calling function.
    if (count + 1 > vm.GetFrameWordCount()) {
        vm.ReportStackUnderflow();
        return;
    }
    // [D, arguments...] becomes [arguments..., D] in place.
    std::int32_t* words = vm.m_valueStack.GetData() + vm.m_valueStack.GetSize() - count - 1;
    const std::int32_t page = words[0];
    // Moving upwards reads each word before it is overwritten. With two arguments [D, a, b]
    // becomes [a, b, b], and storing D in the last slot gives [a, b, D].
    for (std::int32_t i = 0; i < count; ++i) {
        words[i] = words[i + 1];
    }
    words[count] = page;
    // A missing delegate page is reported, but the default result is still pushed below, so the
    // stack keeps the layout CallDelegate expects.
    if (CDelegatePage* target = vm.m_pageTable.GetDelegatePage(page)) {
        target->PrepareCall();
    } else {
        vm.ReportInstructionError(kName, common::Format(kNoDelegatePage, page));
    }
    const CObjType& result = delegate->returnType;
    // The result goes above the delegate's page word, leaving [arguments..., D, result]. It is
    // what the caller receives when the delegate has no entry to call.
    if (!PushDefaultValue(vm.m_pageTable, vm.m_valueStack, result, result.GetIndex())) {
        vm.ReportInstructionError(
            kName, common::Format(
                       "ダミーの戻り値のプッシュに失敗しました\n型名 = %s\n型番号 = %d\n型補助番号 = %d"_sj,
                       result.GetTypeName(), result.GetCode(), result.GetIndex()));
    }
}

// Takes [arguments..., D, result] from the stack. While entries remain it leaves [argument
// copies..., D] and enters the next function, whose own result then completes the layout for the
// following round. When none remain it leaves the result alone and jumps to the second operand. So
// the result of the last called entry is the result of the whole delegate call.
void CInstructions::CallDelegate(CTesselVM& vm)
{
    constexpr char kName[] = "CallDelegate";
    const std::int32_t type = vm.ReadOperand(0);
    const std::int32_t end = vm.ReadOperand(1);
    const FunctionDesc* delegate = vm.m_program.GetDelegate(type);
    if (delegate == nullptr) {
        vm.ReportInstructionError(
            kName, common::Format("delegate型情報の取得に失敗しました\ndelegate型番号 = %d"_sj, type));
        return;
    }
    const CObjType& result = delegate->returnType;
    // GetSlotCount is not asked for void, which takes no word here just as in PopReturnWords and
    // PushReturnWords.
    const int resultWords = result.GetCode() == typecode::kVoid ? 0 : result.GetSlotCount();
    const auto count = static_cast<std::int32_t>(delegate->argumentSlotCount);
    if (resultWords < 0 || resultWords > kMaxReturnWords ||
        count + 1 + resultWords > vm.GetFrameWordCount()) {
        vm.ReportStackUnderflow();
        return;
    }
    CPageTable& table = vm.m_pageTable;
    memory::CFastIntVector& stack = vm.m_valueStack;
    std::int32_t returned[kMaxReturnWords] = {};
    if (!PopReturnWords(stack, result, returned)) {
        vm.ReportInstructionError(kName,
                                  common::Format("戻り値のポップに失敗しました\n型名 = %s\n型番号 = %d"_sj,
                                                 result.GetTypeName(), result.GetCode()));
    }
    std::int32_t page = -1;
    vm.PopWord(page);
    CDelegatePage* target = table.GetDelegatePage(page);
    if (target == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoDelegatePage, page));
    }
    // The arguments in stack order; the popped words go to the entry, the copies stay.
    static thread_local std::vector<std::int32_t> arguments;
    // Taken out of the stack before the copies are made, because these land in the same slots:
    // with 12 words and 2 arguments the originals sit at 10 and 11, and after the Resize `base` is
    // 10 again.
    arguments.assign(stack.GetData() + stack.GetSize() - count, stack.GetData() + stack.GetSize());
    stack.Resize(stack.GetSize() - count);
    int object = -1;
    int number = 0;
    int captured = -1;
    // A missing delegate page takes the same way out as a delegate with no entry left, so the
    // error above also ends the round of calls instead of repeating it.
    if (target == nullptr || !target->NextCall(object, number, captured)) {
        if (!ReleaseDelegateArguments(table, arguments.data(), count, *delegate)) {
            vm.ReportInstructionError(kName, "引数の削除に失敗しました\ndelegate型名 = "_sj + delegate->name);
        }
        // Put back for the caller: the last entry's result, or the default from
        // PrepareCallDelegate when nothing ran.
        if (!PushReturnWords(stack, result, returned)) {
            vm.ReportInstructionError(
                kName, common::Format("戻り値のプッシュに失敗しました\n型名 = %s\n型番号 = %d"_sj,
                                      result.GetTypeName(), result.GetCode()));
        }
        vm.m_ip = static_cast<std::uint32_t>(end);
        return;
    }
    const std::int32_t base = stack.GetSize();
    if (!stack.Resize(base + count) ||
        !CopyDelegateArguments(table, stack.GetData() + base, arguments.data(), count, *delegate)) {
        vm.ReportInstructionError(kName, "引数のコピーに失敗しました\ndelegate型名 = "_sj + delegate->name);
    }
    // D goes back on top of the copies, so the next CallDelegate finds its arguments and delegate
    // where this one did.
    vm.PushWord(page);
    // An entry without a function, such as one whose signature CDelegatePage::Load could not find
    // (stored as 0), is passed over. The earlier result goes back on the stack, and the popped
    // arguments are released because no function takes them.
    if (number <= 0) {
        PushReturnWords(stack, result, returned);
        ReleaseDelegateArguments(table, arguments.data(), count, *delegate);
        return;
    }
    // The result of the earlier entry is given up now that another function is about to supply a
    // new one; without this its page would keep a reference that no stack word stands for.
    if (!ReleaseReturnWords(table, result, returned)) {
        vm.ReportInstructionError(kName,
                                  common::Format("戻り値の削除に失敗しました\n型名 = %s\n型番号 = %d"_sj,
                                                 result.GetTypeName(), result.GetCode()));
    }
    const FunctionDesc* function = vm.m_program.GetFunction(number);
    if (function == nullptr) {
        // The result's pages were released above: none values take their place.
        PushNoneValue(stack, result);
        ReleaseDelegateArguments(table, arguments.data(), count, *delegate);
        vm.ReportInstructionError(kName,
                                  common::Format("関数情報の取得に失敗しました\n関数番号 = %d"_sj, number));
        return;
    }
    // The call takes the words as popped: the last argument word first.
    std::vector<std::int32_t>& popped = arguments;
    std::reverse(popped.begin(), popped.end());
    // Object -1 marks a plain function; otherwise the entry is a method of that struct page.
    // `captured` is the function page the entry holds for a nested function, or -1.
    if (object == -1) {
        if (!vm.CallFunction(*function, popped, captured)) {
            vm.ReportInstructionError(kName, "関数の呼び出しに失敗しました\n関数名 = "_sj + function->name);
        }
    } else if (!vm.CallAsMethod(*function, object, popped, captured)) {
        vm.ReportInstructionError(kName, "メソッドの呼び出しに失敗しました\n関数名 = "_sj + function->name);
    }
}

}  // namespace ryn3vm
