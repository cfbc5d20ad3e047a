/*
 * Starts the bytecode machine, drives its run loops and restores its call state from a resume
 * save. Init gathers the main system's interfaces and loads the program, then creates the globals,
 * runs the global constructor and enters the main function; each step relies on the ones before
 * it. Run and RunUntilPump then execute instructions, steered by two shared values: m_runState
 * (running, checking or stopped) and m_executing (whether program code is left to run). Calls from
 * native code go through a nested loop that must hand both back in a usable state.
 */
#include "vm/tessel_vm.h"

#include <algorithm>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "vm/func_page.h"
#include "vm/global_page.h"
#include "vm/main_system_interfaces.h"
#include "vm/opcodes.h"
#include "vm/struct_page.h"
#include "vm/variable.h"

namespace ryn3vm {

namespace {

constexpr auto& kNoMainSystemInterface = "MainSystemからインターフェイスの取得に失敗しました"_sj;
constexpr auto& kInitFailed = "VMの初期化に失敗しました"_sj;
constexpr auto& kProgramFailed = "QCFファイル【 %s 】の解析に失敗しました"_sj;
constexpr char kGlobalConstructorSignature[] = "0()";
constexpr char kBreakFile[] = "Break.Inf";
// 65,536 bytes, taken whole when the machine is made.
constexpr std::int32_t kValueStackWords = 16384;

// How often the checking loop pumps the window.
constexpr int kChecksPerPump = 32;

template <class I>
I* Query(IMainSystem* mainSystem, const common::InterfaceId& id)
{
    return static_cast<I*>(mainSystem->GetInterface(id));
}

}  // namespace

VMHolder& GetVMHolder()
{
    static VMHolder holder;
    return holder;
}

bool CreateVM(std::uint64_t instance)
{
    // The holder lets go of the old machine before the new one is built, so the two need not exist
    // side by side.
    GetVMHolder().Reset();
    auto* vm = new CTesselVM(instance);
    GetVMHolder().Reset(vm);
    return true;
}

void CErrorMsgBox::ShowError(const char* text)
{
    // A std::string cannot be built from a null pointer, so null becomes an empty report.
    m_vm.ReportIgnorableError(text != nullptr ? text : "");
}

// Setting a callback asks for checking mode, where instructions run one at a time; EnterChecking
// ignores this outside debug mode. Clearing the callback does not switch back.
void CVMSetTraceCallBack::SetTraceCallback(IVMTraceCallback* callback)
{
    m_callback = callback;
    if (callback != nullptr) {
        m_vm.EnterChecking();
    }
}

CTesselVM::CTesselVM(std::uint64_t instance)
    : m_instance(instance),
      m_errorBox(*this),
      m_pageTable(&m_program, this),
      m_traceSetter(*this),
      m_gameMsg(m_program),
      m_debug(*this),
      m_debugQcfFile(m_program),
      m_debugPage(m_pageTable, *this)
{
    // Grown to full size and emptied again, so that the block is already there when the program
    // starts pushing.
    m_valueStack.Resize(kValueStackWords);
    m_valueStack.Resize(0);
    // The guard word under the first frame. With m_frameBase at 1, a stack of one word leaves 1 -
    // 1 = 0 words to pop.
    m_valueStack.PushBack(0);
    SetCurrentPageTable(&m_pageTable);
}

CTesselVM::~CTesselVM()
{
    // Another machine may have installed its own table since; that one must stay.
    if (GetCurrentPageTable() == &m_pageTable) {
        SetCurrentPageTable(nullptr);
    }
}

bool CTesselVM::Init(IMainSystem* mainSystem, IInitMainSystem* init)
{
    if (init == nullptr || mainSystem == nullptr) {
        return ReportFatalError(kNoMainSystemInterface);
    }
    m_mainSystem = mainSystem;
    // Each query runs only if the one before it succeeded, so testing the last pointer covers all
    // five.
    m_winMsg = Query<IWinMsg>(mainSystem, IID_IWinMsg);
    m_shutdown = m_winMsg != nullptr ? Query<IShutdown>(mainSystem, IID_IShutdown) : nullptr;
    m_rynxPath = m_shutdown != nullptr ? Query<IRynxPath>(mainSystem, IID_IRynxPath) : nullptr;
    m_startIni = m_rynxPath != nullptr ? Query<IRyn0Ini2>(mainSystem, IID_IRyn0Ini2) : nullptr;
    m_debugMode = m_startIni != nullptr ? Query<IDebugMode>(mainSystem, IID_IDebugMode) : nullptr;
    if (m_debugMode == nullptr) {
        return ReportFatalError(kNoMainSystemInterface);
    }
    if (!LoadProgram(mainSystem)) {
        return usernotice::Error(kInitFailed);
    }
    // Must come before the next step, which can already run script code in the global constructor.
    if (!init->InitSubsystems()) {
        return false;
    }
    // The constructor needs the global variables in place, and the main function's frame is pushed
    // only after the constructor's run is over.
    if (!CreateGlobals() || !RunGlobalConstructor() || !CreateMainFunc()) {
        return false;
    }
    // Only the file's presence counts. m_go is cleared in either case, but moving to the checking
    // loop also needs debug mode.
    const char* base = m_rynxPath->GetBaseFolder();
    if (filesystem::FileExists(std::string(base != nullptr ? base : "") + kBreakFile)) {
        m_go = false;
        if (IsDebugMode() && m_runState == runstate::kRun) {
            m_runState = runstate::kChecking;
        }
    }
    return true;
}

bool CTesselVM::LoadProgram(IMainSystem* mainSystem)
{
    auto* ini = Query<IRyn0Ini>(mainSystem, IID_IRyn0Ini);
    if (ini == nullptr) {
        return false;
    }
    const std::string fileName = ini->GetCodeName() != nullptr ? ini->GetCodeName() : "";
    if (!m_program.LoadProgramFile(fileName, m_binder)) {
        return usernotice::Error(common::Format(kProgramFailed, platform::ShownHostPath(fileName)));
    }
    // The functions the engine calls by ID are checked right after loading, before anything can
    // call them.
    if (!CheckCallbacks()) {
        return false;
    }
    auto* debugFile = Query<IDebugFunctionTable>(mainSystem, IID_IDebugFunctionTable);
    if (debugFile == nullptr) {
        return false;
    }
    // In debug mode the function table must have as many entries as the program; with a different
    // count the two cannot describe the same functions.
    if (IsDebugMode() && debugFile->GetFunctionCount() != m_program.GetFunctionCount()) {
        return false;
    }
    auto* gameVersion = Query<IGameVersion>(mainSystem, IID_IGameVersion);
    if (gameVersion == nullptr) {
        return false;
    }
    gameVersion->SetVersion(static_cast<int>(m_program.GetGameVersion()));
    m_codeSize = static_cast<std::uint32_t>(m_program.GetCodeSize());
    // Points into the program image, so the image's code must stay in place while the machine
    // runs.
    m_code = m_codeSize != 0 ? m_program.GetCode().data() : nullptr;
    m_fastCode.Clear();
    if (m_code != nullptr) {
        m_fastCode.Build(m_code, m_codeSize);
    }
    // One entry per function number. The count is clamped at 0 because a negative one would turn
    // into a huge size when cast.
    m_fastFrames.assign(static_cast<std::size_t>(std::max(m_program.GetFunctionCount(), 0)), FastFrame());
    m_fastLibraryCalls.Prepare(m_program);
    m_ip = 0;
    m_executing = true;
    return true;
}

bool CTesselVM::CreateGlobals()
{
    const int n = m_pageTable.CreateGlobalPage();
    CGlobalPage* page = m_pageTable.GetGlobalPage(n);
    if (page == nullptr) {
        return false;
    }
    const CDeclarations declarations(&m_program.GetGlobals());
    page->AttachDeclarations(declarations);
    if (!InitVariables(page->GetBlock(), declarations, m_pageTable)) {
        return false;
    }
    // Marks the frame beneath all entered functions; RestoreFrames requires the same kind at the
    // bottom of a saved stack.
    m_frames.Bottom().kind = callkind::kBottom;
    return true;
}

bool CTesselVM::RunGlobalConstructor()
{
    const int constructor = m_program.FindFunctionBySignature(kGlobalConstructorSignature);
    // A program without a global constructor is valid, so this counts as success.
    if (constructor < 0) {
        return true;
    }
    if (!CreateGlobalConstructor(constructor)) {
        return false;
    }
    RunNested();
    return true;
}

bool CTesselVM::RunNested()
{
    // Remembered so that a fatal stop inside the run shows afterwards: 3 before and 4 after means
    // that the program must not go on.
    const std::uint32_t stops = m_stopCount;
    ++m_nestedRuns;
    Interpret(Loop::WhileExecuting);
    // A fatal error inside the nested run has stopped the whole program, or the window
    // closed before the function returned: the outer run must not pick up where it left off.
    if (m_stopCount != stops || m_runState == runstate::kStopped) {
        return false;
    }
    // The nested function's return ended execution by clearing this flag; the outer loop needs it
    // set to continue.
    m_executing = true;
    return true;
}

// Runs in bulk while nothing interferes and looks at the state again each time Interpret returns.
// When the program has finished but the window is open, the loop keeps turning only to pump
// messages.
bool CTesselVM::Run()
{
    int passes = 0;
    for (;;) {
        if (m_runState == runstate::kStopped) {
            break;
        }
        if (m_runState == runstate::kRun && m_executing) {
            Interpret(Loop::WhileRunning);
            continue;
        }
        // Checking, or nothing left to execute: pump now and then, run one instruction
        // at a time, until the window closes.
        if (++passes >= kChecksPerPump) {
            // Passes 1 to 31 just execute; the 32nd pumps first and restarts the count.
            passes = 0;
            if (m_winMsg == nullptr || !m_winMsg->PumpMessages()) {
                m_runState = runstate::kStopped;
                break;
            }
        }
        if (m_executing) {
            Interpret(Loop::Single);
        }
    }
    m_executing = false;
    m_runState = runstate::kStopped;
    return true;
}

// Executes up to the next frame pump call and steps over it, leaving that frame's work to the
// caller. The answer is true even when the machine stopped or ran out of code, so the caller has
// to look at the run state to tell these apart.
bool CTesselVM::RunUntilPump()
{
    while (m_runState == runstate::kRun && m_executing) {
        // The fast path never runs the frame pump, so it stops before it too.
        if (CanRunFast()) {
            RunFast();
            // The fast path may have stopped the machine or finished the program, in which case
            // m_ip must not be decoded.
            if (m_runState != runstate::kRun || !m_executing) {
                break;
            }
        }
        // The call takes 10 bytes, 2 of opcode and two 4-byte operands. The sum is made in 64 bits
        // so that it cannot wrap; at offset 95 of 100 code bytes it gives 105 and the test is
        // skipped.
        if (static_cast<std::uint64_t>(m_ip) + 2 + 8 <= m_codeSize) {
            const std::uint8_t* at = m_code + m_ip;
            const unsigned opcode = at[0] | (at[1] << 8);
            // Operands are put together byte by byte, lowest first, so alignment does not matter:
            // 01 02 00 00 gives 513. The top byte is widened to unsigned because shifting it as an
            // int could reach the sign bit.
            const std::int32_t library = static_cast<std::int32_t>(at[2] | (at[3] << 8) | (at[4] << 16) |
                                                                   (static_cast<std::uint32_t>(at[5]) << 24));
            const std::int32_t function = static_cast<std::int32_t>(
                at[6] | (at[7] << 8) | (at[8] << 16) | (static_cast<std::uint32_t>(at[9]) << 24));
            if (opcode == static_cast<unsigned>(Opcode::CallHll) && library == 0 && function == 2) {
                m_ip += 10;
                return true;
            }
        }
        // One instruction at a time, so that the pump test above sees each instruction the general
        // loop is about to run.
        Interpret(Loop::Single);
    }
    return true;
}

// Each object is cast to its interface before it becomes a void pointer, since the caller casts
// back to that interface and the address can differ between base classes. The debugger's
// interfaces are given out only in debug mode.
void* CTesselVM::GetInterface(const common::InterfaceId* id)
{
    if (id == nullptr) {
        return nullptr;
    }
    if (*id == IID_IVMSetTraceCallback) {
        return static_cast<IVMSetTraceCallback*>(&m_traceSetter);
    }
    if (*id == IID_IVMGameMsg) {
        return static_cast<IVMGameMsg*>(&m_gameMsg);
    }
    if (*id == IID_IVMGlobal) {
        CGlobalPage* page = m_pageTable.GetGlobalPage(m_pageTable.GetGlobalPageNumber());
        return page != nullptr ? static_cast<IVMGlobal*>(page) : nullptr;
    }
    if (*id == IID_IErrorMsgBox) {
        return static_cast<IErrorMsgBox*>(&m_errorBox);
    }
    if (!IsDebugMode()) {
        return nullptr;
    }
    // Three IDs lead to one object, handed out as IVMDebugPage for each of them.
    if (*id == IID_IVMDebugPage || *id == IID_IVMDebugPage2 || *id == IID_IVMDebugPage3) {
        return static_cast<IVMDebugPage*>(&m_debugPage);
    }
    if (*id == IID_IVMDebug) {
        return static_cast<IVMDebug*>(&m_debug);
    }
    if (*id == IID_IVMDebugQcfFile) {
        return static_cast<IVMDebugQcfFile*>(&m_debugQcfFile);
    }
    return nullptr;
}

bool CTesselVM::ReleaseGlobalPage()
{
    const int n = m_pageTable.GetGlobalPageNumber();
    // Already released or not yet created, so a repeated call succeeds without doing anything.
    if (n == -1) {
        return true;
    }
    CGlobalPage* page = m_pageTable.GetGlobalPage(n);
    if (page == nullptr || !page->GetDeclarations().IsAttached() ||
        !ReleaseVariables(page->GetBlock(), page->GetDeclarations(), m_pageTable)) {
        return false;
    }
    // Cleared only after the variables are released; on failure the page stays registered.
    m_pageTable.SetGlobalPageNumber(-1);
    return true;
}

bool CTesselVM::PumpWindowMessages()
{
    // A missing window interface is treated like a closed window. Only the run state changes here;
    // the loops notice it on their next test.
    if (m_winMsg == nullptr || !m_winMsg->PumpMessages()) {
        m_runState = runstate::kStopped;
        return false;
    }
    return true;
}

bool CTesselVM::IsDebugMode() const
{
    // False until Init has obtained the interface.
    return m_debugMode != nullptr && m_debugMode->IsDebugMode();
}

void CTesselVM::EnterChecking()
{
    // Only a running machine changes state, so a stopped one cannot be revived through checking.
    if (IsDebugMode() && m_runState == runstate::kRun) {
        m_runState = runstate::kChecking;
    }
}

void CTesselVM::LeaveChecking()
{
    if (m_runState == runstate::kChecking) {
        m_runState = runstate::kRun;
    }
}

// Checks the saved stacks completely before the first change. For 2 entered functions there must
// be 3 pages, 3 kinds and 2 return offsets, because the bottom entry has no return.
bool CTesselVM::RestoreFrames(std::uint32_t ip, const std::vector<std::int32_t>& valueStack,
                              const std::vector<std::int32_t>& localPages,
                              const std::vector<std::int32_t>& callKinds,
                              const std::vector<std::int32_t>& objectPages,
                              const std::vector<std::int32_t>& returnOffsets)
{
    constexpr std::size_t kCapacity = CCallStack::kCapacity;
    // Every entered function has one entry on the page, kind and return stacks above
    // the bottom page -1 and the bottom kind; a native caller cannot be brought back.
    if (ip >= m_codeSize || valueStack.empty() || localPages.empty() || localPages.size() > kCapacity ||
        objectPages.size() > kCapacity || callKinds.size() != localPages.size() ||
        returnOffsets.size() + 1 != localPages.size() || localPages.front() != -1 ||
        callKinds.front() != callkind::kBottom) {
        return false;
    }
    // Starts above the bottom entry. The accepted range ends at kMethod, which shuts out native
    // callers and a second bottom.
    for (std::size_t i = 1; i < callKinds.size(); ++i) {
        if (callKinds[i] < callkind::kMachine || callKinds[i] > callkind::kMethod) {
            return false;
        }
    }
    // An offset is either one of the two negative end markers or a position inside the code.
    for (std::int32_t offset : returnOffsets) {
        if (offset != kReturnFromMain && offset != kReturnFromGlobalConstructor &&
            (offset < 0 || static_cast<std::uint32_t>(offset) >= m_codeSize)) {
            return false;
        }
    }
    for (std::size_t i = 1; i < localPages.size(); ++i) {
        if (m_pageTable.GetFuncPage(localPages[i]) == nullptr) {
            return false;
        }
    }
    // Each object must already be a struct page in the table, so the heap has to be restored
    // before this call.
    for (std::int32_t page : objectPages) {
        if (m_pageTable.GetStructPage(page) == nullptr) {
            return false;
        }
    }
    // The machine's state is replaced from here on; the saved words include the guard word, which
    // is why an empty stack was refused.
    m_valueStack.Resize(0);
    for (std::int32_t word : valueStack) {
        m_valueStack.PushBack(word);
    }
    m_structPageStack.Reset();
    for (std::int32_t page : objectPages) {
        m_structPageStack.Push(page);
    }
    m_frames.Reset();
    m_frames.Bottom().kind = callkind::kBottom;
    for (std::size_t i = 1; i < localPages.size(); ++i) {
        CallFrame& frame = m_frames.Push();
        frame.localPage = localPages[i];
        frame.frameBase = 1;
        // Return offsets lack the bottom entry and so lie one index lower: pages {-1, 12, 15} with
        // returns {-1, 240} give page 12 the return -1 and page 15 the return 240.
        frame.returnOffset = returnOffsets[i - 1];
        frame.kind = static_cast<std::int16_t>(callKinds[i]);
    }
    m_frameBase = 1;
    m_ip = ip;
    // The cached pointers to the current function and struct pages still belong to the old stacks,
    // so both are looked up again from the new top entries.
    FollowLocalPage();
    return FollowStructPage();
}

}  // namespace ryn3vm
