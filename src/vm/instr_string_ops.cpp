// String instructions: append, assign, compare, characters, formatting and the
// lookup of a function by name. A string operand is consumed: its page is released
// once its text has been used.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/delegate_page.h"
#include "vm/function_match.h"
#include "vm/instr_operators.h"
#include "vm/instr_string_fast.h"
#include "vm/instructions.h"
#include "vm/opcodes.h"
#include "vm/page_messages.h"
#include "vm/string_page.h"
#include "vm/value_text.h"

namespace ryn3vm {

namespace {

constexpr auto& kReleaseFailed = "文字列ページの削除に失敗しました\nページ番号 = %d"_sj;
constexpr auto& kGrowFailed = "文字列ページの確保に失敗しました\nページ番号 = %d"_sj;
constexpr auto& kTemporaryFailed = "一時文字列オブジェクトの生成に失敗しました"_sj;
constexpr auto& kUnsupportedType = "未対応の型です\n型番号 = %d"_sj;

// The text of a string page, read in place: its length is the position of its NUL.
struct TextView {
    // The empty literal rather than null means a default view can always be handed to std::string
    // or std::string_view, which is how an operand without a page ends up as empty text.
    const char* data = "";
    std::size_t length = 0;
};

// The view borrows the page's own characters and copies nothing. It must not be used once the page
// has been changed or released, so callers that need the text longer make a std::string of it.
TextView ViewText(CStringPage& page)
{
    TextView view;
    view.data = page.GetText();
    view.length = static_cast<std::size_t>(page.GetLength());
    return view;
}

// A string operand that the instruction has popped: its page (null when the number
// named none, after the report) is read in place and released by Consume.
class StringOperand {
public:
    // Looks the page up at once and reports a number that names none. The text then stays empty,
    // so an instruction can carry on with an empty string and still leave its result on the stack,
    // without testing for the missing page itself.
    StringOperand(CTesselVM& vm, const char* name, std::int32_t number)
        : m_vm(vm), m_name(name), m_number(number)
    {
        m_page = vm.GetPageTable().GetStringPage(number);
        if (m_page == nullptr) {
            vm.ReportInstructionError(name, common::Format(kNoStringPage, number));
        } else {
            m_text = ViewText(*m_page);
        }
    }

    const TextView& Text() const { return m_text; }
    CStringPage* Page() const { return m_page; }

    // Has to be called on each path that leaves an instruction, because the class has no
    // destructor that would release the page. An operand whose page was not found is skipped, so
    // its number is not reported a second time.
    void Consume()
    {
        if (m_page != nullptr && !m_vm.GetPageTable().Release(m_number)) {
            m_vm.ReportInstructionError(m_name, common::Format(kReleaseFailed, m_number));
        }
        // The release may have ended the page, so the pointer and the view into it are dropped
        // together. A second call then finds null and does nothing.
        m_page = nullptr;
        m_text = TextView();
    }

private:
    CTesselVM& m_vm;
    const char* m_name;
    std::int32_t m_number;
    CStringPage* m_page = nullptr;
    TextView m_text;
};

// The result is negative when left sorts first, zero for equal texts and positive otherwise;
// StringCompare depends on that sign. The lengths are passed along with the pointers, so no NUL
// has to be searched for.
int CompareTexts(const TextView& left, const TextView& right)
{
    return faststring::CompareTexts(std::string_view(left.data, left.length),
                                    std::string_view(right.data, right.length));
}

}  // namespace

// Appends the popped right text to the page of the left operand, in place. The left number is only
// read and never leaves the stack, so it serves as the result and nothing has to be pushed.
void CInstructions::StringPlus(CTesselVM& vm)
{
    constexpr char kName[] = "StringPlus";
    std::int32_t number = -1;
    if (!vm.PopWord(number)) {
        return;
    }
    StringOperand right(vm, kName, number);
    // The left operand must belong to the current frame, or the read below would reach words of
    // the caller. The right operand is already off the stack, so it is released before the
    // underflow is reported.
    if (vm.GetFrameWordCount() < 1) {
        right.Consume();
        vm.ReportStackUnderflow();
        return;
    }
    const std::int32_t left = vm.m_valueStack.GetData()[vm.m_valueStack.GetSize() - 1];
    CStringPage* page = vm.m_pageTable.GetStringPage(left);
    if (page == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoStringPage, left));
    } else if (page == right.Page()) {
        // Both operands are the same page, so the view points into the very buffer that Append may
        // move or overwrite. The copy keeps the source steady: "ab" becomes "abab".
        const std::string copy(right.Text().data, right.Text().length);
        if (!page->Append(copy.data(), copy.size())) {
            vm.ReportInstructionError(kName, common::Format(kGrowFailed, left));
        }
    } else if (!page->Append(right.Text().data, right.Text().length)) {
        vm.ReportInstructionError(kName, common::Format(kGrowFailed, left));
    }
    // Released only after the append, since the right text is read straight from its page.
    right.Consume();
}

// Copies the text into the page that the variable already holds, so the variable keeps its page
// number. The source number has been pushed back by PopPageAssignment as the value of the
// expression, which is why its page is not released here and no path pushes anything.
void CInstructions::StringAssign(CTesselVM& vm)
{
    constexpr char kName[] = "StringAssign";
    std::int32_t d = -1;
    std::int32_t s = -1;
    if (!PopPageAssignment(vm, kName, d, s)) {
        return;
    }
    CStringPage* source = vm.m_pageTable.GetStringPage(s);
    if (source == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoStringPage, s));
        return;
    }
    CStringPage* destination = vm.m_pageTable.GetStringPage(d);
    if (destination == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoStringPage, d));
        return;
    }
    // One page on both sides already holds the right text, and copying would read from the buffer
    // being written.
    if (destination == source) {
        return;
    }
    const TextView text = ViewText(*source);
    if (!destination->TrySetText(text.data, static_cast<int>(text.length))) {
        vm.ReportInstructionError(
            kName,
            common::Format(
                "文字列ページの確保に失敗しました\nコピー元ページ番号 = %d\nコピー先ページ番号 = %d"_sj, s,
                d));
    }
}

// Expects the right operand on top, then the index and the page of the variable. Whatever happens,
// exactly one word is pushed: the number of a new string with the whole text, or -1. Code after
// the instruction can therefore count on the stack depth even after an error.
void CInstructions::StringPlusAssign(CTesselVM& vm)
{
    constexpr char kName[] = "StringPlusAssign";
    std::int32_t number = -1;
    if (!vm.PopWord(number)) {
        vm.PushWord(-1);
        return;
    }
    // From here on each early return has to consume the operand first, or its reference would stay
    // behind.
    StringOperand right(vm, kName, number);
    std::int32_t index = 0;
    std::int32_t page = -1;
    if (!vm.PopWord(index) || !vm.PopWord(page)) {
        right.Consume();
        vm.PushWord(-1);
        return;
    }
    // Null stands for a missing variable page as well as for an index outside it, and both are
    // reported as out of range.
    std::int32_t* slot = VariableSlot(vm, page, index);
    if (slot == nullptr) {
        right.Consume();
        vm.ReportOutOfRange(kName, page, index);
        vm.PushWord(-1);
        return;
    }
    // The number is copied out of the slot because the steps after the release below look the page
    // up again by number and must not rely on older pointers.
    const std::int32_t d = *slot;
    CStringPage* destination = vm.m_pageTable.GetStringPage(d);
    if (destination == nullptr) {
        right.Consume();
        vm.ReportInstructionError(kName, common::Format(kNoStringPage, d));
        vm.PushWord(-1);
        return;
    }
    bool grown = false;
    if (destination == right.Page()) {
        // For s += s the source is the buffer being extended, so it is copied first, as in
        // StringPlus.
        const std::string copy(right.Text().data, right.Text().length);
        grown = destination->Append(copy.data(), copy.size());
    } else {
        grown = destination->Append(right.Text().data, right.Text().length);
    }
    // The append has finished reading the operand's text, so its page may go now. If it was the
    // destination page too, the destination pointer may be stale after this line.
    right.Consume();
    if (!grown) {
        vm.ReportInstructionError(kName, common::Format(kGrowFailed, d));
    }
    // A statement `s += t;` releases the expression's copy with "PageDec" at once. When
    // that comes next and nothing looks at single instructions, the copy, as long as
    // the whole text, is not made: -1 stands for it, which "PageDec" passes over.
    // Otherwise building a text piece by piece would copy it whole on every piece.
    if (!vm.m_step && vm.GetTraceCallback() == nullptr &&
        static_cast<std::uint64_t>(vm.m_ip) + 2 <= vm.m_codeSize &&
        (vm.m_code[vm.m_ip] | (vm.m_code[vm.m_ip + 1] << 8)) == static_cast<unsigned>(Opcode::PageDec)) {
        // The next opcode was read as two bytes, low byte first, and the size test keeps both
        // inside the code: with m_codeSize 10, an m_ip of 8 reads bytes 8 and 9, while 9 fails the
        // test and takes the full path.
        vm.PushWord(-1);
        return;
    }
    // The variable's own page may have gone if the operand was its last reference.
    destination = vm.m_pageTable.GetStringPage(d);
    // A page that has gone gives an empty text, so a result is still created and pushed.
    const TextView text = destination != nullptr ? ViewText(*destination) : TextView();
    const int result = vm.m_pageTable.CreateStringPage(std::string_view(text.data, text.length));
    if (result < 0) {
        vm.ReportInstructionError(kName, kTemporaryFailed);
    }
    vm.PushWord(result);
}

// Serves all the string relations: the texts are ordered once and the opcode only decides how the
// sign is read. The right operand was pushed last and so comes off first. A missing page is
// reported and then compared as empty text, and a word is still pushed.
void CInstructions::StringCompare(CTesselVM& vm, Opcode relation)
{
    constexpr char kName[] = "StringRelation";
    std::int32_t rightNumber = -1;
    std::int32_t leftNumber = -1;
    if (!vm.PopWord(rightNumber) || !vm.PopWord(leftNumber)) {
        vm.PushWord(0);
        return;
    }
    StringOperand right(vm, kName, rightNumber);
    StringOperand left(vm, kName, leftNumber);
    // Left is passed first, so "a" against "b" gives a negative order: less and less-or-equal
    // yield 1, equal and greater yield 0. This has to come before the two Consume calls, which
    // drop the views.
    const int order = CompareTexts(left.Text(), right.Text());
    bool result = false;
    switch (relation) {
        case Opcode::StringNotEqualTo:
            result = order != 0;
            break;
        case Opcode::StringEqualTo:
            result = order == 0;
            break;
        case Opcode::StringLess:
            result = order < 0;
            break;
        case Opcode::StringGreater:
            result = order > 0;
            break;
        case Opcode::StringLessEqual:
            result = order <= 0;
            break;
        // Greater-or-equal has no case of its own; it is what remains after the relations above,
        // so a new relation needs its own case before this one.
        default:
            result = order >= 0;
            break;
    }
    // Two operands with the same number are released once each, matching the two words that were
    // popped.
    right.Consume();
    left.Consume();
    vm.PushWord(result ? 1 : 0);
}

// Takes the index from the top and the string number below it, and pushes the character, or 0 when
// a pop fails or the page is missing. The page is only looked up and not released, unlike the
// operands handled through StringOperand. The index goes to GetChar as it is, without a range test
// here.
void CInstructions::CharRef(CTesselVM& vm)
{
    std::int32_t n = 0;
    std::int32_t s = -1;
    if (!vm.PopWord(n) || !vm.PopWord(s)) {
        vm.PushWord(0);
        return;
    }
    CStringPage* page = vm.m_pageTable.GetStringPage(s);
    if (page == nullptr) {
        vm.ReportInstructionError("CharRef", common::Format(kNoStringPage, s));
        vm.PushWord(0);
        return;
    }
    vm.PushWord(page->GetChar(n));
}

void CInstructions::CharAssign(CTesselVM& vm)
{
    constexpr char kName[] = "CharAssign";
    std::int32_t words[3] = {};
    if (!vm.PopWords(words, 3)) {
        vm.PushWord(0);
        return;
    }
    // PopWords delivers the top of the stack first: the character k, then the index n, then the
    // string page s.
    const std::int32_t k = words[0];
    const std::int32_t n = words[1];
    const std::int32_t s = words[2];
    // The assigned character is the value of the expression. Pushing it before the page is looked
    // up means the error paths below also leave it there.
    vm.PushWord(k);
    CStringPage* page = vm.m_pageTable.GetStringPage(s);
    if (page == nullptr) {
        vm.ReportInstructionError(kName, common::Format(kNoStringPage, s));
        return;
    }
    // The character comes first and the index second, the reverse of the order in which the
    // message below names its values.
    if (!page->SetChar(k, n)) {
        vm.ReportInstructionError(kName,
                                  common::Format("範囲外アクセスエラー\n(Page = %d, Index = %d)"_sj, s, n));
    }
}

// The operand in the code selects how the value word is read: 2 and 48 go through the integer
// formatter, 3 through the float one, and 4 treats it as the number of another string. The value
// lies on top of the stack with the format string below it.
void CInstructions::StringModulus(CTesselVM& vm)
{
    constexpr char kName[] = "StringModulus";
    const std::int32_t type = vm.ReadOperand(0);
    // Formatted into the table's reused buffer: the text only passes through on its
    // way into the result's page.
    std::string& text = vm.m_pageTable.ScratchText();
    // The buffer still holds what its last user left, and the integer and float helpers append to
    // it, so old text would otherwise lead the result.
    text.clear();
    switch (type) {
        case 2:
        case 48: {
            std::int32_t value = 0;
            std::int32_t format = -1;
            vm.PopWord(value);
            vm.PopWord(format);
            StringOperand operand(vm, kName, format);
            // The format is read in place from its page, so the operand may be consumed only after
            // the text has been built.
            AppendStringModulusInt(text, std::string_view(operand.Text().data, operand.Text().length), value);
            operand.Consume();
            break;
        }
        case 3: {
            std::int32_t value = 0;
            std::int32_t format = -1;
            vm.PopWord(value);
            vm.PopWord(format);
            StringOperand operand(vm, kName, format);
            AppendStringModulusFloat(text, std::string_view(operand.Text().data, operand.Text().length),
                                     floatop::Value(value));
            operand.Consume();
            break;
        }
        case 4: {
            std::int32_t value = -1;
            std::int32_t format = -1;
            vm.PopWord(value);
            vm.PopWord(format);
            StringOperand valueOperand(vm, kName, value);
            // Copied because the value's page is released before the format string is even looked
            // up, and the text is still needed for the formatting after that.
            const std::string valueText(valueOperand.Text().data, valueOperand.Text().length);
            valueOperand.Consume();
            StringOperand formatOperand(vm, kName, format);
            text = FormatStringModulus(
                std::string_view(formatOperand.Text().data, formatOperand.Text().length), valueText);
            formatOperand.Consume();
            break;
        }
        default:
            vm.ReportInstructionError(kName, common::Format(kUnsupportedType, type));
            break;
    }
    // An unsupported type arrives here with empty text and still gets a string page. A negative
    // number is reported but pushed all the same, so the instruction leaves one word in either
    // case.
    const int result = vm.m_pageTable.CreateStringPage(text);
    if (result < 0) {
        vm.ReportInstructionError(kName, kTemporaryFailed);
    }
    vm.PushWord(result);
}

// Turns the top word into a new string page, reading it as the type given in the code. The cases
// only fill the local text; a missing delegate or an unsupported type leaves it empty, and the
// shared last line pushes the number of the page made from it.
void CInstructions::ToString(CTesselVM& vm)
{
    constexpr char kName[] = "ToString";
    const std::int32_t type = vm.ReadOperand(0);
    std::string text;
    std::int32_t value = 0;
    switch (type) {
        case typecode::kInt:
            vm.PopWord(value);
            text = StringModulusInt("%d", value);
            break;
        case 1:
            vm.PopWord(value);
            text = StringModulusInt("%c", value);
            break;
        case typecode::kFloat:
            vm.PopWord(value);
            text = StringModulusFloat("%f", floatop::Value(value));
            break;
        case typecode::kBool:
            vm.PopWord(value);
            // Any word other than 0 counts as true, not just 1.
            text = value != 0 ? "true" : "false";
            break;
        case typecode::kDelegate: {
            vm.PopWord(value);
            CDelegatePage* page = vm.m_pageTable.GetDelegatePage(value);
            if (page == nullptr) {
                vm.ReportInstructionError(kName, common::Format(kNoDelegatePage, value));
                break;
            }
            common::CStringWrapper names;
            page->GetNames(&names);
            // The names are copied into text because the wrapper that holds them ends with this
            // case.
            text = names.GetString();
            break;
        }
        default:
            vm.ReportInstructionError(kName, common::Format(kUnsupportedType, type));
            break;
    }
    vm.PushWord(vm.m_pageTable.CreateStringPage(text));
}

// Looks for a function with the popped name that fits the delegate type given in the code, and
// pushes its number. An unknown delegate type, an unknown name and a function that does not fit
// all push 0.
void CInstructions::StringToMethod(CTesselVM& vm)
{
    const std::int32_t type = vm.ReadOperand(0);
    std::int32_t number = -1;
    vm.PopWord(number);
    StringOperand operand(vm, "StringToMethod", number);
    // The name is needed for the search further down, after the operand's page has been released,
    // so it is copied here.
    const std::string name(operand.Text().data, operand.Text().length);
    operand.Consume();
    const FunctionDesc* delegate = vm.m_program.GetDelegate(type);
    if (delegate == nullptr) {
        vm.PushWord(0);
        return;
    }
    std::vector<CObjType> slotTypes;
    // The argument slots are the first entries of the delegate's variables. The smaller count wins
    // so that the loop stays inside the list: an argumentSlotCount of 3 with 2 variables gives 2.
    const std::size_t slots = std::min<std::size_t>(delegate->argumentSlotCount, delegate->variables.size());
    slotTypes.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        slotTypes.push_back(delegate->variables[i].type);
    }
    // The search key joins the name with the delegate's argument types, so among functions sharing
    // a name the one with these arguments is sought.
    const int function = vm.m_program.FindFunctionBySignature(BuildSignature(name, slotTypes));
    // A search without a result shows up as null here. A function that was found must still pass
    // SameSignature against the delegate before its number is used.
    const FunctionDesc* found = vm.m_program.GetFunction(function);
    vm.PushWord(found != nullptr && SameSignature(*found, *delegate) ? function : 0);
}

}  // namespace ryn3vm
