// Poly objects over the real resource manager's cache of mesh lists and the
// recording device: shared lists and buffers, the bounding sphere, updates
// before Prepare, the passes an opaque and a translucent model draw in, and
// when the meshes join the draw lists.
#include "engine3d/models/poly_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/resource_manager.h"
#include "engine3d/models/mesh_test_support.h"
#include "engine3d/rendering/shadow_map.h"

namespace {

using lumboengine::CPolyObject;
using lumboengine::CResourceCacheBase;
using lumboengine::CResourceCacheEntry;
using lumboengine::SPolyColours;
using meshtest::DistinctTriangles;
using meshtest::MakeMesh;

// Makes the mesh lists the resource manager caches, over the test's surface set; nothing else.
class CMeshListFactory final : public lumboengine::IResourceObjectFactory {
public:
    CResourceCacheBase::EntryPtr MakePolyData(const lumboengine::SPolyDataLoad&) override { return {}; }
    CResourceCacheBase::EntryPtr MakeMotionData(const std::string&, CResourceCacheBase*, const uint8_t*,
                                                size_t, IEXTreeReader*) override
    {
        return {};
    }
    // The request is noted before the list is made, so a list served from the cache adds no entry.
    // Both casts are unchecked: polyData has to be a CPolyData and context the surface set given
    // to Create.
    CResourceCacheBase::EntryPtr MakeConstMeshList(const std::string& name, CResourceCacheBase* cache,
                                                   CResourceCacheEntry& polyData, bool skinned,
                                                   void* context) override
    {
        requests.push_back(skinned);
        return lumboengine::MakeConstMeshList(name, cache, static_cast<lumboengine::CPolyData&>(polyData),
                                              skinned,
                                              *static_cast<lumboengine::CSurfaceTextureSet*>(context));
    }
    bool ApplyModelDefinition(CResourceCacheEntry&, IEXTreeReader*) override { return false; }
    bool ApplyMotionDefinition(CResourceCacheEntry&, IEXTreeReader*) override { return false; }
    std::shared_ptr<lumboengine::CParticleEffect> MakeParticleEffect(const std::string&,
                                                                     IEXTreeReader*) override
    {
        return nullptr;
    }
    void SetParticleEffectSound(lumboengine::CParticleEffect&, common::CInterfacePtr<IMemory>) override {}
    std::unique_ptr<lumboengine::IResourceDefinitions> MakeDefinitions(IQPAFile*, const std::string&) override
    {
        return nullptr;
    }

    // The skinned flag of every list made.
    std::vector<bool> requests;
};

// A model of an opaque-textured mesh and a second mesh, bounding radius 2 and scale 1.5.
class PolyObject : public meshtest::MeshFixture {
protected:
    // The factory is set before a test can call Create, since the manager needs it to make the
    // mesh list. Each test gets a new model here, so one that edits a mesh does not affect the
    // next.
    void SetUp() override
    {
        MeshFixture::SetUp();
        resources_.SetObjectFactory(&factory_);
        poly_ = NewPoly(6);
        poly_->materials[0] = MakeMaterial("skin", 0, {"skin.png"});
        poly_->materials[1] = MakeMaterial("cloth", 0, {"cloth.png"});
        // Each mesh has one triangle, so in the shared index buffer body takes indices 0 to 2 and
        // coat 3 to 5. The draw checks tell the meshes apart by that start index.
        poly_->meshes.push_back(MakeMesh("body", 0, {{0, 1, 2}}));
        poly_->meshes.push_back(MakeMesh("coat", 1, DistinctTriangles(1, 3)));
        poly_->boundingRadius = 2.0f;
        poly_->scale = 1.5f;
    }
    // The objects let go of their lists before the caches are cleared, and both happen before the
    // base fixture takes down what it set up.
    void TearDown() override
    {
        object_.Reset();
        other_.Reset();
        resources_.ClearCaches();
        MeshFixture::TearDown();
    }

    // Brings an object to the state in which it can draw; an alpha below 1 makes it translucent. A
    // failed ASSERT in here returns from this helper only, so the calling test still runs on.
    void CreateReady(CPolyObject& object, float alpha = 1.0f)
    {
        ASSERT_TRUE(object.Create(poly_.Get(), resources_, surfaces_));
        ASSERT_TRUE(object.Prepare(engine_));
        SPolyColours colours;
        colours.alpha = alpha;
        object.SetColours(colours);
    }

    // Declared before the manager that holds its address, so it is destroyed after it. The two
    // objects come last and are destroyed first, while the manager and the model still exist.
    CMeshListFactory factory_;
    lumboengine::CResourceManager resources_{{}, {}, {}, {}, false};
    meshtest::PolyPtr poly_;
    CPolyObject object_;
    CPolyObject other_;
};

TEST_F(PolyObject, ObjectsOfOneModelShareItsUnskinnedListAndItsBuffers)
{
    // Without a model Create reports failure, and the same object can still be created properly
    // afterwards.
    EXPECT_FALSE(object_.Create(nullptr, resources_, surfaces_));
    ASSERT_TRUE(object_.Create(poly_.Get(), resources_, surfaces_));
    ASSERT_TRUE(other_.Create(poly_.Get(), resources_, surfaces_));
    // Two Create calls led to a single request: the second object got the cached list.
    EXPECT_EQ(factory_.requests, (std::vector<bool>{false}));
    EXPECT_EQ(object_.GetConstMeshList(), other_.GetConstMeshList());
    EXPECT_EQ(object_.GetMeshes().GetCount(), 2u);
    // A created object has its meshes but is not ready until Prepare has made the buffers.
    EXPECT_FALSE(object_.IsReady());

    // The log keeps growing over the whole test, so its size is taken before each step and only
    // the lines after it are counted.
    size_t from = Log().size();
    ASSERT_TRUE(object_.Prepare(engine_));
    EXPECT_EQ(Lines("CreateBuffer ", from).size(), 2u) << "one vertex and one index buffer";
    from = Log().size();
    // The buffers belong to the shared list, so preparing the second object creates none.
    ASSERT_TRUE(other_.Prepare(engine_));
    EXPECT_TRUE(Lines("CreateBuffer ", from).empty());
    EXPECT_TRUE(object_.IsReady() && other_.IsReady());

    // Reset drops the model, the list and the meshes of this object together.
    object_.Reset();
    EXPECT_FALSE(object_.IsReady());
    EXPECT_EQ(object_.GetPolyData(), nullptr);
    EXPECT_EQ(object_.GetConstMeshList(), nullptr);
    EXPECT_EQ(object_.GetMeshes().GetCount(), 0u);
}

TEST_F(PolyObject, TheBoundingSphereScalesWithTheModelAndTheWorldsLongestAxis)
{
    CreateReady(object_);
    // Scaling is applied first, so the translation is not stretched and the centre stays at (4, 5,
    // 6) rather than (12, 5, 6). The axes are scaled by 3, 1 and 1, and the radius has to follow
    // the 3.
    const math3d::SMatrix44 world = math3d::SMatrix44::Multiply(math3d::SMatrix44::Scaling(3, 1, 1),
                                                                math3d::SMatrix44::Translation(4, 5, 6));
    object_.SetOptions(false, true, false);
    object_.Update(world, math3d::SMatrix44::Identity(), 0.0f, 0.0f);
    // A reference into the object, so the later checks see what each Update writes without asking
    // again.
    const lumboengine::CSphereVolume& sphere = object_.GetBoundingSphere();
    EXPECT_FLOAT_EQ(sphere.radius, 9.0f) << "(2 + 0) x 1.5 x 3";
    EXPECT_EQ(sphere.centre[0], 4.0f);
    EXPECT_EQ(sphere.centre[1], 5.0f);
    EXPECT_EQ(sphere.centre[2], 6.0f);
    EXPECT_TRUE(object_.CastsShadow());
    // The extra radius is added before the scales are applied: (2 + 1) x 1.5 x 3 = 13.5. Adding it
    // afterwards would give 10.
    object_.Update(world, math3d::SMatrix44::Identity(), 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(sphere.radius, 13.5f) << "the extra radius joins the model's";

    // With shadow casting off, Update clears the sphere to zero instead of leaving the last one in
    // place.
    object_.SetOptions(false, false, false);
    object_.Update(world, math3d::SMatrix44::Identity(), 0.0f, 0.0f);
    EXPECT_EQ(sphere.radius, 0.0f);
    EXPECT_EQ(sphere.centre[0], 0.0f);
    EXPECT_FALSE(object_.CastsShadow());
}

TEST_F(PolyObject, UpdateBeforePrepareLeavesTheObjectAsItWas)
{
    ASSERT_TRUE(object_.Create(poly_.Get(), resources_, surfaces_));
    object_.SetOptions(false, true, false);
    const math3d::SMatrix44 world = math3d::SMatrix44::Translation(0, 0, 5);
    // Prepare has not run, so this call must not store anything: the world matrix stays the
    // identity, and radius and depth stay 0.
    object_.Update(world, math3d::SMatrix44::Translation(0, 0, 10), 100.0f, 0.0f);
    EXPECT_EQ(object_.GetWorldMatrix(), math3d::SMatrix44::Identity());
    EXPECT_EQ(object_.GetBoundingSphere().radius, 0.0f);
    EXPECT_EQ(object_.GetDepth(), 0.0f);

    ASSERT_TRUE(object_.Prepare(engine_));
    // The same call now takes effect. The origin goes to 5 in the world and 15 in view space;
    // body's centre, 1 nearer, ends at 5 - 1 + 10 = 14.
    object_.Update(world, math3d::SMatrix44::Translation(0, 0, 10), 100.0f, 0.0f);
    EXPECT_EQ(object_.GetWorldMatrix(), world);
    EXPECT_EQ(object_.GetDepth(), 15.0f) << "view z of the origin";
    EXPECT_FLOAT_EQ(object_.GetMeshes()[0].GetDepth(), 14.0f) << "body's centre is at z -1";
    EXPECT_GT(object_.GetBoundingSphere().radius, 0.0f);
}

TEST_F(PolyObject, AnOpaqueModelDrawsOnlyInOpaquePasses)
{
    CreateReady(object_);
    EXPECT_FALSE(object_.IsTranslucent());
    // A pass in which the object has nothing to draw still counts as a success, so Draw returns
    // true with no draw in the log.
    for (int pass : {4, 5, 6, 7}) {
        const size_t from = Log().size();
        EXPECT_TRUE(object_.Draw(pass, render_, engine_)) << pass;
        EXPECT_TRUE(Lines("DrawIndexed", from).empty()) << pass;
    }
    const size_t from = Log().size();
    EXPECT_TRUE(object_.Draw(0, render_, engine_));
    // Both meshes draw three indices each, body from index 0 and coat from index 3, in the model's
    // order.
    EXPECT_EQ(Lines("DrawIndexed ", from),
              (std::vector<std::string>{"DrawIndexed 3 0 0", "DrawIndexed 3 3 0"}));
}

// Colour writes go off for the translucent depth pass (which draws nothing,
// a poly object never asks for it) and on again before the meshes draw.
TEST_F(PolyObject, TheTranslucentPassDrawsWithColourWritesBackOn)
{
    // The materials are the same as in the opaque test; the alpha of 0.5 alone makes the object
    // translucent.
    CreateReady(object_, 0.5f);
    EXPECT_TRUE(object_.IsTranslucent());
    const size_t from = Log().size();
    ASSERT_TRUE(object_.Draw(4, render_, engine_));
    // Reduces the log to blend changes and draws, in order, so that the state in force at the
    // first draw can be read from the entry before it.
    std::vector<std::string> events;
    for (size_t i = from; i < Log().size(); ++i) {
        const std::string& line = Log()[i];
        if (line.rfind("SetBlendState ", 0) == 0) {
            // The handle is the number after the 14 characters of "SetBlendState ".
            const auto* blend =
                Device().Blend(static_cast<platform::gpu::Handle>(std::stoul(line.substr(14))));
            // A handle with no blend object counts as the default state, with writes on and
            // blending off. The mask 15 has all four channel bits set.
            const bool writes = blend == nullptr || blend->writeMask == 15;
            const bool blends = blend != nullptr && blend->enable;
            events.push_back(std::string(writes ? "writes" : "no writes") + (blends ? " blended" : ""));
        } else if (line.rfind("DrawIndexed ", 0) == 0) {
            events.push_back("draw");
        }
    }
    ASSERT_GE(events.size(), 3u);
    // Compared by prefix, because the state without colour writes may or may not blend.
    EXPECT_EQ(events.front().rfind("no writes", 0), 0u) << testing::PrintToString(events);
    const auto firstDraw = std::find(events.begin(), events.end(), "draw");
    ASSERT_NE(firstDraw, events.end());
    // Makes sure an entry exists before the first draw, as the next check steps back by one.
    ASSERT_NE(firstDraw, events.begin());
    EXPECT_EQ(*(firstDraw - 1), "writes blended") << testing::PrintToString(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "draw"), 2);
    // The reverse of the opaque case: these passes succeed and draw nothing for a translucent
    // object.
    for (int pass : {0, 1, 3}) {
        const size_t before = Log().size();
        EXPECT_TRUE(object_.Draw(pass, render_, engine_));
        EXPECT_TRUE(Lines("DrawIndexed", before).empty()) << pass;
    }
}

// Into the shadow map being rendered, through its drawer: every opaque mesh
// while the object casts shadows, nothing otherwise.
TEST_F(PolyObject, ACastingObjectDrawsItsOpaqueMeshesIntoTheShadowMap)
{
    // The map keeps a pointer to the drawer, so the drawer is declared first and outlives it.
    lumboengine::CMeshDrawer drawer(engine_);
    lumboengine::CShadowMapBuffer map;
    map.SetMeshDrawer(&drawer);
    const struct {
        const char* what;
        float alpha;
        bool cast;
        size_t draws;
    } cases[] = {
        {"opaque, casting", 1.0f, true, 2},
        {"the cast-shadow option off", 1.0f, false, 0},
        {"translucent", 0.5f, true, 0},
    };
    for (const auto& c : cases) {
        // The object is rebuilt for each case, and then gets that case's alpha and shadow option.
        object_.Reset();
        CreateReady(object_, c.alpha);
        object_.SetOptions(false, c.cast, false);
        // Called through the interface, the type in which the translucent draw list also holds its
        // objects.
        lumboengine::IDrawInstance& instance = object_;
        const size_t from = Log().size();
        // Drawing nothing into the map is a success too, so only the number of draws tells the
        // cases apart.
        EXPECT_TRUE(instance.DrawShadow(map, engine_)) << c.what;
        EXPECT_EQ(Lines("DrawIndexed ", from).size(), c.draws) << c.what;
    }
    object_.Reset();
    CreateReady(object_);
    object_.SetOptions(false, true, false);
    // Changed in the shared model after the object was created and prepared, and the draw still
    // follows it: the object must not rely on a copy taken at Create.
    poly_->meshes[1]->makeShadow = 0;
    const size_t from = Log().size();
    EXPECT_TRUE(object_.DrawShadow(map, engine_));
    EXPECT_EQ(Lines("DrawIndexed ", from), (std::vector<std::string>{"DrawIndexed 3 0 0"}))
        << "the coat makes no shadow";
}

TEST_F(PolyObject, MeshesJoinTheDrawListsOnceTexturesAndBuffersAreReady)
{
    std::vector<lumboengine::IDrawInstance*> translucent;
    std::vector<lumboengine::CMesh*> batchable;
    ASSERT_TRUE(object_.Create(poly_.Get(), resources_, surfaces_));
    // Until Prepare has run the object adds nothing, and it reports no error either.
    object_.CollectDraws(translucent, batchable);
    EXPECT_TRUE(translucent.empty() && batchable.empty()) << "not prepared";
    ASSERT_TRUE(object_.Prepare(engine_));
    SPolyColours colours;
    object_.SetColours(colours);
    // Buffers alone are not enough; a mesh without its device textures stays out of both lists.
    object_.CollectDraws(translucent, batchable);
    EXPECT_TRUE(translucent.empty() && batchable.empty()) << "no device textures yet";
    // Makes the device textures the meshes were waiting for.
    ASSERT_TRUE(surfaces_.Update(engine_, false));
    object_.CollectDraws(translucent, batchable);
    EXPECT_TRUE(translucent.empty());
    // The list receives pointers to the object's own meshes, in model order, so they are of use
    // only until the object is reset.
    EXPECT_EQ(batchable,
              (std::vector<lumboengine::CMesh*>{&object_.GetMeshes()[0], &object_.GetMeshes()[1]}));
    // The object answers with the key of its first mesh.
    EXPECT_EQ(object_.GetBatchKey(1), object_.GetMeshes()[0].GetBatchKey(1));
    EXPECT_NE(object_.GetBatchKey(1), 0u);
    EXPECT_EQ(object_.GetBatchKey(0), 0u) << "no light maps";
}

TEST_F(PolyObject, ColoursReachEveryMesh)
{
    CreateReady(object_);
    // In field order: multiply colour, add colour, alpha and grayscale. The values are exact in
    // binary, so they can be compared for equality.
    SPolyColours colours{{0.5f, 0.5f, 0.5f, 1.0f}, {0.25f, 0, 0, 0}, 0.75f, 0.125f};
    object_.SetColours(colours);
    for (const auto& mesh : object_.GetMeshes().Meshes()) {
        EXPECT_EQ(mesh->GetMultiplyColour()[0], 0.5f);
        EXPECT_EQ(mesh->GetAddColour()[0], 0.25f);
        EXPECT_EQ(mesh->GetAlpha(), 0.75f);
        EXPECT_EQ(mesh->GetGrayscale(), 0.125f);
    }
}

}  // namespace
