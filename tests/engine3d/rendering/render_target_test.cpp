// Render targets, the screen quad, the two-pass blur, the depth blur and the post filter: what they make,
// the calls they draw with, and the messages of what cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/rendering/logging_engine.h"
#include "engine3d/rendering/render_target.h"

namespace {

using lumboengine::CBlurBuffer;
using lumboengine::CDepthBlur;
using lumboengine::CPostFilter;
using lumboengine::CRenderTarget;
using lumboengine::CScreenQuad;
using Lines = std::vector<std::string>;

// The base fixture's engine writes its calls as lines into a log. Tests note the log's length and
// then compare the lines from there on, either all of them or those of the kinds they name.
class RenderTargetTest : public renderingtest::LoggingEngineTest {
protected:
    RenderTargetTest() { lumboengine::RecordMainThread(); }

    IGraphEngine* Engine() { return logging_.get(); }

    // Tests compare the whole list of messages, so an extra one fails them as much as a missing
    // one.
    engine3dtest::CNoticeRecorder notices_;
};

// End succeeds on an empty holder, before Create and after Release alike, so it can be called
// without a check. Begin and BindTexture fail there.
TEST_F(RenderTargetTest, AHolderKeepsWhatItWasMadeWithAndEndsTrueWithoutATarget)
{
    CRenderTarget target;
    EXPECT_TRUE(target.End());
    EXPECT_FALSE(target.Begin());
    EXPECT_FALSE(target.BindTexture());

    ASSERT_TRUE(target.Create(64, 32, 2, 0, 1, Engine()));
    EXPECT_TRUE(target.IsCreated());
    EXPECT_EQ(target.GetWidth(), 64);
    EXPECT_EQ(target.GetHeight(), 32);
    EXPECT_EQ(target.GetKind(), 2);
    EXPECT_EQ(target.GetFlag(), 1);
    // The line repeats the arguments in order: size 64x32, then 2, 0 and 1. T1 is the number the
    // engine gives to the first target made.
    EXPECT_EQ(Calls(0, {"Create"}), Lines{"Create T1 64x32 k2 m0 f1"});
    const size_t from = log_->size();
    EXPECT_TRUE(target.Begin());
    EXPECT_TRUE(target.BindTexture());
    EXPECT_TRUE(target.End());
    EXPECT_EQ(Calls(from), (Lines{"Begin T1", "Bind T1 @0 f1 c1", "End T1"}));

    target.Release();
    EXPECT_FALSE(target.IsCreated());
    EXPECT_EQ(target.GetTexture(), nullptr);
    EXPECT_EQ(target.GetWidth(), 0);
    EXPECT_TRUE(target.End());
    EXPECT_TRUE(notices_.Texts().empty());
}

TEST_F(RenderTargetTest, TargetsTheDeviceRefusesAreReportedAndNothingIsKept)
{
    logging_->refuseTargets = true;
    CRenderTarget target;
    EXPECT_FALSE(target.Create(16, 16, 1, 0, 0, Engine()));
    EXPECT_FALSE(target.IsCreated());
    EXPECT_EQ(target.GetTexture(), nullptr);

    CBlurBuffer blur;
    // The blur stops at the first target refused: one target message comes from it, not two, and
    // then its own. Its quad is not made either.
    EXPECT_FALSE(blur.Create(1, 16, 16, 3, Engine(), false, true));
    EXPECT_FALSE(blur.IsCreated());
    EXPECT_EQ(blur.GetTexture(), nullptr);
    EXPECT_FALSE(blur.GetQuad().IsCreated());

    const std::string target_message =
        "レンダーターゲットの作成に失敗しました\\nビデオカードが対応していない可能性があります"_sj;
    // The first message belongs to the plain target, the other two to the blur. They are compared
    // in the order they were raised.
    EXPECT_EQ(notices_.Texts(),
              (Lines{target_message, target_message,
                     "CBlurBuffer::Create()\nレンダーターゲットテクスチャの作成に失敗しました\n"_sj
                     "ビデオカードがこのテクスチャフォーマットに対応していない可能性があります"_sj}));
}

// The rectangle starts at 10, 20 and is 30 by 40, so its far corner lies at 40, 60. The texture
// coordinates run from 0 to the extent, here 0.5 and 0.25. The vertices go left to right along the
// top, then along the bottom.
TEST_F(RenderTargetTest, TheScreenQuadSpansItsRectangleInTargetPixels)
{
    CScreenQuad quad;
    // Colour and extent are set first so that the vertices Create writes already carry them.
    quad.SetColour(0x80FF2010u);
    quad.SetExtent(0.5f, 0.25f);
    ASSERT_TRUE(quad.Create(10.0f, 20.0f, Engine(), 30.0f, 40.0f));
    ASSERT_TRUE(quad.IsCreated());
    EXPECT_EQ(quad.GetVertexBuffer()->GetVertexCount(), 4);
    const std::vector<uint8_t> bytes = quad.Vertices();
    ASSERT_EQ(bytes.size(), 4u * CScreenQuad::kVertexSize);
    // The columns are x, y, z, w, then u and v.
    const float want[4][6] = {{10, 20, 0.5f, 1, 0, 0},
                              {40, 20, 0.5f, 1, 0.5f, 0},
                              {10, 60, 0.5f, 1, 0, 0.25f},
                              {40, 60, 0.5f, 1, 0.5f, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        float position[4];
        uint32_t colour = 0;
        float uv[2];
        // A vertex takes 28 bytes: 16 of position, 4 of colour, 8 of texture coordinates. They are
        // copied out because a byte buffer may not be read directly as floats.
        std::memcpy(position, bytes.data() + i * 28, 16);
        std::memcpy(&colour, bytes.data() + i * 28 + 16, 4);
        std::memcpy(uv, bytes.data() + i * 28 + 20, 8);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(position[k], want[i][k]) << i << " " << k;
        }
        EXPECT_EQ(colour, 0x80FF2010u) << i;
        EXPECT_EQ(uv[0], want[i][4]) << i;
        EXPECT_EQ(uv[1], want[i][5]) << i;
    }
    EXPECT_TRUE(quad.Refill());
    EXPECT_TRUE(quad.Draw());
}

TEST_F(RenderTargetTest, TheBlurRunsAlongXIntoTheFirstTargetThenAlongYIntoTheSecond)
{
    CBlurBuffer blur;
    // The 5 is the sample count and shows up again as 5g in the shading lines.
    ASSERT_TRUE(blur.Create(3, 32, 16, 5, Engine(), true, false));
    CRenderTarget source;
    ASSERT_TRUE(source.Create(32, 16, 3, 0, 1, Engine()));
    const size_t from = log_->size();
    // The x pass reads the source T3 and writes T1; the y pass reads T1 and writes T2, so the
    // result is in T2. Stage 0 is unbound at the end, which leaves T1 free to be drawn into again.
    ASSERT_TRUE(blur.Draw(Engine(), source.GetTexture(), 32, 16));
    // Targets 1 and 2 are the blur's, 3 the source.
    EXPECT_EQ(Calls(from), (Lines{"DepthTest 0", "DepthWrite 0", "Blend 0", "ShadeOff 5g x 32x16", "Begin T1",
                                  "Bind T3 @0 f1 c1", "End T1", "EndShaders", "ShadeOff 5g y 32x16",
                                  "Bind T1 @0 f1 c1", "Begin T2", "End T2", "Unbind @0", "EndShaders"}));
    EXPECT_NE(blur.GetTexture(), nullptr);
    // A blur that was never created refuses to draw, even with a good source.
    EXPECT_FALSE(CBlurBuffer().Draw(Engine(), source.GetTexture(), 32, 16));
}

TEST_F(RenderTargetTest, TheDepthBlurMixesTheSharpAndTheBlurredFrameByTheZMap)
{
    CDepthBlur depth;
    ASSERT_TRUE(depth.UpdateTarget(40, 30, 0, Engine()));
    ASSERT_TRUE(depth.UpdateBuffer(40, 30, Engine()));
    // The same size and format keep what exists.
    const size_t made = log_->size();
    ASSERT_TRUE(depth.UpdateTarget(40, 30, 0, Engine()));
    ASSERT_TRUE(depth.UpdateBuffer(40, 30, Engine()));
    EXPECT_EQ(Calls(made, {"Create"}), Lines{});
    // The caller gives no sample count here; the depth blur chooses 11 itself, seen below as 11w.
    EXPECT_EQ(depth.GetBuffer().GetSamples(), 11);

    CRenderTarget zMap;
    ASSERT_TRUE(zMap.Create(40, 30, 2, 0, 0, Engine()));
    lumboengine::SBlurSettings settings;
    settings.enabled = true;
    settings.values[0] = 3.0f;
    settings.values[1] = 0.5f;
    // This value reaches the shader as a thousandth of itself: 250 arrives as 0.25, while 3 and
    // 0.5 arrive unchanged.
    settings.values[2] = 250.0f;
    const size_t from = log_->size();
    ASSERT_TRUE(depth.Composite(Engine(), zMap.GetTexture(), 100.0f, settings));
    // The final draw takes the sharp frame at stage 0, the blurred one at stage 1 and the Z map at
    // stage 2.
    const Lines lines = Calls(from, {"ShadeOff", "Bind", "DepthOfField", "EndShaders"});
    // Target 1 is the sharp frame, 2 and 3 the blur's, 4 the Z map.
    EXPECT_EQ(lines, (Lines{"ShadeOff 11w x 40x30", "Bind T1 @0 f1 c1", "EndShaders", "ShadeOff 11w y 40x30",
                            "Bind T2 @0 f1 c1", "EndShaders", "Bind T1 @0 f0 c1", "Bind T3 @1 f1 c1",
                            "Bind T4 @2 f0 c1", "DepthOfField 100 3 0.5 0.25 40x30", "EndShaders"}));

    // Another size makes the target again; another format too.
    ASSERT_TRUE(depth.UpdateTarget(40, 30, 2, Engine()));
    EXPECT_EQ(depth.GetTarget().GetFormat(), 2);
    // Changing the width alone is enough to have the buffer made again.
    ASSERT_TRUE(depth.UpdateBuffer(20, 30, Engine()));
    EXPECT_EQ(depth.GetBuffer().GetWidth(), 20);
}

TEST_F(RenderTargetTest, ThePostFilterShadesTheZMapAndLaysTheBlurredResultOverTheFrame)
{
    CPostFilter post;
    ASSERT_TRUE(post.Update(0, 0, 64, 48, Engine()));
    const size_t kept = log_->size();
    ASSERT_TRUE(post.Update(0, 0, 64, 48, Engine()));
    // The whole log is compared here, so a repeated Update may make no logged call of any kind.
    EXPECT_EQ(log_->size(), kept);

    CRenderTarget zMap;
    ASSERT_TRUE(zMap.Create(64, 48, 2, 0, 0, Engine()));
    lumboengine::SPostFilterValues values{1280, 720, 45.0f, 0.5f, 200.0f, {1, 2, 3, 4, 5, 6}};
    size_t from = log_->size();
    ASSERT_TRUE(post.Run(Engine(), values, zMap.GetTexture(), 64, 48));
    // Target 1 is the filter's own, 2 and 3 its blur's, 4 the Z map.
    EXPECT_EQ(Calls(from, {"SSAO", "Begin", "Bind", "End T", "ShadeOff"}),
              (Lines{"SSAO 1280 720 45 0.5 200 1 2 3 4 5 6 64x48", "Begin T1", "Bind T4 @0 f0 c1", "End T1",
                     "ShadeOff 3w x 64x48", "Begin T2", "Bind T1 @0 f1 c1", "End T2", "ShadeOff 3w y 64x48",
                     "Bind T2 @0 f1 c1", "Begin T3", "End T3"}));

    // Both ways draw the blurred result T3. Normally the given colour is used with full alpha, so
    // 0x123456 becomes ff123456, with blend 1; mode 5 ignores the colour, draws in white and uses
    // blend 6.
    for (const bool mode5 : {false, true}) {
        from = log_->size();
        ASSERT_TRUE(post.Composite(Engine(), 0x123456u, mode5));
        EXPECT_EQ(Calls(from, {"Bind", "Sprite", "Viewport", "Blend"}),
                  (Lines{"Bind T3 @0 f0 c1", mode5 ? "Sprite ffffffff" : "Sprite ff123456",
                         "Viewport 0 0 64x48", mode5 ? "Blend 6" : "Blend 1", "Viewport restore"}))
            << mode5;
    }

    // A moved rectangle makes everything again.
    from = log_->size();
    ASSERT_TRUE(post.Update(8, 4, 64, 48, Engine()));
    // The three are the filter's own target and the two of its blur.
    EXPECT_EQ(Calls(from, {"Create"}).size(), 3u);
    EXPECT_EQ(post.GetQuad().GetX(), 8.0f);
    // Its composite's viewport lies at the rectangle, or at the origin when the frame is drawn into a
    // target of the filter's size.
    ASSERT_TRUE(post.Run(Engine(), values, zMap.GetTexture(), 64, 48));
    for (const bool atOrigin : {false, true}) {
        from = log_->size();
        ASSERT_TRUE(post.Composite(Engine(), 0, false, atOrigin));
        // The first viewport line is the one being set; the restore comes after it.
        EXPECT_EQ(Calls(from, {"Viewport"}).front(), atOrigin ? "Viewport 0 0 64x48" : "Viewport 8 4 64x48");
    }
    post.Release();
    EXPECT_FALSE(post.IsCreated());
    // After Release the composite must refuse, as its targets are gone.
    EXPECT_FALSE(post.Composite(Engine(), 0, false));
}

}  // namespace
