// Jumps, loops, switches, the int operators and what the instruction loop does with
// undefined opcodes, stray code and a short stack.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include <climits>

#include "vm/opcodes.h"

namespace vmtest {
namespace {

using ryn3vm::Opcode;

// Slot 0 counts down from 10 and slot 1 collects the sum 10 + 9 + ... + 1 = 55. Assign leaves the
// stored value on the stack, which is why a Pop follows it, except at the end of the loop, where
// JumpIfNotZero uses that value as its condition.
TEST_F(MachineTest, LoopSumsWithLocalVariables)
{
    Assemble(
        u8R"qasm(
.function void main()
    .local int i
    .local int sum
    PushLocalPageNumber
    Push 0
    Push 10
    Assign 1
    Pop
top:
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 1
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    Assign 1
    JumpIfNotZero top
    PushLocalPageNumber
    Push 1
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({55}));
}

TEST_F(MachineTest, IntOperatorsWrapAndNeverTrap)
{
    struct Case {
        const char* op;
        std::int32_t a;
        std::int32_t b;
        std::int32_t expected;
    };
    // Results wrap to 32 bits, and division by zero gives 0. Quotients round towards zero, so 7 /
    // -2 is -3, and a remainder takes the sign of the dividend. INT_MIN / -1 has no 32-bit result
    // and is a trap on some processors; here it gives INT_MIN with remainder 0. Shift counts use
    // their low five bits: 33 acts as 1, and 36 as 4, so 256 >> 36 is 16.
    const std::vector<Case> cases = {
        {"IntPlus", INT_MAX, 1, INT_MIN},
        {"IntMinus", INT_MIN, 1, INT_MAX},
        {"IntMultiplies", 65536, 65536, 0},
        {"IntDivides", 7, -2, -3},
        {"IntDivides", 7, 0, 0},
        {"IntDivides", INT_MIN, -1, INT_MIN},
        {"IntModulus", -7, 3, -1},
        {"IntModulus", 7, 0, 0},
        {"IntModulus", INT_MIN, -1, 0},
        {"IntBitAnd", 12, 10, 8},
        {"IntBitOr", 12, 10, 14},
        {"IntBitXor", 12, 10, 6},
        {"IntLeftShift", 1, 33, 2},
        {"IntLeftShift", 1, 31, INT_MIN},
        {"IntRightShift", -8, 1, -4},
        {"IntRightShift", 256, 36, 16},
        {"IntLess", -1, 0, 1},
        {"IntGreater", -1, 0, 0},
        {"IntLessEqual", 3, 3, 1},
        {"IntGreaterEqual", 2, 3, 0},
        {"IntNotEqualTo", 2, 3, 1},
        {"IntEqualTo", 2, 3, 0},
    };
    std::string body;
    std::vector<std::int32_t> expected;
    // All cases go into one main function. a is pushed first, so b lies on top as the right
    // operand, and each result is recorded in the same order in which its expected value is added.
    for (const Case& c : cases) {
        body += "    Push " + std::to_string(c.a) + "\n    Push " + std::to_string(c.b) + "\n    " + c.op +
                "\n    CallHll Test, Record, 0\n";
        expected.push_back(c.expected);
    }
    // The same for operators with one operand. Negating INT_MIN wraps back to INT_MIN, and both
    // logical operators reduce any non-zero value to a plain 0 or 1.
    for (const auto& [op, a, result] :
         std::vector<std::tuple<const char*, std::int32_t, std::int32_t>>{{"IntNegate", INT_MIN, INT_MIN},
                                                                          {"IntNegate", 5, -5},
                                                                          {"IntLogicalNot", 0, 1},
                                                                          {"IntLogicalNot", -3, 0},
                                                                          {"IntBitNot", 0, -1},
                                                                          {"IntToBool", -3, 1},
                                                                          {"IntToBool", 0, 0}}) {
        body += "    Push " + std::to_string(a) + "\n    " + op + "\n    CallHll Test, Record, 0\n";
        expected.push_back(result);
    }
    const std::string source = ".function void main()\n" + body + "    Return\n.end\n";
    Assemble(std::u8string(source.begin(), source.end()));
    ASSERT_TRUE(StartAndRun());
    // Compares the whole lists, so the index of a mismatch leads to its case: 0 to 21 are the
    // two-operand cases in table order, and the one-operand cases start at 22.
    EXPECT_EQ(records, expected);
}

// The labels named in the tables are all inside pick. Only Pick is meant to jump, because the uses
// of NoDefault and Words in main find no matching case and stay where they are.
constexpr char8_t kSwitches[] =
    u8R"qasm(
.switch Pick int
    .case 1 one
    .case 2 two
    .default other
.end
.switch NoDefault int
    .case 1 one
.end
.switch Words string
    .case "one" one
.end
.function void pick(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Switch Pick
    Push 99
    CallHll Test, Record, 0
    Return
one:
    Push 1
    CallHll Test, Record, 0
    Return
two:
    Push 2
    CallHll Test, Record, 0
    Return
other:
    Push 3
    CallHll Test, Record, 0
    Return
.end
)qasm";

// pick(1) and pick(2) jump to their cases, and pick(7) goes to the default and records 3. In main,
// 7 matches nothing in NoDefault, which has no default, so execution falls through to 98. An int
// Switch on the string table Words falls through as well and records 97.
TEST_F(MachineTest, SwitchJumpsByCaseOrDefaultOrFallsThrough)
{
    Assemble(std::u8string(kSwitches) +
             u8R"qasm(
.function void main()
    Push 1
    CallFunc pick
    Push 2
    CallFunc pick
    Push 7
    CallFunc pick
    Push 7
    Switch NoDefault
    Push 98
    CallHll Test, Record, 0
    Push 1
    Switch Words
    Push 97
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 2, 3, 98, 97}));
    // Only the end of main is reported, so neither a missing default nor a table of the other type
    // counts as an error.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, StringSwitchComparesWholeTextsAndReleasesItsOperand)
{
    // The third case is the start of "apple" and must not match it, so it goes to the default
    // label and records 30. In the last case plum is only a label in the program, not a case of
    // NoFruit, so execution falls through to 99.
    const std::vector<std::tuple<std::string, std::string, std::int32_t>> cases = {
        {"pear", "Fruit", 20}, {"apple", "Fruit", 10}, {"app", "Fruit", 30}, {"plum", "NoFruit", 99}};
    for (const auto& [text, table, expected] : cases) {
        SCOPED_TRACE(text);
        // The fixture is shared by the loop's rounds, so the records of the round before have to
        // be dropped before the next program runs.
        records.clear();
        // The text and the table name are spliced into the source. The tables stand behind main
        // and still refer to its labels, so the assembler resolves them after reading the whole
        // text.
        const std::string source = R"(
.function void main()
    NewString ")" + text + R"("
    StringSwitch )" + table + R"(
    Push 99
    CallHll Test, Record, 0
    Return
apple:
    Push 10
    CallHll Test, Record, 0
    Return
pear:
    Push 20
    CallHll Test, Record, 0
    Return
plum:
    Push 30
    CallHll Test, Record, 0
    Return
.end
.switch Fruit string
    .case "apple" apple
    .case "pear" pear
    .default plum
.end
.switch NoFruit string
    .case "apple" apple
.end
)";
        Assemble(std::u8string(source.begin(), source.end()));
        ASSERT_TRUE(StartAndRun());
        EXPECT_EQ(records, std::vector<std::int32_t>({expected}));
        // Only the global page is left: the string page went with its use.
        EXPECT_EQ(vm->GetPageTable().GetPageCount(), 1);
    }
}

TEST_F(MachineTest, InvalidSwitchTableIsReportedAfterTakingTheOperand)
{
    // The program declares no switch table at all, so number 5 cannot exist.
    Assemble(
        u8R"qasm(
.function void main()
    NewString "x"
    StringSwitch 5
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(errors, std::vector<std::string>(
                          {"【 StringSwitch 】命令\n無効なswitchテーブルです\nテーブル番号 = 5"_sj}));
    // The string operand has been taken off the stack although the lookup failed. What remains is
    // the guard word under main's frame.
    EXPECT_EQ(vm->GetValueStack().GetSize(), 1);
    EXPECT_EQ(vm->GetPageTable().GetStringPage(1), nullptr);
}

// Records every offset the machine reports after an instruction.
class OffsetTracer : public IVMTraceCallback {
public:
    bool OnTrace(std::uint32_t offset) override
    {
        // Kept in the order of arrival, since the tests look at single positions in the list.
        offsets.push_back(offset);
        return true;
    }
    std::vector<std::uint32_t> offsets;
};

// main's code written by hand: the callbacks, then main whose body `emit` writes.
template <class Emit>
qcfasm::CProgramWriter MakeProgram(Emit emit)
{
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    // FunctionStart needs main's number before main is added to the table. The next free index is
    // that number, as long as emit adds no function of its own.
    const int number = static_cast<int>(writer.functions.size());
    writer.Emit(Opcode::FunctionStart, {number});
    ryn3vm::FunctionDesc main;
    main.name = "main";
    main.returnType = ryn3vm::CObjType(ryn3vm::typecode::kVoid);
    // Noted after FunctionStart has been written, so execution begins at the first instruction of
    // the body. Entering at FunctionStart itself would be reported as running into a function.
    main.address = writer.GetCodeSize();
    emit(writer);
    // The descriptor goes in last and receives the number already written into FunctionStart.
    writer.mainFunction = writer.AddFunction(std::move(main));
    return writer;
}

TEST_F(MachineTest, TraceSeesTheNextInstructionAndAJumpsTarget)
{
    std::uint32_t jump = 0;
    std::uint32_t skipped = 0;
    std::uint32_t target = 0;
    std::uint32_t end = 0;
    Write(MakeProgram([&](qcfasm::CProgramWriter& w) {
        // The target is not known yet, so a 0 holds its place until the instructions after it have
        // been written.
        jump = w.Emit(Opcode::Jump, {0});
        skipped = w.Emit(Opcode::Push, {1});
        target = w.Emit(Opcode::Push, {2});
        end = w.Emit(Opcode::Pop);
        // An opcode takes two bytes and its operand follows, so the jump's address field starts at
        // jump + 2.
        w.PatchInt(jump + 2, static_cast<std::int32_t>(target));
        w.Emit(Opcode::Return);
    }));
    ASSERT_TRUE(Start());
    OffsetTracer tracer;
    auto* setter = static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback));
    setter->SetTraceCallback(&tracer);
    vm->Run();
    ASSERT_GE(tracer.offsets.size(), 3u);
    // The first report comes after the jump has been carried out and already gives its target.
    // After Push 2 comes the offset of Pop, and after Pop the offset two bytes on, because Pop has
    // an opcode and no operand.
    EXPECT_EQ(tracer.offsets[0], target);
    EXPECT_EQ(tracer.offsets[1], end);
    EXPECT_EQ(tracer.offsets[2], end + 2);
    EXPECT_NE(tracer.offsets[0], skipped);
    // The tracer is a local object, so the machine must give up its pointer before the test ends.
    setter->SetTraceCallback(nullptr);
}

TEST_F(MachineTest, UndefinedOpcodesAreReportedWithoutTakingOperands)
{
    // Small numbers from gaps between defined opcodes, and numbers up to the largest a 16-bit
    // opcode can hold.
    for (const std::uint16_t opcode : {2, 3, 25, 36, 273, 65535}) {
        SCOPED_TRACE(opcode);
        errors.clear();
        std::uint32_t at = 0;
        Write(MakeProgram([&](qcfasm::CProgramWriter& w) {
            // The offset of the undefined opcode, against which the trace is checked.
            at = w.GetCodeSize();
            w.EmitShort(opcode);
            w.Emit(Opcode::Return);
        }));
        ASSERT_TRUE(Start());
        OffsetTracer tracer;
        static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback))
            ->SetTraceCallback(&tracer);
        vm->Run();
        EXPECT_EQ(errors, std::vector<std::string>(
                              {"未定義命令コード【 "_sj + std::to_string(opcode) +
                               " 】が現れました\nVeyraRun.exeが最新かどうか確認してください"_sj}));
        // A single report, two bytes after the opcode: the machine read nothing beyond the opcode
        // word, and it stopped before the Return behind it.
        ASSERT_EQ(tracer.offsets.size(), 1u);
        EXPECT_EQ(tracer.offsets[0], at + 2);
        static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback))
            ->SetTraceCallback(nullptr);
    }
}

TEST_F(MachineTest, StrayExecutionAndDamagedCodeStopTheProgram)
{
    struct Case {
        const char* what;
        std::function<void(qcfasm::CProgramWriter&)> emit;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"jump past the code", [](qcfasm::CProgramWriter& w) { w.Emit(Opcode::Jump, {0x7FFFFFF0}); },
         "コード領域の外で命令を読もうとしました\nアドレス = 2147483632"_sj},
        {"jump to a negative address", [](qcfasm::CProgramWriter& w) { w.Emit(Opcode::Jump, {-4}); },
         "コード領域の外で命令を読もうとしました\nアドレス = 4294967292"_sj},
        {"pop below the frame",
         [](qcfasm::CProgramWriter& w) {
             // The stack is not empty here, as the guard word lies under main's frame. The check
             // counts only the words of the current frame, so the Pop must fail and leave the
             // guard alone.
             w.Emit(Opcode::Pop);
             w.Emit(Opcode::Return);
         },
         "【 Pop 】命令\n値スタックの語が足りません"_sj},
        {"operator on an empty frame",
         [](qcfasm::CProgramWriter& w) {
             // One word is there and the operator needs two. The guard word below must not serve
             // as the second.
             w.Emit(Opcode::Push, {1});
             w.Emit(Opcode::IntPlus);
             w.Emit(Opcode::Return);
         },
         "【 IntPlus 】命令\n値スタックの語が足りません"_sj},
        {"running into a function's end", [](qcfasm::CProgramWriter& w) { w.Emit(Opcode::FunctionEnd, {3}); },
         "関数の終端に到達しました\n関数名 = main"_sj},
        {"running into another function",
         [](qcfasm::CProgramWriter& w) { w.Emit(Opcode::FunctionStart, {77}); },
         "関数の中に処理が突入しました"_sj},
        {"an instruction whose operand is cut off by the end of the code",
         [](qcfasm::CProgramWriter& w) {
             // The opcode is complete, but only two of its operand's four bytes follow before the
             // code ends. The reported address depends on the program's length, so the expected
             // text is left empty here and put together in the loop.
             w.EmitShort(static_cast<std::uint16_t>(Opcode::Push));
             w.EmitShort(1);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        records.clear();
        std::uint32_t last = 0;
        Write(MakeProgram([&](qcfasm::CProgramWriter& w) {
            c.emit(w);
            // The size of the code with the body written; nothing is emitted after it, so this is
            // also where the code ends.
            last = w.GetCodeSize();
        }));
        ASSERT_TRUE(Start());
        vm->Run();
        // One error and no end-of-main message, so each of these faults stopped the program at
        // once.
        ASSERT_EQ(errors.size(), 1u);
        if (c.error.empty()) {
            // The operand starts two bytes before the end of the code, and that is the address
            // named in the message, not the address of the opcode.
            EXPECT_EQ(errors[0],
                      "コード領域の外で命令を読もうとしました\nアドレス = "_sj + std::to_string(last - 2));
        } else {
            EXPECT_EQ(errors[0], c.error);
        }
        EXPECT_FALSE(vm->IsExecuting());
    }
}

TEST_F(MachineTest, LibraryCallFailuresAreReported)
{
    // The failures come at different steps: the function itself fails, a declared function has no
    // native pointer, a function number is unknown, and a library number is unknown. The two
    // resume calls fail because this test sets no resume handler.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CallHll Test, Fail, 0",
         "【 CallHll 】命令\nHLL関数の呼び出しに失敗しました\nHLL名 = Test\n\nHLL関数名 = Fail"_sj},
        {"CallHll Unbound, Nothing, 0",
         "【 CallHll 】命令\nHLL関数ポインタの取得に失敗しました\nHLL名 = Unbound\n\nHLL関数名 = Nothing"_sj},
        {"CallHll Test, 40, 0",
         "【 CallHll 】命令\nHLL関数情報の取得に失敗しました\nHLL名 = Test\nHLL関数番号 = 40"_sj},
        {"CallHll 40, 0, 0", "【 CallHll 】命令\nHLL情報の取得に失敗しました\nHLL番号 = 40"_sj},
        // Library 0's functions 0 and 1 never reach its dispatcher.
        {"CallHll system, ResumeSave, 0", "【 system.ResumeSave 】命令\nレジューム機能が使用できません"_sj},
        {"CallHll system, ResumeLoad, 0", "【 system.ResumeLoad 】命令\nレジューム機能が使用できません"_sj},
    };
    for (const auto& [call, error] : cases) {
        SCOPED_TRACE(call);
        errors.clear();
        // Unbound is declared in the program only, so its function has a description but nothing
        // to call. The Record behind the call would show a program that went on after the failure.
        const std::string source =
            ".library Unbound\n    .function int Nothing()\n.end\n.function void main()\n    " + call +
            "\n    Push 1\n    CallHll Test, Record, 0\n    Return\n.end\n";
        Assemble(std::u8string(source.begin(), source.end()));
        ASSERT_TRUE(StartAndRun());
        EXPECT_EQ(errors, std::vector<std::string>({error}));
        EXPECT_TRUE(records.empty());
        // A failed library call leaves no stray word on the stack; only the guard word is left.
        EXPECT_EQ(vm->GetValueStack().GetSize(), 1);
    }
}

}  // namespace
}  // namespace vmtest
