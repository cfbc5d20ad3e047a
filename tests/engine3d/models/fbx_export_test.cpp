/*
 * Checks the FBX text written for a model placed in the scene, first by reading the lists back out
 * of the document, then by having assimp convert it. Models are built with modelpack and loaded as
 * poly data; WriteFbxAscii turns that and an SFbxInstance into one string. Scale, rotation and
 * model matrix end up in the vertex positions, while the position is written as a separate
 * translation. Lengths are multiplied by 100 and z changes sign on the way out, so the comparisons
 * apply both to what they expect.
 */
#include "engine3d/models/fbx_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/core/geometry3d.h"
#include "engine3d/models/poly_test_support.h"
#include "modelpack/fbx_command.h"
#include "platform/process_spawn.h"
#include "support/source_path.h"
#include "support/unique_name.h"

namespace {

using lumboengine::SFbxInstance;
using lumboengine::WriteFbxAscii;
using math3d::SMatrix44;
using math3d::SVector3;
using modelpack::SModel;
using polytest::Face;
using polytest::PolyPtr;

// One triangle whose corners come out as vertices 0, 1, 2 (the model's
// triangles reverse the file's winding).
SModel OneTriangle()
{
    modelpack::SObject object;
    object.name = "body";
    object.vertices = {{{0, 0, 0}, {}}, {{10, 0, 0}, {}}, {{0, 5, 10}, {}}};
    object.faces = {Face(2, 1, 0)};
    SModel model;
    model.materials = {polytest::Material("m")};
    model.objects = {object};
    return model;
}

// A ground of n x n quads, each two triangles, with a bump so no two rows are alike.
SModel Ground(int n)
{
    modelpack::SObject object;
    object.name = "ground";
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) {
            object.vertices.push_back(
                {{static_cast<float>(10 * x), static_cast<float>((x * z) % 3), static_cast<float>(10 * z)},
                 {}});
        }
    }
    // Vertices are stored row by row with n + 1 in each: for n = 3, x = 1 and z = 2 give 2 * 4 + 1
    // = 9. The grid has (n + 1) * (n + 1) vertices and 2 * n * n triangles.
    const auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            object.faces.push_back(Face(at(x, z), at(x + 1, z), at(x + 1, z + 1)));
            object.faces.push_back(Face(at(x, z), at(x + 1, z + 1), at(x, z + 1)));
        }
    }
    SModel model;
    model.materials = {polytest::Material("m")};
    model.objects = {object};
    return model;
}

// The values of the list that follows the header text, up to its line end.
template <class Value>
std::vector<Value> ReadList(const std::string& document, const std::string& header, int& count)
{
    // The header must end right before the count, as in "Vertices: *", because the number is
    // parsed from the text that follows it.
    const size_t start = document.find(header);
    EXPECT_NE(start, std::string::npos) << header;
    // The expectation above doesn't stop the function, so it returns here. The count is left as
    // the caller set it.
    if (start == std::string::npos) {
        return {};
    }
    // stoi stops at the first character that isn't a digit, so the rest of the document after the
    // number does no harm.
    count = std::stoi(document.substr(start + header.size()));
    const std::string open = " {\n\t\t\ta: ";
    const size_t values = document.find(open, start) + open.size();
    std::stringstream line(document.substr(values, document.find('\n', values) - values));
    std::vector<Value> out;
    std::string item;
    // An empty list leaves an empty line and gives no items. A comma at the end of the line would
    // add no item either, so it goes unnoticed here; the test for empty lists searches for one
    // separately.
    while (std::getline(line, item, ',')) {
        out.push_back(static_cast<Value>(std::stod(item)));
    }
    return out;
}

std::vector<float> Positions(const std::string& document)
{
    // Starts at -1, which no list size equals, so a missing header also fails the comparison of
    // the written count with the values found. The count is of single floats, three per vertex.
    int count = -1;
    std::vector<float> positions = ReadList<float>(document, "\t\tVertices: *", count);
    EXPECT_EQ(count, static_cast<int>(positions.size()));
    return positions;
}

std::vector<int32_t> Indices(const std::string& document)
{
    int count = -1;
    std::vector<int32_t> indices = ReadList<int32_t>(document, "\t\tPolygonVertexIndex: *", count);
    EXPECT_EQ(count, static_cast<int>(indices.size()));
    return indices;
}

// Multiplies the point as a row vector, with the translation in the fourth row. In a product
// Multiply(a, b) the matrix a therefore acts first.
SVector3 Transform(const SVector3& p, const SMatrix44& m)
{
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
            p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

class FbxExport : public polytest::PolyFixture {
protected:
    // The path is the same for every model; only the name changes, as it shows up in the exported
    // document.
    PolyPtr LoadNamed(const SModel& model, const std::string& name)
    {
        return Load(model, nullptr, false, "chara\\hero.pol", name);
    }
};

// Compares the whole document with a stored one, byte for byte, so any change to the exported text
// means that the stored file has to change too. The searches after it show which part is wrong
// when the comparison fails.
TEST_F(FbxExport, OneTriangleModelGivesTheGoldenDocument)
{
    const PolyPtr poly = LoadNamed(OneTriangle(), "chara\\hero");
    ASSERT_TRUE(poly);
    SFbxInstance instance;
    instance.position = {1, 2, 3};
    instance.number = 3;
    const std::string document = WriteFbxAscii(poly.Get(), instance);

    // Opened in binary so that line ends reach the comparison unchanged; the document must contain
    // no carriage return.
    std::ifstream file(testsupport::SourcePath("tests/engine3d/models/fbx_goldens/one_triangle.fbx"),
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(document, golden);
    // The parts that vary, spelled out.
    EXPECT_NE(document.find("\n\t\t\ta: 0,2,-2\n"), std::string::npos);
    // Position {1, 2, 3} times 100, with z negated.
    EXPECT_NE(document.find("\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\","
                            "100.000000,200.000000,-300.000000\n"),
              std::string::npos);
    // The backslash in the name becomes an underscore and the instance number is added at the end:
    // chara\hero with number 3 gives chara_hero3.
    EXPECT_NE(document.find("\"Model::chara_hero3\", \"Mesh\""), std::string::npos);
    EXPECT_EQ(Positions(document).size(), 3 * poly->vertices.size());
    EXPECT_EQ(document.find('\r'), std::string::npos);
    // The text stops at the last brace, with no line end after it.
    EXPECT_EQ(document.back(), '}');
}

TEST_F(FbxExport, RotationScaleAndModelMatrixAreBakedAndThePositionIsNot)
{
    const PolyPtr poly = LoadNamed(Ground(2), "ground");
    ASSERT_TRUE(poly);
    struct SCase {
        const char* what;
        SFbxInstance instance;
    };
    SFbxInstance scaled;
    scaled.scale = {2, 3, 4};
    SFbxInstance turned;
    // The turned case uses three different angles, so that turning about the axes in the wrong
    // order gives other positions.
    turned.rotationMatrix = lumboengine::InstanceRotationMatrix(30, 45, 60);
    SFbxInstance all = turned;
    all.scale = {0.5f, 2, 1};
    all.modelMatrix =
        SMatrix44::Multiply(SMatrix44::Scaling(1.5f, 1.5f, 1.5f), SMatrix44::Translation(1, 2, 3));
    all.position = {7, 8, 9};
    const SCase cases[] = {{"plain", {}}, {"scaled", scaled}, {"turned", turned}, {"all", all}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = WriteFbxAscii(poly.Get(), c.instance);
        const std::vector<float> positions = Positions(document);
        ASSERT_EQ(positions.size(), 3 * poly->vertices.size());
        // Rebuilds the order the export has to follow: model matrix first, then scale, then
        // rotation. The cases with one change can't show a wrong order, but "all" can, as its
        // scale is uneven and its model matrix moves the points before they are scaled and turned.
        SMatrix44 m = SMatrix44::Multiply(
            c.instance.modelMatrix,
            SMatrix44::Scaling(c.instance.scale.x, c.instance.scale.y, c.instance.scale.z));
        m = SMatrix44::Multiply(m, c.instance.rotationMatrix);
        for (size_t i = 0; i < poly->vertices.size(); ++i) {
            const float* p = poly->vertices[i].position;
            const SVector3 expected = Transform({p[0], p[1], p[2]}, m);
            // With the scale {2, 3, 4} alone, the point (10, 1, 10) becomes (20, 3, 40) and is
            // written as 2000, 300, -4000. The instance position is left out of this sum; adding
            // it here as well as in the translation would move the mesh twice.
            EXPECT_NEAR(positions[3 * i], expected.x * 100, 1e-3);
            EXPECT_NEAR(positions[3 * i + 1], expected.y * 100, 1e-3);
            EXPECT_NEAR(positions[3 * i + 2], -expected.z * 100, 1e-3);
        }
        // For "all" the position {7, 8, 9} gives 700, 800, -900.
        const std::string translation =
            common::Format("\"A\",%f,%f,%f\n", c.instance.position.x * 100, c.instance.position.y * 100,
                           c.instance.position.z * -100);
        EXPECT_NE(document.find(translation), std::string::npos);
    }
}

// Negating z mirrors the mesh and so turns its faces round; swapping corners 1 and 2 turns them
// back. FBX marks the last index of a polygon by storing -1 - v, which also works for vertex 0,
// where a plain minus sign would be lost: 0 becomes -1 and 5 becomes -6.
TEST_F(FbxExport, IndicesGoCornerZeroCornerTwoThenCornerOneComplemented)
{
    const PolyPtr poly = LoadNamed(Ground(3), "ground");
    ASSERT_TRUE(poly);
    const std::vector<int32_t> indices = Indices(WriteFbxAscii(poly.Get(), {}));
    // Ground(3) has 3 * 3 quads, so 18 triangles with three indices each.
    ASSERT_EQ(indices.size(), 3u * 18u);
    // Runs on over all meshes, since the document holds one index list for the whole model.
    size_t at = 0;
    for (const auto& mesh : poly->meshes) {
        for (const lumboengine::SPolyTriangle& triangle : mesh->triangles) {
            EXPECT_EQ(indices[at++], triangle.corners[0].vertex);
            EXPECT_EQ(indices[at++], triangle.corners[2].vertex);
            EXPECT_EQ(indices[at++], -1 - triangle.corners[1].vertex);
        }
    }
}

TEST_F(FbxExport, ModelWithoutVerticesOrTrianglesWritesEmptyListsCountedZero)
{
    modelpack::SObject vertices;
    vertices.name = "points";
    vertices.vertices = {{{1, 2, 3}, {}}};
    struct SCase {
        const char* what;
        SModel model;
        const char* positions;
    };
    SModel empty;
    empty.materials = {polytest::Material("m")};
    SModel onlyVertices = empty;
    onlyVertices.objects = {vertices};
    // Both lists must be present even with nothing in them. A model with one vertex and no faces
    // still writes its three coordinates, next to an index list counted 0.
    const SCase cases[] = {
        {"no objects", empty, "\t\tVertices: *0 {\n\t\t\ta: \n\t\t} \n"},
        {"vertices without faces", onlyVertices, "\t\tVertices: *3 {\n\t\t\ta: "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PolyPtr poly = LoadNamed(c.model, "empty");
        ASSERT_TRUE(poly);
        const std::string document = WriteFbxAscii(poly.Get(), {});
        EXPECT_NE(document.find(c.positions), std::string::npos);
        EXPECT_NE(document.find("\t\tPolygonVertexIndex: *0 {\n\t\t\ta: \n\t\t} \n"), std::string::npos);
        // Covers the non-empty list too: separators belong between values only.
        EXPECT_EQ(document.find(",\n"), std::string::npos) << "no list ends in a comma";
    }
}

// A null model is a valid argument and gives no document at all, not one with empty lists.
TEST_F(FbxExport, NoModelGivesTheEmptyString)
{
    EXPECT_EQ(WriteFbxAscii(nullptr, {}), "");
}

// Another tool reads what the export writes: the exported document through
// assimp into OBJ text, compared with the corners we wrote.
class FbxAssimp : public FbxExport {
protected:
    void SetUp() override
    {
        // Each test works in a folder with a name of its own, so tests running at the same time
        // don't overwrite each other's model.fbx and model.obj.
        folder_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("fbx-assimp");
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Corners are kept as positions and not as vertex numbers, because the OBJ file may number its
    // vertices differently from the FBX document.
    struct SObj {
        std::vector<std::string> groups;
        std::vector<SVector3> vertices;
        // The corners of every face, in order.
        std::vector<SVector3> corners;
        size_t faces = 0;
    };

    // Writes the document, runs assimp on it and collects groups, vertices and face corners from
    // the resulting OBJ. It uses EXPECT and returns a bool because the ASSERT macros only work in
    // functions returning void; callers assert on the result. A missing assimp fails the test
    // instead of skipping it.
    bool Convert(const std::string& document, SObj& obj)
    {
        const std::string assimp = platform::FindProgram("assimp");
        EXPECT_FALSE(assimp.empty()) << "assimp (Debian assimp-utils) is needed; tools/bootstrap installs it";
        if (assimp.empty()) {
            return false;
        }
        const std::filesystem::path in = folder_ / "model.fbx";
        const std::filesystem::path out = folder_ / "model.obj";
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before assimp opens it.
        std::ofstream(in, std::ios::binary) << document;
        std::string output;
        int code = -1;
        EXPECT_TRUE(
            platform::RunProgramCaptured({assimp, "export", in.string(), out.string()}, output, code));
        EXPECT_EQ(code, 0) << output;
        std::ifstream text(out);
        std::string line;
        while (std::getline(text, line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            // Compares the whole first word, so "vn" and "vt" lines are passed over.
            if (word == "v") {
                SVector3 v;
                words >> v.x >> v.y >> v.z;
                obj.vertices.push_back(v);
            } else if (word == "g") {
                words >> word;
                obj.groups.push_back(word);
            } else if (word == "f") {
                ++obj.faces;
                while (words >> word) {
                    // A corner such as 7/2/5 starts with the vertex number, which counts from 1.
                    // The position is looked up at once, so the vertex lines have to come before
                    // the faces that use them.
                    const auto vertex = static_cast<size_t>(std::stoul(word.substr(0, word.find('/'))));
                    EXPECT_TRUE(vertex >= 1 && vertex <= obj.vertices.size()) << line;
                    // A bad number still adds a corner, so the corners after it stay in step with
                    // the exported indices.
                    obj.corners.push_back(
                        vertex >= 1 && vertex <= obj.vertices.size() ? obj.vertices[vertex - 1] : SVector3{});
                }
            }
        }
        return code == 0;
    }

    bool ConvertFile(const std::filesystem::path& fbx, SObj& obj)
    {
        std::ifstream in(fbx, std::ios::binary);
        return Convert(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                       obj);
    }

    std::filesystem::path folder_;
};

TEST_F(FbxAssimp, ReadsOneMeshOfTheNameWithOurCornersPlusTheTranslation)
{
    struct SCase {
        const char* what;
        SModel model;
        SFbxInstance instance;
    };
    SFbxInstance placed;
    placed.position = {1, 2, 3};
    placed.number = 3;
    SFbxInstance turned = placed;
    turned.rotationMatrix = lumboengine::InstanceRotationMatrix(10, 20, 30);
    turned.scale = {2, 1, 0.5f};
    // One case keeps the mesh unturned; the other adds an uneven scale and a rotation to the same
    // position, on 2 * 4 * 4 = 32 triangles.
    const SCase cases[] = {{"one triangle", OneTriangle(), placed}, {"ground", Ground(4), turned}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PolyPtr poly = LoadNamed(c.model, "chara\\hero");
        ASSERT_TRUE(poly);
        const std::string document = WriteFbxAscii(poly.Get(), c.instance);
        SObj obj;
        ASSERT_TRUE(Convert(document, obj));
        // Exactly one group is expected: the export must not split the model into several meshes.
        EXPECT_EQ(obj.groups, std::vector<std::string>{"chara_hero3"});
        EXPECT_EQ(obj.faces, static_cast<size_t>(poly->triangleCount));
        const std::vector<float> positions = Positions(document);
        const std::vector<int32_t> indices = Indices(document);
        ASSERT_EQ(obj.corners.size(), indices.size());
        // assimp moves the vertices by the node's translation when it writes OBJ, so the same
        // amount is added to the positions taken from the document.
        const SVector3 t{c.instance.position.x * 100, c.instance.position.y * 100,
                         c.instance.position.z * -100};
        for (size_t i = 0; i < indices.size(); ++i) {
            // Undoes the mark on the last index of each triangle: -2 becomes vertex 1. The corners
            // are compared in the order of the document, so this also covers the winding.
            const auto vertex = static_cast<size_t>(indices[i] < 0 ? -1 - indices[i] : indices[i]);
            EXPECT_NEAR(obj.corners[i].x, positions[3 * vertex] + t.x, 1e-3) << i;
            EXPECT_NEAR(obj.corners[i].y, positions[3 * vertex + 1] + t.y, 1e-3) << i;
            EXPECT_NEAR(obj.corners[i].z, positions[3 * vertex + 2] + t.z, 1e-3) << i;
        }
    }
}

// Runs the modelpack command on a .pol file on disk and expects the same bytes as a direct call of
// WriteFbxAscii with an instance filled from the same values. The angles on the command line are
// in the order that InstanceRotationMatrix takes them.
TEST_F(FbxAssimp, ModelpackFbxWritesTheExportOfItsStandInInstance)
{
    const std::filesystem::path pol = folder_ / "hero.pol";
    const std::vector<uint8_t> bytes = modelpack::WritePol(Ground(3));
    std::ofstream(pol, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::filesystem::path fbx = folder_ / "hero.fbx";
    std::string error;
    ASSERT_TRUE(modelpack::FbxCommand({pol.string(), fbx.string(), "--position", "1,2,3", "--scale", "2,2,2",
                                       "--angles", "0,90,0", "--name", "chara\\hero", "--instance", "3"},
                                      error))
        << error;
    // The same text as the export of an instance placed so.
    const PolyPtr poly = LoadNamed(Ground(3), "chara\\hero");
    ASSERT_TRUE(poly);
    SFbxInstance instance;
    instance.position = {1, 2, 3};
    instance.scale = {2, 2, 2};
    instance.rotationMatrix = lumboengine::InstanceRotationMatrix(0, 90, 0);
    instance.number = 3;
    std::ifstream in(fbx, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              WriteFbxAscii(poly.Get(), instance));
    SObj obj;
    ASSERT_TRUE(ConvertFile(fbx, obj));
    EXPECT_EQ(obj.groups, std::vector<std::string>{"chara_hero3"});
    EXPECT_EQ(obj.faces, 18u);

    struct SBad {
        std::vector<std::string> args;
        const char* message;
    };
    // These cases come after the successful run because some use its files: the written fbx serves
    // as an input that can be read but isn't a model. The rest give valid paths, so only the
    // option named in each can be what is refused, such as two numbers where three are needed,
    // nan, or a negative instance number.
    const SBad bad[] = {
        {{pol.string()}, "needs"},
        {{(folder_ / "missing.pol").string(), fbx.string()}, "cannot read"},
        {{fbx.string(), fbx.string()}, "does not load"},
        {{pol.string(), fbx.string(), "--scale", "1,2"}, "bad value"},
        {{pol.string(), fbx.string(), "--position", "1,2,nan"}, "bad value"},
        {{pol.string(), fbx.string(), "--instance", "-1"}, "bad value"},
        {{pol.string(), fbx.string(), "--colour", "red"}, "unknown option"},
        {{pol.string(), fbx.string(), "--name"}, "needs a value"},
    };
    for (const SBad& b : bad) {
        // Cleared so that a message left from the case before can't satisfy the search below.
        error.clear();
        EXPECT_FALSE(modelpack::FbxCommand(b.args, error)) << b.message;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

}  // namespace
