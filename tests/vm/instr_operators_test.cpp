// Int and float operators, conversions and compound assignments, run as programs so
// that each case goes through the dispatcher.
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "base/sjis_literal.h"
#include "machine_fixture.h"

namespace vmtest {
namespace {

// Stack values and records are 32-bit integers, so floats go into a program and come back as their
// bit patterns. This also keeps 0.0 apart from -0.0, which compare as equal floats.
std::int32_t Bits(float value)
{
    return std::bit_cast<std::int32_t>(value);
}

// A quiet NaN with the sign bit clear. Its exact bits matter because results are compared as
// integers, and a float comparison of NaN with itself would fail.
constexpr std::int32_t kNaN = 0x7FC00000;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// One instruction with its operands and result. a is pushed first and is the left operand; b is
// ignored in unary runs, where the tables give it as 0.
struct OperatorCase {
    const char* instruction;
    std::int32_t a;
    std::int32_t b;
    std::int32_t expected;
};

class OperatorTest : public MachineTest {
protected:
    // Runs every case in one program; each result is recorded.
    void RunCases(const std::vector<OperatorCase>& cases, bool unary)
    {
        std::string body;
        for (const OperatorCase& c : cases) {
            body += "    Push " + std::to_string(c.a) + "\n";
            if (!unary) {
                body += "    Push " + std::to_string(c.b) + "\n";
            }
            // Record takes the result off the stack straight away, so every case starts from the
            // same depth and the records come in the order of the cases.
            body += std::string("    ") + c.instruction + "\n    CallHll Test, Record, 0\n";
        }
        const std::string source = ".function void main()\n" + body + "    Return\n.end\n";
        Assemble(std::u8string(source.begin(), source.end()));
        ASSERT_TRUE(StartAndRun());
        EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
        // Stops here if a result is missing, because the loop below reads records by the index of
        // the case.
        ASSERT_EQ(records.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(records[i], cases[i].expected)
                << cases[i].instruction << " " << cases[i].a << ", " << cases[i].b;
        }
    }
};

TEST_F(OperatorTest, IntOperatorsWrapAndNeverTrap)
{
    // Division and modulus by zero give 0, and -7 / 2 truncates towards zero to -3. The smallest
    // int divided by -1 wraps to itself, where a plain division instruction could trap. Shift
    // counts use their low five bits, so 33 shifts by 1, and a right shift keeps the sign. 65536 *
    // 65536 is 2^32, which wraps to 0.
    RunCases(
        {
            {"IntDivides", 7, 0, 0},
            {"IntModulus", 7, 0, 0},
            {"IntDivides", -7, 2, -3},
            {"IntModulus", -7, 2, -1},
            {"IntDivides", kIntMin, -1, kIntMin},
            {"IntModulus", kIntMin, -1, 0},
            {"IntLeftShift", 1, 32, 1},
            {"IntLeftShift", 1, 33, 2},
            {"IntRightShift", -8, 1, -4},
            {"IntRightShift", -8, 33, -4},
            {"IntPlus", kIntMax, 1, kIntMin},
            {"IntMinus", kIntMin, 1, kIntMax},
            {"IntMultiplies", 65536, 65536, 0},
            {"IntLess", -1, 0, 1},
            {"IntGreaterEqual", kIntMin, kIntMax, 0},
        },
        false);
}

TEST_F(OperatorTest, FloatOperatorsFollowSinglePrecisionAndIeeeComparisons)
{
    // Dividing by zero of either sign gives 0.0 instead of infinity, but a NaN divisor is not
    // treated as zero and stays NaN. 16777216 is 2^24, where adding 1 is lost in single precision.
    // With NaN, only the not-equal comparison is true.
    RunCases(
        {
            {"FloatDivides", Bits(1.0f), Bits(0.0f), Bits(0.0f)},
            {"FloatDivides", Bits(1.0f), Bits(-0.0f), Bits(0.0f)},
            {"FloatDivides", Bits(0.0f), kNaN, kNaN},
            {"FloatPlus", Bits(16777216.0f), Bits(1.0f), Bits(16777216.0f)},
            {"FloatMultiplies", Bits(0.1f), Bits(3.0f), Bits(0.1f * 3.0f)},
            {"FloatNotEqualTo", kNaN, kNaN, 1},
            {"FloatEqualTo", kNaN, kNaN, 0},
            {"FloatLess", kNaN, Bits(1.0f), 0},
            {"FloatGreaterEqual", kNaN, Bits(1.0f), 0},
            {"FloatEqualTo", Bits(0.0f), Bits(-0.0f), 1},
            {"FloatLessEqual", Bits(-1.0f), Bits(-1.0f), 1},
        },
        false);
}

TEST_F(OperatorTest, ConversionsTruncateRoundAndSaturateToTheSmallestInt)
{
    // Fractions are cut off towards zero. NaN and values outside the int range give the smallest
    // int, even when they are too large, so 2^31 turns negative. 2147483520 is the largest float
    // below 2^31 and converts exactly. 16777217 needs one bit more than a float holds and rounds
    // to 16777216. Negating NaN flips its sign bit only.
    RunCases(
        {
            {"FloatToInt", Bits(2.9f), 0, 2},
            {"FloatToInt", Bits(-2.9f), 0, -2},
            {"FloatToInt", Bits(3e9f), 0, kIntMin},
            {"FloatToInt", Bits(-3e9f), 0, kIntMin},
            {"FloatToInt", Bits(2147483648.0f), 0, kIntMin},
            {"FloatToInt", Bits(-2147483648.0f), 0, kIntMin},
            {"FloatToInt", Bits(2147483520.0f), 0, 2147483520},
            {"FloatToInt", kNaN, 0, kIntMin},
            {"IntToFloat", 16777217, 0, Bits(16777216.0f)},
            {"IntToFloat", -3, 0, Bits(-3.0f)},
            {"FloatNegate", Bits(0.0f), 0, Bits(-0.0f)},
            {"FloatNegate", kNaN, 0, static_cast<std::int32_t>(0xFFC00000u)},
            {"IntToBool", -5, 0, 1},
        },
        true);
}

TEST_F(MachineTest, CompoundAssignmentsChangeTheVariableAndLeaveItsNewValue)
{
    // Each assignment takes a page, an index and a value, and leaves the new value, which is
    // either recorded or popped. x goes from 7 to 0 by the division by zero, then to the smallest
    // int, and modulus -1 makes it 0 again. f is divided by -0.0 and becomes 0.0.
    Assemble(
        u8R"qasm(
.global int x
.global float f
.function void main()
    PushGlobalPageNumber
    Push 0
    Push 7
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Push 0
    IntDividesAssign
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Push -2147483648
    IntPlusAssign
    Pop
    PushGlobalPageNumber
    Push 0
    Push -1
    IntModulusAssign
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 1
    Push 1.5
    F_PLUSA
    Pop
    PushGlobalPageNumber
    Push 1
    Push -0.0
    F_DIVA
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // The last 0 is read back from x itself, so the result was stored and not just left on the
    // stack.
    EXPECT_EQ(records, std::vector<std::int32_t>({0, 0, Bits(0.0f), 0}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, CompoundAssignmentOutsideThePageReportsOnceAndLeavesTheOperand)
{
    // The globals page holds one variable, so index 1 is the first one out of range.
    Assemble(
        u8R"qasm(
.global int x
.function void main()
    PushGlobalPageNumber
    Push 1
    Push 42
    IntPlusAssign
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    // A stopped program runs nothing more, so the result is read off the stack.
    vm->Run();
    // Exactly one message: the program stopped inside the instruction, so not even the notice that
    // main has ended follows.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "【 IntPlusAssign 】命令\n範囲外アクセスエラー\n(Page = 0, Index = 1)\n要素数 = 1"_sj);
    // The operand 42 is still on top, so a failed assignment leaves its right side as its value.
    const memory::CFastIntVector& stack = vm->GetValueStack();
    EXPECT_EQ(stack.GetData()[stack.GetSize() - 1], 42);
}

TEST_F(MachineTest, CompoundAssignmentOnANonVariablePageNamesThePage)
{
    // NewString does give a valid page, but it holds a text and no variables, so the assignment
    // finds nothing to change there.
    Assemble(
        u8R"qasm(
.function void main()
    NewString "s"
    Push 0
    Push 1
    F_MULA
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_FALSE(errors.empty());
    // Calling rfind with position 0 checks only that the message starts with this text. The page
    // number after it depends on what was allocated before.
    EXPECT_EQ(errors[0].rfind("【 F_MULA 】命令\nページの取得に失敗しました\nページ番号 = "_sj, 0), 0u)
        << errors[0];
}

}  // namespace
}  // namespace vmtest
