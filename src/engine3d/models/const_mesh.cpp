/*
 * Holds one mesh's triangles and draws its range of the index buffer, alone or instanced, in
 * colour or into a shadow map. The constructor gives the mesh's bones compact palette numbers and
 * notes them per corner. AssignVertexIndices then turns each corner into a vertex index and
 * records the vertex range that the draws pass on, so it has to run before them. The public draws
 * share DrawColour and DrawShadowRange, which differ in how the shader state is set up.
 */
#include "engine3d/models/const_mesh.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_mesh.h"
#include "engine3d/rendering/mesh_drawer.h"
#include "graphics/render_param.h"

namespace lumboengine {

namespace {

SVertexKey KeyOf(const SPolyCorner& corner)
{
    SVertexKey key;
    key.positionIndex = corner.vertex;
    key.normalIndex = corner.normal;
    key.colour = corner.colour;
    key.pair1[0] = corner.u1;
    key.pair1[1] = corner.v1;
    key.pair2[0] = corner.u2;
    key.pair2[1] = corner.v2;
    key.pair3[0] = corner.u3;
    key.pair3[1] = corner.v3;
    // Only the low byte reaches the vertex (the top byte of colour 1).
    key.alpha = static_cast<uint8_t>(corner.value & 0xFF);
    return key;
}

// Null for an index outside the vertex list; the callers then skip that corner.
const SPolyVertex* VertexAt(const CPolyData& poly, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < poly.vertices.size()
               ? &poly.vertices[static_cast<size_t>(index)]
               : nullptr;
}

bool IsRemappable(int32_t bone)
{
    return bone >= 0 && bone < kMaxModelBones;
}

}  // namespace

// An index out of range answers 0, which is also a valid bone number, so a caller cannot tell the
// two apart.
int CMatrixIndexList::GetIndex(int index)
{
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)]
                                                                     : 0;
}

// The pointer leads into the list's own storage and lasts only until that storage is resized.
const float* CMatrixList::GetMatrix(int index)
{
    return index >= 0 && static_cast<size_t>(index) < matrices_.size()
               ? matrices_[static_cast<size_t>(index)].m
               : nullptr;
}

void CMatrixList::SetIdentity()
{
    std::fill(matrices_.begin(), matrices_.end(), math3d::SMatrix44::Identity());
}

bool SMeshBuffers::Bind() const
{
    IIndexBuffer* indexBuffer = indices.Get();
    IVertexBuffer* vertexBuffer = vertices.Get();
    return indexBuffer != nullptr && vertexBuffer != nullptr && indexBuffer->Bind() && vertexBuffer->Bind();
}

// Only the keys are filled here. The palettes come from the CConstMesh constructor and the vertex
// indices from AssignVertexIndices.
std::vector<SMeshTriangle> MakeMeshTriangles(const SPolyMesh& mesh)
{
    std::vector<SMeshTriangle> triangles(mesh.triangles.size());
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        for (int corner = 0; corner < 3; ++corner) {
            triangles[i].keys[corner] = KeyOf(mesh.triangles[i].corners[corner]);
        }
    }
    return triangles;
}

CConstMesh::CConstMesh(const SPolyMesh* mesh, const SMeshBuffers* buffers, std::string name,
                       std::vector<SMeshTriangle> triangles, bool skinned, std::span<const int32_t> boneList,
                       const CPolyData& poly, int32_t firstIndex, const CRenderTree* main,
                       const CRenderTree* second)
    : mesh_(mesh),
      buffers_(buffers),
      name_(std::move(name)),
      triangles_(std::move(triangles)),
      firstIndex_(firstIndex),
      skinned_(skinned ? 1 : 0),
      main_(main),
      second_(second)
{
    // A bone the remapping table has no place for is left out, as a weight
    // whose bone matched nothing is: its corners get palette index -1.
    int32_t next = 0;
    // Numbers follow first appearance and stay without gaps, because a repeat fails to insert and
    // uses none up: 7, 3, 7 gives bone 7 number 0 and bone 3 number 1.
    for (int32_t bone : boneList) {
        if (IsRemappable(bone) && boneNumbers_.emplace(bone, next).second) {
            ++next;
        }
    }
    // An unskinned mesh keeps its bone numbers for GetPaletteIndex but gets no palette, and its
    // triangles' palettes stay as they were passed in.
    if (!skinned) {
        return;
    }
    palette_.entries.assign(static_cast<size_t>(next), 0);
    std::array<int32_t, kMaxModelBones> remap;
    remap.fill(-1);
    // The two tables are inverses. For bones 7 and 3 the palette holds 7, 3, while remap[7] is 0
    // and remap[3] is 1.
    for (const auto& [bone, number] : boneNumbers_) {
        palette_.entries[static_cast<size_t>(number)] = bone;
        remap[static_cast<size_t>(bone)] = number;
    }
    for (SMeshTriangle& triangle : triangles_) {
        for (int corner = 0; corner < 3; ++corner) {
            std::vector<int32_t>& palette = triangle.palette[corner];
            // Cleared before the vertex look-up, so a corner with a bad position index ends with
            // an empty palette.
            palette.clear();
            const SPolyVertex* vertex = VertexAt(poly, triangle.keys[corner].positionIndex);
            if (vertex == nullptr) {
                continue;
            }
            for (int32_t bone : vertex->bones) {
                // One entry is pushed per bone of the vertex, even for an unmatched one, so
                // positions here still line up with the vertex's bone list. A bone in range but
                // absent from boneList also gets -1.
                palette.push_back(IsRemappable(bone) ? remap[static_cast<size_t>(bone)] : -1);
            }
        }
    }
}

int32_t CConstMesh::GetPaletteIndex(int32_t modelBone) const
{
    const auto found = boneNumbers_.find(modelBone);
    return found != boneNumbers_.end() ? found->second : -1;
}

// Takes an index for each corner from the given table and stores the range they cover. An empty
// mesh leaves the stored range as it was.
void CConstMesh::AssignVertexIndices(CVertexIndexer& table)
{
    if (triangles_.empty()) {
        return;
    }
    int64_t lowest = std::numeric_limits<int32_t>::max();
    int64_t highest = std::numeric_limits<int32_t>::min();
    for (SMeshTriangle& triangle : triangles_) {
        for (int corner = 0; corner < 3; ++corner) {
            SMeshCorner entry;
            entry.key = &triangle.keys[corner];
            entry.bones = triangle.palette[corner];
            const int index = table.GetIndex(entry);
            triangle.vertexIndex[corner] = index;
            lowest = std::min<int64_t>(lowest, index);
            highest = std::max<int64_t>(highest, index);
        }
    }
    lowestVertex_ = static_cast<int32_t>(lowest);
    // The span counts both ends: indices 12, 15 and 40 give a lowest of 12 and a span of 40 - 12 +
    // 1 = 29. The 64-bit sum cannot overflow before it is narrowed.
    vertexSpan_ = static_cast<int32_t>(highest - lowest + 1);
}

bool CConstMesh::DrawRange(IVertexBuffer* vertices, int instances)
{
    if (vertices == nullptr) {
        return false;
    }
    const int triangles = GetTriangleCount();
    // Zero instances selects the plain indexed draw; a positive count selects the instanced one,
    // even when it is 1.
    if (instances > 0) {
        return vertices->DrawIndexedInstanced(0, lowestVertex_, vertexSpan_, firstIndex_, triangles,
                                              instances);
    }
    return vertices->DrawIndexedTriangles(0, lowestVertex_, vertexSpan_, firstIndex_, triangles);
}

bool CConstMesh::DrawColour(IVertexBuffer* vertices, CDrawParam& draw, CRenderParam& render, int instances)
{
    if (draw.GetSkinning() != 0) {
        // Corners hold palette numbers that mean something only with this mesh's palette, so it
        // replaces the one in the parameters; the matrix list and skinning mode are kept.
        draw.SetMatrixLists(draw.GetMatrixList(), &palette_, draw.GetSkinning());
    }
    const bool drawn = render.DrawMesh(draw) && DrawRange(vertices, instances);
    // Released whether or not the draw succeeded.
    draw.ReleaseInstanceMatrices();
    return drawn;
}

bool CConstMesh::DrawShadowRange(IVertexBuffer* vertices, const SShadowDraw& shadow, CDrawParam& draw,
                                 const float* world, IMatrixList* bones, int instances)
{
    bool drawn = false;
    if (shadow.drawer != nullptr && shadow.drawer->DrawShadow(draw, shadow.lightView, shadow.lightProjection,
                                                              skinned_, world, bones, &palette_)) {
        const bool issued = DrawRange(vertices, instances);
        // EndDraw stands first in the condition so that a successful DrawShadow is closed even
        // when issuing the triangles failed.
        drawn = shadow.drawer->EndDraw() && issued;
    }
    draw.ReleaseInstanceMatrices();
    return drawn;
}

bool CConstMesh::Draw(const CDrawParam& draw, CRenderParam& render)
{
    if (buffers_ == nullptr || !buffers_->Bind()) {
        return false;
    }
    // The shared draw changes the parameters and releases their instance matrices, so it works on
    // a copy and the caller's stay as they were.
    CDrawParam copy(draw);
    return DrawColour(buffers_->vertices.Get(), copy, render, 0);
}

bool CConstMesh::DrawShadow(const SShadowDraw& shadow, const CDrawParam& draw, const float* world,
                            IMatrixList* bones)
{
    if (buffers_ == nullptr || !buffers_->Bind()) {
        return false;
    }
    CDrawParam copy(draw);
    return DrawShadowRange(buffers_->vertices.Get(), shadow, copy, world, bones, 0);
}

// Unlike Draw, this binds no buffers, so the caller must have done so. It also works on the
// caller's own parameters, whose instance matrices are released on return.
bool CConstMesh::DrawInstanced(IVertexBuffer* vertices, CDrawParam& draw, CRenderParam& render)
{
    const int instances = std::max(draw.GetInstanceCount(), 1);
    return DrawColour(vertices, draw, render, instances);
}

bool CConstMesh::DrawInstancedShadow(IVertexBuffer* vertices, const SShadowDraw& shadow, CDrawParam& draw,
                                     IMatrixList* bones)
{
    // The copies carry their own world matrices.
    static const math3d::SMatrix44 kIdentity = math3d::SMatrix44::Identity();
    // A count below 1 is raised to 1, since 0 would switch DrawRange to the plain draw.
    const int instances = std::max(draw.GetInstanceCount(), 1);
    return DrawShadowRange(vertices, shadow, draw, kIdentity.m, bones, instances);
}

// Only ever grows the box, so the caller must start it from a real box or an inverted one. Corners
// with a bad position index add nothing.
void CConstMesh::ExtendBounds(const SMeshTriangle& triangle, const CPolyData& poly, SBoundingBox& box)
{
    for (const SVertexKey& key : triangle.keys) {
        const SPolyVertex* vertex = VertexAt(poly, key.positionIndex);
        if (vertex == nullptr) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            box.minimum[axis] = std::min(box.minimum[axis], vertex->position[axis]);
            box.maximum[axis] = std::max(box.maximum[axis], vertex->position[axis]);
        }
    }
}

}  // namespace lumboengine
