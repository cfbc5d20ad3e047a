// Constant mesh lists and their mesh entries: entries per mesh with triangles,
// material lookups, the shared vertex table and index width, bone palettes
// and the 88-byte vertices the buffer receives.
#include "engine3d/models/const_mesh_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/models/mesh_test_support.h"
#include "graphics/draw_param.h"
#include "modelpack/model_writer.h"

using namespace sjis::literals;

namespace {

using lumboengine::CConstMesh;
using lumboengine::CMatrixIndexList;
using lumboengine::CMatrixList;
using lumboengine::CRenderTree;
using meshtest::DistinctTriangles;
using meshtest::MakeMesh;

// Adds nothing to the shared fixture, which supplies the poly data and material builders, the
// collected notices and the log of device calls.
class ConstMeshList : public meshtest::MeshFixture {};

// Entry numbers and poly mesh numbers part ways once a mesh is skipped: entry 1 stands for poly
// mesh 2, so GetPolyMesh is the way back to the source. The first index counts the indices of the
// entries before it, here 2 * 3 = 6. The poly data has 12 vertices but the list counts 9, since
// only vertices that a corner uses get a place in the table.
TEST_F(ConstMeshList, MeshesWithoutTrianglesGetNoEntryAndFirstIndicesRunOn)
{
    auto poly = NewPoly(12);
    poly->materials[0] = MakeMaterial("m");
    poly->meshes.push_back(MakeMesh("a", 0, DistinctTriangles(2)));
    poly->meshes.push_back(MakeMesh("empty", 0, {}));
    poly->meshes.push_back(MakeMesh("c", 0, DistinctTriangles(1, 6)));
    const auto list = Build(*poly.Get(), false);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetMeshCount(), 2u);
    EXPECT_EQ(list->GetMesh(0)->GetName(), "a");
    EXPECT_EQ(list->GetMesh(0)->GetFirstIndex(), 0);
    EXPECT_EQ(list->GetMesh(1)->GetName(), "c");
    EXPECT_EQ(list->GetMesh(1)->GetPolyMesh(), poly->meshes[2].get());
    EXPECT_EQ(list->GetMesh(1)->GetFirstIndex(), 6);
    EXPECT_EQ(list->GetMesh(2), nullptr);
    EXPECT_EQ(list->CountIndices(), 9);
    EXPECT_EQ(list->GetVertexCount(), 9u);
    EXPECT_EQ(list->GetMesh(1)->GetLowestVertex(), 6);
    EXPECT_EQ(list->GetMesh(1)->GetVertexSpan(), 3);
}

// Four shapes of material are set up: one without children, one with three, one with a single
// child and one whose first child is null. The table below then asks for each by material and
// sub-material index.
TEST_F(ConstMeshList, MaterialLookupsPickSubMaterialsAndTheSecondNode)
{
    auto poly = NewPoly(3);
    poly->materials[0] = MakeMaterial("plain");
    auto multi = MakeMaterial("multi", 1);
    for (const char* name : {"a", "b", "c"}) {
        multi->subMaterials.push_back(MakeMaterial(name));
    }
    poly->materials[1] = std::move(multi);
    auto single = MakeMaterial("single", 1);
    single->subMaterials.push_back(MakeMaterial("only"));
    poly->materials[2] = std::move(single);
    auto holed = MakeMaterial("holed", 1);
    holed->subMaterials.push_back(nullptr);
    holed->subMaterials.push_back(MakeMaterial("second"));
    poly->materials[3] = std::move(holed);
    const auto list = Build(*poly.Get(), false);
    ASSERT_TRUE(list);

    // When two materials are wanted the sub-material index plays no part: asking for 2 still gives
    // children 0 and 1. A single child is enough for success and leaves second null, but a
    // material with no children fails, although the same material is found when one node is
    // wanted.
    const struct {
        const char* what;
        int32_t material;
        int32_t subMaterial;
        bool twoMaterials;
        bool found;
        const char* main;
        const char* second;
    } cases[] = {
        {"a plain material is its own node", 0, 0, false, true, "plain", ""},
        {"the sub-material asked for", 1, 1, false, true, "b", ""},
        {"a sub-material out of range takes child 0", 1, 3, false, true, "a", ""},
        {"a negative sub-material takes child 0", 1, -1, false, true, "a", ""},
        {"an empty child 0 keeps the top node", 3, 0, false, true, "holed", ""},
        {"a child after an empty one", 3, 1, false, true, "second", ""},
        {"two materials: the first two children", 1, 2, true, true, "a", "b"},
        {"two materials over a single child", 2, 0, true, true, "only", ""},
        {"two materials over a plain material", 0, 0, true, false, "", ""},
        {"no such material", 9, 0, false, false, "", ""},
        {"no such material, two materials", 9, 0, true, false, "", ""},
    };
    for (const auto& c : cases) {
        // Both start as null, so the empty names expected for a failed lookup also show that it
        // hands back no node.
        const CRenderTree* main = nullptr;
        const CRenderTree* second = nullptr;
        EXPECT_EQ(list->FindMaterial(c.material, c.subMaterial, c.twoMaterials, main, second), c.found)
            << c.what;
        EXPECT_EQ(main != nullptr ? main->GetName() : "", c.main) << c.what;
        EXPECT_EQ(second != nullptr ? second->GetName() : "", c.second) << c.what;
    }
}

// Build looks up a material for each mesh and gives up when that fails. The second case has a
// valid index, but the third UV set makes the mesh ask for two materials, which a material without
// children can't supply.
TEST_F(ConstMeshList, AMissingMaterialStopsTheBuildWithTheMeshName)
{
    const struct {
        const char* what;
        int32_t material;
        bool thirdUV;
    } cases[] = {
        {"no material of that index", 4, false},
        {"a two-material mesh on a plain material", 0, true},
    };
    for (const auto& c : cases) {
        auto poly = NewPoly(3);
        poly->materials[0] = MakeMaterial("plain");
        poly->meshes.push_back(MakeMesh("face", c.material, DistinctTriangles(1), 0, c.thirdUV));
        // The notices pile up over the cases, so each case compares with the count before its own
        // build and expects exactly one more.
        const size_t before = notices_.Texts().size();
        EXPECT_FALSE(Build(*poly.Get(), false)) << c.what;
        const auto texts = notices_.Texts();
        ASSERT_EQ(texts.size(), before + 1) << c.what;
        // The message says that the mesh named face has no material.
        EXPECT_EQ(texts.back(), "メッシュ【 face 】にマテリアルが存在しません"_sj) << c.what;
    }
}

// A null material fails the build even though no mesh uses it yet; a null mesh fails it after the
// material has been put right. Neither has a mesh name to report, and the notice list stays empty.
TEST_F(ConstMeshList, NullMeshesAndMaterialsFailWithoutAMessage)
{
    auto poly = NewPoly(3);
    poly->materials[0] = nullptr;
    EXPECT_FALSE(Build(*poly.Get(), false));
    poly->materials[0] = MakeMaterial("m");
    poly->meshes.push_back(nullptr);
    EXPECT_FALSE(Build(*poly.Get(), false));
    EXPECT_TRUE(notices_.Texts().empty());
}

// With nothing to upload, both create calls return true without making a buffer. Their result
// alone therefore doesn't mean that the list can be drawn: IsVertexBufferReady and BindBuffers
// still answer false.
TEST_F(ConstMeshList, EmptyPolyDataBuildsAndMakesNoBuffers)
{
    auto poly = NewPoly(0);
    const auto list = Build(*poly.Get(), true);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetMeshCount(), 0u);
    EXPECT_EQ(list->CountIndices(), 0);
    // The log may already hold buffers made before this point, so only the change in the count
    // matters.
    const size_t before = Lines("CreateBuffer").size();
    EXPECT_TRUE(list->CreateVertexBuffer(*poly.Get(), false, true, engine_));
    EXPECT_TRUE(list->CreateIndexBuffer(engine_));
    EXPECT_EQ(Lines("CreateBuffer").size(), before);
    EXPECT_FALSE(list->IsVertexBufferReady());
    EXPECT_FALSE(list->BindBuffers());
}

// Pins the switch between index widths on both sides of the limit: 65535 vertices still use 16-bit
// indices, 65536 don't. The choice depends on the number of shared vertices, not on the number of
// indices, which is 65535 in the first case and 65538 in the second.
TEST_F(ConstMeshList, IndicesWidenPast65535Vertices)
{
    for (const size_t vertices : {size_t{65535}, size_t{65536}}) {
        auto poly = NewPoly(vertices + 2);
        poly->materials[0] = MakeMaterial("m");
        // 65535 / 3 = 21845 triangles with corners of their own give exactly 65535 vertices,
        // numbered 0 to 65534.
        auto triangles = DistinctTriangles(65535 / 3);
        if (vertices == 65536) {
            // One new corner and two that are there already.
            triangles.push_back({65535, 0, 1});
        }
        poly->meshes.push_back(MakeMesh("big", 0, triangles));
        const auto list = Build(*poly.Get(), false);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetVertexCount(), vertices);
        ASSERT_TRUE(list->CreateVertexBuffer(*poly.Get(), false, false, engine_));
        ASSERT_TRUE(list->CreateIndexBuffer(engine_));
        IIndexBuffer* indices = list->GetBuffers().indices.Get();
        ASSERT_NE(indices, nullptr);
        EXPECT_EQ(indices->Is16Bit(), vertices == 65535) << vertices;
        EXPECT_EQ(indices->GetIndexCount(), static_cast<int>(3 * triangles.size()));
        EXPECT_TRUE(list->IsVertexBufferReady());
        EXPECT_EQ(list->GetBuffers().vertices->GetVertexCount(), static_cast<int>(vertices));
        const CConstMesh& entry = *list->GetMesh(0);
        EXPECT_EQ(entry.GetLowestVertex(), 0);
        EXPECT_EQ(entry.GetVertexSpan(), static_cast<int>(vertices));
        // The new corner gets the next free number, 65535, while the other two find the vertices
        // they made in the first triangle. The span is then 65535 - 0 + 1 = 65536.
        if (vertices == 65536) {
            const auto& last = entry.GetTriangles().back();
            EXPECT_EQ(last.vertexIndex[0], 65535);
            EXPECT_EQ(last.vertexIndex[1], 0);
            EXPECT_EQ(last.vertexIndex[2], 1);
        }
    }
}

// The vertex table belongs to the whole list, and a corner gets a number when it is first met.
// Mesh "first" turns poly vertices 3, 4, 5 into 0, 1, 2; "same" finds 4 again as 1; "shared" finds
// 5 as 2, adds 0 as 3 and finds 3 as 0. That makes four vertices for twelve indices.
TEST_F(ConstMeshList, EqualCornersShareOneVertexAcrossMeshes)
{
    auto poly = NewPoly(6);
    poly->materials[0] = MakeMaterial("m");
    poly->meshes.push_back(MakeMesh("first", 0, {{3, 4, 5}}));
    poly->meshes.push_back(MakeMesh("same", 0, {{4, 4, 4}, {4, 4, 4}}));
    poly->meshes.push_back(MakeMesh("shared", 0, {{5, 0, 3}}));
    const auto list = Build(*poly.Get(), false);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetVertexCount(), 4u);
    const CConstMesh& same = *list->GetMesh(1);
    EXPECT_EQ(same.GetLowestVertex(), 1);
    EXPECT_EQ(same.GetVertexSpan(), 1);
    const CConstMesh& shared = *list->GetMesh(2);
    EXPECT_EQ(shared.GetTriangles()[0].vertexIndex[0], 2);
    EXPECT_EQ(shared.GetTriangles()[0].vertexIndex[1], 3);
    EXPECT_EQ(shared.GetTriangles()[0].vertexIndex[2], 0);
    EXPECT_EQ(shared.GetLowestVertex(), 0);
    // The span runs from the lowest to the highest vertex used, both included: 3 - 0 + 1 = 4. It
    // can take in vertices that the mesh itself doesn't use.
    EXPECT_EQ(shared.GetVertexSpan(), 4);
    // FillIndices16 gets only a pointer, so the caller has to provide room for CountIndices()
    // values first.
    std::vector<uint16_t> indices(static_cast<size_t>(list->CountIndices()));
    list->FillIndices16(indices.data());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 1, 1, 1, 1, 1, 1, 2, 3, 0}));
}

// Vertex 0 uses bones 5 and 3; vertex 1 bone 7 and a weight whose bone matched
// nothing; vertex 2 bone 2000, past the remapping table, and bone 3.
class ConstMeshPalette : public meshtest::MeshFixture {
protected:
    meshtest::PolyPtr SkinnedPoly()
    {
        auto poly = NewPoly(3);
        poly->vertices[0].bones = {5, 3};
        poly->vertices[0].weights = {0.5f, 0.5f};
        poly->vertices[1].bones = {7, -1};
        poly->vertices[1].weights = {0.75f, 0.25f};
        poly->vertices[2].bones = {2000, 3};
        poly->vertices[2].weights = {0.25f, 0.75f};
        poly->materials[0] = MakeMaterial("m");
        auto mesh = MakeMesh("skin", 0, {{0, 1, 2}});
        // Bone 5 comes twice to show that a repeat takes no second number, and 2000 is listed to
        // show that being in the mesh's list isn't enough to get a palette place.
        mesh->bones = {5, 3, 5, 7, 2000};
        poly->meshes.push_back(std::move(mesh));
        return poly;
    }
};

// The numbers come from the order of the mesh's bone list, not from the bone ids: 5, 3, 7 become
// 0, 1, 2. Shaders that read the palette rely on the packed vertices using the same numbers.
TEST_F(ConstMeshPalette, BonesAreNumberedOnceInOrderOfFirstAppearance)
{
    auto poly = SkinnedPoly();
    const auto list = Build(*poly.Get(), true);
    ASSERT_TRUE(list);
    CConstMesh& entry = *list->GetMesh(0);
    EXPECT_EQ(entry.GetPalette().entries, (std::vector<int32_t>{5, 3, 7}));
    EXPECT_EQ(entry.GetPaletteIndex(5), 0);
    EXPECT_EQ(entry.GetPaletteIndex(3), 1);
    EXPECT_EQ(entry.GetPaletteIndex(7), 2);
    EXPECT_EQ(entry.GetPaletteIndex(2000), -1) << "no place in the remapping table";
    const auto& triangle = entry.GetTriangles()[0];
    // Each corner's list runs parallel to its vertex's bones and weights. A bone without a palette
    // place stays in as -1 instead of being dropped, since otherwise the weights after it would
    // belong to the wrong bones: vertex 2 keeps {-1, 1} for weights {0.25, 0.75}.
    EXPECT_EQ(triangle.palette[0], (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(triangle.palette[1], (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(triangle.palette[2], (std::vector<int32_t>{-1, 1}));
}

// The numbering of the bones happens whether or not the list is skinned, so GetPaletteIndex still
// answers 1 for bone 3. Only the palette entries and the per-corner lists depend on the flag given
// to Build.
TEST_F(ConstMeshPalette, AnUnskinnedListNumbersBonesButLeavesPaletteAndCornersEmpty)
{
    auto poly = SkinnedPoly();
    const auto list = Build(*poly.Get(), false);
    ASSERT_TRUE(list);
    CConstMesh& entry = *list->GetMesh(0);
    EXPECT_FALSE(entry.IsSkinned());
    EXPECT_EQ(entry.GetPalette().GetCount(), 0);
    EXPECT_EQ(entry.GetPaletteIndex(3), 1);
    for (const auto& palette : entry.GetTriangles()[0].palette) {
        EXPECT_TRUE(palette.empty());
    }
}

// Bone index bytes and weights of each packed vertex of the skinned mesh.
TEST_F(ConstMeshPalette, UnmatchedBonesArePackedAsBoneZeroWithWeightZero)
{
    auto poly = SkinnedPoly();
    const auto list = Build(*poly.Get(), true);
    ASSERT_TRUE(list);
    const std::vector<uint8_t> bytes = list->PackVertices(*poly.Get(), false, true);
    ASSERT_EQ(bytes.size(), 3u * 88u);
    // An unmatched bone can't be stored as -1 in an index byte, so it becomes index 0, and the
    // zero weight keeps palette place 0 from pulling on the vertex. The remaining weights are not
    // scaled up to a sum of 1: vertex 2 keeps 0.75 in its second slot. Slots past the vertex's own
    // bones are zero as well.
    const struct {
        uint8_t bones[4];
        float weights[4];
    } expected[] = {
        {{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
        {{2, 0, 0, 0}, {0.75f, 0, 0, 0}},
        {{0, 1, 0, 0}, {0, 0.75f, 0, 0}},
    };
    for (size_t v = 0; v < 3; ++v) {
        // The bone indices take bytes 68 to 71 and the four float weights bytes 72 to 87, which
        // ends the 88-byte vertex.
        const uint8_t* vertex = bytes.data() + v * 88;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(vertex[68 + i], expected[v].bones[i]) << "vertex " << v << " bone " << i;
            float weight = 0;
            std::memcpy(&weight, vertex + 72 + 4 * i, 4);
            EXPECT_EQ(weight, expected[v].weights[i]) << "vertex " << v << " weight " << i;
        }
    }
}

// The two lists answer a bad index differently. The palette gives 0, which looks the same as a
// real entry for bone 0, while the matrix list gives null, which a caller can tell apart.
TEST(ConstMeshMatrixLists, QueriesOutOfRangeAnswerZeroAndNull)
{
    CMatrixIndexList palette;
    palette.entries = {4, 9};
    EXPECT_EQ(palette.GetCount(), 2);
    EXPECT_EQ(palette.GetIndex(1), 9);
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(palette.GetIndex(index), 0) << index;
    }
    CMatrixList matrices;
    matrices.Resize(2);
    EXPECT_EQ(matrices.GetCount(), 2);
    ASSERT_NE(matrices.GetMatrix(1), nullptr);
    EXPECT_EQ(matrices[1], math3d::SMatrix44::Identity()) << "new places are identity";
    matrices[0] = math3d::SMatrix44::Translation(1, 2, 3);
    // Element 12 begins the fourth row, where the translation is kept: these matrices apply to row
    // vectors.
    EXPECT_EQ(matrices.GetMatrix(0)[12], 1.0f);
    for (int index : {-1, 2}) {
        EXPECT_EQ(matrices.GetMatrix(index), nullptr) << index;
    }
    matrices.SetIdentity();
    EXPECT_EQ(matrices[0], math3d::SMatrix44::Identity());
}

// A model from the model writer, skinned, drawn through its entry: the vertex
// buffer holds one 88-byte vertex per corner and the draw covers the entry's range.
TEST_F(ConstMeshList, AWrittenModelsVerticesReachTheBufferAndItsRangeIsDrawn)
{
    modelpack::SModel model;
    model.materials = {polytest::Material("body")};
    modelpack::SObject object = polytest::Strip("arm", 0, 2);
    object.vertices[0].weights = {{0, 1.0f}};
    object.vertices[1].weights = {{0, 0.25f}, {1, 0.75f}};
    // The model has bones 0 and 1 only, so the weight on 99 matches nothing and has to come out of
    // the packing with weight 0 beside a valid one.
    object.vertices[2].weights = {{99, 0.5f}, {1, 0.5f}};
    for (size_t v = 3; v < object.vertices.size(); ++v) {
        object.vertices[v].weights = {{1, 1.0f}};
    }
    // All four bytes differ, so a colour packed with its channels out of order would not equal the
    // one read from the corner.
    object.colours = {0x80402010u};
    model.objects = {object};
    model.bones = {{"root", 0, -1, {0, 0, 0}, {0, 0, 0, 1}}, {"hand", 1, 0, {0, 1, 0}, {0, 0, 0, 1}}};
    const std::vector<uint8_t> file = modelpack::WritePol(model);
    meshtest::PolyPtr poly(new lumboengine::CPolyData("Chara\\Arm", nullptr));
    ASSERT_TRUE(poly->Load(file.data(), file.size(), nullptr, "Chara\\Arm\\Arm.pol", textures_, false))
        << (notices_.Texts().empty() ? "" : notices_.Texts().back());
    const auto list = BuildReady(*poly.Get(), true);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetMeshCount(), 1u);

    lumboengine::CDrawParam draw;
    // Remembers the end of the log, so that only draw calls made from here on are compared.
    const size_t from = Log().size();
    ASSERT_TRUE(list->GetMesh(0)->Draw(draw, render_));
    EXPECT_EQ(Lines("DrawIndexed ", from), (std::vector<std::string>{"DrawIndexed 6 0 0"}));
    // Looks at the buffer that the draw bound last, not at one taken from the list, so the bytes
    // checked below are those the device would draw from.
    const auto* bytes = Device().Contents(LastBound("SetVertexBuffer "));
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), list->GetVertexCount() * 88);
    EXPECT_EQ(*bytes, list->PackVertices(*poly.Get(), false, true));

    // Follows each corner of the entry's triangles through its vertex index to the packed bytes
    // and compares them with the poly data it came from. This relies on the entry keeping its
    // triangles in the same order as the poly mesh.
    const auto& triangles = list->GetMesh(0)->GetTriangles();
    for (size_t t = 0; t < triangles.size(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const std::string where = "triangle " + std::to_string(t) + " corner " + std::to_string(c);
            const auto& corner = poly->meshes[0]->triangles[t].corners[c];
            const auto& vertex = poly->vertices[static_cast<size_t>(corner.vertex)];
            const uint8_t* packed = bytes->data() + 88 * static_cast<size_t>(triangles[t].vertexIndex[c]);
            // Bytes 0 to 35 are three floats each for position, normal and tangent. Two colours
            // follow at 36 and three UV pairs at 44, of which only the first pair is compared.
            float floats[9];
            std::memcpy(floats, packed, sizeof floats);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(floats[axis], vertex.position[axis]) << where;
                EXPECT_EQ(floats[3 + axis], poly->normals[static_cast<size_t>(corner.normal)].direction[axis])
                    << where;
                EXPECT_EQ(floats[6 + axis], 0.0f) << where << ": no tangents without a normal map";
            }
            uint32_t colours[2];
            std::memcpy(colours, packed + 36, sizeof colours);
            EXPECT_EQ(colours[0], corner.colour) << where;
            EXPECT_EQ(colours[1], 0xFFFFFFFFu) << where << ": no third UV";
            float uv[6];
            std::memcpy(uv, packed + 44, sizeof uv);
            EXPECT_EQ(uv[0], corner.u1) << where;
            EXPECT_EQ(uv[1], corner.v1) << where;
            for (size_t i = 0; i < 4; ++i) {
                // A slot counts only if the vertex has a bone there and loading matched it; the
                // others must be index 0 with weight 0.
                const bool matched = i < vertex.bones.size() && vertex.bones[i] >= 0;
                float weight = 0;
                std::memcpy(&weight, packed + 72 + 4 * i, 4);
                EXPECT_EQ(packed[68 + i], matched ? list->GetMesh(0)->GetPaletteIndex(vertex.bones[i]) : 0)
                    << where << " bone " << i;
                EXPECT_EQ(weight, matched ? vertex.weights[i] : 0.0f) << where << " weight " << i;
            }
        }
    }
    // The weight on bone id 99 matched no bone: it is in no list.
    EXPECT_EQ(list->GetMesh(0)->GetPalette().entries, (std::vector<int32_t>{0, 1}));
}

}  // namespace
