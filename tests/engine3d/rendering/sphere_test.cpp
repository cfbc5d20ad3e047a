// Bounding spheres and the translucent ball that shows one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/rendering/sphere.h"
#include "graphics/engine_fixture.h"

namespace {

using lumboengine::CSphere;
using lumboengine::CSphereVolume;

// The centre is the middle of the box around all spheres, and the radius reaches the far side of
// the furthest one. For the two unit spheres the box runs from x = -2 to 4, so the centre is 1 and
// the radius is 2 + 1 = 3. An empty list gives all zeros.
TEST(SphereVolumeTest, MergedSphereIsCentredOnTheBoxOfAllSpheres)
{
    const struct {
        const char* what;
        std::vector<CSphereVolume> spheres;
        CSphereVolume merged;
    } cases[] = {
        {"none", {}, {0, 0, 0, 0}},
        {"one stays as it is", {{1.5f, -2.0f, 3.0f, 0.25f}}, {1.5f, -2.0f, 3.0f, 0.25f}},
        {"two unit spheres", {{-1, 0, 0, 1}, {3, 0, 0, 1}}, {1, 0, 0, 3}},
        {"one inside another", {{0, 0, 0, 4}, {1, 1, 0, 1}}, {0, 0, 0, 4}},
        {"a point and a sphere", {{0, 0, 0, 0}, {0, 4, 0, 2}}, {0, 3, 0, 3}},
    };
    for (const auto& c : cases) {
        const CSphereVolume merged = lumboengine::MergeSphereVolumes(c.spheres);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(merged.centre[axis], c.merged.centre[axis]) << c.what << " axis " << axis;
        }
        EXPECT_FLOAT_EQ(merged.radius, c.merged.radius) << c.what;
    }
}

class SphereTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the mesh drawer is created with engine_. A
        // failed assertion here keeps the test body from running.
        EngineTest::SetUp();
        ASSERT_TRUE(render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
    }
    void TearDown() override
    {
        // The sphere and the mesh drawer were made with the engine, so both are let go before the
        // base class takes it down.
        sphere_.reset();
        render_.SetMeshDrawer(nullptr);
        EngineTest::TearDown();
    }

    // The handle of the last buffer bound by a log line starting with the prefix.
    platform::gpu::Handle LastBound(const std::string& prefix)
    {
        // Searches from the newest line back, so an earlier binding of the same kind is passed
        // over. The prefix must end just before the number, because stoul throws if no digits
        // follow.
        for (auto line = Log().rbegin(); line != Log().rend(); ++line) {
            if (line->compare(0, prefix.size(), prefix) == 0) {
                return static_cast<platform::gpu::Handle>(std::stoul(line->substr(prefix.size())));
            }
        }
        // 0 stands for no such line. Callers check the contents they look up for null before
        // reading them.
        return 0;
    }

    // Held by pointer so that TearDown can destroy it before the engine goes; a plain member would
    // outlive the base TearDown.
    std::unique_ptr<CSphere> sphere_ = std::make_unique<CSphere>();
    lumboengine::CRenderParam render_;
};

TEST_F(SphereTest, BuffersHoldTheUnitSphereWoundOneWay)
{
    ASSERT_TRUE(sphere_->Create(engine_));
    // Drawing is what binds the two buffers, and the binding lines in the log are how their
    // handles are found below.
    ASSERT_TRUE(sphere_->Draw(lumboengine::kPassTranslucent, render_, engine_));
    const auto* vertexBytes = Device().Contents(LastBound("SetVertexBuffer "));
    const auto* indexBytes = Device().Contents(LastBound("SetIndexBuffer "));
    ASSERT_NE(vertexBytes, nullptr);
    ASSERT_NE(indexBytes, nullptr);
    // Two poles and 14 rings of 16 vertices make 226. The two caps have 16 triangles each and the
    // 13 bands between rings have 32 each: 32 + 416 = 448 triangles, or 1344 indices of 2 bytes.
    ASSERT_EQ(vertexBytes->size(), 226u * 88u);
    ASSERT_EQ(indexBytes->size(), 1344u * 2u);
    std::vector<uint16_t> indices(1344);
    std::memcpy(indices.data(), indexBytes->data(), indexBytes->size());
    // Mirrors the vertex layout byte for byte: 36 for the three vectors, 8 for the colours, 24 for
    // uv, 4 for bones and 16 for weights make 88. The bytes are copied straight into it, so a
    // change to the layout has to be made here too.
    struct SVertex {
        float position[3], normal[3], tangent[3];
        uint32_t colour0, colour1;
        float uv[6];
        uint8_t bones[4];
        float weights[4];
    };
    static_assert(sizeof(SVertex) == 88);
    std::vector<SVertex> vertices(226);
    std::memcpy(vertices.data(), vertexBytes->data(), vertexBytes->size());

    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 3), (std::vector<uint16_t>{0, 1, 2}));
    // Indices 45 to 47 are the sixteenth and last triangle of the top cap, where the ring of
    // vertices 1 to 16 closes by going back to vertex 1.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 45, indices.begin() + 48),
              (std::vector<uint16_t>{0, 16, 1}));
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 3, indices.end()), (std::vector<uint16_t>{209, 224, 225}))
        << "the bottom cap closes on the last vertex";
    EXPECT_FLOAT_EQ(vertices[0].position[1], 1.0f);
    EXPECT_FLOAT_EQ(vertices[225].position[1], -1.0f);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const SVertex& v = vertices[i];
        const float length = std::sqrt(v.position[0] * v.position[0] + v.position[1] * v.position[1] +
                                       v.position[2] * v.position[2]);
        EXPECT_NEAR(length, 1.0f, 1e-5f) << i;
        // On a unit sphere about the origin the outward normal equals the position, so one serves
        // to check the other.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(v.normal[axis], v.position[axis], 1e-5f) << i;
            EXPECT_EQ(v.tangent[axis], 0.0f) << i;
        }
        // The top byte, 0x80, is 128 of 255: the half alpha the ball is blended with.
        EXPECT_EQ(v.colour0, 0x80ff0000u) << i;
        EXPECT_EQ(v.colour1, 0xffffffffu) << i;
        EXPECT_EQ(v.weights[0], 0.0f) << i;
    }
    // Every triangle turns the same way seen from outside, so culling keeps one side of the whole ball.
    int outward = 0;
    int inward = 0;
    for (size_t t = 0; t < indices.size(); t += 3) {
        ASSERT_LT(indices[t + 2], 226) << t;
        const float* a = vertices[indices[t]].position;
        const float* b = vertices[indices[t + 1]].position;
        const float* c = vertices[indices[t + 2]].position;
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges gives the triangle's normal, whose direction depends on
        // the winding. The sum of the corners points away from the origin, so the sign of their
        // dot product tells whether that normal faces out or in.
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const float facing =
            n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]);
        (facing > 0.0f ? outward : inward) += 1;
    }
    EXPECT_EQ(outward + inward, 448);
    // Either winding passes as long as all 448 triangles agree. A single flipped one would give
    // 447 and 1, and culling would leave a hole in the ball.
    EXPECT_TRUE(outward == 448 || inward == 448) << outward << " outward, " << inward << " inward";
}

TEST_F(SphereTest, DrawsOnlyInTheTranslucentPassAtHalfAlpha)
{
    ASSERT_TRUE(sphere_->Create(engine_));
    ASSERT_TRUE(sphere_->SetVolume({1.0f, 2.0f, 3.0f, 0.5f}));
    const float* m = sphere_->GetWorldMatrix().m;
    // The radius scales the diagonal and the centre fills the last row, elements 12 to 14. The
    // buffers hold a unit sphere, so placing it takes only this matrix.
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    }
    for (int pass = 0; pass <= 6; ++pass) {
        // Counts only the lines this pass adds, since the log goes on growing through the loop.
        const size_t before = Log().size();
        ASSERT_TRUE(sphere_->Draw(pass, render_, engine_)) << pass;
        const int draws = static_cast<int>(
            std::count_if(Log().begin() + static_cast<long>(before), Log().end(),
                          [](const std::string& l) { return l.rfind("DrawIndexed ", 0) == 0; }));
        EXPECT_EQ(draws, pass == lumboengine::kPassTranslucent ? 1 : 0) << pass;
    }
    // After the whole loop the draw is still the last line, so the sphere logs nothing behind it.
    // The blend state it bound is therefore still bound for the check that follows.
    EXPECT_EQ(Log().back().rfind("DrawIndexed 1344 0", 0), 0u) << Log().back();
    const auto* blend = Device().Blend(Device().BoundBlend());
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->enable) << "alpha blending";
}

TEST_F(SphereTest, ASphereThatFailedToBeMadeDrawsNothing)
{
    for (const char* refused : {"buffer"}) {
        factory_->script->refuse.insert(refused);
        EXPECT_FALSE(sphere_->Create(engine_)) << refused;
        EXPECT_FALSE(sphere_->IsCreated());
        const size_t before = Log().size();
        // Drawing a sphere that was not made succeeds and does nothing, so callers cannot learn
        // from Draw that creation failed; IsCreated tells them.
        EXPECT_TRUE(sphere_->Draw(lumboengine::kPassTranslucent, render_, engine_));
        EXPECT_EQ(Log().size(), before) << "nothing reaches the device";
        // Lifts the refusal, without which the second Create below would fail as well.
        factory_->script->refuse.clear();
    }
    EXPECT_TRUE(sphere_->Create(engine_)) << "made again from nothing";
    EXPECT_TRUE(sphere_->IsCreated());
}

TEST_F(SphereTest, AnUncreatedSphereAnswersAsADrawInstance)
{
    EXPECT_TRUE(sphere_->Draw(lumboengine::kPassTranslucent, render_, engine_));
    EXPECT_TRUE(sphere_->IsTranslucent());
    EXPECT_EQ(sphere_->GetDepth(), 0.0f);
    EXPECT_EQ(sphere_->GetBatchKey(0), 0u);
    EXPECT_EQ(sphere_->GetBatchKey(1), 0u);
    EXPECT_FALSE(sphere_->CastsShadow());
    const CSphereVolume& bound = sphere_->GetBoundingSphere();
    EXPECT_EQ(bound.radius, 0.0f);
    CSphere other;
    EXPECT_EQ(&other.GetBoundingSphere(), &bound) << "one shared empty sphere per class";
}

TEST_F(SphereTest, PlacingTheSphereRefillsWhatTheDeviceLost)
{
    ASSERT_TRUE(sphere_->Create(engine_));
    // The order matters: the loss, then the release of the device's objects, then their
    // restoration. The buffers exist again after that but hold no data, so SetVolume has to run
    // before the next Draw to fill them.
    Device().ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    EXPECT_FALSE(sphere_->GetVertexBuffer()->IsWritten());
    EXPECT_FALSE(sphere_->GetIndexBuffer()->IsWritten());
    ASSERT_TRUE(sphere_->SetVolume({0.0f, 0.0f, 0.0f, 2.0f}));
    EXPECT_TRUE(sphere_->GetVertexBuffer()->IsWritten());
    EXPECT_TRUE(sphere_->GetIndexBuffer()->IsWritten());
    ASSERT_TRUE(sphere_->Draw(lumboengine::kPassTranslucent, render_, engine_));
    const auto* indexBytes = Device().Contents(LastBound("SetIndexBuffer "));
    ASSERT_NE(indexBytes, nullptr);
    ASSERT_EQ(indexBytes->size(), 1344u * 2u);
    uint16_t first[3];
    std::memcpy(first, indexBytes->data(), sizeof first);
    // Index 0 of the first triangle is 0 and would look the same in a zeroed buffer, so only the 1
    // and the 2 prove that the data was written again.
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[2], 2);
}

}  // namespace
