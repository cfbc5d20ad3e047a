// Mesh draw instances on the recording device: the passes a mesh draws in,
// the draw parameters of each pass, batches in groups of 64, texture scroll,
// shadow draws and the mesh list's split, centres and depths.
#include "engine3d/models/mesh_draw_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/batch_mesh.h"
#include "engine3d/models/mesh_test_support.h"
#include "engine3d/rendering/shadow_map.h"
#include "graphics/draw_param.h"

using namespace sjis::literals;

namespace {

using lumboengine::CDrawParam;
using lumboengine::CMatrixList;
using lumboengine::CMesh;
using lumboengine::CMeshList;
using lumboengine::SMeshOwnerState;
using lumboengine::SPolyMesh;
using meshtest::DistinctTriangles;
using meshtest::MakeMesh;

// Each case sets the mesh and owner flags, asks DrawsInPass about every pass from -1 to 7 and
// joins the answers into one string. The character at position n therefore stands for pass n - 1:
// "111010001" means passes -1, 0, 1, 3 and 7. Comparing whole strings also catches a mesh that
// draws in a pass it should stay out of.
TEST(MeshDrawPasses, EachPassTakesOpaqueOrVisibleTranslucentMeshes)
{
    // Columns: pass types -1, 0, 1, ..., 7 ('1' draws).
    const struct {
        const char* what;
        uint8_t alphaBlend;
        int32_t additive;
        float alpha;
        // For an opaque mesh this option decides pass 1 and nothing else, as the first two rows
        // show. A translucent mesh stays out of pass 1 even with the option on.
        uint8_t edge;
        // Decides pass 2 for a translucent mesh: at half alpha the passes are 2 and 4 with it, 4
        // alone without it. Opaque meshes ignore it.
        uint8_t translucentDepth;
        const char* passes;
    } cases[] = {
        {"opaque with the edge option", 0, 0, 1.0f, 1, 1, "111010001"},
        {"opaque without the edge option", 0, 0, 1.0f, 0, 1, "110010001"},
        {"half alpha with translucent depth", 0, 0, 0.5f, 1, 1, "000101000"},
        {"half alpha without translucent depth", 0, 0, 0.5f, 0, 0, "000001000"},
        {"additive", 0, 1, 0.5f, 0, 1, "000100100"},
        {"alpha-blend flag at alpha 1", 1, 0, 1.0f, 1, 0, "000001000"},
        {"alpha 0 draws nowhere", 0, 0, 0.0f, 1, 1, "000000000"},
        {"alpha 0 with the alpha-blend flag", 1, 1, 0.0f, 1, 1, "000000000"},
    };
    for (const auto& c : cases) {
        SPolyMesh mesh("m", 0, 0, false, false, false);
        mesh.alphaBlend = c.alphaBlend;
        mesh.additive = c.additive;
        SMeshOwnerState owner;
        owner.edge = c.edge;
        owner.translucentDepth = c.translucentDepth;
        CMesh draw(&owner, nullptr, nullptr, &mesh, false, nullptr);
        // The alpha starts at 0, which draws in no pass, so SetAlpha has to come before the pass
        // loop. Without it every row would read as nine zeros.
        EXPECT_EQ(draw.GetAlpha(), 0.0f) << "a new mesh is invisible";
        draw.SetAlpha(c.alpha);
        std::string passes;
        for (int pass = -1; pass <= 7; ++pass) {
            passes += draw.DrawsInPass(pass) ? '1' : '0';
        }
        EXPECT_EQ(passes, c.passes) << c.what;
        // Translucent means the flag is set or the alpha is anything but exactly 1. An alpha of 0
        // therefore counts as translucent too, although such a mesh draws nowhere.
        EXPECT_EQ(draw.IsTranslucent(), c.alphaBlend != 0 || c.alpha != 1.0f) << c.what;
    }
}

TEST(MeshDrawScroll, ScrollStepsWrapIntoZeroToOne)
{
    const struct {
        const char* what;
        float speed;
        float elapsed;
        float expected;
    } cases[] = {
        {"0.5 per second over 3 s", 0.5f, 3000.0f, 0.5f},
        {"landing on 1.0", 1.0f, 1000.0f, 0.0f},
        {"landing on -1.0", -1.0f, 1000.0f, 1.0f},
        {"a quarter back", -0.25f, 1000.0f, 0.75f},
        {"past -1", -0.5f, 3000.0f, 0.5f},
        {"speed 0 stays", 0.0f, 5000.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SPolyMesh mesh("m", 0, 0, false, false, false);
        mesh.scrollU = c.speed;
        mesh.scrollV = 0.25f;
        CMesh draw(nullptr, nullptr, nullptr, &mesh, false, nullptr);
        draw.ScrollTexture(c.elapsed);
        EXPECT_FLOAT_EQ(draw.GetScrollU(), c.expected) << c.what;
        // At 0.25 per second v completes a turn every 4000 ms, so the expected value drops one for
        // each full 4000 ms. For 5000 ms that is 1.25 - 1 = 0.25; for 3000 ms it is 0.75 with
        // nothing dropped.
        EXPECT_FLOAT_EQ(draw.GetScrollV(), c.elapsed * 0.25f * 0.001f - static_cast<int>(c.elapsed / 4000))
            << c.what << ": v moves on its own speed";
    }
}

// The two meshes share one description and are made to differ in one compared value at a time, so
// each check isolates the multiply colour, the texture frame or the grayscale. Their alphas stay
// different throughout and must never influence the result.
TEST(MeshDrawBatchKey, BatchOrderIgnoresTheAlpha)
{
    SPolyMesh mesh("m", 0, 0, false, false, false);
    CMesh a(nullptr, nullptr, nullptr, &mesh, false, nullptr);
    CMesh b(nullptr, nullptr, nullptr, &mesh, false, nullptr);
    a.SetAlpha(0.25f);
    b.SetAlpha(1.0f);
    EXPECT_TRUE(CMesh::BatchEqual(a, b));
    // Neither mesh may come before the other when they are equal; otherwise sorting could separate
    // meshes that belong in one batch.
    EXPECT_FALSE(CMesh::BatchLess(a, b));
    EXPECT_FALSE(CMesh::BatchLess(b, a));
    const float red[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    b.SetMultiplyColour(red);
    EXPECT_FALSE(CMesh::BatchEqual(a, b));
    EXPECT_TRUE(CMesh::BatchLess(b, a)) << "green 0.5 before 1";
    // Copying the colour back makes the colours equal again, so the next check depends on the
    // frame alone: 0 in a, 1 in b.
    b.SetMultiplyColour(a.GetMultiplyColour());
    b.SetTextureFrame(1);
    EXPECT_TRUE(CMesh::BatchLess(a, b));
    a.SetTextureFrame(1);
    // With both meshes on frame 1 only the grayscale differs. The untouched value in b sorts
    // before 0.5.
    a.SetGrayscale(0.5f);
    EXPECT_TRUE(CMesh::BatchLess(b, a));
}

// A model of two meshes: "face" on material 0, a multi-material whose first
// two sub-materials are the main and the lapping node (third UV set), and
// "plain" on material 1 with one frame.
class MeshDraw : public meshtest::MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        // Six vertices, three for each mesh: "face" uses 0 to 2 and "plain" 3 to 5. The separate
        // ranges let the draw log tell which mesh was drawn.
        poly_ = NewPoly(6);
        auto multi = MakeMaterial("multi", 1);
        auto main = MakeMaterial("main", 0, {"m0.png", "m1.png"}, 2.0f, 3.0f);
        main->normalTexture = Picture("mn.png");
        main->lightMap = Picture("ml.png");
        auto lapping = MakeMaterial("lap", 0, {"l0.png"}, 4.0f, 5.0f);
        lapping->normalTexture = Picture("ln.png");
        // The order of these two calls decides which node is the main one and which laps over it.
        // The pictures are assigned beforehand because the local variables must not be used once
        // they have been moved from.
        multi->subMaterials.push_back(std::move(main));
        multi->subMaterials.push_back(std::move(lapping));
        poly_->materials[0] = std::move(multi);
        poly_->materials[1] = MakeMaterial("plain", 0, {"p.png"});
        poly_->meshes.push_back(MakeMesh("face", 0, {{0, 1, 2}}, 0, true));
        poly_->meshes.push_back(MakeMesh("plain", 1, DistinctTriangles(1, 3)));
    }

    // Meshes over a list with buffers and device textures.
    void MakeMeshes(bool skinned = false)
    {
        list_ = BuildReady(*poly_.Get(), skinned);
        ASSERT_TRUE(list_);
        // The meshes work on owner_ and the descriptions in poly_ through pointers. Tests can
        // therefore change either one after this call and the next fill or draw follows the
        // change.
        ASSERT_TRUE(meshes_.Create(*poly_.Get(), &owner_, list_.Get()));
        ASSERT_EQ(meshes_.GetCount(), 2u);
    }
    static ITexture* TextureOf(const lumboengine::CSurfaceTexture* texture)
    {
        // A node without a picture yields null, so an expected texture can be compared with an
        // empty slot in the draw parameters directly.
        return texture != nullptr ? texture->GetTexture() : nullptr;
    }

    meshtest::PolyPtr poly_;
    meshtest::ListPtr list_;
    SMeshOwnerState owner_;
    // Declared last and so destroyed first, before the owner, the list and the model that its
    // meshes point to.
    CMeshList meshes_;
};

// Gives every input a value that differs from its neutral one, fills the parameters for passes 0
// to 6 and checks which inputs arrive. FillDrawParam does not ask whether the mesh draws in the
// pass: at alpha 0.25 this mesh would not draw in pass 0, yet its parameters are still filled.
TEST_F(MeshDraw, FillDrawParamTakesTexturesColoursAndSwitchesPerPass)
{
    MakeMeshes();
    SPolyMesh& face = *poly_->meshes[0];
    face.skyDome = 1;
    face.shadowValue = 0.6f;
    face.specular[0] = 0.5f;
    face.specularStrength = 8.0f;
    face.parallaxScale = 0.3f;
    owner_.receiveShadow = 1;
    owner_.edge = 1;
    owner_.world = math3d::SMatrix44::Translation(1, 2, 3);
    CMesh& mesh = meshes_[0];
    // Each channel has its own number, so a swapped or shifted channel shows up in the single
    // channel checked below: green 0.6 here, alpha 0.4 in the add colour.
    const float multiply[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    const float add[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    mesh.SetMultiplyColour(multiply);
    mesh.SetAddColour(add);
    mesh.SetAlpha(0.25f);
    mesh.SetGrayscale(0.3f);
    mesh.SetTextureFrame(1);
    const lumboengine::CRenderTree* main = mesh.GetMainNode();
    const lumboengine::CRenderTree* second = mesh.GetSecondNode();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(main->GetName(), "main");
    EXPECT_EQ(second->GetName(), "lap");
    ITexture* frame1 = TextureOf(main->GetTexture(1));
    ASSERT_NE(frame1, nullptr);

    for (int pass = 0; pass <= 6; ++pass) {
        CDrawParam draw;
        mesh.FillDrawParam(pass, draw, engine_);
        const std::string what = "pass " + std::to_string(pass);
        // Passes 0, 4 and 5 receive the whole surface: lapping, normal and light map textures and
        // both colours. The others get null textures and neutral colours, 1 for multiply and 0 for
        // add.
        const bool full = pass == 0 || pass == 4 || pass == 5;
        // Passes 1 to 3 still receive the picture of the current frame; pass 6 receives none.
        EXPECT_EQ(draw.GetTexture(), pass <= 5 ? frame1 : nullptr) << what;
        EXPECT_EQ(draw.GetLappingTexture(), full ? TextureOf(second->GetTexture(1)) : nullptr) << what;
        EXPECT_EQ(draw.GetNormalTexture(), full ? TextureOf(main->GetNormalMap()) : nullptr) << what;
        EXPECT_EQ(draw.GetLappingNormalTexture(), full ? TextureOf(second->GetNormalMap()) : nullptr) << what;
        EXPECT_EQ(draw.GetSubTexture(), full ? TextureOf(main->GetLightMap()) : nullptr) << what;
        EXPECT_EQ(draw.GetColorG(), full ? 0.6f : 1.0f) << what;
        EXPECT_EQ(draw.GetAddColorA(), full ? 0.4f : 0.0f) << what;
        // The mesh alpha of 0.25 reaches passes 4 and 5 only. Pass 0 is filled with alpha 1
        // whatever the mesh holds.
        EXPECT_EQ(draw.GetAlpha(), pass == 4 || pass == 5 ? 0.25f : 1.0f) << what;
        EXPECT_EQ(draw.GetGrayscale(), 0.3f) << what;
        EXPECT_TRUE(draw.GetSkyDome()) << what;
        EXPECT_EQ(draw.GetDepthOnly(), pass == 3) << what;
        EXPECT_EQ(draw.GetLighting(), pass != 2 && pass != 3) << what;
        EXPECT_TRUE(draw.GetReceiveShadow()) << what;
        EXPECT_EQ(draw.GetShadowStrength(), 0.6f) << what;
        EXPECT_TRUE(draw.GetEdge()) << what;
        // Element 13 is the y part of the translation, 2 in Translation(1, 2, 3).
        EXPECT_EQ(draw.GetWorldMatrix()[13], 2.0f) << what;
        // The flag follows the material, not the texture handed over: it stays 1 in passes 1, 2, 3
        // and 6, where the normal texture is null.
        EXPECT_EQ(draw.HasNormalMap(), 1) << what;
        EXPECT_EQ(draw.GetParallaxScale(), 0.3f) << what;
        EXPECT_EQ(draw.GetTextureFactorU(), 2.0f) << what;
        EXPECT_EQ(draw.GetTextureFactorV(), 3.0f) << what;
        EXPECT_EQ(draw.GetLappingFactorU(), 4.0f) << what;
        EXPECT_EQ(draw.GetLappingFactorV(), 5.0f) << what;
        EXPECT_EQ(draw.GetSpecularR(), 0.5f) << what;
        EXPECT_EQ(draw.GetSpecularPower(), 8.0f) << what;
        EXPECT_EQ(draw.GetSkinning(), 0) << what;
    }

    // The plain mesh: no second node, so no lapping factors; the shadow and
    // edge switches need the mesh's own flags too.
    SPolyMesh& plain = *poly_->meshes[1];
    // The owner still has receiveShadow and edge switched on from above, so the two false answers
    // below come from these mesh flags.
    plain.shadowDraw = 0;
    plain.zWrite = 0;
    CDrawParam draw;
    meshes_[1].FillDrawParam(0, draw, engine_);
    EXPECT_EQ(draw.GetLappingTexture(), nullptr);
    EXPECT_EQ(draw.GetLappingFactorU(), 1.0f);
    EXPECT_EQ(draw.HasNormalMap(), 0);
    EXPECT_FALSE(draw.GetReceiveShadow());
    EXPECT_FALSE(draw.GetEdge());
    EXPECT_EQ(meshes_[1].GetBatchKey(0), 0u) << "no light map";
    // The key is the address of a texture object, and which texture depends on the pass: the light
    // map in pass 0, the current frame's picture in pass 1.
    EXPECT_EQ(meshes_[0].GetBatchKey(0), reinterpret_cast<uintptr_t>(main->GetLightMap()));
    EXPECT_EQ(meshes_[0].GetBatchKey(1), reinterpret_cast<uintptr_t>(main->GetTexture(1)));
    // The main node has two frames, 0 and 1, so frame 7 falls back to frame 0 instead of giving an
    // empty key.
    meshes_[0].SetTextureFrame(7);
    EXPECT_EQ(meshes_[0].GetBatchKey(1), reinterpret_cast<uintptr_t>(main->GetTexture(0)))
        << "a frame beyond the frames uses the first";
}

TEST_F(MeshDraw, SkinnedMeshesHandTheOwnersBonesOnlyWhenThereAreSome)
{
    MakeMeshes(true);
    CMatrixList bones;
    owner_.bones = &bones;
    CDrawParam empty;
    meshes_[0].FillDrawParam(0, empty, engine_);
    EXPECT_EQ(empty.GetSkinning(), 0) << "an empty bone list";
    // The owner keeps a pointer to the list, so the new size counts at the next fill without
    // setting owner_.bones again.
    bones.Resize(2);
    CDrawParam draw;
    meshes_[0].FillDrawParam(0, draw, engine_);
    EXPECT_EQ(draw.GetSkinning(), 1);
    EXPECT_EQ(draw.GetMatrixList(), &bones);
    // Pass 0 takes opaque meshes only; at the initial alpha of 0 the draw below would log nothing.
    meshes_[0].SetAlpha(1.0f);
    // The entry's draw hands its palette on.
    const size_t from = Log().size();
    ASSERT_TRUE(meshes_[0].Draw(0, render_, engine_));
    EXPECT_EQ(Lines("DrawIndexed ", from).size(), 1u);
}

TEST_F(MeshDraw, DrawIssuesTheEntrysRangeOnlyInItsPasses)
{
    MakeMeshes();
    meshes_[1].SetAlpha(1.0f);
    const size_t from = Log().size();
    for (int pass = 0; pass <= 7; ++pass) {
        // Draw also returns true in passes where no mesh takes part. Only the log shows whether
        // anything was drawn.
        EXPECT_TRUE(meshes_.Draw(pass, render_, engine_)) << pass;
    }
    // "plain" (vertices 3 to 5 after face's 0 to 2) in passes 0, 3 and 7; "face" is still invisible.
    EXPECT_EQ(Lines("DrawIndexed ", from),
              (std::vector<std::string>{"DrawIndexed 3 3 0", "DrawIndexed 3 3 0", "DrawIndexed 3 3 0"}));
    poly_->meshes[1]->collisionName = 1;
    // CanDraw includes the collision check, DrawsInPass does not. A caller that asks only
    // DrawsInPass would let a collision mesh through.
    EXPECT_FALSE(meshes_[1].CanDraw(0)) << "collision meshes never draw";
    EXPECT_TRUE(meshes_[1].DrawsInPass(0));
}

// A shadow needs all four conditions at once: alpha 1, a casting owner, a mesh that makes shadows
// and no alpha-blend flag. Each later row breaks exactly one of them. The same mesh serves all
// rows, so every row sets all four values and nothing carries over.
TEST_F(MeshDraw, ShadowsComeFromOpaqueMeshesOfCastingOwners)
{
    MakeMeshes();
    lumboengine::CMeshDrawer drawer(engine_);
    lumboengine::SShadowDraw shadow{&drawer};
    const struct {
        const char* what;
        float alpha;
        uint8_t cast;
        uint8_t makeShadow;
        uint8_t alphaBlend;
        size_t draws;
    } cases[] = {
        {"opaque, casting", 1.0f, 1, 1, 0, 1},     {"translucent", 0.5f, 1, 1, 0, 0},
        {"owner does not cast", 1.0f, 0, 1, 0, 0}, {"mesh makes no shadow", 1.0f, 1, 0, 0, 0},
        {"alpha-blend flag", 1.0f, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        meshes_[1].SetAlpha(c.alpha);
        owner_.castShadow = c.cast;
        poly_->meshes[1]->makeShadow = c.makeShadow;
        poly_->meshes[1]->alphaBlend = c.alphaBlend;
        const size_t from = Log().size();
        // A mesh that casts nothing still reports success; the number of logged draws tells the
        // cases apart.
        EXPECT_TRUE(meshes_[1].DrawShadow(shadow, engine_)) << c.what;
        EXPECT_EQ(Lines("DrawIndexed ", from).size(), c.draws) << c.what;
    }
}

// The renderer hands every caster the shadow map being rendered: the mesh
// draws through the map's drawer with the map's light matrices, alone or as
// the renderer's batch mesh.
TEST_F(MeshDraw, AShadowMapDrawsItsCastersThroughItsOwnDrawer)
{
    MakeMeshes();
    meshes_[1].SetAlpha(1.0f);
    owner_.castShadow = 1;
    lumboengine::CShadowMapBuffer map;
    lumboengine::IDrawInstance& instance = meshes_[1];
    lumboengine::CBatchMesh batchMesh(meshes_[1]);
    size_t from = Log().size();
    // The alpha and the owner already allow a shadow here, so the missing drawer is the only
    // reason for the failure. This differs from a mesh with nothing to cast, which returns true.
    EXPECT_FALSE(instance.DrawShadow(map, engine_)) << "a map that has not rendered has no drawer";
    EXPECT_TRUE(Lines("DrawIndexed", from).empty());

    lumboengine::CMeshDrawer drawer(engine_);
    map.SetMeshDrawer(&drawer);
    lumboengine::SShadowFrame frame;
    const lumboengine::CSphereVolume casters[] = {{1.0f, 2.0f, 3.0f, 4.0f}};
    // Fit runs before the matrices are read, since it gives the map its light view; the check
    // below that the view is not the identity relies on it.
    ASSERT_TRUE(map.Fit(0, frame, casters, 0.1f, 0.0f, 1.0f, 0.0f));
    const lumboengine::SShadowDraw shadow = lumboengine::ShadowDrawOf(map);
    EXPECT_EQ(shadow.drawer, &drawer);
    EXPECT_EQ(shadow.lightView, map.GetLightView());
    EXPECT_NE(shadow.lightView, math3d::SMatrix44::Identity());
    EXPECT_EQ(shadow.lightProjection, map.GetLightProjection());

    const std::vector<std::string> one = {"DrawIndexed 3 3 0"};
    from = Log().size();
    ASSERT_TRUE(instance.DrawShadow(map, engine_));
    // The search text has no trailing space, so it would find instanced draws as well. One plain
    // line in the result shows that a lone mesh is not drawn as an instance group.
    EXPECT_EQ(Lines("DrawIndexed", from), one);
    from = Log().size();
    ASSERT_TRUE(batchMesh.GetDrawInstance().DrawShadow(map, engine_));
    EXPECT_EQ(Lines("DrawIndexed", from), one) << "a batch mesh drawn alone";
    from = Log().size();
    ASSERT_TRUE(meshes_.DrawShadow(shadow, engine_));
    EXPECT_EQ(Lines("DrawIndexed", from), one) << "the invisible face casts nothing";

    owner_.castShadow = 0;
    from = Log().size();
    EXPECT_TRUE(instance.DrawShadow(map, engine_));
    EXPECT_TRUE(Lines("DrawIndexed", from).empty()) << "the owner casts no shadow";
}

// 130 instances split into 64 + 64 + 2, which covers full groups and a remainder. The same three
// groups are expected from the normal pass, the direct shadow call and the renderer's batch
// meshes.
TEST_F(MeshDraw, BatchesDrawGroupsOf64Instances)
{
    MakeMeshes();
    // Both vectors get their full size up front because the meshes keep the address of their owner
    // and the batch keeps the address of each mesh. Growing either vector later could move the
    // elements and leave those pointers dangling.
    std::vector<SMeshOwnerState> owners(130);
    std::vector<CMeshList> lists(130);
    std::vector<CMesh*> batch;
    for (size_t i = 0; i < owners.size(); ++i) {
        owners[i].world = math3d::SMatrix44::Translation(static_cast<float>(i), 0, 0);
        owners[i].castShadow = 1;
        // Every list is made from the same model and buffers; only the owner, and with it the
        // world matrix, differs. That lets one instanced draw serve them all.
        ASSERT_TRUE(lists[i].Create(*poly_.Get(), &owners[i], list_.Get()));
        lists[i][1].SetAlpha(1.0f);
        batch.push_back(&lists[i][1]);
    }
    size_t from = Log().size();
    ASSERT_TRUE(lumboengine::DrawMeshBatch(batch, 0, render_, engine_));
    const std::vector<std::string> groups = {"DrawIndexedInstanced 3 64 3", "DrawIndexedInstanced 3 64 3",
                                             "DrawIndexedInstanced 3 2 3"};
    EXPECT_EQ(Lines("DrawIndexedInstanced ", from), groups);
    // The last two meshes also go out as an instanced group, not as single draws.
    EXPECT_TRUE(Lines("DrawIndexed ", from).empty());

    from = Log().size();
    lumboengine::CMeshDrawer drawer(engine_);
    ASSERT_TRUE(lumboengine::DrawMeshBatchShadow(batch, {&drawer}, engine_));
    EXPECT_EQ(Lines("DrawIndexedInstanced ", from), groups);

    // The renderer's batches draw the same groups into the map being rendered.
    std::vector<std::unique_ptr<lumboengine::CBatchMesh>> batchMeshes;
    std::vector<lumboengine::IBatchMesh*> run;
    for (CMesh* mesh : batch) {
        // The run holds plain pointers, so the batch meshes are allocated one by one and stay in
        // place while the vector of owners grows.
        batchMeshes.push_back(std::make_unique<lumboengine::CBatchMesh>(*mesh));
        run.push_back(batchMeshes.back().get());
    }
    lumboengine::CShadowMapBuffer map;
    map.SetMeshDrawer(&drawer);
    from = Log().size();
    // The first batch mesh draws the whole run, itself included.
    ASSERT_TRUE(run.front()->DrawBatchShadow(run, map, engine_));
    EXPECT_EQ(Lines("DrawIndexedInstanced ", from), groups);

    // The first mesh decides: a translucent first mesh draws no opaque batch.
    lists[0][1].SetAlpha(0.5f);
    from = Log().size();
    ASSERT_TRUE(lumboengine::DrawMeshBatch(batch, 0, render_, engine_));
    ASSERT_TRUE(lumboengine::DrawMeshBatchShadow(batch, {&drawer}, engine_));
    EXPECT_TRUE(Lines("DrawIndexedInstanced ", from).empty());
}

TEST_F(MeshDraw, SplitWaitsForTheVertexBufferAndSeparatesTranslucentAndSkinnedMeshes)
{
    // The second round calls Create on a list that is already filled. Expecting exactly two meshes
    // there shows that Create replaces the old ones.
    for (bool skinned : {false, true}) {
        list_ = Build(*poly_.Get(), skinned);
        ASSERT_TRUE(list_);
        ASSERT_TRUE(meshes_.Create(*poly_.Get(), &owner_, list_.Get()));
        meshes_[1].SetAlpha(1.0f);
        std::vector<lumboengine::IDrawInstance*> first;
        std::vector<CMesh*> batchable;
        meshes_.Split(first, batchable);
        // Until the buffer exists a mesh appears in neither list, so Split has to be called again
        // once it has been created.
        EXPECT_TRUE(first.empty() && batchable.empty()) << "no vertex buffer yet";
        ASSERT_TRUE(list_->CreateVertexBuffer(*poly_.Get(), false, skinned, engine_));
        meshes_.Split(first, batchable);
        if (skinned) {
            // "plain" is opaque in this round as well; being skinned is enough to keep it out of
            // the batchable meshes.
            EXPECT_EQ(first, (std::vector<lumboengine::IDrawInstance*>{&meshes_[0], &meshes_[1]}));
            EXPECT_TRUE(batchable.empty());
        } else {
            // "face" still has alpha 0 and so counts as translucent. Split lists it even though it
            // is invisible.
            EXPECT_EQ(first, (std::vector<lumboengine::IDrawInstance*>{&meshes_[0]}));
            EXPECT_EQ(batchable, (std::vector<CMesh*>{&meshes_[1]}));
        }
    }
}

TEST_F(MeshDraw, CentresAreBoxMiddlesAndDepthsTheirViewZ)
{
    MakeMeshes();
    // Must come before UpdateDepths, which works from the stored centres. The box of "face" runs
    // from (0, 0, 0) to (2, 4, -2), so its middle is (1, 2, -1); z of "plain" runs from -3 to -5,
    // middle -4.
    meshes_.UpdateCentres(*poly_.Get());
    // face: vertices 0-2 at (i, 2i, -i); plain: vertices 3-5.
    const float* face = meshes_[0].GetCentre();
    EXPECT_FLOAT_EQ(face[0], 1.0f);
    EXPECT_FLOAT_EQ(face[1], 2.0f);
    EXPECT_FLOAT_EQ(face[2], -1.0f);
    EXPECT_FLOAT_EQ(meshes_[1].GetCentre()[2], -4.0f);
    meshes_.UpdateDepths(math3d::SMatrix44::Translation(0, 0, 10));
    // The centre's z of -1 moved by 10 gives 9.
    EXPECT_FLOAT_EQ(meshes_[0].GetDepth(), 9.0f);
    math3d::SMatrix44 projective = math3d::SMatrix44::Translation(0, 0, 10);
    projective(3, 3) = 2.0f;
    meshes_.UpdateDepths(projective);
    EXPECT_FLOAT_EQ(meshes_[0].GetDepth(), 4.5f) << "divided by w = 2";
    projective(3, 3) = 0.0f;
    meshes_.UpdateDepths(projective);
    EXPECT_FLOAT_EQ(meshes_[0].GetDepth(), 9.0f) << "w = 0 is left alone";
}

TEST_F(MeshDraw, AMeshWithoutItsMaterialStopsCreationWithItsName)
{
    list_ = Build(*poly_.Get(), false);
    ASSERT_TRUE(list_);
    // The model has materials 0 and 1 only. The number is changed after the list is built, so the
    // failure comes from Create and not from Build.
    poly_->meshes[1]->material = 9;
    EXPECT_FALSE(meshes_.Create(*poly_.Get(), &owner_, list_.Get()));
    EXPECT_EQ(meshes_.GetCount(), 1u) << "the meshes made before stay";
    EXPECT_EQ(meshes_.GetConstMeshList(), nullptr);
    ASSERT_FALSE(notices_.Texts().empty());
    // The whole text is compared, so the spaces and brackets around the mesh name count too.
    EXPECT_EQ(notices_.Texts().back(), "メッシュ【 plain 】にマテリアルが存在しません"_sj);
}

}  // namespace
