// The machine state on a real machine running an assembled program: the resume load
// puts the heap, the frames and the position back and the program goes on after its
// save with the result 0; damaged files are refused; an error report leaves a dump;
// the call profiler measures what the program calls between its start and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "save_folder_fixture.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vmlib/state/machine_bridge.h"
#include "vmlib/state/machine_state.h"
#include "vmlib/state/resume_file_store.h"
#include "vmlib/state/system_library.h"

namespace vmlibtest {
namespace {

class MachineBridgeTest;
MachineBridgeTest* g_test = nullptr;

// Sets x = 1 and the local y = 5, resume-saves to the file {FILE}, records the
// success flag, changes both, records them, runs {BEFORE_LOAD} and resume-loads.
// The load lands after the save with result 0 and records x and y as saved.
constexpr char8_t kBridgeProgram[] =
    u8R"qasm(
.library system
    .function void ResumeSave()
    .function void ResumeLoad()
    .function bool Pump()
.end
.library Test
    .function void Record(int value)
    .function void Damage()
.end
.callbacks
.global int x
.global int saved
.function void main()
    .local int y
    PushGlobalPageNumber
    Push 0
    Push 1
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    Push 5
    Assign 1
    Pop
    NewString "key"
    NewString "{FILE}"
    PushGlobalPageNumber
    Push 1
    CallHll system, ResumeSave, 0
    JumpIfZero loaded
    PushGlobalPageNumber
    Push 1
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Push 2
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    Push 6
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    {BEFORE_LOAD}
    NewString "key"
    NewString "{FILE}"
    CallHll system, ResumeLoad, 0
    Push 99
    CallHll Test, Record, 0
    Return
loaded:
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm";

constexpr auto& kMainEnded = "main関数の処理が終わりました"_sj;

// The machine as the "system" and "Ryn3VM" libraries reach it, with the profiler
// keys played from a script (let go once it runs out).
class CMachineLibraryHost final : public ryn3vm::ISystemLibraryHost {
public:
    bool PumpWindowMessages() override { return vm->PumpWindowMessages(); }
    void Exit() override {}
    void Reset() override {}
    bool IsDebugMode() override { return vm->IsDebugMode(); }
    ryn3vm::CPageTable* GetPageTable() override { return &vm->GetPageTable(); }
    ryn3vm::CPackedFile* GetPackedFile() override { return nullptr; }
    ryn3vm::CResumeFileStore* GetResumeFileStore() override { return nullptr; }
    bool StartProfiling(int mode) override { return vm->StartProfiling(mode); }
    bool StopProfiling() override { return vm->StopProfiling(); }
    bool IsProfiling() override { return vm->IsProfiling(); }
    int GetProfilingMode() override { return vm->GetProfilingMode(); }
    bool IsProfilerKeyHeld() override
    {
        if (keys.empty()) {
            return false;
        }
        const bool held = keys.front();
        keys.pop_front();
        return held;
    }
    bool ReportIgnorableError(const std::string&) override { return false; }
    void ReportInstructionError(const char*, const std::string&) override {}
    bool OpenWeb(const std::string&) override { return false; }
    std::string GetSaveFolder() override { return {}; }
    std::string GetGameName() override { return {}; }
    bool GetMilliseconds(std::uint32_t&) override { return false; }
    std::string GetFrameFunctionName(int) override { return {}; }

    ryn3vm::CTesselVM* vm = nullptr;
    std::deque<bool> keys;
};

class MachineBridgeTest : public SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        std::string folder;
        ASSERT_TRUE(platform::ToEnginePath(host.string(), folder));
        vmHost.baseFolder = folder + "\\";
        vmHost.saveRoot = folder + "\\";
        vmHost.codeName = folder + "\\code.qcf";
        g_test = this;
        ASSERT_TRUE(state.Init());
        // The counter moves only when the program says so (Test.Tick), in milliseconds.
        state.GetProfiler() = ryn3vm::CProfiler([this] { return now; }, 1000);
        ryn3vm::SetSystemLibraryHost(&libraryHost);
    }

    void TearDown() override
    {
        ryn3vm::SetSystemLibraryHost(nullptr);
        if (ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine()) {
            ryn3vm::DisconnectMachineState(*vm, state);
        }
        ryn3vm::GetVMHolder().Reset();
        g_test = nullptr;
        SaveFolderTest::TearDown();
    }

    static std::u8string Replace(std::u8string text, const std::u8string& from, const std::u8string& to)
    {
        for (std::size_t at = text.find(from); at != std::u8string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    }

    void Assemble(const std::u8string& file, const std::u8string& beforeLoad)
    {
        AssembleText(Replace(Replace(kBridgeProgram, u8"{FILE}", file), u8"{BEFORE_LOAD}", beforeLoad));
    }

    void AssembleText(const std::u8string& text)
    {
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        const bool assembled = assembler.Assemble(std::string(text.begin(), text.end()), "t.qasm", writer);
        for (const std::string& error : assembler.GetErrors()) {
            ADD_FAILURE() << error;
        }
        ASSERT_TRUE(assembled);
        vmHost.debugFunctionCount = static_cast<int>(writer.functions.size());
        const std::vector<std::uint8_t> bytes = writer.Build();
        ASSERT_TRUE(filesystem::WriteFileFromMemory(vmHost.codeName, bytes.data(),
                                                    static_cast<std::int32_t>(bytes.size())));
    }

    void Run()
    {
        ASSERT_TRUE(ryn3vm::CreateVM(0));
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        ASSERT_NE(vm, nullptr);
        vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
            for (int i = 0; i < program.GetLibraryCount(); ++i) {
                ryn3vm::LibraryDesc* library = program.GetLibrary(i);
                if (library->name == "Test") {
                    library->dispatcher = &MachineBridgeTest::TestDispatch;
                } else if (library->name == "Ryn3VM") {
                    library->dispatcher = &ryn3vm::Ryn3VMDispatch;
                } else if (library->name == "system") {
                    library->dispatcher = &ryn3vm::SystemDispatch;
                }
            }
            return true;
        });
        vm->SetErrorPresenter([this](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            errors.push_back(dialog.message);
            return 0;
        });
        libraryHost.vm = vm;
        ryn3vm::ConnectMachineState(*vm, state);
        if (!connected) {
            ryn3vm::DisconnectMachineState(*vm, state);
        }
        ASSERT_TRUE(vm->Init(&vmHost, &vmHost));
        vm->Run();
    }

    static ryn3vm::ScriptValue* TestDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame)
    {
        if (function == 0) {
            g_test->records.push_back((*frame)[0].GetInt());
        } else if (function == 2) {
            g_test->now += static_cast<std::uint64_t>((*frame)[0].GetInt());
        } else if (function == 3) {
            const ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
            g_test->records.push_back(vm->IsProfiling() ? 1 + vm->GetProfilingMode() : 0);
            g_test->reports.push_back(g_test->state.GetProfiler().Report());
        } else if (g_test->damage) {
            g_test->damage(g_test->state.GetResumeFileStore());
        }
        *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
        return result;
    }

    vmtest::CVMTestHost vmHost;
    ryn3vm::CMachineState state;
    std::vector<std::int32_t> records;
    std::vector<std::string> errors;
    std::function<void(ryn3vm::CResumeFileStore&)> damage;
    bool connected = true;
    CMachineLibraryHost libraryHost;
    std::uint64_t now = 0;
    // The profiler's report at each Test.Probe.
    std::vector<std::vector<std::string>> reports;
};

TEST_F(MachineBridgeTest, LoadGoesOnAfterTheSaveWithResultZeroAndTheSavedVariables)
{
    for (const char8_t* file : {u8"<memory>slot", u8"slot.qsv"}) {
        SCOPED_TRACE(reinterpret_cast<const char*>(file));
        records.clear();
        errors.clear();
        ryn3vm::GetVMHolder().Reset();
        Assemble(file, u8"");
        Run();
        // Saved flag 1; x and y changed to 2 and 6; after the load 1 and 5 again, and
        // nothing after the load instruction ran.
        EXPECT_EQ(records, std::vector<std::int32_t>({1, 2, 6, 1, 5}));
        EXPECT_EQ(errors, std::vector<std::string>({kMainEnded}));
    }
}

// Saved three calls deep and loaded back there: every frame comes back with the
// variables it had at the save and returns into its caller, which goes on with its own.
TEST_F(MachineBridgeTest, LoadInsideNestedCallsReturnsThroughEveryFrame)
{
    AssembleText(
        u8R"qasm(
.library system
    .function void ResumeSave()
    .function void ResumeLoad()
    .function bool Pump()
.end
.library Test
    .function void Record(int value)
    .function void Damage()
.end
.callbacks
.global int saved
.global int x
.function int inner(int n)
    .local int keep
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 100
    IntPlus
    Assign 1
    Pop
    NewString "key"
    NewString "<memory>nested"
    PushGlobalPageNumber
    Push 0
    CallHll system, ResumeSave, 0
    JumpIfZero loaded
    PushLocalPageNumber
    Push 1
    Push -1
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 1
    Push 55
    Assign 1
    Pop
    NewString "key"
    NewString "<memory>nested"
    CallHll system, ResumeLoad, 0
    Push 99
    CallHll Test, Record, 0
    Push 0
    Return
loaded:
    PushLocalPageNumber
    Push 1
    Ref 1
    Return
.end
.function int middle(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    CallFunc inner
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Return
.end
.function int outer(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    CallFunc middle
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Return
.end
.function void main()
    Push 1
    CallFunc outer
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 1
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    Run();
    // outer(1) -> middle(2) -> inner(3) keeps 103; after the load inner answers it,
    // middle adds 2 and outer 1; x is back at the saved 0.
    EXPECT_EQ(records, std::vector<std::int32_t>({106, 0}));
    EXPECT_EQ(errors, std::vector<std::string>({kMainEnded}));
}

// Finds `pattern` in the memory file and rewrites `words` after it.
void Patch(ryn3vm::CResumeFileStore& store, const std::vector<std::uint8_t>& pattern,
           const std::vector<std::int32_t>& words)
{
    memory::CFastMemory stream;
    ASSERT_TRUE(store.Read("<memory>slot", stream, true));
    std::vector<std::uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, bytes.end());
    const std::size_t offset = static_cast<std::size_t>(at - bytes.begin()) + pattern.size();
    ASSERT_LE(offset + words.size() * 4, bytes.size());
    std::memcpy(bytes.data() + offset, words.data(), words.size() * 4);
    ASSERT_TRUE(
        store.WriteBytes("<memory>slot", bytes.data(), static_cast<std::int32_t>(bytes.size()), true));
}

std::vector<std::uint8_t> Words(const std::vector<std::int32_t>& words)
{
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST_F(MachineBridgeTest, DamagedFileIsRefusedAndStopsTheProgram)
{
    struct Case {
        const char* what;
        std::function<void(ryn3vm::CResumeFileStore&)> damage;
    };
    const std::vector<Case> cases = {
        // The position inside main, moved past its code.
        {"position",
         [](ryn3vm::CResumeFileStore& store) {
             const ryn3vm::CProgramImage& program = ryn3vm::GetCurrentMachine()->GetProgram();
             const std::string main = program.GetFunction(program.GetMainFunction())->signature;
             std::vector<std::uint8_t> pattern(main.begin(), main.end());
             pattern.push_back(0);
             Patch(store, pattern, {0x7fffffff});
         }},
        // main's frame turned into a native caller's, which a load cannot bring back;
        // the kind stack is the count 2, the bottom kind 4 and main's kind 0.
        {"call kind",
         [](ryn3vm::CResumeFileStore& store) {
             Patch(store, Words({2, 4}), {3});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records.clear();
        errors.clear();
        ryn3vm::GetVMHolder().Reset();
        damage = c.damage;
        Assemble(u8"<memory>slot", u8"CallHll Test, Damage, 0");
        Run();
        EXPECT_EQ(records, std::vector<std::int32_t>({1, 2, 6}));
        EXPECT_EQ(errors,
                  std::vector<std::string>(
                      {"セーブファイル【 <memory>slot 】のロードに失敗しました\nプログラムを停止します"_sj}));
    }
}

TEST_F(MachineBridgeTest, ErrorReportWritesTheMemoryDumpToTheSaveFolder)
{
    Assemble(u8"<memory>ダンプファイル_メモリ", u8"Return");
    Run();
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 2, 6}));
    EXPECT_EQ(errors, std::vector<std::string>({kMainEnded}));
    EXPECT_TRUE(state.GetResumeFileStore().Exists(ryn3vm::kMemoryDumpFile));
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("ダンプファイル_メモリ.qsv"_sj), std::string::npos);
}

TEST_F(MachineBridgeTest, DisconnectedMachineReportsResumeUnavailable)
{
    Assemble(u8"<memory>slot", u8"");
    connected = false;
    Run();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(errors,
              std::vector<std::string>({"【 system.ResumeSave 】命令\nレジューム機能が使用できません"_sj}));
}

// The program's part of a profiled run: rec(n) spends 10 ms of its own (in Test.Tick)
// and calls rec(n - 1) down to 0. Probe records 0 while profiling is off, 1 while the
// program's measurement runs and 2 while the keys' one does.
constexpr char8_t kProfiledLibraries[] =
    u8R"qasm(
.library system
    .function void ResumeSave()
    .function void ResumeLoad()
    .function void Pump()
.end
.library Ryn3VM
    .function bool FunctionNames()
    .function bool StartProfiler()
    .function bool StopProfiler()
.end
.library Test
    .function void Record(int value)
    .function void Damage()
    .function void Tick(int milliseconds)
    .function void Probe()
.end
.callbacks
.function void rec(int n)
    Push 10
    CallHll Test, Tick, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    JumpIfZero done
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc rec
done:
    Return
.end
)qasm";

TEST_F(MachineBridgeTest, ProfilerCountsCallsRecursionAndCalleeTime)
{
    // Two starts and two stops answer true, false, true, false; rec(2) and a 5 ms
    // tick are measured, the rec(2) after the stop is not.
    AssembleText(std::u8string(kProfiledLibraries) +
                 u8R"qasm(
.function void main()
    CallHll Ryn3VM, StartProfiler, 0
    CallHll Test, Record, 0
    CallHll Ryn3VM, StartProfiler, 0
    CallHll Test, Record, 0
    Push 2
    CallFunc rec
    Push 5
    CallHll Test, Tick, 0
    CallHll Ryn3VM, StopProfiler, 0
    CallHll Test, Record, 0
    CallHll Ryn3VM, StopProfiler, 0
    CallHll Test, Record, 0
    Push 2
    CallFunc rec
    Return
.end
)qasm");
    vmHost.debugMode = true;
    Run();
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 0, 1, 0}));
    EXPECT_EQ(errors, std::vector<std::string>({kMainEnded}));
    ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
    ASSERT_NE(vm, nullptr);
    EXPECT_FALSE(vm->IsProfiling());
    const ryn3vm::CProgramImage& program = vm->GetProgram();
    ryn3vm::CProfiler& profiler = state.GetProfiler();
    const ryn3vm::ProfileEntry* rec = profiler.GetFunctionEntry(program.FindFunction("rec")->number);
    const ryn3vm::ProfileEntry* main = profiler.GetFunctionEntry(program.GetMainFunction());
    // Test is library 2 after system and Ryn3VM.
    const ryn3vm::ProfileEntry* record = profiler.GetLibraryEntry(2, 0);
    const ryn3vm::ProfileEntry* tick = profiler.GetLibraryEntry(2, 2);
    const ryn3vm::ProfileEntry* start = profiler.GetLibraryEntry(1, 1);
    const ryn3vm::ProfileEntry* stop = profiler.GetLibraryEntry(1, 2);
    ASSERT_TRUE(rec && main && record && tick && start && stop);
    // Each level of rec counts its callees' time again: 10 + 20 + 30 ms in all, all of
    // it in callees (the ticks and the inner levels), so none of it its own.
    EXPECT_EQ(rec->calls, 3u);
    EXPECT_EQ(rec->total, 60u);
    EXPECT_EQ(rec->calleeTime, 60u);
    EXPECT_EQ(tick->calls, 4u);
    EXPECT_EQ(tick->total, 35u);
    EXPECT_EQ(tick->calleeTime, 0u);
    // main was entered before the start; the first start call was made while off, the
    // first stop call is counted, and nothing after it.
    EXPECT_EQ(main->calls, 0u);
    EXPECT_EQ(start->calls, 1u);
    EXPECT_EQ(stop->calls, 1u);
    EXPECT_EQ(record->calls, 2u);
    // Every call returned before the stop but the stop's own, which the next start drops.
    for (const ryn3vm::ProfileEntry* entry : {rec, main, record, tick, start}) {
        EXPECT_TRUE(entry->running.empty()) << entry->name;
    }
    EXPECT_EQ(stop->running.size(), 1u);
    const std::vector<std::string> report = profiler.Report();
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(report[1], "総時間 = 35 ms\n\n"_sj);
    EXPECT_EQ(
        report[4],
        "          60 ms | 171% |            3 回 |       20,000 μs/回 |               0 ns/回 | rec(int)\n"_sj);
    EXPECT_EQ(report[5],
              "          35 ms | 100% |            4 回 |        8,750 μs/回 |       8,750,000 ns/回 | "_sj
              "Test.Tick\n");
    EXPECT_EQ(report.size(), 9u);
}

TEST_F(MachineBridgeTest, ProfilerOutsideDevelopmentModeMeasuresNothing)
{
    AssembleText(std::u8string(kProfiledLibraries) +
                 u8R"qasm(
.function void main()
    CallHll Ryn3VM, StartProfiler, 0
    CallHll Test, Record, 0
    Push 2
    CallFunc rec
    CallHll Ryn3VM, StopProfiler, 0
    CallHll Test, Record, 0
    Return
.end
)qasm");
    Run();
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 1}));
    EXPECT_EQ(state.GetProfiler().GetFunctionEntry(0), nullptr);
    EXPECT_EQ(state.GetProfiler().GetLibraryEntry(2, 2), nullptr);
    const std::vector<std::string> report = state.GetProfiler().Report();
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1], "総時間 = 30 ms\n\n"_sj);
}

// The pump's keys on a running machine: held, they start a measurement that letting
// go ends with its report; one the program started runs on when they are let go.
TEST_F(MachineBridgeTest, ProfilerKeysMeasureWhileHeldButLeaveTheProgramsMeasurement)
{
    AssembleText(std::u8string(kProfiledLibraries) +
                 u8R"qasm(
.function void main()
    CallHll system, Pump, 0
    CallHll Test, Probe, 0
    Push 2
    CallFunc rec
    CallHll system, Pump, 0
    CallHll Test, Probe, 0
    CallHll Ryn3VM, StartProfiler, 0
    CallHll Test, Record, 0
    CallHll system, Pump, 0
    CallHll system, Pump, 0
    CallHll Test, Probe, 0
    Push 7
    CallHll Test, Tick, 0
    CallHll Ryn3VM, StopProfiler, 0
    CallHll Test, Record, 0
    Return
.end
)qasm");
    vmHost.debugMode = true;
    vmHost.pumpAnswers = {true, true, true, true};
    libraryHost.keys = {true, false, true, false};
    Run();
    EXPECT_EQ(records, std::vector<std::int32_t>({2, 0, 1, 1, 1}));
    EXPECT_EQ(errors, std::vector<std::string>({kMainEnded}));
    ASSERT_EQ(reports.size(), 3u);
    // Letting go reported the rec(2) measured while the keys were held.
    ASSERT_GE(reports[1].size(), 5u);
    EXPECT_EQ(reports[1][1], "総時間 = 30 ms\n\n"_sj);
    EXPECT_EQ(reports[1][4].substr(0, 22), "          60 ms | 200%");
    EXPECT_EQ(state.GetProfiler().Report()[1], "総時間 = 7 ms\n\n"_sj);
}

}  // namespace
}  // namespace vmlibtest
