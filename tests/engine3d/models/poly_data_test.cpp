/*
 * Builds small models in memory, loads them through the fixture's Load and checks what comes out:
 * mesh order and splitting, winding, shared normals, texture coordinates, bone lists, merging and
 * ground height. A test usually fills an SModel with the support helpers, loads it with an
 * optional definition tree and merge switch, then inspects the loaded tables and lookups.
 * Triangles refer to the vertex and normal tables by index, so many expected numbers rest on
 * objects being laid out one after another there. Some tests reload definitions on a loaded model,
 * where the state left by the first load matters.
 */
#include "engine3d/models/poly_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/poly_test_support.h"

using namespace sjis::literals;

namespace {

using lumboengine::SPolyMesh;
using lumboengine::SPolyTriangle;
using modelpack::SModel;
using modelpack::SObject;
using polytest::Face;
using polytest::Material;
using polytest::PolyFixture;
using polytest::Strip;

class PolyData : public PolyFixture {};

std::vector<std::string> MeshNames(const lumboengine::CPolyData& poly)
{
    std::vector<std::string> names;
    for (const auto& mesh : poly.meshes) {
        names.push_back(mesh->name);
    }
    return names;
}

// The first corner's vertex of each triangle: which triangles a mesh holds, in order.
std::vector<int32_t> FirstVertices(const SPolyMesh& mesh)
{
    // Loading reverses the winding, so corner 0 is the file's last corner. Strip gives triangle i
    // the vertices 3i to 3i+2, so front faces in load order read 2, 5, 8 and so on.
    std::vector<int32_t> firsts;
    for (const SPolyTriangle& triangle : mesh.triangles) {
        firsts.push_back(triangle.corners[0].vertex);
    }
    return firsts;
}

// Strip takes a name, a material index and a triangle count. The ordering must be stable: only0
// moves ahead with material 0, while first2 and second2 share material 2 and keep their file
// order.
TEST_F(PolyData, ObjectsGoByMaterialIndexThenFileOrderAndCornersReverseTheFileWinding)
{
    SModel model;
    model.materials = {Material("m0"), Material("m1"), Material("m2")};
    model.objects = {Strip("first2", 2, 1), Strip("only0", 0, 1), Strip("second2", 2, 1)};
    // This one far vertex shows where only0's vertices landed in the table, and it also sets the
    // bounding radius: 100 file units become 2.54 after the 0.0254 scaling.
    model.objects[1].vertices[1].position = {100, 0, 0};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    EXPECT_EQ(MeshNames(*poly.Get()), (std::vector<std::string>{"only0", "first2", "second2"}));
    // The vertex table follows the same order: only0's vertices come first.
    EXPECT_FLOAT_EQ(poly->vertices[1].position[0], 100 * 0.0254f);
    const SPolyTriangle& triangle = poly->meshes[0]->triangles[0];
    EXPECT_EQ(triangle.corners[0].vertex, 2);
    EXPECT_EQ(triangle.corners[1].vertex, 1);
    EXPECT_EQ(triangle.corners[2].vertex, 0);
    EXPECT_EQ(poly->triangleCount, 3);
    EXPECT_FLOAT_EQ(poly->boundingRadius, 100 * 0.0254f);
}

TEST_F(PolyData, SubMaterialKeysSplitOnlyMultiMaterialObjects)
{
    SModel model;
    modelpack::SMaterial multi = Material("multi");
    multi.flag = 1;
    multi.children = {Material("s0"), Material("s1"), Material("s2")};
    model.materials = {multi, Material("plain")};
    SObject parts = Strip("parts", 0, 4);
    SObject whole = Strip("whole", 1, 3);
    // Among the four faces of parts, keys 0 and 1 occur once and key 2 twice, so its meshes come
    // out in ascending key order with 1, 1 and 2 triangles. whole takes the first three keys but
    // has a material without children, so it must stay one mesh of 3.
    const uint32_t keys[] = {2, 0, 2, 1};
    for (size_t i = 0; i < parts.faces.size(); ++i) {
        parts.faces[i].subMaterial = keys[i];
        if (i < whole.faces.size()) {
            whole.faces[i].subMaterial = keys[i];
        }
    }
    model.objects = {parts, whole};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    ASSERT_EQ(poly->meshes.size(), 4u);
    const int32_t subs[] = {0, 1, 2, 0};
    const size_t counts[] = {1, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(poly->meshes[i]->subMaterial, subs[i]) << i;
        EXPECT_EQ(poly->meshes[i]->triangles.size(), counts[i]) << i;
    }
    EXPECT_EQ(poly->meshes[3]->material, 1);

    // A key outside the sub-materials resolves to 0 and finds the first one.
    EXPECT_EQ(poly->ResolveSubMaterial(0, 5), 0);
    EXPECT_EQ(poly->FindMaterial(0, 5), poly->materials.at(0)->subMaterials[0].get());
    // Material 1 has no children, so the key passes through unchanged and the lookup gives the
    // material itself. An unknown material index gives null.
    EXPECT_EQ(poly->ResolveSubMaterial(1, 5), 5);
    EXPECT_EQ(poly->FindMaterial(1, 5), poly->materials.at(1).get());
    EXPECT_EQ(poly->FindMaterial(7, 0), nullptr);
}

// The 257 triangles each hang on a bone of their own, one more than a mesh may list, so at least
// two meshes must result. Where the split falls is left open.
TEST_F(PolyData, MoreThanTheBoneLimitSplitsAGroupKeepingEveryTriangleOnce)
{
    SModel model;
    model.materials = {Material("m")};
    SObject object = Strip("skin", 0, 257);
    for (size_t v = 0; v < object.vertices.size(); ++v) {
        // Vertices 3b to 3b+2 form triangle b, so dividing by 3 puts its three corners on one
        // bone; the last vertex, 770, gets bone 256.
        object.vertices[v].weights = {{static_cast<int32_t>(v / 3), 1.0f}};
    }
    model.objects = {object};
    for (int32_t b = 0; b < 257; ++b) {
        model.bones.push_back({"b" + std::to_string(b), b, -1, {}, {0, 0, 0, 1}});
    }
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    ASSERT_GE(poly->meshes.size(), 2u);
    std::multiset<int32_t> seen;
    for (const auto& mesh : poly->meshes) {
        EXPECT_LE(mesh->bones.size(), 256u);
        // The stored list must equal one gathered afresh, so a split may not leave behind bones
        // that the mesh's own triangles no longer use.
        EXPECT_EQ(mesh->bones, mesh->CollectBones(poly->vertices));
        for (int32_t first : FirstVertices(*mesh)) {
            seen.insert(first);
        }
    }
    // The multiset keeps repeats and the set drops them. Only both sizes together prove the point:
    // 257 entries could hide one lost and one doubled triangle, and 257 distinct values could hide
    // an extra copy.
    ASSERT_EQ(seen.size(), 257u);
    EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()).size(), 257u);
}

// Weights name bones by id, while loaded vertices and meshes hold positions in the bone table. Id
// 5 becomes position 0; id 77 matches no bone, so the vertex keeps -1 and the mesh's list leaves
// it out.
TEST_F(PolyData, AWeightOfNoKnownBoneEntersNoBoneList)
{
    SModel model;
    model.materials = {Material("m")};
    SObject object = Strip("skin", 0, 1);
    object.vertices[0].weights = {{5, 1.0f}};
    object.vertices[1].weights = {{77, 1.0f}};
    object.vertices[2].weights = {{5, 0.5f}, {77, 0.5f}};
    model.objects = {object};
    model.bones = {{"root", 5, -1, {}, {0, 0, 0, 1}}};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->vertices[1].bones, std::vector<int32_t>{-1});
    EXPECT_EQ(poly->meshes[0]->bones, std::vector<int32_t>{0});
}

// An object's two faces have six corners but need only four entries, because vertices 1 and 2 are
// used twice with the same normal. The second object is a renamed copy, so a total below 8 would
// reveal sharing across objects.
TEST_F(PolyData, EqualNormalsShareAnEntryOnlyWithinOneObjectAndKey)
{
    SModel model;
    model.materials = {Material("m")};
    SObject first;
    first.name = "a";
    first.vertices = {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{0, 1, 0}, {}}, {{1, 1, 0}, {}}};
    first.faces = {Face(0, 1, 2), Face(2, 1, 3)};
    SObject second = first;
    second.name = "b";
    model.objects = {first, second};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    // Object a: four vertices with one normal each; object b the same again.
    EXPECT_EQ(poly->normals.size(), 8u);
    // With the winding reversed, the faces read 2, 1, 0 and 3, 1, 2. Vertex 2 is therefore corner
    // 0 of one and corner 2 of the other, and vertex 1 is corner 1 in both.
    const auto& a = poly->meshes[0]->triangles;
    // Vertices 1 and 2 are shared by both faces of a and keep one entry each.
    EXPECT_EQ(a[0].corners[0].normal, a[1].corners[2].normal);
    EXPECT_EQ(a[0].corners[1].normal, a[1].corners[1].normal);
    const auto& b = poly->meshes[1]->triangles;
    EXPECT_NE(a[0].corners[0].normal, b[0].corners[0].normal);
    for (const auto& normal : poly->normals) {
        EXPECT_EQ(normal.direction[2], 1.0f);
    }
}

TEST_F(PolyData, ANaNNormalEqualsNothingSoEachUseTakesAnEntry)
{
    SModel model;
    model.materials = {Material("m")};
    SObject object;
    object.name = "a";
    object.vertices = {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{0, 1, 0}, {}}};
    object.faces = {Face(0, 1, 2), Face(0, 1, 2)};
    for (auto& face : object.faces) {
        // A face's normals lie flat in one array, three numbers per corner: index 0 belongs to the
        // file's first corner and index 3 to its second.
        face.normal[0] = std::nanf("");
    }
    // Zeros of both signs are one direction.
    object.faces[1].normal[3] = -0.0f;
    object.faces[0].normal[3] = 0.0f;
    model.objects = {object};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    const auto& triangles = poly->meshes[0]->triangles;
    // Corner 2 is the file's first corner, the one with the NaN.
    EXPECT_NE(triangles[0].corners[2].normal, triangles[1].corners[2].normal);
    EXPECT_EQ(triangles[0].corners[1].normal, triangles[1].corners[1].normal);
    EXPECT_EQ(triangles[0].corners[0].normal, triangles[1].corners[0].normal);
    // The NaN at vertex 0 takes two entries. Vertices 1 and 2 take one each, since -0.0 equals 0.0
    // by value, though not byte for byte: 2 + 1 + 1 = 4.
    EXPECT_EQ(poly->normals.size(), 4u);
}

// The word (both) in the object's name asks for two sides. Ten triangles become twenty, fronts
// first and then backs in the same order, so the back of triangle i sits at i + 10.
TEST_F(PolyData, TwoSidedMeshGetsReversedBackFacesWithNegatedNormals)
{
    SModel model;
    model.materials = {Material("m")};
    model.objects = {Strip("rock(both)", 0, 10)};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    const SPolyMesh& mesh = *poly->meshes[0];
    ASSERT_EQ(mesh.triangles.size(), 20u);
    EXPECT_EQ(poly->triangleCount, 20);
    for (size_t i = 0; i < 10; ++i) {
        const SPolyTriangle& front = mesh.triangles[i];
        const SPolyTriangle& back = mesh.triangles[i + 10];
        // A back face keeps corner 0 and swaps the other two, which turns the winding round: front
        // 2, 1, 0 has back 2, 0, 1.
        const int order[] = {0, 2, 1};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(back.corners[k].vertex, front.corners[order[k]].vertex);
            const auto& normal = poly->normals[static_cast<size_t>(back.corners[k].normal)];
            EXPECT_EQ(normal.direction[2], -1.0f);
            EXPECT_EQ(normal.vertex, back.corners[k].vertex);
        }
    }
}

// The face points at entries 7, 8 and 9 of a list that is empty, so those indices must not be
// used. The result is what (0, 0) gives once v is raised by one.
TEST_F(PolyData, AnEmptyUVListGivesEveryCornerZeroAndOne)
{
    SModel model;
    model.version = 3;
    model.materials = {Material("m")};
    SObject object = Strip("bare", 0, 1);
    object.faces[0].uv1 = {7, 8, 9};
    model.objects = {object};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    for (const auto& corner : poly->meshes[0]->triangles[0].corners) {
        EXPECT_EQ(corner.u1, 0.0f);
        EXPECT_EQ(corner.v1, 1.0f);
        EXPECT_EQ(corner.u2, 0.0f);
        EXPECT_EQ(corner.v2, 1.0f);
        EXPECT_EQ(corner.u3, 0.0f);
        EXPECT_EQ(corner.v3, 1.0f);
    }
}

// Loading keeps u and adds 1 to v: (0.75, -0.25) becomes (0.75, 0.75), and (0.25, 0.5) becomes
// (0.25, 1.5).
TEST_F(PolyData, UVsAreShiftedByOneAndAMissingSetRepeatsEntryZero)
{
    SModel model;
    model.materials = {Material("m")};
    SObject object = Strip("uv", 0, 1);
    object.uv1 = {{0.25f, 0.5f}, {0.75f, -0.25f}};
    object.faces[0].uv1 = {1, 0, 0};
    object.colours = {0xFF102030u, 0x80405060u};
    object.faces[0].colour = {1, 0, 0};
    model.objects = {object};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    const auto& corners = poly->meshes[0]->triangles[0].corners;
    // Corner 2 is the file's first corner.
    EXPECT_EQ(corners[2].u1, 0.75f);
    EXPECT_EQ(corners[2].v1, 0.75f);
    EXPECT_EQ(corners[2].colour, 0x80405060u);
    EXPECT_EQ(corners[0].u1, 0.25f);
    EXPECT_EQ(corners[0].v1, 1.5f);
    EXPECT_EQ(corners[0].u2, 0.25f);
    EXPECT_EQ(corners[0].v2, 1.5f);
    EXPECT_EQ(poly->meshes[0]->secondUV, 0);
}

TEST_F(PolyData, AdditionalDataSetsOffsetScaleRadiusAndTheMotionTable)
{
    SModel model;
    model.materials = {Material("m")};
    model.objects = {Strip("a", 0, 1)};
    const auto plain = Load(model);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale, 1.0f);
    EXPECT_EQ(plain->shadowBoneRadius, 0.1f);
    EXPECT_EQ(plain->offset[0], 0.0f);
    EXPECT_TRUE(plain->motions.empty());
    EXPECT_EQ(plain->FindMotionEntry("walk"), nullptr);

    // One star starts an entry and two stars its fields. walk has no loop range and so loops over
    // its full 10 to 40, run brings its own, and idle is a plain value instead of a subtree.
    IEXTreeReader* tree = definitions.Tree(
        "オフセット位置 = [1.5, 2, -3]\nスケール = 2.5\n影ボーン半径 = 0.5\n"_sj
        "モーション\n"_sj
        "* walk\n** モーション名 = \"walk01\"\n** フレーム = [10, 40]\n"_sj
        "* run\n** モーション名 = \"run01\"\n** フレーム = [0, 20]\n** ループフレーム = [5, 15]\n"_sj
        "* idle = 3\n"_sj);
    const auto poly = Load(model, tree);
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->offset[0], 1.5f);
    EXPECT_EQ(poly->offset[1], 2.0f);
    EXPECT_EQ(poly->offset[2], -3.0f);
    EXPECT_EQ(poly->scale, 2.5f);
    EXPECT_EQ(poly->shadowBoneRadius, 0.5f);

    // This pointer leads into poly->motions, and adding to that list may move its entries. The
    // checks on walk and run therefore finish before the push_back further down, and idle is
    // looked up after it.
    const auto* walk = poly->FindMotionEntry("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->motionName, "walk01");
    EXPECT_EQ(walk->firstFrame, 10.0f);
    EXPECT_EQ(walk->lastFrame, 40.0f);
    EXPECT_EQ(walk->loopFirstFrame, 10.0f);
    EXPECT_EQ(walk->loopLastFrame, 40.0f);
    const auto* run = poly->FindMotionEntryByMotionName("run01");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->key, "run");
    EXPECT_EQ(run->loopFirstFrame, 5.0f);
    EXPECT_EQ(run->loopLastFrame, 15.0f);
    // Prefixes match nothing either way.
    EXPECT_EQ(poly->FindMotionEntry("wal"), nullptr);
    EXPECT_EQ(poly->FindMotionEntry("walk2"), nullptr);
    EXPECT_EQ(poly->FindMotionEntryByMotionName("walk0"), nullptr);
    // Of two entries with one key the first counts.
    poly->motions.push_back({"run", "other", 1, 2, 3, 4});
    EXPECT_EQ(poly->FindMotionEntry("run")->motionName, "run01");
    EXPECT_EQ(poly->FindMotionEntryByMotionName("other"), &poly->motions.back());
    // An entry that is not a tree still gives its key, with nothing else.
    const auto* idle = poly->FindMotionEntry("idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->motionName, "");
    EXPECT_EQ(idle->lastFrame, 0.0f);
    EXPECT_EQ(idle->loopLastFrame, 0.0f);
}

// The answer is a position in the bone table, not a bone id. Rules apply from strongest to
// weakest: (Root) in a name, the only bone without a parent, Root in the name of one among several
// such bones, then the first of them.
TEST_F(PolyData, FindRootBoneByNameWordsAndParents)
{
    struct SCase {
        const char* what;
        std::vector<modelpack::SBone> bones;
        int32_t root;
    };
    const SCase cases[] = {
        {"no bones", {}, 0},
        {"(Root) wins over a parentless bone",
         {{"hips", 1, -1, {}, {0, 0, 0, 1}}, {"child(Root)", 2, 1, {}, {0, 0, 0, 1}}},
         1},
        {"the only parentless bone", {{"a", 1, 2, {}, {0, 0, 0, 1}}, {"b", 2, -1, {}, {0, 0, 0, 1}}}, 1},
        {"Root among several parentless",
         {{"a", 1, -1, {}, {0, 0, 0, 1}}, {"MyRoot", 2, -1, {}, {0, 0, 0, 1}}},
         1},
        {"first parentless otherwise", {{"a", 1, -1, {}, {0, 0, 0, 1}}, {"b", 2, -1, {}, {0, 0, 0, 1}}}, 0},
    };
    for (const SCase& c : cases) {
        SModel model;
        model.materials = {Material("m")};
        SObject object = Strip("a", 0, 1);
        // A model with bones does not load while a vertex has no weight, so the vertices are tied
        // to the first bone. Without bones no weights are needed.
        if (!c.bones.empty()) {
            for (auto& vertex : object.vertices) {
                vertex.weights = {{c.bones[0].id, 1.0f}};
            }
        }
        model.objects = {object};
        model.bones = c.bones;
        const auto poly = Load(model);
        ASSERT_TRUE(poly) << c.what;
        EXPECT_EQ(poly->FindRootBone(), c.root) << c.what;
    }
}

// The same weightless vertices fail while the model has a bone and pass once the bones are
// cleared, so the check depends on bones being present.
TEST_F(PolyData, ABoneModelWithAnUnweightedVertexReportsTheObject)
{
    SModel model;
    model.materials = {Material("m")};
    model.objects = {Strip("arm", 0, 1)};
    model.bones = {{"root", 1, -1, {}, {0, 0, 0, 1}}};
    EXPECT_FALSE(Load(model));
    ASSERT_EQ(notices.Texts().size(), 1u);
    EXPECT_NE(notices.Texts()[0].find("[arm]"), std::string::npos);
    model.bones.clear();
    EXPECT_TRUE(Load(model));
}

// A joined mesh holds each part's fronts followed by that part's backs. Cutting the list in half
// to drop the backs would keep A, A' and one triangle of B, so the removal has to work part by
// part.
TEST_F(PolyData, MergingJoinsEqualMeshesAndReloadRemovesEachPartsOwnBackFaces)
{
    SModel model;
    model.materials = {Material("m")};
    SObject a = Strip("a(both)", 0, 2);
    SObject b = Strip("b(both)", 0, 3);
    for (auto& vertex : b.vertices) {
        vertex.position[1] += 10;
    }
    model.objects = {a, b};
    const auto poly = Load(model, nullptr, true);
    ASSERT_TRUE(poly);
    ASSERT_EQ(poly->meshes.size(), 1u);
    const SPolyMesh& mesh = *poly->meshes[0];
    EXPECT_EQ(mesh.mergeCount, 1);
    // [A, A', B, B']: A's vertices are 0-5, B's 6-14.
    const std::vector<int32_t> loaded = FirstVertices(mesh);
    // The parts give 2 + 2 + 3 + 3 triangles. A back keeps its front's corner 0, so the first
    // vertices read 2, 5, 2, 5, 8, 11, 14, 8, 11, 14, and B's fronts sit at positions 4 to 6.
    ASSERT_EQ(loaded.size(), 10u);
    const std::vector<int32_t> fronts = {2, 5, 8, 11, 14};
    EXPECT_EQ(std::vector<int32_t>(loaded.begin(), loaded.begin() + 2),
              std::vector<int32_t>(fronts.begin(), fronts.begin() + 2));
    EXPECT_EQ(std::vector<int32_t>(loaded.begin() + 4, loaded.begin() + 7),
              std::vector<int32_t>(fronts.begin() + 2, fronts.end()));

    // Reloading twice must give the same mesh each time and lose no front face.
    for (int round = 0; round < 2; ++round) {
        // After the first reload the five fronts stand together ahead of the backs. The second
        // round thus starts from a different layout than the first and must still end with the
        // same one.
        poly->ReloadAdditionalData(nullptr);
        const std::vector<int32_t> again = FirstVertices(*poly->meshes[0]);
        ASSERT_EQ(again.size(), 10u) << round;
        EXPECT_EQ(std::vector<int32_t>(again.begin(), again.begin() + 5), fronts) << round;
        EXPECT_EQ(poly->triangleCount, 10) << round;
    }
    poly->meshes[0]->ResetFlags(nullptr);
    EXPECT_EQ(FirstVertices(*poly->meshes[0]), fronts);
}

TEST_F(PolyData, MergeNeedsBothAllowedAndAtMostTheBoneLimitTogether)
{
    SModel model;
    model.materials = {Material("m")};
    model.objects = {Strip("left", 0, 2), Strip("right", 0, 1)};
    const auto merged = Load(model, nullptr, true);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->meshes.size(), 1u);
    EXPECT_EQ(FirstVertices(*merged->meshes[0]), (std::vector<int32_t>{2, 5, 8}));

    IEXTreeReader* tree = definitions.Tree("メッシュ追加データ\n* right\n** メッシュ統合許可 = 0\n"_sj);
    const auto apart = Load(model, tree, true);
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->meshes.size(), 2u);
    EXPECT_EQ(apart->meshes[0]->mergeCount, 0);

    // A mesh's entry is found by the mesh's own name: as a path, ri"ght would be right.
    SModel quoted = model;
    // The entry for the exact name forbids merging and the one for right allows it, so ending with
    // two meshes shows which entry was read.
    quoted.objects[1] = Strip("ri\"ght", 0, 1);
    const auto quotedApart = Load(
        quoted,
        definitions.Tree(
            "メッシュ追加データ\n* \"ri\\\"ght\"\n** メッシュ統合許可 = 0\n* right\n** メッシュ統合許可 = 1\n"_sj),
        true);
    ASSERT_TRUE(quotedApart);
    EXPECT_EQ(quotedApart->meshes.size(), 2u);

    // left lists bones 0 to 199 and right 57 to 256. Shared bones count once, so together they
    // need 257, one over the limit.
    SPolyMesh left("x", 0, 0, false, false, false);
    SPolyMesh right = left;
    for (int32_t b = 0; b < 200; ++b) {
        left.bones.push_back(b);
        right.bones.push_back(b + 57);
    }
    EXPECT_FALSE(left.CanMerge(right, 256));
    // Replacing 256 by 0, which left already lists, brings the union to exactly 256, and the limit
    // itself is allowed. Sorting restores the ascending order that the write of 0 at the end
    // broke.
    right.bones.back() = 0;
    std::sort(right.bones.begin(), right.bones.end());
    EXPECT_TRUE(left.CanMerge(right, 256));
    // NaN differs from itself, so two meshes whose shadow values are both NaN do not count as
    // equal and stay apart.
    right.shadowValue = std::nanf("");
    left.shadowValue = std::nanf("");
    EXPECT_FALSE(left.CanMerge(right, 256));
}

// A flat upward triangle at height h over x and z from 0 to 10 (file units).
SObject Flat(const std::string& name, float h)
{
    SObject object;
    object.name = name;
    // Taken in the order 0, 1, 2, the edges from the first vertex are (0, 0, 10) and (10, 0, 0),
    // whose cross product (0, 100, 0) points up.
    object.vertices = {{{0, h, 0}, {}}, {{0, h, 10}, {}}, {{10, h, 0}, {}}};
    // The model's triangle runs against the file's winding: corners 0, 1, 2 face up.
    object.faces = {Face(2, 1, 0)};
    return object;
}

TEST_F(PolyData, HeightMeshesGiveTheModelItsGround)
{
    SModel model;
    model.materials = {Material("m")};
    model.objects = {Flat("floor", 4), Flat("roof", 40), Strip("wall", 0, 1)};
    const auto none = Load(model);
    ASSERT_TRUE(none);
    float height = 0.0f;
    EXPECT_FALSE(none->heightMap.GetHeight(0.02f, 0.02f, height));
    EXPECT_TRUE(none->heightMap.Triangles().empty());

    const auto poly = Load(
        model, definitions.Tree(
                   "メッシュ追加データ\n* floor\n** 高さ当たり判定 = 1\n* wall\n** 高さ当たり判定 = 1\n"_sj));
    ASSERT_TRUE(poly);
    // The floor in the model's own coordinates; the upright wall is no ground, the roof no height mesh.
    ASSERT_EQ(poly->heightMap.Triangles().size(), 1u);
    // After scaling, the floor's legs are 0.254 long, so a point lies over it while x + z is at
    // most 0.254: 0.02 + 0.02 is inside, 0.3 + 0.3 is not.
    ASSERT_TRUE(poly->heightMap.GetHeight(0.02f, 0.02f, height));
    EXPECT_FLOAT_EQ(height, 4 * 0.0254f);
    EXPECT_FALSE(poly->heightMap.GetHeight(0.3f, 0.3f, height)) << "beyond the triangle's diagonal";
    math3d::SVector3 hit;
    ASSERT_TRUE(
        poly->heightMap.PickRay({0.05f, 1, 0.05f}, {0.05f, -1, 0.05f}, math3d::SMatrix44::Identity(), hit));
    EXPECT_FLOAT_EQ(hit.y, 4 * 0.0254f);

    // A reloaded definition that names another height mesh moves the ground there.
    poly->ReloadAdditionalData(definitions.Tree("メッシュ追加データ\n* roof\n** 高さ当たり判定 = 1\n"_sj));
    ASSERT_TRUE(poly->heightMap.GetHeight(0.02f, 0.02f, height));
    EXPECT_FLOAT_EQ(height, 40 * 0.0254f);
    // Reloading without definitions must also take the ground away, not keep the one from the
    // previous reload.
    poly->ReloadAdditionalData(nullptr);
    EXPECT_FALSE(poly->heightMap.GetHeight(0.02f, 0.02f, height));
}

TEST_F(PolyData, ModelInfoListsTablesAndMeshes)
{
    SModel model;
    model.materials = {Material("m")};
    SObject object = Strip("rock(alpha)", 0, 2);
    // The -0.5 becomes 0.5 when v is raised by one, so both coordinates lie between 0 and 1 and
    // the listing below shows UVWrap(0).
    object.uv1 = {{0.5f, -0.5f}};
    model.objects = {object};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    const std::string expected =
        "頂点数 = 6\n法線数 = 6\nボーン数 = 0\n\nオブジェクト数 = 1\n"_sj
        "[  0] \"rock(alpha)\" 統合(0)\n    Mat( 0,  0), Alpha(1), Sprite(0), UVWrap(0), 使用ボーン数 =   0, ポリゴン数 =    2\n"_sj;
    EXPECT_EQ(poly->GetModelInfo(), expected);
    EXPECT_EQ(poly->GetTextureInfo(), "m\n\n\n\n\n\n\n\n\n\n\n\n\n");
}

TEST_F(PolyData, TransformedPositionsAndFbxIndices)
{
    SModel model;
    model.materials = {Material("m")};
    model.objects = {Strip("a", 0, 1)};
    const auto poly = Load(model);
    ASSERT_TRUE(poly);
    math3d::SMatrix44 m = math3d::SMatrix44::Translation(1, 2, 3);
    // With 2 in this place the result must be divided by w. Vertex 1 at (0.0254, 0, 0) moves to
    // (1.0254, 2, 3); halving it and negating z gives (0.5127, 1, -1.5).
    m(3, 3) = 2.0f;
    const auto positions = poly->GetTransformedPositions(m);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_FLOAT_EQ(positions[1].x, (0.0254f + 1) / 2);
    EXPECT_FLOAT_EQ(positions[1].y, 1.0f);
    EXPECT_FLOAT_EQ(positions[1].z, -1.5f);
    // The corners 2, 1, 0 are written as 2, 0, 1, which turns the winding to suit the negated z.
    // FBX marks the last index of a polygon by its bitwise complement, here ~1 = -2.
    EXPECT_EQ(poly->GetFbxPolygonIndices(), (std::vector<int32_t>{2, 0, ~1}));
    math3d::SVector3 low, high;
    ASSERT_TRUE(poly->GetBoundingBox(low, high));
    EXPECT_FLOAT_EQ(high.x, 0.0254f);
    EXPECT_FLOAT_EQ(high.y, 0.0254f);
    EXPECT_EQ(low.z, 0.0f);
}

}  // namespace
