// Functions 77-78 and 108-120: bone names and parents, the model's tables and
// objects, and the bounding box, over real poly data loaded into instance 0.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "base/sjis_literal.h"
#include "engine3d/effects/effect_text.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/models/poly_mesh.h"
#include "lumboengine_fixture.h"

using namespace sjis::literals;

namespace lumbolibtest {
namespace {

using lumboengine::CPolyData;
using lumboengine::SPolyMesh;

// Three bones in a chain, three vertices, one normal and
// two objects: "body" (material 3, sub-material 1, two triangles, alpha) and
// "arm" (material 5, no triangles).
void FillModel(CPolyData& poly)
{
    poly.bones.resize(3);
    poly.bones[0].name = "root";
    poly.bones[1].name = "arm";
    poly.bones[1].parent = 0;
    poly.bones[2].name = "hand";
    poly.bones[2].parent = 1;
    poly.vertices.resize(3);
    const float positions[3][3] = {{-1.0f, 0.0f, 2.0f}, {3.0f, 4.0f, -2.0f}, {0.5f, -1.5f, 0.0f}};
    for (size_t k = 0; k < 3; ++k) {
        std::copy(positions[k], positions[k] + 3, poly.vertices[k].position);
    }
    poly.normals.resize(1);
    auto body = std::make_unique<SPolyMesh>("body", 3, 1, false, false, false);
    body->triangles.resize(2);
    body->alphaBlend = 1;
    poly.meshes.push_back(std::move(body));
    poly.meshes.push_back(std::make_unique<SPolyMesh>("arm", 5, 0, false, false, false));
}

// Two instances are made: 0 takes the model when a test calls LoadModel, while 1 stays without one
// and serves as the empty case, the effect's holder or the target for lines.
class LumboEngineLibraryPoly : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
        // Registered before any load, so that asking for this name builds the model with FillModel
        // instead of reading a file.
        factory_.polyModels["chara\\girl"] = FillModel;
        ASSERT_EQ(RunInt(7, Int(0)), 0);
        ASSERT_EQ(RunInt(7, Int(0)), 1);
        // With threaded loading off the model is there when the load call returns, which LoadModel
        // relies on when it looks at the poly data at once.
        Scene().SetThreadedLoading(false);
    }
    void LoadModel()
    {
        ASSERT_TRUE(RunBool(16, Int(0), Int(0), Int(1)));
        ASSERT_TRUE(RunBool(10, Int(0), Int(0), String("chara\\girl")));
        // The cast also fails for a null pointer, so a load that left no poly data stops here.
        ASSERT_NE(dynamic_cast<const CPolyData*>(Instance(0)->GetPolyData().Get()), nullptr);
    }
};

TEST_F(LumboEngineLibraryPoly, BonesByNumberWithTheirParents)
{
    LoadModel();
    const int page = NewString("");
    EXPECT_TRUE(RunBool(77, Int(0), Int(0), Int(1), RefString(page)));
    EXPECT_EQ(TextOfPage(page), "arm");
    EXPECT_TRUE(RunBool(78, Int(0), Int(0), Int(1), RefI(0)));
    EXPECT_EQ(Slot(0), 0);
    // The root has no parent: the call still succeeds and writes -1, unlike a bad bone number,
    // which fails and leaves the slot at -7.
    EXPECT_TRUE(RunBool(78, Int(0), Int(0), Int(0), RefI(1)));
    EXPECT_EQ(Slot(1), -1);
    // With three bones the valid numbers are 0 to 2, so 3 is the first one past the end.
    for (const int bone : {-1, 3, 1000}) {
        SCOPED_TRACE(bone);
        // A fresh string with known text for each number, so that a write by the refused call
        // would show.
        const int untouched = NewString("kept");
        EXPECT_FALSE(RunBool(77, Int(0), Int(0), Int(bone), RefString(untouched)));
        EXPECT_EQ(TextOfPage(untouched), "kept");
        EXPECT_FALSE(RunBool(78, Int(0), Int(0), Int(bone), RefI(2)));
        EXPECT_EQ(Slot(2), -7);
    }
}

TEST_F(LumboEngineLibraryPoly, TablesAndObjectsOfTheModel)
{
    LoadModel();
    // Two triangles in "body" and none in "arm" add up to 2.
    EXPECT_EQ(RunInt(108, Int(0), Int(0)), 2) << "polygons over all objects";
    EXPECT_EQ(RunInt(109, Int(0), Int(0)), 3);
    EXPECT_EQ(RunInt(110, Int(0), Int(0)), 1);
    EXPECT_EQ(RunInt(111, Int(0), Int(0)), 2);
    const int page = NewString("");
    EXPECT_TRUE(RunBool(112, Int(0), Int(0), Int(1), RefString(page)));
    EXPECT_EQ(TextOfPage(page), "arm");
    EXPECT_EQ(RunInt(113, Int(0), Int(0), Int(0)), 3);
    EXPECT_EQ(RunInt(114, Int(0), Int(0), Int(0)), 1);
    EXPECT_EQ(RunInt(113, Int(0), Int(0), Int(1)), 5);
    EXPECT_EQ(RunInt(115, Int(0), Int(0), Int(0)), 2);
    EXPECT_EQ(RunInt(115, Int(0), Int(0), Int(1)), 0);
    EXPECT_TRUE(RunBool(116, Int(0), Int(0), Int(0)));
    EXPECT_FALSE(RunBool(116, Int(0), Int(0), Int(1)));

    // The object count itself and a negative number name no object.
    for (const int object : {2, -1}) {
        SCOPED_TRACE(object);
        EXPECT_FALSE(RunBool(112, Int(0), Int(0), Int(object), RefString(page)));
        // For a bad object the two material numbers answer -1, as 0 could be a real one (the
        // sub-material of "arm" is 0), while the triangle count answers 0, just as it does for
        // "arm".
        EXPECT_EQ(RunInt(113, Int(0), Int(0), Int(object)), -1);
        EXPECT_EQ(RunInt(114, Int(0), Int(0), Int(object)), -1);
        EXPECT_EQ(RunInt(115, Int(0), Int(0), Int(object)), 0);
        EXPECT_FALSE(RunBool(116, Int(0), Int(0), Int(object)));
    }
    // The page still holds the name from the good call above, so the refused ones wrote nothing.
    EXPECT_EQ(TextOfPage(page), "arm");
}

TEST_F(LumboEngineLibraryPoly, WithoutAModelTheCountsAreZero)
{
    // Instance 1 exists but has no model, so this covers an empty instance rather than a bad
    // instance number.
    for (const int function : {108, 109, 110, 111}) {
        EXPECT_EQ(RunInt(function, Int(0), Int(1)), 0) << function;
    }
    EXPECT_EQ(RunInt(113, Int(0), Int(1), Int(0)), -1);
    EXPECT_FALSE(RunBool(78, Int(0), Int(1), Int(0), RefI(0)));
    EXPECT_FALSE(RunBool(120, Int(0), Int(1), RefF(0), RefF(1), RefF(2), RefF(3), RefF(4), RefF(5)));
    EXPECT_EQ(SlotFloat(0), -7.0f);
}

TEST_F(LumboEngineLibraryPoly, BoundsThroughTheModelBaseMatrixOnly)
{
    LoadModel();
    lumboengine::CInstance& instance = *Instance(0);
    math3d::SMatrix44 moved = math3d::SMatrix44::Identity();
    // Row 3 holds the translation, as points are row vectors here.
    moved(3, 0) = 10.0f;  // moved 10 along x
    instance.SetModelBaseMatrix(moved);
    // A position of 100 on each axis would show at once if it entered the box. Only the base
    // matrix counts: x runs from -1 + 10 = 9 to 3 + 10 = 13, and y and z stay as the vertices have
    // them.
    ASSERT_TRUE(RunBool(17, Int(0), Int(0), Float(100.0f), Float(100.0f), Float(100.0f)));
    ASSERT_TRUE(RunBool(120, Int(0), Int(0), RefF(0), RefF(1), RefF(2), RefF(3), RefF(4), RefF(5)));
    EXPECT_EQ(SlotFloat(0), 9.0f);
    EXPECT_EQ(SlotFloat(1), -1.5f);
    EXPECT_EQ(SlotFloat(2), -2.0f);
    EXPECT_EQ(SlotFloat(3), 13.0f);
    EXPECT_EQ(SlotFloat(4), 4.0f);
    EXPECT_EQ(SlotFloat(5), 2.0f) << "the instance's own position is left out";
}

TEST_F(LumboEngineLibraryPoly, BoundsOfAnEffectAroundItsEmittersPositions)
{
    // Two emitters are enough to show that the box is joined over all of them and that each uses
    // its own spawn range.
    effecttest::CEffectText text;
    text.Int(effecttest::CEffectText::Emitter("0") + "種類"_sj, 0);
    text.Int(effecttest::CEffectText::Emitter("1") + "種類"_sj, 0);
    const auto effect = std::make_shared<lumboengine::CParticleEffect>("fx\\fire");
    ASSERT_TRUE(effect->Read(text.Load()));
    Instance(1)->GetParticleEffect().Set(effect);
    ASSERT_TRUE(RunBool(120, Int(0), Int(1), RefF(0), RefF(1), RefF(2), RefF(3), RefF(4), RefF(5)));
    constexpr float kFar = std::numeric_limits<float>::max();
    // The box starts with its minimum at the largest float and its maximum at the smallest, so
    // that the first key replaces both. Without keys it comes back like that, and the call still
    // reports success, so a caller cannot tell an empty effect by the result alone.
    EXPECT_EQ(SlotFloat(0), kFar) << "no position keys: the inverted box";
    EXPECT_EQ(SlotFloat(5), -kFar);

    // Each key widened by its emitter's spawn range, raised to 1 when below.
    lumboengine::SParticlePositionKey key;
    // Emitter 0 has its key at x = 5 and range 0.25, raised to 1: x 4 to 6, y and z -1 to 1.
    // Emitter 1 has its key at (-5, 2, 0) and range 3: x -8 to -2, y -1 to 5, z -3 to 3. Joined,
    // they give (-8, -1, -3) to (6, 5, 3). The first element of the range widens all three axes.
    key.values[0] = 5.0f;
    effect->GetWritableEmitter(0)->positionList.push_back(key);
    effect->GetWritableEmitter(0)->spawnRange[0] = 0.25f;
    // The list holds its own copy of the key, so the same variable can be changed for the second
    // emitter.
    key.values[0] = -5.0f;
    key.values[1] = 2.0f;
    effect->GetWritableEmitter(1)->positionList.push_back(key);
    effect->GetWritableEmitter(1)->spawnRange[0] = 3.0f;
    ASSERT_TRUE(RunBool(120, Int(0), Int(1), RefF(0), RefF(1), RefF(2), RefF(3), RefF(4), RefF(5)));
    EXPECT_EQ(SlotFloat(0), -8.0f);
    EXPECT_EQ(SlotFloat(1), -1.0f);
    EXPECT_EQ(SlotFloat(2), -3.0f);
    EXPECT_EQ(SlotFloat(3), 6.0f);
    EXPECT_EQ(SlotFloat(4), 5.0f);
    EXPECT_EQ(SlotFloat(5), 3.0f);
}

TEST_F(LumboEngineLibraryPoly, SkeletonLinesTwelvePerBoneReachingToTheChild)
{
    LoadModel();
    // One matrix per bone, in bone order. The distances between them set the lengths: bone 0 to
    // bone 1 is 3, bone 1 to bone 2 is 4, and bone 2 has no child. The cast to a reference throws
    // if the skeleton is not the fake one.
    auto& skeleton = dynamic_cast<scenetest::CFakeSkeleton&>(Instance(0)->GetSkeleton());
    skeleton.matrices = {math3d::SMatrix44::Identity(), math3d::SMatrix44::Translation(0.0f, 0.0f, 3.0f),
                         math3d::SMatrix44::Translation(0.0f, 4.0f, 3.0f)};
    // A line put there beforehand, to show that the call replaces the list instead of adding to
    // it.
    Instance(1)->AddLine({}, 1, {}, 1);
    ASSERT_TRUE(RunBool(132, Int(0), Int(1), Int(0), Int(1), Int(2)));
    const auto& lines = Instance(1)->lines;
    ASSERT_EQ(lines.size(), 36u) << "the earlier line is gone";
    for (size_t k = 0; k < lines.size(); ++k) {
        // Lines come in bone order, so 0 to 11 belong to bone 0, 12 to 23 to bone 1 and 24 to 35
        // to bone 2, with one colour for each bone.
        const uint32_t colour = k < 12 ? 0xC0C0C0u : k < 24 ? 0x0000C0u : 0xFF0000u;
        EXPECT_EQ(lines[k].colour0, colour) << k;
        EXPECT_EQ(lines[k].colour1, colour) << k;
    }
    // Line 0 joins the waist's first two points, a quarter along the bone; line
    // 4 starts at the origin, line 8 at the tip.
    const struct {
        size_t line;
        math3d::SVector3 point0;
    } cases[] = {
        {0, {0.75f, 0.01f, 0.0f}}, {4, {0.0f, 0.0f, 0.0f}},  {8, {3.0f, 0.0f, 0.0f}},
        {20, {4.0f, 0.0f, 3.0f}},  {28, {0.0f, 4.0f, 3.0f}}, {32, {0.1f, 4.0f, 3.0f}},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(lines[c.line].point0.x, c.point0.x, 1e-5f) << c.line;
        EXPECT_NEAR(lines[c.line].point0.y, c.point0.y, 1e-5f) << c.line;
        EXPECT_NEAR(lines[c.line].point0.z, c.point0.z, 1e-5f) << c.line;
    }
    EXPECT_NEAR(lines[0].point1.z, 0.01f, 1e-5f);

    EXPECT_FALSE(RunBool(132, Int(0), Int(5), Int(0), Int(1), Int(2))) << "no line instance";
    EXPECT_FALSE(RunBool(132, Int(0), Int(0), Int(1), Int(1), Int(2))) << "instance 1 has no model";
    // The 36 lines drawn before are still there after both refused calls.
    EXPECT_EQ(Instance(1)->lines.size(), 36u);
}

}  // namespace
}  // namespace lumbolibtest
