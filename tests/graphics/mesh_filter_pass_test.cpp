// The bytes the mesh renderer's paths write into its constant buffers, on the recording device: the filter
// passes, the shadow-map draw, and the limits of the mesh draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_fixture.h"
#include "graphics/mesh_renderer.h"
#include "mesh_test_support.h"

namespace {

using graphengined3d11::CMeshRenderer;
using math3d::SMatrix44;
using meshtest::SDraw;
using meshtest::SParam;
using meshtest::SRender;

// Runs a mesh renderer of its own on the fixture's engine and reads back, as floats, what the
// renderer uploaded. A test calls one of the Prepare methods, then checks contents through Floats
// and bindings through Bound; both find the buffer by the handle the renderer reports.
class MeshFilterPassTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        // The base goes first because the renderer is built on the engine it makes. TearDown runs
        // the other way round, so the renderer goes while its engine still exists.
        EngineTest::SetUp();
        renderer_ = std::make_unique<CMeshRenderer>(engine_);
        ASSERT_TRUE(renderer_->Init());
    }
    void TearDown() override
    {
        renderer_.reset();
        EngineTest::TearDown();
    }

    std::vector<float> Floats(CMeshRenderer::Buffer buffer)
    {
        const std::vector<uint8_t>* bytes = Device().Contents(renderer_->BufferHandle(buffer));
        // Filled with -1 so that a missing buffer, or one of the wrong size, cannot pass for a
        // buffer of zeros. The size table is in bytes, hence the division by 4.
        std::vector<float> floats(CMeshRenderer::kBufferSizes[buffer] / 4, -1.0f);
        if (bytes != nullptr && bytes->size() == floats.size() * 4) {
            std::memcpy(floats.data(), bytes->data(), bytes->size());
        }
        return floats;
    }
    // Counts the logged bindings of one buffer to one slot, where the slot is written as stage and
    // number, such as "pixel 0". The engine skips a binding already in force, so the count can be
    // lower than the number of draws.
    int Bound(const std::string& slot, CMeshRenderer::Buffer buffer)
    {
        return Count("SetConstantBuffer " + slot + " " + std::to_string(renderer_->BufferHandle(buffer)));
    }

    std::unique_ptr<CMeshRenderer> renderer_;
};

// A buffer's floats against (index, value) pairs; every other float is 0.
void ExpectFloats(const std::vector<float>& floats, const std::vector<std::pair<int, float>>& expected,
                  const char* what)
{
    // Starting from zeros makes the check cover the whole buffer: values left over from an earlier
    // pass fail it just as wrong ones do. The comparison is exact, so expected values must be
    // computed to the same rounding.
    std::vector<float> want(floats.size(), 0.0f);
    for (const auto& [index, value] : expected) {
        want[static_cast<size_t>(index)] = value;
    }
    for (size_t i = 0; i < floats.size(); ++i) {
        EXPECT_EQ(floats[i], want[i]) << what << ": float " << i;
    }
}

TEST_F(MeshFilterPassTest, ShadeOffTapsTakeTheirOffsetsAndWeights)
{
    struct Case {
        const char* what;
        bool g;
        bool w;
        int taps;
        bool horizontal;
        std::vector<std::pair<int, float>> constants;
    };
    // The size of one texel in a 100 by 50 target. Horizontal passes step by x and vertical ones
    // by y.
    const float x = 1.0f / 100.0f;
    const float y = 1.0f / 50.0f;
    // A tap takes four floats: x offset, y offset, weight and one left at 0. Plain taps sit one
    // texel apart. Weighted taps sit between two texels, so one linear fetch reads both and counts
    // for 2: -3.5 covers texels -4 and -3, -1.5 covers -2 and -1, and the middle tap covers one.
    // Five taps thus reach 4 * 2 + 1 = 9 texels, and three reach 5.
    const Case cases[] = {
        {"5, horizontal: offsets around the middle tap, weight 0",
         false,
         false,
         5,
         true,
         {{0, -2 * x}, {4, -1 * x}, {8, 0.0f}, {12, 1 * x}, {16, 2 * x}}},
        {"5g: the same constants, another file",
         true,
         false,
         5,
         true,
         {{0, -2 * x}, {4, -1 * x}, {12, x}, {16, 2 * x}}},
        {"5w, vertical: nine texels in five taps",
         false,
         true,
         5,
         false,
         {{1, -3.5f * y},
          {2, 2.0f},
          {5, -1.5f * y},
          {6, 2.0f},
          {10, 1.0f},
          {13, 1.5f * y},
          {14, 2.0f},
          {17, 3.5f * y},
          {18, 2.0f}}},
        {"3w", false, true, 3, true, {{0, -1.5f * x}, {2, 2.0f}, {6, 1.0f}, {8, 1.5f * x}, {10, 2.0f}}},
    };
    for (const Case& c : cases) {
        // The three-tap case runs after five-tap ones on the same buffer, so it also shows that
        // the entries of the longer pass are cleared.
        ASSERT_TRUE(renderer_->PrepareShadeOff(c.g, c.w, c.taps, c.horizontal, 100, 50)) << c.what;
        ExpectFloats(Floats(CMeshRenderer::kFilterConstants), c.constants, c.what);
        // Scale and offset from pixels to clip space. For width 100, pixel 50 gives 50 * 0.02 - 1
        // = 0; for height 50, row 0 gives 1 and row 50 gives -1, which is why the y scale is
        // negative.
        ExpectFloats(Floats(CMeshRenderer::kFilterToScreen),
                     {{0, 2.0f / 100.0f}, {1, -2.0f / 50.0f}, {2, -1.0f}, {3, 1.0f}}, c.what);
    }
    EXPECT_GE(Bound("vertex 0", CMeshRenderer::kFilterToScreen), 1);
    EXPECT_GE(Bound("pixel 0", CMeshRenderer::kFilterConstants), 1);

    // Fifteen weighted taps start 13.5 texels out.
    ASSERT_TRUE(renderer_->PrepareShadeOff(false, true, 15, true, 100, 50));
    // Tap 7 is the middle one, and tap 0 lies 7 * 2 - 0.5 = 13.5 texels before it. Entry 15 is the
    // first past the fifteen taps, so its weight must be 0.
    const std::vector<float> wide = Floats(CMeshRenderer::kFilterConstants);
    EXPECT_EQ(wide[0], -13.5f * x);
    EXPECT_EQ(wide[7 * 4 + 2], 1.0f);
    EXPECT_EQ(wide[14 * 4], 13.5f * x);
    EXPECT_EQ(wide[15 * 4 + 2], 0.0f);
}

TEST_F(MeshFilterPassTest, AZeroTargetSizeIsRefusedBeforeAnythingIsWritten)
{
    // A valid pass first puts known values into the buffer. The refused calls use other sizes, so
    // a write made before the size check would show in the comparison below.
    ASSERT_TRUE(renderer_->PrepareShadeOff(false, false, 3, true, 10, 10));
    const std::vector<float> before = Floats(CMeshRenderer::kFilterToScreen);
    EXPECT_FALSE(renderer_->PrepareShadeOff(false, false, 3, true, 0, 10));
    EXPECT_FALSE(renderer_->PrepareShadeOff(false, false, 3, false, 10, 0));
    EXPECT_FALSE(renderer_->PrepareDepthOfField(1, 2, 3, 4, 0.0f, 10.0f));
    EXPECT_FALSE(renderer_->PrepareSSAO(1, 1, 60, 0, 0, 0, 0, 0, 0, 0, 1, 10, 0));
    EXPECT_FALSE(renderer_->PrepareBicubic(0, 600, 320, 240));
    EXPECT_FALSE(renderer_->PrepareBicubic(800, 600, 0, 240)) << "no texel size for a zero source";
    EXPECT_EQ(Floats(CMeshRenderer::kFilterToScreen), before);
    // Here the size is fine and the tap count is what gets refused, because 33 taps would run past
    // the end of the constants.
    EXPECT_FALSE(renderer_->PrepareShadeOff(false, false, 33, true, 10, 10)) << "more taps than entries";
}

TEST_F(MeshFilterPassTest, DepthOfFieldKeepsItsFirstValueAndGuardsItsDivisor)
{
    // The third constant comes from 3 * 3 / (2 * 4) = 1.125, times the width 640, times the scale,
    // about 20000 in all.
    ASSERT_TRUE(renderer_->PrepareDepthOfField(0.3f, 2.0f, 4.0f, 3.0f, 640.0f, 480.0f));
    ExpectFloats(Floats(CMeshRenderer::kFilterConstants),
                 {{0, 0.3f}, {1, 2.0f}, {2, 9.0f / 8.0f * 640.0f * 27.777777f}}, "depth of field");
    ExpectFloats(Floats(CMeshRenderer::kFilterToScreen),
                 {{0, 2.0f / 640.0f}, {1, -2.0f / 480.0f}, {2, -1.0f}, {3, 1.0f}}, "depth of field");
    // With the third argument 0 the divisor is 0. The term is written as 0, so neither an infinity
    // nor a NaN reaches the shader, and the first two constants are kept.
    ASSERT_TRUE(renderer_->PrepareDepthOfField(0.3f, 2.0f, 0.0f, 3.0f, 640.0f, 480.0f));
    ExpectFloats(Floats(CMeshRenderer::kFilterConstants), {{0, 0.3f}, {1, 2.0f}}, "zero divisor");
}

TEST_F(MeshFilterPassTest, SSAOProjectionTermsAndSamples)
{
    // p 4, q 3, a 90 degree view: t = tan 45.
    ASSERT_TRUE(
        renderer_->PrepareSSAO(4, 3, 90.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f, 2.5f, 1.0f, 5.0f, 64, 32));
    const std::vector<float> f = Floats(CMeshRenderer::kFilterConstants);
    // The checks on floats 8 to 11 are exact, so this expression has to round just as the
    // renderer's does. Writing the angle factor with more digits could break them.
    const float t = std::tan(90.0f * 0.5f * 0.01745329f);
    EXPECT_EQ(f[0], 0.75f);
    // The reciprocal of the depth range: the bounds are 1 and 5, so 1 / (5 - 1) = 0.25. The far
    // bound itself follows in float 2.
    EXPECT_EQ(f[1], 1.0f / 4.0f);
    EXPECT_EQ(f[2], 5.0f);
    EXPECT_EQ(f[3], 0.0f);
    EXPECT_EQ(f[4], 0.25f);
    EXPECT_EQ(f[5], 0.5f);
    // With t about 1, p = 4 and q = 3, the four terms come to 1, 0.75, 1 and 1.333; the last two
    // are the reciprocals of the first two.
    EXPECT_EQ(f[8], t);
    EXPECT_EQ(f[9], 3.0f * t / 4.0f);
    EXPECT_EQ(f[10], 1.0f / t);
    EXPECT_EQ(f[11], 4.0f / (3.0f * t));
    // Sample 0 points straight along +y at the inner radius; sample 6 a quarter turn on.
    EXPECT_EQ(f[12], 0.0f);
    EXPECT_FLOAT_EQ(f[13], 0.1f);
    // The 24 samples make one full turn while the radius grows by (2.5 - 0.1) / 24 = 0.1 a step,
    // so sample 6 lies at 0.1 + 0.6 = 0.7 on the x axis. Sample 23 ends at 2.4, one step short of
    // the outer radius. Samples start at float 12 and take four floats, which puts the end at 12 +
    // 24 * 4 = 108.
    const float r6 = 0.1f + 6.0f * (2.5f - 0.1f) / 24.0f;
    EXPECT_FLOAT_EQ(f[12 + 24], r6);
    EXPECT_NEAR(f[13 + 24], 0.0f, 1e-6f);
    EXPECT_EQ(f[12 + 4 * 23 + 2], 0.0f);
    EXPECT_EQ(f[108], 0.0f) << "nothing past the 24th sample";

    // Equal depth bounds, p 0 and q 0: no division by zero.
    ASSERT_TRUE(renderer_->PrepareSSAO(0, 0, 90.0f, 0, 0, 0, 0, 0, 0, 2.0f, 2.0f, 64, 32));
    const std::vector<float> g = Floats(CMeshRenderer::kFilterConstants);
    EXPECT_EQ(g[1], 0.0f);
    EXPECT_EQ(g[9], 0.0f);
    EXPECT_EQ(g[11], 0.0f);
    // A zero angle makes the tangent 0, so its reciprocal is guarded as well.
    ASSERT_TRUE(renderer_->PrepareSSAO(1, 1, 0.0f, 0, 0, 0, 0, 0, 0, 0, 1, 64, 32));
    EXPECT_EQ(Floats(CMeshRenderer::kFilterConstants)[10], 0.0f) << "a zero view angle";
}

TEST_F(MeshFilterPassTest, BicubicOffsetsCoverFourByFourTexels)
{
    ASSERT_TRUE(renderer_->PrepareBicubic(800, 600, 320, 200));
    // The last two arguments are the source size, which sets the texel offsets; the first two are
    // the target size and reach only the screen transform at the end.
    const std::vector<float> f = Floats(CMeshRenderer::kFilterConstants);
    EXPECT_EQ(f[0], 320.0f);
    EXPECT_EQ(f[1], 200.0f);
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(f[i], 0.0f) << i;
    }
    // Sixteen entries of four floats start at float 8, row by row, from one texel before the base
    // texel to two after it. The base texel, i = 0 and j = 0, is entry 5, at 8 + 5 * 4 = 28, with
    // offset 0. The last entry starts at 68, so float 72 is the first one past the block.
    for (int i = -1; i <= 2; ++i) {
        for (int j = -1; j <= 2; ++j) {
            const int entry = 8 + ((i + 1) * 4 + (j + 1)) * 4;
            EXPECT_EQ(f[entry], static_cast<float>(j) / 320.0f) << i << " " << j;
            EXPECT_EQ(f[entry + 1], static_cast<float>(i) / 200.0f) << i << " " << j;
            EXPECT_EQ(f[entry + 2], 0.0f);
        }
    }
    EXPECT_EQ(f[72], 0.0f);
    ExpectFloats(Floats(CMeshRenderer::kFilterToScreen),
                 {{0, 2.0f / 800.0f}, {1, -2.0f / 600.0f}, {2, -1.0f}, {3, 1.0f}}, "bicubic");
}

// These calls go through the engine rather than the fixture's own renderer, so they show that its
// entry points reach a working renderer and hand a refusal back to the caller.
TEST_F(MeshFilterPassTest, TheEngineStretchesWithTheBicubicFilterAtItsBackBufferSize)
{
    EXPECT_TRUE(engine_->CanResample());
    EXPECT_TRUE(engine_->QueryCapability41());
    EXPECT_TRUE(engine_->QueryCapability43());
    // The first two values are the engine's own back buffer, whatever is passed.
    ASSERT_TRUE(engine_->PrepareBicubic(1, 1, 640, 480));
    EXPECT_TRUE(engine_->PrepareShadeOff(false, true, 5, true, 64, 64));
    EXPECT_TRUE(engine_->PrepareDepthOfField(1, 1, 1, 1, 64, 64));
    EXPECT_TRUE(engine_->PrepareSSAO(1, 1, 60, 0, 0, 0, 0, 0, 0, 0, 1, 64, 64));
    EXPECT_FALSE(engine_->PrepareShadeOff(false, true, 5, true, 0, 64));
}

TEST_F(MeshFilterPassTest, ShadowMapDrawFillsItsOwnBuffers)
{
    SRender render;
    render.view = SMatrix44::Translation(0.0f, 0.0f, 5.0f);
    render.projection = SMatrix44::Scaling(0.5f, 0.5f, 0.1f);
    SDraw draw;
    draw.world = SMatrix44::Translation(1.0f, 2.0f, 3.0f);
    SParam param;
    // Mode 1 selects the shadow-map path, with its own matrix, palette and instance buffers in
    // place of the mesh ones.
    param.mode = 1;
    ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.75f, 32.0f));
    // Vectors multiply from the left, so the order is world, view, projection. Here the
    // translation (1, 2, 3) becomes (1, 2, 8) in view space and (0.5, 1, 0.8) after the
    // projection.
    const SMatrix44 wvp =
        SMatrix44::Multiply(SMatrix44::Multiply(draw.world, render.view), render.projection);
    const std::vector<float> matrix = Floats(CMeshRenderer::kShadowMatrix);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The buffer holds the transposed matrix: element (3, 0), the x translation 0.5, lands
            // at float 0 * 4 + 3 = 3.
            EXPECT_FLOAT_EQ(matrix[column * 4 + row], wvp(row, column));
        }
    }
    EXPECT_EQ(Bound("vertex 0", CMeshRenderer::kShadowMatrix), 1);
    EXPECT_EQ(Bound("vertex 1", CMeshRenderer::kShadowBonePalette), 1);
    EXPECT_EQ(Bound("vertex 3", CMeshRenderer::kShadowInstanceMatrices), 1);
    EXPECT_EQ(Bound("pixel 0", CMeshRenderer::kAlphaReference), 0) << "alpha test off: no pixel constants";

    // Alpha test on, two instances.
    draw.instances = {SMatrix44::Translation(1.0f, 0.0f, 0.0f), SMatrix44::Scaling(2.0f, 2.0f, 2.0f)};
    // With instancing on, the matrices come from the draw's instance list.
    param.instancing = 1;
    ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, true, 0.75f, 32.0f));
    ExpectFloats(Floats(CMeshRenderer::kAlphaReference), {{0, 0.75f}}, "alpha reference");
    EXPECT_EQ(Bound("pixel 0", CMeshRenderer::kAlphaReference), 1);
    const std::vector<float> instances = Floats(CMeshRenderer::kShadowInstanceMatrices);
    const SMatrix44 second =
        SMatrix44::Multiply(SMatrix44::Multiply(draw.instances[1], render.view), render.projection);
    // Instance 1 starts at float 16, since a shadow instance is one matrix of 16 floats. Its first
    // element is 2 * 0.5 = 1 and its x translation is 0. A third instance would start at float 32.
    EXPECT_FLOAT_EQ(instances[16 + 0], second(0, 0));
    EXPECT_FLOAT_EQ(instances[16 + 3], second(3, 0));
    EXPECT_EQ(instances[32], 0.0f) << "nothing past the draw's instances";
}

// Only the shadow map has a draw path of its own: a mesh drawn with the shaders of a filter mode (the
// transitions draw their pieces so) fills and binds the mesh buffers as mode 0 does.
TEST_F(MeshFilterPassTest, EveryModeButTheShadowMapDrawsAsAMesh)
{
    SRender render;
    render.view = SMatrix44::Translation(0.0f, 0.0f, 5.0f);
    SDraw draw;
    draw.world = SMatrix44::Translation(1.0f, 2.0f, 3.0f);
    SParam plain;
    ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &plain, false, 0.5f, 32.0f));
    // The reference that the other modes must reproduce. The check on float 3 makes sure it holds
    // real data, as two untouched buffers would also compare equal.
    const std::vector<float> drawFloats = Floats(CMeshRenderer::kDrawConstants);
    const std::vector<float> pixelFloats = Floats(CMeshRenderer::kPixelConstants);
    ASSERT_EQ(drawFloats[3], 1.0f) << "translation x, transposed";
    for (const int mode : {2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(renderer_->EndShaders());
        // A different world matrix first, so that the mode's draw must write the buffers again.
        draw.world = SMatrix44::Identity();
        ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &plain, false, 0.5f, 32.0f));
        // Back to the reference matrix. If the mode's draw skipped the buffers, the identity would
        // still be in them and float 3 would read 0 instead of 1.
        draw.world = SMatrix44::Translation(1.0f, 2.0f, 3.0f);
        SParam param;
        param.mode = mode;
        param.shadeOffNumber = 5;
        ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.5f, 32.0f));
        EXPECT_EQ(Floats(CMeshRenderer::kDrawConstants), drawFloats);
        EXPECT_EQ(Floats(CMeshRenderer::kPixelConstants), pixelFloats);
    }
}

TEST_F(MeshFilterPassTest, BonePalettesAreWrittenOnlyForSkinnedDrawsAndOnlyFromGoodIndices)
{
    meshtest::SMatrixList bones;
    bones.matrices = {SMatrix44::Translation(1.0f, 2.0f, 3.0f), SMatrix44::Scaling(2.0f, 3.0f, 4.0f)};
    meshtest::SIndexList indices;
    // The index list picks the matrices: palette entry 0 takes matrix 1, the scaling, and entry 1
    // takes matrix 0, the translation. Swapped indices show that the list is followed and not the
    // order of the matrices.
    indices.indices = {1, 0};
    SRender render;
    SDraw draw;
    draw.bones = &bones;
    draw.boneIndices = &indices;
    SParam param;
    param.vertexOp = 1;
    ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f));
    // A bone takes three rows of four floats: the transposed matrix without its constant last row.
    // Entry 0 has the scale factors at floats 0, 5 and 10. Entry 1 starts at float 12 and has its
    // translation at the row ends, floats 15, 19 and 23.
    ExpectFloats(Floats(CMeshRenderer::kBonePalette),
                 {{0, 2.0f},
                  {5, 3.0f},
                  {10, 4.0f},
                  {12, 1.0f},
                  {15, 1.0f},
                  {17, 1.0f},
                  {19, 2.0f},
                  {22, 1.0f},
                  {23, 3.0f}},
                 "two bones, three rows each");

    struct Case {
        const char* what;
        std::vector<int> indices;
        bool skinned;
        bool ok;
    };
    // Two separate limits are tried: an index must name one of the two matrices, and the list may
    // hold at most 256 of them. The 257 zeros are valid indices, so their number alone gets them
    // refused.
    const Case cases[] = {
        {"an index past the list", {0, 2}, true, false},
        {"a negative index", {-1}, true, false},
        {"257 indices", std::vector<int>(257, 0), true, false},
        {"256 indices", std::vector<int>(256, 1), true, true},
        {"no skinning: the palette stays and is bound", {0}, false, true},
    };
    for (const Case& c : cases) {
        indices.indices = c.indices;
        param.vertexOp = c.skinned ? 1 : 0;
        // Taken before the draw, so that the unskinned case can show the palette of the last
        // skinned draw still in place.
        const std::vector<float> written = Floats(CMeshRenderer::kBonePalette);
        EXPECT_EQ(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f), c.ok) << c.what;
        if (!c.skinned) {
            EXPECT_EQ(Floats(CMeshRenderer::kBonePalette), written) << c.what;
            // The engine's binding cache sends it once; it stays bound at slot 2.
            EXPECT_GE(Bound("vertex 2", CMeshRenderer::kBonePalette), 1) << c.what;
        }
    }
    // The skinned draw without lists fails.
    draw.bones = nullptr;
    // Skinning needs both lists. Without the matrices the draw is refused, although the indices
    // are still set.
    param.vertexOp = 1;
    EXPECT_FALSE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f));
}

TEST_F(MeshFilterPassTest, InstanceCountsUpToTheBlockLimit)
{
    SRender render;
    SDraw draw;
    SParam param;
    param.instancing = 1;
    // An empty instance list is not an error: the draw is accepted and the instance buffer is left
    // alone.
    ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f));
    EXPECT_EQ(
        Count("UpdateBuffer " + std::to_string(renderer_->BufferHandle(CMeshRenderer::kInstanceConstants))),
        0)
        << "no instances: nothing written";
    struct Case {
        int count;
        bool ok;
    };
    // The order matters: the single instance comes last, so that block 63, written by the
    // 64-instance draw, can be checked for having survived a shorter upload.
    for (const Case& c : {Case{64, true}, Case{65, false}, Case{1, true}}) {
        draw.instances.assign(static_cast<size_t>(c.count), SMatrix44::Translation(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f), c.ok) << c.count;
    }
    // Block 63 holds the 64-instance draw's world matrix; the one-instance draw left it as it was.
    const std::vector<float> blocks = Floats(CMeshRenderer::kInstanceConstants);
    // A block is 80 floats, so block 63 starts at float 5040. Floats 11 and 15 are the ends of the
    // third and fourth rows of its transposed matrix.
    EXPECT_EQ(blocks[63 * 80 + 15], 1.0f);
    EXPECT_EQ(blocks[63 * 80 + 11], 1.0f) << "translation z, transposed";

    // A device whose blocks hold 16 KiB reads 51 instance blocks a device draw; 52 to 64 go in runs.
    factory_->script->maxConstantBufferSize = 16384;
    // Init runs again because the block limit is read there. A block is 80 * 4 = 320 bytes, and
    // 16384 / 320 = 51.2, so 51 whole blocks fit.
    ASSERT_TRUE(renderer_->Init());
    EXPECT_EQ(renderer_->InstanceBlocks(), 51);
    draw.instances.assign(51, SMatrix44::Identity());
    EXPECT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f));
    // The shader's array length must agree with the renderer's run length, so the count is written
    // into the shader source as a define.
    EXPECT_NE(factory_->script->shaderSources.back().find("#define INSTANCE_BLOCKS 51\r\n"),
              std::string::npos);
    EXPECT_EQ(renderer_->InstanceRun(51), 51);
    for (const Case& c : {Case{52, true}, Case{64, true}, Case{65, false}}) {
        draw.instances.assign(static_cast<size_t>(c.count), SMatrix44::Identity());
        EXPECT_EQ(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f), c.ok) << c.count;
        // An accepted count above 51 is cut to a run of 51. For the refused 65 nothing is split,
        // and the count comes back unchanged.
        EXPECT_EQ(renderer_->InstanceRun(c.count), c.ok ? 51 : c.count) << c.count;
    }
    EXPECT_FALSE(renderer_->UploadInstanceRun(0)) << "nothing prepared after the refused draw";
    // A block smaller than one instance leaves no way to draw instances.
    factory_->script->maxConstantBufferSize = 256;
    // 256 bytes are fewer than the 320 of one block, so even a single instance has to be refused.
    ASSERT_TRUE(renderer_->Init());
    draw.instances.assign(1, SMatrix44::Identity());
    EXPECT_FALSE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f));
}

// What each device draw of an instanced mesh draw finds in the instance buffer, on a device whose blocks
// hold `limit` bytes: instance i's world matrix is a translation by i + 1 in x.
class InstanceRunTest : public enginetest::EngineTest {
protected:
    // The two lists run in parallel: entry d of both belongs to device draw d.
    struct SRuns {
        std::vector<std::string> draws;
        // Per device draw, the x translation of each block it reads.
        std::vector<std::vector<float>> blocks;
    };

    SRuns Draw(int limit, int instances, int times)
    {
        // The limit is set before the engine is made, because the renderer sizes its instance
        // blocks from it.
        factory_->script->maxConstantBufferSize = limit;
        MakeEngine(0);
        SRender render;
        SDraw draw;
        SParam param;
        param.instancing = 1;
        for (int i = 0; i < instances; ++i) {
            // Counting from 1 keeps instance 0 apart from a zeroed block.
            draw.instances.push_back(SMatrix44::Translation(static_cast<float>(i + 1), 0.0f, 0.0f));
        }
        common::CInterfacePtr<IVertexBuffer> mesh(engine_->CreateVertexBuffer());
        const int declaration[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_TRUE(mesh->CreateDynamic(4, declaration, 10, 0));
        common::CInterfacePtr<IIndexBuffer> indices(engine_->CreateIndexBuffer());
        const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(indices->CreateImmutable(6, false, quad));
        EXPECT_TRUE(engine_->PrepareMeshDraw(&render, &draw, &param));
        const std::string bound = "SetConstantBuffer vertex 3 ";
        // The handle of the instance buffer is not open to the test, so it is taken from the log.
        // The loop runs to the end, which makes the latest binding of vertex slot 3 the one that
        // counts.
        for (const std::string& line : Log()) {
            if (line.compare(0, bound.size(), bound) == 0) {
                factory_->script->watchedBuffer =
                    static_cast<platform::gpu::Handle>(std::stoul(line.substr(bound.size())));
            }
        }
        EXPECT_NE(factory_->script->watchedBuffer, 0u);
        // The log position and the cleared snapshots mark the same moment, so that the nth draw
        // logged from here matches the nth snapshot.
        const size_t logged = Log().size();
        factory_->script->watchedAtDraws.clear();
        for (int t = 0; t < times; ++t) {
            EXPECT_TRUE(mesh->Bind() && indices->Bind());
            // Two triangles make the 6 indices seen in the log. One call here may become several
            // device draws, as the instance count is split into runs.
            EXPECT_TRUE(mesh->DrawIndexedInstanced(0, 0, 0, 0, 2, instances));
        }
        SRuns runs;
        for (size_t i = logged; i < Log().size(); ++i) {
            if (Log()[i].compare(0, 4, "Draw") == 0) {
                runs.draws.push_back(Log()[i]);
            }
        }
        const int blockFloats = 80;
        // Bounded by both lists, so a missing snapshot cannot be read past the end; it shows up as
        // a wrong size in the test.
        for (size_t d = 0; d < runs.draws.size() && d < factory_->script->watchedAtDraws.size(); ++d) {
            const std::vector<uint8_t>& bytes = factory_->script->watchedAtDraws[d];
            std::vector<float> floats(bytes.size() / 4);
            std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
            // The number after the prefix is the instance count, and stoi stops at the space
            // behind it: "DrawIndexedInstanced 6 13 0" gives 13. Blocks past that count are not
            // read, since they may hold data from an earlier run.
            const int count = std::stoi(runs.draws[d].substr(std::string("DrawIndexedInstanced 6 ").size()));
            std::vector<float> xs;
            for (int b = 0; b < count; ++b) {
                // The world-view-projection matrix leads the block, transposed: x translation at float 3.
                xs.push_back(floats[static_cast<size_t>(b) * blockFloats + 3]);
            }
            runs.blocks.push_back(xs);
        }
        return runs;
    }
};

// The x translations expected of a run: first 51 and count 13 give 52 to 64.
std::vector<float> Xs(int first, int count)
{
    std::vector<float> xs;
    for (int i = first; i < first + count; ++i) {
        xs.push_back(static_cast<float>(i + 1));
    }
    return xs;
}

TEST_F(InstanceRunTest, InstancesBeyondTheDevicesBlockGoInRunsThatFit)
{
    struct Case {
        const char* what;
        int limit;
        int instances;
        int times;
        std::vector<std::pair<int, int>> runs;  // first instance, count, per device draw
    };
    // At 320 bytes a block, 64 KiB has room for more than the 64 instances a draw may have, 16 KiB
    // holds 51 and 8 KiB holds 25, hence 25 + 25 + 14. In the last case the buffer ends the first
    // pass holding instances 51 to 59, so the second pass must upload the first run again before
    // drawing.
    const Case cases[] = {
        {"64 KiB: one draw of 64", 65536, 64, 1, {{0, 64}}},
        {"16 KiB: 51, then 13", 16384, 64, 1, {{0, 51}, {51, 13}}},
        {"16 KiB, 52: the last run holds one", 16384, 52, 1, {{0, 51}, {51, 1}}},
        {"16 KiB, 51: one draw", 16384, 51, 1, {{0, 51}}},
        {"8 KiB: runs of 25", 8192, 64, 1, {{0, 25}, {25, 25}, {50, 14}}},
        {"drawn twice: the first run is put back", 16384, 60, 2, {{0, 51}, {51, 9}, {0, 51}, {51, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SRuns runs = Draw(c.limit, c.instances, c.times);
        ASSERT_EQ(runs.draws.size(), c.runs.size()) << testing::PrintToString(runs.draws);
        ASSERT_EQ(runs.blocks.size(), c.runs.size());
        for (size_t r = 0; r < c.runs.size(); ++r) {
            // The instance count in the log is that of the run, not of the whole draw; the block
            // check then shows that the right instances were uploaded for it.
            EXPECT_EQ(runs.draws[r], "DrawIndexedInstanced 6 " + std::to_string(c.runs[r].second) + " 0");
            EXPECT_EQ(runs.blocks[r], Xs(c.runs[r].first, c.runs[r].second)) << "run " << r;
        }
    }
}

TEST_F(MeshFilterPassTest, MeshDrawEdgeCasesOfTheSceneAndMatrices)
{
    SRender render;
    // Three different camera values, so that a copy taken from the wrong one would show.
    render.camera[0] = 1.0f;
    render.camera[1] = 2.0f;
    render.camera[2] = 3.0f;
    render.lights[22] = 0.0f;
    // Zero divisors: light 23, lights 20 + 21, light 7, soft fog scale, power exponent.
    render.lights[24] = render.lights[25] = render.lights[26] = 0.0f;
    SDraw draw;
    draw.specularPower = 8.0f;
    SParam param;
    param.shadow = 1;
    EXPECT_FALSE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 32.0f))
        << "shadow mode without shadow parameters";
    // Default shadow parameters are enough, as what was refused above is the missing pointer.
    meshtest::SShadow shadow;
    render.shadow = &shadow;
    // The last argument is 0 here, unlike the 32 of the other draws; it is the divisor behind the
    // power exponent, which must come out as 0 although the draw's specular power is 8.
    ASSERT_TRUE(renderer_->PrepareMeshDraw(&render, &draw, &param, false, 0.0f, 0.0f));
    const std::vector<float> scene = Floats(CMeshRenderer::kSceneConstants);
    EXPECT_EQ(scene[2], 2.0f) << "render value 1 a second time";
    EXPECT_EQ(scene[15], 0.0f);
    EXPECT_EQ(scene[24], 0.0f);
    EXPECT_EQ(scene[22], 1.0f);
    const std::vector<float> pixel = Floats(CMeshRenderer::kPixelConstants);
    // Floats 23, 43 and 45 are quotients whose divisors are 0 in this setup. They must read 0,
    // because an infinity or NaN in the constants would spread through the shading.
    EXPECT_EQ(pixel[23], 0.0f);
    EXPECT_EQ(pixel[43], 0.0f) << "a zero power exponent";
    EXPECT_EQ(pixel[45], 0.0f);
    EXPECT_EQ(pixel[26], 3.0f);
    // Sizes 0: the screen-texture matrix takes 0.5.
    const std::vector<float> draws = Floats(CMeshRenderer::kDrawConstants);
    // The matrix starts at float 64 of the draw constants; transposed, its x and y translations
    // sit at the ends of the first two rows, floats 3 and 7 from there.
    EXPECT_EQ(draws[64 + 3], 0.5f);
    EXPECT_EQ(draws[64 + 7], 0.5f);
}

}  // namespace
