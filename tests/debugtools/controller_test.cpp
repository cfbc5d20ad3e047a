// The debugger's hold on a real machine running an assembled program.
#include "debugtools/controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "debugtools/debug_file.h"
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

}  // namespace
}  // namespace dpanalysis
