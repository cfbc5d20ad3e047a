// Function calls: the depth limit, the kinds of return, method calls, calls from
// native code and the engine's own callbacks into the program.
#include <algorithm>

#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include "base/memory.h"
#include "vm/call_stack.h"

namespace vmtest {
namespace {

// f(n) calls itself n more times and records 1 at the bottom.
constexpr char8_t kRecursion[] =
    u8R"qasm(
.function void f(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    JumpIfNotZero deeper
    Push 1
    CallHll Test, Record, 0
    Return
deeper:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc f
    Return
.end
)qasm";

// Each active function counts towards the limit. main is one, and f(253) down to f(0) are 254
// more, so the chain holds exactly 255 and the last f can still reach its Record.
TEST_F(MachineTest, TheDeepestChainHolds255Functions)
{
    // main is the first active function; f(253) adds 254 more.
    Assemble(std::u8string(kRecursion) +
             u8".function void main()\n    Push 253\n    CallFunc f\n    Return\n.end\n");
    // The end of main is reported through the same list as errors, so a run without faults still
    // leaves one entry there. Tests that expect that entry alone are checking that nothing else
    // was reported.
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({1}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    // Every frame has been left again and every local page released with it. The one page still
    // counted is the global page, so a leaked local page would show up here as a higher count.
    EXPECT_EQ(vm->GetCallDepth(), 0);
    EXPECT_EQ(vm->GetPageTable().GetPageCount(), 1);
}

// One more level than the test above. f(254) to f(1) take 254 frames and main one, which makes
// 255, so the call that would enter f(0) is the one refused.
TEST_F(MachineTest, TheNextCallIsRefusedAtTheDepthLimit)
{
    Assemble(std::u8string(kRecursion) +
             u8".function void main()\n    Push 254\n    CallFunc f\n    Return\n.end\n");
    ASSERT_TRUE(StartAndRun());
    // Only f(0) records anything, so an empty list proves that the refused function did not run.
    EXPECT_TRUE(records.empty());
    // The refusal gives two messages in a fixed order: first the limit itself, then the CallFunc
    // instruction that failed, with the name of the function. The end-of-main message is missing
    // because the program stopped.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "関数呼び出しの深さ制限に到達しました"_sj);
    EXPECT_EQ(errors[1], "【 CallFunc 】命令\n関数呼び出しに失敗しました\n関数名 = f"_sj);
    // The failure does not unwind the frames. All 255 stay on the call stack when Run comes back,
    // unlike after a normal end, where the depth is 0.
    EXPECT_EQ(vm->GetCallDepth(), 255);
}

// f(n) answers n + f(n - 1); at the bottom it resume-saves, and resume-loads at
// once: the load lands after the save with 0, records 7 and returns through every
// frame.
constexpr char8_t kSaveAtTheBottom[] =
    u8R"qasm(
.function int f(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    JumpIfNotZero deeper
    CallHll system, ResumeSave, 0
    JumpIfZero loaded
    CallHll system, ResumeLoad, 0
    Push 999
    CallHll Test, Record, 0
    Push 0
    Return
loaded:
    Push 7
    CallHll Test, Record, 0
    Push 0
    Return
deeper:
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc f
    IntPlus
    Return
.end
.function void main()
    Push 200
    CallFunc f
    CallHll Test, Record, 0
    Return
.end
)qasm";

// Copies a stack into a vector, bottom entry first, so that it can be compared after the machine
// has moved on.
std::vector<std::int32_t> Entries(const ryn3vm::CCallStack& stack)
{
    std::vector<std::int32_t> entries;
    for (int i = 0; i < stack.GetSize(); ++i) {
        entries.push_back(stack.At(i));
    }
    return entries;
}

// The resume save reads the frames as separate page, kind and return stacks, and the
// load makes frames of them again: across a chain of 202 frames the stacks read the
// same after the round trip, and the program returns through every frame.
TEST_F(MachineTest, ResumeStateOfADeepCallChainRoundTrips)
{
    // main calls f(200), so f(200) to f(0) give 201 frames, and main makes 202. In f(0) the save
    // answers 1, JumpIfZero falls through, and ResumeLoad runs. The load puts the machine back
    // just after the save, this time with 0 on the stack, and the jump to the loaded label is
    // taken.
    Assemble(kSaveAtTheBottom);
    ASSERT_TRUE(Start());
    struct Saved {
        std::uint32_t ip = 0;
        std::vector<std::int32_t> valueStack, localPages, callKinds, objectPages, returnOffsets;
    } saved;
    // Both branches of the handler use this one function, so the two snapshots are taken in the
    // same way. It copies the words out of the live stacks, which change as soon as the program
    // runs on.
    const auto capture = [](ryn3vm::CTesselVM& machine) {
        Saved state;
        state.ip = machine.GetInstructionOffset();
        const memory::CFastIntVector& stack = machine.GetValueStack();
        state.valueStack.assign(stack.GetData(), stack.GetData() + stack.GetSize());
        state.localPages = Entries(machine.GetLocalPageStack());
        state.callKinds = Entries(machine.GetCallKindStack());
        state.objectPages = Entries(machine.GetStructPageStack());
        state.returnOffsets = Entries(machine.GetReturnStack());
        return state;
    };
    bool restored = false;
    Saved reloaded;
    // The machine calls one handler for both instructions and tells them apart by the flag. The
    // handler has to push the result word itself, because the JumpIfZero after ResumeSave takes
    // one word on either path.
    vm->SetResumeHandler([&](ryn3vm::CTesselVM& machine, bool load) {
        if (!load) {
            // The snapshot is taken before the 1 is pushed, so the saved value stack holds no
            // result word. The load can then push its 0 in the same place. Capturing after the
            // push would leave an extra word in f(0)'s frame after the load.
            saved = capture(machine);
            machine.PushWord(1);
            return;
        }
        // This replaces the instruction offset and all the stacks at once. The program therefore
        // goes on behind ResumeSave, not behind the ResumeLoad it was executing.
        restored = machine.RestoreFrames(saved.ip, saved.valueStack, saved.localPages, saved.callKinds,
                                         saved.objectPages, saved.returnOffsets);
        // Again taken before the result is pushed, so it can be compared word for word with the
        // saved state. The 0 must follow RestoreFrames, since a word pushed earlier would go with
        // the old value stack.
        reloaded = capture(machine);
        machine.PushWord(0);
    });
    vm->Run();
    // The 7 comes from the loaded branch, and the absent 999 shows that nothing behind ResumeLoad
    // ran. The second value is main's result: 200 + 199 + ... + 1 + 0 = 20100, which comes out
    // right only if every restored frame still has its own n and its pending addend.
    EXPECT_EQ(records, std::vector<std::int32_t>({7, 200 * 201 / 2}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    ASSERT_TRUE(restored);

    // The page and kind stacks carry one entry below the first function: 1 for the bottom, 1 for
    // main and 201 for the f frames give 203. The bottom entry has no page, hence the -1.
    ASSERT_EQ(saved.localPages.size(), 203u);
    EXPECT_EQ(saved.localPages[0], -1);
    // Filled with the kind of an ordinary call first, then the two lowest entries are replaced:
    // the bottom marker, and main, which the machine itself started.
    std::vector<std::int32_t> kinds(203, ryn3vm::callkind::kFunction);
    kinds[0] = ryn3vm::callkind::kBottom;
    kinds[1] = ryn3vm::callkind::kMachine;
    EXPECT_EQ(saved.callKinds, kinds);
    // The bottom entry has no return offset, so this stack is one shorter than the other two.
    // main's own entry is a marker value and not a place in the code.
    ASSERT_EQ(saved.returnOffsets.size(), 202u);
    EXPECT_EQ(saved.returnOffsets[0], ryn3vm::kReturnFromMain);
    // Every f called from f returns to the same place.
    EXPECT_EQ(std::count(saved.returnOffsets.begin(), saved.returnOffsets.end(), saved.returnOffsets[2]),
              200);
    // The object page stack grows with method calls only, and this chain has none.
    EXPECT_TRUE(saved.objectPages.empty());

    EXPECT_EQ(reloaded.ip, saved.ip);
    EXPECT_EQ(reloaded.valueStack, saved.valueStack);
    EXPECT_EQ(reloaded.localPages, saved.localPages);
    EXPECT_EQ(reloaded.callKinds, saved.callKinds);
    EXPECT_EQ(reloaded.returnOffsets, saved.returnOffsets);
    // The restored frames were left in the normal way, one by one, and took their local pages with
    // them.
    EXPECT_EQ(vm->GetCallDepth(), 0);
    EXPECT_EQ(vm->GetPageTable().GetPageCount(), 1);
}

// Frames that cannot be run are refused whole, and the machine keeps its own.
TEST_F(MachineTest, RestoringFramesThatDoNotFitChangesNothing)
{
    Assemble(kSaveAtTheBottom);
    ASSERT_TRUE(Start());
    // The machine is started but not run, so the stacks hold the bottom entry and main's frame.
    // These copies are what must still be there after the refusals.
    const std::vector<std::int32_t> before = Entries(vm->GetLocalPageStack());
    const std::vector<std::int32_t> kindsBefore = Entries(vm->GetCallKindStack());
    // Reuses the number of main's real local page, so the page stack is valid in every call below
    // and cannot be the reason for a refusal.
    const std::vector<std::int32_t> page = {-1, before.back()};
    const std::vector<std::int32_t> kinds = {ryn3vm::callkind::kBottom, ryn3vm::callkind::kMachine};
    // Kind and page stacks of different heights; a bottom that is not the bottom kind;
    // a kind past the known ones; a return offset past the code.
    EXPECT_FALSE(vm->RestoreFrames(0, {0}, page, {ryn3vm::callkind::kBottom}, {}, {ryn3vm::kReturnFromMain}));
    EXPECT_FALSE(vm->RestoreFrames(0, {0}, page, {ryn3vm::callkind::kMachine, ryn3vm::callkind::kMachine}, {},
                                   {ryn3vm::kReturnFromMain}));
    EXPECT_FALSE(vm->RestoreFrames(0, {0}, page, {ryn3vm::callkind::kBottom, ryn3vm::callkind::kNative}, {},
                                   {ryn3vm::kReturnFromMain}));
    EXPECT_FALSE(vm->RestoreFrames(0, {0}, page, kinds, {}, {0x7FFFFFF}));
    // Checked once after all four refusals, so a partial change made by any of them would show.
    EXPECT_EQ(Entries(vm->GetLocalPageStack()), before);
    EXPECT_EQ(Entries(vm->GetCallKindStack()), kindsBefore);
    // The same pages with fitting kinds and a known return marker are accepted. This shows that
    // the refusals above came from the one argument that was altered each time.
    EXPECT_TRUE(vm->RestoreFrames(0, {0}, page, kinds, {}, {ryn3vm::kReturnFromMain}));
    EXPECT_EQ(Entries(vm->GetLocalPageStack()), page);
    EXPECT_EQ(Entries(vm->GetCallKindStack()), kinds);
    EXPECT_EQ(Entries(vm->GetReturnStack()), std::vector<std::int32_t>({ryn3vm::kReturnFromMain}));
}

// A call takes its argument from the value stack and leaves its result there, so calls can be
// chained without any moves in between: twice(21) is 42, and twice(twice(5)) goes 5, 10, 20.
TEST_F(MachineTest, FunctionsLeaveTheirResultAndReturnAfterTheCall)
{
    Assemble(
        u8R"qasm(
.function int twice(int x)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Return
.end
.function void main()
    Push 21
    CallFunc twice
    CallHll Test, Record, 0
    Push 5
    CallFunc twice
    CallFunc twice
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({42, 20}));
}

// Thing@Show is function 3: the callbacks come first.
TEST_F(MachineTest, MethodCallSeesItsObjectAndGivesBackItsReference)
{
    // MakeObject leaves the object on the stack, and the function number goes on top of it before
    // CallMethod. The 2 recorded afterwards shows that main goes on behind the call.
    Assemble(
        u8R"qasm(
.function void Thing@Show()
    PushStructPageNumber
    CallHll Test, Record, 0
    Return
.end
.function void main()
    CallHll Test, MakeObject, 0
    Push 3
    CallMethod 0
    Push 2
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    vm->Run();
    ASSERT_EQ(records.size(), 2u);
    // Show records its struct page number, which is the object it was called on. The number is not
    // known beforehand, so the checks below are made against the recorded one.
    const int object = records[0];
    EXPECT_NE(vm->GetPageTable().GetStructPage(object), nullptr);
    EXPECT_EQ(records[1], 2);
    // One reference remains and the page still exists. A call that kept a reference of its own
    // would leave 2 here, and one that released too much would have removed the page.
    EXPECT_EQ(vm->GetPageTable().GetRefCount(object), 1);
    EXPECT_TRUE(vm->GetStructPageStack().IsEmpty());
}

// The -1 stands where the object should be. The instruction names the method it was asked for and
// stops the program, so the Record after it never runs.
TEST_F(MachineTest, MethodOfTheNoneObjectIsReported)
{
    Assemble(
        u8R"qasm(
.function void Thing@Show()
    Return
.end
.function void main()
    Push -1
    Push 3
    CallMethod 0
    Push 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(
        errors,
        std::vector<std::string>(
            {"【 CallMethod 】命令\nNULLオブジェクトからメソッドが呼び出されました\n関数名 = Thing@Show"_sj}));
}

// The engine's callbacks with bodies of their own: message records its number and
// the message count; the colour callback stores through its three references.
constexpr char8_t kCallbacks[] =
    u8R"qasm(
.function void message(int number, int count, string text)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 1
    Ref 1
    CallHll Test, Record, 0
    Return
.end
.function float message::detail::GetMessageSpeedRate()
    Push 2.5
    Return
.end
.function void message::detail::GetReadMessageTextColor(ref int red, ref int green, ref int blue)
    PushLocalPageNumber
    Push 0
    Ref 2
    Push 10
    Assign 1
    Pop
    PushLocalPageNumber
    Push 4
    Ref 2
    Push 30
    Assign 1
    Pop
    Return
.end
)qasm";

TEST_F(MachineTest, MessageInstructionRunsTheProgramsMessageFunction)
{
    // The program brings its own three callbacks, so the last argument is false. The .message line
    // takes number 0, which gives the text after Msg number 1 out of a count of 2.
    Assemble(std::u8string(kCallbacks) +
                 u8R"qasm(
.message "first"
.function void main()
    Msg "second"
    Push 9
    CallHll Test, Record, 0
    Return
.end
)qasm",
             false);
    ASSERT_TRUE(StartAndRun());
    // 1 and 2 are the number and count that message received. The 9 shows that main went on after
    // the nested run with its stack in order.
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 2, 9}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, NativeCallsGiveResultsAndWriteBackReferences)
{
    Assemble(std::u8string(kCallbacks) +
                 u8".function void main()\n    CallHll Test, CallSpeedRate, 0\n    Pop\n    Return\n.end\n",
             false);
    ASSERT_TRUE(Start());
    // Outside any instruction, straight after start-up.
    EXPECT_EQ(ryn3vm::CallGetMessageSpeedRate().GetFloat(), 2.5f);
    // Three different start values, so each variable shows what happened to it. A reference takes
    // two slots, which puts red at 0, green at 2 and blue at 4. The callback stores through slots
    // 0 and 4 only, so green must keep its 2.
    std::int32_t red = 1;
    std::int32_t green = 2;
    std::int32_t blue = 3;
    const ryn3vm::ScriptArgument colour = ryn3vm::CallGetReadMessageTextColor(red, green, blue);
    // A void function that succeeded answers with the void type. A failed call answers with the
    // none type instead, as the tests below check, so callers can tell the two apart.
    EXPECT_EQ(colour.GetType(), ryn3vm::typecode::kVoid);
    EXPECT_EQ(red, 10);
    EXPECT_EQ(green, 2);
    EXPECT_EQ(blue, 30);
    // The nested runs ended at their own frames. main is still waiting to be run, with its single
    // frame untouched.
    EXPECT_TRUE(vm->IsExecuting());
    EXPECT_EQ(vm->GetCallDepth(), 1);
    // And from inside a library call.
    vm->Run();
    EXPECT_EQ(speedRates, std::vector<float>({2.5f}));
    EXPECT_TRUE(errors.size() == 1 && errors[0] == "main関数の処理が終わりました"_sj);
}

TEST_F(MachineTest, FunctionReturningWithoutItsResultIsReported)
{
    Assemble(
        u8R"qasm(
.function void message(int number, int count, string text)
    Return
.end
.function float message::detail::GetMessageSpeedRate()
    Return
.end
.function void message::detail::GetReadMessageTextColor(ref int red, ref int green, ref int blue)
    Return
.end
.function void main()
    Return
.end
)qasm",
        false);
    ASSERT_TRUE(Start());
    // The function has an empty body and leaves no float, so the caller gets the none type and not
    // some leftover word as a number.
    EXPECT_EQ(ryn3vm::CallGetMessageSpeedRate().GetType(), ryn3vm::typecode::kNone);
    ASSERT_EQ(errors.size(), 1u);
    // Cuts the message at the first " = ", so the comparison covers the instruction and the reason
    // but not the function name behind them.
    EXPECT_EQ(errors[0].substr(0, errors[0].find(" = ")),
              "【 RunSubroutine 】命令\n戻り値の取得に失敗しました\n関数名"_sj);
    // The guard word under main's frame is still there.
    EXPECT_EQ(vm->GetValueStack().GetSize(), 1);
}

// The callbacks take numbers 0 to 2 and main takes 3, so 7 names no function. The failed lookup is
// reported and answered with the none type.
TEST_F(MachineTest, UnknownFunctionIdIsReported)
{
    Assemble(u8".function void main()\n    Return\n.end\n");
    ASSERT_TRUE(Start());
    std::vector<ryn3vm::ScriptValue> none;
    EXPECT_EQ(vm->RunFunction(7, none).GetType(), ryn3vm::typecode::kNone);
    EXPECT_EQ(errors, std::vector<std::string>(
                          {"【 RunFunction 】命令\n関数情報の取得に失敗しました\n関数ID = 7"_sj}));
}

TEST_F(MachineTest, FatalErrorInANestedRunStopsTheWholeProgram)
{
    // The message function fails; the main function must not go on after Msg.
    Assemble(
        u8R"qasm(
.function void message(int number, int count, string text)
    CallFunc 999
    Return
.end
.function float message::detail::GetMessageSpeedRate()
    Push 1.0
    Return
.end
.function void message::detail::GetReadMessageTextColor(ref int red, ref int green, ref int blue)
    Return
.end
.function void main()
    Msg "boom"
    Push 1
    CallHll Test, Record, 0
    Return
.end
)qasm",
        false);
    host.pumpAnswers = {true};
    ASSERT_TRUE(StartAndRun());
    EXPECT_TRUE(records.empty());
    // One entry only: the outer run adds no error of its own, and main never reaches the end that
    // would be reported.
    EXPECT_EQ(errors, std::vector<std::string>(
                          {"【 CallFunc 】命令\n関数情報の取得に失敗しました\n関数番号 = 999"_sj}));
    EXPECT_EQ(host.pumps, 2);
}

TEST_F(MachineTest, FatalErrorInTheGlobalConstructorKeepsMainFromRunning)
{
    // The function named 0 is the global constructor and runs inside Start. FileEnd is fatal
    // there, yet Start still answers true, so the stop has to be read from IsExecuting. The later
    // Run then does nothing.
    Assemble(
        u8R"qasm(
.function void 0()
    FileEnd
    Return
.end
.function void main()
    Push 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(vm->IsExecuting());
    vm->Run();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(errors, std::vector<std::string>({"ファイルの終端に処理が到達しました"_sj}));
}

TEST_F(MachineTest, NestedFunctionKeepsItsParentPageAlive)
{
    // main records its own page, then inner records the parent page it finds through its local
    // page. 12345 is no page, so the second PushParentPage in main fails and the third Record is
    // never reached, which leaves two records.
    Assemble(
        u8R"qasm(
.function void inner() nested
    PushLocalPageNumber
    PushParentPage
    CallHll Test, Record, 0
    Return
.end
.function void main()
    PushLocalPageNumber
    CallHll Test, Record, 0
    CallFunc inner
    Push 12345
    PushParentPage
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], records[0]);
    EXPECT_EQ(errors.front(),
              "【 PushParentPage 】命令\n親関数ページの取得に失敗しました\nページ番号 = 12345"_sj);
}

TEST(CallStack, StreamFormRoundTripsAndRefusesDamage)
{
    ryn3vm::CCallStack stack;
    stack.Push(-1);
    stack.Push(7);
    memory::CFastMemory stream;
    ASSERT_TRUE(stack.Write(stream));
    // Writing moved the position to the end, so the stream has to be rewound before it is read.
    ASSERT_TRUE(stream.Seek(0));
    ryn3vm::CCallStack copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.Top(), 7);
    EXPECT_EQ(copy.At(0), -1);

    // Builds a stream of a count followed by the given number of entries, which may disagree with
    // it. The target starts with one entry of its own, and the answer is true only if Read failed
    // and left that entry alone.
    const auto refuses = [](std::int32_t count, int entries) {
        std::vector<std::int32_t> words = {count};
        for (int i = 0; i < entries; ++i) {
            words.push_back(i);
        }
        memory::CFastMemory damaged;
        damaged.Assign(words.data(), static_cast<std::int32_t>(words.size() * 4));
        ryn3vm::CCallStack target;
        target.Push(42);
        const bool read = target.Read(damaged);
        return !read && target.GetSize() == 1 && target.Top() == 42;
    };
    // The count promises 3 entries, but only 2 follow.
    EXPECT_TRUE(refuses(3, 2));
    // All 257 entries are present, so it is the count itself that is refused. The deepest chain
    // needs 256: the bottom entry and 255 functions.
    EXPECT_TRUE(refuses(257, 257));
    EXPECT_TRUE(refuses(-1, 0));
}

}  // namespace
}  // namespace vmtest
