// What the machine tells the call profiler: entries and exits of program functions
// with the function returned to, library calls charged to their caller, and nothing
// at all while profiling is off.
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace vmtest {
namespace {

// Turns each callback into one line of text in a single list, so a test can compare the order of
// calls, library calls and start or stop reports in one go. The caller's number ends the leave and
// end lines.
class RecordingHook : public ryn3vm::IProfilerHook {
public:
    void OnProfilingStarted(bool byKeys) override { events.push_back(byKeys ? "start keys" : "start"); }
    void OnProfilingStopped() override { events.push_back("stop"); }
    void OnFunctionEntered(int function) override { events.push_back("enter " + std::to_string(function)); }
    void OnFunctionLeft(int function, int caller) override
    {
        events.push_back("leave " + std::to_string(function) + " to " + std::to_string(caller));
    }
    void OnLibraryCallStarted(int library, int function) override
    {
        events.push_back("hll " + std::to_string(library) + "." + std::to_string(function));
    }
    void OnLibraryCallEnded(int library, int function, int caller) override
    {
        events.push_back("hll end " + std::to_string(library) + "." + std::to_string(function) + " in " +
                         std::to_string(caller));
    }

    std::vector<std::string> events;
};

// main calls middle, middle calls leaf with 7, and leaf hands its argument to the library function
// Record. The 7 in records therefore shows that the whole chain ran.
constexpr char8_t kTwoLevels[] =
    u8R"qasm(
.function void leaf(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
.function void middle()
    Push 7
    CallFunc leaf
    Return
.end
.function void main()
    CallFunc middle
    Return
.end
)qasm";

TEST_F(MachineTest, ProfilerHearsEveryCallWithItsCaller)
{
    Assemble(kTwoLevels);
    ASSERT_TRUE(Start());
    RecordingHook hook;
    vm->SetProfilerHook(&hook);
    EXPECT_TRUE(vm->StartProfiling(ryn3vm::profilemode::kByKeys));
    // A second start is refused while one is running, and it must not change the mode chosen
    // first.
    EXPECT_FALSE(vm->StartProfiling(ryn3vm::profilemode::kByProgram));
    EXPECT_EQ(vm->GetProfilingMode(), ryn3vm::profilemode::kByKeys);
    vm->Run();
    const ryn3vm::CProgramImage& program = vm->GetProgram();
    // Looked up by name, so the expected lines do not depend on the order in which the assembler
    // numbers functions.
    const int leaf = program.FindFunction("leaf")->number;
    const int middle = program.FindFunction("middle")->number;
    const int main = program.GetMainFunction();
    const std::string l = std::to_string(leaf);
    const std::string m = std::to_string(middle);
    const std::string mn = std::to_string(main);
    // Test is library 1 (system is 0); Record is its function 0.
    const std::vector<std::string> expected = {
        "start keys",
        "enter " + m,
        "enter " + l,
        "hll 1.0",
        "hll end 1.0 in " + l,
        "leave " + l + " to " + m,
        "leave " + m + " to " + mn,
    };
    // Stops the test before the range below could run past the end of a short list. Only the first
    // seven events are compared; what follows them when main ends is left open.
    ASSERT_GE(hook.events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(hook.events.begin(), hook.events.begin() + expected.size()), expected);
    EXPECT_EQ(records, std::vector<std::int32_t>{7});
    EXPECT_TRUE(vm->StopProfiling());
    EXPECT_FALSE(vm->StopProfiling());
    EXPECT_EQ(hook.events.back(), "stop");
}

TEST_F(MachineTest, ProfilerHearsNothingWhileOffOrWithoutAHook)
{
    Assemble(kTwoLevels);
    ASSERT_TRUE(Start());
    // Without a hook there is nobody to report to, so starting fails.
    EXPECT_FALSE(vm->StartProfiling(ryn3vm::profilemode::kByProgram));
    RecordingHook hook;
    vm->SetProfilerHook(&hook);
    ASSERT_TRUE(vm->StartProfiling(ryn3vm::profilemode::kByProgram));
    // Taking the hook away switches profiling off without a report.
    vm->SetProfilerHook(nullptr);
    EXPECT_FALSE(vm->IsProfiling());
    // Putting the hook back does not resume profiling. The run below reports nothing, and the 7
    // shows that the program still ran.
    vm->SetProfilerHook(&hook);
    vm->Run();
    EXPECT_EQ(hook.events, std::vector<std::string>{"start"});
    EXPECT_EQ(records, std::vector<std::int32_t>{7});
}

}  // namespace
}  // namespace vmtest
