// Runs arbitrary code as the main function of a small program: whatever the bytes
// are, the machine must stop with a report, never read outside its code or stack.
// A run that ends within the step limit under the general instruction loop (a trace
// callback keeps the machine there) is run again without it, on the fast path, and
// must report the same errors in the same order.
#include <cstddef>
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

namespace {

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

const std::string& Folder()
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    usernotice::SetConsoleMode(true);
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    writer.AddGlobal({"g", "g", ryn3vm::CObjType(ryn3vm::typecode::kInt), -1});
    writer.AddString("text");
    ryn3vm::FunctionDesc main;
    main.name = "main";
    main.returnType = ryn3vm::CObjType(ryn3vm::typecode::kVoid);
    // Three int locals and a string, so that variable reads and writes have somewhere to go.
    for (const auto& [name, code] :
         {std::pair{"a", ryn3vm::typecode::kInt}, std::pair{"b", ryn3vm::typecode::kInt},
          std::pair{"c", ryn3vm::typecode::kInt}, std::pair{"s", ryn3vm::typecode::kString}}) {
        ryn3vm::VariableDesc variable;
        variable.name = name;
        variable.secondName = name;
        variable.type = ryn3vm::CObjType(code);
        main.variables.push_back(variable);
    }
    main.variableCount = static_cast<std::uint32_t>(main.variables.size());
    main.address = writer.GetCodeSize();
    writer.code.insert(writer.code.end(), data, data + size);
    writer.Emit(ryn3vm::Opcode::FileEnd);
    writer.AddSwitch({ryn3vm::kIntSwitch, static_cast<std::int32_t>(main.address), {{1, 0}}});
    writer.mainFunction = writer.AddFunction(std::move(main));

    CFuzzHost host;
    host.folder = Folder();
    host.codeName = host.folder + "code.qcf";
    const std::vector<std::uint8_t> bytes = writer.Build();
    if (!filesystem::WriteFileFromMemory(host.codeName, bytes.data(),
                                         static_cast<std::int32_t>(bytes.size()))) {
        return 0;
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
    return 0;
}
