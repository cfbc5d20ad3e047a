// The device-ready form of one loaded model, shared by every instance that
// shows it: a texture node tree per material, one mesh entry per mesh with
// triangles, one vertex table for all of them and one vertex and one index
// buffer for the whole model. Built on the job thread, read-only afterwards;
// only the buffers are made later, on the main thread, by the first owner
// that needs them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "engine3d/core/mesh_vertex.h"
#include "engine3d/core/resource_cache.h"
#include "engine3d/core/resource_cache_object.h"
#include "engine3d/models/const_mesh.h"
#include "engine3d/rendering/render_tree.h"

class IGraphEngine;

namespace lumboengine {

class CPolyData;
class CSurfaceTextureSet;

// The ten elements of the 88-byte mesh vertex, position to bone weights.
inline constexpr int kMeshVertexElements[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
inline constexpr int kMeshVertexElementCount = 10;
// Vertex tables longer than this need 32-bit indices.
inline constexpr size_t kMaxShortIndexVertices = 65535;

// Reports that a mesh's material is missing through the engine's error report; false.
bool ReportMissingMaterial(const std::string& meshName);

class CConstMeshList : public CResourceCacheObject<CConstMeshList> {
public:
    CConstMeshList(std::string name, CResourceCacheBase* cache);
    CConstMeshList(const CConstMeshList&) = delete;
    CConstMeshList& operator=(const CConstMeshList&) = delete;

    // The material nodes, the mesh entries and the vertex table; false, with
    // the message, when a mesh's material is missing, and without one for a
    // null mesh or material. The list holds the poly data its entries point
    // into for as long as it lives.
    bool Build(CPolyData& poly, bool skinned, CSurfaceTextureSet& surfaces);
    // Buffers, vertex table, entries and material nodes released, flags cleared.
    void Clear();

    // One 88-byte vertex per vertex-table entry; true without a buffer when the table is empty.
    bool CreateVertexBuffer(const CPolyData& poly, bool hasNormalMap, bool skinned, IGraphEngine* engine);
    // Every entry's triangles in entry order, 32-bit when the vertex table
    // passes 65535 entries; true without a buffer when there are no triangles.
    bool CreateIndexBuffer(IGraphEngine* engine);
    // Main thread: both buffers of the list, unless an owner has made them
    // already (every instance of the model shares them); false when either
    // cannot be made, and a later call tries again.
    bool CreateSharedBuffers(IGraphEngine* engine);
    // Every material node has its device textures in place.
    bool AreTexturesReady() const;
    // One node of the material table, or any node below one, has a normal map.
    bool HasNormalMap() const;
    // The vertex buffer has its device buffer and its contents.
    bool IsVertexBufferReady() const;
    bool BindBuffers() const { return buffers_.Bind(); }

    // The nodes a mesh of material `material` draws with: the sub-material
    // `subMaterial` (child 0 when out of range) and, for the two-material
    // form, the first two children. Both out-values start null.
    bool FindMaterial(int32_t material, int32_t subMaterial, bool twoMaterials, const CRenderTree*& main,
                      const CRenderTree*& second) const;

    int CountIndices() const;
    void FillIndices16(uint16_t* out) const;
    void FillIndices32(uint32_t* out) const;
    // The packed bytes of every vertex-table entry (88 each), as the vertex buffer receives them.
    std::vector<uint8_t> PackVertices(const CPolyData& poly, bool hasNormalMap, bool skinned) const;

    size_t GetMeshCount() const { return meshes_.size(); }
    CConstMesh* GetMesh(size_t index) const
    {
        return index < meshes_.size() ? meshes_[index].get() : nullptr;
    }
    size_t GetVertexCount() const { return vertexTable_.Corners().size(); }
    const std::unordered_map<int32_t, std::unique_ptr<CRenderTree>>& GetMaterials() const
    {
        return materials_;
    }
    const SMeshBuffers& GetBuffers() const { return buffers_; }
    bool IsSkinned() const { return skinned_ != 0; }
    bool AreBuffersCreated() const { return buffersCreated_ != 0; }
    void SetBuffersCreated() { buffersCreated_ = 1; }

protected:
    ~CConstMeshList() override;

private:
    common::CInterfacePtr<CPolyData> poly_;
    std::unordered_map<int32_t, std::unique_ptr<CRenderTree>> materials_;
    std::vector<std::unique_ptr<CConstMesh>> meshes_;
    CVertexIndexer vertexTable_;
    SMeshBuffers buffers_;
    uint8_t skinned_ = 0;
    uint8_t buffersCreated_ = 0;
};

// A list made and built for the resource manager's cache of mesh lists; empty
// (the list released) when the build fails.
CResourceCacheBase::EntryPtr MakeConstMeshList(const std::string& name, CResourceCacheBase* cache,
                                               CPolyData& poly, bool skinned, CSurfaceTextureSet& surfaces);

}  // namespace lumboengine
