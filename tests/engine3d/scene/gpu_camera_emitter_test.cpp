// A particle effect with a camera emitter, written as the archive carries
// effect definitions and loaded into a layer scene of the engine object like
// any other instance, takes over the scene's camera while it runs: after a
// frame drawn by the real renderer on a real OpenGL target the camera stands
// where the emitter put it, turned as the effect instance is turned, and the
// picture read back is the view from there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_test_host.h"
#include "base/sjis_literal.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/camera.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/scene/app.h"
#include "gpu_scene_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "modelpack/model_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"

namespace cameraemittertest {
namespace {

using namespace sjis::literals;
using effecttest::CEffectText;
using namespace gpuscenetest;

// The emitter's place, relative to the effect instance, and the instance's
// place and first angle (about y): the camera ends up 0.7 to the card's
// left, turned 4 degrees further left, so the card lies well right of the
// picture's middle and inside the picture.
constexpr math3d::SVector3 kEmitterOffset{-0.2f, 0.0f, 0.0f};
constexpr math3d::SVector3 kEffectPlace{-0.5f, 0.0f, -3.0f};
constexpr float kEffectYaw = -4.0f;

// The effect's definition: one camera emitter held at its offset over 60 frames.
void WriteCameraEffect(CEffectText& text)
{
    text.Int(CEffectText::Emitter("0") + "種類"_sj, lumboengine::kEmitterCamera);
    text.Keys(CEffectText::Emitter("0") + "位置リスト"_sj, 5,
              {{0, 0, {kEmitterOffset.x, kEmitterOffset.y, kEmitterOffset.z}},
               {60, 0, {kEmitterOffset.x, kEmitterOffset.y, kEmitterOffset.z}}});
}

class GpuCameraEmitter : public CGpuSceneTest {
protected:
    // The card's model and the effect's definition text with its compiled form.
    void WriteArchive() override
    {
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> card = modelpack::WritePol(Card(20.0f));
        writer.Add(qpapack::MakeZlbEntryName("chara\\card\\card.pol"),
                   qpapack::MakeZlbEntry(card.data(), card.size()));
        CEffectText effect("");
        WriteCameraEffect(effect);
        const std::string text = effect.Text();
        const std::vector<uint8_t> compiled = effect.Compiled();
        writer.Add(qpapack::MakeZlbEntryName("fx\\view\\view.txtex"),
                   qpapack::MakeZlbEntry(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        writer.Add(qpapack::MakeZlbEntryName("fx\\view\\view.txtex.ex"),
                   qpapack::MakeZlbEntry(compiled.data(), compiled.size()));
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    }

    // Where a world point lands in the picture through the scene's camera as it stands.
    static std::array<float, 2> PixelOf(lumboengine::CScene& scene, const math3d::SVector3& p)
    {
        const math3d::SMatrix44 m =
            math3d::SMatrix44::Multiply(scene.camera.GetViewMatrix(), scene.projection.matrix);
        float clip[4];
        for (int c = 0; c < 4; ++c) {
            clip[c] = p.x * m(0, c) + p.y * m(1, c) + p.z * m(2, c) + m(3, c);
        }
        return {scene.viewport.pos.x + (clip[0] / clip[3] * 0.5f + 0.5f) * scene.viewport.size.cx,
                scene.viewport.pos.y + (-clip[1] / clip[3] * 0.5f + 0.5f) * scene.viewport.size.cy};
    }

    static std::array<int, 3> RgbAt(const std::vector<uint8_t>& pixels, const std::array<float, 2>& at)
    {
        const int x = static_cast<int>(at[0]);
        const int y = static_cast<int>(at[1]);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << at[0] << ", " << at[1];
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) {
            return {};
        }
        const uint8_t* p = pixels.data() + (y * kWidth + x) * 4;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(GpuCameraEmitter, ARunningCameraEmitterMovesTheScenesCameraAndTheDrawnView)
{
    lumboengine::CPlugin* layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.settings.shadow.lightDirection = {0.0f, 0.0f, 1.0f};
    // The scene's own camera looks straight at the card.
    scene.camera.position = {0.0f, 0.0f, -3.0f};

    const std::shared_ptr<lumboengine::CInstance> card =
        Place(scene, "chara\\card", lumboengine::kKindStaticModel, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(card->GetPolyData());

    // Seen by the scene's own camera the card fills the picture's middle.
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 3; ++frame) {
        pixels = Frame(plugin);
    }
    const std::array<float, 2> middle{kWidth / 2.0f, kHeight / 2.0f};
    ASSERT_GE(RgbAt(pixels, middle)[0], 0xF0) << "the card straight ahead";
    EXPECT_FALSE(scene.camera.HasTurn());

    const std::shared_ptr<lumboengine::CInstance> effect =
        Place(scene, "fx\\view", lumboengine::kKindParticleEffect, kEffectPlace,
              [](lumboengine::CInstance& instance) { instance.rotation[0] = kEffectYaw; });
    ASSERT_TRUE(effect->GetParticleEffect().Get());
    ASSERT_EQ(effect->GetParticleEffect().Get()->GetEmitterCount(), 1);

    // The view builds on the job thread; from then on each frame's camera build hands the camera over.
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    EXPECT_FALSE(scene.IsLoading());
    ASSERT_TRUE(scene.camera.HasTurn());
    const math3d::SVector3 expected{kEffectPlace.x + kEmitterOffset.x, kEffectPlace.y + kEmitterOffset.y,
                                    kEffectPlace.z + kEmitterOffset.z};
    // Placed there and turned against the instance's turn: seen as a camera
    // of that place whose own yaw is the instance's angle negated.
    lumboengine::CCamera turned;
    turned.position = expected;
    turned.yaw = -kEffectYaw;
    const math3d::SMatrix44 view = scene.camera.GetViewMatrix();
    const math3d::SMatrix44 wanted = turned.GetViewMatrix();
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(view(i, j), wanted(i, j), 1e-5f) << i << "," << j;
        }
    }
    EXPECT_EQ(scene.camera.yaw, 0.0f) << "the camera's own yaw is kept for when the emitter stops";

    // The picture is the emitter's view: the card is drawn where the moved
    // camera sees it, right of the middle, and the middle shows the background.
    const std::array<float, 2> centre = PixelOf(scene, {0.0f, 0.0f, 0.0f});
    EXPECT_GT(centre[0], middle[0] + 20.0f);
    EXPECT_GE(RgbAt(pixels, centre)[0], 0xF0) << "the card's middle";
    EXPECT_EQ(RgbAt(pixels, middle), kBackgroundRgb);
    // The card's corners, a little inside, are drawn too; a little outside, not.
    for (const float x : {-0.45f, 0.45f}) {
        for (const float y : {-0.45f, 0.45f}) {
            EXPECT_GE(RgbAt(pixels, PixelOf(scene, {x, y, 0.0f}))[1], 0xF0) << x << ", " << y;
            EXPECT_EQ(RgbAt(pixels, PixelOf(scene, {x * 1.3f, y * 1.3f, 0.0f})), kBackgroundRgb)
                << x << ", " << y;
        }
    }

    // The effect gone, the next frame is seen by the camera's own yaw and
    // pitch again, from the place the emitter left it at.
    effect->Clear();
    app_->GetJobThread().WaitIdle();
    pixels = Frame(plugin);
    EXPECT_FALSE(scene.camera.HasTurn());
    EXPECT_NEAR(scene.camera.position.x, expected.x, 1e-5f);
    const std::array<float, 2> unturned = PixelOf(scene, {0.0f, 0.0f, 0.0f});
    EXPECT_LT(unturned[0], centre[0] - 5.0f);
    EXPECT_GE(RgbAt(pixels, unturned)[0], 0xF0) << "the card's middle, unturned";
    EXPECT_EQ(RgbAt(pixels, middle), kBackgroundRgb);
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

}  // namespace
}  // namespace cameraemittertest
