// Shadow maps: their size by level, the settings' save form, the light matrices fitted around the casters
// or the camera's frustum slice, and the calls a map is made and drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/rendering/logging_engine.h"
#include "engine3d/rendering/shadow_map.h"

namespace {

using lumboengine::CShadowMapSet;
using lumboengine::CSphereVolume;
using lumboengine::SShadowFrame;
using lumboengine::SShadowSettings;
using math3d::SMatrix44;
using math3d::SVector3;
using Lines = std::vector<std::string>;

// Each level halves the side from 4096: level 2 gives 4096 / 4 = 1024 and level 11 gives 2. Level
// 13 would halve to nothing and 40 exceeds the width of an int shift, so both must stop at 1,
// while levels below 0 count as 0.
TEST(ShadowMapSizeTest, EveryLevelGivesASizeOfAtLeastOneTexel)
{
    const struct {
        int level;
        int size;
    } cases[] = {{INT_MIN, 4096}, {-1, 4096}, {0, 4096}, {2, 1024},   {11, 2},
                 {12, 1},         {13, 1},    {40, 1},   {INT_MAX, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(lumboengine::ShadowMapSize(c.level), c.size) << c.level;
    }
}

TEST(ShadowMapSettingsTest, TheSaveFormReadsBackAndAShortOrOverlongStreamFails)
{
    // The values set here differ from one another where a swap of neighbouring fields could go
    // unseen. direction[1] is left alone, so the -1 read back further down is its default.
    SShadowSettings settings;
    settings.count = 1;
    settings.fitMode = 1;
    settings.direction[0] = 0.5f;
    settings.bias = 0.01f;
    settings.sizeLevel = 3;
    settings.margins = {1.0f, 2.0f};
    settings.splits = {0.0f, 0.5f, 1.0f};
    settings.strength = 0.25f;
    settings.minRadius = 0.3f;
    fileimage::CFileImageMaker maker;
    settings.Save(maker);
    // The count is 7 values (count, fitMode, three of direction, bias, sizeLevel), 1 + 2 for the
    // margins, 1 + 3 for the splits, then strength and minRadius: 16 values of 4 bytes, 64 bytes
    // in all.
    const std::vector<uint8_t> bytes = maker.bytes;
    // Seven values, two lists with their counts, two values.
    ASSERT_EQ(bytes.size(), 4u * (7 + 3 + 4 + 2));

    SShadowSettings loaded;
    fileimage::CFileImageAnalyser analyser(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Load(analyser));
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(loaded.fitMode, 1);
    EXPECT_EQ(loaded.direction[0], 0.5f);
    EXPECT_EQ(loaded.direction[1], -1.0f);
    EXPECT_EQ(loaded.bias, 0.01f);
    EXPECT_EQ(loaded.sizeLevel, 3);
    EXPECT_EQ(loaded.margins, settings.margins);
    EXPECT_EQ(loaded.splits, settings.splits);
    EXPECT_EQ(loaded.strength, 0.25f);
    EXPECT_EQ(loaded.minRadius, 0.3f);

    // Cuts the stream at each value boundary from 0 to 60 bytes. The full 64 is left out because
    // that length has to load. Since every cut fails, no trailing value is optional, and a field
    // added to the save form changes what older streams can do.
    for (size_t length = 0; length < bytes.size(); length += 4) {
        fileimage::CFileImageAnalyser shorter(bytes.data(), length);
        EXPECT_FALSE(SShadowSettings().Load(shorter)) << length;
    }
    // A list count beyond the stream.
    std::vector<uint8_t> overlong = bytes;
    // Offset 28 is where the margins' count lies, after seven values of 4 bytes. The four bytes
    // read, low byte first, as 0x7FFFFFFF: still positive as a signed int, so a test for negative
    // counts alone would let it through. Load has to compare it with what the stream holds.
    overlong[28] = 0xFF;
    overlong[29] = 0xFF;
    overlong[30] = 0xFF;
    overlong[31] = 0x7F;
    fileimage::CFileImageAnalyser broken(overlong.data(), overlong.size());
    EXPECT_FALSE(SShadowSettings().Load(broken));
}

// Where a world point lands through the light's view and projection, divided by w.
SVector3 Clip(const lumboengine::SLightMatrices& light, const SVector3& p)
{
    // Points are row vectors here, so the view is the left factor and is applied before the
    // projection.
    return p.Transform(SMatrix44::Multiply(light.view, light.projection));
}

// Every caster's centre and its six extreme points lie in clip space (x, y in [-1, 1], depth in [0, 1]).
// Returns how far across the map they reach: a degenerate light view puts them all on one spot.
float ExpectInside(const lumboengine::SLightMatrices& light, const std::vector<CSphereVolume>& casters,
                   const std::string& what)
{
    // A tight fit puts the outermost points exactly on the edge of clip space, where rounding may
    // carry them slightly past it.
    const float eps = 1e-4f;
    float reach = 0.0f;
    for (const CSphereVolume& s : casters) {
        const SVector3 c{s.centre[0], s.centre[1], s.centre[2]};
        // With a radius of 0 all seven points coincide, which lets the frustum slice test pass
        // bare points through the same check.
        const SVector3 points[] = {c,
                                   {c.x + s.radius, c.y, c.z},
                                   {c.x - s.radius, c.y, c.z},
                                   {c.x, c.y + s.radius, c.z},
                                   {c.x, c.y - s.radius, c.z},
                                   {c.x, c.y, c.z + s.radius},
                                   {c.x, c.y, c.z - s.radius}};
        for (const SVector3& p : points) {
            const SVector3 q = Clip(light, p);
            EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << what;
            EXPECT_LE(std::fabs(q.x), 1.0f + eps) << what << " x of " << p.x << " " << p.y << " " << p.z;
            EXPECT_LE(std::fabs(q.y), 1.0f + eps) << what << " y of " << p.x << " " << p.y << " " << p.z;
            EXPECT_GE(q.z, -eps) << what;
            EXPECT_LE(q.z, 1.0f + eps) << what;
            // Only x and y count towards the reach. Depth is left out, since casters spread along
            // the light alone would still share one spot on the map.
            reach = std::max({reach, std::fabs(q.x), std::fabs(q.y)});
        }
    }
    return reach;
}

TEST(ShadowMapFitTest, ASphereFitPutsEveryCasterInsideClipSpaceFromAnyCamera)
{
    const std::vector<CSphereVolume> casters = {
        {0.0f, 0.5f, 0.0f, 0.5f}, {3.0f, 1.0f, -2.0f, 1.0f}, {-1.0f, 0.2f, 4.0f, 0.2f}};
    // The rows cover general directions and the ones where light and camera are parallel, opposed
    // or without a direction. There a cross product of the two is zero and gives no axis to build
    // the light view from.
    const struct {
        const char* what;
        SVector3 light;
        SVector3 forward;
    } cases[] = {
        {"oblique camera", {0.0f, -1.0f, 0.0f}, {0.0f, -0.5f, 1.0f}},
        {"oblique light", {1.0f, -1.0f, 0.5f}, {0.0f, 0.0f, 1.0f}},
        // The camera looks along the light: the world z axis stands in for its forward direction.
        {"camera along the light", {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {"camera against the light", {0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        // Along z the x axis stands in.
        {"light and camera along z", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 2.0f}},
        {"no forward direction", {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SShadowFrame frame;
        frame.lightDirection = c.light;
        // The oblique light is not of unit length as listed, so it is normalised first. The
        // camera's forward vector goes in as it stands, with lengths of 0 and 2 among the rows, so
        // the fit must not rely on its length.
        frame.lightDirection.Normalize();
        frame.cameraForward = c.forward;
        const lumboengine::SLightMatrices light = lumboengine::FitCasterSphere(frame, casters, 0.1f);
        // The sphere fit carries its whole scale and offset in the view matrix and leaves the
        // projection as identity.
        EXPECT_EQ(light.projection, SMatrix44::Identity()) << c.what;
        // The casters spread across the map.
        EXPECT_GT(ExpectInside(light, casters, c.what), 0.5f) << c.what;
        // The depth grows along the light.
        const SVector3 near = Clip(light, {0.0f, 0.5f, 0.0f});
        const SVector3 far = Clip(light, {frame.lightDirection.x * 0.1f, 0.5f + frame.lightDirection.y * 0.1f,
                                          frame.lightDirection.z * 0.1f});
        EXPECT_GT(far.z, near.z) << c.what;
    }
}

// A half-width of 0 would mean scaling by 1 / 0. The third argument of the fit, 0.1, takes its
// place, and the finite depth checked at the end shows that no division by zero got through.
TEST(ShadowMapFitTest, ACasterOfRadiusZeroIsFittedWithTheMinimumRadius)
{
    SShadowFrame frame;
    frame.cameraForward = {0.0f, 0.0f, 1.0f};
    const std::vector<CSphereVolume> casters = {{1.0f, 2.0f, 3.0f, 0.0f}};
    const lumboengine::SLightMatrices light = lumboengine::FitCasterSphere(frame, casters, 0.1f);
    // Half-width 0.1 across the light: a point 0.1 aside lands on the edge.
    const SVector3 centre = Clip(light, {1.0f, 2.0f, 3.0f});
    const SVector3 aside = Clip(light, {1.1f, 2.0f, 3.0f});
    // The step along world x may fall on either axis of the map, with either sign, so the absolute
    // differences are added. The result is 0.1 / 0.1 = 1, the distance from the map's centre to
    // its edge.
    EXPECT_NEAR(std::fabs(aside.x - centre.x) + std::fabs(aside.y - centre.y), 1.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(centre.z));
    EXPECT_GE(centre.z, 0.0f);
    EXPECT_LE(centre.z, 1.0f);
}

// A left-handed perspective projection (depth 0 at the near plane, 1 at the far one).
SMatrix44 Perspective(float fovDegrees, float nearPlane, float farPlane)
{
    // One scale serves both axes, so the aspect ratio is 1. For 60 degrees it is 1 / tan(30°),
    // about 1.732.
    const float scale = 1.0f / std::tan(fovDegrees * 0.5f * math3d::kDegreesToRadians);
    SMatrix44 m;
    m(0, 0) = scale;
    m(1, 1) = scale;
    // With planes at 1 and 50 this term is 50 / 49 and the offset in m(3, 2) is -50 / 49. A view
    // depth of 1 then gives 0, and a depth of 50 gives (2500 / 49 - 50 / 49) / 50 = 1 after the
    // division by w.
    m(2, 2) = farPlane / (farPlane - nearPlane);
    // Copies the view depth into w, which is what makes the later division a perspective one.
    m(2, 3) = 1.0f;
    m(3, 2) = -nearPlane * farPlane / (farPlane - nearPlane);
    return m;
}

TEST(ShadowMapFitTest, AFrustumSliceFitPutsWhatTheSliceHoldsInsideClipSpace)
{
    const struct {
        const char* what;
        SVector3 light;
        float yaw;
        float pitch;
        float margin;
    } cases[] = {
        {"light from above", {0.0f, -1.0f, 0.0f}, 0.0f, 20.0f, 1.0f},
        {"oblique light", {0.4f, -1.0f, 0.3f}, 30.0f, 10.0f, 2.0f},
        {"light along the camera", {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SShadowFrame frame;
        frame.cameraPosition = {1.0f, 3.0f, -5.0f};
        const SMatrix44 rotation =
            SMatrix44::Multiply(SMatrix44::RotationX(c.pitch), SMatrix44::RotationY(c.yaw));
        frame.cameraForward = SVector3{0.0f, 0.0f, 1.0f}.Transform(rotation);
        // Undoes the camera's placement: first the shift by minus cameraPosition, then the
        // transposed rotation, which is its inverse. The numbers repeat cameraPosition with the
        // signs turned, so the two must be changed together.
        frame.view = SMatrix44::Multiply(SMatrix44::Translation(-1.0f, -3.0f, 5.0f), rotation.Transpose());
        frame.projection = Perspective(60.0f, 1.0f, 50.0f);
        frame.lightDirection = c.light;
        frame.lightDirection.Normalize();
        const float split0 = 0.2f;
        const float split1 = 0.95f;
        // Points inside the slice, taken from device space back into the world.
        const SMatrix44 toWorld = SMatrix44::Multiply(frame.view, frame.projection).Inverse();
        std::vector<CSphereVolume> casters;
        // Gives 3 x 2 x 3 = 18 points. Their depths, 0.25 to 0.94, lie between the splits 0.2 and
        // 0.95, and x and y stay within 0.9 of the centre, so each point is strictly inside the
        // slice.
        for (float x : {-0.9f, 0.0f, 0.9f}) {
            for (float y : {-0.9f, 0.5f}) {
                for (float d : {0.25f, 0.6f, 0.94f}) {
                    SVector3 p{x, y, d};
                    // Changes p in place. The inverse of a perspective matrix yields a w other
                    // than 1, so the point is only a world position after dividing by it.
                    p.TransformCoord(toWorld);
                    casters.push_back({p.x, p.y, p.z, 0.0f});
                }
            }
        }
        const lumboengine::SLightMatrices light =
            lumboengine::FitFrustumSlice(frame, split0, split1, c.margin);
        EXPECT_GT(ExpectInside(light, casters, c.what), 0.5f) << c.what;
    }
}

class ShadowMapTest : public renderingtest::LoggingEngineTest {
protected:
    ShadowMapTest() { lumboengine::RecordMainThread(); }
    IGraphEngine* Engine() { return logging_.get(); }

    engine3dtest::CNoticeRecorder notices_;
};

TEST_F(ShadowMapTest, TheMapIsMadeAtItsLevelsSizeAndKeptUntilTheLevelChanges)
{
    const struct {
        int level;
        const char* created;
    } cases[] = {{12, "Create T1 1x1 k3 m0 f1"},
                 {13, "Create T1 1x1 k3 m0 f1"},
                 {40, "Create T1 1x1 k3 m0 f1"},
                 {10, "Create T1 4x4 k3 m0 f1"}};
    for (const auto& c : cases) {
        // The target number in the log comes from this counter. Starting it again for each row
        // keeps the expected name at T1.
        logging_->targetCount = 0;
        CShadowMapSet set;
        // Marks the end of the log, so that Calls looks only at lines written after this point.
        size_t from = log_->size();
        ASSERT_TRUE(set.Update(true, c.level, Engine())) << c.level;
        EXPECT_TRUE(set.IsReady());
        ASSERT_EQ(set.GetCount(), 1u);
        // The map, then its blur's two targets of the same size and kind.
        const Lines created = Calls(from, {"Create"});
        ASSERT_EQ(created.size(), 3u) << c.level;
        EXPECT_EQ(created[0], c.created) << c.level;
        const int size = set.GetBuffer(0)->GetSize();
        EXPECT_EQ(set.GetBuffer(0)->GetBlur().GetWidth(), size);
        EXPECT_EQ(set.GetBuffer(0)->GetBlur().GetSamples(), 5);
        EXPECT_TRUE(set.GetBuffer(0)->GetBlur().GetFilter1());
        // The bias matrix puts clip (-1, 1) at the first texel's centre.
        const SVector3 corner = SVector3{-1.0f, 1.0f, 0.5f}.Transform(set.GetBuffer(0)->GetBias());
        EXPECT_FLOAT_EQ(corner.x, 0.5f / static_cast<float>(size));
        EXPECT_FLOAT_EQ(corner.y, 0.5f / static_cast<float>(size));
        EXPECT_FLOAT_EQ(corner.z, 0.5f);

        from = log_->size();
        ASSERT_TRUE(set.Update(true, c.level, Engine()));
        EXPECT_EQ(Calls(from, {"Create"}), Lines{}) << "the same level keeps the map";
        // Level 11 is in none of the rows, so this is a change of level every time and the side
        // becomes 2.
        ASSERT_TRUE(set.Update(true, 11, Engine()));
        EXPECT_EQ(set.GetBuffer(0)->GetSize(), 2) << "another level makes it again";
        ASSERT_TRUE(set.Update(false, 11, Engine()));
        EXPECT_FALSE(set.IsReady());
        EXPECT_EQ(set.GetCount(), 0u);
    }
    EXPECT_TRUE(notices_.Texts().empty());
}

TEST_F(ShadowMapTest, AMapThatCannotBeMadeIsReportedAndLeavesShadowsOff)
{
    logging_->refuseTargets = true;
    CShadowMapSet set;
    EXPECT_FALSE(set.Update(true, 11, Engine()));
    EXPECT_FALSE(set.IsReady());
    EXPECT_EQ(set.GetCount(), 0u);
    // The notices come from the inside out: the render target, then the buffer that needed it,
    // then the shadow map as a whole. Their order is part of what is checked.
    EXPECT_EQ(
        notices_.Texts(),
        (Lines{"レンダーターゲットの作成に失敗しました\\nビデオカードが対応していない可能性があります"_sj,
               "シャドウマップ用バッファの作成に失敗しました"_sj, "シャドウマップの作成に失敗しました"_sj}));
}

TEST_F(ShadowMapTest, RenderingClearsTheMapDrawsTheCastersAndBlursIt)
{
    CShadowMapSet set;
    ASSERT_TRUE(set.Update(true, 11, Engine()));
    set.Casters() = {{0.0f, 0.0f, 0.0f, 1.0f}};
    SShadowSettings settings;
    settings.direction[0] = 0.0f;
    // The light direction in the settings is not of unit length here, and rendering has to cope
    // with that.
    settings.direction[1] = -2.0f;
    SShadowFrame frame;
    frame.cameraForward = {0.0f, 0.0f, 1.0f};
    const size_t from = log_->size();
    // The callback writes into the same log as the engine, so the casters' place among the device
    // calls can be checked.
    ASSERT_TRUE(set.Render(frame, settings, nullptr, [&](lumboengine::CShadowMapBuffer& buffer) {
        log_->push_back("casters " + std::to_string(buffer.GetSize()));
        return true;
    }));
    // The casters must fall between Begin T1 and End T1, after a clear to all ones and with depth
    // test and write on and blending off. The blur follows with depth off: one pass along x into
    // T2, then one along y into T3.
    EXPECT_EQ(Calls(from, {"Begin", "End T", "Clear", "Depth", "Blend", "casters", "ShadeOff"}),
              (Lines{"Begin T1", "Clear ffffffff", "DepthTest 1", "DepthWrite 1", "Blend 0", "casters 2",
                     "End T1", "DepthTest 0", "DepthWrite 0", "Blend 0", "ShadeOff 5g x 2x2", "Begin T2",
                     "End T2", "ShadeOff 5g y 2x2", "Begin T3", "End T3"}));
    // The texture matrix is the fitted light's, biased into texels.
    lumboengine::CShadowMapBuffer& buffer = *set.GetBuffer(0);
    const SMatrix44 want = SMatrix44::Multiply(
        SMatrix44::Multiply(buffer.GetLightView(), buffer.GetLightProjection()), buffer.GetBias());
    EXPECT_EQ(buffer.GetTextureMatrix(), want);
    // The only caster sits at the origin, so the fit centres on it. Clip 0 becomes 0.5, plus half
    // a texel of a map 2 wide, 0.5 / 2 = 0.25.
    const SVector3 centre = SVector3{0.0f, 0.0f, 0.0f}.Transform(buffer.GetTextureMatrix());
    EXPECT_NEAR(centre.x, 0.5f + 0.25f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f + 0.25f, 1e-5f);

    // A failing draw fails the render, with the map ended; an unknown fit mode fails before drawing.
    EXPECT_FALSE(set.Render(frame, settings, nullptr, [](lumboengine::CShadowMapBuffer&) { return false; }));
    EXPECT_FALSE(buffer.IsRendering());
    settings.fitMode = 2;
    bool drawn = false;
    // The callback's assignment also returns true, so a failure here can only come from Render
    // itself and not from the draw.
    EXPECT_FALSE(
        set.Render(frame, settings, nullptr, [&](lumboengine::CShadowMapBuffer&) { return drawn = true; }));
    EXPECT_FALSE(drawn);
}

}  // namespace
