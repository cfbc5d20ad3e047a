/*
 * Loads models through the real texture manager over an archive of generated pictures and checks
 * which frames and shared pages their materials end up with. AddPlain puts pictures into the
 * archive, ModelOf builds a model with one material and one triangle per picture, and Load reads
 * it through a source wrapped around the manager. The pictures have to be added before the manager
 * is made, and the manager's level set before the model is loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_test_support.h"

using namespace sjis::literals;

namespace {

using surfacefactory::SurfaceKind;

// Models whose textures come from the engine's texture manager over an archive.
class PolyMaterialFromManager : public resourcetest::CResourceFixture {
protected:
    PolyMaterialFromManager() { lumboengine::RecordMainThread(); }

    void AddPlain(const std::string& name, int side)
    {
        AddPicture(name, MakeSurface(side, side, SurfaceKind::ColourAndAlpha).Get());
    }

    // Object m uses material m, so mesh and picture numbers agree until pages are combined. The
    // texture coordinates cover a quarter of a tile each way, with v negative.
    modelpack::SModel ModelOf(const std::vector<std::string>& pictures)
    {
        modelpack::SModel model;
        for (uint32_t m = 0; m < pictures.size(); ++m) {
            model.materials.push_back(polytest::Material("m" + std::to_string(m), {{pictures[m], 1}}));
            modelpack::SObject object = polytest::Strip("o" + std::to_string(m), m, 1);
            object.uv1 = {{0.25f, -0.75f}, {0.5f, -0.5f}};
            // Corners 0 and 2 share the first coordinate pair and corner 1 takes the second.
            object.faces[0].uv1 = {0, 1, 0};
            model.objects.push_back(object);
        }
        return model;
    }

    // The source lives only for this call, so the model has to hold its textures by the time Load
    // returns. A failed load gives an empty pointer.
    polytest::PolyPtr Load(lumboengine::CTextureManager& textures, const modelpack::SModel& model)
    {
        lumboengine::CTextureManagerSource source(textures);
        const std::vector<uint8_t> bytes = modelpack::WritePol(model);
        polytest::PolyPtr poly(new lumboengine::CPolyData("Chara\\Rock", nullptr));
        if (!poly->Load(bytes.data(), bytes.size(), nullptr, "Chara\\Rock\\Rock.pol", source, false)) {
            return {};
        }
        return poly;
    }

    engine3dtest::CNoticeRecorder notices;
};

TEST_F(PolyMaterialFromManager, FramesStopAtTheFirstGapAndSingleFrameTexturesShareAPage)
{
    // There is no a[2].png, so the search for frames ends after a.png and a[1].png and never gets
    // to a[3].png.
    for (const char* name : {"a.png", "a[1].png", "a[3].png", "b.png", "c.png"}) {
        AddPlain(std::string("Chara\\Rock\\") + name, 64);
    }
    auto manager = MakeManager(false);
    lumboengine::CTextureManager textures(*manager);
    // Level 1 makes the textures keep a reduced surface, which the checks on the page below need.
    ASSERT_TRUE(textures.SetLevel(1));
    const auto poly = Load(textures, ModelOf({"a.png", "b.png", "c.png"}));
    ASSERT_TRUE(poly);
    // Two frames keep the first mesh off the page.
    EXPECT_EQ(poly->materials.at(0)->frames.size(), 2u);
    EXPECT_EQ(poly->meshes[0]->material, 0);
    // The pictures b and c have one frame each and are put on one page, stored as material 1000.
    // Their meshes are moved to it, and their own materials 1 and 2 are removed.
    EXPECT_EQ(poly->meshes[1]->material, 1000);
    EXPECT_EQ(poly->meshes[2]->material, 1000);
    const lumboengine::SPolyMaterial& page = *poly->materials.at(1000);
    ASSERT_EQ(page.frames.size(), 1u);
    EXPECT_EQ(page.frames[0]->GetName(), "Combine(0) Numof(2)");
    EXPECT_EQ(page.frames[0]->GetLevel(), 1);
    ASSERT_TRUE(page.frames[0]->GetReducedSurface());
    // At level 1 the reduced surface is half as wide as the full one.
    EXPECT_EQ(page.frames[0]->GetReducedSurface()->GetWidth() * 2, page.frames[0]->GetSurface()->GetWidth());
    EXPECT_EQ(poly->materials.count(1), 0u);
    EXPECT_EQ(poly->materials.count(2), 0u);
}

TEST_F(PolyMaterialFromManager, AMissingTextureIsReportedByName)
{
    auto manager = MakeManager(false);
    lumboengine::CTextureManager textures(*manager);
    EXPECT_FALSE(Load(textures, ModelOf({"gone.png"})));
    // One notice and no more, giving the model's folder joined to the picture name from the
    // material.
    ASSERT_EQ(notices.Texts().size(), 1u);
    EXPECT_EQ(notices.Texts()[0], "テクスチャ【 Chara\\Rock\\gone.png 】\nの読み込みに失敗しました"_sj);
}

}  // namespace
