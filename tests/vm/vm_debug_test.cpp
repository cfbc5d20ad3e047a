/*
 * Runs small assembled programs on the virtual machine and checks what a debugger sees and
 * controls through the interfaces GetInterface hands out. Each test sets debug mode on the
 * fixture's host, assembles, starts the machine, and only then asks for interfaces. Control passes
 * back into the test at two points during a run: the host's onPump hook, where a test steps or
 * continues, and the trace callback, which reports code offsets. What the script did is read from
 * the fixture's records and errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "machine_fixture.h"
#include "vm/page.h"
#include "vm/vm_debug.h"

namespace vmtest {
namespace {

using ryn3vm::runstate::kChecking;
using ryn3vm::runstate::kRun;

// Keeps the reported offsets in order, so a test can tell both how many instructions were traced
// and where each one led.
struct Tracer : IVMTraceCallback {
    bool OnTrace(std::uint32_t offset) override
    {
        offsets.push_back(offset);
        return true;
    }
    std::vector<std::uint32_t> offsets;
};

template <class I>
I* Get(ryn3vm::CTesselVM* vm, const common::InterfaceId& id)
{
    return static_cast<I*>(vm->GetInterface(&id));
}

TEST_F(MachineTest, DebugInterfacesAreAnsweredOnlyInDevelopmentMode)
{
    for (const bool debugMode : {false, true}) {
        SCOPED_TRACE(debugMode);
        host.debugMode = debugMode;
        host.debugFunctionCount = 4;
        Assemble(u8".function void main()\n    Return\n.end\n");
        ASSERT_TRUE(Start());
        for (const common::InterfaceId* id : {&IID_IVMDebug, &IID_IVMDebugQcfFile, &IID_IVMDebugPage,
                                              &IID_IVMDebugPage2, &IID_IVMDebugPage3}) {
            // One comparison covers both passes: the debugger interfaces must be null without
            // debug mode and non-null with it.
            EXPECT_EQ(vm->GetInterface(id) != nullptr, debugMode);
        }
        // Both page identifiers have to lead to the same pointer. In the pass without debug mode
        // this holds because both are null.
        EXPECT_EQ(vm->GetInterface(&IID_IVMDebugPage), vm->GetInterface(&IID_IVMDebugPage3));
        for (const common::InterfaceId* id : {&IID_IVMSetTraceCallback, &IID_IVMGameMsg, &IID_IErrorMsgBox}) {
            EXPECT_NE(vm->GetInterface(id), nullptr);
        }
    }
}

TEST_F(MachineTest, StepRunsOneInstructionAndTracesItsNextPosition)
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
    host.debugMode = true;
    host.debugFunctionCount = 4;
    ASSERT_TRUE(Start());
    auto* debug = Get<IVMDebug>(vm, IID_IVMDebug);
    Tracer tracer;
    Get<IVMSetTraceCallback>(vm, IID_IVMSetTraceCallback)->SetTraceCallback(&tracer);
    debug->Break();
    EXPECT_FALSE(debug->IsRunning());
    // Break while already checking stays in checking.
    EXPECT_EQ(vm->GetRunState(), kChecking);
    const std::uint32_t main = vm->GetProgram().FindFunction("main")->address;
    std::vector<std::size_t> tracesAtPump;
    // Notes how many traces had arrived at each pump and steps on the first pump only. The
    // expected {0, 1, 1} reads: held before anything ran, one instruction after the step, then
    // held again with nothing new executed.
    host.onPump = [&] {
        tracesAtPump.push_back(tracer.offsets.size());
        if (tracesAtPump.size() == 1) {
            debug->Step();
        }
    };
    // Two answers for three pumps: the third pump finds them used up, and that ends the run while
    // the program is still held.
    host.pumpAnswers = {true, true};
    // The machine leaves checking only when the debugger says so.
    debug->LeaveChecking();
    EXPECT_EQ(vm->GetRunState(), kRun);
    vm->Run();
    EXPECT_EQ(tracesAtPump, (std::vector<std::size_t>{0, 1, 1}));
    ASSERT_EQ(tracer.offsets.size(), 1u);
    // "Push 1" is an opcode and one operand: the next instruction starts 6 bytes on.
    EXPECT_EQ(tracer.offsets[0], main + 6);
    // Only "Push 1" ran. The call that would record the value is the second instruction, so an
    // entry here would mean the step went too far.
    EXPECT_TRUE(records.empty());
    // The tracer is a local of this test, so the machine must drop its pointer before the tracer
    // is destroyed.
    Get<IVMSetTraceCallback>(vm, IID_IVMSetTraceCallback)->SetTraceCallback(nullptr);
}

TEST_F(MachineTest, ContinueClearsStepAndRunsToTheEnd)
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
    host.debugMode = true;
    host.debugFunctionCount = 4;
    ASSERT_TRUE(Start());
    auto* debug = Get<IVMDebug>(vm, IID_IVMDebug);
    // Asked for before Run, so the program is held after its first instruction. Continue must then
    // clear the stepping: if it stayed on, the single prepared answer would not carry the run to
    // the second record.
    debug->Step();
    host.onPump = [&] { debug->Continue(); };
    // Held once after the step; the window closes once the program has ended.
    host.pumpAnswers = {true};
    vm->Run();
    EXPECT_EQ(records, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(host.pumps, 2);
}

// inner is function 3 and main function 4: the callbacks come first.
TEST_F(MachineTest, DebugPageAndProgramViewOfARunningCall)
{
    Assemble(
        u8R"qasm(
.global int score
.function void inner(int v)
    Push 1
    CallHll Test, Record, 0
    Return
.end
.function void main()
    Push 7
    CallFunc inner
    Return
.end
)qasm");
    host.debugMode = true;
    // Five matches functions 0 to 4, with main as the last one; the tests whose program is main
    // alone use 4.
    host.debugFunctionCount = 5;
    ASSERT_TRUE(Start());
    auto* page = Get<IVMDebugPage>(vm, IID_IVMDebugPage);
    auto* file = Get<IVMDebugQcfFile>(vm, IID_IVMDebugQcfFile);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(file, nullptr);

    // Before main runs, only the bottom entry is there.
    EXPECT_EQ(page->GetLocalPageCount(), 2);

    // The debugger looks while the machine is inside inner, as its trace hook does.
    struct Watcher : IVMTraceCallback {
        bool OnTrace(std::uint32_t) override
        {
            // Three entries are inner, its caller main and the bottom one, so this first holds
            // once inner's page is in place. The seen flag keeps the checks from running again on
            // later traces inside inner.
            if (!seen && page->GetLocalPageCount() == 3) {
                seen = true;
                look();
            }
            return true;
        }
        // A local class cannot use the variables of the function around it, so the page interface
        // and the checks are handed in as members.
        IVMDebugPage* page = nullptr;
        std::function<void()> look;
        bool seen = false;
    } watcher;
    watcher.page = page;
    // The ASSERT macros return from the enclosing function, here only the lambda, and therefore
    // need it to return void.
    watcher.look = [&] {
        // Index 0 is the innermost call and higher numbers go outwards: 0 is inner, 1 is main.
        // Index 2 is the bottom entry, which has no page and gives -1, the same answer as the
        // out-of-range 3 and -1.
        const int top = page->GetLocalPageAt(0);
        EXPECT_EQ(top, page->GetCurrentLocalPage());
        EXPECT_EQ(page->GetPageKind(top), ryn3vm::pagekind::kFunction);
        EXPECT_EQ(page->GetPageFunction(top), 3);
        EXPECT_EQ(page->GetPageFunction(page->GetLocalPageAt(1)), 4);
        EXPECT_EQ(page->GetLocalPageAt(2), -1);
        EXPECT_EQ(page->GetLocalPageAt(3), -1);
        EXPECT_EQ(page->GetLocalPageAt(-1), -1);
        EXPECT_EQ(page->GetPageObject(top), -1);
        EXPECT_EQ(page->GetRefCount(top), 1);
        ASSERT_EQ(page->GetReturnCount(), 2);
        // The oldest entry is main's own end of run.
        EXPECT_EQ(page->GetReturnAt(0), ryn3vm::kReturnFromMain);
        // "Push 7" and "CallFunc inner" take 6 bytes each, so inner returns to the instruction 12
        // bytes into main.
        EXPECT_EQ(static_cast<std::uint32_t>(page->GetReturnAt(1)),
                  vm->GetProgram().FindFunction("main")->address + 6 + 6);
        EXPECT_EQ(page->GetReturnAt(2), -1);
        ASSERT_NE(page->GetPageMemory(top), nullptr);
        std::int32_t v = 0;
        // The argument is the first slot of the local page, so the 7 that main pushed is at the
        // start of its memory.
        std::memcpy(&v, page->GetPageMemory(top)->GetData(), sizeof v);
        EXPECT_EQ(v, 7);
        EXPECT_EQ(page->GetStructPageCount(), 0);
        EXPECT_EQ(page->GetCurrentStructPage(), -1);
        const int global = page->GetGlobalPageNumber();
        EXPECT_EQ(page->GetPageKind(global), ryn3vm::pagekind::kGlobal);
        // Pages made here belong to the check and are released again. Questions that do not fit a
        // page's kind, such as the function of a string page, give -1 or null.
        const int text = vm->GetPageTable().CreateStringPage("x");
        EXPECT_EQ(page->GetPageKind(text), ryn3vm::pagekind::kString);
        EXPECT_EQ(page->GetPageFunction(text), -1);
        EXPECT_EQ(page->GetArrayDepth(text), -1);
        EXPECT_EQ(page->GetArrayElementType(text), nullptr);
        EXPECT_EQ(page->GetPageStructIndex(text), -1);
        vm->GetPageTable().Release(text);
        const int thing = vm->GetPageTable().CreateStructPage(0, false);
        EXPECT_EQ(page->GetPageStructIndex(thing), 0);
        vm->GetPageTable().Release(thing);
        // Below the range, the first number past the last slot, and far beyond it.
        for (const int bad : {-1, page->GetSlotCount(), page->GetSlotCount() + 100}) {
            EXPECT_EQ(page->GetPageKind(bad), -1);
            EXPECT_EQ(page->GetPageMemory(bad), nullptr);
            EXPECT_EQ(page->GetRefCount(bad), -1);
        }
    };
    Get<IVMSetTraceCallback>(vm, IID_IVMSetTraceCallback)->SetTraceCallback(&watcher);
    Get<IVMDebug>(vm, IID_IVMDebug)->LeaveChecking();
    vm->Run();
    Get<IVMSetTraceCallback>(vm, IID_IVMSetTraceCallback)->SetTraceCallback(nullptr);
    // Without this the test would pass even if the checks in look had never run.
    EXPECT_TRUE(watcher.seen);
    EXPECT_EQ(records, std::vector<std::int32_t>{1});
    // Only the end of main is reported.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));

    EXPECT_STREQ(file->GetFunctionName(3), "inner");
    EXPECT_EQ(file->GetFunctionVarCount(3), 1);
    EXPECT_STREQ(file->GetFunctionVarName(3, 0), "v");
    EXPECT_EQ(file->GetFunctionVarType(3, 0)->GetTypeCode(), ryn3vm::typecode::kInt);
    EXPECT_EQ(file->GetFunctionVarName(3, 1), nullptr);
    // Out-of-range numbers are answered differently by kind of question: a function's variable
    // count gives -1, a struct's member count gives 0, and names and types give null.
    EXPECT_EQ(file->GetFunctionVarCount(99), -1);
    EXPECT_EQ(file->GetFunctionName(-1), nullptr);
    EXPECT_EQ(file->GetGlobalCount(), 1);
    EXPECT_STREQ(file->GetGlobalName(0), "score");
    EXPECT_EQ(file->GetGlobalType(-1), nullptr);
    EXPECT_STREQ(file->GetStructName(0), "Thing");
    EXPECT_EQ(file->GetMemberCount(0), 1);
    EXPECT_STREQ(file->GetMemberName(0, 0), "x");
    EXPECT_EQ(file->GetMemberCount(99), 0);
    EXPECT_EQ(file->GetMemberType(99, 0), nullptr);
}

}  // namespace
}  // namespace vmtest
