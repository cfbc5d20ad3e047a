// Model particles drawn by the real renderer on a real OpenGL target: an
// effect whose one emitter shows a polygon model, opaque and without a fade,
// is loaded into a layer scene like any other instance. The model is opaque,
// so its meshes draw in the opaque pass: the frame read back must show it
// where the effect stands, and nothing where it does not.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app_test_host.h"
#include "base/sjis_literal.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/scene/app.h"
#include "gpu_scene_fixture.h"
#include "modelpack/model_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"

namespace modelparticlestest {
namespace {

using namespace sjis::literals;
using effecttest::CEffectText;
using namespace gpuscenetest;

// Where the effect instance stands: to the right of the picture's middle.
constexpr math3d::SVector3 kEffectPlace{0.6f, 0.0f, 0.0f};

class GpuModelParticles : public CGpuSceneTest {
protected:
    // The card as the polygon of an effect's model emitter: one particle of
    // kind 1 living 100 frames at the emitter's place, alpha 1 throughout.
    void WriteArchive() override
    {
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> card = modelpack::WritePol(Card(10.0f));
        writer.Add(qpapack::MakeZlbEntryName(lumboengine::GetPolFileName("fx\\rocks\\stone")),
                   qpapack::MakeZlbEntry(card.data(), card.size()));
        CEffectText effect("");
        const std::string emitter = CEffectText::Emitter("0");
        effect.Int(emitter + "種類"_sj, lumboengine::kEmitterModel);
        effect.String(emitter + "ポリゴン"_sj, "stone");
        effect.Ints(emitter + "寿命"_sj, {100, 0});
        effect.Keys(emitter + "位置リスト"_sj, 5, {{0, 0, {0.0f, 0.0f, 0.0f}}, {100, 0, {0.0f, 0.0f, 0.0f}}});
        const std::string text = effect.Text();
        const std::vector<uint8_t> compiled = effect.Compiled();
        writer.Add(qpapack::MakeZlbEntryName("fx\\rocks\\rocks.txtex"),
                   qpapack::MakeZlbEntry(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        writer.Add(qpapack::MakeZlbEntryName("fx\\rocks\\rocks.txtex.ex"),
                   qpapack::MakeZlbEntry(compiled.data(), compiled.size()));
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    }

    // Where a world point lands in the picture through the scene's camera.
    static std::array<int, 2> PixelOf(lumboengine::CScene& scene, const math3d::SVector3& p)
    {
        const math3d::SMatrix44 m =
            math3d::SMatrix44::Multiply(scene.camera.GetViewMatrix(), scene.projection.matrix);
        float clip[4];
        for (int c = 0; c < 4; ++c) {
            clip[c] = p.x * m(0, c) + p.y * m(1, c) + p.z * m(2, c) + m(3, c);
        }
        return {static_cast<int>(scene.viewport.pos.x +
                                 (clip[0] / clip[3] * 0.5f + 0.5f) * scene.viewport.size.cx),
                static_cast<int>(scene.viewport.pos.y +
                                 (-clip[1] / clip[3] * 0.5f + 0.5f) * scene.viewport.size.cy)};
    }

    static bool IsBackground(const std::vector<uint8_t>& pixels, const std::array<int, 2>& at)
    {
        const uint8_t* p = pixels.data() + (at[1] * kWidth + at[0]) * 4;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(p[c] - kBackgroundRgb[c]) > 2) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(GpuModelParticles, AnOpaqueModelParticleIsOnScreenWhereItsEffectStands)
{
    lumboengine::CPlugin* layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.0f, 0.0f, -3.0f};
    scene.settings.shadow.lightDirection = {0.0f, 0.0f, 1.0f};

    const std::shared_ptr<lumboengine::CInstance> effect =
        Place(scene, "fx\\rocks", lumboengine::kKindParticleEffect, kEffectPlace);
    ASSERT_TRUE(effect->GetParticleEffect().Get());
    ASSERT_EQ(effect->GetParticleEffect().Get()->GetEmitterCount(), 1);

    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    EXPECT_FALSE(scene.IsLoading());
    // The card is 0.254 wide each way of its centre; the middle of the picture stays clear.
    const std::array<int, 2> model = PixelOf(scene, kEffectPlace);
    ASSERT_TRUE(model[0] >= 0 && model[0] < kWidth && model[1] >= 0 && model[1] < kHeight);
    EXPECT_FALSE(IsBackground(pixels, model)) << "the model particle is drawn";
    const uint8_t* p = pixels.data() + (model[1] * kWidth + model[0]) * 4;
    EXPECT_GE(p[0], 0xC0) << "white under the light, not blended into the background";
    EXPECT_TRUE(IsBackground(pixels, PixelOf(scene, {-0.6f, 0.0f, 0.0f})));
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

}  // namespace
}  // namespace modelparticlestest
