/*
 * Checks how a mesh gets its draw flags, first from words in its own name and then from a
 * definition tree laid over them. One test constructs SPolyMesh directly; the others go through
 * LoadNamed, which turns a list of names into a model, loads it and passes the tree along. The
 * last test applies a second tree to a model already loaded and checks that settings given by the
 * first one alone do not linger.
 */
#include "engine3d/models/poly_mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/poly_test_support.h"

using namespace sjis::literals;

namespace {

using lumboengine::SPolyMesh;
using modelpack::SModel;
using polytest::Material;
using polytest::PolyFixture;
using polytest::Strip;

class PolyMesh : public PolyFixture {
protected:
    // Each name becomes an object of one triangle on material 0, the model's single material, so a
    // mesh that reports two triangles has been doubled by the loader.
    polytest::PolyPtr LoadNamed(const std::vector<std::string>& names, IEXTreeReader* definition = nullptr)
    {
        SModel model;
        model.materials = {Material("m")};
        for (const std::string& name : names) {
            model.objects.push_back(Strip(name, 0, 1));
        }
        return Load(model, definition);
    }
};

TEST(PolyMeshFlags, NameWordsSetFlagsCaseSensitively)
{
    struct SCase {
        const char* name;
        uint8_t alpha, both, lighting, makeShadow, env, sprite, collision;
    };
    // Lighting and shadow making start at 1 and their words turn them off; the other flags start
    // at 0. The collision flag needs the whole name to match, so "collision2" and "wall collision"
    // leave it at 0.
    const SCase cases[] = {
        {"rock(alpha)(both)", 1, 1, 1, 1, 0, 0, 0},
        {"rock(ALPHA)(Both)", 0, 0, 1, 1, 0, 0, 0},
        {"x(nolighting)(nomakeshadow)", 0, 0, 0, 0, 0, 0, 0},
        {"x(env)(sprite)", 0, 0, 1, 1, 1, 1, 0},
        {"collision", 0, 0, 1, 1, 0, 0, 1},
        {"collision2", 0, 0, 1, 1, 0, 0, 0},
        {"wall collision", 0, 0, 1, 1, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        const SPolyMesh mesh(c.name, 0, 0, false, false, false);
        EXPECT_EQ(mesh.alphaBlend, c.alpha) << c.name;
        EXPECT_EQ(mesh.twoSided, c.both) << c.name;
        EXPECT_EQ(mesh.lighting, c.lighting) << c.name;
        EXPECT_EQ(mesh.makeShadow, c.makeShadow) << c.name;
        EXPECT_EQ(mesh.envMapping, c.env) << c.name;
        EXPECT_EQ(mesh.sprite, c.sprite) << c.name;
        EXPECT_EQ(mesh.collisionName, c.collision) << c.name;
    }
    // The last constructor argument sets the sprite flag even when the name holds no word for it.
    EXPECT_EQ(SPolyMesh("plain", 0, 0, false, false, true).sprite, 1);
}

TEST_F(PolyMesh, AdditionalDataSelectsByExactOrPartialName)
{
    // The arm entry asks for partial matching, so it reaches arm, arm_L and arm_R. The arm_L entry
    // then changes the lighting of that one mesh and keeps the 0.5 it got from arm. The unknown
    // setting at the end of the leg entry must not fail the load.
    const auto poly = LoadNamed(
        {"arm", "arm_L", "arm_R", "leg"},
        definitions.Tree("メッシュ追加データ\n"_sj
                         "* arm\n** 部分指定 = 1\n** シャドウ描画 = 0.5\n"_sj
                         "* arm_L\n** ライティング = 0\n"_sj
                         "* leg\n** シャドウ描画 = 0.0\n** ブレンドモード = \"加算合成\"\n"_sj
                         "** スペキュラ色 = [0.2, 0.4, 0.6]\n** スペキュラ強度 = 3\n"_sj
                         "** パララクススケール = 0.25\n** レリーフスケール = 0.5\n"_sj
                         "** ＵＶ座標スクロール = [0.1, 0.2]\n** Ｚバッファ書き込み = 0\n"_sj
                         "** スカイドーム描画 = 1\n** アルファブレンディング = 1\n** シャドウ生成 = 0\n"_sj
                         "** 両面レンダリング = 1\n** スプライト抜き = 1\n** 未知の名前 = 5\n"_sj));
    ASSERT_TRUE(poly);
    // The sort puts the alpha-blended, sprite leg after the others.
    ASSERT_EQ(poly->meshes.size(), 4u);
    for (const char* name : {"arm", "arm_L", "arm_R"}) {
        // With false the whole name has to match: "arm" finds one mesh although three names
        // contain it.
        const auto found = poly->FindMeshesByName(name, false);
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0]->shadowValue, 0.5f) << name;
        EXPECT_EQ(found[0]->shadowDraw, 1) << name;
        EXPECT_EQ(found[0]->lighting, std::string(name) == "arm_L" ? 0 : 1) << name;
    }
    EXPECT_EQ(poly->FindMeshesByName("arm_", true).size(), 2u);
    const SPolyMesh& leg = *poly->FindMeshesByName("leg", false).at(0);
    // The shadow value also decides whether the shadow is drawn: 0.0 gives 0 here, while 0.5 gave
    // 1 for the arms.
    EXPECT_EQ(leg.shadowDraw, 0);
    EXPECT_EQ(leg.shadowValue, 0.0f);
    EXPECT_EQ(leg.additive, 1);
    EXPECT_EQ(leg.specular[0], 0.2f);
    EXPECT_EQ(leg.specular[1], 0.4f);
    EXPECT_EQ(leg.specular[2], 0.6f);
    // The definition lists three numbers for the colour, and the fourth component is 1 without
    // being given.
    EXPECT_EQ(leg.specular[3], 1.0f);
    EXPECT_EQ(leg.specularStrength, 3.0f);
    EXPECT_EQ(leg.parallaxScale, 0.25f);
    EXPECT_EQ(leg.reliefScale, 0.5f);
    EXPECT_EQ(leg.scrollU, 0.1f);
    EXPECT_EQ(leg.scrollV, 0.2f);
    EXPECT_EQ(leg.zWrite, 0);
    EXPECT_EQ(leg.skyDome, 1);
    EXPECT_EQ(leg.alphaBlend, 1);
    EXPECT_EQ(leg.makeShadow, 0);
    EXPECT_EQ(leg.twoSided, 1);
    EXPECT_EQ(leg.sprite, 1);
    // Two-sided rendering adds a second triangle to the mesh's one.
    EXPECT_EQ(leg.triangles.size(), 2u);
    EXPECT_EQ(poly->meshes.back()->name, "leg");
    EXPECT_EQ(poly->FindMeshesByName("", false).size(), 4u);
}

TEST_F(PolyMesh, OnlyTheAdditiveBlendModeSetsTheAdditiveFlag)
{
    struct SCase {
        const char* mode;
        int32_t additive;
    };
    // Another mode name or a bare number leaves the flag at 0, and the model still loads.
    const SCase cases[] = {{"\"加算合成\""_sj, 1}, {"\"乗算\""_sj, 0}, {"\"\"", 0}, {"3", 0}};
    for (const SCase& c : cases) {
        const std::string text =
            std::string("メッシュ追加データ\n* a\n** ブレンドモード = "_sj) + c.mode + "\n";
        const auto poly = LoadNamed({"a"}, definitions.Tree(text));
        ASSERT_TRUE(poly);
        EXPECT_EQ(poly->meshes[0]->additive, c.additive) << c.mode;
    }
}

TEST_F(PolyMesh, ReloadResetsFlagsToTheNameAndAppliesTheNewData)
{
    // The entry "a" reaches the mesh "a(alpha)" through partial matching, and its explicit 0 wins
    // over the alpha word in the name.
    const auto poly =
        LoadNamed({"a(alpha)"},
                  definitions.Tree("メッシュ追加データ\n* a\n** 部分指定 = 1\n** 両面レンダリング = 1\n"_sj
                                   "** アルファブレンディング = 0\n** ライティング = 0\n"_sj));
    ASSERT_TRUE(poly);
    // This reference is used again after the reload, so the reload has to change the meshes in
    // place; replacing the elements would leave it dangling.
    SPolyMesh& mesh = *poly->meshes[0];
    EXPECT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.alphaBlend, 0);
    poly->ReloadAdditionalData(
        definitions.Tree("メッシュ追加データ\n* a\n** 部分指定 = 1\n** スペキュラ強度 = 2\n"_sj));
    // The second tree no longer asks for two sides, so the added triangle goes again, from 2 to 1,
    // and the model's total has to follow.
    EXPECT_EQ(mesh.triangles.size(), 1u);
    EXPECT_EQ(poly->triangleCount, 1);
    EXPECT_EQ(mesh.twoSided, 0);
    // The new tree says nothing about blending, so the word in the name counts again.
    EXPECT_EQ(mesh.alphaBlend, 1);
    EXPECT_EQ(mesh.lighting, 1);
    EXPECT_EQ(mesh.specularStrength, 2.0f);
}

}  // namespace
