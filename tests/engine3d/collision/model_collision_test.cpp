/*
 * Follows collision triangles from a model file to the world. A small model is written to bytes
 * and loaded, its collision mesh is collected as raw triangles, and an instance carries these with
 * a position into the world, where debug lines and a sphere move show the outcome. Collecting
 * takes every face of the mesh; dropping walls and downward faces happens later, in the world. The
 * second test covers the three answers of a collection and what the world does on each.
 */
#include "engine3d/collision/model_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "engine3d/collision/collision_world.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/models/poly_data.h"
#include "modelpack/model_writer.h"
#include "modelpack/shape_textures.h"

namespace {

using lumboengine::CCollisionWorld;
using lumboengine::CModelCollisionInstance;
using lumboengine::ICollisionInstance;
using lumboengine::SCollisionLine;
using lumboengine::SInputTriangle;
using math3d::SVector3;

using PolyPtr = common::CInterfacePtr<lumboengine::CPolyData>;
using Corner = std::array<float, 3>;

// Model files are written in inches and the loaded corners are in metres, so 100 inches come out
// as 2.54.
constexpr float kInch = 0.0254f;

// Appends a triangle whose corners come out of the model in this order (the
// model's triangles run against the file's winding).
void AddTriangle(modelpack::SObject& object, const Corner& a, const Corner& b, const Corner& c)
{
    // Every triangle brings three vertices of its own, so corners at the same place are never
    // shared between faces.
    const auto first = static_cast<uint32_t>(object.vertices.size());
    for (const Corner& p : {a, b, c}) {
        object.vertices.push_back({p, {}});
    }
    modelpack::SFace face;
    // With first = 3 the face names vertices 5, 4, 3, and loading turns them round again to a, b,
    // c.
    face.vertex = {first + 2, first + 1, first};
    face.normal = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    object.faces.push_back(face);
}

// A "collision" object with a floor of two upward triangles (0 to 100 inches
// on x and z), a wall, a downward face and a degenerate one; and a plain
// object with a floor higher up, which is no collision mesh.
modelpack::SModel GroundModel()
{
    modelpack::SObject collision;
    collision.name = "collision";
    AddTriangle(collision, {0, 0, 0}, {0, 0, 100}, {100, 0, 0});
    AddTriangle(collision, {100, 0, 0}, {0, 0, 100}, {100, 0, 100});
    AddTriangle(collision, {0, 0, 0}, {0, 100, 0}, {100, 0, 0});     // wall
    AddTriangle(collision, {0, 10, 0}, {100, 10, 0}, {0, 10, 100});  // facing down
    AddTriangle(collision, {0, 0, 0}, {50, 0, 50}, {100, 0, 100});   // a line
    modelpack::SObject body;
    body.name = "body";
    AddTriangle(body, {0, 50, 0}, {0, 50, 100}, {100, 50, 0});
    modelpack::SModel model;
    model.materials = {{"m", 0, {{"skin.png", 1, 1.0f, 1.0f}}, {}}};
    model.objects = {collision, body};
    return model;
}

PolyPtr LoadModel(const modelpack::SModel& model)
{
    lumboengine::RecordMainThread();
    const std::vector<uint8_t> bytes = modelpack::WritePol(model);
    modelpack::CShapeOnlyTextures textures;
    PolyPtr poly(new lumboengine::CPolyData("stage", nullptr));
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void. A
    // failed load is reported here, yet the pointer returned is still not null.
    EXPECT_TRUE(poly->Load(bytes.data(), bytes.size(), nullptr, "stage.pol", textures, false));
    return poly;
}

std::vector<SCollisionLine> Lines(CCollisionWorld& world)
{
    std::vector<SCollisionLine> lines;
    EXPECT_TRUE(world.DrawDebugLines(lines));
    return lines;
}

TEST(CollisionWorldModel, CollisionMeshesEnterTheWorldUpwardOnlyAtTheInstancePosition)
{
    const PolyPtr poly = LoadModel(GroundModel());
    ASSERT_TRUE(poly);
    std::vector<SInputTriangle> triangles;
    ASSERT_EQ(lumboengine::CollectModelCollisionTriangles(poly.Get(), triangles),
              ICollisionInstance::ECollect::kCollected);
    EXPECT_EQ(triangles.size(), 5u) << "every triangle of the collision mesh, none of the body";
    // The second corner of the first triangle is (0, 0, 100) in inches, so this checks both the
    // corner order and the scale.
    EXPECT_FLOAT_EQ(triangles[0].points[1].z, 100 * kInch);

    CCollisionWorld world;
    // The floor now spans x = 1 to 3.54 and z = 3 to 5.54 at y = 2.
    CModelCollisionInstance instance(poly.Get(), {1, 2, 3});
    ASSERT_TRUE(world.SetInstance(instance));
    const std::vector<SCollisionLine> lines = Lines(world);
    ASSERT_EQ(lines.size(), 6u) << "the two floor triangles, three edges each";
    for (const SCollisionLine& line : lines) {
        EXPECT_FLOAT_EQ(line.from.y, 2.0f);
        EXPECT_GE(line.from.x, 1.0f);
        // The small allowance covers rounding in the scaling and the addition.
        EXPECT_LE(line.from.x, 1.0f + 100 * kInch + 1e-6f);
        EXPECT_GE(line.from.z, 3.0f);
    }
    SVector3 out;
    // Both ends lie over the floor, so the sphere comes down from y = 5 to the floor's height.
    ASSERT_TRUE(world.MoveSphere(0.1f, {2.0f, 5.0f, 4.0f}, {2.2f, 5.0f, 4.2f}, out));
    EXPECT_FLOAT_EQ(out.y, 2.0f);

    // Moving the instance moves its triangles, without rotation or scale.
    instance.SetPosition({-1, 0, 0});
    // A new position reaches the map only through another SetInstance.
    ASSERT_TRUE(world.SetInstance(instance));
    const std::vector<SCollisionLine> moved = Lines(world);
    ASSERT_EQ(moved.size(), 6u);
    const auto lowest = std::min_element(moved.begin(), moved.end(),
                                         [](const auto& a, const auto& b) { return a.from.x < b.from.x; });
    // The floor's side at x = 0 moved to -1; the old place, x = 1 and up, is gone.
    EXPECT_FLOAT_EQ(lowest->from.x, -1.0f);
    EXPECT_FLOAT_EQ(lowest->from.y, 0.0f);
}

TEST(CollisionWorldModel, NoModelNoCollisionMeshAndBrokenFacesAnswerAsTheWorldExpects)
{
    std::vector<SInputTriangle> triangles;
    EXPECT_EQ(lumboengine::CollectModelCollisionTriangles(nullptr, triangles),
              ICollisionInstance::ECollect::kNoModel);
    CCollisionWorld world;
    CModelCollisionInstance none(nullptr, {});
    EXPECT_TRUE(world.SetInstance(none));
    EXPECT_TRUE(Lines(world).empty());

    modelpack::SModel plain = GroundModel();
    // Only the name made this object a collision mesh; with another name the same faces are
    // ignored.
    plain.objects[0].name = "floor";
    const PolyPtr noCollision = LoadModel(plain);
    ASSERT_TRUE(noCollision);
    // A model without a collision mesh is a success with an empty list, which differs from having
    // no model at all.
    EXPECT_EQ(lumboengine::CollectModelCollisionTriangles(noCollision.Get(), triangles),
              ICollisionInstance::ECollect::kCollected);
    EXPECT_TRUE(triangles.empty());

    // A face naming a vertex the model does not have fails, and the earlier list stays.
    const PolyPtr poly = LoadModel(GroundModel());
    ASSERT_TRUE(poly);
    CModelCollisionInstance instance(poly.Get(), {});
    ASSERT_TRUE(world.SetInstance(instance));
    for (const auto& mesh : poly->meshes) {
        if (mesh->IsCollisionMesh()) {
            // With n vertices the valid numbers are 0 to n - 1, so n is the smallest number that
            // is out of range.
            mesh->triangles.back().corners[1].vertex = static_cast<int32_t>(poly->vertices.size());
        }
    }
    EXPECT_EQ(lumboengine::CollectModelCollisionTriangles(poly.Get(), triangles),
              ICollisionInstance::ECollect::kFailed);
    instance.SetPosition({5, 5, 5});
    // Collecting fails, so the world refuses the change and keeps the triangles it took before the
    // damage.
    EXPECT_FALSE(world.SetInstance(instance));
    const std::vector<SCollisionLine> lines = Lines(world);
    ASSERT_EQ(lines.size(), 6u);
    // Still the height from position zero; the refused move would have given 5.
    EXPECT_FLOAT_EQ(lines[0].from.y, 0.0f);
}

}  // namespace
