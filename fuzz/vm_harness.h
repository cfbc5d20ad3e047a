// The machine under a fuzz target, on the tests' main system: a run that compares the
// fast path with the general instruction loop.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/file.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/main_system_interfaces.h"
#include "vm/tessel_vm.h"

namespace vmfuzz {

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

// One folder per process, removed at exit: fuzzing jobs run side by side, and each
// run must read back the program it wrote.
class CRunFolder {
public:
    CRunFolder()
        : m_host(std::filesystem::temp_directory_path() / ("veyra-fuzz-vm-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_host);
        platform::ToEnginePath(m_host.string(), m_engine);
        m_engine += "\\";
    }
    ~CRunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_host, ignored);
    }
    const std::string& Engine() const { return m_engine; }

private:
    std::filesystem::path m_host;
    std::string m_engine;
};

inline const std::string& Folder()
{
    static const CRunFolder folder;
    return folder.Engine();
}

// Writes the program and runs it under the general loop with the step limit; a run
// that ends within the limit runs again on the fast path and must report the same
// errors in the same order (a difference aborts).
inline void RunBothWays(const qcfasm::CProgramWriter& writer)
{
    // The window closes at the first pump after the program stopped.
    vmtest::CVMTestHost host;
    host.baseFolder = Folder();
    host.saveRoot = Folder();
    host.codeName = host.baseFolder + "code.qcf";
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
