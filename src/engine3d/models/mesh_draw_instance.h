// The draw instance of one mesh of one shown model: a mesh entry of the
// model's shared constant mesh list joined with what changes per instance
// (colours, opacity, texture frame and scroll, depth) and with its owner's
// draw state (world matrix, bone matrices, shadow and edge switches). Poly
// objects and motion objects keep their meshes in a mesh list and forward
// the renderer's calls to it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "engine3d/models/animated_mesh.h"
#include "engine3d/models/const_mesh.h"
#include "engine3d/rendering/draw_instance.h"
#include "engine3d/rendering/sphere_volume.h"

namespace lumboengine {

class CConstMeshList;
class CPolyData;
class CRenderTree;
class CShadowMapBuffer;
struct SPolyMesh;

// What a mesh reads of its owner, live, every draw.
struct SMeshOwnerState {
    uint8_t receiveShadow = 0;
    uint8_t castShadow = 0;
    uint8_t edge = 0;
    // Translucent meshes also draw into the translucent depth pass.
    uint8_t translucentDepth = 0;
    math3d::SMatrix44 world = math3d::SMatrix44::Identity();
    // Null for owners that are not skinned.
    IMatrixList* bones = nullptr;
};

// Batch draws take at most this many instances at once.
inline constexpr size_t kMeshBatchGroup = 64;
// Sprite meshes cut texels whose alpha is below this.
inline constexpr int kSpriteAlphaReference = 192;

class CMesh final : public IDrawInstance, public IAnimatedMesh {
public:
    CMesh(const SMeshOwnerState* owner, const CRenderTree* main, const CRenderTree* second,
          const SPolyMesh* mesh, bool skinned, CConstMesh* entry);
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine) override;
    // Shadow maps draw meshes through the form below.
    bool DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine) override;
    // The alpha-blend flag, else an alpha other than exactly 1.
    bool IsTranslucent() override;
    float GetDepth() override { return depth_; }
    // Level 0 the main node's light map, other levels its colour frame; 0 for none.
    uintptr_t GetBatchKey(int level) override;
    bool CastsShadow() override { return false; }
    const CSphereVolume& GetBoundingSphere() override { return SharedEmptySphere<CMesh>(); }

    // Into a shadow map: meshes that make shadows, are fully opaque and whose owner casts shadows.
    bool DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine);
    bool DrawsShadow() const;
    // The main node's colour frame at the texture frame; null without one.
    ITexture* ColourTexture() const;
    bool DrawsInPass(int passType) const;
    // Triangles, a mesh that is not a collision mesh, and the pass.
    bool CanDraw(int passType) const;
    // Sets the pass's render states on the engine and fills the draw parameters.
    void FillDrawParam(int passType, CDrawParam& draw, IGraphEngine* engine) const;

    // The u and v of the texture scroll advanced by the mesh's speeds per
    // second over the elapsed milliseconds, brought back into [0, 1].
    void ScrollTexture(float elapsedMs);

    // Lexicographic over the entry, multiply and add colours, grayscale value,
    // texture frame and scroll; the alpha is in neither key.
    static bool BatchLess(const CMesh& a, const CMesh& b);
    static bool BatchEqual(const CMesh& a, const CMesh& b);

    void SetMultiplyColour(const float colour[4]);
    void SetAddColour(const float colour[4]);
    void SetGrayscale(float value) { grayscale_ = value; }

    // What the motion keys animate.
    const std::string& GetMeshName() const override { return name_; }
    void SetMultiplyColour(const math3d::SVector4& colour) override;
    void SetAddColour(const math3d::SVector4& colour) override;
    void SetAlpha(float alpha) override { alpha_ = alpha; }
    void SetTextureFrame(int32_t frame) override { textureFrame_ = frame; }
    void SetCentre(const float centre[3]);
    void SetDepth(float depth) { depth_ = depth; }

    const SPolyMesh* GetPolyMesh() const { return mesh_; }
    CConstMesh* GetEntry() const { return entry_; }
    const SMeshOwnerState* GetOwner() const { return owner_; }
    const std::string& GetName() const { return name_; }
    uint8_t GetSkinned() const { return skinned_; }
    const float* GetCentre() const { return centre_; }
    const float* GetMultiplyColour() const { return multiply_; }
    const float* GetAddColour() const { return add_; }
    float GetAlpha() const { return alpha_; }
    float GetGrayscale() const { return grayscale_; }
    int32_t GetTextureFrame() const { return textureFrame_; }
    float GetScrollU() const { return scroll_[0]; }
    float GetScrollV() const { return scroll_[1]; }
    const CRenderTree* GetMainNode() const { return main_; }
    const CRenderTree* GetSecondNode() const { return second_; }

private:
    bool IsOpaque() const;

    const SPolyMesh* mesh_;
    CConstMesh* entry_;
    const SMeshOwnerState* owner_;
    std::string name_;
    uint8_t skinned_;
    float centre_[3] = {};
    float depth_ = 0.0f;
    float multiply_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float add_[4] = {};
    float alpha_ = 0.0f;
    float grayscale_ = 0.0f;
    int32_t textureFrame_ = 0;
    const CRenderTree* main_;
    const CRenderTree* second_;
    float scroll_[2] = {};
};

// The meshes of one owner, one per model mesh with triangles, in model order.
class CMeshList {
public:
    // A mesh per model mesh with triangles, over the list's entries; false at
    // a null mesh, and with the message at a mesh whose material is missing
    // (the meshes made before stay, the list is not kept).
    bool Create(const CPolyData& poly, const SMeshOwnerState* owner, CConstMeshList* list);
    // Each centre: the middle of the box around its entry's corner positions.
    void UpdateCentres(const CPolyData& poly);
    // Each depth: z of the centre through the matrix, divided by w when w is neither 0 nor 1.
    void UpdateDepths(const math3d::SMatrix44& matrix);
    void ScrollTextures(float elapsedMs);
    // Once the vertex buffer is ready: translucent or skinned meshes into the
    // first list, the others into the batchable second.
    void Split(std::vector<IDrawInstance*>& translucentOrSkinned, std::vector<CMesh*>& batchable) const;
    bool AnyDrawsInPass(int passType) const;
    // Any mesh is translucent.
    bool IsTranslucent() const;
    // The first non-zero key of the meshes, in order; 0 when none.
    uintptr_t GetBatchKey(int level) const;
    // Every mesh in order; false at the first failure.
    bool Draw(int passType, CRenderParam& render, IGraphEngine* engine);
    bool DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine);
    void Clear();

    CConstMeshList* GetConstMeshList() const { return list_; }
    size_t GetCount() const { return meshes_.size(); }
    CMesh& operator[](size_t index) const { return *meshes_[index]; }
    const std::vector<std::unique_ptr<CMesh>>& Meshes() const { return meshes_; }
    // The same meshes, as the motion keys write them.
    AnimatedMeshes Animated() const { return animated_; }

private:
    CConstMeshList* list_ = nullptr;
    std::vector<std::unique_ptr<CMesh>> meshes_;
    std::vector<IAnimatedMesh*> animated_;
};

// Where the casters of a shadow map draw: its drawer and the light matrices of its current fit.
SShadowDraw ShadowDrawOf(const CShadowMapBuffer& shadowMap);

// Meshes sharing the first one's entry drawn as instances, at most 64 at a
// time, with the first mesh's parameters and each owner's world matrix.
bool DrawMeshBatch(std::span<CMesh* const> meshes, int passType, CRenderParam& render, IGraphEngine* engine);
bool DrawMeshBatchShadow(std::span<CMesh* const> meshes, const SShadowDraw& shadow, IGraphEngine* engine);
bool DrawMeshBatchShadow(std::span<CMesh* const> meshes, CShadowMapBuffer& shadowMap, IGraphEngine* engine);

}  // namespace lumboengine
