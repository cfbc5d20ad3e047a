/*
 * Drives the math library through its dispatch function, where a function number picks the
 * operation and script values carry the arguments and the answer. Table rows pair inputs with
 * expected answers, so a failure prints the function number or the input value. The generator
 * tests depend on call order, because each draw advances the state that the next draw reads. The
 * fixture makes fresh generators for each test, so no test sees a stream another has advanced.
 */
#include "vmlib/math/math_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "library_fixture.h"
#include "vmlib/random/random_generators.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;

class MathLibraryTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        CreateRandomGenerators();
    }
    void TearDown() override
    {
        // Runs before the base teardown, the reverse of SetUp. It must also accept generators that
        // are already gone, since the last test destroys them itself.
        math::DestroyRandomGenerators();
        LibraryTest::TearDown();
    }
    template <class... A>
    ryn3vm::ScriptValue Math(int function, A&&... arguments)
    {
        return Call(math::MathDispatch, function, std::forward<A>(arguments)...);
    }
};

TEST_F(MathLibraryTest, TrigonometryInDegreesAndTheRest)
{
    struct Row {
        int function;
        float argument;
        float expected;
    };
    for (const Row& row : std::vector<Row>{{0, 60.0f, 0.5f},
                                           {1, 30.0f, 0.5f},
                                           {2, 45.0f, 1.0f},
                                           {3, 1.0f, 1.5707964f},
                                           {4, 1.0f, 0.0f},
                                           {5, 1.0f, 0.7853982f},
                                           {8, -2.5f, 2.5f},
                                           {13, 9.0f, 3.0f},
                                           {14, 1.0f, 0.0f},
                                           {15, 1000.0f, 3.0f}}) {
        EXPECT_NEAR(FloatOf(Math(row.function, Float(row.argument))), row.expected, 1e-6f) << row.function;
    }
    // Sine part first, cosine part second: (1, -1) lies in the second quadrant, so the answer is
    // three quarters of pi, 2.3561945. Swapped arguments would give -0.7853982. The inverse
    // functions answer in radians although functions 0 to 2 take degrees.
    EXPECT_NEAR(FloatOf(Math(6, Float(1.0f), Float(-1.0f))), 2.3561945f, 1e-6f);
    EXPECT_FLOAT_EQ(FloatOf(Math(12, Float(2.0f), Float(10.0f))), 1024.0f);
    // The single-precision factor, not the double one: cos(90) is not quite 0.
    EXPECT_FLOAT_EQ(FloatOf(Math(0, Float(90.0f))), std::cos(90.0f * 0.017453292f));
}

TEST_F(MathLibraryTest, RoundingToIntFollowsTheMachine)
{
    struct Row {
        float value;
        std::int32_t ceil;
        std::int32_t floor;
        std::int32_t round;
    };
    const std::int32_t smallest = std::numeric_limits<std::int32_t>::min();
    const float inf = std::numeric_limits<float>::infinity();
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Values outside the 32-bit
    // range, infinities and NaN all give the smallest int, whichever the direction. For
    // -2147483648.0f that same answer is the exact value, as it still fits.
    for (const Row& row : std::vector<Row>{{2.5f, 3, 2, 3},
                                           {-2.5f, -2, -3, -3},
                                           {0.5f, 1, 0, 1},
                                           {-0.4f, 0, -1, 0},
                                           {3e9f, smallest, smallest, smallest},
                                           {-3e9f, smallest, smallest, smallest},
                                           {-2147483648.0f, smallest, smallest, smallest},
                                           {inf, smallest, smallest, smallest},
                                           {-inf, smallest, smallest, smallest},
                                           {std::nanf(""), smallest, smallest, smallest}}) {
        EXPECT_EQ(IntOf(Math(9, Float(row.value))), row.ceil) << row.value;
        EXPECT_EQ(IntOf(Math(10, Float(row.value))), row.floor) << row.value;
        EXPECT_EQ(IntOf(Math(11, Float(row.value))), row.round) << row.value;
    }
    EXPECT_EQ(IntOf(Math(7, Int(-5))), 5);
    // The smallest int has no positive counterpart in 32 bits, so its absolute value stays
    // negative.
    EXPECT_EQ(IntOf(Math(7, Int(smallest))), smallest);
}

TEST_F(MathLibraryTest, MinimumMaximumAndClamp)
{
    const float nan = std::nanf("");
    EXPECT_EQ(IntOf(Math(25, Int(3), Int(-2))), -2);
    // A NaN argument is passed over and the number wins. The rows put it first here and in the
    // middle for function 28, so its position must not matter.
    EXPECT_FLOAT_EQ(FloatOf(Math(26, Float(nan), Float(1.5f))), 1.5f);
    EXPECT_EQ(IntOf(Math(27, Int(3), Int(1), Int(2))), 1);
    EXPECT_FLOAT_EQ(FloatOf(Math(28, Float(3.0f), Float(nan), Float(2.0f))), 2.0f);
    EXPECT_EQ(IntOf(Math(29, Int(4), Int(3), Int(9), Int(-7))), -7);
    EXPECT_FLOAT_EQ(FloatOf(Math(30, Float(4.0f), Float(3.0f), Float(9.0f), Float(-7.0f))), -7.0f);
    EXPECT_EQ(IntOf(Math(31, Int(3), Int(-2))), 3);
    EXPECT_FLOAT_EQ(FloatOf(Math(32, Float(nan), Float(-1.5f))), -1.5f);
    EXPECT_EQ(IntOf(Math(33, Int(3), Int(10), Int(2))), 10);
    EXPECT_FLOAT_EQ(FloatOf(Math(34, Float(3.0f), Float(10.0f), Float(2.0f))), 10.0f);
    EXPECT_EQ(IntOf(Math(35, Int(4), Int(3), Int(9), Int(-7))), 9);
    EXPECT_FLOAT_EQ(FloatOf(Math(36, Float(4.0f), Float(3.0f), Float(9.0f), Float(-7.0f))), 9.0f);
    struct Clamp {
        std::int32_t value;
        std::int32_t low;
        std::int32_t high;
        std::int32_t out;
    };
    // With low above high: low below low, high otherwise.
    for (const Clamp& row :
         std::vector<Clamp>{{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {3, 10, 0, 10}, {12, 10, 0, 0}}) {
        // The low bound is tested first. With bounds 10 and 0, the value 3 is below 10 and gives
        // 10, while 12 is not below 10 but is above 0 and gives 0.
        EXPECT_EQ(IntOf(Math(37, Int(row.value), Int(row.low), Int(row.high))), row.out) << row.value;
        EXPECT_FLOAT_EQ(
            FloatOf(Math(38, Float(static_cast<float>(row.value)), Float(static_cast<float>(row.low)),
                         Float(static_cast<float>(row.high)))),
            static_cast<float>(row.out))
            << row.value;
    }
}

TEST_F(MathLibraryTest, GeneratorsThroughTheLibrary)
{
    EXPECT_EQ(Math(20, Int(5489)).type, typecode::kVoid);
    // The first word is halved so that it fits a non-negative int: 3499211612 becomes 1749605806.
    EXPECT_EQ(IntOf(Math(22)), static_cast<std::int32_t>(3499211612u >> 1));
    // The second and third words of the stream of 5489, as floats.
    EXPECT_FLOAT_EQ(FloatOf(Math(23)), static_cast<float>(581869302u) / 4294967296.0f);
    // Dividing the word by 2 to the 32nd maps it onto the unit range, here about 0.9058.
    EXPECT_FLOAT_EQ(FloatOf(Math(24)), static_cast<float>(3890346734u) / 4294967296.0f);

    Math(16, Int(1234));
    const std::int32_t first = IntOf(Math(18));
    const float second = FloatOf(Math(19));
    // The same seed must restart the sequence, so the int and the float drawn next have to repeat
    // in the same order.
    Math(16, Int(1234));
    EXPECT_EQ(IntOf(Math(18)), first);
    EXPECT_FLOAT_EQ(FloatOf(Math(19)), second);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0.0f);
    EXPECT_LE(second, 1.0f);
    EXPECT_EQ(Math(17).type, typecode::kVoid);
    EXPECT_EQ(Math(21).type, typecode::kVoid);

    // Without generators the draws answer 0.
    math::DestroyRandomGenerators();
    EXPECT_EQ(IntOf(Math(22)), 0);
    EXPECT_EQ(IntOf(Math(18)), 0);
    // Seeding without generators still answers void, as a known function does. The numbers 39 and
    // -1 lie outside the table and answer kNone instead, which tells an unknown function from one
    // without a result.
    EXPECT_EQ(Math(16, Int(1)).type, typecode::kVoid);
    EXPECT_EQ(Math(39).type, typecode::kNone);
    EXPECT_EQ(Math(-1).type, typecode::kNone);
}

}  // namespace
}  // namespace vmlibtest
