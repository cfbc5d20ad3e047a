// The debugger's hold on a real machine running an assembled program.
#include "debugtools/controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "debugtools/debug_file.h"
#include "dpclient/debugger_session.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vm/vm_debug.h"

#include "analysis_session_fixture.h"

namespace dpanalysis {
namespace {

// Lines are counted from 0.
constexpr char kSource[] =
    ".callbacks\n"                // 0
    ".global int counter\n"       // 1
    ".function void bump()\n"     // 2
    "    PushGlobalPageNumber\n"  // 3
    "    Push 0\n"                // 4
    "    VariableInc\n"           // 5
    "    Return\n"                // 6
    ".end\n"                      // 7
    ".function void main()\n"     // 8
    "    CallFunc bump\n"         // 9
    "    CallFunc bump\n"         // 10
    "    CallFunc bump\n"         // 11
    "    Return\n"                // 12
    ".end\n";                     // 13

class ControllerTest : public debugtoolstest::MachineProgramTest {
protected:
    ControllerTest() : MachineProgramTest(kSource, "t.qasm", "veyra-ctl-") {}

    void SetUp() override
    {
        MachineProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        controller_.GetBreakPoints().Clear();
        ASSERT_TRUE(controller_.Connect(vm_));
        // Enough pumps for every hold; once they run out the window closes.
        machineHost_.pumpAnswers = std::deque<bool>(20, true);
    }

    void TearDown() override
    {
        controller_.Disconnect();
        MachineProgramTest::TearDown();
    }

    std::uint32_t LineAddress(int line)
    {
        std::uint32_t position = 0;
        EXPECT_TRUE(debugFile_.GetLineAddress(0, line, position));
        return position;
    }

    int StopLine()
    {
        std::int32_t file = -1;
        std::int32_t line = -1;
        debugFile_.FindPosition(file, line, static_cast<std::uint32_t>(controller_.GetStopPosition()));
        return line;
    }

    std::string Value(const char* expression)
    {
        CExpression parsed;
        std::string text;
        if (!parsed.Parse(expression) || !parsed.EvaluateToText(controller_.GetContext(), text)) {
            return "?";
        }
        return text;
    }

    bool Halted() { return !controller_.GetContext().debug->IsRunning(); }

    CController controller_{&debugFile_};
};

TEST_F(ControllerTest, ConditionalBreakpointsStopTheProgram)
{
    struct Case {
        const char* condition;
        int kind;
        std::vector<std::string> counters;
    };
    const Case cases[] = {
        {"counter == 2", conditionkind::kWhenTrue, {"2"}},
        {"counter > 5", conditionkind::kWhenTrue, {}},
        {"", conditionkind::kWhenTrue, {"0", "1", "2"}},
        {"counter / 2", conditionkind::kWhenChanged, {"0", "2"}},
        {"counter", conditionkind::kWhenChanged, {"0", "1", "2"}},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        controller_.GetBreakPoints().Add(0, "t.qasm", 5, static_cast<int>(LineAddress(5)), true, c.condition,
                                         c.kind);
        std::vector<std::string> seen;
        machineHost_.onPump = [&] {
            if (Halted()) {
                EXPECT_EQ(StopLine(), 5);
                seen.push_back(Value("counter"));
                controller_.Command(command::kContinue);
            }
        };
        vm_->Run();
        EXPECT_EQ(seen, c.counters);
    }
}

TEST_F(ControllerTest, StepOverFromTheLastLineStopsAtTheCaller)
{
    controller_.GetBreakPoints().Add(0, "t.qasm", 6, static_cast<int>(LineAddress(6)), true, "", 0);
    std::vector<int> lines;
    machineHost_.onPump = [&] {
        if (!Halted()) {
            return;
        }
        lines.push_back(StopLine());
        if (lines.size() == 1) {
            controller_.GetBreakPoints().Clear();
            controller_.Command(command::kStepOver);
        } else {
            controller_.Command(command::kContinue);
        }
    };
    vm_->Run();
    EXPECT_EQ(lines, (std::vector<int>{6, 10}));
}

TEST_F(ControllerTest, StepByLineAndStepOut)
{
    // main's first instruction runs before any trace: the stop is at its second line.
    controller_.GetBreakPoints().Add(0, "t.qasm", 10, static_cast<int>(LineAddress(10)), true, "", 0);
    std::vector<int> lines;
    const int commands[] = {command::kStep, command::kStepOut, command::kStep};
    machineHost_.onPump = [&] {
        if (!Halted()) {
            return;
        }
        lines.push_back(StopLine());
        controller_.GetBreakPoints().Clear();
        controller_.Command(lines.size() <= 3 ? commands[lines.size() - 1] : command::kContinue);
    };
    vm_->Run();
    // Into bump's first line, out to main's next call, then into bump again.
    EXPECT_EQ(lines, (std::vector<int>{10, 3, 11, 3}));
}

TEST_F(ControllerTest, InstructionStepAfterAPauseDoesNotStep)
{
    controller_.Command(command::kPause);
    int pumps = 0;
    machineHost_.onPump = [&] {
        ++pumps;
        if (pumps == 1) {
            controller_.Command(command::kInstructionStep);
        } else if (pumps == 2) {
            EXPECT_TRUE(Halted());
            EXPECT_EQ(Value("counter"), "0");
            controller_.Command(command::kContinue);
        }
    };
    vm_->Run();
    EXPECT_GE(pumps, 2);
    EXPECT_FALSE(controller_.IsPaused());
}

// A program whose library calls serve the debug link, as a game's frame pump
// does: the tool's messages reach the engine while the machine is inside a call.
// Lines are counted from 0; the tools show them from 1.
constexpr char kServingSource[] =
    ".callbacks\n"                  // 0
    ".library Test\n"               // 1
    "    .function void Serve()\n"  // 2
    ".end\n"                        // 3
    ".function void main()\n"       // 4
    "    CallHll Test, Serve, 0\n"  // 5
    "    Push 1\n"                  // 6
    "    Pop\n"                     // 7
    "    CallHll Test, Serve, 0\n"  // 8
    "    Push 2\n"                  // 9
    "    Pop\n"                     // 10
    "    CallHll Test, Serve, 0\n"  // 11
    "    Push 3\n"                  // 12
    "    Pop\n"                     // 13
    "    Return\n"                  // 14
    ".end\n"                        // 15
    ".function void unused()\n"     // 16
    "    Return\n"                  // 17
    ".end\n";                       // 18

class StepFromAPauseInACall : public debugtoolstest::AnalysisSessionTest {
protected:
    StepFromAPauseInACall() : AnalysisSessionTest(kServingSource, "c.qasm", "veyra-cpc-")
    {
        binder_ = [](ryn3vm::CProgramImage& program) {
            for (int i = 0; i < program.GetLibraryCount(); ++i) {
                if (program.GetLibrary(i)->name == "Test") {
                    program.GetLibrary(i)->dispatcher = &Serve;
                }
            }
            return true;
        };
    }

    void SetUp() override
    {
        g_current = this;
        calls_ = 0;
        holdCall_ = 1;
        stepping_ = false;
        programEnded_ = false;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        AnalysisSessionTest::SetUp();
    }

    void TearDown() override
    {
        AnalysisSessionTest::TearDown();
        g_current = nullptr;
    }

    // The n-th call (from 1) pumps the link until the tool moves on to another
    // call, or until its step has let the machine go again.
    static ryn3vm::ScriptValue* Serve(ryn3vm::ScriptValue* result, int, std::vector<ryn3vm::ScriptArgument>*)
    {
        StepFromAPauseInACall& test = *g_current;
        const int call = ++test.calls_;
        while (test.holdCall_ == call && !(test.stepping_ && test.vm_->GetGo()) && !test.Late()) {
            test.hub_.Wait(10);
            test.hub_.Pump();
        }
        *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
        return result;
    }

    bool Late() const { return std::chrono::steady_clock::now() > deadline_; }

    // The tool runs on its own thread while this one runs the machine, which
    // pumps the link in its calls and while it is held.
    void RunWithTool(const std::function<void()>& tool)
    {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            tool();
            done = true;
        });
        machineHost_.onPump = [&] {
            hub_.Pump();
            if (programEnded_ && plugin_->IsRunning()) {
                plugin_->Stop();
            }
            if ((done && !vm_->IsExecuting()) || Late()) {
                machineHost_.answerWhenDone = false;
            }
        };
        vm_->Run();
        machineHost_.onPump = nullptr;
        while (!done && !Late()) {
            hub_.Wait(10);
            hub_.Pump();
        }
        thread.join();
    }

    // Waits until the machine has entered that call (a hang guard only).
    void WaitForCall(int call) const
    {
        while (calls_ < call && !Late()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static inline StepFromAPauseInACall* g_current = nullptr;
    std::atomic<int> calls_{0};
    std::atomic<int> holdCall_{1};
    // Set once the tool has paused the machine and is about to step: the next
    // time the machine goes, it is the step that let it.
    std::atomic<bool> stepping_{false};
    // A hang guard only: every wait ends on an event.
    std::chrono::steady_clock::time_point deadline_;
};

// A pause taken inside a call shows a line, and a step from it stops on the next
// line: whether the tool said hello in that very call (before the machine traced
// anything for it), long before, or after another tool had come and gone (the
// machine then ran untraced).
TEST_F(StepFromAPauseInACall, TheStepMovesOnFromTheLineThePauseShowed)
{
    struct Case {
        const char* name;
        // 1: the tool says hello in the first call; 0: an earlier tool does and
        // leaves in the second, and this one says hello in the call it pauses in.
        int helloCall;
        int pauseCall;
        const char* paused;
        const char* stepped;
    };
    const Case cases[] = {
        // The machine goes on after the call: that is where it stands.
        {"hello in the call", 1, 1, "stopped at c.qasm:7\n  7      Push 1\n",
         "stopped at c.qasm:8\n  8      Pop\n"},
        // The trace saw the call begin.
        {"hello before the call", 1, 2, "stopped at c.qasm:9\n  9      CallHll Test, Serve, 0\n",
         "stopped at c.qasm:10\n  10      Push 2\n"},
        {"hello after another tool", 0, 3, "stopped at c.qasm:13\n  13      Push 3\n",
         "stopped at c.qasm:14\n  14      Pop\n"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        std::vector<std::string> said;
        RunWithTool([&] {
            std::ostringstream out;
            dpclient::CDebuggerSession session(out, folder_);
            session.SetPollInterval(2);
            if (c.helloCall == 0) {
                std::ostringstream ignored;
                dpclient::CDebuggerSession earlier(ignored, folder_);
                ASSERT_TRUE(earlier.Connect(hub_.GetPath()));
                holdCall_ = 2;
                WaitForCall(2);
                earlier.Execute("close");
                holdCall_ = c.pauseCall;
                WaitForCall(c.pauseCall);
            }
            ASSERT_TRUE(session.Connect(hub_.GetPath()));
            holdCall_ = c.pauseCall;
            WaitForCall(c.pauseCall);
            for (const std::string command : {"pause", "step", "continue"}) {
                stepping_ = command == "step";
                out.str("");
                session.Execute(command);
                said.push_back(out.str());
            }
        });
        ASSERT_EQ(said.size(), 3u);
        EXPECT_EQ(said[0], c.paused);
        EXPECT_EQ(said[1], c.stepped);
        EXPECT_EQ(said[2], "the engine closed the link\n");
        EXPECT_TRUE(programEnded_);
    }
}

}  // namespace
}  // namespace dpanalysis
