// The ".pol" model reader over arbitrary files; a model that reads is walked
// as the poly data load walks it (every face's corners looked up in their
// lists), then loaded as poly data over stand-in textures: every corner must
// land inside the vertex and normal tables, the triangles collect, and the
// information texts, a reload and the polygon indices run. The poly data then
// builds its unskinned and its skinned constant mesh list, whose buffers are
// made on a graph engine over the recording device: every index stays inside
// the vertex table and every packed bone inside its mesh's palette. The loaded
// model then gets a skeleton, a collision map with its queries and the FBX export.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/collision/collision_map.h"
#include "engine3d/collision/detect_polygon.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/fbx_export.h"
#include "engine3d/models/height_map.h"
#include "engine3d/models/pol_file.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/skeleton.h"
#include "engine3d/models/skeleton_sources.h"
#include "engine3d/rendering/surface_texture.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "modelpack/model_writer.h"
#include "platform/gpu/recording_device.h"
#include "platform/message_box.h"
#include "seed_writer.h"

namespace {

// Reads a model from the input and carries it through the later stages of its use, trapping as
// soon as a promised range or count does not hold. An input that CPolFile rejects ends there.
// Otherwise Walk checks the parsed file, and LoadPolyData loads the same bytes again as poly data,
// checks them, uses them for skeleton, collision and export, reloads the additional data and
// builds both mesh lists. Setup must have run once before any of this. The graph and the recording
// engine are shared by all inputs, while textures and model are made anew. The seed writer
// supplies well-formed models to start from.
void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Recurses through the material tree, the root list being depth 1. The check runs on entry, before
// the list is looked at, so the empty child list of a leaf counts as a level too: a root without
// children already reaches depth 2.
void WalkMaterials(const std::vector<std::unique_ptr<lumboengine::SPolMaterialNode>>& nodes, int32_t depth)
{
    Check(depth <= lumboengine::kMaxPolMaterialDepth);
    for (const auto& node : nodes) {
        WalkMaterials(node->children, depth + 1);
    }
}

void Walk(const lumboengine::CPolFile& pol)
{
    WalkMaterials(pol.materials, 1);
    for (const auto& object : pol.objects) {
        const size_t uvs = object->uvs.size();
        float last = 0.0f;
        bool first = true;
        for (const lumboengine::SPolFace& face : object->faces) {
            for (int32_t corner = 0; corner < 3; ++corner) {
                // The cast turns a negative index into a huge one, so a single comparison rejects
                // both ends of the range. The same holds for the texture coordinates below.
                Check(static_cast<size_t>(face.vertex[corner]) < object->vertices.size());
                // Texture indices are checked only when the object has coordinates. All three sets
                // index one joined list, so they share the same bound.
                if (uvs > 0) {
                    Check(static_cast<size_t>(face.uv1[corner]) < uvs);
                    Check(static_cast<size_t>(face.uv2[corner]) < uvs);
                    Check(static_cast<size_t>(face.uv3[corner]) < uvs);
                }
            }
            // Ascending keys, NaN only at the end.
            if (!first) {
                // The negated comparison lets equal keys pass, and also the first NaN after
                // ordinary keys, as any comparison with NaN is false. Once the last key was NaN,
                // the next must be NaN too.
                Check(std::isnan(last) ? std::isnan(face.sortKey) : !(face.sortKey < last));
            }
            // Without this flag a negative first key would be compared with the 0.0 that last
            // starts with, and trap.
            first = false;
            last = face.sortKey;
        }
        for (const lumboengine::SPolVertex& vertex : object->vertices) {
            // A file may list more weights than this: the fourth vertex of SeedModel has five, and
            // the reader has to bring them down to four or fewer.
            Check(vertex.weights.size() <= 4);
            for (const lumboengine::SPolBoneWeight& weight : vertex.weights) {
                // Besides a position in pol.bones, -1 is accepted, so code that uses the position
                // as an index must test for it first.
                Check(weight.bonePosition >= -1 &&
                      weight.bonePosition < static_cast<int32_t>(pol.bones.size()));
            }
        }
    }
    for (const lumboengine::SPolBone& bone : pol.bones) {
        Check(bone.parentPosition >= -1 && bone.parentPosition < static_cast<int32_t>(pol.bones.size()));
    }
}

// Every name is a small picture, except numbered frames, which end each set at
// frame 0; each name gives one texture per run.
class CStandInTextures final : public lumboengine::IPolyTextureSource {
public:
    // An empty name succeeds with no frames, a name containing "[" fails with the list cleared,
    // and any other yields exactly one frame.
    bool LoadFrames(lumboengine::TextureSet& frames, const std::string& name,
                    const std::string& second) override
    {
        frames.clear();
        if (name.empty()) {
            return true;
        }
        lumboengine::GameTexturePtr first = GetTexture(name, second);
        if (!first) {
            return false;
        }
        frames.push_back(first);
        return true;
    }
    lumboengine::GameTexturePtr GetTexture(const std::string& name, const std::string&) override
    {
        if (name.find('[') != std::string::npos) {
            return {};
        }
        // Looking the name up creates an empty entry, and the reference lets the new texture be
        // stored in it directly. If making it fails the entry stays empty, and the next request
        // tries again.
        lumboengine::GameTexturePtr& held = textures_[name];
        if (!held) {
            // Sizes vary with the name so pages take several shapes.
            const int side = 4 << (name.size() % 3);
            // The side is 4, 8 or 16 by the length of the name: "a.png" has 5 characters, so 4 <<
            // 2 = 16, and "bb.png" has 6, so 4 << 0 = 4.
            common::CInterfacePtr<ISurface> surface(factory_->CreateSurface(side, side, 32));
            held = MakeTexture(surface.Get(), name);
        }
        return held;
    }
    lumboengine::GameTexturePtr GetNormalTexture(const std::string& name, const std::string& second) override
    {
        return GetTexture(name, second);
    }
    lumboengine::GameTexturePtr MakeTexture(ISurface* surface, const std::string& name) override
    {
        auto texture = std::make_shared<lumboengine::CGameTexture>();
        // A texture that does not take the surface is dropped, and the caller gets an empty
        // pointer.
        return texture->SetSurface(resources_, surface, name) ? texture : lumboengine::GameTexturePtr();
    }
    ISurfaceFactory* GetSurfaceFactory() override { return factory_.Get(); }
    IGraph* GetGraph() override { return graph::GetGraph().Get(); }

private:
    common::CInterfacePtr<ISurfaceFactory> factory_{new surfacefactory::CSurfaceFactory()};
    // Never opened: textures of level 0 ask nothing of it.
    lumboengine::CResourceManager resources_{{}, {}, {}, {}, false};
    // Declared last, so the map lets go of its textures before the resource manager and surface
    // factory they were made with are destroyed.
    std::map<std::string, lumboengine::GameTexturePtr> textures_;
};

// Each request succeeds, and the text names its set and id, so set 2 with id 5 gives "shader 2 5"
// and different requests stay distinguishable.
class CAnyShaderSource final : public graphengined3d11::IShaderSource {
public:
    bool Load(int set, int id, std::string& text) override
    {
        text = "shader " + std::to_string(set) + " " + std::to_string(id);
        return true;
    }
};

// Only option kind 0 is accepted, and it reads as 0; other kinds report failure, though the value
// is still set to 0.
class CNoOption final : public IDXOption {
public:
    bool Set(int kind, int) override { return kind == 0; }
    bool Get(int kind, int* value) override
    {
        *value = 0;
        return kind == 0;
    }
};

// A graph engine over the recording device, made once; its log is emptied per input.
struct SRecordingEngine {
    SRecordingEngine()
    {
        // The services share ownership of the device factory, which is why its log can still be
        // reached through devices later. Default member initialisers run before this body, so
        // devices and option are ready here.
        graphengined3d11::EngineServices services{devices, std::make_shared<CAnyShaderSource>()};
        engine = new graphengined3d11::CGraphEngine(common::CSize(64, 64), common::CSize(64, 64), 1, 0,
                                                    &option, false, services);
        // The outcome is only stored; CheckMeshList traps if it was false.
        ready = engine->Initialize();
    }

    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    CNoOption option;
    graphengined3d11::CGraphEngine* engine = nullptr;
    bool ready = false;
};

// The object is created on first use and never deleted. The graph engine was given a pointer to
// the option member, so the two have to live equally long.
SRecordingEngine& Engine()
{
    static SRecordingEngine* engine = new SRecordingEngine();
    return *engine;
}

bool Setup()
{
    // Answers message boxes at once with OK, so a run does not wait for a user. It is installed
    // first, to cover the steps after it as well.
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
    lumboengine::RecordMainThread();
    return graph::CreateGraph();
}

// Checks that the meshes, the shared vertex, normal and bone tables and the stored totals agree.
// It runs after the load and again after the reload, so both must leave the same rules intact.
void CheckPolyData(const lumboengine::CPolyData& poly)
{
    int64_t triangles = 0;
    for (const auto& mesh : poly.meshes) {
        Check(mesh != nullptr);
        Check(mesh->bones.size() <= static_cast<size_t>(poly.boneLimit));
        for (const lumboengine::SPolyTriangle& triangle : mesh->triangles) {
            for (const lumboengine::SPolyCorner& corner : triangle.corners) {
                Check(corner.vertex >= 0 && static_cast<size_t>(corner.vertex) < poly.vertices.size());
                Check(corner.normal >= 0 && static_cast<size_t>(corner.normal) < poly.normals.size());
            }
        }
        triangles += static_cast<int64_t>(mesh->triangles.size());
        for (int32_t bone : mesh->bones) {
            Check(bone >= 0 && static_cast<size_t>(bone) < poly.bones.size());
        }
    }
    // The stored total must equal the sum over the meshes, since the checks below compare the
    // collected triangles with that same sum.
    Check(triangles == poly.triangleCount);
    // Tangents are optional, but when present there is one for each vertex.
    Check(poly.tangents.empty() || poly.tangents.size() == poly.vertices.size());
    std::vector<lumboengine::SInputTriangle> collected;
    // The filter accepts each mesh, so the collected list must hold exactly all triangles, and the
    // polygon indices three times as many: 12 triangles give 36.
    Check(poly.CollectTriangles([](const lumboengine::SPolyMesh&) { return true; }, collected));
    Check(collected.size() == static_cast<size_t>(triangles));
    Check(poly.GetFbxPolygonIndices().size() == collected.size() * 3);
    // The results of these four calls are not used; they run only to show that they finish on the
    // model at hand.
    poly.GetModelInfo();
    poly.GetTextureInfo();
    poly.EstimateTextureMemory();
    poly.FindRootBone();
}

// Builds the list for one of the two modes, checks its index and bone ranges, then packs it and
// creates its buffers on the recording engine.
void CheckMeshList(lumboengine::CPolyData& poly, bool skinned)
{
    lumboengine::CSurfaceTextureSet surfaces;
    common::CInterfacePtr<lumboengine::CConstMeshList> list(new lumboengine::CConstMeshList("fuzz", nullptr));
    // A list that declines to build is an accepted outcome, so the remaining checks are skipped
    // rather than trapped.
    if (!list->Build(poly, skinned, surfaces)) {
        return;
    }
    const auto vertices = static_cast<int64_t>(list->GetVertexCount());
    int64_t indices = 0;
    for (size_t i = 0; i < list->GetMeshCount(); ++i) {
        lumboengine::CConstMesh& entry = *list->GetMesh(i);
        Check(entry.HasTriangles());
        // Meshes must lie back to back in the index buffer: with 2 and 3 triangles the first
        // starts at 0, the second at 6, and the total is 15.
        Check(entry.GetFirstIndex() == indices);
        indices += 3 * static_cast<int64_t>(entry.GetTriangleCount());
        const int palette = entry.GetPalette().GetCount();
        // An unskinned mesh has an empty palette, so the bone check further down then leaves -1 as
        // the only value allowed.
        Check(skinned || palette == 0);
        for (const lumboengine::SMeshTriangle& triangle : entry.GetTriangles()) {
            for (int corner = 0; corner < 3; ++corner) {
                const int32_t index = triangle.vertexIndex[corner];
                // Each index has to fall in the mesh's own vertex span, half open at the top. The
                // sum is formed in 64 bits so that lowest vertex plus span cannot overflow.
                Check(index >= entry.GetLowestVertex() &&
                      static_cast<int64_t>(index) < int64_t{entry.GetLowestVertex()} + entry.GetVertexSpan());
                Check(index >= 0 && index < vertices);
                for (int32_t bone : triangle.palette[corner]) {
                    Check(bone >= -1 && bone < palette);
                }
            }
        }
    }
    Check(indices == list->CountIndices());
    const std::vector<uint8_t> packed = list->PackVertices(poly, list->HasNormalMap(), skinned);
    // A packed vertex has the same size in both modes, so the buffer length depends on the vertex
    // count alone.
    Check(packed.size() == static_cast<size_t>(vertices) * lumboengine::kMeshVertexSize);
    SRecordingEngine& engine = Engine();
    // The engine outlives the input, so its log is emptied here; otherwise it would keep growing
    // from run to run.
    engine.devices->log->clear();
    Check(engine.ready);
    Check(list->CreateVertexBuffer(poly, list->HasNormalMap(), skinned, engine.engine));
    Check(list->CreateIndexBuffer(engine.engine));
    // Creating the buffers must succeed even for an empty list, but they count as ready only with
    // at least one vertex, and can be bound only with at least one index.
    Check(list->IsVertexBufferReady() == (vertices > 0));
    Check(list->BindBuffers() == (indices > 0));
}

// No ".bone" files: the bone file has its own target.
class CNoBoneFiles final : public lumboengine::IBoneFileReader {
public:
    bool Read(const std::string&, std::vector<uint8_t>&) override { return false; }
};

// What a scene makes of a loaded model: its skeleton, a collision map of all
// its triangles with the queries over it, and the FBX export.
void UseModel(const lumboengine::CPolyData& poly)
{
    const lumboengine::SSkeletonModel model = lumboengine::MakeSkeletonModel(poly);
    CNoBoneFiles files;
    lumboengine::CSkeleton skeleton;
    // Loading the skeleton may fail without a trap; when it succeeds, the bones, their order and
    // the matrices must each match the model's bone count.
    if (skeleton.Load(&model, files)) {
        Check(skeleton.bones.size() == poly.bones.size());
        Check(skeleton.hierarchyOrder.size() == poly.bones.size());
        // No motion is passed, yet the call must still fill one matrix for each bone.
        skeleton.ApplyMotion(0.0f, nullptr, 33.0f);
        Check(skeleton.boneMatrices.size() == poly.bones.size());
    }

    std::vector<lumboengine::SInputTriangle> triangles;
    Check(poly.CollectTriangles([](const lumboengine::SPolyMesh&) { return true; }, triangles));
    // The model's own height map stays empty without definition data; one of all its triangles stands in.
    lumboengine::CHeightMap heights;
    heights.Build(triangles);
    const lumboengine::CCollisionMap map({std::make_shared<const lumboengine::CDetectPolygonList>(
        triangles, math3d::SVector3{0.0f, 1.0f, 0.0f})});
    math3d::SVector3 low;
    math3d::SVector3 high;
    // The queries take their points from the bounding box, so they are skipped for a model that
    // has none.
    if (poly.GetBoundingBox(low, high)) {
        const math3d::SVector3 middle{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f,
                                      (low.z + high.z) * 0.5f};
        float height = 0.0f;
        map.GetGroundHeight(middle.x, middle.z, height);
        heights.GetHeight(middle.x, middle.z, height);
        math3d::SVector3 out;
        // Runs diagonally from one unit above the low corner to one unit below the opposite one.
        // For a box from 0 to 10 that is (0, 11, 0) to (10, -1, 10), so even a flat model gets a
        // ray that crosses its height.
        map.IntersectRay({low.x, high.y + 1.0f, low.z}, {high.x, low.y - 1.0f, high.z},
                         math3d::SMatrix44::Identity(), out);
        // This ray instead drops straight down through the middle of the box.
        heights.PickRay({middle.x, high.y + 1.0f, middle.z}, {middle.x, low.y - 1.0f, middle.z},
                        math3d::SMatrix44::Identity(), out);
        // Moves a small sphere from the low edge to the middle at half height, so the path leads
        // into the model from its side.
        map.MoveSphere(0.1f, {low.x, middle.y, low.z}, middle, out);
    }
    std::vector<lumboengine::SCollisionLine> lines;
    map.AppendDebugLines(lines);

    lumboengine::SFbxInstance instance;
    instance.number = 1;
    const std::string document = lumboengine::WriteFbxAscii(&poly, instance);
    // The closing brace must be the very last character, with no line break after it, which also
    // shows that the text was written to its end. The empty test comes first because back() needs
    // a character.
    Check(!document.empty() && document.back() == '}');
}

void LoadPolyData(const std::uint8_t* data, std::size_t size)
{
    // Declared before the poly data, so the texture source is still there when the poly data is
    // released.
    CStandInTextures textures;
    common::CInterfacePtr<lumboengine::CPolyData> poly(new lumboengine::CPolyData("fuzz", nullptr));
    // The parity of the input size picks the last flag, so both settings are reached without
    // spending an input byte on it. A refusal here is allowed even though CPolFile read the same
    // bytes.
    if (!poly->Load(data, size, nullptr, "Model\\fuzz.pol", textures, (size & 1) != 0)) {
        return;
    }
    CheckPolyData(*poly.Get());
    UseModel(*poly.Get());
    // Kept to show that reloading with no additional data leaves the number of triangles
    // unchanged.
    const int32_t before = poly->triangleCount;
    poly->ReloadAdditionalData(nullptr);
    CheckPolyData(*poly.Get());
    Check(poly->triangleCount == before);
    CheckMeshList(*poly.Get(), false);
    CheckMeshList(*poly.Get(), true);
}

// Builds a small model of four vertices and three faces that fills each optional table, in the
// given file version and with or without bones. Without bones the vertex weights stay, so their
// bone ids match nothing.
modelpack::SModel SeedModel(uint32_t version, bool boned)
{
    modelpack::SModel model;
    model.version = version;
    model.materials = {{"body", 0, {{"body.png", 1, 1.0f, 1.0f}}, {}},
                       {"multi", 1, {}, {{"a", 0, {{"a.png", 8, 2.0f, 2.0f}}, {}}, {"b", 0, {}, {}}}}};
    modelpack::SObject object;
    object.name = "mesh";
    object.material = 1;
    object.vertices = {{{0, 10, 0}, {{0, 1.0f}}},
                       {{10, 0, 0}, {{0, 0.5f}, {1, 0.5f}}},
                       {{0, 0, 10}, {{1, 1.0f}}},
                       {{5, -5, 5}, {{1, 0.3f}, {0, 0.2f}, {0, 0.2f}, {1, 0.1f}, {0, 0.2f}}}};
    // The indices in the faces count through the three lists as if joined: uv1 takes 0 to 2, uv2
    // is 3 and uv3 is 4, which is why each face uses 3 and 4 for the later sets.
    object.uv1 = {{0, 0}, {1, 0}, {0, 1}};
    object.uv2 = {{0.5f, 0.5f}};
    object.uv3 = {{0.25f, 0.25f}};
    object.colours = {0xFF808080u, 0x40FF0000u};
    object.alphas = {0x80, 0xFF};
    object.values = {3, 4};
    for (std::array<uint32_t, 3> corners : {std::array<uint32_t, 3>{0, 1, 2}, {1, 2, 3}, {0, 2, 3}}) {
        modelpack::SFace face;
        face.vertex = corners;
        face.uv1 = {0, 1, 2};
        face.uv2 = {3, 3, 3};
        face.uv3 = {4, 4, 4};
        face.colour = {0, 1, 0};
        face.alpha = {1, 0, 1};
        face.value = {0, 1, 1};
        face.normal = {0, 1, 0, 0, 1, 0, 0, 1, 0};
        object.faces.push_back(face);
    }
    // Only versions 0 and 1 get a legacy object nested in the mesh.
    if (version < 2) {
        modelpack::SObject legacy;
        legacy.name = "old";
        object.legacy = {legacy};
    }
    // An object marked empty follows the mesh, so readers also meet an entry without geometry.
    modelpack::SObject empty;
    empty.empty = true;
    model.objects = {object, empty};
    if (boned) {
        // The arm names bone 0 as its parent, and its rotation has unit length, as 0.6 * 0.6 + 0.8
        // * 0.8 = 1.
        model.bones = {{"root", 0, -1, {0, 0, 0}, {0, 0, 0, 1}},
                       {"arm", 1, 0, {0, 10, 0}, {0, 0, 0.6f, 0.8f}}};
    }
    return model;
}

}  // namespace

// Writes twelve models, versions 0 to 5 with and without bones, then three special cases. The
// first failure stops it and returns false.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    for (uint32_t version = 0; version <= 5; ++version) {
        for (bool boned : {false, true}) {
            const std::string name = "v" + std::to_string(version) + (boned ? "_boned.pol" : ".pol");
            const std::vector<uint8_t> bytes = modelpack::WritePol(SeedModel(version, boned));
            lumboengine::CPolFile check;
            // Each of these models is read back before it is saved, so a mismatch between writer
            // and reader shows up here and not as a useless seed.
            if (!check.Read(bytes.data(), bytes.size()) || !fuzzharness::WriteSeed(folder, name, bytes)) {
                return false;
            }
        }
    }
    // Simple meshes whose textures share a page, and a two-sided one.
    modelpack::SModel atlas;
    atlas.materials = {{"a", 0, {{"a.png", 1, 1.0f, 1.0f}}, {}}, {"bb", 0, {{"bb.png", 1, 1.0f, 1.0f}}, {}}};
    for (uint32_t m = 0; m < 3; ++m) {
        modelpack::SObject object;
        object.name = m == 2 ? "side(both)" : "plain";
        // The three objects take materials 0, 1 and 0, so the third, whose name marks it as
        // two-sided, shares its texture with the first.
        object.material = m % 2;
        object.vertices = {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{0, 1, 0}, {}}};
        object.uv1 = {{0.25f, -0.75f}, {0.5f, -0.5f}, {0.75f, -0.25f}};
        modelpack::SFace face;
        face.vertex = {0, 1, 2};
        face.uv1 = {0, 1, 2};
        face.normal = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        object.faces = {face};
        atlas.objects.push_back(object);
    }
    if (!fuzzharness::WriteSeed(folder, "atlas.pol", modelpack::WritePol(atlas))) {
        return false;
    }
    // A skinned model with a weight whose bone id matches no bone.
    modelpack::SModel unmatched = SeedModel(4, true);
    // The bones have ids 0 and 1, so id 7 finds none, while the other half of the weight still
    // belongs to the arm.
    unmatched.objects[0].vertices[2].weights = {{7, 0.5f}, {1, 0.5f}};
    if (!fuzzharness::WriteSeed(folder, "unmatched_bone.pol", modelpack::WritePol(unmatched))) {
        return false;
    }
    // A model with no materials, objects or bones covers the paths where each list is empty.
    return fuzzharness::WriteSeed(folder, "empty.pol", modelpack::WritePol(modelpack::SModel{}));
}

// Setup runs once, on the first input, and its result is checked on each one. The scale is set
// before Read, and Walk comes before the load, so a bad index in the parsed file traps before the
// poly data is built from the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = Setup();
    Check(ready);
    lumboengine::CPolFile pol;
    pol.scale = 0.0254f;
    if (pol.Read(data, size)) {
        Walk(pol);
        LoadPolyData(data, size);
    }
    return 0;
}
