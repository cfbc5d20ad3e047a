// Start-up, the run loops and the run states of the machine.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

using ryn3vm::runstate::kChecking;
using ryn3vm::runstate::kStopped;

// Function "0" is the global constructor. After Start only its 1 is recorded, while main is
// already entered, hence call depth 1, but has not executed anything.
TEST_F(MachineTest, GlobalConstructorRunsInsideInitThenMainRuns)
{
    Assemble(
        u8R"qasm(
.function void 0()
    Push 1
    CallHll Test, Record, 0
    Return
.end
.function void main()
    Push 2
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    EXPECT_EQ(records, std::vector<std::int32_t>({1}));
    EXPECT_TRUE(vm->IsExecuting());
    EXPECT_EQ(vm->GetCallDepth(), 1);
    vm->Run();
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 2}));
}

TEST_F(MachineTest, MainReturningStopsTheProgramAndTheRunEndsWhenThePumpSaysSo)
{
    Assemble(
        u8R"qasm(
.function int main()
    Push 7
    Return
.end
)qasm");
    // Answers are used up one per pump, and once the list is empty the pump answers false, which
    // ends the run.
    host.pumpAnswers = {true, true};
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    // The checking loop pumps every 32 passes: twice answered true, the third false.
    EXPECT_EQ(host.pumps, 3);
    EXPECT_EQ(vm->GetRunState(), kStopped);
    EXPECT_FALSE(vm->IsExecuting());
    // main's result was dropped: only the guard word stays.
    EXPECT_EQ(vm->GetValueStack().GetSize(), 1);
    // Stopping also gives up the global page, so no page number remains.
    EXPECT_EQ(vm->GetPageTable().GetGlobalPageNumber(), -1);
}

TEST_F(MachineTest, ProgramsPumpThroughTheSystemLibraryAndStopWhenTheWindowCloses)
{
    Assemble(
        u8R"qasm(
.function void main()
top:
    Push 1
    CallHll Test, Record, 0
    CallHll system, Pump, 0
    JumpIfNotZero top
    Push 2
    CallHll Test, Record, 0
    Return
.end
)qasm");
    // Two true answers send the loop round twice. The third pass records its 1 before the pump
    // that ends the run, which gives three ones and no 2.
    host.pumpAnswers = {true, true};
    ASSERT_TRUE(StartAndRun());
    // The third frame's pump answered false: the machine stopped inside that
    // instruction and ran nothing after it.
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 1, 1}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(vm->GetRunState(), kStopped);
}

// The machine returns in front of the pump call, so the host sees no pump and the 2 after it is
// not recorded.
TEST_F(MachineTest, RunUntilPumpStopsBeforeTheFramePump)
{
    Assemble(
        u8R"qasm(
.function void main()
    Push 1
    CallHll Test, Record, 0
    CallHll system, Pump, 0
    Push 2
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    vm->RunUntilPump();
    EXPECT_EQ(records, std::vector<std::int32_t>({1}));
    EXPECT_EQ(host.pumps, 0);
}

TEST_F(MachineTest, BreakFileHoldsTheMachineBeforeItsFirstInstruction)
{
    Assemble(
        u8R"qasm(
.function void main()
    Push 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    // Has to exist before Start, because the machine looks for it during Init.
    ASSERT_TRUE(filesystem::WriteFileFromMemory(folder + "\\Break.Inf", "x", 1));
    host.pumpAnswers = {true, true, true};
    ASSERT_TRUE(Start());
    EXPECT_FALSE(vm->GetGo());
    // Without development mode the run state stays 0.
    EXPECT_EQ(vm->GetRunState(), ryn3vm::runstate::kRun);
    vm->Run();
    // Three true answers keep the held machine waiting and the fourth, false, ends it, with main
    // never having recorded its 1.
    EXPECT_EQ(host.pumps, 4);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(vm->GetRunState(), kStopped);
}

TEST_F(MachineTest, BreakFileInDevelopmentModeEntersChecking)
{
    Assemble(u8".function void main()\n    Return\n.end\n");
    ASSERT_TRUE(filesystem::WriteFileFromMemory(folder + "\\Break.Inf", "x", 1));
    host.debugMode = true;
    // Has to agree with the number of functions in the assembled program, or Init fails in
    // development mode, as the mismatch case of the Init failure test shows.
    host.debugFunctionCount = 4;
    ASSERT_TRUE(Start());
    EXPECT_EQ(vm->GetRunState(), kChecking);
}

// The program has five instructions: two pairs of Push and CallHll, then Return. One free step and
// three releases cover both pairs, so 1 and 2 are recorded and Return stays held.
TEST_F(MachineTest, StepRunsOneInstructionThenHoldsUntilGo)
{
    Assemble(
        u8R"qasm(
.function void main()
    Push 1
    CallHll Test, Record, 0
    Push 2
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    vm->SetStep(true);
    int released = 0;
    // The first instruction runs at once; the debugger then lets one through per
    // pump, three times, holds the fifth, and the window closes.
    host.onPump = [&] {
        if (released < 3) {
            ++released;
            vm->SetGo(true);
        }
    };
    host.pumpAnswers = {true, true, true, true};
    vm->Run();
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 2}));
    // Three pumps release an instruction, the fourth answers true without releasing one, and the
    // fifth answers false.
    EXPECT_EQ(host.pumps, 5);
    EXPECT_EQ(vm->GetRunState(), kStopped);
    // Return never ran, so the report that main has ended does not appear.
    EXPECT_TRUE(errors.empty());
}

// One way to make Init fail: breakHost spoils an otherwise working host, and both lists must match
// exactly, order included.
struct InitFailure {
    const char* what;
    std::function<void(CVMTestHost&)> breakHost;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
};

// Goes through all failures in one fixture, so whatever a case leaves behind must be reset at the
// top of the loop.
TEST_F(MachineTest, EachInitFailureShowsItsMessages)
{
    const std::vector<InitFailure> cases = {
        {"no pump",
         [](CVMTestHost& h) { h.missing.push_back(IID_IWinMsg); },
         {"MainSystemからインターフェイスの取得に失敗しました"_sj},
         {}},
        {"no debug mode",
         [](CVMTestHost& h) { h.missing.push_back(IID_IDebugMode); },
         {"MainSystemからインターフェイスの取得に失敗しました"_sj},
         {}},
        {"no program file",
         [](CVMTestHost& h) { h.codeName = h.baseFolder + "missing.qcf"; },
         {},
         // The file is named where it is on the host.
         {"QCFファイル【 "_sj + (hostFolder / "missing.qcf").string() + " 】\nの読み込みに失敗しました"_sj,
          "QCFファイル【 "_sj + (hostFolder / "missing.qcf").string() + " 】の解析に失敗しました"_sj,
          "VMの初期化に失敗しました"_sj}},
        {"no game version",
         [](CVMTestHost& h) { h.missing.push_back(IID_IGameVersion); },
         {},
         {"VMの初期化に失敗しました"_sj}},
        {"function count differs from the debug file",
         [](CVMTestHost& h) {
             h.debugMode = true;
             h.debugFunctionCount = 99;
         },
         {},
         {"VMの初期化に失敗しました"_sj}},
    };
    for (const InitFailure& failure : cases) {
        SCOPED_TRACE(failure.what);
        errors.clear();
        notices.clear();
        // A fresh host drops the interfaces and settings the previous case spoiled, but also the
        // paths from SetUp, so those needed here are set again.
        host = CVMTestHost();
        host.baseFolder = folder + "\\";
        host.codeName = folder + "\\code.qcf";
        Assemble(u8".function void main()\n    Return\n.end\n");
        // Comes after Assemble, because one case redirects codeName; done earlier, the program
        // would be written to the very file that should be missing.
        failure.breakHost(host);
        EXPECT_FALSE(Start());
        EXPECT_EQ(errors, failure.errors);
        EXPECT_EQ(notices, failure.notices);
        // Every one of these failures comes before the main system's own initialisation is called.
        EXPECT_EQ(host.initCalls, 0);
    }
}

// Here the main system's initialisation is reached, once, and refuses. Init passes the failure on
// without an error report or a notice.
TEST_F(MachineTest, EnginesFailingEndsInitWithoutAMessageOfItsOwn)
{
    Assemble(u8".function void main()\n    Return\n.end\n");
    host.initResult = false;
    EXPECT_FALSE(Start());
    EXPECT_EQ(host.initCalls, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(MachineTest, GameVersionIsHandedToTheMainSystem)
{
    Assemble(u8".gameversion 123\n.function void main()\n    Return\n.end\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(host.gameVersion, 123);
}

TEST_F(MachineTest, InterfacesAnsweredByTheMachine)
{
    Assemble(u8".global int score\n.function void main()\n    Return\n.end\n");
    ASSERT_TRUE(Start());
    // GetInterface returns an untyped pointer, so the cast must name the interface that was asked
    // for.
    auto* gameMsg = static_cast<IVMGameMsg*>(vm->GetInterface(&IID_IVMGameMsg));
    ASSERT_NE(gameMsg, nullptr);
    EXPECT_EQ(gameMsg->GetMessageCount(), 0);
    EXPECT_NE(vm->GetInterface(&IID_IVMGlobal), nullptr);
    EXPECT_NE(vm->GetInterface(&IID_IErrorMsgBox), nullptr);
    EXPECT_EQ(vm->GetInterface(nullptr), nullptr);
    // The host offers this interface, but the machine does not pass requests on to it.
    EXPECT_EQ(vm->GetInterface(&IID_IWinMsg), nullptr);
    EXPECT_EQ(ryn3vm::FindGlobalIndex("score"), 0);
    // Starts at a value the global does not hold, so reading 0 proves that the call wrote to it.
    std::int32_t score = -5;
    EXPECT_TRUE(ryn3vm::GetGlobalInt("score", score));
    EXPECT_EQ(score, 0);
    // Asking for an int global as a float fails and leaves the caller's variable as it was.
    float asFloat = 2.0f;
    EXPECT_FALSE(ryn3vm::GetGlobalFloat("score", asFloat));
    EXPECT_EQ(asFloat, 2.0f);
}

// The same setter call is made on a new machine in each mode; only development mode turns it into
// the checking state.
TEST_F(MachineTest, TraceCallbackEntersCheckingOnlyInDevelopmentMode)
{
    struct Tracer : IVMTraceCallback {
        bool OnTrace(std::uint32_t) override { return true; }
    } tracer;
    for (const bool debugMode : {false, true}) {
        SCOPED_TRACE(debugMode);
        host.debugMode = debugMode;
        host.debugFunctionCount = 4;
        Assemble(u8".function void main()\n    Return\n.end\n");
        ASSERT_TRUE(Start());
        auto* setter = static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback));
        setter->SetTraceCallback(&tracer);
        EXPECT_EQ(vm->GetRunState(), debugMode ? kChecking : ryn3vm::runstate::kRun);
        // The tracer is local to this test, while the machine lives until TearDown, so the pointer
        // must be taken back before the tracer goes.
        setter->SetTraceCallback(nullptr);
    }
}

}  // namespace
}  // namespace vmtest
