// One mesh of a model as the draws see it: its triangles, where its corners sit
// in the model's shared vertex table, the bone palette a skinned draw uploads,
// and the draws of its range of the model's shared buffers. Made with the
// model's constant mesh list and read-only afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/core/mesh_vertex.h"
#include "graphics/draw_param.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/mesh_param_interface.h"

namespace lumboengine {

class CMeshDrawer;
class CPolyData;
class CRenderParam;
class CRenderTree;
struct SPolyMesh;

// Places of the bone remapping table: the model bone indices a skinned mesh
// can use. A weight on any other index is drawn as bone 0 with weight 0.
inline constexpr int32_t kMaxModelBones = 1024;

// The model bone indices one mesh uses; position = palette index.
class CMatrixIndexList final : public IMatrixIndexList {
public:
    int GetCount() override { return static_cast<int>(entries.size()); }
    // 0 for an index out of range.
    int GetIndex(int index) override;

    std::vector<int32_t> entries;
};

// Bone matrices (4 x 4, row vectors, translation in the fourth row).
class CMatrixList final : public IMatrixList {
public:
    int GetCount() override { return static_cast<int>(matrices_.size()); }
    // Null for an index out of range.
    const float* GetMatrix(int index) override;

    // New places are identity matrices.
    void Resize(size_t count) { matrices_.resize(count, math3d::SMatrix44::Identity()); }
    void SetIdentity();
    math3d::SMatrix44& operator[](size_t index) { return matrices_[index]; }
    std::vector<math3d::SMatrix44>& Matrices() { return matrices_; }
    const std::vector<math3d::SMatrix44>& Matrices() const { return matrices_; }

private:
    std::vector<math3d::SMatrix44> matrices_;
};

// The vertex and index buffer every mesh of one model draws from.
struct SMeshBuffers {
    // The index buffer, then the vertex buffer; false when either is missing or its bind fails.
    bool Bind() const;

    common::CInterfacePtr<IVertexBuffer> vertices;
    common::CInterfacePtr<IIndexBuffer> indices;
};

// Where a shadow-map pass draws: the map's mesh drawer and the light's view and projection.
struct SShadowDraw {
    CMeshDrawer* drawer = nullptr;
    math3d::SMatrix44 lightView = math3d::SMatrix44::Identity();
    math3d::SMatrix44 lightProjection = math3d::SMatrix44::Identity();
};

// One triangle of a mesh entry: per corner what the vertex table compares (the
// model corner's numbers) and the palette indices of the corner's vertex
// bones; then the corners' places in the vertex table, -1 until assigned.
struct SMeshTriangle {
    SVertexKey keys[3];
    std::vector<int32_t> palette[3];
    int32_t vertexIndex[3] = {-1, -1, -1};
};

// An axis-aligned box; starts inside out, so that the first point sets it.
struct SBoundingBox {
    float minimum[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float maximum[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
};

// The triangle records of a model mesh, palettes empty and indices unassigned.
std::vector<SMeshTriangle> MakeMeshTriangles(const SPolyMesh& mesh);

class CConstMesh {
public:
    // Numbers the bone list's bones in order of first appearance; a skinned
    // entry also fills its palette and gives every corner the palette indices
    // of its vertex's bones (-1 for a bone outside the list).
    CConstMesh(const SPolyMesh* mesh, const SMeshBuffers* buffers, std::string name,
               std::vector<SMeshTriangle> triangles, bool skinned, std::span<const int32_t> boneList,
               const CPolyData& poly, int32_t firstIndex, const CRenderTree* main, const CRenderTree* second);
    CConstMesh(const CConstMesh&) = delete;
    CConstMesh& operator=(const CConstMesh&) = delete;

    // Finds or appends every corner in the model's vertex table, then the
    // lowest index and the span the corners cover.
    void AssignVertexIndices(CVertexIndexer& table);

    // Bind the model's buffers and draw this entry's range with a copy of the draw parameters.
    bool Draw(const CDrawParam& draw, CRenderParam& render);
    bool DrawShadow(const SShadowDraw& shadow, const CDrawParam& draw, const float* world,
                    IMatrixList* bones);
    // The same for a batch, on buffers the caller bound: one copy per instance
    // matrix of the draw parameters, whose matrices are freed afterwards.
    bool DrawInstanced(IVertexBuffer* vertices, CDrawParam& draw, CRenderParam& render);
    bool DrawInstancedShadow(IVertexBuffer* vertices, const SShadowDraw& shadow, CDrawParam& draw,
                             IMatrixList* bones);

    // Widens the box by the model positions of the triangle's corners.
    static void ExtendBounds(const SMeshTriangle& triangle, const CPolyData& poly, SBoundingBox& box);

    const SPolyMesh* GetPolyMesh() const { return mesh_; }
    const SMeshBuffers* GetBuffers() const { return buffers_; }
    const std::string& GetName() const { return name_; }
    const std::vector<SMeshTriangle>& GetTriangles() const { return triangles_; }
    bool HasTriangles() const { return !triangles_.empty(); }
    int32_t GetTriangleCount() const { return static_cast<int32_t>(triangles_.size()); }
    // Palette index of a model bone; -1 when the entry does not number it.
    int32_t GetPaletteIndex(int32_t modelBone) const;
    CMatrixIndexList& GetPalette() { return palette_; }
    int32_t GetFirstIndex() const { return firstIndex_; }
    int32_t GetLowestVertex() const { return lowestVertex_; }
    int32_t GetVertexSpan() const { return vertexSpan_; }
    bool IsSkinned() const { return skinned_ != 0; }
    const CRenderTree* GetMainNode() const { return main_; }
    const CRenderTree* GetSecondNode() const { return second_; }

private:
    bool DrawRange(IVertexBuffer* vertices, int instances);
    bool DrawColour(IVertexBuffer* vertices, CDrawParam& draw, CRenderParam& render, int instances);
    bool DrawShadowRange(IVertexBuffer* vertices, const SShadowDraw& shadow, CDrawParam& draw,
                         const float* world, IMatrixList* bones, int instances);

    const SPolyMesh* mesh_;
    const SMeshBuffers* buffers_;
    std::string name_;
    std::vector<SMeshTriangle> triangles_;
    std::unordered_map<int32_t, int32_t> boneNumbers_;
    CMatrixIndexList palette_;
    int32_t firstIndex_ = 0;
    int32_t lowestVertex_ = 0;
    int32_t vertexSpan_ = 0;
    uint8_t skinned_ = 0;
    const CRenderTree* main_;
    const CRenderTree* second_;
};

}  // namespace lumboengine
