// Entering and leaving program functions: the call stacks, local and struct pages,
// and the nested runs of calls made from native code.
#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/func_page.h"
#include "vm/page_messages.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

namespace {

// Shared by both stacks: a full frame stack and a full struct page stack report the same message.
constexpr auto& kDepthLimit = "関数呼び出しの深さ制限に到達しました"_sj;
constexpr auto& kNoFunction = "存在しない関数を取得しようとしました\n関数番号 = %d"_sj;
constexpr auto& kFuncPageFailed = "関数ページの作成に失敗しました"_sj;

}  // namespace

// Refreshes the cached struct page after the stack changes. An empty stack is a normal state and
// gives a null cache, while a top entry that names no struct page is a fatal error.
bool CTesselVM::FollowStructPage()
{
    if (m_structPageStack.IsEmpty()) {
        m_currentStructPage = nullptr;
        return true;
    }
    const std::int32_t top = m_structPageStack.Top();
    m_currentStructPage = m_pageTable.GetStructPage(top);
    if (m_currentStructPage == nullptr) {
        return ReportFatalError(common::Format(kNoStructPage, top));
    }
    return true;
}

// Makes page n the current frame. Its parent page gets a reference that PopLocalPage gives back,
// so the enclosing function's variables outlast the nested call; the parent must therefore be set
// before this runs. If the stack is full or the page doesn't exist, nothing has been taken yet and
// the caller still has to release n.
bool CTesselVM::PushFunctionPage(int n)
{
    if (m_frames.IsFull()) {
        return ReportFatalError(kDepthLimit);
    }
    CFuncPage* page = m_pageTable.GetFuncPage(n);
    if (page == nullptr) {
        return false;
    }
    if (page->GetParentPage() != -1) {
        m_pageTable.AddRef(page->GetParentPage());
    }
    // The hook needs no null test here: StartProfiling refuses to start without one, and
    // SetProfilerHook(nullptr) clears m_profiling.
    if (m_profiling && page->GetFunction() != nullptr) {
        m_profilerHook->OnFunctionEntered(page->GetFunction()->number);
    }
    m_frames.Push().localPage = n;
    FollowLocalPage();
    if (n != -1 && m_currentLocalPage == nullptr) {
        return ReportFatalError(common::Format(kNoLocalPage, n));
    }
    return true;
}

bool CTesselVM::PopLocalPage()
{
    // The last remaining frame is not popped, because GetCurrentLocalPage reads Top() without
    // testing for an empty stack.
    if (m_frames.GetSize() < 2) {
        return false;
    }
    const std::int32_t n = m_frames.Top().localPage;
    m_frames.Pop();
    // The caller's frame must be current before the hook is told, since GetCurrentFunctionNumber()
    // has to give the function being returned to.
    FollowLocalPage();
    CFuncPage* page = m_pageTable.GetFuncPage(n);
    if (page == nullptr) {
        return false;
    }
    if (page->GetParentPage() != -1) {
        m_pageTable.Release(page->GetParentPage());
    }
    if (m_profiling && page->GetFunction() != nullptr) {
        m_profilerHook->OnFunctionLeft(page->GetFunction()->number, GetCurrentFunctionNumber());
    }
    // Comes last because it may destroy the page, whose parent and function are still read above.
    return m_pageTable.Release(n);
}

bool CTesselVM::PushObjectPage(int n)
{
    if (m_structPageStack.IsFull()) {
        return ReportFatalError(kDepthLimit);
    }
    m_structPageStack.Push(n);
    m_currentStructPage = m_pageTable.GetStructPage(n);
    if (m_currentStructPage == nullptr) {
        return ReportFatalError(common::Format(kNoStructPage, n));
    }
    // The stack entry holds its own reference, which keeps the object's page alive while the
    // method runs. AbandonFrame gives it back, as does RunSubroutine after its nested run.
    m_pageTable.AddRef(n);
    return true;
}

// Common path for calls made by the program. The page gets its parent and object first, then the
// frame and struct page are pushed, the arguments stored, and finally the frame is sealed and m_ip
// moved. A failure undoes just the steps already taken, and m_ip is untouched until the end. The
// words come with the last slot's word first, as SetFunctionArguments expects.
bool CTesselVM::EnterFunction(const FunctionDesc& function, int object,
                              const std::vector<std::int32_t>& words, int parent, int kind)
{
    const int n = m_pageTable.CreateFuncPage(&function);
    if (n < 0) {
        return false;
    }
    CFuncPage* page = m_pageTable.GetFuncPage(n);
    if (page == nullptr) {
        return false;
    }
    if (function.nested) {
        page->SetParentPage(parent);
    }
    if (kind == callkind::kMethod) {
        page->SetObjectPage(object);
    }
    if (!PushFunctionPage(n)) {
        // Never entered: the page would otherwise outlive every reference to it.
        m_pageTable.Release(n);
        return false;
    }
    if (kind == callkind::kMethod && !PushObjectPage(object)) {
        // Popping the frame also releases the function page and its parent reference, so no
        // separate Release(n) is needed.
        PopLocalPage();
        return false;
    }
    const int count = static_cast<int>(words.size());
    if (function.argumentSlotCount != 0) {
        if (!SetFunctionArguments(*page, words.data(), count)) {
            AbandonFrame(kind == callkind::kMethod);
            return false;
        }
        // The stack's reference to a value page passes to the argument slot, which
        // the store counted as a new one.
        for (int k = 0; k < count; ++k) {
            // The type is looked up by slot, using the same reversal as the store. A value page
            // with count 1 goes to 2 in SetFunctionArguments and back to 1 here; releasing first
            // could have destroyed it. Page types that aren't value types keep the added
            // reference.
            const CObjType* type = page->GetVarType(count - 1 - k);
            if (type != nullptr && IsPageValueType(type->GetCode()) && words[k] != -1) {
                m_pageTable.Release(words[k]);
            }
        }
    }
    // The current m_ip is handed over as the return position, so this has to run before m_ip is
    // overwritten.
    SealFrame(kind, static_cast<std::int32_t>(m_ip));
    m_ip = function.address;
    return true;
}

// Undoes a frame that was pushed but whose arguments couldn't be stored. Without a method the
// struct stack is left alone, since its top then belongs to the caller. The entry is popped only
// if its reference could be released.
void CTesselVM::AbandonFrame(bool method)
{
    if (method && !m_structPageStack.IsEmpty() && m_pageTable.Release(m_structPageStack.Top())) {
        m_structPageStack.Pop();
        FollowStructPage();
    }
    PopLocalPage();
}

bool CTesselVM::CallFunction(const FunctionDesc& function, const std::vector<std::int32_t>& words, int parent)
{
    // The object -1 is not read for this call kind, so the struct page stack stays as it is.
    return EnterFunction(function, -1, words, parent, callkind::kFunction);
}

bool CTesselVM::CallAsMethod(const FunctionDesc& function, int object, const std::vector<std::int32_t>& words,
                             int parent)
{
    return EnterFunction(function, object, words, parent, callkind::kMethod);
}

// Enters a function that no program code called, so it takes no arguments, object or parent. The
// return position is a constant chosen by the caller instead of the current m_ip. An unknown
// function is reported with the number that was looked up.
bool CTesselVM::EnterByMachine(const FunctionDesc* function, int number, const char* name,
                               std::int32_t returnOffset)
{
    if (function == nullptr) {
        return ReportInstructionError(name, common::Format(kNoFunction, number));
    }
    const int n = m_pageTable.CreateFuncPage(function);
    if (n < 0) {
        return ReportInstructionError(name, kFuncPageFailed);
    }
    if (!PushFunctionPage(n)) {
        m_pageTable.Release(n);
        return false;
    }
    SealFrame(callkind::kMachine, returnOffset);
    m_ip = function->address;
    return true;
}

bool CTesselVM::CreateGlobalConstructor(int function)
{
    return EnterByMachine(m_program.GetFunction(function), function, "CreateGlobalConstructor",
                          kReturnFromGlobalConstructor);
}

bool CTesselVM::CreateMainFunc()
{
    const int main = m_program.GetMainFunction();
    return EnterByMachine(m_program.GetFunction(main), main, "CreateMainFunc", kReturnFromMain);
}

// Runs a function to its end on behalf of native code and returns its result. A negative object
// means a plain function; zero or more is the struct page of a method. Failures give a default
// ScriptArgument, so callers must test its type before using it.
ScriptArgument CTesselVM::RunSubroutine(const FunctionDesc* function, int object,
                                        std::vector<ScriptValue>& arguments)
{
    constexpr char kName[] = "RunSubroutine";
    // A stopped program runs nothing more, not even for native callers.
    if (function == nullptr || !m_executing) {
        return {};
    }
    // The program outlives the call: the signature is named, not copied.
    const std::string& signature = function->signature;
    const int n = m_pageTable.CreateFuncPage(function);
    CFuncPage* page = n < 0 ? nullptr : m_pageTable.GetFuncPage(n);
    if (object < 0 && n < 0) {
        ReportInstructionError(kName, "関数ページの作成に失敗しました\n関数名 = "_sj + signature);
        return {};
    }
    if (object >= 0) {
        if (page == nullptr) {
            ReportInstructionError(kName, "メソッドページの作成に失敗しました\n関数名 = "_sj + signature);
            return {};
        }
        page->SetObjectPage(object);
    }
    if (function->nested) {
        if (page == nullptr) {
            ReportInstructionError(kName, "関数ページの取得に失敗しました\n関数名 = "_sj + signature);
            return {};
        }
        // Taken before the push, while the current local page is still the caller's; afterwards it
        // would be the new page itself.
        page->SetParentPage(GetCurrentLocalPage());
    }
    if (!PushFunctionPage(n)) {
        m_pageTable.Release(n);
        ReportInstructionError(kName, "ローカルページのプッシュに失敗しました\n関数名 = "_sj + signature);
        return {};
    }
    if (object >= 0 && !PushObjectPage(object)) {
        PopLocalPage();
        ReportInstructionError(kName, "構造体ページ番号のプッシュに失敗しました"_sj);
        return {};
    }
    // Reused: the words are stored before the nested run, which may come back here.
    std::vector<std::int32_t>& words = m_subroutineWords;
    words.clear();
    for (const ScriptValue& argument : arguments) {
        argument.FlattenToWords(words);
    }
    // Arguments flatten in slot order, but SetFunctionArguments wants the last slot first: a, b, c
    // becomes c, b, a, and a lands in slot 0 again.
    std::reverse(words.begin(), words.end());
    if (function->argumentSlotCount != 0 &&
        !SetFunctionArguments(*m_currentLocalPage, words.data(), static_cast<int>(words.size()))) {
        AbandonFrame(object >= 0);
        ReportInstructionError(kName, "引数の設定に失敗しました\n関数名 = "_sj + signature);
        return {};
    }
    // The kind is kNative even for a method, so the object's struct page entry is taken off below,
    // after the nested run.
    SealFrame(callkind::kNative, static_cast<std::int32_t>(m_ip));
    m_ip = function->address;

    // From here on the words must not be read again, as a nested call clears and refills the same
    // vector.
    if (!RunNested()) {
        return {};
    }
    if (object >= 0 && !m_structPageStack.IsEmpty() && m_pageTable.Release(m_structPageStack.Top())) {
        m_structPageStack.Pop();
        FollowStructPage();
    }
    // A function that left fewer words than its type needs must not hand out its
    // caller's words, nor the guard word under them.
    if (GetFrameWordCount() < function->returnType.GetSlotCount()) {
        ReportInstructionError(kName, "戻り値の取得に失敗しました\n関数名 = "_sj + signature);
        return {};
    }
    ScriptArgument result(function->returnType, m_valueStack);
    if (result.GetType() == typecode::kNone) {
        ReportInstructionError(kName, "戻り値の取得に失敗しました\n関数名 = "_sj + signature);
    }
    return result;
}

// Takes a function number of the program. The sign of objectPage decides in RunSubroutine whether
// an object is pushed, so a negative one runs the function without an object.
ScriptArgument CTesselVM::RunMethod(int function, int objectPage, std::vector<ScriptValue>& arguments)
{
    const FunctionDesc* desc = m_program.GetFunction(function);
    if (desc == nullptr) {
        ReportInstructionError("RunMethod",
                               common::Format("関数情報の取得に失敗しました\n関数番号 = %d"_sj, function));
        return {};
    }
    return RunSubroutine(desc, objectPage, arguments);
}

ScriptArgument CTesselVM::RunFunction(int id, std::vector<ScriptValue>& arguments)
{
    // The id is an index into m_functionIds, not a function number, and an entry may be null.
    if (id < 0 || id >= static_cast<int>(m_functionIds.size()) || m_functionIds[id] == nullptr) {
        ReportInstructionError("RunFunction",
                               common::Format("関数情報の取得に失敗しました\n関数ID = %d"_sj, id));
        return {};
    }
    return RunSubroutine(m_functionIds[id], -1, arguments);
}

int CTesselVM::GetCurrentLocalPage()
{
    return m_frames.Top().localPage;
}

int CTesselVM::GetCurrentFunctionNumber() const
{
    const FunctionDesc* function =
        m_currentLocalPage != nullptr ? m_currentLocalPage->GetFunction() : nullptr;
    return function != nullptr ? function->number : -1;
}

// Removing the hook also ends profiling, which keeps the rule that m_profiling implies a hook. No
// OnProfilingStopped is sent in that case.
void CTesselVM::SetProfilerHook(IProfilerHook* hook)
{
    m_profilerHook = hook;
    if (hook == nullptr) {
        m_profiling = false;
        m_profilingMode = profilemode::kByProgram;
    }
}

bool CTesselVM::StartProfiling(int mode)
{
    if (m_profiling || m_profilerHook == nullptr) {
        return false;
    }
    m_profiling = true;
    m_profilingMode = mode;
    m_profilerHook->OnProfilingStarted(mode == profilemode::kByKeys);
    return true;
}

bool CTesselVM::StopProfiling()
{
    if (!m_profiling) {
        return false;
    }
    // Cleared before the hook is told, so a StopProfiling call from inside the callback returns
    // false instead of notifying twice.
    m_profiling = false;
    m_profilingMode = profilemode::kByProgram;
    if (m_profilerHook != nullptr) {
        m_profilerHook->OnProfilingStopped();
    }
    return true;
}

bool CTesselVM::PageDec(int n)
{
    if (!m_pageTable.Release(n)) {
        return ReportInstructionError(
            "PageDec", common::Format("ページの参照カウンタの減少に失敗しました\nページ番号 = %d"_sj, n));
    }
    return true;
}

// Takes a string page number off the value stack, along with the stack's reference to that page.
// An empty result can mean a missing page or a string that really is empty; the error report is
// what tells them apart.
std::string CTesselVM::PopString(const char* name)
{
    std::int32_t n = -1;
    PopWord(n);
    CStringPage* page = m_pageTable.GetStringPage(n);
    if (page == nullptr) {
        ReportInstructionError(name, common::Format(kNoStringPage, n));
        return {};
    }
    // Copied before the release, which may destroy the page. If the release fails, the error is
    // reported and the text is still returned.
    std::string text = page->GetText();
    if (!m_pageTable.Release(n)) {
        ReportInstructionError(name,
                               common::Format("文字列ページの削除に失敗しました\nページ番号 = %d"_sj, n));
    }
    return text;
}

}  // namespace ryn3vm
