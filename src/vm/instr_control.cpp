// Control flow and call instructions: jumps, switches, calls, return, library calls,
// the message and assertion instructions and the markers that catch stray execution.
#include <memory>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/dll_call.h"
#include "vm/engine_callbacks.h"
#include "vm/library_table.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

void CTesselVM::OpJump()
{
    m_ip = static_cast<std::uint32_t>(ReadOperand(0));
}

void CTesselVM::OpJumpIfZero()
{
    std::int32_t v = 0;
    if (PopWord(v) && v == 0) {
        m_ip = static_cast<std::uint32_t>(ReadOperand(0));
    }
}

void CTesselVM::OpJumpIfNotZero()
{
    std::int32_t v = 0;
    if (PopWord(v) && v != 0) {
        m_ip = static_cast<std::uint32_t>(ReadOperand(0));
    }
}

void CTesselVM::JumpToSwitchCase(const SwitchTable& table, bool found, std::int32_t address)
{
    if (found) {
        m_ip = static_cast<std::uint32_t>(address);
    } else if (table.defaultAddress != -1) {
        m_ip = static_cast<std::uint32_t>(table.defaultAddress);
    }
}

void CTesselVM::OpSwitch()
{
    const std::int32_t number = ReadOperand(0);
    std::int32_t v = 0;
    if (!PopWord(v)) {
        return;
    }
    const SwitchTable* table = m_program.GetSwitch(number);
    if (table == nullptr) {
        ReportInstructionError("Switch",
                               common::Format("無効なswitchテーブルです\nテーブル番号 = %d"_sj, number));
        return;
    }
    if (table->caseType != kIntSwitch) {
        return;
    }
    const auto entry = table->cases.find(v);
    JumpToSwitchCase(*table, entry != table->cases.end(), entry != table->cases.end() ? entry->second : -1);
}

void CTesselVM::OpStringSwitch()
{
    const std::int32_t number = ReadOperand(0);
    const std::uint32_t stops = m_stopCount;
    const std::string text = PopString("StringSwitch");
    if (m_stopCount != stops) {
        return;
    }
    const SwitchTable* table = m_program.GetSwitch(number);
    if (table == nullptr) {
        ReportInstructionError("StringSwitch",
                               common::Format("無効なswitchテーブルです\nテーブル番号 = %d"_sj, number));
        return;
    }
    if (table->caseType != kStringSwitch) {
        return;
    }
    const auto entry = table->stringCases.find(text);
    JumpToSwitchCase(*table, entry != table->stringCases.end(),
                     entry != table->stringCases.end() ? entry->second : -1);
}

void CTesselVM::OpReturn()
{
    constexpr char kName[] = "Return";
    const CallFrame& frame = m_frames.Top();
    if (frame.kind == CallFrame::kNoKind) {
        ReportInstructionError(kName, "状態が枯渇しました"_sj);
        return;
    }
    const std::int32_t kind = frame.kind;
    if (kind == callkind::kBottom) {
        return;
    }
    if (kind == callkind::kMethod && !m_structPageStack.IsEmpty() &&
        m_pageTable.Release(m_structPageStack.Top())) {
        m_structPageStack.Pop();
        FollowStructPage();
    }
    // The frame goes, page and all; its base and return offset are read first.
    m_frameBase = frame.frameBase;
    const std::int32_t offset = frame.returnOffset;
    if (!PopLocalPage()) {
        ReportInstructionError(kName, "ローカルページのポップと解放に失敗しました"_sj);
        return;
    }
    if (offset == kReturnFromGlobalConstructor) {
        m_executing = false;
    } else if (offset == kReturnFromMain) {
        // main's result, when it left one.
        if (GetFrameWordCount() > 0) {
            std::int32_t result = 0;
            PopWord(result);
        }
        ReleaseGlobalPage();
        ReportFatalError("main関数の処理が終わりました"_sj);
    } else {
        m_ip = static_cast<std::uint32_t>(offset);
        if (kind == callkind::kNative) {
            m_executing = false;
        }
    }
}

void CTesselVM::OpCallFunc()
{
    const std::int32_t number = ReadOperand(0);
    const FunctionDesc* function = m_program.GetFunction(number);
    if (function == nullptr) {
        ReportInstructionError("CallFunc",
                               common::Format("関数情報の取得に失敗しました\n関数番号 = %d"_sj, number));
        return;
    }
    if (GetFrameWordCount() < 0 ||
        function->argumentSlotCount > static_cast<std::uint32_t>(GetFrameWordCount())) {
        ReportStackUnderflow();
        return;
    }
    const auto count = static_cast<std::int32_t>(function->argumentSlotCount);
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    PopWords(words.data(), count);
    if (!CallFunction(*function, words, GetCurrentLocalPage())) {
        ReportInstructionError("CallFunc", "関数呼び出しに失敗しました\n関数名 = "_sj + function->name);
    }
}

void CTesselVM::OpCallMethod()
{
    const std::int32_t count = ReadOperand(0);
    if (count < 0 || static_cast<std::int64_t>(count) + 2 > GetFrameWordCount()) {
        ReportStackUnderflow();
        return;
    }
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    PopWords(words.data(), count);
    std::int32_t number = -1;
    PopWord(number);
    const FunctionDesc* function = m_program.GetFunction(number);
    if (function == nullptr) {
        ReportInstructionError("CallMethod",
                               common::Format("関数情報の取得に失敗しました\n関数番号 = %d"_sj, number));
        return;
    }
    std::int32_t object = -1;
    PopWord(object);
    if (object == -1) {
        ReportInstructionError(
            "CallMethod", "NULLオブジェクトからメソッドが呼び出されました\n関数名 = "_sj + function->name);
        return;
    }
    if (!CallAsMethod(*function, object, words, GetCurrentLocalPage())) {
        ReportInstructionError("CallMethod", "メソッド呼び出しに失敗しました\n関数名 = "_sj + function->name);
    }
}

void CTesselVM::OpCallHll()
{
    if (!m_profiling) {
        CallLibraryFunction();
        return;
    }
    const std::int32_t libraryNumber = ReadOperand(0);
    const std::int32_t functionNumber = ReadOperand(1);
    m_profilerHook->OnLibraryCallStarted(libraryNumber, functionNumber);
    CallLibraryFunction();
    // The call may have switched profiling off (or the hook away) itself.
    if (m_profiling) {
        m_profilerHook->OnLibraryCallEnded(libraryNumber, functionNumber, GetCurrentFunctionNumber());
    }
}

namespace {

constexpr auto& kResultFailed = "HLL関数の呼び出しに失敗しました\nHLL名 = %s\n\nHLL関数名 = %s"_sj;

[[gnu::noinline]] void ClearFrame(std::vector<ScriptArgument>& frame)
{
    frame.clear();
}

}  // namespace

// The argument frame of one call depth, lent for one call; a library that calls
// back into the machine gets the next depth's. Frames at rest hold only arguments
// that own nothing: the fast call leaves its one-word arguments in place for the
// next call of its depth (and says so with Keep); anything else is cleared before
// the depth drops, since a page released here may run program code.
class CTesselVM::CLibraryFrameLease {
public:
    explicit CLibraryFrameLease(CTesselVM& vm)
        : m_frame(vm.m_libraryDepth < vm.m_libraryFrames.size() ? *vm.m_libraryFrames[vm.m_libraryDepth]
                                                                : AddFrame(vm)),
          m_depth(vm.m_libraryDepth)
    {
        ++m_depth;
    }
    ~CLibraryFrameLease()
    {
        if (!m_keep) {
            ClearFrame(m_frame);
        }
        --m_depth;
    }
    CLibraryFrameLease(const CLibraryFrameLease&) = delete;
    CLibraryFrameLease& operator=(const CLibraryFrameLease&) = delete;

    std::vector<ScriptArgument>& Frame() { return m_frame; }
    // Every argument of the frame owns nothing now: it stays for the next call.
    void Keep() { m_keep = true; }

private:
    // Once per depth, so kept out of the inline path.
    [[gnu::noinline]] static std::vector<ScriptArgument>& AddFrame(CTesselVM& vm)
    {
        return *vm.m_libraryFrames.emplace_back(std::make_unique<std::vector<ScriptArgument>>());
    }

    std::vector<ScriptArgument>& m_frame;
    std::size_t& m_depth;
    bool m_keep = false;
};

void CTesselVM::CallLibraryFunction()
{
    const std::int32_t libraryNumber = ReadOperand(0);
    const std::int32_t functionNumber = ReadOperand(1);
    const auto flags = static_cast<std::uint32_t>(ReadOperand(2));
    if (libraryNumber == 0 && (functionNumber == 0 || functionNumber == 1)) {
        const char* name = functionNumber == 0 ? "system.ResumeSave" : "system.ResumeLoad";
        if (!m_resumeHandler) {
            ReportInstructionError(name, "レジューム機能が使用できません"_sj);
            return;
        }
        m_resumeHandler(*this, functionNumber == 1);
        return;
    }
    const LibraryDesc* library = m_program.GetLibrary(libraryNumber);
    if (library == nullptr) {
        ReportInstructionError("CallHll",
                               common::Format("HLL情報の取得に失敗しました\nHLL番号 = %d"_sj, libraryNumber));
        return;
    }
    const LibraryFunctionDesc* function = m_program.GetLibraryFunction(libraryNumber, functionNumber);
    if (function == nullptr) {
        ReportInstructionError(
            "CallHll", common::Format("HLL関数情報の取得に失敗しました\nHLL名 = %s\nHLL関数番号 = %d"_sj,
                                      library->name, functionNumber));
        return;
    }
    const std::size_t count = function->argumentTypes.size();
    CLibraryFrameLease lease(*this);
    std::vector<ScriptArgument>& frame = lease.Frame();
    // A fast call may have left its one-word arguments: each argument is filled
    // from a fresh one.
    frame.clear();
    frame.resize(count);
    for (std::size_t i = count; i-- > 0;) {
        frame[i].PopParameter(function->argumentTypes[i], flags, m_valueStack);
    }
    // The guard word under every frame makes a short stack show here instead of
    // letting the arguments read words that are not there.
    if (m_valueStack.GetSize() < m_frameBase) {
        for (ScriptArgument& argument : frame) {
            argument.descriptor = CObjType();
        }
        ReportStackUnderflow();
        return;
    }
    if (library->dispatcher == nullptr) {
        CallSharedObjectFunction(*this, *library, *function, frame);
        return;
    }
    ScriptValue result;
    library->dispatcher(&result, functionNumber, &frame);
    if (!result.PushToStack(m_valueStack)) {
        ReportInstructionError("CallHll", common::Format(kResultFailed, library->name, function->name));
    }
}

namespace {

// Out of line: the fast call's own frame stays small.
[[gnu::noinline, gnu::cold]] ScriptValue CallDispatcher(const FastLibraryCall& call, std::int32_t function,
                                                        std::vector<ScriptArgument>& frame)
{
    ScriptValue result;
    call.library->dispatcher(&result, function, &frame);
    return result;
}

// The frame kept from the last call usually holds the same descriptors already (the
// same function again): the copy, with its shared element list, is made only when
// they differ. Copies share their element list, so the same list means the same type.
[[gnu::always_inline]] inline void SetDescriptor(ScriptArgument& argument, const CObjType& type)
{
    const CObjType& held = argument.descriptor;
    if (held.GetCode() != type.GetCode() || held.GetIndex() != type.GetIndex() ||
        &held.GetElements() != &type.GetElements()) {
        argument.descriptor = type;
    }
}

// Raises the count of `page` by `holds`; a number that names no page is left alone.
[[gnu::always_inline]] inline void AddHolds(CPageTable& table, std::int32_t page, std::int32_t holds)
{
    CPage* held = holds > 0 ? table.GetPage(page) : nullptr;
    if (held != nullptr) {
        held->SetRefCount(held->GetRefCount() + holds);
    }
}

// Lets go of `holds` references to `page`: at once when more remain, else one
// release each (the last one deletes the page and may run program code).
[[gnu::always_inline]] inline void ReleaseHolds(std::int32_t page, std::int32_t holds)
{
    CPageTable* table = GetCurrentPageTable();
    CPage* held = table != nullptr ? table->GetPage(page) : nullptr;
    if (held != nullptr && held->GetRefCount() > holds) {
        held->SetRefCount(held->GetRefCount() - holds);
        return;
    }
    for (std::int32_t k = 0; k < holds; ++k) {
        if (CPageTable* current = GetCurrentPageTable()) {
            current->Release(page);
        }
    }
}

// Fills the frame with the call's arguments of one word each.
[[gnu::always_inline]] inline void FillWordArguments(std::vector<ScriptArgument>& frame,
                                                     const FastLibraryCall& call, const std::int32_t* words)
{
    const CObjType* types = call.function->argumentTypes.data();
    const std::uint32_t count = call.argumentCount;
    if (frame.size() != count) {
        frame.resize(count);
    }
    ScriptArgument* arguments = frame.data();
    for (std::uint32_t i = 0; i < count; ++i) {
        ScriptArgument& argument = arguments[i];
        SetDescriptor(argument, types[i]);
        argument.flags = 0;
        argument.value = static_cast<std::uint32_t>(words[i]);
    }
}

}  // namespace

[[gnu::noinline, gnu::cold]] void CTesselVM::ReportLibraryResultFailed(const FastLibraryCall& call)
{
    ReportInstructionError("CallHll", common::Format(kResultFailed, call.library->name, call.function->name));
}

ScriptValue CTesselVM::CallLibraryInPlace(const FastLibraryCall& call, std::int32_t function,
                                          const std::int32_t* words)
{
    CLibraryFrameLease lease(*this);
    std::vector<ScriptArgument>& frame = lease.Frame();
    FillWordArguments(frame, call, words);
    // Words own nothing: the frame stays for the next call whatever the handler does.
    lease.Keep();
    return call.handler(CCallFrame(*call.table, function, &frame));
}

void CTesselVM::PushLibraryResult(const FastLibraryCall& call, const ScriptValue& result)
{
    bool pushed = true;
    if (IsScalarType(result.type)) {
        pushed = m_valueStack.PushBack(static_cast<std::int32_t>(result.value));
    } else if (result.type != typecode::kVoid) {
        pushed = result.PushToStack(m_valueStack);
    }
    if (!pushed) {
        ReportLibraryResultFailed(call);
    }
}

void CTesselVM::CallLibraryFast(const FastLibraryCall& call, std::int32_t function, const std::int32_t* words)
{
    CLibraryFrameLease lease(*this);
    std::vector<ScriptArgument>& frame = lease.Frame();
    if (!call.refArguments) {
        FillWordArguments(frame, call, words);
    } else {
        const CObjType* types = call.function->argumentTypes.data();
        const std::uint32_t count = call.argumentCount;
        if (frame.size() != count) {
            frame.resize(count);
        }
        ScriptArgument* arguments = frame.data();
        CPageTable* const table = GetCurrentPageTable();
        // A reference holds its page for the call, as the general call's does; the
        // holds of a run of references into one page are counted and added at once.
        std::int32_t heldPage = -1;
        std::int32_t holds = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            ScriptArgument& argument = arguments[i];
            SetDescriptor(argument, types[i]);
            argument.flags = 0;
            const std::uint64_t bit = std::uint64_t{1} << i;
            if ((call.pageMask & bit) == 0) {
                argument.value = static_cast<std::uint32_t>(*words++);
                continue;
            }
            // A string value's page comes with the stack's reference, which the call
            // lets go of; a ref string holds its page for the call, as a reference does.
            argument.page = *words++;
            if ((call.indexMask & bit) != 0) {
                argument.index = *words++;
            }
            if (table != nullptr && (call.holdMask & bit) != 0) {
                if (argument.page != heldPage) {
                    AddHolds(*table, heldPage, holds);
                    heldPage = argument.page;
                    holds = 0;
                }
                ++holds;
            }
        }
        if (table != nullptr) {
            AddHolds(*table, heldPage, holds);
        }
    }
    // The handler itself when the program is still bound to the dispatcher it was
    // prepared with; the dispatcher otherwise.
    ScriptValue result = call.handler != nullptr && call.library->dispatcher == call.dispatcher
                             ? call.handler(CCallFrame(*call.table, function, &frame))
                             : CallDispatcher(call, function, frame);
    PushLibraryResult(call, result);
    // The references let go of their pages; page -1 leaves each one owning nothing.
    // A run of references into one page lets go at once while other holds remain;
    // otherwise one release each, which may delete the page.
    if (call.refArguments) {
        const std::uint32_t count = call.argumentCount;
        ScriptArgument* arguments = frame.data();
        std::uint32_t i = 0;
        while (i < count) {
            if ((call.pageMask >> i & 1) == 0 || arguments[i].page == -1) {
                ++i;
                continue;
            }
            const std::int32_t page = arguments[i].page;
            std::uint32_t end = i;
            for (; end < count && (call.pageMask >> end & 1) != 0 && arguments[end].page == page; ++end) {
                arguments[end].page = -1;
            }
            ReleaseHolds(page, static_cast<std::int32_t>(end - i));
            i = end;
        }
    }
    lease.Keep();
}

void CTesselVM::OpMsg()
{
    const std::int32_t number = ReadOperand(0);
    CallMessage(*this, number, m_program.GetMessageCount(), m_program.GetMessage(number));
}

void CTesselVM::OpAssert()
{
    std::int32_t line = 0;
    PopWord(line);
    const std::string location = PopString("Assert");
    const std::string detail = PopString("Assert");
    std::int32_t condition = 0;
    PopWord(condition);
    if (condition != 0) {
        return;
    }
    std::string message = "【 "_sj + location + "(" + common::IntToString(line) + ") 】\n\n"_sj;
    if (IsDebugMode()) {
        message += detail + "\n\n";
    }
    message += "ＶＭを続行しますか？"_sj;
    if (usernotice::ErrorOkCancel(message) != usernotice::kIdOk) {
        Stop();
    }
}

void CTesselVM::OpFunctionStart()
{
    const FunctionDesc* function = m_program.GetFunction(ReadOperand(0));
    ReportFatalError(function != nullptr ? "関数の中に処理が突入しました\n関数名 = "_sj + function->name
                                         : std::string("関数の中に処理が突入しました"_sj));
}

void CTesselVM::OpFunctionEnd()
{
    const FunctionDesc* function = m_program.GetFunction(ReadOperand(0));
    ReportFatalError(function != nullptr ? "関数の終端に到達しました\n関数名 = "_sj + function->name
                                         : std::string("関数の終端に到達しました"_sj));
}

void CTesselVM::OpFileEnd()
{
    ReportFatalError("ファイルの終端に処理が到達しました"_sj);
}

}  // namespace ryn3vm
