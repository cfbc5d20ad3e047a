// Loading a 200,000-triangle model in 20 objects: the engine's ".pol" reader,
// poly data build and constant mesh list build against assimp reading the same triangles from a binary
// PLY in memory with JoinIdenticalVertices. bench/model_load/run builds and
// runs it.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../figure.h"
#include "../timing.h"
#include "base/interface_ptr.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/rendering/surface_texture.h"
#include "modelpack/model_writer.h"

namespace {

constexpr int kObjects = 20;
// Vertices of one object's grid; (columns - 1) x (rows - 1) x 2 triangles.
constexpr int kColumns = 101;
constexpr int kRows = 51;
// 100 x 50 cells of two triangles make 10,000 for each object, and 20 objects make 200,000.
constexpr int kTrianglesPerObject = (kColumns - 1) * (kRows - 1) * 2;
constexpr int kTriangles = kObjects * kTrianglesPerObject;
constexpr int kRuns = 5;

// Stops the build if a grid constant changes and the total no longer matches the size this
// benchmark is described by.
static_assert(kTriangles == 200000);

// The model has no textures: nothing is asked of this.
class CNoTextures final : public lumboengine::IPolyTextureSource {
public:
    // Succeeds with no frames for an empty name and fails for a named texture, so a material that
    // did ask for one would be noticed.
    bool LoadFrames(lumboengine::TextureSet& frames, const std::string& name, const std::string&) override
    {
        frames.clear();
        return name.empty();
    }
    lumboengine::GameTexturePtr GetTexture(const std::string&, const std::string&) override { return {}; }
    lumboengine::GameTexturePtr GetNormalTexture(const std::string&, const std::string&) override
    {
        return {};
    }
    lumboengine::GameTexturePtr MakeTexture(ISurface*, const std::string&) override { return {}; }
    ISurfaceFactory* GetSurfaceFactory() override { return nullptr; }
    IGraph* GetGraph() override { return nullptr; }
};

// The fields stand in the order of the PLY vertex properties: 12 bytes of position, 12 of normal
// and 8 of texture coordinates, 32 in all.
struct SCorner {
    std::array<float, 3> position;
    std::array<float, 3> normal;
    std::array<float, 2> uv;
};

// A rolling height field: smooth normals, so the corners of neighbouring
// triangles meet at equal vertices.
SCorner GridCorner(int object, int column, int row)
{
    const auto c = static_cast<float>(column);
    const auto r = static_cast<float>(row);
    const float height = 5.0f * std::sin(0.1f * c) * std::cos(0.13f * r);
    // dx and dz are the slopes of the height along column and row: 5 x 0.1 gives the factor 0.5
    // and 5 x 0.13 gives 0.65. The normal is (-dx, 1, -dz) brought to unit length, so a change to
    // the height formula must be carried into both.
    const float dx = 0.5f * std::cos(0.1f * c) * std::cos(0.13f * r);
    const float dz = -0.65f * std::sin(0.1f * c) * std::sin(0.13f * r);
    const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
    SCorner corner;
    // A grid is 100 units wide and objects start 200 apart, so corners of different objects never
    // coincide. That leaves 101 x 51 = 5,151 distinct corners for each object, 103,020 in the
    // model.
    corner.position = {c + 200.0f * static_cast<float>(object), height, r};
    corner.normal = {-dx / length, 1.0f / length, -dz / length};
    corner.uv = {c / static_cast<float>(kColumns - 1), r / static_cast<float>(kRows - 1)};
    return corner;
}

// The three grid vertices of each triangle of one object, in order.
std::vector<std::array<int, 3>> GridTriangles()
{
    std::vector<std::array<int, 3>> triangles;
    for (int row = 0; row + 1 < kRows; ++row) {
        for (int column = 0; column + 1 < kColumns; ++column) {
            // Vertices are numbered row by row. The cell at row 0, column 0 gives (0, 1, 101) and
            // (1, 102, 101): the same winding for both, with the diagonal from 1 to 101 shared.
            const int a = row * kColumns + column;
            triangles.push_back({a, a + 1, a + kColumns});
            triangles.push_back({a + 1, a + kColumns + 1, a + kColumns});
        }
    }
    return triangles;
}

std::vector<uint8_t> WriteModel()
{
    modelpack::SModel model;
    modelpack::SMaterial material;
    material.name = "ground";
    model.materials = {material};
    const std::vector<std::array<int, 3>> triangles = GridTriangles();
    for (int o = 0; o < kObjects; ++o) {
        modelpack::SObject object;
        object.name = "part" + std::to_string(o);
        std::vector<SCorner> corners;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                corners.push_back(GridCorner(o, column, row));
                // Position and texture coordinate are pushed together, so one grid index serves
                // both lists in the faces below.
                object.vertices.push_back({corners.back().position, {}});
                object.uv1.push_back(corners.back().uv);
            }
        }
        for (const auto& triangle : triangles) {
            modelpack::SFace face;
            for (int k = 0; k < 3; ++k) {
                const auto index = static_cast<uint32_t>(triangle[k]);
                face.vertex[k] = index;
                face.uv1[k] = index;
                for (int j = 0; j < 3; ++j) {
                    // Normals are stored in the face itself, nine floats with corner k at 3k to 3k
                    // + 2. Triangles that meet at a grid vertex repeat exactly the same values,
                    // which lets the load find them equal again.
                    face.normal[3 * k + j] = corners[index].normal[j];
                }
            }
            object.faces.push_back(face);
        }
        model.objects.push_back(std::move(object));
    }
    return modelpack::WritePol(model);
}

// Every triangle corner as its own vertex record (position, normal, texture
// coordinates), as a file with per-corner attributes stores them; the join
// finds the shared ones.
std::vector<uint8_t> WritePly()
{
    const std::vector<std::array<int, 3>> triangles = GridTriangles();
    // The property order and types must match the bytes appended below, because a binary PLY
    // carries no other description of its records. The vertex count is 600,000, three for each
    // triangle.
    const std::string header =
        "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(3 * kTriangles) +
        "\nproperty float x\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\n"
        "property float s\nproperty float t\nelement face " +
        std::to_string(kTriangles) + "\nproperty list uchar int vertex_indices\nend_header\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    // Copies values as they lie in memory, so the little endian format named in the header holds
    // on a little endian machine.
    const auto append = [&bytes](const void* data, size_t size) {
        const auto* from = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
    };
    for (int o = 0; o < kObjects; ++o) {
        for (const auto& triangle : triangles) {
            for (int k = 0; k < 3; ++k) {
                // Undoes the row-by-row numbering: index 102 gives column 1 and row 1. Calling
                // GridCorner with the same arguments as WriteModel gives bit-equal values in both
                // files.
                const SCorner corner = GridCorner(o, triangle[k] % kColumns, triangle[k] / kColumns);
                append(corner.position.data(), 12);
                append(corner.normal.data(), 12);
                append(corner.uv.data(), 8);
            }
        }
    }
    for (int32_t t = 0; t < kTriangles; ++t) {
        const uint8_t three = 3;
        // Corners were written triangle by triangle, so triangle t owns three records in a row:
        // triangle 1 has 3, 4 and 5. Nothing is shared until the join.
        const int32_t indices[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        append(&three, 1);
        append(indices, sizeof(indices));
    }
    return bytes;
}

struct SCounts {
    int64_t triangles = 0;
    // Distinct combinations of position, normal and texture coordinate: the size of the normal
    // list for ours, the vertices left after the join for assimp.
    int64_t corners = 0;
    // The constant mesh list's vertex table.
    int64_t vertices = 0;
};

}  // namespace

int main()
{
    const std::vector<uint8_t> pol = WriteModel();
    const std::vector<uint8_t> ply = WritePly();
    CNoTextures textures;

    SCounts ours;
    bool oursLoaded = true;
    const double oursMs = bench::BestOf(kRuns, [&] {
        // Both objects are made and dropped inside the run, so their construction and release are
        // timed too. The list is declared last and therefore goes first, before the surfaces and
        // the poly data it was built from.
        common::CInterfacePtr<lumboengine::CPolyData> poly(
            new lumboengine::CPolyData("Bench\\Ground", nullptr));
        // The flag carries over between runs: after one failure neither Load nor Build is called
        // again, and Build is reached only when Load succeeded.
        oursLoaded = oursLoaded && poly->Load(pol.data(), pol.size(), nullptr, "Bench\\Ground\\Ground.pol",
                                              textures, false);
        lumboengine::CSurfaceTextureSet surfaces;
        common::CInterfacePtr<lumboengine::CConstMeshList> list(
            new lumboengine::CConstMeshList("Bench\\Ground", nullptr));
        oursLoaded = oursLoaded && list->Build(*poly.Get(), false, surfaces);
        ours = {poly->triangleCount, static_cast<int64_t>(poly->normals.size()),
                static_cast<int64_t>(list->GetVertexCount())};
    });

    Assimp::Importer importer;
    SCounts peer;
    bool peerLoaded = true;
    const double peerMs = bench::BestOf(kRuns, [&] {
        const aiScene* scene =
            importer.ReadFileFromMemory(ply.data(), ply.size(), aiProcess_JoinIdenticalVertices, "ply");
        peerLoaded = peerLoaded && scene != nullptr;
        // The counts are added up over the meshes, so without this reset the second run would
        // report double.
        peer = {};
        for (unsigned m = 0; scene != nullptr && m < scene->mNumMeshes; ++m) {
            peer.triangles += scene->mMeshes[m]->mNumFaces;
            peer.corners += scene->mMeshes[m]->mNumVertices;
        }
        // The importer owns the scene. Freeing it here puts the release into the peer's time, as
        // our side pays for its own, and the counts must be read before it.
        importer.FreeScene();
    });

    std::printf("model: %d triangles in %d objects, %zu bytes as .pol, %zu bytes as PLY\n", kTriangles,
                kObjects, pol.size(), ply.size());
    std::printf(
        "ours: %lld triangles, %lld distinct corners, %lld mesh list vertices; assimp: %lld triangles, %lld "
        "vertices after the join\n",
        static_cast<long long>(ours.triangles), static_cast<long long>(ours.corners),
        static_cast<long long>(ours.vertices), static_cast<long long>(peer.triangles),
        static_cast<long long>(peer.corners));
    // Three counts must agree before a time is printed: triangles, distinct corners and the mesh
    // list's vertices. Otherwise the two sides would have done different amounts of work.
    if (!oursLoaded || !peerLoaded || ours.triangles != peer.triangles || ours.corners != peer.corners ||
        ours.vertices != peer.corners) {
        std::fprintf(stderr, "the two loads disagree\n");
        return 1;
    }
    std::printf("ours covers: the .pol reader, the poly data build and the constant mesh list build\n");
    bench::PrintTimeFigure("model_load.read_build_vs_assimp", oursMs, peerMs, "<=1.5");
    return 0;
}
