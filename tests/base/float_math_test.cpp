/*
 * Compares math::Floorf with a table of exact results, then checks NaN and minus zero by
 * classification, because EXPECT_EQ fails on NaN and treats both zeros as equal.
 */
#include "base/float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FloorfTest, RoundsTowardsMinusInfinityAndKeepsWhatHasNoFloor)
{
    struct Case {
        float value;
        float floor;
    };
    // From 8388608 (2^23) upwards a float has no fraction bits, so 8388607.5 is the largest value
    // whose floor differs from itself.
    const Case cases[] = {
        {0.0f, 0.0f},
        {1.5f, 1.0f},
        {-1.5f, -2.0f},
        {-0.25f, -1.0f},
        {2.0f, 2.0f},
        {-3.0f, -3.0f},
        {0.999999f, 0.0f},
        {8388607.5f, 8388607.0f},
        {-8388607.5f, -8388608.0f},
        {8388608.0f, 8388608.0f},
        {-1.0e30f, -1.0e30f},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math::Floorf(c.value), c.floor) << c.value;
    }
    EXPECT_TRUE(std::isnan(math::Floorf(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::signbit(math::Floorf(-0.0f))) << "minus zero stays minus zero";
}

}  // namespace
