/*
 * Checks how material entries turn into texture requests, failure messages, texture pages and text
 * listings. Most tests build a model with one object per material, register the pictures that
 * should exist with the fixture's texture store, load, and then read the requests or the loaded
 * materials. Pictures must be registered before Load, since the store's answers decide which
 * frames exist and whether the load succeeds. Page tests also follow the meshes, because moving
 * textures to a shared page changes both a mesh's material and its coordinates.
 */
#include "engine3d/models/poly_material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/poly_test_support.h"

using namespace sjis::literals;

namespace {

using lumboengine::SPolyMaterial;
using modelpack::SModel;
using modelpack::SObject;
using polytest::Material;
using polytest::PolyFixture;
using polytest::Strip;

class PolyMaterial : public PolyFixture {
protected:
    // One object per material, UVs inside 0..1.
    SModel ModelOf(std::vector<modelpack::SMaterial> materials)
    {
        SModel model;
        model.materials = std::move(materials);
        for (uint32_t m = 0; m < model.materials.size(); ++m) {
            SObject object = Strip("o" + std::to_string(m), m, 1);
            // Loading adds 1 to v, so -0.75 and -0.5 end as 0.25 and 0.5. Positive values here
            // would land above 1 and count as wrapping.
            object.uv1 = {{0.25f, -0.75f}, {0.5f, -0.5f}};
            object.faces[0].uv1 = {0, 1, 0};
            model.objects.push_back(object);
        }
        return model;
    }
};

// Frames are tried as a.png, a[1].png, a[2].png until one is missing. a[3].png exists but is not
// requested, because the gap at 2 ends the search. Dropping the nameless entry of kind 7 also
// means that no light map is tried.
TEST_F(PolyMaterial, EntriesWithoutNameAreDroppedAndFramesFollowUntilOneIsMissing)
{
    textures.Add("Chara\\Rock\\a.png", 16, 16);
    textures.Add("Chara\\Rock\\a[1].png", 16, 16);
    textures.Add("Chara\\Rock\\a[3].png", 16, 16);
    const auto poly = Load(ModelOf({Material("m", {{"a.png", 1}, {"", 7}, {"b.png", 99}})}));
    ASSERT_TRUE(poly);
    const SPolyMaterial& material = *poly->materials.at(0);
    ASSERT_EQ(material.entries.size(), 2u);
    EXPECT_EQ(material.entries[0].name, "a.png");
    EXPECT_EQ(material.entries[1].kind, 99);
    EXPECT_EQ(material.frames.size(), 2u);
    EXPECT_FALSE(material.lightMap);
    EXPECT_FALSE(material.normalTexture);
    EXPECT_EQ(material.GetTextureName(99), "b.png");
    EXPECT_EQ(material.GetTextureName(7), "");
    EXPECT_EQ(textures.requests, (std::vector<std::string>{"Chara\\Rock\\a.png", "Chara\\Rock\\a[1].png",
                                                           "Chara\\Rock\\a[2].png"}));
}

// Kind 6 travels with kind 1 and kind 11 with kind 8, each pair in one request. The numbered
// frames carry both names as well, and the search ends at [1], which was not registered.
TEST_F(PolyMaterial, SecondTexturesGoWithTheirFirstAndFactorsComeFromTheColourEntry)
{
    textures.Add("Chara\\Rock\\c.png", 8, 8);
    textures.Add("Chara\\Rock\\n.png", 8, 8);
    textures.Add("Chara\\Rock\\l.png", 8, 8);
    const auto poly = Load(ModelOf({Material(
        "m", {{"c.png", 1, 2.0f, 0.5f}, {"c2.png", 6}, {"l.png", 7}, {"n.png", 8}, {"h.png", 11}})}));
    ASSERT_TRUE(poly);
    EXPECT_EQ(textures.requests,
              (std::vector<std::string>{"Chara\\Rock\\c.png+Chara\\Rock\\c2.png",
                                        "Chara\\Rock\\c[1].png+Chara\\Rock\\c2[1].png", "Chara\\Rock\\l.png",
                                        "normal Chara\\Rock\\n.png+Chara\\Rock\\h.png"}));
    const SPolyMaterial& material = *poly->materials.at(0);
    EXPECT_EQ(material.GetTextureFactors(), std::make_pair(2.0f, 0.5f));
    EXPECT_TRUE(material.HasNormalTexture());
    // A normal texture brings a tangent table with one entry per vertex.
    EXPECT_EQ(poly->tangents.size(), poly->vertices.size());
    // A triangle in the x/y plane with v rising along y has its tangent along x.
    EXPECT_EQ(SPolyMaterial("x", false, {}).GetTextureFactors(), std::make_pair(1.0f, 1.0f));
}

TEST_F(PolyMaterial, TexturesThatDoNotLoadFailTheModelWithTheirMessage)
{
    struct SCase {
        std::vector<modelpack::STexture> entries;
        std::string message;
    };
    textures.Add("Chara\\Rock\\n.png", 8, 8);
    const SCase cases[] = {
        {{{"l.png", 7}}, "ライトマップテクスチャ【 Chara\\Rock\\l.png 】\nの読み込みに失敗しました"_sj},
        {{{"x.png", 8}}, "法線テクスチャ【 Chara\\Rock\\x.png 】\nの読み込みに失敗しました"_sj},
        {{{"x.png", 8}, {"y.png", 11}},
         "法線テクスチャ【 Chara\\Rock\\x.png / Chara\\Rock\\y.png 】\nの読み込みに失敗しました"_sj},
        {{{"c.png", 1}}, "frame 0 of Chara\\Rock\\c.png"},
    };
    for (const SCase& c : cases) {
        // Notices pile up over the cases, so each case is judged by what it adds: exactly one
        // message, the last in the list.
        const size_t before = notices.Texts().size();
        EXPECT_FALSE(Load(ModelOf({Material("m", c.entries)}))) << c.message;
        ASSERT_EQ(notices.Texts().size(), before + 1) << c.message;
        EXPECT_EQ(notices.Texts().back(), c.message);
    }
    // A sub-material's texture fails the model too.
    modelpack::SMaterial multi = Material("multi");
    multi.flag = 1;
    multi.children = {Material("s0"), Material("s1", {{"l.png", 7}})};
    EXPECT_FALSE(Load(ModelOf({multi})));
}

// Only the lower-case word sets the flag, and the mesh takes it over from its material.
TEST_F(PolyMaterial, SpriteWordInTheMaterialNameIsCaseSensitive)
{
    const auto poly = Load(ModelOf({Material("leaf(sprite)"), Material("leaf(Sprite)")}));
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->materials.at(0)->sprite, 1);
    EXPECT_EQ(poly->materials.at(1)->sprite, 0);
    EXPECT_EQ(poly->meshes[0]->sprite, 1);
    EXPECT_EQ(poly->meshes[1]->sprite, 0);
}

// Both textures move to one page stored as material 1000, and the materials 0 and 1 they came from
// are removed, so the map holds a single entry.
TEST_F(PolyMaterial, TwoSimpleTexturesShareOnePageAndTheirOldMaterialsGo)
{
    textures.Add("Chara\\Rock\\a.png", 256, 256);
    textures.Add("Chara\\Rock\\b.png", 256, 256);
    const auto poly = Load(ModelOf({Material("ma", {{"a.png", 1}}), Material("mb", {{"b.png", 1}})}));
    ASSERT_TRUE(poly);
    ASSERT_EQ(poly->materials.size(), 1u);
    const SPolyMaterial& page = *poly->materials.at(1000);
    EXPECT_EQ(page.name, "Combine(0) Numof(2)");
    ASSERT_EQ(page.frames.size(), 1u);
    EXPECT_EQ(page.frames[0]->GetName(), "Combine(0) Numof(2)");
    const int width = page.frames[0]->GetSurface()->GetWidth();
    ASSERT_GT(width, 0);
    std::vector<float> lefts;
    for (const auto& mesh : poly->meshes) {
        EXPECT_EQ(mesh->material, 1000);
        EXPECT_EQ(mesh->subMaterial, 0);
        // The corner with u 0.25 of the picture lands a quarter into its place.
        const float u = mesh->triangles[0].corners[0].u1;
        // A 256-wide picture covers 256 / width of the page, so its own u of 0.25 lands at left +
        // 0.25 * scale. Subtracting that part leaves the left edge; on a page 512 wide, scale
        // would be 0.5 and the part 0.125. Equal left edges would mean that the pictures do not
        // sit side by side.
        const float scale = 256.0f / static_cast<float>(width);
        lefts.push_back(u - 0.25f * scale);
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
    EXPECT_NE(lefts[0], lefts[1]);
    EXPECT_EQ(poly->GetTextureInfo(), "Combine(0) Numof(2)\n" + std::to_string(width) + "\n" +
                                          std::to_string(page.frames[0]->GetSurface()->GetHeight()) +
                                          "\n1\nCombine(0) Numof(2)\n\n\n\n\n\n\n\n\n");
}

TEST_F(PolyMaterial, NoPageForOneTextureOrForMeshesThatCannotJoin)
{
    textures.Add("Chara\\Rock\\a.png", 256, 256);
    textures.Add("Chara\\Rock\\b.png", 256, 256);
    textures.Add("Chara\\Rock\\l.png", 8, 8);
    const auto single = Load(ModelOf({Material("ma", {{"a.png", 1}})}));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->meshes[0]->material, 0);
    EXPECT_EQ(single->materials.count(1000), 0u);

    // A light map, a factor other than 1, a wrapping UV or a scroll keeps a mesh out.
    struct SCase {
        const char* what;
        modelpack::SMaterial second;
        bool wrap;
        const char* definition;
    };
    // In these cases the second mesh is kept out, which leaves a.png alone, and one texture makes
    // no page. Both materials must then keep their own numbers.
    const SCase cases[] = {
        {"light map", Material("mb", {{"b.png", 1}, {"l.png", 7}}), false, ""},
        {"factor", Material("mb", {{"b.png", 1, 2.0f, 1.0f}}), false, ""},
        {"wrapping UV", Material("mb", {{"b.png", 1}}), true, ""},
        {"scroll", Material("mb", {{"b.png", 1}}), false,
         "メッシュ追加データ\n* o1\n** ＵＶ座標スクロール = [0.5, 0]\n"_sj},
        {"environment mapping", Material("mb", {{"b.png", 1}}), false,
         "メッシュ追加データ\n* o1\n** 環境マッピング = 1\n"_sj},
    };
    for (const SCase& c : cases) {
        SModel model = ModelOf({Material("ma", {{"a.png", 1}}), c.second});
        if (c.wrap) {
            // Raising u to exactly 1 is enough to count as wrapping; the other coordinates stay
            // inside the range.
            model.objects[1].uv1[1][0] = 1.0f;
        }
        // An empty definition means loading with no tree at all. The entries are named o1 because
        // ModelOf numbers its objects by material.
        IEXTreeReader* tree = *c.definition ? definitions.Tree(c.definition) : nullptr;
        const auto poly = Load(model, tree);
        ASSERT_TRUE(poly) << c.what;
        EXPECT_EQ(poly->meshes[1]->material, 1) << c.what;
        EXPECT_EQ(poly->materials.count(1000), 0u) << c.what;
    }
}

// Both pictures load here, so the failure can only come from building the page, and the load does
// not fall back to separate materials.
TEST_F(PolyMaterial, AFailingPageFailsTheLoad)
{
    textures.Add("Chara\\Rock\\a.png", 256, 256);
    textures.Add("Chara\\Rock\\b.png", 256, 256);
    textures.failPages = true;
    EXPECT_FALSE(Load(ModelOf({Material("ma", {{"a.png", 1}}), Material("mb", {{"b.png", 1}})})));
}

// The two materials name the same two files, so the sum counts them once: 12288 + 1536 = 13824.
// The light maps also keep the meshes off a shared page.
TEST_F(PolyMaterial, TextureMemoryCountsEachTextureOnce)
{
    textures.Add("Chara\\Rock\\a.png", 64, 32);
    textures.Add("Chara\\Rock\\l.png", 16, 16);
    const auto poly = Load(ModelOf(
        {Material("ma", {{"a.png", 1}, {"l.png", 7}}), Material("mb", {{"a.png", 1}, {"l.png", 7}})}));
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->EstimateTextureMemory(), 64 * 32 * 6 + 16 * 16 * 6);
}

// Removal leaves a null in the slot instead of closing the gap, so the positions of the remaining
// sub-materials, which serve as their numbers, do not shift.
TEST_F(PolyMaterial, RemovingASubMaterialEmptiesItsSlotAtAnyDepth)
{
    SPolyMaterial top("top", true, {});
    top.subMaterials.push_back(
        std::make_unique<SPolyMaterial>("a", false, std::vector<lumboengine::SPolTextureEntry>()));
    top.subMaterials.push_back(
        std::make_unique<SPolyMaterial>("b", true, std::vector<lumboengine::SPolTextureEntry>()));
    top.subMaterials[1]->subMaterials.push_back(
        std::make_unique<SPolyMaterial>("c", false, std::vector<lumboengine::SPolTextureEntry>()));
    const SPolyMaterial* deep = top.subMaterials[1]->subMaterials[0].get();
    EXPECT_TRUE(top.RemoveSubMaterial(deep));
    EXPECT_EQ(top.subMaterials[1]->subMaterials[0], nullptr);
    // The slot is empty by now, so this pointer may only be compared with others, not followed. No
    // match is found and the call returns false.
    EXPECT_FALSE(top.RemoveSubMaterial(deep));
    // The listing puts one > before the names a level below the top and skips the emptied slot, so
    // c leaves no lines behind.
    EXPECT_EQ(top.GetTextureInfo(0),
              "top\n\n\n\n\n\n\n\n\n\n\n\n\n>a\n\n\n\n\n\n\n\n\n\n\n\n\n>b\n\n\n\n\n\n\n\n\n\n\n\n\n");
}

}  // namespace
