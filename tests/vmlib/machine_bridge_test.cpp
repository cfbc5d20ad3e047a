// The resume save and load run by an assembled program on a real machine: the load
// puts the heap, the frames and the position back and the program goes on after its
// save with the result 0; damaged files are refused; an error report leaves a dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/memory.h"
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

namespace vmlibtest {
namespace {

class MachineBridgeTest;
MachineBridgeTest* g_test = nullptr;

// Sets x = 1 and the local y = 5, resume-saves to the file {FILE}, records the
// success flag, changes both, records them, runs {BEFORE_LOAD} and resume-loads.
// The load lands after the save with result 0 and records x and y as saved.
constexpr char8_t kProgram[] =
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

constexpr char kMainEnded[] = "main関数の処理が終わりました";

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
    }

    void TearDown() override
    {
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
        const std::u8string text =
            Replace(Replace(kProgram, u8"{FILE}", file), u8"{BEFORE_LOAD}", beforeLoad);
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        const bool assembled = assembler.Assemble(std::string(text.begin(), text.end()), "t.qasm", writer);
        for (const std::string& error : assembler.GetErrors()) {
            ADD_FAILURE() << error;
        }
        ASSERT_TRUE(assembled);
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
                }
            }
            return true;
        });
        vm->SetErrorPresenter([this](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            errors.push_back(dialog.message);
            return 0;
        });
        ryn3vm::ConnectMachineState(*vm, state);
        if (!connected) {
            ryn3vm::DisconnectMachineState(*vm);
        }
        ASSERT_TRUE(vm->Init(&vmHost, &vmHost));
        vm->Run();
    }

    static ryn3vm::ScriptValue* TestDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame)
    {
        if (function == 0) {
            g_test->records.push_back((*frame)[0].GetInt());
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
                      {"セーブファイル【 <memory>slot 】のロードに失敗しました\nプログラムを停止します"}));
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
    EXPECT_NE(notices.back().find("ダンプファイル_メモリ.qsv"), std::string::npos);
}

TEST_F(MachineBridgeTest, DisconnectedMachineReportsResumeUnavailable)
{
    Assemble(u8"<memory>slot", u8"");
    connected = false;
    Run();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(errors,
              std::vector<std::string>({"【 system.ResumeSave 】命令\nレジューム機能が使用できません"}));
}

}  // namespace
}  // namespace vmlibtest
