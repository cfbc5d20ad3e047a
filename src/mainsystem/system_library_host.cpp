/*
 * Answers the script libraries by passing each request on to where the answer lies: an interface
 * of the main system, looked up anew at each call, the attached machine, or the run state. Attach
 * starts a run by building the state, tying it to the machine and publishing this object as the
 * global host; Detach undoes this. The machine is only borrowed and must stay alive until Detach,
 * while the state is owned here. Requests that find their source absent get a neutral answer such
 * as false, null or empty text.
 */
#include "mainsystem/system_library_host.h"

#include "mainsystem/input_engine.h"
#include "mainsystem/joystick.h"
#include "mainsystem/open_web.h"
#include "mainsystem/timer.h"
#include "mainsystem/window_interfaces.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "vm/main_system_interfaces.h"
#include "vm/tessel_vm.h"
#include "vmlib/state/machine_bridge.h"

namespace mainsystem {

// Without this the global host pointer could outlive the object, and the machine could keep hooks
// into a destroyed state.
CSystemLibraryHost::~CSystemLibraryHost()
{
    Detach();
}

// The cast is unchecked, so the id passed must be the one belonging to I; a wrong pair compiles
// and misreads the object. Null passes through, and callers test for it.
template <class I>
I* CSystemLibraryHost::Query(const common::InterfaceId& id)
{
    return static_cast<I*>(mainSystem_.GetInterface(id));
}

bool CSystemLibraryHost::Attach(ryn3vm::CTesselVM* machine)
{
    Detach();
    // Built in a local and stored only after Init succeeds. The earlier run has already ended by
    // then, so a failure leaves the host with neither machine nor state.
    auto state = std::make_unique<ryn3vm::CMachineState>();
    if (!state->Init()) {
        return false;
    }
    machine_ = machine;
    state_ = std::move(state);
    if (machine_ != nullptr) {
        ryn3vm::ConnectMachineState(*machine_, *state_);
    }
    // Published last, so a library that finds the host also finds its state and machine links in
    // place.
    ryn3vm::SetSystemLibraryHost(this);
    return true;
}

void CSystemLibraryHost::Detach()
{
    // Another host may have been installed since; only this one's own registration is withdrawn.
    if (ryn3vm::GetSystemLibraryHost() == this) {
        ryn3vm::SetSystemLibraryHost(nullptr);
    }
    // The machine must drop its resume, dump and profiler hooks before the state
    // they point into goes.
    if (machine_ != nullptr && state_) {
        ryn3vm::DisconnectMachineState(*machine_, *state_);
    }
    machine_ = nullptr;
    state_.reset();
}

void CSystemLibraryHost::DeleteSuspendFile()
{
    if (state_) {
        state_->DeleteSuspendFile();
    }
}

bool CSystemLibraryHost::PumpWindowMessages()
{
    // A machine pumps through its own method; the main system's message interface serves only when
    // none is attached.
    if (machine_ != nullptr) {
        return machine_->PumpWindowMessages();
    }
    auto* winMsg = Query<IWinMsg>(IID_IWinMsg);
    return winMsg != nullptr && winMsg->PumpMessages();
}

void CSystemLibraryHost::Exit()
{
    if (auto* shutdown = Query<IShutdown>(IID_IShutdown)) {
        shutdown->Shutdown();
    }
    if (machine_ != nullptr) {
        machine_->Stop();
    }
}

void CSystemLibraryHost::Reset()
{
    // Requested before the stop, so the restart is already noted when the machine's run ends.
    mainSystem_.RequestRestart();
    if (machine_ != nullptr) {
        machine_->Stop();
    }
}

bool CSystemLibraryHost::IsDebugMode()
{
    auto* debugMode = Query<IDebugMode>(IID_IDebugMode);
    return debugMode != nullptr && debugMode->IsDebugMode();
}

ryn3vm::CPageTable* CSystemLibraryHost::GetPageTable()
{
    return machine_ != nullptr ? &machine_->GetPageTable() : nullptr;
}

ryn3vm::CPackedFile* CSystemLibraryHost::GetPackedFile()
{
    return state_ ? &state_->GetPackedFile() : nullptr;
}

ryn3vm::CResumeFileStore* CSystemLibraryHost::GetResumeFileStore()
{
    return state_ ? &state_->GetResumeFileStore() : nullptr;
}

bool CSystemLibraryHost::StartProfiling(int mode)
{
    return machine_ != nullptr && machine_->StartProfiling(mode);
}

bool CSystemLibraryHost::StopProfiling()
{
    return machine_ != nullptr && machine_->StopProfiling();
}

bool CSystemLibraryHost::IsProfiling()
{
    return machine_ != nullptr && machine_->IsProfiling();
}

int CSystemLibraryHost::GetProfilingMode()
{
    // With no machine there is no mode to report, so callers get this valid one in place of an
    // error.
    return machine_ != nullptr ? machine_->GetProfilingMode() : ryn3vm::profilemode::kByProgram;
}

bool CSystemLibraryHost::IsProfilerKeyHeld()
{
    // The input engine's rule for a key: only while the window is active.
    if (!ozrel::ConnectInterfaces()) {
        return false;
    }
    ozrel::CInputEngine* engine = ozrel::GetInputEngine();
    if (engine == nullptr || engine->windowActiveState == nullptr || !engine->windowActiveState->IsActive()) {
        return false;
    }
    // The 0x80 bit says the key is down now; the low bit of a key state is the toggle and must not
    // count.
    const auto down = [](int key) { return (platform::GetKeyState(key) & 0x80) != 0; };
    return down(platform::VK_OEM_1) && down(platform::VK_OEM_PLUS);
}

bool CSystemLibraryHost::ReportIgnorableError(const std::string& text)
{
    return machine_ != nullptr && machine_->ReportIgnorableError(text);
}

void CSystemLibraryHost::ReportInstructionError(const char* name, const std::string& text)
{
    if (machine_ != nullptr) {
        machine_->ReportInstructionError(name != nullptr ? name : "", text);
    }
}

bool CSystemLibraryHost::OpenWeb(const std::string& address)
{
    // The window's opener asks the player first; without a window there is none.
    auto* web = Query<IOpenWeb>(IID_IOpenWeb);
    if (web == nullptr) {
        return false;
    }
    web->OpenWeb(address.c_str());
    // True says only that an opener was found and given the address, not that a page was opened.
    return true;
}

std::string CSystemLibraryHost::GetSaveFolder()
{
    auto* paths = Query<IRynxPath>(IID_IRynxPath);
    auto* ini = Query<IRyn0Ini2>(IID_IRyn0Ini2);
    const char* root = paths != nullptr ? paths->GetSaveRoot() : nullptr;
    const char* folder = ini != nullptr ? ini->GetSaveFolder() : nullptr;
    // Joined with no separator added, so the root must end with one: "D:\Saves\" and "Game" give
    // "D:\Saves\Game". The null tests are needed because a std::string cannot be built from a null
    // pointer.
    return std::string(root != nullptr ? root : "") + (folder != nullptr ? folder : "");
}

std::string CSystemLibraryHost::GetGameName()
{
    auto* ini = Query<IRyn0Ini2>(IID_IRyn0Ini2);
    const char* name = ini != nullptr ? ini->GetGameName() : nullptr;
    return name != nullptr ? name : "";
}

bool CSystemLibraryHost::GetMilliseconds(std::uint32_t& milliseconds)
{
    auto* timer = Query<ITimer>(IID_ITimer);
    if (timer == nullptr) {
        return false;
    }
    // Written only on success; on false the caller's variable keeps its old value.
    milliseconds = timer->GetTime();
    return true;
}

std::string CSystemLibraryHost::GetFrameFunctionName(int depth)
{
    return machine_ != nullptr ? machine_->GetCallStackFunctionName(depth) : std::string();
}

}  // namespace mainsystem
