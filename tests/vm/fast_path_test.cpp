// The instruction loop's fast path against the general loop: every program here runs
// twice, once as it normally runs and once with a trace callback set (which keeps
// the machine on the general loop), and both runs must hand the "Test" library the
// same values and report the same errors with the same call stacks. The programs
// aim at the edges where the fast path has to give way: operands out of range in the
// middle of a fused run of instructions, short stacks, jumps out of the code, calls
// at the depth limit and functions whose return must release pages.
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "machine_fixture.h"
#include "vm/fast_code.h"
#include "vm/opcodes.h"

namespace vmtest {
namespace {

class NoTrace : public IVMTraceCallback {
public:
    bool OnTrace(std::uint32_t) override { return true; }
};

struct Outcome {
    std::vector<std::int32_t> records;
    std::vector<std::string> texts;
    std::vector<std::string> errors;
    std::vector<std::vector<std::string>> callStacks;
};

class FastPathTest : public MachineTest {
protected:
    Outcome RunOnce(bool general)
    {
        records.clear();
        texts.clear();
        errors.clear();
        callStacks.clear();
        NoTrace trace;
        EXPECT_TRUE(Start());
        if (general) {
            auto* setter = static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback));
            setter->SetTraceCallback(&trace);
        }
        vm->Run();
        ryn3vm::GetVMHolder().Reset();
        vm = nullptr;
        return {records, texts, errors, callStacks};
    }

    // Runs the program both ways and answers the normal run's outcome.
    Outcome RunBothWays(const std::string& source, bool withCallbacks = true)
    {
        Assemble(std::u8string(source.begin(), source.end()), withCallbacks);
        const Outcome fast = RunOnce(false);
        const Outcome general = RunOnce(true);
        EXPECT_EQ(fast.records, general.records) << source;
        EXPECT_EQ(fast.texts, general.texts) << source;
        EXPECT_EQ(fast.errors, general.errors) << source;
        EXPECT_EQ(fast.callStacks, general.callStacks) << source;
        return fast;
    }
};

std::string Main(const std::string& body, const std::string& locals = "    .local int a\n    .local int b\n")
{
    return ".global int g\n.global int h\n.function void main()\n" + locals + body + "    Return\n.end\n";
}

constexpr char kRecord[] = "    CallHll Test, Record, 0\n";

TEST_F(FastPathTest, IntOperatorsWithConstantsAndOperandsAgree)
{
    const char* operators[] = {"IntPlus",      "IntMinus",        "IntMultiplies", "IntDivides",
                               "IntModulus",   "IntBitAnd",       "IntBitOr",      "IntBitXor",
                               "IntLeftShift", "IntRightShift",   "IntLess",       "IntGreater",
                               "IntLessEqual", "IntGreaterEqual", "IntNotEqualTo", "IntEqualTo"};
    const std::pair<std::int32_t, std::int32_t> operands[] = {{7, 0},  {-7, 2}, {INT32_MIN, -1}, {1, 33},
                                                              {-8, 1}, {5, 5},  {INT32_MAX, 1}};
    std::string body;
    for (const char* op : operators) {
        for (const auto& [a, b] : operands) {
            // Constant right operand (fused with the push) and both from variables.
            body += "    Push " + std::to_string(a) + "\n    Push " + std::to_string(b) + "\n    " + op +
                    "\n" + kRecord;
            body += "    PushLocalPageNumber\n    Push 0\n    Push " + std::to_string(a) +
                    "\n    Assign 1\n    Pop\n    PushLocalPageNumber\n    Push 1\n    Push " +
                    std::to_string(b) +
                    "\n    Assign 1\n    Pop\n    PushLocalPageNumber\n    Push 0\n    Ref 1\n"
                    "    PushLocalPageNumber\n    Push 1\n    Ref 1\n    " +
                    op + "\n" + kRecord;
            // The left operand read from a local, the right a constant ("n - 1").
            body += "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Push " + std::to_string(b) +
                    "\n    " + op + "\n" + kRecord;
        }
    }
    const Outcome outcome = RunBothWays(Main(body));
    EXPECT_EQ(outcome.records.size(), 3 * std::size(operators) * std::size(operands));
    EXPECT_TRUE(outcome.errors.size() == 1 && outcome.errors[0] == "main関数の処理が終わりました"_sj);
}

TEST_F(FastPathTest, FloatOperatorsAndConversionsAgree)
{
    const char* binary[] = {"FloatPlus",       "FloatMinus",   "FloatMultiplies", "FloatDivides",
                            "FloatLess",       "FloatGreater", "FloatLessEqual",  "FloatGreaterEqual",
                            "FloatNotEqualTo", "FloatEqualTo"};
    // Bit patterns: 1.5, -2.25, +0, -0, NaN, +infinity, the largest float and 3e9.
    const std::int32_t values[] = {
        0x3FC00000, static_cast<std::int32_t>(0xC0100000u), 0, INT32_MIN, 0x7FC00000, 0x7F800000, 0x7F7FFFFF,
        0x4F32D05E};
    std::string body;
    for (const char* op : binary) {
        for (const std::int32_t a : values) {
            for (const std::int32_t b : {values[0], values[2], values[3], values[4], values[5]}) {
                // Constant right operand (fused with the push), the right operand from
                // a local (fused with its read), and from a global (the operator alone).
                body += "    Push " + std::to_string(a) + "\n    Push " + std::to_string(b) + "\n    " + op +
                        "\n" + kRecord;
                body += "    PushLocalPageNumber\n    Push 1\n    Push " + std::to_string(b) +
                        "\n    Assign 1\n    Pop\n    Push " + std::to_string(a) +
                        "\n    PushLocalPageNumber\n    Push 1\n    Ref 1\n    " + op + "\n" + kRecord;
                body += "    PushGlobalPageNumber\n    Push 0\n    Push " + std::to_string(b) +
                        "\n    Assign 1\n    Pop\n    Push " + std::to_string(a) +
                        "\n    PushGlobalPageNumber\n    Push 0\n    Ref 1\n    " + op + "\n" + kRecord;
            }
        }
    }
    for (const char* op : {"FloatNegate", "FloatToInt", "IntToFloat"}) {
        for (const std::int32_t a : values) {
            body += "    Push " + std::to_string(a) + "\n    " + op + "\n" + kRecord;
        }
    }
    const Outcome outcome = RunBothWays(Main(body, "    .local float a\n    .local float b\n"));
    EXPECT_EQ(outcome.records.size(), std::size(binary) * std::size(values) * 5 * 3 + 3 * std::size(values));
    EXPECT_TRUE(outcome.errors.size() == 1 && outcome.errors[0] == "main関数の処理が終わりました"_sj);

    // An operator short of operands is reported by the general loop either way.
    for (const char* source :
         {"    Push 1\n    FloatPlus\n", "    FloatNegate\n",
          "    PushLocalPageNumber\n    Push 9\n    Ref 1\n    FloatMinus\n",
          "    Push 1\n    PushLocalPageNumber\n    Push 9\n    Ref 1\n    FloatMinus\n"}) {
        const Outcome faulty = RunBothWays(Main(std::string(source) + kRecord));
        EXPECT_EQ(faulty.errors.size(), 1u) << source;
    }
}

// A float local read with a constant operand ("x * 0.5") and the statement
// "x = y op c;", fused, against the general loop; an index past the locals on either
// side of the statement is left to it.
TEST_F(FastPathTest, FusedFloatStepsOnLocalsAgree)
{
    const char* binary[] = {"FloatPlus",       "FloatMinus",   "FloatMultiplies", "FloatDivides",
                            "FloatLess",       "FloatGreater", "FloatLessEqual",  "FloatGreaterEqual",
                            "FloatNotEqualTo", "FloatEqualTo"};
    const char* inPlace[] = {"FloatPlus", "FloatMinus", "FloatMultiplies", "FloatDivides"};
    // Bit patterns: 1.5, -2.25, +0, -0, NaN, +infinity and 3e9.
    const std::int32_t values[] = {
        0x3FC00000, static_cast<std::int32_t>(0xC0100000u), 0, INT32_MIN, 0x7FC00000, 0x7F800000, 0x4F32D05E};
    const auto set = [](int index, std::int32_t value) {
        return "    PushLocalPageNumber\n    Push " + std::to_string(index) + "\n    Push " +
               std::to_string(value) + "\n    Assign 1\n    Pop\n";
    };
    const auto read = [](int index) {
        return "    PushLocalPageNumber\n    Push " + std::to_string(index) + "\n    Ref 1\n";
    };
    const auto statement = [](int target, int source, std::int32_t constant, const std::string& op) {
        return "    PushLocalPageNumber\n    Push " + std::to_string(target) +
               "\n    PushLocalPageNumber\n    Push " + std::to_string(source) + "\n    Ref 1\n    Push " +
               std::to_string(constant) + "\n    " + op + "\n    Assign 1\n    Pop\n";
    };
    std::string body;
    std::size_t expected = 0;
    for (const std::int32_t a : values) {
        for (const std::int32_t b : values) {
            for (const char* op : binary) {
                body +=
                    set(0, a) + read(0) + "    Push " + std::to_string(b) + "\n    " + op + "\n" + kRecord;
                ++expected;
            }
            for (const char* op : inPlace) {
                // Twice in a row, so the second reads what the first stored.
                body += set(1, a) + statement(1, 1, b, op) + statement(1, 1, b, op) + read(1) + kRecord;
                body += set(0, b) + statement(1, 0, a, op) + read(1) + kRecord;
                expected += 2;
            }
        }
    }
    const std::string locals = "    .local float a\n    .local float b\n";
    const Outcome outcome = RunBothWays(Main(body, locals));
    EXPECT_EQ(outcome.records.size(), expected);
    EXPECT_TRUE(outcome.errors.size() == 1 && outcome.errors[0] == "main関数の処理が終わりました"_sj);

    for (const std::string& source :
         {read(9) + "    Push 0\n    FloatPlus\n" + kRecord, statement(9, 9, 0x3FC00000, "FloatMultiplies"),
          statement(1, 9, 0x3FC00000, "FloatMinus"), statement(9, 1, 0x3FC00000, "FloatDivides")}) {
        const Outcome faulty = RunBothWays(Main(source, locals));
        EXPECT_EQ(faulty.errors.size(), 1u) << source;
    }
}

// Float statements begun and ended as one step each: "x = y op c op z;" and
// "x = y op c op c2;" into a local, into itself and into a global, against the general
// loop; indices past the locals or the globals, on either side of the statement, are
// left to it.
TEST_F(FastPathTest, FusedFloatStatementsAgree)
{
    const char* arith[] = {"FloatPlus", "FloatMinus", "FloatMultiplies", "FloatDivides"};
    // Bit patterns: 1.5, -2.25, +0, -0, NaN and +infinity.
    const std::int32_t values[] = {
        0x3FC00000, static_cast<std::int32_t>(0xC0100000u), 0, INT32_MIN, 0x7FC00000, 0x7F800000};
    const auto set = [](int index, std::int32_t value) {
        return "    PushLocalPageNumber\n    Push " + std::to_string(index) + "\n    Push " +
               std::to_string(value) + "\n    Assign 1\n    Pop\n";
    };
    const auto read = [](int index) {
        return "    PushLocalPageNumber\n    Push " + std::to_string(index) + "\n    Ref 1\n";
    };
    // `target` a local's index, or a global's as "g<index>"; `last` a local's read or a constant.
    const auto statement = [&read](const std::string& target, int source, std::int32_t constant,
                                   const std::string& first, const std::string& last,
                                   const std::string& second) {
        const bool global = target[0] == 'g';
        return std::string(global ? "    PushGlobalPageNumber\n" : "    PushLocalPageNumber\n") +
               "    Push " + (global ? target.substr(1) : target) + "\n" + read(source) + "    Push " +
               std::to_string(constant) + "\n    " + first + "\n" + last + "    " + second +
               "\n    Assign 1\n    Pop\n";
    };
    const auto constant = [](std::int32_t value) { return "    Push " + std::to_string(value) + "\n"; };
    std::string body;
    std::size_t expected = 0;
    for (const char* first : arith) {
        for (const char* second : arith) {
            for (const std::int32_t a : values) {
                for (const std::int32_t b : {values[0], values[2], values[4], values[5]}) {
                    body += set(0, a) + set(1, b);
                    // Into another local, the right operand a local, then a constant.
                    body += statement("2", 0, b, first, read(1), second) + read(2) + kRecord;
                    body += statement("2", 1, a, first, constant(b), second) + read(2) + kRecord;
                    // Into the local it reads, twice, so the second reads what the first stored.
                    body += statement("0", 0, b, first, read(0), second) +
                            statement("0", 0, b, first, constant(a), second) + read(0) + kRecord;
                    // Into a global.
                    body += statement("g0", 1, a, first, read(0), second) +
                            "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n" + kRecord;
                    expected += 4;
                }
            }
        }
    }
    const std::string locals = "    .local float x\n    .local float y\n    .local float z\n";
    const Outcome outcome = RunBothWays(Main(body, locals));
    EXPECT_EQ(outcome.records.size(), expected);
    EXPECT_TRUE(outcome.errors.size() == 1 && outcome.errors[0] == "main関数の処理が終わりました"_sj);

    for (const std::string& source :
         {statement("9", 0, 0x3FC00000, "FloatPlus", read(1), "FloatMinus"),
          statement("1", 9, 0x3FC00000, "FloatPlus", read(1), "FloatMinus"),
          statement("1", 0, 0x3FC00000, "FloatPlus", read(9), "FloatMinus"),
          statement("9", 0, 0x3FC00000, "FloatMultiplies", constant(0x3FC00000), "FloatDivides"),
          statement("g7", 0, 0x3FC00000, "FloatMultiplies", constant(0x3FC00000), "FloatPlus"),
          statement("g7", 0, 0x3FC00000, "FloatMultiplies", read(1), "FloatPlus"),
          // An address that is no variable's: a page number past the table.
          "    Push 424242\n    Push 0\n" + read(0) + "    Push 0\n    FloatPlus\n" + read(1) +
              "    FloatMinus\n    Assign 1\n    Pop\n",
          "    Push 424242\n    Push 0\n" + read(0) + "    Push 0\n    FloatPlus\n" + constant(0) +
              "    FloatMinus\n    Assign 1\n    Pop\n",
          // The store's address short of a word.
          "    Push 0\n" + read(0) + "    Push 0\n    FloatPlus\n" + read(1) +
              "    FloatMinus\n    Assign 1\n    Pop\n",
          "    Push 0\n" + read(0) + "    Push 0\n    FloatPlus\n" + constant(0) +
              "    FloatMinus\n    Assign 1\n    Pop\n"}) {
        const Outcome faulty = RunBothWays(Main(source + kRecord, locals));
        ASSERT_EQ(faulty.errors.size(), 1u) << source;
        EXPECT_NE(faulty.errors[0], "main関数の処理が終わりました"_sj) << source;
    }
}

TEST_F(FastPathTest, CompareAndJumpTakeTheSameBranches)
{
    const char* comparisons[] = {"IntLess",         "IntGreater",    "IntLessEqual",
                                 "IntGreaterEqual", "IntNotEqualTo", "IntEqualTo"};
    std::string body;
    int label = 0;
    for (const char* op : comparisons) {
        for (const char* jump : {"JumpIfZero", "JumpIfNotZero"}) {
            for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 2}, std::pair{3, 2}}) {
                const std::string taken = "t" + std::to_string(label++);
                const std::string done = "d" + std::to_string(label++);
                // Fused with a constant, with both operands pushed apart, and with the
                // left operand read from a local and the right a constant.
                for (const char form : {'c', 'v', 'l'}) {
                    const std::string t = taken + form;
                    const std::string d = done + form;
                    if (form == 'l') {
                        body += "    PushLocalPageNumber\n    Push 1\n    Push " + std::to_string(a) +
                                "\n    Assign 1\n    Pop\n    PushLocalPageNumber\n    Push 1\n    Ref 1\n";
                    } else {
                        body += "    Push " + std::to_string(a) + "\n";
                    }
                    body +=
                        form != 'v'
                            ? "    Push " + std::to_string(b) + "\n"
                            : "    PushLocalPageNumber\n    Push 0\n    Push " + std::to_string(b) +
                                  "\n    Assign 1\n    Pop\n    PushLocalPageNumber\n    Push 0\n    Ref 1\n";
                    body += "    " + std::string(op) + "\n    " + jump + " " + t + "\n    Push 0\n" +
                            kRecord + "    Jump " + d + "\n" + t + ":\n    Push 1\n" + kRecord + d + ":\n";
                }
            }
        }
    }
    const Outcome outcome = RunBothWays(Main(body));
    EXPECT_EQ(outcome.records.size(), 6u * 2 * 3 * 3);
}

TEST_F(FastPathTest, VariablesAndCompoundAssignmentsAgree)
{
    std::string body =
        "    PushGlobalPageNumber\n    Push 0\n    Push 40\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 0\n    Push 5\n    Assign 1\n" +
        std::string(kRecord) +
        "    PushLocalPageNumber\n    Push 0\n    VariableInc\n"
        "    PushLocalPageNumber\n    Push 1\n    VariableDec\n"
        "    PushGlobalPageNumber\n    Push 1\n    VariableInc\n"
        "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n" +
        kRecord + "    PushGlobalPageNumber\n    Push 1\n    Ref 1\n" + kRecord +
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n" + kRecord +
        "    PushLocalPageNumber\n    Push 1\n    Ref 1\n" + kRecord;
    for (const char* op : {"IntPlusAssign", "IntMinusAssign", "IntMultipliesAssign", "IntDividesAssign",
                           "IntModulusAssign", "IntBitAndAssign", "IntBitOrAssign", "IntBitXorAssign",
                           "IntLeftShiftAssign", "IntRightShiftAssign"}) {
        body += "    PushGlobalPageNumber\n    Push 0\n    Push 3\n    " + std::string(op) + "\n" + kRecord;
        body += "    PushLocalPageNumber\n    Push 0\n    Push 0\n    " + std::string(op) + "\n    Pop\n";
        body += "    PushLocalPageNumber\n    Push 0\n    Ref 1\n" + std::string(kRecord);
    }
    const Outcome outcome = RunBothWays(Main(body));
    ASSERT_GE(outcome.records.size(), 5u);
    EXPECT_EQ(std::vector<std::int32_t>(outcome.records.begin(), outcome.records.begin() + 5),
              (std::vector<std::int32_t>{5, 40, 1, 6, -1}));
}

TEST_F(FastPathTest, FaultsInsideFusedInstructionsAreReportedAlike)
{
    const std::vector<std::string> bodies = {
        // A local and a global index past the page, read and written.
        "    PushLocalPageNumber\n    Push 9\n    Ref 1\n" + std::string(kRecord),
        "    PushGlobalPageNumber\n    Push -1\n    Ref 1\n" + std::string(kRecord),
        "    PushLocalPageNumber\n    Push 2\n    VariableInc\n",
        "    PushLocalPageNumber\n    Push 5\n    Push 1\n    Assign 1\n    Pop\n",
        "    PushGlobalPageNumber\n    Push 7\n    Push 1\n    IntPlusAssign\n    Pop\n",
        // A local index past the page read for a return, with a constant operand, and compared.
        "    PushLocalPageNumber\n    Push 7\n    Ref 1\n    Return\n",
        "    PushLocalPageNumber\n    Push 2\n    Ref 1\n    Push 1\n    IntMinus\n" + std::string(kRecord),
        "    PushLocalPageNumber\n    Push -3\n    Ref 1\n    Push 2\n    IntLess\n    JumpIfZero after\n"
        "after:\n",
        // Pages that are not there.
        "    Push 9999\n    Push 0\n    Ref 1\n" + std::string(kRecord),
        "    Push -1\n    Push 0\n    Push 3\n    Assign 1\n    Pop\n",
        "    Push 424242\n    Push 0\n    VariableDec\n",
        // Short stacks in main's own frame.
        "    Pop\n",
        "    Push 1\n    IntPlus\n" + std::string(kRecord),
        "    Push 2\n    IntLess\n    JumpIfZero after\nafter:\n",
        "    JumpIfNotZero after\nafter:\n",
        "    Push 1\n    Assign 1\n",
        "    Push 1\n    Push 2\n    IntMinusAssign\n",
        // Jumps that leave the code.
        "    Jump 2147483647\n",
        "    Push 1\n    Push 2\n    IntLess\n    JumpIfNotZero 9999999\n",
        "    Push 0\n    JumpIfZero 123456789\n",
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Push 2\n    IntLess\n    JumpIfNotZero "
        "9999999\n",
        "    PushLocalPageNumber\n    Push 1\n    Ref 1\n    Push 0\n    IntNotEqualTo\n    JumpIfZero -8\n",
    };
    for (const std::string& body : bodies) {
        const Outcome outcome = RunBothWays(Main(body));
        EXPECT_FALSE(outcome.errors.empty()) << body;
    }
}

TEST_F(FastPathTest, CallsAndReturnsAgree)
{
    const std::string source = R"qasm(
.global int depth
.function int fib(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntLess
    JumpIfZero recurse
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
recurse:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc fib
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMinus
    CallFunc fib
    IntPlus
    Return
.end
.function int add3(int a, int b, int c)
    .local string scratch
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntPlus
    PushLocalPageNumber
    Push 2
    Ref 1
    IntPlus
    Return
.end
.function void bump(ref int x)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    VariableInc
    Return
.end
.function string echo(string s)
    PushLocalPageNumber
    Push 0
    Ref 1
    Duplicate 1
    PageInc
    Return
.end
.function int twiceDepth()
    PushGlobalPageNumber
    Push 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Return
.end
.function void main()
    .local int i
    Push 15
    CallFunc fib
    CallHll Test, Record, 0
    Push 1
    Push 2
    Push 3
    CallFunc add3
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    CallFunc bump
    PushLocalPageNumber
    Push 0
    CallFunc bump
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    NewString "round"
    CallFunc echo
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 0
    Push 21
    Assign 1
    Pop
    CallFunc twiceDepth
    CallHll Test, Record, 0
    Return
.end
)qasm";
    const Outcome outcome = RunBothWays(source);
    EXPECT_EQ(outcome.records, (std::vector<std::int32_t>{610, 6, 2, 42}));
    EXPECT_EQ(outcome.texts, std::vector<std::string>{"round"});
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
}

TEST_F(FastPathTest, StructMembersInsideMethodsAgree)
{
    // Thing@Grow is function 4: after the three engine callbacks and twice.
    const std::string source = R"qasm(
.function int twice(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Return
.end
.function void Thing@Grow(int by)
    PushStructPageNumber
    Push 0
    PushStructPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Assign 1
    Pop
    PushStructPageNumber
    Push 0
    Ref 1
    CallFunc twice
    CallHll Test, Record, 0
    PushStructPageNumber
    Push 0
    VariableInc
    PushStructPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushStructPageNumber
    Push 5
    Ref 1
    CallHll Test, Record, 0
    Return
.end
.function void main()
    CallHll Test, MakeObject, 0
    Push 4
    Push 4
    CallMethod 1
    Return
.end
)qasm";
    const Outcome outcome = RunBothWays(source);
    ASSERT_GE(outcome.records.size(), 2u);
    EXPECT_EQ(outcome.records[0], 8);
    EXPECT_EQ(outcome.records[1], 5);
    ASSERT_FALSE(outcome.errors.empty());
}

TEST_F(FastPathTest, MethodCallsAndReturnsAgree)
{
    // Thing@Get is function 3, Thing@Add 4, Thing@Twice 5.
    const std::string source = R"qasm(
.global int obj
.function int Thing@Get()
    PushStructPageNumber
    Push 0
    Ref 1
    Return
.end
.function void Thing@Add(int v)
    PushStructPageNumber
    Push 0
    PushStructPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Assign 1
    Pop
    Return
.end
.function void Thing@Twice(int v)
    PushStructPageNumber
    Push 4
    PushLocalPageNumber
    Push 0
    Ref 1
    CallMethod 1
    PushStructPageNumber
    Push 4
    PushLocalPageNumber
    Push 0
    Ref 1
    CallMethod 1
    PushStructPageNumber
    Push 3
    CallMethod 0
    CallHll Test, Record, 0
    Return
.end
.function void main()
    PushGlobalPageNumber
    Push 0
    CallHll Test, MakeObject, 0
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 5
    Push 5
    CallMethod 1
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 3
    CallMethod 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 4
    CallMethod 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 3
    CallMethod 0
    CallHll Test, Record, 0
    Push -1
    Push 3
    CallMethod 0
    CallHll Test, Record, 0
    Return
.end
)qasm";
    const Outcome outcome = RunBothWays(source);
    ASSERT_GE(outcome.records.size(), 3u);
    EXPECT_EQ(outcome.records[0], 10);
    EXPECT_EQ(outcome.records[1], 10);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_NE(outcome.errors[0].find("NULL"), std::string::npos);
}

TEST_F(FastPathTest, DepthLimitAndShortArgumentsAreReportedAlike)
{
    const std::string runaway = R"qasm(
.function int down(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    CallFunc down
    Return
.end
.function void main()
    Push 0
    CallFunc down
    CallHll Test, Record, 0
    Return
.end
)qasm";
    const Outcome deep = RunBothWays(runaway);
    ASSERT_FALSE(deep.errors.empty());
    EXPECT_NE(deep.errors[0].find("関数呼び出しの深さ制限に到達しました"_sj), std::string::npos);

    const std::string shortArguments = R"qasm(
.function int add2(int a, int b)
    Push 0
    Return
.end
.function void main()
    Push 1
    CallFunc add2
    CallHll Test, Record, 0
    Return
.end
)qasm";
    EXPECT_FALSE(RunBothWays(shortArguments).errors.empty());
}

TEST_F(FastPathTest, RecursionToTheDepthLimitAndBackAgrees)
{
    // down(n) answers n by recursing n deep; the fresh page number afterwards shows
    // that both loops gave every frame's page back alike. Each frame kind runs to
    // depths below, at and past the call stacks' limit.
    struct Frame {
        const char* what;
        const char* locals;
    };
    const Frame frames[] = {
        {"plain frame", ""},
        {"frame holding a string", "    .local string scratch\n"},
    };
    for (const Frame& frame : frames) {
        for (const int depth : {100, 252, 253, 254, 255, 300}) {
            const std::string source = std::string(R"qasm(
.function int down(int n)
)qasm") + frame.locals + R"qasm(
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    IntEqualTo
    JumpIfZero deeper
    Push 0
    Return
deeper:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc down
    Push 1
    IntPlus
    Return
.end
.function void main()
    Push )qasm" + std::to_string(depth) +
                                       R"qasm(
    CallFunc down
    CallHll Test, Record, 0
    NewString "fresh"
    CallHll Test, Record, 0
    Return
.end
)qasm";
            SCOPED_TRACE(std::string(frame.what) + " " + std::to_string(depth));
            const Outcome outcome = RunBothWays(source);
            ASSERT_FALSE(outcome.errors.empty());
            if (depth <= 200) {
                ASSERT_EQ(outcome.records.size(), 2u);
                EXPECT_EQ(outcome.records[0], depth);
            }
        }
    }

    // Methods recurse on one object: the object stack grows with the frames.
    for (const int depth : {100, 253, 254, 300}) {
        const std::string source = R"qasm(
.global int obj
.function int Thing@Down(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    IntEqualTo
    JumpIfZero deeper
    PushStructPageNumber
    Push 0
    Ref 1
    Return
deeper:
    PushStructPageNumber
    Push 0
    VariableInc
    PushStructPageNumber
    Push 3
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallMethod 1
    Return
.end
.function void main()
    PushGlobalPageNumber
    Push 0
    CallHll Test, MakeObject, 0
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 3
    Push )qasm" + std::to_string(depth) +
                                   R"qasm(
    CallMethod 1
    CallHll Test, Record, 0
    NewString "fresh"
    CallHll Test, Record, 0
    Return
.end
)qasm";
        SCOPED_TRACE("method " + std::to_string(depth));
        const Outcome outcome = RunBothWays(source);
        ASSERT_FALSE(outcome.errors.empty());
        if (depth <= 200) {
            ASSERT_EQ(outcome.records.size(), 2u);
            EXPECT_EQ(outcome.records[0], depth);
        }
    }
}

TEST_F(FastPathTest, MethodsOnAnObjectReleasedDuringTheCallAgree)
{
    // The object lives in obj with the one reference its maker gave it; during the call
    // that reference is dropped, so the call's own is the last and the return must
    // delete the object. Thing@Drop is function 3, Thing@Outer 4, Thing@Hand 5, drop 6.
    const std::string functions = R"qasm(
.global int obj
.function void Thing@Drop(int v)
    PushStructPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageDec
    PushStructPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
.function void Thing@Outer(int v)
    PushStructPageNumber
    Push 3
    PushLocalPageNumber
    Push 0
    Ref 1
    CallMethod 1
    PushStructPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
.function void Thing@Hand(int v)
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallFunc drop
    PushStructPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
.function void drop(int page)
    PushLocalPageNumber
    Push 0
    Ref 1
    PageDec
    Return
.end
)qasm";
    struct Case {
        const char* what;
        const char* call;
    };
    const Case cases[] = {
        {"the method drops it", "    Push 3\n    Push 7\n    CallMethod 1\n"},
        {"a method called on it inside drops it", "    Push 4\n    Push 8\n    CallMethod 1\n"},
        {"a function called inside drops it", "    Push 5\n    Push 9\n    CallMethod 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string main = std::string(R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 0
    CallHll Test, MakeObject, 0
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
)qasm") + c.call + R"qasm(
    NewString "fresh"
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm";
        const Outcome outcome = RunBothWays(functions + main);
        // The object is gone after the call: reading its member is reported, and stops the program.
        ASSERT_EQ(outcome.errors.size(), 1u);
        ASSERT_FALSE(outcome.records.empty());
        EXPECT_NE(
            outcome.errors[0].find("(Page = " + std::to_string(outcome.records.front()) + ", Index = 0)"),
            std::string::npos);
    }
}

// Local strings s (0) and t (1): "s = text;" as the compiler writes it.
std::string SetString(int local, const std::string& text)
{
    return "    PushLocalPageNumber\n    Push " + std::to_string(local) + "\n    NewString \"" + text +
           "\"\n    StringAssign\n    PageDec\n";
}

std::string CopyOf(int local)
{
    return "    PushLocalPageNumber\n    Push " + std::to_string(local) + "\n    Ref 1\n    PageCopy\n";
}

constexpr char kStringLocals[] = "    .local string s\n    .local string t\n    .local int a\n";

// Both strings start as pages of their own.
std::string StringMain(const std::string& body)
{
    return Main(
        "    PushLocalPageNumber\n    Push 0\n    NewString \"\"\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 1\n    NewString \"\"\n    Assign 1\n    Pop\n" +
            body,
        kStringLocals);
}

// The number a fresh page gets: the two loops must make and drop pages alike.
constexpr char kRecordFreshPage[] = "    NewString \"fresh\"\n    CallHll Test, Record, 0\n";

// A plain function's page takes its number only when something may look it up, and
// then the one it would have had at the call. Main calls three deep first, so that
// recycled function pages wait, and frees a string's number, so that the number is
// the next one handed out, and passes it to probe(k), which then uses
// its own page by that number, makes pages, leaves the fast path or calls on; the
// number a fresh page gets afterwards shows that both loops left the table alike.
TEST_F(FastPathTest, FramesUseTheirPageNumberAsTheGeneralCallGivesIt)
{
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"its own number", "    PushLocalPageNumber\n    Return\n"},
        {"a store through its own number",
         "    PushLocalPageNumber\n    Push 1\n    Push 7\n    Assign 1\n    Pop\n"
         "    PushLocalPageNumber\n    Push 1\n    Ref 1\n    Return\n"},
        {"a read by the number it was given",
         "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Push 0\n    Ref 1\n    Return\n"},
        {"a read past its slots by the number it was given",
         "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Push 5\n    Ref 1\n    Return\n"},
        {"a string made inside", "    NewString \"inner\"\n    Return\n"},
        {"a library call making a page", "    CallHll Test, MakeObject, 0\n    Return\n"},
        {"an instruction of the general loop", "    Push 3\n    Duplicate 1\n    IntPlus\n    Return\n"},
        {"a call on", "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    CallFunc inner\n    Return\n"},
        {"a call on, then its own number",
         "    Push 0\n    CallFunc inner\n    Pop\n    PushLocalPageNumber\n    Return\n"},
        {"its own page released", "    PushLocalPageNumber\n    PageDec\n    Push 1\n    Return\n"},
        // Frames three deep: the innermost's number, the innermost making a page (each
        // frame then reads its own argument again), and the middle one making a page
        // after the innermost returned.
        {"two calls on", "    Push 0\n    CallFunc outer\n    Return\n"},
        {"two calls on, the last making a page",
         "    Push 100\n    CallFunc middle\n    PushLocalPageNumber\n    Push 0\n    Ref 1\n    IntPlus\n"
         "    Return\n"},
        {"two calls on, then a page made between",
         "    Push 0\n    CallFunc between\n    Pop\n    PushLocalPageNumber\n    Return\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(R"qasm(
.function int inner(int x)
    PushLocalPageNumber
    Return
.end
.function int outer(int x)
    Push 0
    CallFunc inner
    Return
.end
.function int warm(int x)
    Push 0
    CallFunc outer
    Return
.end
.function int maker(int x)
    NewString "deep"
    Return
.end
.function int middle(int x)
    Push 0
    CallFunc maker
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Return
.end
.function int between(int x)
    Push 0
    CallFunc inner
    CallHll Test, Record, 0
    NewString "between"
    Return
.end
.function int probe(int k)
    .local int spare
)qasm") + c.body + R"qasm(.end
.function void main()
    Push 0
    CallFunc warm
    Pop
    NewString "probe"
    Duplicate 1
    PageDec
    Duplicate 1
    CallHll Test, Record, 0
    CallFunc probe
    CallHll Test, Record, 0
)qasm" + kRecordFreshPage + "    Return\n.end\n";
        const Outcome outcome = RunBothWays(source);
        ASSERT_FALSE(outcome.records.empty());
        if (std::string(c.name) == "its own number") {
            // The frame's page takes the number its caller freed.
            EXPECT_EQ(outcome.records, (std::vector<std::int32_t>{outcome.records[0], outcome.records[0],
                                                                  outcome.records[0]}));
        }
    }
}

// A return goes back to its caller's page without the table while no function page
// went since the caller's frame was made; victim(x) adds x to a local that starts at 0
// each call, calls something, and reads the local again. A callee that takes or
// gives back pages, or that releases its caller's page (alone, or then letting
// another call take the page and its number), must leave the caller exactly as the
// general return does.
TEST_F(FastPathTest, ReturnsFindTheirCallersPageAsTheGeneralReturnDoes)
{
    struct Case {
        const char* name;
        const char* call;
        bool dropsCaller;
    };
    const Case cases[] = {
        {"a plain call", "    Push 3\n    CallFunc inner\n", false},
        {"a call making a page", "    Push 3\n    CallFunc maker\n", false},
        {"a call making a page, then a plain one", "    Push 3\n    CallFunc chain\n", false},
        {"another function at the same depth", "    Push 3\n    CallFunc other\n", false},
        {"a call releasing the caller's page", "    PushLocalPageNumber\n    CallFunc drop\n", true},
        {"a call releasing the caller's page, then calling on",
         "    PushLocalPageNumber\n    CallFunc dropAndCall\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(R"qasm(
.function int inner(int x)
    .local int spare
    PushLocalPageNumber
    Push 1
    Push 77
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
.function int other(int x)
    .local int spare
    PushLocalPageNumber
    Push 1
    Push 5
    IntPlusAssign
    Pop
    PushLocalPageNumber
    Push 1
    Ref 1
    Return
.end
.function int maker(int x)
    NewString "made"
    PageDec
    Push 1
    Return
.end
.function int chain(int x)
    Push 0
    CallFunc maker
    CallFunc inner
    Return
.end
.function int drop(int p)
    PushLocalPageNumber
    Push 0
    Ref 1
    PageDec
    Push 0
    Return
.end
.function int dropAndCall(int p)
    PushLocalPageNumber
    Push 0
    Ref 1
    PageDec
    Push 4
    CallFunc inner
    Return
.end
.function int victim(int x)
    .local int keep
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlusAssign
    Pop
)qasm") + c.call + R"qasm(    Pop
    PushLocalPageNumber
    Push 1
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 1
    Ref 1
    Return
.end
.function void main()
    Push 9
    CallFunc victim
    CallHll Test, Record, 0
    Push 2
    CallFunc other
    Pop
    Push 11
    CallFunc victim
    CallHll Test, Record, 0
)qasm" + kRecordFreshPage + "    Return\n.end\n";
        const Outcome outcome = RunBothWays(source);
        if (c.dropsCaller) {
            // The caller's next read of its own page is the fault both loops report.
            EXPECT_TRUE(outcome.records.empty());
            EXPECT_EQ(outcome.errors.size(), 1u);
        } else {
            ASSERT_EQ(outcome.records.size(), 5u);
            EXPECT_EQ(std::vector<std::int32_t>(outcome.records.begin(), outcome.records.begin() + 4),
                      (std::vector<std::int32_t>{9, 9, 11, 11}));
        }
    }
}

// The fast call stores a few argument words without a loop: each count of words from
// none to past that, with a local after the arguments, must land every word in its
// own slot. weigh(a0..ak) answers sum(ai * 10^i) + 7 from its local.
TEST_F(FastPathTest, CallsOfEachArgumentCountStoreEveryWord)
{
    for (int count = 0; count <= 6; ++count) {
        SCOPED_TRACE(count);
        std::string parameters;
        std::string body = "    .local int spare\n    PushLocalPageNumber\n    Push " +
                           std::to_string(count) +
                           "\n    Push 7\n    Assign 1\n    Pop\n    PushLocalPageNumber\n    Push " +
                           std::to_string(count) + "\n    Ref 1\n";
        std::string pushes;
        int expected = 7;
        int weight = 1;
        for (int i = 0; i < count; ++i) {
            parameters += (i == 0 ? "" : ", ") + std::string("int a") + std::to_string(i);
            body += "    PushLocalPageNumber\n    Push " + std::to_string(i) + "\n    Ref 1\n    Push " +
                    std::to_string(weight) + "\n    IntMultiplies\n    IntPlus\n";
            pushes += "    Push " + std::to_string(i + 1) + "\n";
            expected += (i + 1) * weight;
            weight *= 10;
        }
        const std::string source = ".function int weigh(" + parameters + ")\n" + body + "    Return\n.end\n" +
                                   ".function void main()\n" + pushes + "    CallFunc weigh\n" + kRecord +
                                   pushes + "    CallFunc weigh\n" + kRecord + "    Return\n.end\n";
        const Outcome outcome = RunBothWays(source);
        EXPECT_EQ(outcome.records, (std::vector<std::int32_t>{expected, expected}));
    }
}

TEST_F(FastPathTest, StringComparisonsAgree)
{
    const char* relations[] = {"StringLess",         "StringGreater",    "StringLessEqual",
                               "StringGreaterEqual", "StringNotEqualTo", "StringEqualTo"};
    const std::pair<const char*, const char*> pairs[] = {
        {"", ""}, {"a", ""}, {"ab", "a"}, {"a", "b"}, {"b", "b"}};
    // The first comparisons run on a heap with no recycled string pages yet.
    std::string body = CopyOf(0) + "    NewString \"x\"\n    StringLess\n" + kRecord + kRecordFreshPage;
    int label = 0;
    for (const auto& [left, right] : pairs) {
        body += SetString(0, left) + SetString(1, right);
        for (const char* relation : relations) {
            const std::string r = std::string("    ") + relation + "\n";
            // Both operands copies, and a copy against one of the program's texts.
            body += CopyOf(0) + CopyOf(1) + r + kRecord;
            body += CopyOf(0) + "    NewString \"" + right + "\"\n" + r + kRecord;
            for (const char* jump : {"JumpIfZero", "JumpIfNotZero"}) {
                for (bool text : {false, true}) {
                    const std::string taken = "taken" + std::to_string(label);
                    const std::string done = "done" + std::to_string(label++);
                    body += CopyOf(0) +
                            (text ? "    NewString \"" + std::string(right) + "\"\n" : CopyOf(1)) + r +
                            "    " + jump + " " + taken + "\n    Push 0\n" + kRecord + "    Jump " + done +
                            "\n" + taken + ":\n    Push 1\n" + kRecord + done + ":\n";
                }
            }
        }
        body += kRecordFreshPage;
    }
    // The same page on both sides, with a reference for each side.
    body +=
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    PageInc\n"
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    PageInc\n"
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    PushLocalPageNumber\n    Push 0\n    Ref 1\n"
        "    StringEqualTo\n" +
        std::string(kRecord) + kRecordFreshPage;
    const Outcome outcome = RunBothWays(StringMain(body));
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
    ASSERT_GE(outcome.records.size(), 4u);
    // "" < "x", then "" against "" by Less: false, by Greater: false.
    EXPECT_EQ(outcome.records[0], 1);
    EXPECT_EQ(outcome.records[2], 0);
}

TEST_F(FastPathTest, StringStatementsAndFormatsAgree)
{
    const std::string recordS = CopyOf(0) + "    CallHll Test, RecordText, 0\n";
    std::string body = SetString(0, "ab") + SetString(1, "cd") + recordS;
    // s += t; three times, then s = t; and s = s;
    for (int i = 0; i < 3; ++i) {
        body += "    PushLocalPageNumber\n    Push 0\n" + CopyOf(1) + "    StringPlusAssign\n    PageDec\n";
    }
    body += recordS + "    PushLocalPageNumber\n    Push 0\n" + CopyOf(1) +
            "    StringAssign\n    PageDec\n" + recordS + "    PushLocalPageNumber\n    Push 0\n" +
            CopyOf(0) + "    StringAssign\n    PageDec\n" + recordS + kRecordFreshPage;
    // s += s; with the variable's own page as the operand, which must be copied first.
    body +=
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    PageInc\n"
        "    PushLocalPageNumber\n    Push 0\n    PushLocalPageNumber\n    Push 0\n    Ref 1\n"
        "    StringPlusAssign\n    PageDec\n" +
        recordS + kRecordFreshPage;
    // s += t; as an expression whose value is used.
    body += "    PushLocalPageNumber\n    Push 0\n" + CopyOf(1) + "    StringPlusAssign\n" +
            "    CallHll Test, RecordText, 0\n" + kRecordFreshPage;
    // Formats of ints and floats (bit patterns), each result recorded and dropped.
    const std::pair<const char*, std::int32_t> ints[] = {{"%05d", 42}, {"a%db%dc", -7}, {"%x", 255},
                                                         {"%c", 65},   {"%D", 12},      {"100%%", 1},
                                                         {"%b", 0},    {"%s", 3}};
    for (const auto& [format, value] : ints) {
        body += "    NewString \"" + std::string(format) + "\"\n    Push " + std::to_string(value) +
                "\n    StringModulus 2\n    CallHll Test, RecordText, 0\n";
    }
    const std::pair<const char*, std::int32_t> floats[] = {
        {"%.2f", 0x3FC00000}, {"%F", 0x40490FDB}, {"%d", 0}};
    for (const auto& [format, bits] : floats) {
        body += "    NewString \"" + std::string(format) + "\"\n    Push " + std::to_string(bits) +
                "\n    StringModulus 3\n    CallHll Test, RecordText, 0\n";
    }
    // A format held by a variable too, so its page is not the formatting's to take.
    body += SetString(1, "%03d") + "    PushLocalPageNumber\n    Push 1\n    Ref 1\n    PageInc\n" +
            "    PushLocalPageNumber\n    Push 1\n    Ref 1\n    Push 7\n"
            "    StringModulus 2\n    CallHll Test, RecordText, 0\n" +
            CopyOf(1) + "    CallHll Test, RecordText, 0\n" + kRecordFreshPage;
    const Outcome outcome = RunBothWays(StringMain(body));
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
    ASSERT_GE(outcome.texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(outcome.texts.begin(), outcome.texts.begin() + 5),
              (std::vector<std::string>{"ab", "abcdcdcd", "cd", "cd", "cdcd"}));
    ASSERT_GE(outcome.texts.size(), 2u);
    EXPECT_EQ(outcome.texts[outcome.texts.size() - 2], "007");
    EXPECT_EQ(outcome.texts.back(), "%03d");
}

TEST_F(FastPathTest, StringFaultsAreReportedAlike)
{
    const std::vector<std::string> bodies = {
        // Operands that are no string pages, compared, copied, appended and formatted.
        "    Push -1\n    NewString \"a\"\n    StringLess\n" + std::string(kRecord),
        "    Push 0\n    PageCopy\n    NewString \"a\"\n    StringEqualTo\n    JumpIfZero after\nafter:\n",
        "    NewString \"a\"\n    Push 424242\n    StringGreater\n    JumpIfNotZero after\nafter:\n",
        "    PushLocalPageNumber\n    Push 2\n    NewString \"a\"\n    StringPlusAssign\n    PageDec\n",
        "    PushLocalPageNumber\n    Push 0\n    Push 424242\n    StringPlusAssign\n    PageDec\n",
        "    PushLocalPageNumber\n    Push 9\n    NewString \"a\"\n    StringAssign\n    PageDec\n",
        "    PushLocalPageNumber\n    Push 0\n    Push -1\n    StringAssign\n    PageDec\n",
        "    Push 424242\n    Push 1\n    StringModulus 2\n" + std::string(kRecord),
        "    NewString \"%d\"\n    Push 1\n    StringModulus 9\n" + std::string(kRecord),
        // The same page compared with itself on one reference, and released twice.
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Duplicate 1\n    StringEqualTo\n" +
            std::string(kRecord),
        "    NewString \"a\"\n    Duplicate 1\n    PageDec\n    PageDec\n",
        // Short stacks.
        "    PageDec\n",
        "    NewString \"a\"\n    StringLess\n" + std::string(kRecord),
        "    NewString \"a\"\n    StringAssign\n    PageDec\n",
    };
    for (const std::string& body : bodies) {
        const Outcome outcome = RunBothWays(StringMain(body));
        ASSERT_FALSE(outcome.errors.empty()) << body;
        EXPECT_NE(outcome.errors[0], "main関数の処理が終わりました"_sj) << body;
    }
}

TEST_F(FastPathTest, MixedStringProgramsAgree)
{
    // Programs of string statements in a fixed pseudo-random order, some of them
    // faulty, so that pages are made, shared, recycled and renumbered in many orders.
    const std::vector<std::string> pieces = {
        SetString(0, "ab"),
        SetString(1, "b"),
        "    PushLocalPageNumber\n    Push 0\n" + CopyOf(1) + "    StringPlusAssign\n    PageDec\n",
        "    PushLocalPageNumber\n    Push 1\n    NewString \"%d\"\n    StringPlusAssign\n    PageDec\n",
        "    PushLocalPageNumber\n    Push 0\n" + CopyOf(1) + "    StringAssign\n    PageDec\n",
        CopyOf(0) + "    NewString \"ab\"\n    StringLess\n" + kRecord,
        CopyOf(0) + CopyOf(1) + "    StringEqualTo\n" + kRecord,
        CopyOf(1) + "    Push 3\n    StringModulus 2\n    CallHll Test, RecordText, 0\n",
        "    NewString \"%x\"\n    Push 3\n    StringModulus 2\n    PageDec\n",
        CopyOf(0) + "    PageInc\n",
        CopyOf(0) + "    PageDec\n",
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Duplicate 1\n    StringNotEqualTo\n" +
            std::string(kRecord),
        kRecordFreshPage,
        CopyOf(0) + "    CallHll Test, RecordText, 0\n",
    };
    std::uint32_t state = 12345;
    for (int program = 0; program < 40; ++program) {
        std::string body;
        for (int i = 0; i < 30; ++i) {
            state = state * 1103515245u + 12345u;
            body += pieces[(state >> 16) % pieces.size()];
        }
        RunBothWays(StringMain(body + CopyOf(0) + "    CallHll Test, RecordText, 0\n"));
    }
}

// Texts of the program assigned, appended and formatted into string variables, and a
// local's copy compared with one, as single steps: the first of them on a heap with no
// recycled string page yet (so the general loop makes the pages), the rest after, into
// locals and a global, each followed by the number a fresh page gets.
TEST_F(FastPathTest, TextStatementsIntoVariablesAgree)
{
    const auto into = [](const std::string& target) {
        return target[0] == 'g' ? "    PushGlobalPageNumber\n    Push " + target.substr(1) + "\n"
                                : "    PushLocalPageNumber\n    Push " + target + "\n";
    };
    const auto assign = [&into](const std::string& target, const std::string& text) {
        return into(target) + "    NewString \"" + text + "\"\n    StringAssign\n    PageDec\n";
    };
    const auto append = [&into](const std::string& target, const std::string& text) {
        return into(target) + "    NewString \"" + text + "\"\n    StringPlusAssign\n    PageDec\n";
    };
    // target = format % local;
    const auto format = [&into](const std::string& target, const std::string& text, int local, int type) {
        return into(target) + "    NewString \"" + text + "\"\n    PushLocalPageNumber\n    Push " +
               std::to_string(local) + "\n    Ref 1\n    StringModulus " + std::to_string(type) +
               "\n    StringAssign\n    PageDec\n";
    };
    const std::string recordS = CopyOf(0) + "    CallHll Test, RecordText, 0\n";
    const std::string recordG =
        "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n    PageCopy\n"
        "    CallHll Test, RecordText, 0\n";
    const std::string setNumbers =
        "    PushLocalPageNumber\n    Push 2\n    Push -42\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 3\n    Push 1069547520\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 4\n    Push 424242\n    Assign 1\n    Pop\n";
    std::string body = assign("0", "first") + recordS + kRecordFreshPage + setNumbers;
    int label = 0;
    for (const std::string& target : {std::string("0"), std::string("g0")}) {
        const std::string record = target == "0" ? recordS : recordG;
        body += assign(target, "") + append(target, "ab") + append(target, "") + append(target, "cd") +
                record + kRecordFreshPage;
        body += format(target, "%05d", 2, 2) + record + format(target, "[%x]", 2, 48) + record +
                format(target, "%.2f", 3, 3) + record + format(target, "%d%%", 2, 2) + record +
                kRecordFreshPage;
        body += assign(target, "xy") + record;
    }
    // The global's page held by a local too: the text goes into the page they share.
    body +=
        "    PushLocalPageNumber\n    Push 1\n    PushGlobalPageNumber\n    Push 0\n    Ref 1\n    Assign 1\n"
        "    Pop\n    PushGlobalPageNumber\n    Push 0\n    Ref 1\n    PageInc\n" +
        append("g0", "!") + CopyOf(1) + "    CallHll Test, RecordText, 0\n" + kRecordFreshPage;
    for (const char* text : {"", "ab", "ab!", "b"}) {
        for (const char* relation : {"StringLess", "StringEqualTo", "StringGreaterEqual"}) {
            const std::string compare = CopyOf(1) + "    NewString \"" + text + "\"\n    " + relation + "\n";
            body += compare + kRecord;
            for (const char* jump : {"JumpIfZero", "JumpIfNotZero"}) {
                const std::string taken = "taken" + std::to_string(label);
                const std::string done = "done" + std::to_string(label++);
                body += compare + "    " + jump + " " + taken + "\n    Push 0\n" + kRecord + "    Jump " +
                        done + "\n" + taken + ":\n    Push 1\n" + kRecord + done + ":\n";
            }
        }
    }
    body += kRecordFreshPage;
    const std::string locals =
        "    .local string s\n    .local string t\n    .local int n\n    .local float f\n    .local int k\n";
    const std::string globals = ".global string gs\n";
    const std::string start =
        "    PushGlobalPageNumber\n    Push 0\n    NewString \"\"\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 0\n    NewString \"\"\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 1\n    NewString \"\"\n    Assign 1\n    Pop\n";
    const auto program = [&](const std::string& code) {
        return globals + ".function void main()\n" + locals + start + code + "    Return\n.end\n";
    };
    const Outcome outcome = RunBothWays(program(body));
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
    ASSERT_GE(outcome.texts.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(outcome.texts.begin(), outcome.texts.begin() + 7),
              (std::vector<std::string>{"first", "abcd", "-0042", "[ffffffd6]", "1.50", "-42%%", "xy"}));
    EXPECT_EQ(outcome.texts.back(), "xy!");

    // Faults: a variable past the locals or the globals, one that holds no string page,
    // a format of a type the modulus does not take, and short stacks.
    for (const std::string& code :
         {assign("9", "a"), append("9", "a"), format("9", "%d", 2, 2), assign("g5", "a"),
          format("g5", "%d", 2, 2), assign("4", "a"), append("4", "a"), format("4", "%d", 2, 2),
          format("0", "%d", 9, 2), format("0", "%d", 2, 9),
          CopyOf(4) + "    NewString \"a\"\n    StringLess\n" + kRecord,
          CopyOf(9) + "    NewString \"a\"\n    StringLess\n    JumpIfZero after\nafter:\n",
          std::string("    Push 0\n    NewString \"a\"\n    StringAssign\n    PageDec\n"),
          std::string("    Push 0\n    NewString \"a\"\n    StringPlusAssign\n    PageDec\n"),
          std::string("    Push 0\n    NewString \"%d\"\n    PushLocalPageNumber\n    Push 2\n    Ref 1\n    "
                      "StringModulus 2\n"
                      "    StringAssign\n    PageDec\n")}) {
        const Outcome faulty = RunBothWays(program(setNumbers + code + kRecord));
        ASSERT_FALSE(faulty.errors.empty()) << code;
        EXPECT_NE(faulty.errors[0], "main関数の処理が終わりました"_sj) << code;
    }
}

// Test.Texts(ref s, text) with a text argument's words, then records its answer.
std::string CallTexts(const std::string& text)
{
    return "    PushLocalPageNumber\n    Push 0\n    Ref 1\n" + text + "    CallHll Test, Texts, 0\n" +
           kRecord;
}

TEST_F(FastPathTest, LibraryCallsWithStringArgumentsAgree)
{
    // The library sees s by reference (its count raised for the call) and a text by
    // value: a fresh page, which the call lets go of and the table recycles; t's own
    // page with a reference for the call (twice, so the second call shows the first
    // let go of it); a copy of t; no page; a number that names no page. Each call
    // appends the text to s.
    const std::string tShared =
        "    PushLocalPageNumber\n    Push 1\n    Ref 1\n    PageInc\n    PushLocalPageNumber\n    Push 1\n  "
        "  Ref 1\n";
    const std::string body = SetString(0, "ab") + SetString(1, "cd") + CallTexts("    NewString \"xyz\"\n") +
                             kRecordFreshPage + CallTexts(tShared) + CallTexts(tShared) +
                             CallTexts(CopyOf(1)) + kRecordFreshPage + CallTexts("    Push -1\n") +
                             CallTexts("    Push 424242\n") + CopyOf(0) + "    CallHll Test, RecordText, 0\n";
    const Outcome outcome = RunBothWays(StringMain(body));
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
    ASSERT_EQ(outcome.records.size(), 26u);
    // The pages while the first call runs: the program's, s, t and the text. Each
    // recorded fresh page stays (the library keeps only its number), so a call that let
    // go of its text shows as many pages as the first one while t is passed, and one
    // more after the second fresh page; the numbers themselves the two runs compare.
    const std::int32_t pages = outcome.records[2];
    const std::vector<std::int32_t> expected = {
        2, 1, pages,     3, outcome.records[4],   // a fresh text
        2, 2, pages,     2,                       // t's page, held by t and the call
        2, 2, pages,     2,                       // again: the first call let go of it
        2, 1, pages + 1, 2, outcome.records[17],  // a copy of t, gone after the call
        2, 0, pages + 1, 0,                       // no page
        2, 0, pages + 1, 0,                       // no such page
    };
    EXPECT_EQ(outcome.records, expected);
    EXPECT_EQ(outcome.texts,
              (std::vector<std::string>{"ab", "xyz", "abxyz", "cd", "abxyzcd", "cd", "abxyzcdcd", "cd",
                                        "abxyzcdcdcd", "", "abxyzcdcdcd", "", "abxyzcdcdcd"}));
}

// Writes instructions as the compiler lays them out: a 16-bit opcode, 32-bit operands.
std::vector<std::uint8_t> Code(
    std::initializer_list<std::pair<ryn3vm::Opcode, std::vector<std::int32_t>>> code)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& [opcode, operands] : code) {
        const auto number = static_cast<unsigned>(opcode);
        bytes.push_back(static_cast<std::uint8_t>(number));
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
        for (std::int32_t operand : operands) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(operand) >> shift));
            }
        }
    }
    return bytes;
}

TEST(FastCode, RunsOfInstructionsFuseOnlyWhenWhole)
{
    using ryn3vm::Opcode;
    namespace op = ryn3vm::fastop;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        std::uint8_t first;
    };
    const std::vector<Case> cases = {
        {"local read", Code({{Opcode::PushLocalPageNumber, {}}, {Opcode::Push, {3}}, {Opcode::Ref, {1}}}),
         op::kLocalLoad},
        {"two-word read stays general",
         Code({{Opcode::PushLocalPageNumber, {}}, {Opcode::Push, {3}}, {Opcode::Ref, {2}}}),
         op::kLocalAddress},
        {"global address", Code({{Opcode::PushGlobalPageNumber, {}}, {Opcode::Push, {3}}, {Opcode::Pop, {}}}),
         op::kGlobalAddress},
        {"increment",
         Code({{Opcode::PushLocalPageNumber, {}}, {Opcode::Push, {0}}, {Opcode::VariableInc, {}}}),
         op::kLocalInc},
        {"loop test", Code({{Opcode::Push, {10}}, {Opcode::IntLess, {}}, {Opcode::JumpIfNotZero, {0}}}),
         op::kPushIntLessJumpIfNotZero},
        {"constant operand", Code({{Opcode::Push, {3}}, {Opcode::IntMultiplies, {}}}),
         op::kPushIntMultiplies},
        {"compare and jump", Code({{Opcode::IntEqualTo, {}}, {Opcode::JumpIfZero, {0}}}),
         op::kIntEqualToJumpIfZero},
        {"assignment statement", Code({{Opcode::Assign, {1}}, {Opcode::Pop, {}}}), op::kAssign1Pop},
        {"compound statement", Code({{Opcode::IntBitXorAssign, {}}, {Opcode::Pop, {}}}),
         op::kIntBitXorAssignPop},
        {"float constant operand", Code({{Opcode::Push, {0x3F000000}}, {Opcode::FloatMultiplies, {}}}),
         op::kPushFloatMultiplies},
        {"float local operand",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::Ref, {1}},
               {Opcode::FloatPlus, {}}}),
         op::kLocalFloatPlus},
        {"float global operand",
         Code({{Opcode::PushGlobalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::Ref, {1}},
               {Opcode::FloatPlus, {}}}),
         op::kGlobalLoad},
        {"float compare", Code({{Opcode::FloatLess, {}}, {Opcode::JumpIfZero, {0}}}), op::kFloatLess},
        {"float conversion", Code({{Opcode::IntToFloat, {}}}), op::kIntToFloat},
        {"float compound assignment stays general", Code({{Opcode::F_PLUSA, {}}}), op::kSlow},
        {"wide assignment stays general", Code({{Opcode::Assign, {2}}}), op::kSlow},
        {"string work stays general", Code({{Opcode::StringPlus, {}}}), op::kSlow},
        {"string statement", Code({{Opcode::StringPlusAssign, {}}, {Opcode::PageDec, {}}}),
         op::kStringPlusAssignPageDec},
        {"string expression stays general", Code({{Opcode::StringPlusAssign, {}}, {Opcode::Pop, {}}}),
         op::kSlow},
        {"string assignment", Code({{Opcode::StringAssign, {}}, {Opcode::PageDec, {}}}),
         op::kStringAssignPageDec},
        {"string compare and jump", Code({{Opcode::StringGreaterEqual, {}}, {Opcode::JumpIfNotZero, {0}}}),
         op::kStringCompareJumpIfNotZero},
        {"copy compared with a text",
         Code({{Opcode::PageCopy, {}}, {Opcode::NewString, {0}}, {Opcode::StringNotEqualTo, {}}}),
         op::kCopyTextCompare},
        {"copy compared with a text and a jump",
         Code({{Opcode::PageCopy, {}},
               {Opcode::NewString, {0}},
               {Opcode::StringLess, {}},
               {Opcode::JumpIfZero, {0}}}),
         op::kCopyTextCompareJumpIfZero},
        {"copy compared with anything else", Code({{Opcode::PageCopy, {}}, {Opcode::NewString, {0}}}),
         op::kPageCopy},
        {"return of a local",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::Return, {}}}),
         op::kLocalLoadReturn},
        {"return of a member",
         Code({{Opcode::PushStructPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Return, {}}}),
         op::kStructLoadReturn},
        {"local with a constant operand",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {1}},
               {Opcode::IntMinus, {}}}),
         op::kLocalPushIntMinus},
        {"local compared with a constant",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {2}},
               {Opcode::IntGreaterEqual, {}}}),
         op::kLocalPushIntGreaterEqual},
        {"local compared with a constant and a jump",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {2}},
               {Opcode::IntLess, {}},
               {Opcode::JumpIfNotZero, {0}}}),
         op::kLocalPushIntLessJumpIfNotZero},
        {"local with a float constant",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatMinus, {}}}),
         op::kLocalPushFloatMinus},
        {"float statement in place",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatMultiplies, {}},
               {Opcode::Assign, {1}},
               {Opcode::Pop, {}}}),
         op::kLocalAssignFloatMultiplies},
        {"float statement on another local",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatPlus, {}},
               {Opcode::Assign, {1}},
               {Opcode::Pop, {}}}),
         op::kLocalAssignFloatPlus},
        {"float expression assigned and kept begins as one step",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatPlus, {}},
               {Opcode::Assign, {1}}}),
         op::kLocalAddressLocalPushFloatPlus},
        {"float statement of two operators begins as one step",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatDivides, {}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatPlus, {}}}),
         op::kLocalAddressLocalPushFloatDivides},
        {"float statement ended by a local operand",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::FloatMinus, {}},
               {Opcode::Assign, {1}},
               {Opcode::Pop, {}}}),
         op::kLocalFloatMinusStore},
        {"float statement ended by a constant operand",
         Code({{Opcode::Push, {0x3F000000}},
               {Opcode::FloatMultiplies, {}},
               {Opcode::Assign, {1}},
               {Opcode::Pop, {}}}),
         op::kPushFloatMultipliesStore},
        {"float result assigned and kept stays an operator",
         Code({{Opcode::Push, {0x3F000000}}, {Opcode::FloatMultiplies, {}}, {Opcode::Assign, {1}}}),
         op::kPushFloatMultiplies},
        {"float comparison assigned stays an operator",
         Code({{Opcode::Push, {0x3F000000}},
               {Opcode::FloatLess, {}},
               {Opcode::Assign, {1}},
               {Opcode::Pop, {}}}),
         op::kPushFloatLess},
        {"int result assigned stays an operator",
         Code({{Opcode::Push, {3}}, {Opcode::IntPlus, {}}, {Opcode::Assign, {1}}, {Opcode::Pop, {}}}),
         op::kPushIntPlus},
        {"text assigned", Code({{Opcode::NewString, {0}}, {Opcode::StringAssign, {}}, {Opcode::PageDec, {}}}),
         op::kTextAssignPageDec},
        {"text appended",
         Code({{Opcode::NewString, {0}}, {Opcode::StringPlusAssign, {}}, {Opcode::PageDec, {}}}),
         op::kTextPlusAssignPageDec},
        {"text appended and kept stays a text",
         Code({{Opcode::NewString, {0}}, {Opcode::StringPlusAssign, {}}, {Opcode::Pop, {}}}), op::kNewString},
        {"local formatted into a variable",
         Code({{Opcode::NewString, {0}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::StringModulus, {2}},
               {Opcode::StringAssign, {}},
               {Opcode::PageDec, {}}}),
         op::kTextModulusLocalAssignPageDec},
        {"local formatted and kept stays a text",
         Code({{Opcode::NewString, {0}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::StringModulus, {2}},
               {Opcode::PageDec, {}}}),
         op::kNewString},
        {"global formatted stays a text",
         Code({{Opcode::NewString, {0}},
               {Opcode::PushGlobalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::StringModulus, {2}},
               {Opcode::StringAssign, {}},
               {Opcode::PageDec, {}}}),
         op::kNewString},
        {"local's copy compared with a text",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::PageCopy, {}},
               {Opcode::NewString, {0}},
               {Opcode::StringGreater, {}}}),
         op::kLocalCopyTextCompare},
        {"local's copy compared with a text and a jump",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::PageCopy, {}},
               {Opcode::NewString, {0}},
               {Opcode::StringEqualTo, {}},
               {Opcode::JumpIfNotZero, {0}}}),
         op::kLocalCopyTextCompareJumpIfNotZero},
        {"global's copy compared with a text stays a read",
         Code({{Opcode::PushGlobalPageNumber, {}},
               {Opcode::Push, {1}},
               {Opcode::Ref, {1}},
               {Opcode::PageCopy, {}},
               {Opcode::NewString, {0}},
               {Opcode::StringEqualTo, {}}}),
         op::kGlobalLoad},
        {"comparison in place stays an address",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {2}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {0x3F000000}},
               {Opcode::FloatLess, {}},
               {Opcode::Assign, {1}},
               {Opcode::Pop, {}}}),
         op::kLocalAddress},
        {"global with a constant stays a read",
         Code({{Opcode::PushGlobalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {1}},
               {Opcode::IntMinus, {}}}),
         op::kGlobalLoad},
        {"local and a constant pushed for a call stay a read",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::Push, {1}},
               {Opcode::CallFunc, {0}}}),
         op::kLocalLoad},
    };
    for (const Case& c : cases) {
        ryn3vm::CFastCode table;
        table.Build(c.code.data(), static_cast<std::uint32_t>(c.code.size()));
        EXPECT_EQ(table.At(0), c.first) << c.what;
        EXPECT_EQ(table.At(static_cast<std::uint32_t>(c.code.size())), op::kSlow) << c.what;
    }

    // A run cut short by the end of the code: the push alone fits, the fused forms do not.
    std::vector<std::uint8_t> cut =
        Code({{Opcode::Push, {10}}, {Opcode::IntLess, {}}, {Opcode::JumpIfNotZero, {0}}});
    cut.resize(cut.size() - 1);
    ryn3vm::CFastCode table;
    table.Build(cut.data(), static_cast<std::uint32_t>(cut.size()));
    EXPECT_EQ(table.At(0), op::kPushIntLess);
    EXPECT_EQ(table.At(8), op::kSlow);
    // The same for a local compared with a constant: the comparison fuses, the jump does not.
    cut = Code({{Opcode::PushLocalPageNumber, {}},
                {Opcode::Push, {0}},
                {Opcode::Ref, {1}},
                {Opcode::Push, {2}},
                {Opcode::IntLess, {}},
                {Opcode::JumpIfZero, {0}}});
    cut.resize(cut.size() - 1);
    table.Build(cut.data(), static_cast<std::uint32_t>(cut.size()));
    EXPECT_EQ(table.At(0), op::kLocalPushIntLess);
    EXPECT_EQ(table.At(14), op::kPushIntLess);
    // An instruction whose operand would pass the end is never fast.
    const std::vector<std::uint8_t> truncated = {static_cast<std::uint8_t>(Opcode::Push), 0, 1, 2};
    table.Build(truncated.data(), static_cast<std::uint32_t>(truncated.size()));
    EXPECT_EQ(table.At(0), op::kSlow);
}

// The engine's callbacks; message calls Test.Nest one level below its number and
// records what that answers, so a library call runs inside another's handler.
constexpr char kNestingCallbacks[] = R"qasm(
.function void message(int number, int count, string text)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    Push 1.5
    CallHll Test, Nest, 0
    CallHll Test, Record, 0
    Return
.end
.function float message::detail::GetMessageSpeedRate()
    Push 2.5
    Return
.end
.function void message::detail::GetReadMessageTextColor(ref int red, ref int green, ref int blue)
    Return
.end
)qasm";

TEST_F(FastPathTest, LibraryCallsNestedInsideLibraryCallsKeepTheirArguments)
{
    // Nest(3) -> message(3) -> Nest(2) -> ... -> Nest(0): four frames at once, each
    // read again after the deeper ones were filled; then the same depths once more,
    // reusing the frames, and a call at depth 0 between them.
    const std::string source = std::string(kNestingCallbacks) + R"qasm(
.function void main()
    Push 3
    Push 0.5
    CallHll Test, Nest, 0
    CallHll Test, Record, 0
    Push 7
    CallHll Test, Record, 0
    Push 2
    Push 0.5
    CallHll Test, Nest, 0
    CallHll Test, Record, 0
    Return
.end
)qasm";
    const Outcome outcome = RunBothWays(source, false);
    const std::vector<std::int32_t> three = {3, 2, 1, 0, 0, 3, 0, 1, 3, 10, 2, 3, 20, 3, 1, 30};
    const std::vector<std::int32_t> two = {2, 1, 0, 0, 3, 0, 1, 3, 10, 2, 1, 20};
    std::vector<std::int32_t> expected = three;
    expected.push_back(7);
    expected.insert(expected.end(), two.begin(), two.end());
    EXPECT_EQ(outcome.records, expected);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
}

TEST_F(FastPathTest, LibraryCallResultsAndFailuresAgree)
{
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::int32_t> records;
        std::string error;
    };
    const std::string end = "main関数の処理が終わりました"_sj;
    const std::string shortStack = "【 CallHll 】命令\n値スタックの語が足りません"_sj;
    const std::vector<Case> cases = {
        {"an int result feeds the next call",
         "    Push 4\n    Push 2.0\n    CallHll Test, Nest, 0\n" + std::string(kRecord),
         {4, 4, 4, 40},
         end},
        {"a float result (the default rate, 1.0) is pushed as its bits",
         "    CallHll Test, CallSpeedRate, 0\n" + std::string(kRecord),
         {0x3F800000},
         end},
        {"a page result",
         "    CallHll Test, MakeObject, 0\n    PageDec\n    Push 5\n" + std::string(kRecord),
         {5},
         end},
        {"no result is a failed call, and nothing after it runs",
         "    CallHll Test, Fail, 0\n    Push 1\n" + std::string(kRecord),
         {},
         "【 CallHll 】命令\nHLL関数の呼び出しに失敗しました\nHLL名 = Test\n\nHLL関数名 = Fail"_sj},
        {"a handler's notice, after which the run goes on",
         "    Push 9\n    CallHll Test, ComplainAbout, 0\n    Push 1\n" + std::string(kRecord),
         {1},
         "error 9"},
        {"a stack too short",
         "    Push 1\n    CallHll Test, Nest, 0\n" + std::string(kRecord),
         {},
         shortStack},
        {"a stack short only inside the callee's frame",
         "    Push 6\n    CallFunc one\n" + std::string(kRecord),
         {},
         shortStack},
    };
    const std::string one =
        ".function int one(int x)\n    Push 2.0\n    CallHll Test, Nest, 0\n    Return\n.end\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = RunBothWays(one + Main(c.body));
        EXPECT_EQ(outcome.records, c.records);
        ASSERT_FALSE(outcome.errors.empty());
        EXPECT_EQ(outcome.errors.front(), c.error);
    }
}

// Delegates of one-word arguments run on the fast path; one of a string and the
// entries the fast path cannot enter run on the general loop. Globals: handlers 0,
// notes 1, scales 2, namers 3, obj 4, mixes 5, counters 6, restarted 7, others 8.
constexpr char kDelegatePrelude[] = R"qasm(
.delegate int Handler(int)
.delegate void Notify(int, int)
.delegate float Scale(float, bool)
.delegate string Namer(string)
.delegate int Counter()
.delegate int Mix(int, int, int)
.global Handler handlers
.global Notify notes
.global Scale scales
.global Namer namers
.global int obj
.global Mix mixes
.global Counter counters
.global int restarted
.global Handler others
.function int twice(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Return
.end
; Records its argument and answers it plus one.
.function int noteArg(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    Return
.end
; first() records 1, adds third and removes second; second() and third() record 2
; and 3. They answer v * 2, v and v * 3.
.function int first(int v)
    Push 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "third"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlusAssign
    PageDec
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "second"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegateMinusAssign
    PageDec
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Return
.end
.function int second(int v)
    Push 2
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
.function int third(int v)
    Push 3
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 3
    IntMultiplies
    Return
.end
; Adds v to the object's x, records x and answers it.
.function int Thing@Add(int v)
    PushStructPageNumber
    Push 0
    PushStructPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlus
    Assign 1
    CallHll Test, Record, 0
    PushStructPageNumber
    Push 0
    Ref 1
    Return
.end
; Releases the object, which takes its entries out of every delegate.
.function int dropObject(int v)
    PushGlobalPageNumber
    Push 4
    Ref 1
    PageDec
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
.function int seven()
    Push 7
    Return
.end
; Takes itself out of the handlers.
.function int quit(int v)
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "quit"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegateMinusAssign
    PageDec
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
; Releases the handlers' page while it is being called.
.function int dropHandlers(int v)
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageDec
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
.function int stop(int v)
    CallHll Test, Fail, 0
    Return
.end
; Calls the handlers again with v + 1, without end.
.function int dive(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    CallFunc fire
    Push 0
    Return
.end
; Calls the handlers again with v - 1 while v > 0, and answers v.
.function int again(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    IntGreater
    JumpIfZero again_done
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc fire
again_done:
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
; The first time, prepares a new call of the handlers and leaves it unfinished, so
; that the call it runs in starts over. Answers v + 100.
.function int restart(int v)
    PushGlobalPageNumber
    Push 7
    Ref 1
    JumpIfNotZero restart_done
    PushGlobalPageNumber
    Push 7
    Push 1
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 0
    PrepareCallDelegate Handler
    Pop
    Pop
    Pop
restart_done:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 100
    IntPlus
    Return
.end
; Calls the others, a second delegate of the handlers' type, and answers v.
.function int viaOthers(int v)
    PushGlobalPageNumber
    Push 8
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PrepareCallDelegate Handler
others_next:
    CallDelegate Handler, others_done
    Jump others_next
others_done:
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
; Releases the handlers and makes new ones holding twice, whose call it prepares and
; leaves unfinished. Answers v.
.function int renew(int v)
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageDec
    PushGlobalPageNumber
    Push 0
    NewDelegate
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "twice"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlusAssign
    PageDec
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 0
    PrepareCallDelegate Handler
    Pop
    Pop
    Pop
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
; Calls the notes with v and v + 1, and answers v + 1.
.function int outer(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    CallFunc fireNotes
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    Return
.end
.function void sum(int a, int b)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 10
    IntMultiplies
    PushLocalPageNumber
    Push 1
    Ref 1
    IntPlus
    CallHll Test, Record, 0
    Return
.end
.function float half(float x, bool negate)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0.5
    FloatMultiplies
    PushLocalPageNumber
    Push 1
    Ref 1
    JumpIfZero half_done
    FloatNegate
half_done:
    Return
.end
.function string echo(string s)
    PushLocalPageNumber
    Push 0
    Ref 1
    Duplicate 1
    PageInc
    Return
.end
; Each fire function calls its delegate and records the result.
.function void fire(int v)
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PrepareCallDelegate Handler
fire_next:
    CallDelegate Handler, fire_done
    Jump fire_next
fire_done:
    CallHll Test, Record, 0
    Return
.end
.function void fireNotes(int a, int b)
    PushGlobalPageNumber
    Push 1
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    PrepareCallDelegate Notify
notes_next:
    CallDelegate Notify, notes_done
    Jump notes_next
notes_done:
    Return
.end
.function void fireScales(float x, bool negate)
    PushGlobalPageNumber
    Push 2
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    PrepareCallDelegate Scale
scales_next:
    CallDelegate Scale, scales_done
    Jump scales_next
scales_done:
    CallHll Test, Record, 0
    Return
.end
; Records and answers a * 100 + b * 10 + c: each word in its place.
.function int mix(int a, int b, int c)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 100
    IntMultiplies
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 10
    IntMultiplies
    IntPlus
    PushLocalPageNumber
    Push 2
    Ref 1
    IntPlus
    Duplicate 1
    CallHll Test, Record, 0
    Return
.end
; Records and answers its last argument.
.function int mixLast(int a, int b, int c)
    PushLocalPageNumber
    Push 2
    Ref 1
    Duplicate 1
    CallHll Test, Record, 0
    Return
.end
.function void fireMixes(int a, int b, int c)
    PushGlobalPageNumber
    Push 5
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    PushLocalPageNumber
    Push 2
    Ref 1
    PrepareCallDelegate Mix
mixes_next:
    CallDelegate Mix, mixes_done
    Jump mixes_next
mixes_done:
    CallHll Test, Record, 0
    Return
.end
.function void fireCounters()
    PushGlobalPageNumber
    Push 6
    Ref 1
    PrepareCallDelegate Counter
counters_next:
    CallDelegate Counter, counters_done
    Jump counters_next
counters_done:
    CallHll Test, Record, 0
    Return
.end
.function void fireNames(string s)
    PushGlobalPageNumber
    Push 3
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PageCopy
    PrepareCallDelegate Namer
names_next:
    CallDelegate Namer, names_done
    Jump names_next
names_done:
    CallHll Test, RecordText, 0
    Return
.end
)qasm";

// The statements of main that make the delegate in global `global` and add entries.
std::string NewDelegateIn(int global)
{
    return "    PushGlobalPageNumber\n    Push " + std::to_string(global) +
           "\n    NewDelegate\n    Assign 1\n    Pop\n";
}

// `object` and `function` push the entry's two words.
std::string AddEntry(int global, const std::string& object, const std::string& function)
{
    return "    PushGlobalPageNumber\n    Push " + std::to_string(global) + "\n" + object + function +
           "    NewDelegateFromMethod\n    DelegatePlusAssign\n    PageDec\n";
}

std::string Named(const std::string& name, const std::string& type)
{
    return "    NewString \"" + name + "\"\n    StringToMethod " + type + "\n";
}

std::string AddFunction(int global, const std::string& name, const std::string& type)
{
    return AddEntry(global, "    Push -1\n", Named(name, type));
}

TEST_F(FastPathTest, DelegateCallsAgree)
{
    constexpr char kObject[] = "    PushGlobalPageNumber\n    Push 4\n    Ref 1\n";
    const std::string makeObject =
        "    PushGlobalPageNumber\n    Push 4\n    CallHll Test, MakeObject, 0\n"
        "    Assign 1\n    Pop\n";
    const auto fire = [](int v) { return "    Push " + std::to_string(v) + "\n    CallFunc fire\n"; };
    const std::string handlers = NewDelegateIn(0);
    const std::string end = "main関数の処理が終わりました"_sj;
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::int32_t> records;
        // Empty: any report but the end of main.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an empty delegate leaves its default result", handlers + fire(5), {0}, end},
        {"every entry gets the arguments and the last one's result stays",
         handlers + AddFunction(0, "noteArg", "Handler") + AddFunction(0, "twice", "Handler") +
             AddFunction(0, "third", "Handler") + fire(5) + fire(-4),
         {5, 3, 15, -4, 3, -12},
         end},
        {"entries added during a call wait and removed ones are skipped",
         handlers + AddFunction(0, "first", "Handler") + AddFunction(0, "second", "Handler") + fire(5) +
             fire(7),
         {1, 10, 1, 14},
         end},
        {"an entry that takes itself out",
         handlers + AddFunction(0, "noteArg", "Handler") + AddFunction(0, "quit", "Handler") +
             AddFunction(0, "twice", "Handler") + fire(5) + fire(6),
         {5, 10, 6, 12},
         end},
        {"an entry that releases the delegate being called",
         handlers + AddFunction(0, "dropHandlers", "Handler") + AddFunction(0, "twice", "Handler") + fire(5),
         {},
         ""},
        {"a method entry runs on its object",
         makeObject + handlers + AddEntry(0, kObject, Named("Thing@Add", "Handler")) +
             AddFunction(0, "twice", "Handler") + fire(5) + fire(3),
         {5, 10, 8, 6},
         end},
        {"an entry whose object is released during the call is skipped",
         makeObject + handlers + AddFunction(0, "dropObject", "Handler") +
             AddEntry(0, kObject, Named("Thing@Add", "Handler")) + AddFunction(0, "twice", "Handler") +
             fire(5),
         {10},
         end},
        {"an entry whose object is no struct",
         handlers + AddEntry(0, "    Push 424242\n", Named("Thing@Add", "Handler")) + fire(5),
         {},
         ""},
        {"an entry whose function is missing",
         handlers + AddEntry(0, "    Push -1\n", "    Push 99999\n") + fire(5),
         {},
         ""},
        {"an entry whose function takes no arguments",
         handlers + AddFunction(0, "noteArg", "Handler") + AddFunction(0, "seven", "Counter") + fire(2),
         {2, 7},
         end},
        {"float and bool arguments and a float result",
         NewDelegateIn(2) + AddFunction(2, "half", "Scale") +
             "    Push 3.0\n    Push 1\n    CallFunc fireScales\n" +
             "    Push 3.0\n    Push 0\n    CallFunc fireScales\n",
         {static_cast<std::int32_t>(0xBFC00000u), 0x3FC00000},
         end},
        {"a void delegate of two arguments",
         NewDelegateIn(1) + AddFunction(1, "sum", "Notify") +
             "    Push 1\n    Push 2\n    CallFunc fireNotes\n",
         {12},
         end},
        {"a delegate of no arguments",
         NewDelegateIn(6) + AddFunction(6, "seven", "Counter") + "    CallFunc fireCounters\n",
         {7},
         end},
        {"every entry of a delegate of three arguments gets them in order",
         NewDelegateIn(5) + AddFunction(5, "mix", "Mix") + AddFunction(5, "mixLast", "Mix") +
             "    Push 1\n    Push 2\n    Push 3\n    CallFunc fireMixes\n"
             "    Push 4\n    Push -5\n    Push 6\n    CallFunc fireMixes\n",
         {123, 3, 3, 356, 6, 6},
         end},
        {"a delegate called inside an entry of another",
         handlers + NewDelegateIn(1) + AddFunction(1, "sum", "Notify") + AddFunction(0, "outer", "Handler") +
             AddFunction(0, "noteArg", "Handler") + fire(4),
         {45, 4, 5},
         end},
        {"a delegate called again inside its own entry",
         handlers + AddFunction(0, "again", "Handler") + AddFunction(0, "twice", "Handler") + fire(2),
         {0, 1, 2},
         end},
        // Back from the last entry the call ends, unless that entry changed what the
        // step after it reads.
        {"the last entry adds entries, which wait, and erases one that is not there",
         handlers + AddFunction(0, "first", "Handler") + fire(5) + fire(7),
         {1, 10, 1, 14},
         end},
        {"the last entry takes itself out",
         handlers + AddFunction(0, "noteArg", "Handler") + AddFunction(0, "quit", "Handler") + fire(5) +
             fire(6),
         {5, 5, 6, 7},
         end},
        {"the last entry calls the delegate again inside itself",
         handlers + AddFunction(0, "twice", "Handler") + AddFunction(0, "again", "Handler") + fire(2),
         {0, 1, 2},
         end},
        {"the last entry starts the call over and leaves it unfinished",
         handlers + AddFunction(0, "noteArg", "Handler") + AddFunction(0, "restart", "Handler") + fire(5) +
             fire(6),
         {5, 5, 105, 6, 106},
         end},
        {"an entry calls another delegate of the same type",
         handlers + NewDelegateIn(8) + AddFunction(8, "twice", "Handler") +
             AddFunction(0, "viaOthers", "Handler") + AddFunction(0, "noteArg", "Handler") + fire(5),
         {10, 5, 6},
         end},
        {"the last entry calls another delegate of the same type",
         handlers + NewDelegateIn(8) + AddFunction(8, "twice", "Handler") +
             AddFunction(0, "noteArg", "Handler") + AddFunction(0, "viaOthers", "Handler") + fire(5),
         {5, 10, 5},
         end},
        {"the last entry releases the delegate being called",
         handlers + AddFunction(0, "twice", "Handler") + AddFunction(0, "dropHandlers", "Handler") + fire(5),
         {},
         ""},
        {"an entry that stops the machine",
         handlers + AddFunction(0, "stop", "Handler") + AddFunction(0, "noteArg", "Handler") + fire(5),
         {},
         "【 CallHll 】命令\nHLL関数の呼び出しに失敗しました\nHLL名 = Test\n\nHLL関数名 = Fail"_sj},
        {"entries calling the delegate past the depth limit",
         handlers + AddFunction(0, "dive", "Handler") + fire(0),
         {},
         ""},
        {"a delegate that names no page",
         "    Push -1\n    Push 5\n    PrepareCallDelegate Handler\nnone_next:\n"
         "    CallDelegate Handler, none_done\n    Jump none_next\nnone_done:\n" +
             std::string(kRecord),
         {},
         ""},
        // Type numbers no delegate has, -1 among them, are refused at the first step
        // that names them, prepared alone, prepared with its call, or called bare, with
        // a delegate's page where the step reads it.
        {"a preparation of delegate type -1",
         "    NewDelegate\n    PrepareCallDelegate -1\n    PrepareCallDelegate 160\n" + std::string(kRecord),
         {},
         ""},
        {"a preparation and call of delegate type -1",
         "    NewDelegate\n    PrepareCallDelegate -1\nminus_next:\n"
         "    CallDelegate -1, minus_done\n    Jump minus_next\nminus_done:\n" +
             std::string(kRecord),
         {},
         ""},
        {"a bare call of delegate type -1",
         "    NewDelegate\n    CallDelegate -1, bare_minus\nbare_minus:\n" + std::string(kRecord),
         {},
         ""},
        {"a preparation of a delegate type past the last",
         "    NewDelegate\n    PrepareCallDelegate 99999\n" + std::string(kRecord),
         {},
         ""},
        // A program may call without the preparation: the words are what they are.
        {"an unprepared call of a delegate that names no page",
         "    Push 5\n    Push -1\n    Push 0\n    CallDelegate Handler, bare_done\nbare_done:\n" +
             std::string(kRecord),
         {},
         ""},
        {"a delegate of a string",
         NewDelegateIn(3) + AddFunction(3, "echo", "Namer") +
             "    NewString \"ab\"\n    CallFunc fireNames\n",
         {},
         end},
    };
    // The preparation and the first call run as one step when they follow each other,
    // and apart when something comes between.
    std::string apart = kDelegatePrelude;
    for (std::size_t at = apart.find("PrepareCallDelegate"); at != std::string::npos;
         at = apart.find("PrepareCallDelegate", at + 1)) {
        apart.insert(apart.find('\n', at) + 1, "    Push 0\n    Pop\n");
    }
    // An entry that drops the delegate being called and makes a new one, which takes
    // the freed number: the call goes on with whatever page the number names then.
    const std::string replace =
        ".function int replaceHandlers(int v)\n"
        "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n    PageDec\n" +
        NewDelegateIn(0) + AddFunction(0, "twice", "Handler") +
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Return\n.end\n";
    for (const std::string& prelude : {std::string(kDelegatePrelude), apart}) {
        const Outcome replaced =
            RunBothWays(prelude + replace + ".function void main()\n" + handlers +
                        AddFunction(0, "replaceHandlers", "Handler") + AddFunction(0, "noteArg", "Handler") +
                        fire(5) + fire(6) + kRecordFreshPage + "    Return\n.end\n");
        EXPECT_FALSE(replaced.errors.empty());
        // The same as the last entry: the step after it reads the new page, once bare
        // and once with a call of it prepared and left.
        const Outcome renewed = RunBothWays(
            prelude + ".function void main()\n" + handlers + AddFunction(0, "noteArg", "Handler") +
            AddFunction(0, "renew", "Handler") + fire(5) + fire(6) + kRecordFreshPage + "    Return\n.end\n");
        EXPECT_FALSE(renewed.errors.empty());
        const Outcome replacedLast =
            RunBothWays(prelude + replace + ".function void main()\n" + handlers +
                        AddFunction(0, "noteArg", "Handler") + AddFunction(0, "replaceHandlers", "Handler") +
                        fire(5) + fire(6) + kRecordFreshPage + "    Return\n.end\n");
        EXPECT_FALSE(replacedLast.errors.empty());
    }
    for (const std::string& prelude : {std::string(kDelegatePrelude), apart}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Outcome outcome = RunBothWays(prelude + ".function void main()\n" + c.body +
                                                kRecordFreshPage + "    Return\n.end\n");
            ASSERT_FALSE(outcome.errors.empty());
            if (c.error.empty()) {
                EXPECT_NE(outcome.errors.front(), end);
                continue;
            }
            EXPECT_EQ(outcome.errors.front(), c.error);
            // A fresh page's number follows the results when the run goes on.
            const std::size_t results = outcome.records.size() - (c.error == end ? 1 : 0);
            EXPECT_EQ(std::vector<std::int32_t>(outcome.records.begin(), outcome.records.begin() + results),
                      c.records);
        }
    }
}

TEST(FastCode, DelegateCallFusesOnlyWithItsOwnPreparation)
{
    using ryn3vm::Opcode;
    namespace op = ryn3vm::fastop;
    const std::pair<std::vector<std::uint8_t>, std::uint8_t> cases[] = {
        {Code({{Opcode::PrepareCallDelegate, {2}}, {Opcode::CallDelegate, {2, 0}}}),
         op::kPrepareCallDelegateCall},
        // Another type's call checks its own words.
        {Code({{Opcode::PrepareCallDelegate, {2}}, {Opcode::CallDelegate, {3, 0}}}),
         op::kPrepareCallDelegate},
        {Code({{Opcode::PrepareCallDelegate, {2}}, {Opcode::Pop, {}}}), op::kPrepareCallDelegate},
        {Code({{Opcode::CallDelegate, {2, 0}}}), op::kCallDelegate},
        // The jump back to a CallDelegate goes on to it at once; a jump elsewhere, past
        // the code or to an instruction cut short by its end is a plain jump.
        {Code({{Opcode::Jump, {6}}, {Opcode::CallDelegate, {2, 0}}}), op::kJumpCallDelegate},
        {Code({{Opcode::Jump, {0}}, {Opcode::CallDelegate, {2, 0}}}), op::kJump},
        {Code({{Opcode::Jump, {-6}}, {Opcode::CallDelegate, {2, 0}}}), op::kJump},
        {Code({{Opcode::Jump, {16}}, {Opcode::CallDelegate, {2, 0}}}), op::kJump},
        {Code({{Opcode::Jump, {6}}, {Opcode::CallDelegate, {2}}}), op::kJump},
    };
    for (const auto& [code, first] : cases) {
        ryn3vm::CFastCode table;
        table.Build(code.data(), static_cast<std::uint32_t>(code.size()));
        EXPECT_EQ(table.At(0), first);
    }
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// Pushes references to locals (or globals) 0, 1 and 2 and calls Test.Refs, then
// records its answer.
std::string CallRefs(const char* page, int count = 0)
{
    std::string words;
    for (int slot = 0; slot < 3; ++slot) {
        words += std::string("    ") + page + "\n    Push " + std::to_string(slot == 0 ? count : slot) + "\n";
    }
    return words + "    CallHll Test, Refs, 0\n" + kRecord;
}

// The frame a library call leaves for the next one keeps its argument types only while
// they are the next call's: an int, then a float of the same count, then an int again,
// each read by its own type (a word read by the wrong one records a different number).
TEST_F(FastPathTest, LibraryCallsOfOtherArgumentTypesReadTheirOwn)
{
    const std::string body = "    Push 7\n" + std::string(kRecord) +
                             "    Push 2.5\n    CallHll Test, RecordTenths, 0\n"
                             "    Push 8\n" +
                             std::string(kRecord) + "    Push 9\n    Push 0.5\n    CallHll Test, Nest, 0\n" +
                             std::string(kRecord) + "    Push 1.5\n    CallHll Test, RecordTenths, 0\n";
    EXPECT_EQ(RunBothWays(Main(body)).records, (std::vector<std::int32_t>{7, 25, 8, 9, 9, 1, 90, 15}));
}

// Handlers that never reach the machine run with the machine as it is: their results
// are pushed in place, mixed with calls that do reach it, and a handler that answers
// nothing is reported as any failed call is.
TEST_F(FastPathTest, LibraryCallsThatNeverReachTheMachineAgree)
{
    const std::string pure =
        ".library Pure\n    .function int Larger(int x, int y)\n    .function float Half(float x)\n"
        "    .function void Note(int value, float tenths)\n    .function int Nothing()\n.end\n";
    const std::string larger = "    Push 3\n    Push 9\n    CallHll Pure, Larger, 0\n";
    const std::string body =
        larger + std::string(kRecord) + larger + "    Push 5.0\n    CallHll Pure, Half, 0\n" +
        "    CallHll Pure, Note, 0\n    Push -4\n    Push -7\n    CallHll Pure, Larger, 0\n" +
        "    Push 1.5\n    CallHll Test, Nest, 0\n" + std::string(kRecord) +
        "    CallHll Pure, Nothing, 0\n    Push 1\n" + std::string(kRecord);
    const Outcome outcome = RunBothWays(pure + Main(body));
    EXPECT_EQ(outcome.records, (std::vector<std::int32_t>{9, 925, -4, -4, 3, -40}));
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors.front(),
              "【 CallHll 】命令\nHLL関数の呼び出しに失敗しました\nHLL名 = Pure\n\nHLL関数名 = Nothing"_sj);
}

// A program may declare a library function with other argument types than its
// handler reads, or with more arguments: the frame converts or ignores them, and the
// fast call reads them as the frame does, not as the plain words they are. An int
// passed for a bool is read as "not zero" either way.
TEST_F(FastPathTest, LibraryCallsDeclaredOtherwiseThanTheirHandlersAgree)
{
    const std::string pure =
        ".library Pure\n    .function int Larger(float x, int y)\n    .function int Half(int x, int extra)\n"
        "    .function void Note(int value, float tenths)\n    .function int Nothing()\n"
        "    .function int Pick(int first, int a, int b)\n.end\n";
    const auto larger = [](const std::string& x, const std::string& y) {
        return "    Push " + x + "\n    Push " + y + "\n    CallHll Pure, Larger, 0\n" + kRecord;
    };
    const auto pick = [](const std::string& first) {
        return "    Push " + first + "\n    Push 10\n    Push 20\n    CallHll Pure, Pick, 0\n" + kRecord;
    };
    // Half reads a float from the int and answers a float's bits, whatever the program
    // declared it to answer: 7 / 2 = 3.5f.
    const std::string body = larger("2.5", "1") + larger("-3.7", "-5") + pick("7") + pick("0") + pick("-1") +
                             "    Push 7\n    Push 99\n    CallHll Pure, Half, 0\n" + kRecord;
    const Outcome outcome = RunBothWays(pure + Main(body));
    EXPECT_EQ(outcome.records, (std::vector<std::int32_t>{2, -3, 10, 20, 10, 0x40600000}));
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
}

TEST_F(FastPathTest, LibraryCallsWithReferenceArgumentsAgree)
{
    // Locals a = 5, b = 1.5, c = true; the same references twice (the variables
    // stepped by the first call, the page's count raised by one per reference
    // during each call and back after it); the globals; a reference to a page that
    // does not exist and one to a slot past the page's end, which the library sees
    // as no reference; then references into the locals, the globals and the locals
    // again, each page held once per reference.
    const std::string mixed =
        "    PushLocalPageNumber\n    Push 0\n    PushGlobalPageNumber\n    Push 1\n"
        "    PushLocalPageNumber\n    Push 2\n    CallHll Test, Refs, 0\n" +
        std::string(kRecord);
    const std::string noPage =
        "    Push 9999\n    Push 0\n    PushLocalPageNumber\n    Push 1\n"
        "    PushLocalPageNumber\n    Push 2\n    CallHll Test, Refs, 0\n" +
        std::string(kRecord);
    const std::string body =
        "    PushLocalPageNumber\n    Push 0\n    Push 5\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 1\n    Push 1.5\n    Assign 1\n    Pop\n"
        "    PushLocalPageNumber\n    Push 2\n    Push 1\n    Assign 1\n    Pop\n" +
        CallRefs("PushLocalPageNumber") + CallRefs("PushLocalPageNumber") + CallRefs("PushGlobalPageNumber") +
        noPage + CallRefs("PushLocalPageNumber", 50) + mixed +
        "    PushLocalPageNumber\n    Push 0\n    Ref 1\n" + kRecord;
    const std::string locals = "    .local int a\n    .local float b\n    .local bool c\n";
    const Outcome outcome = RunBothWays(
        ".global int g\n.global float f\n.global bool t\n"
        ".function void main()\n" +
        locals + body + "    Return\n.end\n");
    const std::vector<std::int32_t> expected = {
        5,  15,  1, 4,  1,  // locals
        6,  30,  0, 4,  1,  // again, as the first call left them
        0,  0,   0, 4,  1,  // globals
        -1, 60,  1, -1, 0,  // no page
        -1, 120, 0, -1, 0,  // no slot
        7,  0,   1, 3,  1,  // locals, globals, locals
        8,
    };
    EXPECT_EQ(outcome.records, expected);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{"main関数の処理が終わりました"_sj});
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// The frame of the function of that name as the fast path prepares it at the first
// call, its code walked from its address; a frame of no function when there is none.
ryn3vm::FastFrame ClassifiedFrame(ryn3vm::CTesselVM& machine, const std::string& name)
{
    const ryn3vm::CProgramImage& program = machine.GetProgram();
    const ryn3vm::FunctionDesc* function = program.FindFunction(name);
    ryn3vm::FastFrame frame;
    if (function == nullptr) {
        ADD_FAILURE() << "no function " << name;
        return frame;
    }
    ryn3vm::CFastCode fast;
    fast.Build(program.GetCode().data(), static_cast<std::uint32_t>(program.GetCodeSize()));
    ryn3vm::PrepareFastFrame(frame, function, machine.GetPageTable());
    ryn3vm::ClassifyLeaf(frame, fast, program.GetCode().data(),
                         static_cast<std::uint32_t>(program.GetCodeSize()));
    return frame;
}

// Whether the function of that name is run as a leaf.
bool IsLeafFunction(ryn3vm::CTesselVM& machine, const std::string& name)
{
    return ClassifiedFrame(machine, name).leaf;
}

class LeafCallTest : public FastPathTest {
protected:
    // Assembles the source and answers `is` of the machine and each named function.
    std::vector<bool> EachFunction(const std::string& source, const std::vector<std::string>& names,
                                   bool (*is)(ryn3vm::CTesselVM&, const std::string&))
    {
        Assemble(std::u8string(source.begin(), source.end()));
        std::vector<bool> answers;
        EXPECT_TRUE(Start());
        for (const std::string& name : names) {
            answers.push_back(is(*vm, name));
        }
        ryn3vm::GetVMHolder().Reset();
        vm = nullptr;
        return answers;
    }
    // Whether each named function is a leaf.
    std::vector<bool> Leaves(const std::string& source, const std::vector<std::string>& names)
    {
        return EachFunction(source, names, IsLeafFunction);
    }
};

std::string LocalRead(int index)
{
    return "    PushLocalPageNumber\n    Push " + std::to_string(index) + "\n    Ref 1\n";
}

// weigh(a0..ak) with `extra` int locals after the arguments: each local gets
// 100 * (j + 1) added to what it starts as, the global g the weighed sum, and the
// answer is sum(ai * 10^i) + the locals. A leaf of every count of argument words.
std::string Weigh(int count, int extra)
{
    std::string parameters;
    std::string locals;
    std::string body;
    for (int j = 0; j < extra; ++j) {
        const int index = count + j;
        locals += "    .local int e" + std::to_string(j) + "\n";
        body += "    PushLocalPageNumber\n    Push " + std::to_string(index) + "\n" + LocalRead(index) +
                "    Push " + std::to_string(100 * (j + 1)) + "\n    IntPlus\n    Assign 1\n    Pop\n";
    }
    body += "    PushGlobalPageNumber\n    Push 0\n    Push 7\n";
    int weight = 1;
    for (int i = 0; i < count; ++i) {
        parameters += (i == 0 ? "" : ", ") + std::string("int a") + std::to_string(i);
        body += LocalRead(i) + "    Push " + std::to_string(weight) + "\n    IntMultiplies\n    IntPlus\n";
        weight *= 10;
    }
    body += "    Assign 1\n";
    for (int j = 0; j < extra; ++j) {
        body += LocalRead(count + j) + "    IntPlus\n";
    }
    return ".function int weigh(" + parameters + ")\n" + locals + body + "    Return\n.end\n";
}

// Leaves of each count of argument words and of extra variables, called from main and
// from a function with a page of its own between the calls, answer, store and number
// what the general loop does: the leaf's own number, its caller's after it, and the
// fresh page after all.
TEST_F(LeafCallTest, LeafCallsAgreeWithTheGeneralLoop)
{
    for (int count = 0; count <= 6; ++count) {
        for (int extra = 0; extra <= 2; ++extra) {
            SCOPED_TRACE(std::to_string(count) + " arguments, " + std::to_string(extra) + " locals");
            std::string pushes;
            int weighed = 7;
            int weight = 1;
            for (int i = 0; i < count; ++i) {
                pushes += "    Push " + std::to_string(i + 1) + "\n";
                weighed += (i + 1) * weight;
                weight *= 10;
            }
            int expected = weighed;
            for (int j = 0; j < extra; ++j) {
                expected += 100 * (j + 1);
            }
            const std::string source = ".global int g\n" + Weigh(count, extra) + R"qasm(
.function int own()
    PushLocalPageNumber
    Return
.end
.function int mid(int x)
)qasm" + pushes + R"qasm(    CallFunc weigh
    CallHll Test, Record, 0
    CallFunc own
    CallHll Test, Record, 0
    NewString "between"
    PageDec
)qasm" + pushes + R"qasm(    CallFunc weigh
    CallFunc own
    IntPlus
    PushLocalPageNumber
    IntPlus
    Return
.end
.function void main()
)qasm" + pushes + "    CallFunc weigh\n" +
                                       kRecord + pushes + "    CallFunc weigh\n" + kRecord +
                                       "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n" + kRecord +
                                       "    CallFunc own\n" + kRecord + "    Push 0\n    CallFunc mid\n" +
                                       kRecord + "    CallFunc own\n" + kRecord + kRecordFreshPage +
                                       "    Return\n.end\n";
            ASSERT_EQ(Leaves(source, {"weigh", "own", "mid"}), (std::vector<bool>{true, true, false}));
            const Outcome outcome = RunBothWays(source);
            ASSERT_EQ(outcome.records.size(), 9u);
            EXPECT_EQ(outcome.records[0], expected);
            EXPECT_EQ(outcome.records[1], expected);
            EXPECT_EQ(outcome.records[2], weighed);
            EXPECT_EQ(outcome.records[4], expected);
        }
    }
}

// A leaf that the fast path has to leave gets its page there, as the general call made
// it, with the words the leaf pushed above its variables: the general loop then reports
// the fault with the same call stack, or goes on. probe(k) answers 0 for k = 0 (main's
// first rounds, which leave pages to wait, each of room for its frame); else it pushes 5 and 6, runs the
// case's step, adds up what is there and adds its own number times 1000. outer and
// mid wait above main without numbers when it starts. Each reads its own number again
// after the call.
TEST_F(LeafCallTest, LeavingInsideALeafMakesItsPageAsTheGeneralCallDoes)
{
    struct Case {
        const char* name;
        const char* step;
        bool faults;
    };
    const Case cases[] = {
        {"a read past its variables", "    PushLocalPageNumber\n    Push 9\n    Ref 1\n    IntPlus\n", true},
        {"a read through no page", "    Push 99999\n    Push 0\n    Ref 1\n    IntPlus\n", true},
        {"a store past its variables",
         "    PushLocalPageNumber\n    Push 9\n    Push 1\n    Assign 1\n    IntPlus\n", true},
        {"a pop below its frame", "    Pop\n    Pop\n    Pop\n    Push 2\n    Push 3\n", true},
        {"a store through its own number",
         "    PushLocalPageNumber\n    Push 1\n    Push 40\n    Assign 1\n    IntPlus\n", false},
        {"a read through its own number",
         "    PushLocalPageNumber\n    Push 0\n    Push 0\n    Pop\n    Ref 1\n    IntPlus\n", false},
    };
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string source = std::string(R"qasm(
.function int probe(int k)
    .local int spare
    PushLocalPageNumber
    Push 0
    Ref 1
    JumpIfNotZero run
    Push 0
    Return
run:
    Push 5
    Push 6
)qasm") + c.step + R"qasm(    IntPlus
    PushLocalPageNumber
    Push 1000
    IntMultiplies
    IntPlus
    Return
.end
.function int mid(int x)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallFunc probe
    CallHll Test, Record, 0
    PushLocalPageNumber
    Return
.end
.function int outer(int x)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallFunc mid
    CallHll Test, Record, 0
    PushLocalPageNumber
    Return
.end
.function void main()
    Push 0
    CallFunc outer
    CallHll Test, Record, 0
    Push 0
    CallFunc outer
    CallHll Test, Record, 0
    Push 1
    CallFunc outer
    CallHll Test, Record, 0
)qasm" + kRecordFreshPage + "    Return\n.end\n";
            ASSERT_EQ(Leaves(source, {"probe", "mid"}), (std::vector<bool>{true, false}));
            const Outcome outcome = RunBothWays(source);
            ASSERT_EQ(outcome.errors.size(), 1u);
            EXPECT_EQ(outcome.records.size(), c.faults ? 6u : 10u);
        }
    }
}

// The fast path leaves a leaf also when the value stack is full, which the general loop
// grows: main leaves one word more on the stack each round, so that the stack's end
// falls among the twenty words heap(k) pushes in some round after each growth. The
// general loop goes on in the frame made there: its words, and its number and the
// number of mid, which waited below it, add up into the total as the general call's.
TEST_F(LeafCallTest, ALeafLeftWhenTheStackIsFullGoesOnInItsPage)
{
    std::string pushes;
    std::string sums;
    for (int i = 1; i <= 20; ++i) {
        pushes += "    Push " + std::to_string(i) + "\n";
        sums += i == 1 ? "" : "    IntPlus\n";
    }
    const std::string source = ".global int total\n.function int heap(int k)\n    .local int spare\n" +
                               pushes + sums + LocalRead(0) + R"qasm(    IntPlus
    PushLocalPageNumber
    Push 1000
    IntMultiplies
    IntPlus
    Return
.end
.function int mid(int k)
)qasm" + LocalRead(0) + R"qasm(    CallFunc heap
    PushLocalPageNumber
    Push 1000000
    IntMultiplies
    IntPlus
    Return
.end
.function void main()
    .local int i
top:
    PushGlobalPageNumber
    Push 0
)qasm" + LocalRead(0) + R"qasm(    CallFunc mid
    IntPlusAssign
    PushLocalPageNumber
    Push 0
    VariableInc
)qasm" + LocalRead(0) + R"qasm(    Push 17000
    IntLess
    JumpIfNotZero top
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
)qasm" + kRecordFreshPage + "    Return\n.end\n";
    ASSERT_EQ(Leaves(source, {"heap", "mid"}), (std::vector<bool>{true, false}));
    const Outcome outcome = RunBothWays(source);
    EXPECT_EQ(outcome.records.size(), 2u);
}

// A leaf at the bottom of a recursion as deep as the call stacks allow, and past it:
// its call is refused where the general call is, and the frames unwind alike.
TEST_F(LeafCallTest, LeafCallsAtTheDepthLimitAgree)
{
    for (const int depth : {100, 252, 253, 254, 255, 300}) {
        SCOPED_TRACE(depth);
        const std::string source = R"qasm(
.function int bottom(int n)
    .local int spare
)qasm" + LocalRead(0) + R"qasm(    Push 7
    IntPlus
    Return
.end
.function int down(int n)
)qasm" + LocalRead(0) + R"qasm(    Push 0
    IntEqualTo
    JumpIfZero deeper
    Push 0
    CallFunc bottom
    Return
deeper:
)qasm" + LocalRead(0) + R"qasm(    Push 1
    IntMinus
    CallFunc down
    Push 1
    IntPlus
    Return
.end
.function void main()
    Push 3
    CallFunc down
    CallHll Test, Record, 0
    Push )qasm" + std::to_string(depth) +
                                   R"qasm(
    CallFunc down
    CallHll Test, Record, 0
)qasm" + kRecordFreshPage + "    Return\n.end\n";
        ASSERT_EQ(Leaves(source, {"bottom", "down"}), (std::vector<bool>{true, false}));
        const Outcome outcome = RunBothWays(source);
        ASSERT_FALSE(outcome.records.empty());
        EXPECT_EQ(outcome.records[0], 10);
        if (depth <= 200) {
            ASSERT_EQ(outcome.records.size(), 3u);
            EXPECT_EQ(outcome.records[1], depth + 7);
        }
    }
}

// Which functions run as leaves: word variables only, arguments passed as words, and
// code that calls nothing and makes no page (a local's address used inside is fine:
// its number is the one its page will have).
TEST_F(LeafCallTest, OnlyFunctionsThatCallNothingAndHoldWordsAreLeaves)
{
    const std::string source = R"qasm(
.global int g
.function float mix(int a, float b, bool c)
    .local int spare
    .local float half
)qasm" + LocalRead(1) + R"qasm(    Return
.end
.function int store(int a)
    .local int spare
    PushLocalPageNumber
    Push 1
)qasm" + LocalRead(0) + R"qasm(    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    PushLocalPageNumber
    Assign 1
    Pop
)qasm" + LocalRead(1) + R"qasm(    Return
.end
.function int withString(int a)
    .local string s
)qasm" + LocalRead(0) + R"qasm(    Return
.end
.function int byRef(ref int x)
    Push 0
    Return
.end
.function int calls(int a)
)qasm" + LocalRead(0) + R"qasm(    CallFunc store
    Return
.end
.function int library(int a)
)qasm" + LocalRead(0) + R"qasm(    CallHll Test, Record, 0
    Push 0
    Return
.end
.function int text(int a)
    NewString "x"
    PageDec
    Push 0
    Return
.end
.function int general(int a)
)qasm" + LocalRead(0) + R"qasm(    Duplicate 1
    IntPlus
    Return
.end
.function void main()
    Return
.end
)qasm";
    EXPECT_EQ(Leaves(source, {"mix", "store", "withString", "byRef", "calls", "library", "text", "general"}),
              (std::vector<bool>{true, true, false, false, false, false, false, false}));
}

// Whether the function of that name is a leaf evaluated as an expression.
bool IsExpressionFunction(ryn3vm::CTesselVM& machine, const std::string& name)
{
    return ClassifiedFrame(machine, name).expression.IsSet();
}

class LeafExpressionTest : public LeafCallTest {
protected:
    // Whether each named function is an expression.
    std::vector<bool> Expressions(const std::string& source, const std::vector<std::string>& names)
    {
        return EachFunction(source, names, IsExpressionFunction);
    }
};

std::string LocalReadThen(int index, const std::string& op)
{
    return LocalRead(index) + "    " + op + "\n";
}

// Leaves whose code is an expression of arguments, constants, their other variables
// (as they start) and globals, over every operator family and the nested form that
// keeps words under the accumulator, each called with a table of arguments: the
// answers are the general loop's, word for word.
TEST_F(LeafExpressionTest, ExpressionsAnswerWhatTheirStepsAnswer)
{
    struct Case {
        const char* name;
        const char* parameters;
        const char* locals;
        std::string body;
    };
    const std::vector<Case> cases = {
        // a + b + c: a read, then two reads fused with the operator.
        {"sum3", "int a, int b, int c", "",
         LocalRead(0) + LocalReadThen(1, "IntPlus") + LocalReadThen(2, "IntPlus")},
        // a * 3 - b: a read with a constant operand, then a local operand.
        {"scaled", "int a, int b", "",
         LocalRead(0) + "    Push 3\n    IntMultiplies\n" + LocalReadThen(1, "IntMinus")},
        // (a + b) * (c - d): the second pair waits above the first.
        {"nested", "int a, int b, int c, int d", "",
         LocalRead(0) + LocalReadThen(1, "IntPlus") + LocalRead(2) + LocalReadThen(3, "IntMinus") +
             "    IntMultiplies\n"},
        {"quotient", "int a, int b", "", LocalRead(0) + LocalReadThen(1, "IntDivides")},
        {"remainder", "int a, int b", "", LocalRead(0) + LocalReadThen(1, "IntModulus")},
        {"shifted", "int a, int b", "",
         LocalRead(0) + LocalReadThen(1, "IntLeftShift") + LocalRead(0) + LocalReadThen(1, "IntRightShift") +
             "    IntBitXor\n"},
        {"ordered", "int a, int b", "",
         LocalRead(0) + LocalReadThen(1, "IntLess") + "    Push 2\n    IntMultiplies\n" + LocalRead(0) +
             LocalReadThen(1, "IntEqualTo") + "    IntBitOr\n"},
        // The float forms: a constant operand, a local, a negation and both conversions.
        {"blend", "int a, int b", "",
         LocalRead(0) + "    IntToFloat\n    Push 0.5\n    FloatMultiplies\n" + LocalRead(1) +
             "    IntToFloat\n    FloatMinus\n    FloatNegate\n    FloatToInt\n"},
        {"ratio", "int a, int b", "",
         LocalRead(0) + "    IntToFloat\n" + LocalRead(1) +
             "    IntToFloat\n    FloatDivides\n    Push 2.0\n" + "    FloatGreaterEqual\n"},
        // A global on either side, and a global alone.
        {"offset", "int a", "",
         "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n" + LocalReadThen(0, "IntPlus") + LocalRead(0) +
             "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n    IntMinus\n    IntMultiplies\n"},
        {"global", "", "", "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n"},
        // Variables past the arguments hold what they start as.
        {"spare", "int a", "    .local int k\n    .local float f\n",
         LocalReadThen(0, "IntPlus") + LocalRead(1) + "    Push 9\n    IntPlus\n    IntMultiplies\n"},
        {"identity", "int a", "", LocalRead(0)},
        {"constant", "", "", "    Push 7\n    Push 3\n    IntMinus\n"},
        // Two constants pushed as one step: 2 * (3 + a).
        {"pair", "int a", "",
         "    Push 2\n    Push 3\n" + LocalReadThen(0, "IntPlus") + "    IntMultiplies\n"},
    };
    // "spare" reads a before anything is on its stack: it starts "a + ..." with k pushed first.
    std::string functions;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        std::string body = c.body;
        if (std::string(c.name) == "spare") {
            body = LocalRead(1) + body;
        }
        functions += std::string(".function int ") + c.name + "(" + c.parameters + ")\n" + c.locals + body +
                     "    Return\n.end\n";
        names.push_back(c.name);
    }
    const std::vector<std::int32_t> values = {0, 1, -1, 7, -8, 33, INT32_MIN, INT32_MAX};
    std::string body = "    PushGlobalPageNumber\n    Push 0\n    Push 5\n    Assign 1\n    Pop\n";
    for (const Case& c : cases) {
        const std::string parameters = c.parameters;
        const auto count = parameters.empty() ? 0 : std::count(parameters.begin(), parameters.end(), ',') + 1;
        for (std::size_t v = 0; v < values.size(); ++v) {
            for (std::ptrdiff_t i = 0; i < count; ++i) {
                body += "    Push " +
                        std::to_string(values[(v + static_cast<std::size_t>(i) * 3) % values.size()]) + "\n";
            }
            body += std::string("    CallFunc ") + c.name + "\n" + kRecord;
        }
    }
    const std::string source =
        ".global int g\n" + functions + ".function void main()\n" + body + "    Return\n.end\n";
    EXPECT_EQ(Expressions(source, names), std::vector<bool>(names.size(), true));
    const Outcome outcome = RunBothWays(source);
    ASSERT_EQ(outcome.records.size(), cases.size() * values.size());
    // A few answers by hand: sum3(0, 7, INT32_MIN) and sum3(INT32_MAX, -1, 33), which
    // wraps; quotient(x, 0) is 0; the global starts at 5; spare(a) = (0 + a) * (0 + 9).
    EXPECT_EQ(outcome.records[0], 7 + INT32_MIN);
    EXPECT_EQ(outcome.records[7], static_cast<std::int32_t>(0x7FFFFFFFu - 1u + 33u));
    EXPECT_EQ(outcome.records[3 * values.size()], 0);
    EXPECT_EQ(outcome.records[10 * values.size()], 5);
    EXPECT_EQ(outcome.records[11 * values.size() + 3], 7 * 9);
    EXPECT_EQ(outcome.records[13 * values.size()], 4);
    EXPECT_EQ(outcome.records[14 * values.size() + 3], 2 * (3 + 7));
}

// Only straight code that pushes words and applies operators to them, and leaves one
// word, is an expression; the other leaves run as before, and so does an expression too
// deep for the words the evaluation keeps.
TEST_F(LeafExpressionTest, OnlyStraightCodeLeavingOneWordIsAnExpression)
{
    std::string deep;
    for (int i = 0; i < 10; ++i) {
        deep += LocalRead(0);
    }
    for (int i = 0; i < 9; ++i) {
        deep += "    IntPlus\n";
    }
    const std::string source = R"qasm(
.global int g
.function int stores(int a)
    PushLocalPageNumber
    Push 0
)qasm" + LocalRead(0) + R"qasm(    Assign 1
    Pop
)qasm" + LocalRead(0) + R"qasm(    Return
.end
.function int branches(int a)
)qasm" + LocalRead(0) + R"qasm(    JumpIfZero skip
    Push 1
    Return
skip:
    Push 2
    Return
.end
.function void nothing(int a)
    Return
.end
.function int twoWords(int a)
)qasm" + LocalRead(0) + LocalRead(0) +
                               R"qasm(    Return
.end
.function int ownNumber()
    PushLocalPageNumber
    Return
.end
.function int address(int a)
    PushGlobalPageNumber
    Push 0
    Pop
    Pop
)qasm" + LocalRead(0) + R"qasm(    Return
.end
.function int deep(int a)
)qasm" + deep + R"qasm(    Return
.end
.function int shallow(int a)
)qasm" + LocalRead(0) + R"qasm(    Return
.end
.function void main()
    Push 3
    CallFunc deep
    CallHll Test, Record, 0
    Return
.end
)qasm";
    EXPECT_EQ(Expressions(source, {"stores", "branches", "nothing", "twoWords", "ownNumber", "address",
                                   "deep", "shallow"}),
              (std::vector<bool>{false, false, false, false, false, false, false, true}));
    const Outcome outcome = RunBothWays(source);
    EXPECT_EQ(outcome.records, std::vector<std::int32_t>{30});
}

// A leaf's call keeps the number its page would take while the table's free numbers and
// recycled function pages stay as they were; every page made, kept or let go of in
// between, at this depth or one further in, makes it find the number again. ownNumber()
// answers the number, as its page would have it: the general loop's, call for call.
TEST_F(LeafExpressionTest, ALeafFindsItsNumberAgainAfterTheTableChanges)
{
    const std::string own = "    CallFunc ownNumber\n" + std::string(kRecord);
    const std::string source = R"qasm(
.function int ownNumber()
    PushLocalPageNumber
    Return
.end
.function int withPage(int a)
    .local string s
)qasm" + own + R"qasm(    NewString "inner"
)qasm" + own + R"qasm(    PageDec
)qasm" + own + R"qasm(    Push 0
    Return
.end
.function void main()
)qasm" + own + own + "    NewString \"a\"\n" +
                               own + "    NewString \"b\"\n" + own + "    PageDec\n" + own + "    PageDec\n" +
                               own + "    Push 1\n    CallFunc withPage\n    Pop\n" + own +
                               "    NewString \"c\"\n    NewString \"d\"\n    PageDec\n" + own +
                               "    PageDec\n" + own + "    Return\n.end\n";
    const Outcome outcome = RunBothWays(source);
    ASSERT_EQ(outcome.records.size(), 12u);
    // The same number twice running, another while "a" holds it, the first back once
    // "a" is let go of.
    EXPECT_EQ(outcome.records[0], outcome.records[1]);
    EXPECT_NE(outcome.records[1], outcome.records[2]);
    EXPECT_EQ(outcome.records[1], outcome.records[5]);
}

// Two pushes in a row are one step when the second is fused with nothing after it;
// the second keeps its own step for a jump that lands on it.
TEST(FastCode, PushPairsAreOneStep)
{
    using ryn3vm::Opcode;
    const std::vector<std::uint8_t> code = Code({{Opcode::Push, {1}},
                                                 {Opcode::Push, {2}},
                                                 {Opcode::Push, {3}},
                                                 {Opcode::Push, {4}},
                                                 {Opcode::IntPlus, {}},
                                                 {Opcode::Push, {5}},
                                                 {Opcode::Return, {}}});
    ryn3vm::CFastCode fast;
    fast.Build(code.data(), static_cast<std::uint32_t>(code.size()));
    // 1 and 2, then 2 and 3 for a jump to 2; 3 alone, as 4 is fused with the operator;
    // 5 alone before the return.
    EXPECT_EQ(fast.At(0), ryn3vm::fastop::kPushPush);
    EXPECT_EQ(fast.At(6), ryn3vm::fastop::kPushPush);
    EXPECT_EQ(fast.At(12), ryn3vm::fastop::kPush);
    EXPECT_EQ(fast.At(18), ryn3vm::fastop::kPushIntPlus);
    EXPECT_EQ(fast.At(26), ryn3vm::fastop::kPush);
}

// The walk of a leaf's code follows jumps and falls through to every step it can reach.
TEST(FastCode, LeafCodeReachesOnlyStepsThatCallNothing)
{
    using ryn3vm::Opcode;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        bool leaf;
    };
    // "a loop" counts a local down: its read, the jump out to the return, the decrement
    // and the jump back.
    const std::vector<Case> cases = {
        {"a loop",
         Code({{Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::Ref, {1}},
               {Opcode::JumpIfZero, {36}},
               {Opcode::PushLocalPageNumber, {}},
               {Opcode::Push, {0}},
               {Opcode::VariableDec, {}},
               {Opcode::Jump, {0}},
               {Opcode::Push, {1}},
               {Opcode::Return, {}}}),
         true},
        {"a call after a branch",
         Code({{Opcode::Push, {0}},
               {Opcode::JumpIfZero, {20}},
               {Opcode::Push, {1}},
               {Opcode::Return, {}},
               {Opcode::CallFunc, {0}},
               {Opcode::Return, {}}}),
         false},
        {"a call past a return it never reaches",
         Code({{Opcode::Push, {1}}, {Opcode::Return, {}}, {Opcode::CallFunc, {0}}, {Opcode::Return, {}}}),
         true},
        {"falling off the end", Code({{Opcode::Push, {1}}, {Opcode::Pop, {}}}), false},
        {"a jump past the code", Code({{Opcode::Jump, {100}}, {Opcode::Return, {}}}), false},
        {"a jump into an instruction", Code({{Opcode::Jump, {8}}, {Opcode::Push, {0}}, {Opcode::Return, {}}}),
         false},
        {"a delegate call", Code({{Opcode::PrepareCallDelegate, {0}}, {Opcode::Return, {}}}), false},
        {"a page released", Code({{Opcode::Push, {1}}, {Opcode::PageDec, {}}, {Opcode::Return, {}}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ryn3vm::CFastCode fast;
        const auto size = static_cast<std::uint32_t>(c.code.size());
        fast.Build(c.code.data(), size);
        EXPECT_EQ(ryn3vm::IsLeafCode(fast, c.code.data(), size, 0), c.leaf);
    }
}

}  // namespace
}  // namespace vmtest
