/*
 * Turns loaded model data into what the device draws, in two stages. Build reads the materials
 * before the meshes, because each mesh entry takes pointers to its material nodes, and then
 * numbers the corners of all entries in one shared vertex table. CreateSharedBuffers needs a
 * finished Build: it packs that table into the vertex buffer and writes the corner indices in the
 * same entry order from which Build counted each entry's first index. The entries hold plain
 * pointers to the buffers, the nodes and the poly data, so the list keeps all of these alive and
 * lets the entries go before the nodes and the data.
 */
#include "engine3d/models/const_mesh_list.h"

#include <limits>

#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/rendering/surface_texture.h"
#include "graphics/graph_engine_interface.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// Where the four bone index bytes and the four weights sit in a packed vertex.
constexpr size_t kSkinOffset = kMeshVertexSize - 4 - 4 * sizeof(float);

// A model material as its texture node reads it.
class CMaterialNodeSource final : public IRenderTreeMaterial {
public:
    // Wraps the whole tree of sub-materials by recursion. A null sub-material keeps its place as a
    // null child, so that child numbers stay equal to the model's sub-material numbers.
    explicit CMaterialNodeSource(const SPolyMaterial& material) : material_(material)
    {
        for (const auto& sub : material.subMaterials) {
            children_.push_back(sub != nullptr ? std::make_unique<CMaterialNodeSource>(*sub) : nullptr);
        }
    }

    uint8_t GetSubMaterialFlag() const override { return material_.subMaterialFlag; }
    float GetTextureFactorU() const override { return material_.GetTextureFactors().first; }
    float GetTextureFactorV() const override { return material_.GetTextureFactors().second; }
    int GetColourFrameCount() const override { return static_cast<int>(material_.frames.size()); }
    const CGameTexture* GetColourFrame(int index) const override
    {
        // No range check: the index must be below GetColourFrameCount. GetSubMaterial has the same
        // precondition.
        return material_.frames[static_cast<size_t>(index)].get();
    }
    const CGameTexture* GetLightMap() const override { return material_.lightMap.get(); }
    const CGameTexture* GetNormalTexture() const override { return material_.normalTexture.get(); }
    int GetSubMaterialCount() const override { return static_cast<int>(children_.size()); }
    const IRenderTreeMaterial* GetSubMaterial(int index) const override
    {
        return children_[static_cast<size_t>(index)].get();
    }
    const std::string& GetName() const override { return material_.name; }

private:
    // Only referred to, so the model material must outlive this source; Build uses the source as a
    // temporary for a single call.
    const SPolyMaterial& material_;
    std::vector<std::unique_ptr<CMaterialNodeSource>> children_;
};

const CRenderTree* FindNode(const std::unordered_map<int32_t, std::unique_ptr<CRenderTree>>& table,
                            int32_t material)
{
    const auto entry = table.find(material);
    return entry != table.end() ? entry->second.get() : nullptr;
}

// Skin weights of the corner's bones, with every bone the palette has no place
// for (-1) drawn as bone 0 with weight 0.
void RewriteUnmatchedBones(const SMeshCorner& corner, const SMeshSource& source, uint8_t* vertex)
{
    bool unmatched = false;
    for (int32_t bone : corner.bones) {
        unmatched = unmatched || bone < 0;
    }
    if (!unmatched) {
        return;
    }
    // A position index outside the table leaves the weights empty; the bones are still rewritten
    // below.
    const int32_t position = corner.key->positionIndex;
    std::vector<float> weights;
    if (position >= 0 && static_cast<size_t>(position) < source.positions.size()) {
        weights = source.positions[static_cast<size_t>(position)].weights;
    }
    // Works on copies, so the corner in the vertex table keeps its -1. Palette indices {3, -1}
    // with weights {0.7, 0.3} become {3, 0} with {0.7, 0}; the weights that matched are not scaled
    // up.
    std::vector<int32_t> bones = corner.bones;
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i] < 0) {
            bones[i] = 0;
            if (i < weights.size()) {
                weights[i] = 0.0f;
            }
        }
    }
    // The skin data is the tail of the 88-byte vertex: 88 - 4 - 16 puts it at byte 68.
    WriteSkinWeights(bones, weights, vertex + kSkinOffset);
}

SMeshSource MakeMeshSource(const CPolyData& poly, bool tangents)
{
    SMeshSource source;
    source.positions.reserve(poly.vertices.size());
    for (const SPolyVertex& vertex : poly.vertices) {
        source.positions.push_back(
            {{vertex.position[0], vertex.position[1], vertex.position[2]}, vertex.weights});
    }
    source.normals.reserve(poly.normals.size());
    for (const SPolyNormal& normal : poly.normals) {
        source.normals.push_back({normal.direction[0], normal.direction[1], normal.direction[2]});
    }
    // Without a normal map the tangents stay empty, in step with the tangents flag that
    // PackVertices sets from the same value.
    if (tangents) {
        source.tangents.reserve(poly.tangents.size());
        for (const auto& tangent : poly.tangents) {
            source.tangents.push_back({tangent[0], tangent[1], tangent[2]});
        }
    }
    return source;
}

}  // namespace

bool ReportMissingMaterial(const std::string& meshName)
{
    return ReportEngineError("メッシュ【 "_sj + meshName + " 】にマテリアルが存在しません"_sj);
}

CConstMeshList::CConstMeshList(std::string name, CResourceCacheBase* cache)
    : CResourceCacheObject<CConstMeshList>(std::move(name), cache)
{
    materials_.rehash(8);
    materials_.max_load_factor(1.0f);
}

CConstMeshList::~CConstMeshList()
{
    // The mesh entries point into the material nodes and the poly data, so they are destroyed
    // before either is released.
    buffers_.indices.Reset();
    buffers_.vertices.Reset();
    vertexTable_ = CVertexIndexer();
    meshes_.clear();
    materials_.clear();
    poly_.Reset();
}

void CConstMeshList::Clear()
{
    buffers_.indices.Reset();
    buffers_.vertices.Reset();
    vertexTable_ = CVertexIndexer();
    meshes_.clear();
    // The swap also drops the old bucket array, which clear() may keep; the fresh map then needs
    // its load factor and bucket count set again as in the constructor.
    std::unordered_map<int32_t, std::unique_ptr<CRenderTree>>().swap(materials_);
    materials_.max_load_factor(1.0f);
    materials_.rehash(8);
    skinned_ = 0;
    buffersCreated_ = 0;
    poly_.Reset();
}

bool CConstMeshList::Build(CPolyData& poly, bool skinned, CSurfaceTextureSet& surfaces)
{
    Clear();
    for (const auto& [index, material] : poly.materials) {
        if (material == nullptr) {
            return false;
        }
        auto node = std::make_unique<CRenderTree>();
        if (!node->Build(CMaterialNodeSource(*material), surfaces)) {
            return false;
        }
        // The map owns the node through a pointer, so the address handed to the mesh entries stays
        // valid when the map rehashes.
        materials_[index] = std::move(node);
    }
    meshes_.reserve(poly.meshes.size());
    int32_t firstIndex = 0;
    for (const auto& mesh : poly.meshes) {
        if (mesh == nullptr) {
            return false;
        }
        // A mesh without triangles gets no entry, and its material is not looked up, so a missing
        // one does not fail the build.
        if (mesh->triangles.empty()) {
            continue;
        }
        const CRenderTree* main = nullptr;
        const CRenderTree* second = nullptr;
        if (!FindMaterial(mesh->material, mesh->subMaterial, mesh->thirdUV != 0, main, second)) {
            return ReportMissingMaterial(mesh->name);
        }
        meshes_.push_back(std::make_unique<CConstMesh>(mesh.get(), &buffers_, mesh->name,
                                                       MakeMeshTriangles(*mesh), skinned, mesh->bones, poly,
                                                       firstIndex, main, second));
        // Three indices per triangle: meshes of 10, 0 and 4 triangles give entries starting at 0
        // and 30, and the next would start at 42. FillIndices16 and FillIndices32 rely on this
        // order.
        firstIndex += 3 * static_cast<int32_t>(mesh->triangles.size());
    }
    // One table for all entries, so equal corners of different meshes can share a vertex.
    vertexTable_ = CVertexIndexer();
    for (const auto& entry : meshes_) {
        entry->AssignVertexIndices(vertexTable_);
    }
    skinned_ = skinned ? 1 : 0;
    // Set last: after a failed build poly_ is still empty, and CreateSharedBuffers refuses to run.
    poly_ = common::CInterfacePtr<CPolyData>::Share(&poly);
    return true;
}

bool CConstMeshList::FindMaterial(int32_t material, int32_t subMaterial, bool twoMaterials,
                                  const CRenderTree*& main, const CRenderTree*& second) const
{
    main = nullptr;
    second = nullptr;
    main = FindNode(materials_, material);
    if (main == nullptr) {
        return false;
    }
    const int children = main->GetChildCount();
    // First choice, for both forms: a flagged material hands over to one of its children. With 3
    // children, sub-material 2 takes child 2, while 7 or -1 takes child 0.
    if (main->GetSubMaterialFlag() != 0 && children > 0) {
        if (subMaterial >= 0 && subMaterial < children && main->GetChild(subMaterial) != nullptr) {
            main = main->GetChild(subMaterial);
        } else if (main->GetChild(0) != nullptr) {
            main = main->GetChild(0);
        }
    }
    if (!twoMaterials) {
        return main != nullptr;
    }
    // The two-material form needs a parent of a pair. If the node chosen above is not flagged, the
    // search returns to the top node, so sub-material 2 of a plain set still yields children 0 and
    // 1; a flagged child supplies its own pair.
    if (main->GetSubMaterialFlag() == 0) {
        main = FindNode(materials_, material);
        if (main == nullptr) {
            return false;
        }
    } else if (main->GetChildCount() == 0) {
        // A flagged node without children is drawn as it is, with no second material.
        return true;
    }
    second = main->GetChildCount() >= 2 ? main->GetChild(1) : nullptr;
    // A plain material without children cannot give a pair; Build reports this as a missing
    // material.
    if (main->GetChildCount() == 0) {
        main = nullptr;
        return false;
    }
    main = main->GetChild(0);
    return true;
}

bool CConstMeshList::HasNormalMap() const
{
    for (const auto& [index, node] : materials_) {
        if (node != nullptr && node->HasNormalMap()) {
            return true;
        }
    }
    return false;
}

bool CConstMeshList::CreateSharedBuffers(IGraphEngine* engine)
{
    if (AreBuffersCreated()) {
        return true;
    }
    // The flag is set only after both succeed. If the index buffer fails, the next call makes the
    // vertex buffer again too.
    if (!poly_ || !CreateVertexBuffer(*poly_.Get(), HasNormalMap(), IsSkinned(), engine) ||
        !CreateIndexBuffer(engine)) {
        return false;
    }
    SetBuffersCreated();
    return true;
}

bool CConstMeshList::AreTexturesReady() const
{
    for (const auto& [index, node] : materials_) {
        if (node != nullptr && !node->CheckTextures()) {
            return false;
        }
    }
    return true;
}

bool CConstMeshList::IsVertexBufferReady() const
{
    IVertexBuffer* vertices = buffers_.vertices.Get();
    return vertices != nullptr && vertices->IsCreated() && vertices->IsWritten();
}

std::vector<uint8_t> CConstMeshList::PackVertices(const CPolyData& poly, bool hasNormalMap,
                                                  bool skinned) const
{
    const std::vector<SMeshCorner>& corners = vertexTable_.Corners();
    std::vector<uint8_t> bytes(corners.size() * kMeshVertexSize);
    SMeshVertexFlags flags;
    // The flags are for the whole buffer: one mesh with a second or third UV set turns that part
    // on for every vertex.
    for (const auto& mesh : poly.meshes) {
        flags.secondPair = flags.secondPair || (mesh != nullptr && mesh->secondUV != 0);
        flags.alphaAndThirdPair = flags.alphaAndThirdPair || (mesh != nullptr && mesh->thirdUV != 0);
    }
    flags.tangents = hasNormalMap;
    flags.skinned = skinned;
    const SMeshSource source = MakeMeshSource(poly, hasNormalMap);
    GatherVertices(corners, source, flags, bytes.data());
    // Must follow GatherVertices, whose skin bytes this pass overwrites for the corners with a -1
    // bone.
    if (skinned) {
        for (size_t i = 0; i < corners.size(); ++i) {
            RewriteUnmatchedBones(corners[i], source, bytes.data() + i * kMeshVertexSize);
        }
    }
    return bytes;
}

bool CConstMeshList::CreateVertexBuffer(const CPolyData& poly, bool hasNormalMap, bool skinned,
                                        IGraphEngine* engine)
{
    const size_t count = GetVertexCount();
    if (count == 0) {
        return true;
    }
    // Keeps the total byte size within an int: at 88 bytes each, up to 24403223 vertices.
    if (engine == nullptr || count > static_cast<size_t>(std::numeric_limits<int>::max() / kMeshVertexSize)) {
        return false;
    }
    const std::vector<uint8_t> bytes = PackVertices(poly, hasNormalMap, skinned);
    buffers_.vertices.Reset(engine->CreateVertexBuffer());
    if (!buffers_.vertices) {
        return false;
    }
    return buffers_.vertices->CreateImmutable(static_cast<int>(count), kMeshVertexElements,
                                              kMeshVertexElementCount, bytes.data());
}

int CConstMeshList::CountIndices() const
{
    int64_t count = 0;
    for (const auto& entry : meshes_) {
        count += 3 * static_cast<int64_t>(entry->GetTriangleCount());
    }
    // Summed in 64 bits, then limited so that four bytes per index still fit an int; -1 tells
    // CreateIndexBuffer to fail.
    return count <= std::numeric_limits<int>::max() / 4 ? static_cast<int>(count) : -1;
}

// The caller provides room for CountIndices() values; nothing is checked here.
void CConstMeshList::FillIndices16(uint16_t* out) const
{
    for (const auto& entry : meshes_) {
        for (const SMeshTriangle& triangle : entry->GetTriangles()) {
            for (int32_t index : triangle.vertexIndex) {
                *out++ = static_cast<uint16_t>(index);
            }
        }
    }
}

void CConstMeshList::FillIndices32(uint32_t* out) const
{
    for (const auto& entry : meshes_) {
        for (const SMeshTriangle& triangle : entry->GetTriangles()) {
            for (int32_t index : triangle.vertexIndex) {
                *out++ = static_cast<uint32_t>(index);
            }
        }
    }
}

bool CConstMeshList::CreateIndexBuffer(IGraphEngine* engine)
{
    const int count = CountIndices();
    if (count == 0) {
        // Nothing to draw; a buffer of no indices cannot be made.
        return true;
    }
    if (count < 0 || engine == nullptr) {
        return false;
    }
    buffers_.indices.Reset(engine->CreateIndexBuffer());
    if (!buffers_.indices) {
        return false;
    }
    // At 65535 vertices the highest index is 65534, which still fits 16 bits. The buffer is told
    // the width by the second argument, which must match the element type filled in.
    if (GetVertexCount() > kMaxShortIndexVertices) {
        std::vector<uint32_t> indices(static_cast<size_t>(count));
        FillIndices32(indices.data());
        return buffers_.indices->CreateImmutable(count, true, indices.data());
    }
    std::vector<uint16_t> indices(static_cast<size_t>(count));
    FillIndices16(indices.data());
    return buffers_.indices->CreateImmutable(count, false, indices.data());
}

CResourceCacheBase::EntryPtr MakeConstMeshList(const std::string& name, CResourceCacheBase* cache,
                                               CPolyData& poly, bool skinned, CSurfaceTextureSet& surfaces)
{
    common::CInterfacePtr<CConstMeshList> list(new CConstMeshList(name, cache));
    if (!list->Build(poly, skinned, surfaces)) {
        return {};
    }
    // Hands the typed pointer over as the cache's own entry pointer.
    return CResourceCache<CConstMeshList>::Erase(std::move(list));
}

}  // namespace lumboengine
