// The motion object over models of the model writer, its debug lines on the
// recording device and its meshes through a recording stand-in.
#include "engine3d/models/motion_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/rendering/shadow_map.h"
#include "graphics/engine_fixture.h"
#include "graphics/render_param.h"
#include "poly_test_support.h"
#include "recording_skinned_meshes.h"

namespace lumboengine {
namespace {

using math3d::SMatrix44;
using math3d::SVector3;

using motiontest::CRecordingMeshes;

float Distance(const SVector3& a, const SVector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The tolerance bounds the distance between the points, so the three coordinates share it and do
// not each get their own.
void ExpectNear(const SVector3& actual, const SVector3& expected, const std::string& what)
{
    EXPECT_LT(Distance(actual, expected), 1e-4f)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") expected (" << expected.x
        << ", " << expected.y << ", " << expected.z << ")";
}

// The tolerance is absolute because the products with inverted matrices leave tiny remainders
// where a 0 is expected, and a comparison relative to the value would reject those.
void ExpectMatrixNear(const SMatrix44& actual, const SMatrix44& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-4f) << what << " element " << i;
    }
}

SMatrix44 At(float x, float y, float z)
{
    return SMatrix44::Translation(x, y, z);
}

class MotionObjectTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        enginetest::EngineTest::SetUp();
        RecordMainThread();
        render_.SetLightingSwitch(0);
        render_.SetScreenSize(640, 480);
    }

    // One triangle over `bones` bones (ids 10, 11, ...; the second named
    // "(Root)"), its corners weighted to the bones as given (to bone 10 when
    // not: a model with bones has no unweighted vertex).
    polytest::PolyPtr Model(int bones, const std::vector<std::vector<modelpack::SWeight>>& weights = {})
    {
        modelpack::SModel model;
        model.materials = {polytest::Material("skin")};
        model.objects = {polytest::Strip("body", 0, 1)};
        // Without bones the loop does not run, and the corners stay unweighted.
        for (size_t v = 0; v < 3 && bones > 0; ++v) {
            model.objects[0].vertices[v].weights =
                v < weights.size() ? weights[v] : std::vector<modelpack::SWeight>{{10, 1.0f}};
        }
        for (int b = 0; b < bones; ++b) {
            modelpack::SBone bone;
            // The root mark is on bone 1 and not on bone 0, so a root index that merely defaulted
            // to 0 would show.
            bone.name = b == 1 ? "hip(Root)" : "bone" + std::to_string(b);
            // Ids start at 10, so using an id as an index, or the other way round, cannot pass by
            // chance.
            bone.id = 10 + b;
            bone.parentId = b == 0 ? -1 : 10;
            bone.position = {static_cast<float>(b), 1.0f, 0.0f};
            // Bone b is turned by 0.6 b radians about x: bone 0 not at all, bone 1 with x =
            // sin(0.3) and w = cos(0.3). The differing turns make the inverse bind matrices differ
            // in rotation as well as in position.
            const float half = 0.3f * static_cast<float>(b);
            bone.rotation = {std::sin(half), 0.0f, 0.0f, std::cos(half)};
            model.bones.push_back(bone);
        }
        const std::vector<uint8_t> bytes = modelpack::WritePol(model);
        polytest::PolyPtr poly(new CPolyData("Chara\\Rock", nullptr));
        // An ASSERT cannot be used in a function that returns a value, so a failed load is
        // recorded here and the pointer is returned anyway.
        EXPECT_TRUE(
            poly->Load(bytes.data(), bytes.size(), nullptr, "Chara\\Rock\\Rock.pol", textures_, false));
        return poly;
    }

    std::unique_ptr<CMotionObject> Object()
    {
        return std::make_unique<CMotionObject>(std::make_unique<CRecordingMeshes>(answers_, Log()));
    }

    // Built and given its device objects.
    std::unique_ptr<CMotionObject> Ready(const polytest::PolyPtr& poly, bool gizmos, bool normals)
    {
        auto object = Object();
        // The order matters: CreateD3DObjects fails on an object that has nothing built.
        EXPECT_TRUE(object->Build(poly, gizmos, normals, nullptr, nullptr));
        EXPECT_TRUE(object->CreateD3DObjects(engine_));
        return object;
    }

    // The bone matrices of the bind pose: the inverse of each inverse bind matrix.
    static std::vector<SMatrix44> BindPose(const CMotionObject& object)
    {
        std::vector<SMatrix44> bones;
        for (const SMatrix44& inverse : object.GetInverseBindMatrices()) {
            // The palette is the inverse bind matrix times the bone, so feeding these matrices to
            // Update gives an identity palette. Tests start from here to move the bones by known
            // amounts.
            bones.push_back(inverse.Inverse());
        }
        return bones;
    }

    // The line ends of the last vertex buffer fill: (position, colour) per vertex.
    std::vector<std::pair<SVector3, uint32_t>> LastLineVertices()
    {
        // The search runs backwards because each Update with normal lines adds another fill to the
        // log.
        for (auto line = Log().rbegin(); line != Log().rend(); ++line) {
            if (line->rfind("UpdateBuffer ", 0) == 0) {
                // The log line is "UpdateBuffer ", 13 characters, followed by the buffer's number.
                // If the device has no contents for that number, the loop below does not run and
                // the list comes back empty.
                const std::vector<uint8_t>* bytes = Device().Contents(std::stoul(line->substr(13)));
                std::vector<std::pair<SVector3, uint32_t>> vertices;
                for (size_t at = 0; bytes != nullptr && at + kLineVertexSize <= bytes->size();
                     at += kLineVertexSize) {
                    float p[3];
                    uint32_t colour = 0;
                    std::memcpy(p, bytes->data() + at, sizeof(p));
                    // Position is the first 12 bytes of a line vertex and the colour is at byte
                    // 36. Copying with memcpy avoids reading floats through a byte pointer that
                    // may not be aligned for them.
                    std::memcpy(&colour, bytes->data() + at + 36, 4);
                    vertices.push_back({{p[0], p[1], p[2]}, colour});
                }
                return vertices;
            }
        }
        return {};
    }

    CRecordingMeshes::SAnswers answers_;
    engine3dtest::CNoticeRecorder notices_;
    polytest::CFakeTextureSource textures_;
    CRenderParam render_;
    const SMatrix44 identity_ = SMatrix44::Identity();
};

TEST_F(MotionObjectTest, ModelWithoutBonesKeepsEmptyListsAndSizesTheSphereFromTheModel)
{
    polytest::PolyPtr poly = Model(0);
    ASSERT_TRUE(poly);
    // Radius and scale are set after loading, so the expected sphere does not depend on the
    // triangle's corners.
    poly->boundingRadius = 2.0f;
    poly->scale = 0.5f;
    auto object = Ready(poly, true, false);
    EXPECT_TRUE(object->GetPalette().empty());
    EXPECT_TRUE(object->GetInverseBindMatrices().empty());
    EXPECT_TRUE(object->GetBoneGizmos().empty());

    // Without this flag Update leaves the sphere at radius 0.
    object->DrawState().castShadow = true;
    // Scaled by 3 on one axis and moved: the largest row length is 3.
    const SMatrix44 world = SMatrix44::Multiply(SMatrix44::Scaling(3.0f, 1.0f, 1.0f), At(4.0f, 5.0f, 6.0f));
    ASSERT_TRUE(object->Update({}, world, identity_, 16.0f, 0.25f, engine_));
    const CSphereVolume& sphere = object->GetBoundingSphere();
    EXPECT_FLOAT_EQ(sphere.centre[0], 4.0f);
    EXPECT_FLOAT_EQ(sphere.centre[1], 5.0f);
    EXPECT_FLOAT_EQ(sphere.centre[2], 6.0f);
    // The margin, Update's fifth argument, is added before both scales: (2 + 0.25) * 0.5 * 3 =
    // 3.375. Without bones the centre is simply the place of the world matrix.
    EXPECT_FLOAT_EQ(sphere.radius, (2.0f + 0.25f) * 0.5f * 3.0f);
    EXPECT_TRUE(object->CastsShadow());
    EXPECT_EQ(object->GetDrawState().world, world);
}

TEST_F(MotionObjectTest, RootBonePositionComesFromTheRootBonesMatrix)
{
    auto fresh = Object();
    EXPECT_EQ(fresh->GetRootBoneIndex(), -1);
    EXPECT_EQ(fresh->GetRootBonePosition(), SVector3{});
    // Update on an object that was never built succeeds and ignores the matrices given.
    EXPECT_TRUE(fresh->Update({At(1.0f, 2.0f, 3.0f)}, identity_, identity_, 0.0f, 0.1f, engine_))
        << "not built: nothing to do";
    EXPECT_EQ(fresh->GetRootBonePosition(), SVector3{});

    auto object = Ready(Model(3), false, false);
    EXPECT_EQ(object->GetRootBoneIndex(), 1) << "the bone named (Root)";
    // The three matrices have different places, so (7, 8, 9) can only come from index 1, the root
    // bone.
    ASSERT_TRUE(
        object->Update({At(1, 1, 1), At(7, 8, 9), At(2, 2, 2)}, identity_, identity_, 0, 0.1f, engine_));
    EXPECT_EQ(object->GetRootBonePosition(), (SVector3{7.0f, 8.0f, 9.0f}));
    // Index 1 is out of range for a single matrix. The position goes back to zero and does not
    // keep the (7, 8, 9) of the last call, and Update still succeeds.
    ASSERT_TRUE(object->Update({At(1, 1, 1)}, identity_, identity_, 0, 0.1f, engine_));
    EXPECT_EQ(object->GetRootBonePosition(), SVector3{}) << "the root index lies beyond the matrices given";

    auto boneless = Ready(Model(0), false, false);
    // A model without bones has no root bone to read, which must not lead to an access into the
    // empty list.
    ASSERT_TRUE(boneless->Update({}, identity_, identity_, 0, 0.1f, engine_));
    EXPECT_EQ(boneless->GetRootBonePosition(), SVector3{});
}

TEST_F(MotionObjectTest, SphereEnclosesTheBonesWhenTheObjectCastsShadows)
{
    auto object = Ready(Model(2), false, false);
    // The bones lie at x = 0 and x = 2, so the centre is x = 1 and each bone is 1 away from it.
    // With the margin of 0.5 the radius is 1.5.
    const std::vector<SMatrix44> bones = {At(0, 0, 0), At(2, 0, 0)};

    ASSERT_TRUE(object->Update(bones, identity_, identity_, 0, 0.5f, engine_));
    EXPECT_EQ(object->GetBoundingSphere().radius, 0.0f) << "no shadow, no sphere";
    EXPECT_FALSE(object->CastsShadow());

    object->DrawState().castShadow = true;
    ASSERT_TRUE(object->Update(bones, identity_, identity_, 0, 0.5f, engine_));
    const CSphereVolume& sphere = object->GetBoundingSphere();
    EXPECT_FLOAT_EQ(sphere.centre[0], 1.0f);
    EXPECT_FLOAT_EQ(sphere.centre[1], 0.0f);
    EXPECT_FLOAT_EQ(sphere.centre[2], 0.0f);
    EXPECT_FLOAT_EQ(sphere.radius, 1.5f);
    EXPECT_TRUE(object->CastsShadow());

    // The scale applies before the move: the centre (1, 0, 0) becomes (2, 0, 0) and then (2, 10,
    // 0), and the radius 1.5 doubles to 3. Multiplied the other way round, the height would be 20.
    const SMatrix44 world = SMatrix44::Multiply(SMatrix44::Scaling(2.0f, 2.0f, 2.0f), At(0, 10, 0));
    ASSERT_TRUE(object->Update(bones, world, identity_, 0, 0.5f, engine_));
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().centre[0], 2.0f)
        << "the centre goes through the world matrix";
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().centre[1], 10.0f);
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().radius, 3.0f);
}

TEST_F(MotionObjectTest, PaletteIsInverseBindTimesBoneAndIdentityInTheBindPose)
{
    polytest::PolyPtr poly = Model(3);
    auto object = Ready(poly, false, false);
    ASSERT_EQ(object->GetInverseBindMatrices().size(), 3u);
    ASSERT_EQ(object->GetPalette().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const SPolyBone& bone = poly->bones[i];
        // The rotation and position stored in the file belong to the inverse bind transform, which
        // adds the position and then turns: (v + p) R = v R + p R. Hence the upper 3 by 3 part is
        // R itself, and row 3 is the position turned by R.
        const math3d::SQuaternion q(bone.rotation[0], bone.rotation[1], bone.rotation[2], bone.rotation[3]);
        const SMatrix44 r = q.ToMatrix();
        const SMatrix44& inverse = object->GetInverseBindMatrices()[i];
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                EXPECT_FLOAT_EQ(inverse(row, column), r(row, column)) << "bone " << i;
            }
        }
        const SVector3 moved = SVector3{bone.position[0], bone.position[1], bone.position[2]}.Transform(r);
        ExpectNear({inverse(3, 0), inverse(3, 1), inverse(3, 2)}, moved,
                   "the position turned by the rotation");
        EXPECT_EQ(object->GetPalette()[i], identity_) << "new palette places are identity";
    }

    // Each bone is the inverse of its inverse bind matrix, so the products cancel and an
    // undeformed model gets an identity palette.
    ASSERT_TRUE(object->Update(BindPose(*object), identity_, identity_, 0, 0.1f, engine_));
    for (size_t i = 0; i < 3; ++i) {
        ExpectMatrixNear(object->GetPalette()[i], identity_, "bind pose, bone " + std::to_string(i));
    }
    const std::vector<SMatrix44> posed = {At(1, 0, 0), SMatrix44::RotationY(90.0f), At(0, 0, 5)};
    ASSERT_TRUE(object->Update(posed, identity_, identity_, 0, 0.1f, engine_));
    // The meshes read the palette through their owner's bone list.
    IMatrixList* bones = object->GetDrawState().bones;
    ASSERT_NE(bones, nullptr);
    ASSERT_EQ(bones->GetCount(), 3);
    for (size_t i = 0; i < 3; ++i) {
        // The inverse bind matrix stands on the left: a vertex is first taken from model space
        // into the bone's space and then placed by the posed bone.
        EXPECT_EQ(object->GetPalette()[i],
                  SMatrix44::Multiply(object->GetInverseBindMatrices()[i], posed[i]));
        // The 64 bytes are the 16 floats of one matrix. The list must deliver exactly the values
        // of the current palette, since skinning reads nothing else.
        EXPECT_EQ(std::memcmp(bones->GetMatrix(static_cast<int>(i)), object->GetPalette()[i].m, 64), 0);
    }
    EXPECT_EQ(object->GetDrawState().translucentDepth, 1)
        << "skinned meshes draw in the translucent depth pass";
}

TEST_F(MotionObjectTest, GizmosAreFifteenLinesPerBoneDrawnOnlyInTheOverlayPass)
{
    const std::vector<SDebugLine> lines = MakeBoneGizmoLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kBoneGizmoLines));
    EXPECT_EQ(lines[0].start, SVector3{});
    EXPECT_EQ(lines[0].end, (SVector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(lines[1].startColour, 0xFF00FF00u) << "B1-B2 green";
    EXPECT_EQ(lines[2].startColour, 0xFF0000FFu) << "B3-B4 blue";
    for (size_t i = 3; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].startColour, 0xFF808080u) << i;
    }

    auto object = Ready(Model(2), true, false);
    ASSERT_EQ(object->GetBoneGizmos().size(), 2u);
    for (const auto& gizmo : object->GetBoneGizmos()) {
        EXPECT_EQ(gizmo->GetLineCount(), kBoneGizmoLines);
        // With depth testing off the gizmos show through the model, whose surface would otherwise
        // hide bones inside it.
        EXPECT_FALSE(gizmo->GetDepthTest());
        EXPECT_FALSE(gizmo->GetDepthWrite());
    }
    const int before = Count("Draw ");
    // Drawing before the first Update is not an error, but it must not put gizmos at places nobody
    // has set.
    ASSERT_TRUE(object->Draw(kPassOverlay, render_, engine_));
    EXPECT_EQ(Count("Draw "), before) << "no update has placed the gizmos yet";

    const std::vector<SMatrix44> bones = {At(1, 2, 3),
                                          SMatrix44::Multiply(SMatrix44::RotationZ(90.0f), At(0, 1, 0))};
    const SMatrix44 world = At(0, 0, -4);
    ASSERT_TRUE(object->Update(bones, world, identity_, 0, 0.1f, engine_));
    ASSERT_EQ(object->GetBoneGizmoMatrices().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ExpectMatrixNear(object->GetBoneGizmoMatrices()[i], bones[i], "recovered bone " + std::to_string(i));
        // Scaling on the left shrinks the gizmo's own lines to a tenth and leaves the bone's
        // distance from the origin alone. The first gizmo ends up at (1, 2, 3) + (0, 0, -4) = (1,
        // 2, -1).
        const SMatrix44 expected = SMatrix44::Multiply(
            SMatrix44::Multiply(SMatrix44::Scaling(0.1f, 0.1f, 0.1f), object->GetBoneGizmoMatrices()[i]),
            world);
        EXPECT_EQ(object->GetBoneGizmos()[i]->WorldMatrix(), expected);
    }
    // The loop runs over pass numbers on both sides of the overlay pass, starting below zero; each
    // of them has to succeed even where it draws no gizmo.
    for (int pass = -1; pass <= 7; ++pass) {
        // A gizmo has 15 lines with 2 ends each, so its draw has 30 vertices. The number keeps
        // other draws out of the count, and two bones give two such draws.
        const int drawsBefore = Count("Draw 30 0");
        ASSERT_TRUE(object->Draw(pass, render_, engine_)) << pass;
        EXPECT_EQ(Count("Draw 30 0") - drawsBefore, pass == kPassOverlay ? 2 : 0) << "pass " << pass;
    }

    // Without the flag given to Build, Update does not even keep gizmo matrices.
    auto hidden = Ready(Model(2), false, false);
    ASSERT_TRUE(hidden->Update(bones, world, identity_, 0, 0.1f, engine_));
    EXPECT_TRUE(hidden->GetBoneGizmoMatrices().empty());
    const int hiddenBefore = Count("Draw ");
    ASSERT_TRUE(hidden->Draw(kPassOverlay, render_, engine_));
    EXPECT_EQ(Count("Draw "), hiddenBefore) << "the gizmos flag is clear";
}

TEST_F(MotionObjectTest, NormalLinesRunFromTheSkinnedVertexAlongTheSkinnedNormal)
{
    // Corner 0 on bone 0 alone, corner 1 a quarter on bone 0 and three
    // quarters on bone 1, corner 2 on a bone the model does not have.
    polytest::PolyPtr poly = Model(2, {{{10, 1.0f}}, {{10, 0.25f}, {11, 0.75f}}, {{99, 1.0f}}});
    auto object = Ready(poly, false, true);
    // Starting from the bind pose makes each palette entry equal to the movement added below: the
    // inverse bind and bind matrices cancel. Bone 0 then turns by 90 degrees and moves 1 along z,
    // and bone 1 moves 4 along x, which is why the expected values can be written without the bind
    // matrices.
    std::vector<SMatrix44> bones = BindPose(*object);
    bones[0] = SMatrix44::Multiply(bones[0], SMatrix44::Multiply(SMatrix44::RotationX(90.0f), At(0, 0, 1)));
    bones[1] = SMatrix44::Multiply(bones[1], At(4, 0, 0));
    const SMatrix44 world = At(0, 3, 0);
    ASSERT_TRUE(object->Update(bones, world, identity_, 0, 0.1f, engine_));
    // The world matrix is set on the line object and not worked into the vertices, so the buffer
    // read below holds model space positions.
    EXPECT_EQ(object->GetNormalLines().WorldMatrix(), world);
    EXPECT_TRUE(object->GetNormalLines().GetDepthTest());
    EXPECT_TRUE(object->GetNormalLines().GetDepthWrite());

    const auto vertices = LastLineVertices();
    // Each normal gives one line, and each line has two ends: entries 2n and 2n + 1 belong to
    // normal n.
    ASSERT_EQ(vertices.size(), 2 * poly->normals.size());
    for (size_t n = 0; n < poly->normals.size(); ++n) {
        const SPolyNormal& normal = poly->normals[n];
        // A normal names its vertex by index, so the weights that move the line come from that
        // vertex and not from the normal's own place in the list.
        const SPolyVertex& vertex = poly->vertices[static_cast<size_t>(normal.vertex)];
        const SVector3 model{vertex.position[0], vertex.position[1], vertex.position[2]};
        SVector3 position = model;
        SVector3 direction{normal.direction[0], normal.direction[1], normal.direction[2]};
        const SMatrix44 turn = SMatrix44::Multiply(SMatrix44::RotationX(90.0f), At(0, 0, 1));
        const SVector3 turned = direction.Transform(SMatrix44::RotationX(90.0f));
        switch (normal.vertex) {
            case 0:
                position = model.Transform(turn);
                direction = turned;
                break;
            case 1: {
                const SVector3 a = model.Transform(turn);
                // The position is the weighted sum of the two moved positions: a quarter of the
                // turned one and three quarters of the one shifted by 4 along x.
                position = {0.25f * a.x + 0.75f * (model.x + 4), 0.25f * a.y + 0.75f * model.y,
                            0.25f * a.z + 0.75f * model.z};
                direction = {0.25f * turned.x + 0.75f * direction.x, 0.25f * turned.y + 0.75f * direction.y,
                             0.25f * turned.z + 0.75f * direction.z};
                // The sum of two unit vectors that point different ways is shorter than 1, so
                // without this the line would be shorter than 0.05.
                direction.Normalize();
                break;
            }
            default:
                break;  // its bone is not the model's: the model position stays
        }
        const std::string what = "normal of vertex " + std::to_string(normal.vertex);
        ExpectNear(vertices[2 * n].first, position, what + " base");
        ExpectNear(vertices[2 * n + 1].first,
                   {position.x + 0.05f * direction.x, position.y + 0.05f * direction.y,
                    position.z + 0.05f * direction.z},
                   what + " tip");
        // The colours mark the direction: red at the vertex, green at the tip.
        EXPECT_EQ(vertices[2 * n].second, 0xFFFF0000u);
        EXPECT_EQ(vertices[2 * n + 1].second, 0xFF00FF00u);
    }

    // Pass 0 draws the meshes, then the lines; the other passes never the lines.
    const size_t mark = Log().size();
    ASSERT_TRUE(object->Draw(kPassOpaque, render_, engine_));
    std::vector<std::string> drawn;
    // Only entries after the mark count, and only draws, so the comparison below checks both the
    // number of draws and their order.
    for (size_t i = mark; i < Log().size(); ++i) {
        if (Log()[i].rfind("meshes draw", 0) == 0 || Log()[i].rfind("Draw ", 0) == 0) {
            drawn.push_back(Log()[i]);
        }
    }
    // The draw covers two vertices per normal.
    const std::string lineDraw = "Draw " + std::to_string(2 * poly->normals.size()) + " 0";
    EXPECT_EQ(drawn, (std::vector<std::string>{"meshes draw 0 palette 2", lineDraw}));
    const int before = Count("Draw ");
    ASSERT_TRUE(object->Draw(kPassZMap, render_, engine_));
    ASSERT_TRUE(object->Draw(kPassOverlay, render_, engine_));
    EXPECT_EQ(Count("Draw "), before);
    EXPECT_EQ(Log().back(), "meshes draw 3 palette 2");

    // A model without normals has no lines, and pass 0 draws the meshes only.
    poly->normals.clear();
    // The object works on this same model, so the cleared list takes effect at the next Update,
    // and the lines from before must go away.
    ASSERT_TRUE(object->Update(bones, world, identity_, 0, 0.1f, engine_));
    EXPECT_EQ(object->GetNormalLines().GetLineCount(), 0);
    const int linesBefore = Count("Draw ");
    ASSERT_TRUE(object->Draw(kPassOpaque, render_, engine_));
    EXPECT_EQ(Count("Draw "), linesBefore);
    EXPECT_EQ(Log().back(), "meshes draw 0 palette 2");
}

TEST_F(MotionObjectTest, BoneCountMismatchLeavesPaletteGizmosAndNormalLinesAlone)
{
    auto object = Ready(Model(2, {{{10, 1.0f}}, {{11, 1.0f}}, {{11, 1.0f}}}), true, true);
    const std::vector<SMatrix44> bones = {At(1, 0, 0), At(0, 2, 0)};
    ASSERT_TRUE(object->Update(bones, identity_, identity_, 0, 0.1f, engine_));
    // These are copies. A reference would follow a later change and the comparisons below would
    // always hold.
    const std::vector<SMatrix44> palette = object->GetPalette();
    const std::vector<SMatrix44> gizmos = object->GetBoneGizmoMatrices();
    const SMatrix44 gizmoTransform = object->GetBoneGizmos()[0]->WorldMatrix();
    const int fills = Count("UpdateBuffer");

    object->DrawState().castShadow = true;
    // Three matrices for two bones cannot be paired with the inverse bind matrices. Update still
    // succeeds but leaves alone what needs that pairing; the sphere needs only the places, and
    // those at x = 5, 6 and 7 have their centre at 6.
    const std::vector<SMatrix44> three = {At(5, 0, 0), At(6, 0, 0), At(7, 0, 0)};
    const SMatrix44 world = At(0, 0, 9);
    ASSERT_TRUE(object->Update(three, world, identity_, 0, 0.1f, engine_));
    EXPECT_EQ(object->GetPalette(), palette);
    EXPECT_EQ(object->GetBoneGizmoMatrices(), gizmos);
    EXPECT_EQ(object->GetBoneGizmos()[0]->WorldMatrix(), gizmoTransform);
    EXPECT_EQ(Count("UpdateBuffer"), fills) << "the normal lines are not rebuilt";
    EXPECT_EQ(object->GetDrawState().world, world) << "the world matrix still follows";
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().centre[0], 6.0f) << "the sphere still follows the bones";
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().centre[2], 9.0f);
}

TEST_F(MotionObjectTest, BuildAndDeviceObjectsFailCleanlyAndTryAgain)
{
    CMotionObject real;
    EXPECT_FALSE(real.Build(Model(2), true, true, nullptr, nullptr)) << "no resource manager, no mesh list";
    EXPECT_TRUE(real.GetAnimatedMeshes().empty());
    EXPECT_FALSE(real.CreateD3DObjects(engine_));

    answers_.create = false;
    auto object = Object();
    EXPECT_FALSE(object->Build(Model(2), true, true, nullptr, nullptr));
    // A Build that fails leaves no partly filled state behind, and the device step then refuses to
    // run.
    EXPECT_TRUE(object->GetPalette().empty());
    EXPECT_FALSE(object->CreateD3DObjects(engine_)) << "nothing built";

    // The same object is used again: a failed Build does not keep a later one from succeeding.
    answers_.create = true;
    answers_.buffers = false;
    ASSERT_TRUE(object->Build(Model(2), true, true, nullptr, nullptr));
    // The device step fails on its own here and what Build made is kept, so the retry below needs
    // no second Build.
    EXPECT_FALSE(object->CreateD3DObjects(engine_));
    EXPECT_FALSE(object->IsReady());
    std::vector<IDrawInstance*> list;
    object->AddToDrawList(list);
    EXPECT_TRUE(list.empty());

    answers_.buffers = true;
    // Being ready and being drawable are two checks. The device objects exist, so IsReady holds,
    // but AddToDrawList also asks the meshes and adds nothing until they agree.
    answers_.readyToDraw = false;
    ASSERT_TRUE(object->CreateD3DObjects(engine_)) << "a later call tries again";
    EXPECT_TRUE(object->IsReady());
    object->AddToDrawList(list);
    EXPECT_TRUE(list.empty()) << "textures or vertex buffer not in place";
    // The answer is asked for again at each call, so the object enters the list without being
    // created anew.
    answers_.readyToDraw = true;
    object->AddToDrawList(list);
    EXPECT_EQ(list, std::vector<IDrawInstance*>{object.get()});

    // Reset takes the object back to the unbuilt state. Drawing it afterwards succeeds and does
    // nothing, so a caller need not check first.
    object->Reset();
    EXPECT_FALSE(object->IsReady());
    EXPECT_TRUE(object->GetPalette().empty());
    EXPECT_TRUE(object->GetBoneGizmos().empty());
    EXPECT_EQ(Log().back(), "meshes release");
    list.clear();
    object->AddToDrawList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(object->Draw(kPassOpaque, render_, engine_));
}

TEST_F(MotionObjectTest, AnswersForItsMeshesAndKeepsOneDepth)
{
    answers_.translucent = true;
    answers_.batchKey = 0x1234;
    auto object = Ready(Model(1), false, false);
    EXPECT_TRUE(object->IsTranslucent());
    EXPECT_EQ(object->GetBatchKey(1), 0x1234u);

    // The view turns by 180 degrees about y and then moves 10 along z, so the object's z of 3
    // becomes -3 and then 7. The depth is the z of the object's origin in view space.
    const SMatrix44 view = SMatrix44::Multiply(SMatrix44::RotationY(180.0f), At(0, 0, 10));
    ASSERT_TRUE(object->Update({identity_}, At(1, 2, 3), view, 33.0f, 0.1f, engine_));
    EXPECT_NEAR(object->GetDepth(), SMatrix44::Multiply(At(1, 2, 3), view)(3, 2), 1e-5f);
    EXPECT_NEAR(object->GetDepth(), 7.0f, 1e-5f);
    // The fourth argument of Update reaches the meshes as the scroll value. The log holds it as
    // text, so the expected text is made with to_string as well.
    EXPECT_NE(std::find(Log().begin(), Log().end(), "meshes scroll " + std::to_string(33.0f)), Log().end());

    CShadowMapBuffer map;
    // The call goes through the interface because that is how an entry of the draw list is
    // reached.
    IDrawInstance& instance = *object;
    EXPECT_TRUE(instance.DrawShadow(map, engine_));
    EXPECT_EQ(Log().back(), "meshes shadow") << "the shadow map reaches the meshes";

    // With the failing answer in place, the translucent pass can only succeed if it does not call
    // the meshes.
    answers_.draw = false;
    EXPECT_FALSE(object->Draw(kPassOpaque, render_, engine_)) << "a failing mesh draw stops the pass";
    EXPECT_TRUE(object->Draw(kPassTranslucent, render_, engine_)) << "no mesh draws there";
}

// The renderer draws its list into a shadow map through the draw instances:
// the object hands that map's drawer and light matrices to its meshes.
TEST_F(MotionObjectTest, DrawsItsMeshesIntoTheShadowMapTheRendererDrawsIt)
{
    auto object = Ready(Model(1), false, false);
    lumboengine::CShadowMapBuffer shadowMap;
    // The search starts here, so only an entry written by the call below can satisfy it.
    const size_t before = Log().size();
    ASSERT_TRUE(object->DrawShadow(shadowMap, engine_));
    EXPECT_NE(std::find(Log().begin() + static_cast<std::ptrdiff_t>(before), Log().end(), "meshes shadow"),
              Log().end());
}

TEST(MotionObjectShadowSphere, AnswersAsATranslucentBallWithoutShadow)
{
    CMotionObjectShadowSphere sphere;
    EXPECT_TRUE(sphere.IsTranslucent());
    // This is the lowest finite float, so no finite depth sorts below it.
    EXPECT_EQ(sphere.GetDepth(), -3.4028235e38f);
    EXPECT_EQ(sphere.GetBatchKey(0), 0u);
    EXPECT_FALSE(sphere.CastsShadow());
    EXPECT_EQ(sphere.GetBoundingSphere().radius, 0.0f);
    // The second object is a temporary with storage of its own, so equal addresses show that the
    // sphere is shared and not a member of each object.
    EXPECT_EQ(&sphere.GetBoundingSphere(), &CMotionObjectShadowSphere().GetBoundingSphere())
        << "one empty sphere for the class";
    // The volume has its centre at (1, 2, 3) and radius 2. The radius becomes an even scale and
    // the centre a move after it, so the centre itself is not scaled.
    ASSERT_TRUE(sphere.SetVolume(CSphereVolume(1.0f, 2.0f, 3.0f, 2.0f)));
    EXPECT_EQ(sphere.GetSphere().GetWorldMatrix(),
              SMatrix44::Multiply(SMatrix44::Scaling(2.0f, 2.0f, 2.0f), At(1.0f, 2.0f, 3.0f)));
}

}  // namespace
}  // namespace lumboengine
