/*
 * Connects the virtual machine to the state library. CMachineBridge passes stack, page and error
 * calls on to the machine, and converts its execution state to and from a ResumeSnapshot.
 * ConnectMachineState installs the callbacks that start a resume save or load, write the error
 * dump and feed the profiler, and DisconnectMachineState takes them out again.
 */
#include "vmlib/state/machine_bridge.h"

#include "vm/tessel_vm.h"
#include "vmlib/state/machine_state.h"

namespace ryn3vm {

namespace {

// Copies from index 0 upwards, the order in which Apply hands the entries back.
std::vector<std::int32_t> Entries(const CCallStack& stack)
{
    std::vector<std::int32_t> entries;
    entries.reserve(static_cast<std::size_t>(stack.GetSize()));
    for (int i = 0; i < stack.GetSize(); ++i) {
        entries.push_back(stack.At(i));
    }
    return entries;
}

}  // namespace

const CProgramImage& CMachineBridge::GetProgram()
{
    return m_vm.GetProgram();
}

CPageTable& CMachineBridge::GetPageTable()
{
    return m_vm.GetPageTable();
}

CResumeFileStore& CMachineBridge::GetResumeFileStore()
{
    return m_state.GetResumeFileStore();
}

bool CMachineBridge::IsDebugMode()
{
    return m_vm.IsDebugMode();
}

bool CMachineBridge::PopWord(std::int32_t& word)
{
    return m_vm.PopWord(word);
}

bool CMachineBridge::PopString(const char* name, std::string& text)
{
    // The machine's pop reports its own failures, and every report stops execution.
    text = m_vm.PopString(name);
    return m_vm.IsExecuting();
}

void CMachineBridge::PushWord(std::int32_t word)
{
    m_vm.PushWord(word);
}

// Copies the instruction offset and all five stacks, so the snapshot does not change when the
// machine runs on.
ResumeSnapshot CMachineBridge::Capture()
{
    ResumeSnapshot snapshot;
    snapshot.ip = static_cast<std::int32_t>(m_vm.GetInstructionOffset());
    const memory::CFastIntVector& stack = m_vm.GetValueStack();
    snapshot.valueStack.assign(stack.GetData(), stack.GetData() + stack.GetSize());
    snapshot.localPages = Entries(m_vm.GetLocalPageStack());
    snapshot.callKinds = Entries(m_vm.GetCallKindStack());
    snapshot.objectPages = Entries(m_vm.GetStructPageStack());
    snapshot.returnOffsets = Entries(m_vm.GetReturnStack());
    return snapshot;
}

bool CMachineBridge::Apply(const ResumeSnapshot& state)
{
    // A negative offset is refused before the cast, which would turn -1 into 4294967295.
    return state.ip >= 0 &&
           m_vm.RestoreFrames(static_cast<std::uint32_t>(state.ip), state.valueStack, state.localPages,
                              state.callKinds, state.objectPages, state.returnOffsets);
}

bool CMachineBridge::ReportFatalError(const std::string& text)
{
    return m_vm.ReportFatalError(text);
}

bool CMachineBridge::ReportIgnorableError(const std::string& text)
{
    return m_vm.ReportIgnorableError(text);
}

bool CMachineBridge::ReportOutOfRange(const char* name, int page, int index)
{
    return m_vm.ReportOutOfRange(name, page, index);
}

// The callbacks hold references to both objects, so both must outlive the connection.
void ConnectMachineState(CTesselVM& vm, CMachineState& state)
{
    vm.SetResumeHandler([&state](CTesselVM& machine, bool load) {
        CMachineBridge bridge(machine, state);
        if (load) {
            RunResumeLoad(bridge);
        } else {
            RunResumeSave(bridge);
        }
    });
    vm.SetErrorDumpWriter([&state] { return WriteMemoryDump(state.GetResumeFileStore()); });
    // Asked on each call, so the profiler gets a program only while the machine is in debug mode
    // and null otherwise.
    state.GetProfiler().SetProgramSource(
        [&vm]() -> const CProgramImage* { return vm.IsDebugMode() ? &vm.GetProgram() : nullptr; });
    vm.SetProfilerHook(&state.GetProfiler());
}

// Must run before either object is destroyed, as the installed callbacks would otherwise refer to
// a dead one.
void DisconnectMachineState(CTesselVM& vm, CMachineState& state)
{
    vm.SetResumeHandler({});
    vm.SetErrorDumpWriter({});
    vm.SetProfilerHook(nullptr);
    state.GetProfiler().SetProgramSource({});
}

}  // namespace ryn3vm
