// Billboards: their frame pictures, the quad they write and how they draw, on the recording device.
#include "engine3d/effects/billboard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/effects/particle_billboard.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
#include "particle_fakes.h"

namespace lumboengine {
namespace {

using effecttest::CFakeParticleResources;

// Holds one billboard, the fake resources it loads from and the render parameters it draws with.
// Tests that need a drawable billboard call Ready first; the others set up the file lists
// themselves.
class BillboardTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The drawer has to be in render_ before a test passes render_ to Draw.
        ASSERT_TRUE(render_.CreateMeshDrawer<CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
    }
    void TearDown() override
    {
        // The billboard and the mesh drawer were both made with engine_, so they are given up
        // before the base class tears down.
        billboard_.Reset();
        render_.SetMeshDrawer(nullptr);
        EngineTest::TearDown();
    }
    // A billboard of `frames` frames, all present, ready to draw frame 0.
    void Ready(int frames, bool alpha)
    {
        // Frame 0 has the plain name and later frames carry their index: three frames give
        // Fire.png, Fire[1].png and Fire[2].png. With alpha set, each name is also entered in
        // alphaFiles, which changes the blend the billboard picks.
        for (int i = 0; i < frames; ++i) {
            const std::string name =
                i == 0 ? "Effect\\Fire\\Fire.png" : "Effect\\Fire\\Fire[" + std::to_string(i) + "].png";
            resources_.files.insert(name);
            if (alpha) {
                resources_.alphaFiles.insert(name);
            }
        }
        // Names come first, then textures and the vertex buffer, and last the frame to show. Being
        // fatal assertions, a failed step ends this helper but not the test that called it.
        ASSERT_TRUE(billboard_.LoadFrames("Effect\\Fire", frames, resources_));
        ASSERT_TRUE(billboard_.CreateTextures(engine_));
        ASSERT_TRUE(billboard_.CreateVertexBuffer(engine_));
        billboard_.SetFrame(0.0f);
    }
    // Counts draws since the log began, so tests compare it with an earlier value.
    int Draws() { return Count("Draw "); }

    CFakeParticleResources resources_;
    CBillboard billboard_;
    CRenderParam render_;
};

TEST_F(BillboardTest, FramePicturesAreNamedAfterTheBillboard)
{
    resources_.files = {"Effect\\Fire\\Fire.png", "Effect\\Fire\\Fire[1].png", "Effect\\Fire\\Fire[2].png"};
    ASSERT_TRUE(billboard_.LoadFrames("Effect\\Fire", 3, resources_));
    EXPECT_EQ(billboard_.GetFrameNames(), resources_.requested);
    EXPECT_EQ(resources_.requested,
              (std::vector<std::string>{"Effect\\Fire\\Fire.png", "Effect\\Fire\\Fire[1].png",
                                        "Effect\\Fire\\Fire[2].png"}));
    // The fake keeps adding to its request list, so it is cleared before each load that is checked
    // on its own.
    resources_.requested.clear();
    EXPECT_FALSE(billboard_.LoadFrames("Effect\\Fire\\", 1, resources_));
    EXPECT_EQ(resources_.requested, (std::vector<std::string>{"Effect\\Fire\\.png"}))
        << "a trailing separator adds none and leaves an empty file name";
    resources_.requested.clear();
    // Zero frames load successfully without a single request.
    ASSERT_TRUE(billboard_.LoadFrames("Effect\\Fire", 0, resources_));
    EXPECT_TRUE(resources_.requested.empty());
    resources_.files.erase("Effect\\Fire\\Fire[2].png");
    EXPECT_FALSE(billboard_.LoadFrames("Effect\\Fire", 3, resources_))
        << "a missing frame fails the whole load";
}

TEST_F(BillboardTest, FramesAreClampedAsFloatsBeforeTheyBecomeInts)
{
    // Fractions are dropped, so 2.7 gives 2. Floats just below 2^31 lie 128 apart, so the largest
    // that fits an int is 2^31 - 128 = 2147483520, which is INT_MAX - 127. INT_MIN is a power of
    // two and is exact as a float. A frame that is not a number becomes 0.
    const struct {
        float frame;
        int index;
    } cases[] = {{2.7f, 2},          {-1.0f, -1},
                 {std::nanf(""), 0}, {1e30f, INT_MAX - 127},
                 {-1e30f, INT_MIN},  {std::numeric_limits<float>::infinity(), INT_MAX - 127}};
    for (const auto& c : cases) {
        billboard_.SetFrame(c.frame);
        EXPECT_EQ(billboard_.GetCurrentFrame(), c.index) << c.frame;
    }
}

TEST_F(BillboardTest, DrawsOnlyAValidFrameInTheTranslucentPass)
{
    Ready(2, false);
    const int before = Draws();
    // Each pass must report success, yet the count rises by one over the whole loop: passes other
    // than the translucent one are skipped, not failed.
    for (int pass = kPassOpaque; pass <= kPassOverlay; ++pass) {
        ASSERT_TRUE(billboard_.Draw(pass, render_, engine_)) << pass;
    }
    EXPECT_EQ(Draws(), before + 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test on
    // the last logged line.
    EXPECT_EQ(Log().back().rfind("Draw 4 0", 0), 0u) << Log().back();
    // With two frames the valid indices are 0 and 1, so 2 is the first one past the end. An
    // invalid frame is a successful draw of nothing.
    for (const float frame : {-1.0f, 2.0f, 1e30f}) {
        billboard_.SetFrame(frame);
        EXPECT_TRUE(billboard_.Draw(kPassTranslucent, render_, engine_)) << frame;
    }
    EXPECT_EQ(Draws(), before + 1);

    CBillboard none;
    resources_.requested.clear();
    ASSERT_TRUE(none.LoadFrames("Effect\\Fire", 0, resources_));
    ASSERT_TRUE(none.CreateVertexBuffer(engine_));
    none.SetFrame(0.0f);
    EXPECT_TRUE(none.Draw(kPassTranslucent, render_, engine_)) << "no frames: nothing to draw";
    EXPECT_EQ(Draws(), before + 1);
}

TEST_F(BillboardTest, BlendKindsChooseTheBlendAndOthersFail)
{
    // The expected mode is kind * 2, plus 1 for a picture with alpha: alpha with kind 1 gives mode
    // 3.
    const struct {
        bool alpha;
        int kind;
        int mode;
    } cases[] = {{false, 0, 0}, {false, 1, 2}, {true, 0, 1}, {true, 1, 3}};
    for (const auto& c : cases) {
        CBillboard billboard;
        // All cases use the same file name, so the fake's pictures and alpha marks are cleared
        // before the name gets a different alpha setting.
        resources_.pictures.clear();
        resources_.alphaFiles.clear();
        resources_.files = {"B\\B.png"};
        if (c.alpha) {
            resources_.alphaFiles = resources_.files;
        }
        ASSERT_TRUE(billboard.LoadFrames("B", 1, resources_));
        ASSERT_TRUE(billboard.CreateTextures(engine_));
        ASSERT_TRUE(billboard.CreateVertexBuffer(engine_));
        billboard.SetFrame(0.0f);
        billboard.blendKind = c.kind;
        ASSERT_TRUE(billboard.Draw(kPassTranslucent, render_, engine_));
        // The state left by the draw is saved, then the expected mode is set directly and the two
        // are compared. This way the test needs no knowledge of the device's blend values.
        const auto drawnWith = Device().BoundBlend();
        ASSERT_TRUE(engine_->SetBlendMode(c.mode));
        EXPECT_EQ(drawnWith, Device().BoundBlend()) << c.alpha << " " << c.kind;
        // Only kinds 0 and 1 have a blend; kind 2 makes Draw itself fail, unlike an invalid frame.
        billboard.blendKind = 2;
        EXPECT_FALSE(billboard.Draw(kPassTranslucent, render_, engine_));
    }
}

TEST_F(BillboardTest, TheQuadSpansTheCameraAxesAroundThePosition)
{
    Ready(1, false);
    billboard_.position = {1.0f, 2.0f, 3.0f};
    // Each corner holds an offset along the second axis given to BuildQuad, an offset along the
    // first, and a value to pass on. The first corner lands at x = 1 - 1 = 0 and y = 2 + 1 = 3.
    // The four values differ, so a mixed-up corner order would show.
    billboard_.corners = {
        {{-1.0f, 1.0f, 7u}, {1.0f, 1.0f, 8u}, {-1.0f, -1.0f, 9u}, {1.0f, -1.0f, 0xffffffffu}}};
    ASSERT_TRUE(billboard_.BuildQuad({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(billboard_.Draw(kPassTranslucent, render_, engine_));
    std::string prefix = "SetVertexBuffer ";
    platform::gpu::Handle bound = 0;
    // Walks the log from its end to the latest vertex buffer that was bound, passing over lines
    // that bind handle 0. That is the buffer the draw used.
    for (auto line = Log().rbegin(); line != Log().rend() && bound == 0; ++line) {
        if (line->compare(0, prefix.size(), prefix) == 0) {
            bound = static_cast<platform::gpu::Handle>(std::stoul(line->substr(prefix.size())));
        }
    }
    const auto* bytes = Device().Contents(bound);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), 4u * sizeof(SParticleVertex));
    SParticleVertex vertices[4];
    std::memcpy(vertices, bytes->data(), sizeof vertices);
    const float expected[4][2] = {{0.0f, 3.0f}, {2.0f, 3.0f}, {0.0f, 1.0f}, {2.0f, 1.0f}};
    const uint32_t values[4] = {7u, 8u, 9u, 0xffffffffu};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(vertices[k].x, expected[k][0]) << k;
        EXPECT_EQ(vertices[k].y, expected[k][1]) << k;
        EXPECT_EQ(vertices[k].z, 3.0f) << k;
        // The first axis cross the second, (0,1,0) x (1,0,0), is (0,0,-1); swapping the arguments
        // would flip the normal.
        EXPECT_EQ(vertices[k].normal[2], -1.0f) << "B x A";
        EXPECT_EQ(vertices[k].u, billboard_.texCoords[k][0]);
        EXPECT_EQ(vertices[k].v, billboard_.texCoords[k][1]);
        EXPECT_EQ(vertices[k].colour1, 0xffffffffu);
        uint32_t value = 0;
        // The bits are copied, not converted: 0xffffffff read as a float is not a number and would
        // never compare equal.
        std::memcpy(&value, &vertices[k].u2, sizeof value);
        EXPECT_EQ(value, values[k]) << "the corner's value travels unchanged";
    }
}

}  // namespace
}  // namespace lumboengine
