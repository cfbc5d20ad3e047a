// A real machine running an assembled program from a scratch base folder, with
// the program's debug information loaded; and on top of it the tool hub and the
// script debugger plug-in the debugger tools speak to.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/file.h"
#include "base/interface_ptr.h"
#include "data/debug_file_interface.h"
#include "debugtools/debug_file.h"
#include "debugtools/dp_analysis.h"
#include "debugtools/tool_hub.h"
#include "platform/host_fs.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vm/vm_debug.h"

namespace debugtoolstest {

// The program is assembled from `source`, named `sourceName` in its debug
// information, and written as code.qcf in a fresh host folder whose name starts
// with `hostPrefix`; the machine is created and initialised in debug mode.
class MachineProgramTest : public testing::Test {
protected:
    MachineProgramTest(const char* source, const char* sourceName, const char* hostPrefix)
        : source_(source), sourceName_(sourceName), hostPrefix_(hostPrefix)
    {
    }

    void SetUp() override
    {
        host_ =
            std::filesystem::temp_directory_path() / (hostPrefix_ + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(host_);
        ASSERT_TRUE(platform::ToEnginePath(host_.string(), folder_));
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(folder_ + "\\");
        machineHost_.baseFolder = folder_ + "\\";
        machineHost_.saveRoot = folder_ + "\\";
        machineHost_.codeName = folder_ + "\\code.qcf";
        machineHost_.debugMode = true;
        machineHost_.debugFunctionCount = 5;

        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        ASSERT_TRUE(assembler.Assemble(source_, sourceName_, writer));
        const std::vector<std::uint8_t> program = writer.Build();
        ASSERT_TRUE(filesystem::WriteFileFromMemory(machineHost_.codeName, program.data(),
                                                    static_cast<std::int32_t>(program.size())));
        const std::vector<std::uint8_t> info =
            qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, sourceName_, source_));
        ASSERT_TRUE(debugFile_.LoadImage(info.data(), info.size()));

        ryn3vm::CreateVM(0);
        vm_ = ryn3vm::GetCurrentMachine();
        if (binder_) {
            vm_->SetLibraryBinder(binder_);
        }
        // The machine reports the end of main like an error; it marks the program's end.
        vm_->SetErrorPresenter([this](usernotice::CVMErrorDialog&, std::vector<std::string>&) {
            programEnded_ = true;
            return 0;
        });
        ASSERT_TRUE(vm_->Init(&machineHost_, &machineHost_));
    }

    void TearDown() override
    {
        ryn3vm::GetVMHolder().Reset();
        filesystem::SetBaseFolder(oldBase_);
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }

    const char* source_;
    const char* sourceName_;
    std::string hostPrefix_;
    std::filesystem::path host_;
    std::string folder_;
    std::string oldBase_;
    vmtest::CVMTestHost machineHost_;
    // Binds the program's libraries when set (before SetUp).
    ryn3vm::LibraryBinder binder_;
    ryn3vm::CTesselVM* vm_ = nullptr;
    debugfile::CDebugFile debugFile_;
    bool programEnded_ = false;
};

// The machine's program with the tools' side of the engine open: a private host
// folder with its DP/ folder, the tool hub, and the initialised plug-in, whose
// links answer the debug information, the machine and the hub. The machine
// keeps pumping once the program is done until told otherwise.
class AnalysisSessionTest : public MachineProgramTest {
protected:
    AnalysisSessionTest(const char* source, const char* sourceName, const char* hostPrefix)
        : MachineProgramTest(source, sourceName, hostPrefix)
    {
    }

    void SetUp() override
    {
        MachineProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::filesystem::create_directories(host_ / "DP");
        ASSERT_EQ(chmod(host_.c_str(), 0700), 0);
        machineHost_.answerWhenDone = true;

        ASSERT_TRUE(hub_.Open(host_.string()));
        hub_.SetReceiver([this](std::uint64_t tool, std::uint32_t message, std::uint32_t wParam,
                                std::int32_t lParam) { plugin_->OnMessage(tool, message, wParam, lParam); });
        plugin_.Reset(new dpanalysis::CDPAnalysis(1, 2, Links()));
        ASSERT_TRUE(plugin_->Initialize());
    }

    void TearDown() override
    {
        if (plugin_) {
            plugin_->Stop();
            plugin_.Reset();
        }
        hub_.Close();
        MachineProgramTest::TearDown();
    }

    dpanalysis::CDPAnalysis::SLinks Links()
    {
        dpanalysis::CDPAnalysis::SLinks links;
        links.lookup = [this](const common::InterfaceId& id) -> void* {
            return id == IID_IDebugFile ? static_cast<IDebugFile*>(&debugFile_) : nullptr;
        };
        links.machine = [this]() -> IVM* { return vm_; };
        links.hub = &hub_;
        return links;
    }

    dptransport::CToolHub hub_;
    common::CInterfacePtr<dpanalysis::CDPAnalysis> plugin_;
};

}  // namespace debugtoolstest
