// Billboard particle pictures read through the engine's texture manager from a 3-D archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "effect_text.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/effects/particle_billboard.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/particle_services.h"

namespace lumboengine {
namespace {

using effecttest::CEffectText;
using namespace sjis::literals;

// Loads a billboard's pictures through the real texture manager instead of a fake, from pictures
// placed in an archive beforehand. The effect's name serves as the folder and the emitter's
// texture setting as the base name; the billboard then tries extensions and numbers until the
// series ends. Failures show up as recorded notices, not as a failed load.
class ParticleQuadPictures : public resourcetest::CResourceFixture {
protected:
    void Add(const std::string& name)
    {
        AddPicture(name, MakeSurface(4, 4, surfacefactory::SurfaceKind::ColourOnly).Get());
    }

    engine3dtest::CNoticeRecorder notices_;
};

TEST_F(ParticleQuadPictures, TheFirstExtensionThatLoadsWinsAndTheSeriesStopsAtAGap)
{
    Add("Effect\\Spark\\Spark.png");
    Add("Effect\\Spark\\Spark.tga");
    Add("Effect\\Spark\\Spark_01.bmp");
    Add("Effect\\Spark\\Spark_01.png");
    Add("Effect\\Spark\\Spark_03.png");
    RecordMainThread();
    auto manager = MakeManager(false);
    CTextureManager textures(*manager);
    CTextureParticleResources resources(textures);
    CEffectText text;
    text.String(CEffectText::Emitter("0") + "テクスチャ"_sj, "Spark");
    text.String(CEffectText::Emitter("1") + "テクスチャ"_sj, "Gone");
    CParticleEffect effect("Effect\\Spark");
    ASSERT_TRUE(effect.Read(text.Load()));

    CParticleBillboard billboard;
    // The order is bmp, tga, png, so the tga beats the png and _01.bmp beats _01.png. Number 02 is
    // missing, which ends the series before 03 without a notice.
    ASSERT_TRUE(billboard.LoadPictures(effect, 0, resources));
    ASSERT_EQ(billboard.GetPictures().size(), 2u);
    EXPECT_EQ(billboard.GetPictures()[0]->GetName(), "Effect\\Spark\\Spark.tga");
    EXPECT_EQ(billboard.GetPictures()[1]->GetName(), "Effect\\Spark\\Spark_01.bmp");
    EXPECT_TRUE(notices_.Texts().empty());

    // The same billboard is loaded again, so the two earlier pictures must be gone although
    // nothing replaces them.
    ASSERT_TRUE(billboard.LoadPictures(effect, 1, resources));
    EXPECT_TRUE(billboard.GetPictures().empty());
    EXPECT_EQ(
        notices_.Texts(),
        (std::vector<std::string>{
            "パーティクルビルボードテクスチャ\n【 Effect\\Spark/Gone 】\nの読み込みに失敗しました"_sj}));
    EXPECT_EQ(resources.MakeModel("Effect\\Spark\\Rock", ""), nullptr) << "no model maker, no model";
}

}  // namespace
}  // namespace lumboengine
