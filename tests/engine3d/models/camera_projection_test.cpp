/*
 * Checks the projection matrices for both signs of the field of view: a positive fov gives a
 * perspective matrix, a negative one an orthographic matrix scaled by -fov. SetProjection also
 * stores its arguments in the SProjection, while SetOrthographicProjection leaves those fields
 * alone.
 */
#include "engine3d/models/camera_projection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lumboengine::SProjection;

struct SExpected {
    int row;
    int column;
    float value;
};

TEST(CameraProjection, PerspectiveOrthographicAndFlatDepth)
{
    struct SCase {
        const char* what;
        int32_t width, height;
        float nearZ, farZ, fov;
        std::vector<SExpected> elements;
    };
    // At fov 90 M00 is 1 / tan(45) = 1, and M11 is M00 times width / height. Perspective depth
    // puts far / (far - near) = 1001 / 1000 in M22 and -near times that in M32; orthographic M22
    // is 1 / (100 - 0). Where near equals far or the height is 0, the elements that would divide
    // by zero are expected to be 0.
    const SCase cases[] = {
        {"perspective 90",
         1280,
         720,
         1.0f,
         1001.0f,
         90.0f,
         {{0, 0, 1.0f},
          {1, 1, 1280.0f / 720.0f},
          {2, 2, 1.001f},
          {3, 2, -1.001f},
          {2, 3, 1.0f},
          {3, 3, 0.0f}}},
        {"orthographic",
         400,
         200,
         0.0f,
         100.0f,
         -10.0f,
         {{0, 0, 10.0f}, {1, 1, 20.0f}, {2, 2, 0.01f}, {3, 2, 0.0f}, {3, 3, 1.0f}, {2, 3, 0.0f}}},
        {"perspective near = far", 640, 480, 5.0f, 5.0f, 60.0f, {{2, 2, 0.0f}, {3, 2, 0.0f}, {2, 3, 1.0f}}},
        {"orthographic near = far", 640, 480, 5.0f, 5.0f, -2.0f, {{2, 2, 0.0f}, {3, 2, 0.0f}, {3, 3, 1.0f}}},
        {"orthographic height 0", 640, 0, 1.0f, 2.0f, -2.0f, {{0, 0, 2.0f}, {1, 1, 0.0f}}},
    };
    for (const SCase& c : cases) {
        SProjection projection;
        lumboengine::SetProjection(projection, c.width, c.height, c.nearZ, c.farZ, c.fov);
        for (const SExpected& e : c.elements) {
            EXPECT_NEAR(projection.matrix(e.row, e.column), e.value, 1e-6f)
                << c.what << " M" << e.row << e.column;
        }
        EXPECT_EQ(projection.width, c.width) << c.what;
        EXPECT_EQ(projection.height, c.height) << c.what;
        EXPECT_EQ(projection.nearZ, c.nearZ) << c.what;
        EXPECT_EQ(projection.farZ, c.farZ) << c.what;
        EXPECT_EQ(projection.fov, c.fov) << c.what;
        // Elements no form sets stay 0.
        EXPECT_EQ(projection.matrix(0, 1), 0.0f) << c.what;
        EXPECT_EQ(projection.matrix(3, 0), 0.0f) << c.what;
        EXPECT_EQ(projection.matrix(1, 3), 0.0f) << c.what;
    }
}

TEST(CameraProjection, OrthographicFillsOnlyTheMatrix)
{
    SProjection projection;
    projection.width = 7;
    projection.fov = 3.0f;
    // The scale is passed as a positive 4 here, so M11 is 4 * 100 / 50 = 8. Depths 1 to 11 give
    // M22 = 1 / 10.
    lumboengine::SetOrthographicProjection(projection, 100, 50, 1.0f, 11.0f, 4.0f);
    EXPECT_EQ(projection.width, 7);
    EXPECT_EQ(projection.fov, 3.0f);
    EXPECT_EQ(projection.matrix(0, 0), 4.0f);
    EXPECT_EQ(projection.matrix(1, 1), 8.0f);
    EXPECT_FLOAT_EQ(projection.matrix(2, 2), 0.1f);
    EXPECT_FLOAT_EQ(projection.matrix(3, 2), -0.1f);
}

}  // namespace
