// The bytecode machine: one object per run of the game's program. It owns the loaded
// program, the page heap, the value stack and the call frames, and runs the program's
// instructions on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/interface.h"
#include "base/memory.h"
#include "base/thread.h"
#include "vm/call_runner.h"
#include "vm/call_stack.h"
#include "vm/fast_code.h"
#include "vm/page_table.h"
#include "vm/profiler_hook.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/vm.h"
#include "vm/vm_debug.h"

class IDebugMode;
class IRyn0Ini2;
class IRynxPath;
class IShutdown;
class IWinMsg;

namespace usernotice {
class CVMErrorDialog;
}

namespace ryn3vm {

class CFuncPage;
class CStructPage;
class CTesselVM;

namespace runstate {
inline constexpr int kRun = 0;
inline constexpr int kChecking = 1;
inline constexpr int kStopped = 2;
}  // namespace runstate

// How a function was entered, as the return instruction reads it.
namespace callkind {
inline constexpr int kMachine = 0;
inline constexpr int kFunction = 1;
inline constexpr int kMethod = 2;
inline constexpr int kNative = 3;
inline constexpr int kBottom = 4;
}  // namespace callkind

// Return offsets that end a run instead of jumping back.
inline constexpr std::int32_t kReturnFromMain = -1;
inline constexpr std::int32_t kReturnFromGlobalConstructor = -2;

// The program functions the engine calls, by function ID.
namespace functionid {
inline constexpr int kMessage = 0;
inline constexpr int kGetMessageSpeedRate = 1;
inline constexpr int kGetReadMessageTextColor = 2;
}  // namespace functionid

class CErrorMsgBox : public IErrorMsgBox {
public:
    explicit CErrorMsgBox(CTesselVM& vm) : m_vm(vm) {}
    void ShowError(const char* text) override;

private:
    CTesselVM& m_vm;
};

class CVMSetTraceCallBack : public IVMSetTraceCallback {
public:
    explicit CVMSetTraceCallBack(CTesselVM& vm) : m_vm(vm) {}
    void SetTraceCallback(IVMTraceCallback* callback) override;
    IVMTraceCallback* GetCallback() const { return m_callback; }

private:
    CTesselVM& m_vm;
    IVMTraceCallback* m_callback = nullptr;
};

class CVMGameMsg : public IVMGameMsg {
public:
    explicit CVMGameMsg(const CProgramImage& program) : m_program(program) {}
    int GetMessageCount() override { return m_program.GetMessageCount(); }

private:
    const CProgramImage& m_program;
};

class CTesselVM : public common::SuicideRefCounter<IVM>, public IVMCallRunner {
public:
    explicit CTesselVM(std::uint64_t instance);
    ~CTesselVM() override;
    CTesselVM(const CTesselVM&) = delete;
    CTesselVM& operator=(const CTesselVM&) = delete;

    bool Init(IMainSystem* mainSystem, IInitMainSystem* init) override;
    bool Run() override;
    bool RunUntilPump() override;
    void* GetInterface(const common::InterfaceId* id) override;

    // Start-up and run loop.
    // Binds the program's script libraries while it loads; set before Init.
    void SetLibraryBinder(LibraryBinder binder) { m_binder = std::move(binder); }
    bool ReleaseGlobalPage();
    // The "system" library's per-frame pump: a false answer stops the machine.
    bool PumpWindowMessages();
    int GetRunState() const { return m_runState; }
    bool IsExecuting() const { return m_executing; }
    bool IsDebugMode() const;
    // Debugger control: `go` false holds the machine before its next instruction,
    // `step` lets exactly one more run.
    void SetGo(bool go)
    {
        m_go = go;
        if (go) {
            m_holdWake.Set();
        }
    }
    bool GetGo() const { return m_go; }
    void SetStep(bool step) { m_step = step; }
    void EnterChecking();
    void LeaveChecking();
    IVMTraceCallback* GetTraceCallback() const { return m_traceSetter.GetCallback(); }
    // The code offset of the next byte the machine reads.
    std::uint32_t GetInstructionOffset() const { return m_ip; }

    const CProgramImage& GetProgram() const { return m_program; }
    CPageTable& GetPageTable() { return m_pageTable; }
    memory::CFastIntVector& GetValueStack() { return m_valueStack; }
    // Words of the value stack that the running function may pop.
    int GetFrameWordCount() const { return m_valueStack.GetSize() - m_frameBase; }
    // Value stack access for the instruction handlers: pops never pass below the
    // running function's words; a short stack is reported and reads as 0.
    bool PopWord(std::int32_t& word);
    // words[0] is the top.
    bool PopWords(std::int32_t* words, int count);
    void PushWord(std::int32_t word) { m_valueStack.PushBack(word); }
    bool ReportStackUnderflow();
    // Operand n of the running instruction; the loop has checked that it lies in the code.
    std::int32_t ReadOperand(int n) const;

    // Function calls and the call stacks.
    int GetCallDepth() const { return m_frames.GetSize() - 1; }
    const CFrameStack& GetFrames() const { return m_frames; }
    // The frames as the separate stacks that resume saves and the debugger read (see
    // CFrameStack); made on each call.
    CCallStack GetReturnStack() const { return m_frames.ReturnOffsets(); }
    CCallStack GetLocalPageStack() const { return m_frames.LocalPages(); }
    CCallStack GetCallKindStack() const { return m_frames.CallKinds(); }
    const CCallStack& GetStructPageStack() const { return m_structPageStack; }
    // Pushes the frame of function page n, its kind and return yet to be set.
    bool PushFunctionPage(int n);
    // Pops the top frame and releases its page.
    bool PopLocalPage();
    bool PushObjectPage(int n);
    // Arguments are the words as popped: the last argument word first.
    bool CallFunction(const FunctionDesc& function, const std::vector<std::int32_t>& words, int parent);
    bool CallAsMethod(const FunctionDesc& function, int object, const std::vector<std::int32_t>& words,
                      int parent);
    bool CreateMainFunc();
    bool CreateGlobalConstructor(int function);
    ScriptArgument RunSubroutine(const FunctionDesc* function, int object,
                                 std::vector<ScriptValue>& arguments);
    ScriptArgument RunMethod(int function, int objectPage, std::vector<ScriptValue>& arguments) override;
    ScriptArgument RunFunction(int id, std::vector<ScriptValue>& arguments);
    int GetCurrentLocalPage() override;
    // Inline: the fast path's method return asks it.
    int GetCurrentStructPage() const { return m_structPageStack.IsEmpty() ? -1 : m_structPageStack.Top(); }
    // The function number of the running function's page, -1 when there is none.
    int GetCurrentFunctionNumber() const;
    bool PageDec(int n);
    // The text of the string page whose number is popped; the page is released.
    std::string PopString(const char* name);

    // The call profiler: the hook is told of calls only while profiling is on.
    // Setting none also switches profiling off, without a report.
    void SetProfilerHook(IProfilerHook* hook);
    IProfilerHook* GetProfilerHook() const { return m_profilerHook; }
    // False when profiling is already on (or no hook is set); else switches it on.
    bool StartProfiling(int mode);
    // False when profiling is off; else switches it off and lets the profiler report.
    bool StopProfiling();
    bool IsProfiling() const { return m_profiling; }
    int GetProfilingMode() const { return m_profilingMode; }

    // Program functions the engine calls.
    bool CheckCallbacks();
    bool CheckCallback(const std::string& name, int returnType, const std::vector<int>& argumentTypes);
    const std::vector<const FunctionDesc*>& GetFunctionIds() const { return m_functionIds; }
    // Argument type codes of the function of that plain name, generic references
    // replaced by the reference code of their target.
    bool GetArgumentTypes(std::vector<int>& types, const std::string& name) const;
    // The n-th argument (counting arguments, not words), or null.
    const VariableDesc* FindArgument(const std::string& name, int n) const;

    // The resume save and load of the "system" library (its functions 0 and 1), which
    // the machine runs itself; `load` tells the two apart.
    using ResumeHandler = std::function<void(CTesselVM& vm, bool load)>;
    void SetResumeHandler(ResumeHandler handler) { m_resumeHandler = std::move(handler); }
    // The resume load's half of the machine: replaces the position and the call stacks
    // (bottom entries included) once the heap holds the saved pages. Answers false and
    // changes nothing when they do not form whole frames that this program can run.
    // The frame bases are not kept in resume files, so every restored frame may pop
    // down to the guard word.
    bool RestoreFrames(std::uint32_t ip, const std::vector<std::int32_t>& valueStack,
                       const std::vector<std::int32_t>& localPages,
                       const std::vector<std::int32_t>& callKinds,
                       const std::vector<std::int32_t>& objectPages,
                       const std::vector<std::int32_t>& returnOffsets);

    // Run-time errors.
    // Ends execution: nothing more of the program runs, the window keeps pumping.
    void Stop();
    bool ReportFatalError(const std::string& text);
    bool ReportIgnorableError(const std::string& text);
    bool ReportInstructionError(const char* name, const std::string& text);
    bool ReportOutOfRange(const char* name, int page, int index);
    bool IsErrorIgnored(const std::string& text) const;
    std::vector<std::string> GetCallStackNames() const;
    std::string GetCallStackFunctionName(int i) const;
    // Shows the report and answers 1 to continue or 0 to stop; the dialog by default.
    using ErrorPresenter =
        std::function<int(usernotice::CVMErrorDialog& dialog, std::vector<std::string>& callStack)>;
    void SetErrorPresenter(ErrorPresenter presenter) { m_errorPresenter = std::move(presenter); }
    // Copies the program's latest in-memory resume save ("<memory>ダンプファイル_メモリ")
    // to the dump file in the save folder; answers whether it wrote one. Set by the
    // owner of the resume store.
    using DumpWriter = std::function<bool()>;
    void SetErrorDumpWriter(DumpWriter writer) { m_dumpWriter = std::move(writer); }
    // After every report: writes the dump, and tells the player where it went.
    void WriteErrorDump();
    // The text of the last report shown, for the debugger's position display.
    const std::string& GetLastErrorText() const { return m_lastErrorText; }

private:
    // The instruction families beyond control flow work on the stack and pages directly.
    friend class CInstructions;

    enum class Loop { WhileRunning, WhileExecuting, Single };

    bool LoadProgram(IMainSystem* mainSystem);
    bool CreateGlobals();
    bool RunGlobalConstructor();
    // Runs a nested loop until the entered function returns; false when a fatal
    // error ended it, in which case the program must not go on.
    bool RunNested();
    void Interpret(Loop loop);
    // The fast path runs from `m_ip` until an instruction needs the general loop,
    // and leaves `m_ip` there; entered only when nothing watches single instructions.
    bool CanRunFast() const;
    void RunFast();
    // The fast call data of a function, prepared on first use; null for no such number.
    [[gnu::cold]] FastFrame* GetFastFrame(int number);
    // Gives the leaf frame on top (see CallFrame::leaf) the page it runs without, as the
    // fast call of a function with a page would have made it, and moves the words the
    // leaf pushed down over its variables.
    [[gnu::noinline, gnu::cold]] void MakeLeafPage();
    // Whether leaf `frame`, called with `unnumbered` frames waiting for their pages, may
    // run without its page: the page and number it would take wait for it, and the page
    // holds its variables without growing. Sets the frame's waiting number.
    [[gnu::always_inline]] bool LeafPageWaits(FastFrame& frame, int unnumbered);
    bool WaitWhileHeld();
    void AfterInstruction();
    bool EnterFunction(const FunctionDesc& function, int object, const std::vector<std::int32_t>& words,
                       int parent, int kind);
    // Undoes a frame pushed for a call that then failed: the method's object, if
    // `method`, and the page.
    void AbandonFrame(bool method);
    bool EnterByMachine(const FunctionDesc* function, int number, const char* name,
                        std::int32_t returnOffset);
    // Makes `m_currentLocalPage` the function page of the top frame, if any.
    void FollowLocalPage()
    {
        const std::int32_t top = m_frames.Top().localPage;
        m_currentLocalPage = top == -1 ? nullptr : m_pageTable.GetFuncPage(top);
    }
    // Completes the top frame: its kind and return offset, and the value stack's
    // current size as the new frame's base.
    void SealFrame(int kind, std::int32_t returnOffset)
    {
        CallFrame& frame = m_frames.Top();
        frame.kind = static_cast<std::int16_t>(kind);
        frame.returnOffset = returnOffset;
        frame.frameBase = m_frameBase;
        m_frameBase = m_valueStack.GetSize();
    }
    bool FollowStructPage();
    // Answers the dialog's result: 1 continue, 0 stop.
    int ShowError(const std::string& text, bool continueAllowed, bool& skipFromNowOn);

    class CLibraryFrameLease;

    // Instruction handlers, one file per family.
    void OpPush();
    void OpPop();
    void OpPushGlobalPageNumber();
    void OpPushLocalPageNumber();
    void OpPushStructPageNumber();
    void OpPushParentPage();
    void OpRef();
    void OpAssign();
    template <class Op>
    void OpIntUnary(Op op);
    template <class Op>
    void OpIntBinary(Op op);
    void OpNewString();
    void OpJump();
    void OpJumpIfZero();
    void OpJumpIfNotZero();
    void OpSwitch();
    void OpStringSwitch();
    void OpReturn();
    void OpCallFunc();
    void OpCallMethod();
    void OpCallHll();
    void CallLibraryFunction();
    // The fast path's library call: the arguments are the call's words, already
    // taken off the stack; the result is pushed as the general call pushes it.
    void CallLibraryFast(const FastLibraryCall& call, std::int32_t function, const std::int32_t* words);
    // The call of a handler that never reaches the machine (FastLibraryCall::inPlace):
    // the handler's result, which the caller pushes, or PushLibraryResult for a
    // result of another kind.
    ScriptValue CallLibraryInPlace(const FastLibraryCall& call, std::int32_t function,
                                   const std::int32_t* words);
    // Pushes a library call's result as the general call pushes it, reporting a
    // result that could not be pushed.
    void PushLibraryResult(const FastLibraryCall& call, const ScriptValue& result);
    void ReportLibraryResultFailed(const FastLibraryCall& call);
    void OpMsg();
    void OpAssert();
    void OpFunctionStart();
    void OpFunctionEnd();
    void OpFileEnd();
    void OpUndefined(unsigned opcode);
    void JumpToSwitchCase(const SwitchTable& table, bool found, std::int32_t address);

    CFastCode m_fastCode;
    std::vector<FastFrame> m_fastFrames;
    // The global page's words as the fast path last found them, for the leaf
    // expressions: read from here, they keep no register of the loop's.
    const std::int32_t* m_fastGlobals = nullptr;
    std::uint32_t m_fastGlobalCount = 0;
    FastLibraryCalls m_fastLibraryCalls;

    std::uint64_t m_instance;
    CErrorMsgBox m_errorBox;
    IMainSystem* m_mainSystem = nullptr;
    IWinMsg* m_winMsg = nullptr;
    IShutdown* m_shutdown = nullptr;
    IRynxPath* m_rynxPath = nullptr;
    IRyn0Ini2* m_startIni = nullptr;
    IDebugMode* m_debugMode = nullptr;
    LibraryBinder m_binder;
    CProgramImage m_program;
    CPageTable m_pageTable;
    CVMSetTraceCallBack m_traceSetter;
    CVMGameMsg m_gameMsg;
    CVMDebug m_debug;
    CVMDebugQcfFile m_debugQcfFile;
    CVMDebugPage m_debugPage;

    // The instruction pointer is kept as an offset, so that no jump can form a
    // pointer outside the code; the fetch checks it against the code size.
    std::uint32_t m_ip = 0;
    const std::uint8_t* m_code = nullptr;
    std::uint32_t m_codeSize = 0;
    std::vector<const FunctionDesc*> m_functionIds;
    bool m_executing = false;
    int m_runState = runstate::kRun;
    bool m_go = true;
    bool m_step = false;
    // Signalled when a held machine is let go, ending the wait between its pumps.
    thread::CEvent m_holdWake;
    // Counts fatal stops, so that a nested run can tell whether one happened inside it.
    std::uint32_t m_stopCount = 0;
    // Counts nested runs, so that the fast path can tell whether a library call ran
    // program code (and so may have moved the frames) or not.
    std::uint32_t m_nestedRuns = 0;
    std::uint16_t m_opcode = 0;
    // Where the running instruction's operands start.
    std::uint32_t m_operandOffset = 0;

    memory::CFastIntVector m_valueStack;
    // The value-stack size at the running function's entry; pops never go below it.
    // One guard word lies under every frame.
    std::int32_t m_frameBase = 1;
    CFrameStack m_frames;
    CCallStack m_structPageStack;
    CFuncPage* m_currentLocalPage = nullptr;
    CStructPage* m_currentStructPage = nullptr;
    // Library-call argument frames by nesting depth (a library may call back into
    // the machine), kept so that a call allocates nothing once warmed up; each is
    // held apart so that adding a deeper one moves none in use.
    std::vector<std::unique_ptr<std::vector<ScriptArgument>>> m_libraryFrames;
    std::size_t m_libraryDepth = 0;
    // The argument words of a call from native code, kept between calls.
    std::vector<std::int32_t> m_subroutineWords;

    IProfilerHook* m_profilerHook = nullptr;
    bool m_profiling = false;
    int m_profilingMode = profilemode::kByProgram;

    std::set<std::uint32_t> m_ignoredOffsets;
    std::map<std::uint32_t, std::set<std::string>> m_ignoredErrors;
    ErrorPresenter m_errorPresenter;
    ResumeHandler m_resumeHandler;
    DumpWriter m_dumpWriter;
    std::string m_lastErrorText;
};

inline bool CTesselVM::PopWord(std::int32_t& word)
{
    const std::int32_t size = m_valueStack.GetSize();
    if (size <= m_frameBase) {
        word = 0;
        return ReportStackUnderflow();
    }
    word = m_valueStack.GetData()[size - 1];
    m_valueStack.Resize(size - 1);
    return true;
}

}  // namespace ryn3vm
