// What the "system" and "Ryn3VM" script libraries reach while a machine runs: the
// main system's settings, paths and clock, its window, and the machine itself with
// the packed file access, resume store and profiler kept for that one run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vmlib/state/machine_state.h"
#include "vmlib/state/system_library.h"

class IMainSystem;

namespace ryn3vm {
class CTesselVM;
}

namespace mainsystem {

class CSystemLibraryHost : public ryn3vm::ISystemLibraryHost {
public:
    // The main system outlives the host.
    explicit CSystemLibraryHost(IMainSystem& mainSystem) : mainSystem_(mainSystem) {}
    CSystemLibraryHost(const CSystemLibraryHost&) = delete;
    CSystemLibraryHost& operator=(const CSystemLibraryHost&) = delete;
    ~CSystemLibraryHost();

    // Serves this machine (null: the libraries reach no machine) with a fresh run
    // state and installs the host; false, after its message, when the state cannot
    // be made, and the host is then not installed.
    bool Attach(ryn3vm::CTesselVM* machine);
    // Withdraws the host and ends the run state.
    void Detach();
    // Once the program has loaded: the engine writes no suspend file, so one left
    // in the save folder goes.
    void DeleteSuspendFile();

    bool PumpWindowMessages() override;
    void Exit() override;
    void Reset() override;
    bool IsDebugMode() override;
    ryn3vm::CPageTable* GetPageTable() override;
    ryn3vm::CPackedFile* GetPackedFile() override;
    ryn3vm::CResumeFileStore* GetResumeFileStore() override;
    bool StartProfiling(int mode) override;
    bool StopProfiling() override;
    bool IsProfiling() override;
    int GetProfilingMode() override;
    // Both profiler keys (0xBA and 0xBB) down while the input engine is connected
    // and the window active.
    bool IsProfilerKeyHeld() override;
    bool ReportIgnorableError(const std::string& text) override;
    void ReportInstructionError(const char* name, const std::string& text) override;
    // Hands the address to the main window's web opener; false without one.
    bool OpenWeb(const std::string& address) override;
    std::string GetSaveFolder() override;
    std::string GetGameName() override;
    bool GetMilliseconds(std::uint32_t& milliseconds) override;
    std::string GetFrameFunctionName(int depth) override;

private:
    template <class I>
    I* Query(const common::InterfaceId& id);

    IMainSystem& mainSystem_;
    ryn3vm::CTesselVM* machine_ = nullptr;
    std::unique_ptr<ryn3vm::CMachineState> state_;
};

}  // namespace mainsystem
