// The machine under a fuzz target: a main system with everything the machine asks
// for, and a run that compares the fast path with the general instruction loop.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "qcfasm/program_writer.h"
#include "vm/main_system_interfaces.h"
#include "vm/tessel_vm.h"

namespace vmfuzz {

class CFuzzHost : public IMainSystem,
                  public IInitMainSystem,
                  public IWinMsg,
                  public IShutdown,
                  public IRynxPath,
                  public IRyn0Ini2,
                  public IDebugMode,
                  public IDebugFunctionTable,
                  public IGameVersion {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        if (id == IID_IWinMsg) {
            return static_cast<IWinMsg*>(this);
        }
        if (id == IID_IShutdown) {
            return static_cast<IShutdown*>(this);
        }
        if (id == IID_IRynxPath) {
            return static_cast<IRynxPath*>(this);
        }
        if (id == IID_IRyn0Ini) {
            return static_cast<IRyn0Ini*>(this);
        }
        if (id == IID_IRyn0Ini2) {
            return static_cast<IRyn0Ini2*>(this);
        }
        if (id == IID_IDebugMode) {
            return static_cast<IDebugMode*>(this);
        }
        if (id == IID_IDebugFunctionTable) {
            return static_cast<IDebugFunctionTable*>(this);
        }
        if (id == IID_IGameVersion) {
            return static_cast<IGameVersion*>(this);
        }
        return nullptr;
    }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }
    bool InitSubsystems() override { return true; }
    // The window closes at the first pump after the program stopped.
    bool PumpMessages() override { return false; }
    void Shutdown() override {}
    const char* GetBaseFolder() override { return folder.c_str(); }
    const char* GetGameFolder() override { return folder.c_str(); }
    const char* GetSaveRoot() override { return folder.c_str(); }
    int GetIniFileVersion() override { return 1; }
    const char* GetGameName() override { return "fuzz"; }
    const char* GetRegName() override { return "fuzz"; }
    const char* GetCodeName() override { return codeName.c_str(); }
    const char* GetDLLFolder() override { return "DLL"; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return folder.c_str(); }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 1280; }
    int GetViewHeight() override { return 720; }
    int GetSubViewWidth() override { return 1280; }
    int GetSubViewHeight() override { return 720; }
    bool IsDebugMode() override { return false; }
    int GetFunctionCount() override { return 0; }
    void SetVersion(int) override {}
    int GetVersion() override { return 100; }

    std::string folder;
    std::string codeName;
};

// Bounds a run: code that loops for ever is stopped after a fixed number of instructions.
class CStepLimit : public IVMTraceCallback {
public:
    explicit CStepLimit(ryn3vm::CTesselVM& vm) : m_vm(vm) {}
    bool OnTrace(std::uint32_t) override
    {
        if (++m_steps == kLimit) {
            m_vm.Stop();
        }
        return true;
    }
    bool Reached() const { return m_steps >= kLimit; }

private:
    static constexpr int kLimit = 20000;
    ryn3vm::CTesselVM& m_vm;
    int m_steps = 0;
};

inline const std::string& Folder()
{
    static const std::string folder = [] {
        const std::filesystem::path host = std::filesystem::temp_directory_path() / "veyra-fuzz-vm";
        std::filesystem::create_directories(host);
        std::string engine;
        platform::ToEnginePath(host.string(), engine);
        return engine + "\\";
    }();
    return folder;
}

// Writes the program and runs it under the general loop with the step limit; a run
// that ends within the limit runs again on the fast path and must report the same
// errors in the same order (a difference aborts).
inline void RunBothWays(const qcfasm::CProgramWriter& writer)
{
    CFuzzHost host;
    host.folder = Folder();
    host.codeName = host.folder + "code.qcf";
    const std::vector<std::uint8_t> bytes = writer.Build();
    if (!filesystem::WriteFileFromMemory(host.codeName, bytes.data(),
                                         static_cast<std::int32_t>(bytes.size()))) {
        return;
    }
    // The reports of one run; `limited` runs it on the general loop under the step limit.
    const auto run = [&host](bool limited, bool& reachedLimit) {
        std::vector<std::string> reports;
        ryn3vm::CreateVM(0);
        auto* vm = static_cast<ryn3vm::CTesselVM*>(ryn3vm::GetVMHolder().Get());
        vm->SetErrorPresenter([&reports](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            reports.push_back(dialog.message);
            return 0;
        });
        CStepLimit limit(*vm);
        if (vm->Init(&host, &host)) {
            auto* setter = static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback));
            if (limited) {
                setter->SetTraceCallback(&limit);
            }
            vm->Run();
            setter->SetTraceCallback(nullptr);
        }
        ryn3vm::GetVMHolder().Reset();
        reachedLimit = limit.Reached();
        return reports;
    };
    bool reachedLimit = false;
    const std::vector<std::string> general = run(true, reachedLimit);
    if (!reachedLimit) {
        bool unused = false;
        if (run(false, unused) != general) {
            std::abort();
        }
    }
}

}  // namespace vmfuzz
