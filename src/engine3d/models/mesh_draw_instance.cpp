/*
 * Joins a model's shared constant meshes with per-instance state and decides in which pass, with
 * which render states and in which batch they are drawn. CMeshList::Create pairs each mesh that
 * has triangles with its entry and material nodes; UpdateCentres then has to run before
 * UpdateDepths gives useful values. A draw asks CanDraw, fills fresh parameters from the mesh and
 * its owner's live state, and hands them to the entry. Split separates the meshes that
 * DrawMeshBatch may draw as instances, where the first mesh speaks for its whole group. A skipped
 * mesh counts as success.
 */
#include "engine3d/models/mesh_draw_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine3d/models/const_mesh_list.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_mesh.h"
#include "engine3d/rendering/render_tree.h"
#include "engine3d/rendering/shadow_map.h"
#include "graphics/draw_param.h"
#include "graphics/render_param.h"

namespace lumboengine {

namespace {

// Blend modes of the graph engine.
constexpr int kBlendNone = 0;
constexpr int kBlendAlpha = 1;
constexpr int kBlendAdditive = 3;

ITexture* TextureOf(const CSurfaceTexture* texture)
{
    return texture != nullptr ? texture->GetTexture() : nullptr;
}

bool UsesMeshColours(int passType)
{
    return passType == kPassOpaque || passType == kPassTranslucent || passType == kPassAdditive;
}

bool IsBlendPass(int passType)
{
    return passType == kPassTranslucent || passType == kPassAdditive;
}

// Brings a scroll offset back into one texture period: 2.25 becomes 0.25, and -0.25 becomes 1 -
// 0.25 = 0.75. A negative whole number such as -1 gives exactly 1, which the first branch turns
// into 0 if it is wrapped again.
float Wrap(float value)
{
    if (value >= 1.0f) {
        return value - std::trunc(value);
    }
    if (value < 0.0f) {
        return 1.0f - (std::trunc(value) - value);
    }
    return value;
}

// Both batch comparisons use this one key, so meshes that compare equal also end up side by side
// after sorting. The entry's address comes first and keeps meshes of one entry together. The owner
// is not part of the key, because each instance brings its own world matrix.
auto BatchKey(const CMesh& mesh)
{
    const float* m = mesh.GetMultiplyColour();
    const float* a = mesh.GetAddColour();
    return std::make_tuple(reinterpret_cast<uintptr_t>(mesh.GetEntry()), m[0], m[1], m[2], m[3], a[0], a[1],
                           a[2], a[3], mesh.GetGrayscale(), mesh.GetTextureFrame(), mesh.GetScrollU(),
                           mesh.GetScrollV());
}

}  // namespace

// The mesh, entry, owner and material nodes are borrowed and must outlive this object. Alpha
// starts at 0, so a new mesh is neither opaque nor visible and draws in no pass until SetAlpha is
// called.
CMesh::CMesh(const SMeshOwnerState* owner, const CRenderTree* main, const CRenderTree* second,
             const SPolyMesh* mesh, bool skinned, CConstMesh* entry)
    : mesh_(mesh),
      entry_(entry),
      owner_(owner),
      name_(mesh != nullptr ? mesh->name : std::string()),
      skinned_(skinned ? 1 : 0),
      main_(main),
      second_(second)
{
}

bool CMesh::IsOpaque() const
{
    // The comparison with 1 is exact: an alpha of 0.999 already moves the mesh from the opaque
    // pass to the blended ones.
    return (mesh_ == nullptr || mesh_->alphaBlend == 0) && alpha_ == 1.0f;
}

bool CMesh::IsTranslucent()
{
    return !IsOpaque();
}

ITexture* CMesh::ColourTexture() const
{
    return main_ != nullptr ? TextureOf(main_->GetTexture(textureFrame_)) : nullptr;
}

uintptr_t CMesh::GetBatchKey(int level)
{
    if (main_ == nullptr) {
        return 0;
    }
    // The key is the address of the surface texture, so meshes sharing a texture get equal keys
    // and a missing texture gives 0. Above level 0 the key follows the current texture frame and
    // changes as that is animated.
    const CSurfaceTexture* texture = level == 0 ? main_->GetLightMap() : main_->GetTexture(textureFrame_);
    return reinterpret_cast<uintptr_t>(texture);
}

bool CMesh::DrawsInPass(int passType) const
{
    const bool opaque = IsOpaque();
    // Opaque and visible exclude each other, and with alpha 0 both are false, so a fully faded
    // mesh draws nowhere. An additive mesh at alpha 0.5 draws in the additive pass, and in the
    // translucent depth pass if its owner asks for it, but not in the translucent pass.
    const bool visible = !opaque && alpha_ > 0.0f;
    const bool additive = mesh_ != nullptr && mesh_->additive == 1;
    switch (passType) {
        case kPassEdge:
            return owner_ != nullptr && owner_->edge != 0 && opaque;
        case kPassTranslucentDepth:
            return visible && owner_ != nullptr && owner_->translucentDepth != 0;
        case kPassTranslucent:
            return visible && !additive;
        case kPassAdditive:
            return visible && additive;
        case kPassOverlay:
            return false;
        default:
            // The opaque pass, the Z map and any pass number outside the known ones.
            return opaque;
    }
}

bool CMesh::CanDraw(int passType) const
{
    // Draw and DrawMeshBatch use the entry and the poly mesh without further null tests once this
    // has returned true.
    return entry_ != nullptr && entry_->HasTriangles() && mesh_ != nullptr && !mesh_->IsCollisionMesh() &&
           DrawsInPass(passType);
}

void CMesh::FillDrawParam(int passType, CDrawParam& draw, IGraphEngine* engine) const
{
    if (passType == kPassZMap) {
        draw.SetDepthOnly(true);
    }
    // Relies on the numeric order of the pass constants: passes numbered above the additive one
    // get no colour texture here.
    if (passType <= kPassAdditive) {
        draw.SetTexture(ColourTexture());
        draw.SetTextureClamp(0);
    }
    // The second node supplies the lapping textures, the main node the normal and light maps.
    // Passes that do not show the mesh's colours leave all of these unset.
    if (UsesMeshColours(passType) && main_ != nullptr) {
        if (second_ != nullptr) {
            draw.SetLappingTexture(TextureOf(second_->GetTexture(textureFrame_)), 0);
            draw.SetLappingNormalTexture(TextureOf(second_->GetNormalMap()), 0);
        }
        if (main_->HasNormalMap()) {
            draw.SetNormalTexture(TextureOf(main_->GetNormalMap()), 0);
        }
        draw.SetSubTexture(TextureOf(main_->GetLightMap()), 0);
    }
    if (UsesMeshColours(passType)) {
        draw.SetColour(multiply_[0], multiply_[1], multiply_[2], multiply_[3]);
        draw.SetAddColour(add_[0], add_[1], add_[2], add_[3]);
    } else {
        draw.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
        draw.SetAddColour(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Alpha 1 applies to all passes but the two blend passes, which replace it with the mesh's own
    // alpha further down.
    draw.SetAlpha(1.0f);
    draw.SetGrayscale(grayscale_);
    const SPolyMesh* mesh = mesh_;
    draw.SetSkyDome(mesh != nullptr && mesh->skyDome != 0);

    if (engine != nullptr) {
        if (IsBlendPass(passType)) {
            engine->SetBlendMode(mesh != nullptr && mesh->additive == 1 ? kBlendAdditive : kBlendAlpha);
        } else if (mesh != nullptr && mesh->sprite != 0 && passType != kPassZMap) {
            // The alpha reference is engine state that outlasts this call, so Draw and
            // DrawMeshBatch set it back to 0 after drawing a sprite mesh.
            engine->SetAlphaReference(1, kSpriteAlphaReference);
        } else {
            engine->SetBlendMode(kBlendNone);
        }
        engine->SetDepthTest(true);
        // Blended surfaces are tested against the depth buffer but do not write to it, so they
        // cannot hide other blended surfaces drawn after them.
        engine->SetDepthWrite(!IsBlendPass(passType) && mesh != nullptr && mesh->zWrite != 0);
    }
    if (IsBlendPass(passType)) {
        draw.SetAlpha(alpha_);
    }

    if (owner_ != nullptr) {
        draw.SetWorldMatrix(owner_->world.m);
        // Bone matrices are passed on only when the list was built as skinned and the owner has at
        // least one matrix; otherwise the world matrix alone places the mesh.
        if (skinned_ != 0 && owner_->bones != nullptr && owner_->bones->GetCount() >= 1) {
            draw.SetMatrixLists(owner_->bones, nullptr, skinned_);
        }
    }

    draw.SetHasNormalMap(main_ != nullptr && main_->HasNormalMap() ? 1 : 0);
    if (mesh != nullptr) {
        draw.SetParallaxScale(mesh->parallaxScale);
        draw.SetReliefScale(mesh->reliefScale);
        draw.SetEnvironmentMapping(mesh->envMapping != 0);
    }
    draw.SetUVScroll(scroll_[0], scroll_[1]);
    // The second node's texture factors count only if the mesh has a third UV set; in other cases
    // the factor 1 leaves the coordinates unscaled.
    const bool lapping = mesh != nullptr && mesh->thirdUV != 0 && second_ != nullptr;
    draw.SetTextureFactors(main_ != nullptr ? main_->GetTextureFactorU() : 1.0f,
                           main_ != nullptr ? main_->GetTextureFactorV() : 1.0f,
                           lapping ? second_->GetTextureFactorU() : 1.0f,
                           lapping ? second_->GetTextureFactorV() : 1.0f);
    if (mesh != nullptr) {
        draw.SetSpecular(mesh->specular[0], mesh->specular[1], mesh->specular[2], mesh->specular[3],
                         mesh->specularStrength);
        // Passes that record depth need no lighting, whatever the mesh's own switch says.
        const bool depthPass = passType == kPassTranslucentDepth || passType == kPassZMap;
        draw.SetLighting(mesh->lighting != 0 && !depthPass);
        // Both sides have to agree: the owner's switch and the mesh's own flag.
        draw.SetReceiveShadow(owner_ != nullptr && owner_->receiveShadow != 0 && mesh->shadowDraw != 0);
        draw.SetShadowStrength(mesh->shadowValue);
        draw.SetEdge(owner_ != nullptr && owner_->edge != 0 && mesh->zWrite != 0);
    }
}

bool CMesh::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    if (!CanDraw(passType)) {
        // True, because CMeshList::Draw stops at the first false and a mesh outside this pass must
        // not keep the following ones from drawing.
        return true;
    }
    CDrawParam draw;
    FillDrawParam(passType, draw, engine);
    const bool drawn = entry_->Draw(draw, render);
    if (drawn && mesh_->sprite != 0 && passType != kPassZMap && engine != nullptr) {
        engine->SetAlphaReference(0, 0);
    }
    return drawn;
}

bool CMesh::DrawsShadow() const
{
    // Stricter than IsOpaque, since a missing poly mesh or owner also rules the shadow out. The
    // shadow draws depend on this when they read the owner's matrices without a null test.
    return entry_ != nullptr && entry_->HasTriangles() && mesh_ != nullptr && mesh_->makeShadow != 0 &&
           mesh_->alphaBlend == 0 && alpha_ == 1.0f && owner_ != nullptr && owner_->castShadow != 0;
}

bool CMesh::DrawShadow(const SShadowDraw& shadow, IGraphEngine*)
{
    if (!DrawsShadow()) {
        return true;
    }
    CDrawParam draw;
    draw.SetTexture(ColourTexture());
    draw.SetTextureClamp(0);
    return entry_->DrawShadow(shadow, draw, owner_->world.m, owner_->bones);
}

bool CMesh::DrawShadow(CShadowMapBuffer& shadowMap, IGraphEngine* engine)
{
    return DrawShadow(ShadowDrawOf(shadowMap), engine);
}

void CMesh::ScrollTexture(float elapsedMs)
{
    if (mesh_ == nullptr) {
        return;
    }
    const float speeds[2] = {mesh_->scrollU, mesh_->scrollV};
    for (int axis = 0; axis < 2; ++axis) {
        if (speeds[axis] != 0.0f) {
            // Speeds are per second, hence the factor 0.001: at speed 0.5 and offset 0.9, 500 ms
            // add 0.25, and 1.15 wraps to 0.15. Instances of one entry share their speeds, so
            // equal starting offsets and equal elapsed times keep their batch keys equal.
            scroll_[axis] = Wrap(elapsedMs * speeds[axis] * 0.001f + scroll_[axis]);
        }
    }
}

bool CMesh::BatchLess(const CMesh& a, const CMesh& b)
{
    return BatchKey(a) < BatchKey(b);
}

bool CMesh::BatchEqual(const CMesh& a, const CMesh& b)
{
    return BatchKey(a) == BatchKey(b);
}

void CMesh::SetMultiplyColour(const float colour[4])
{
    std::memcpy(multiply_, colour, sizeof multiply_);
}

void CMesh::SetAddColour(const float colour[4])
{
    std::memcpy(add_, colour, sizeof add_);
}

void CMesh::SetMultiplyColour(const math3d::SVector4& colour)
{
    const float values[4] = {colour.x, colour.y, colour.z, colour.w};
    SetMultiplyColour(values);
}

void CMesh::SetAddColour(const math3d::SVector4& colour)
{
    const float values[4] = {colour.x, colour.y, colour.z, colour.w};
    SetAddColour(values);
}

void CMesh::SetCentre(const float centre[3])
{
    std::memcpy(centre_, centre, sizeof centre_);
}

bool CMeshList::Create(const CPolyData& poly, const SMeshOwnerState* owner, CConstMeshList* list)
{
    Clear();
    // The list is stored again only at the very end, so after a failed Create Split hands out
    // nothing.
    list_ = nullptr;
    meshes_.reserve(poly.meshes.size());
    size_t entry = 0;
    for (const auto& mesh : poly.meshes) {
        if (mesh == nullptr || list == nullptr) {
            return false;
        }
        if (mesh->triangles.empty()) {
            continue;
        }
        const CRenderTree* main = nullptr;
        const CRenderTree* second = nullptr;
        if (!list->FindMaterial(mesh->material, mesh->subMaterial, mesh->thirdUV != 0, main, second)) {
            return ReportMissingMaterial(mesh->name);
        }
        // The entry index advances only for meshes with triangles. With triangle counts of 4, 0
        // and 2, the first mesh takes entry 0 and the third entry 1, so the constant list must
        // hold its entries in that same order without gaps.
        CConstMesh* made = list->GetMesh(entry++);
        if (made == nullptr || made->GetPolyMesh() != mesh.get()) {
            // The list was built from other poly data.
            return false;
        }
        meshes_.push_back(std::make_unique<CMesh>(owner, main, second, mesh.get(), list->IsSkinned(), made));
        // Points to the same object through its other base class. The pointer stays valid while
        // the vectors grow, because each mesh is allocated separately.
        animated_.push_back(meshes_.back().get());
    }
    list_ = list;
    return true;
}

void CMeshList::UpdateCentres(const CPolyData& poly)
{
    for (const auto& mesh : meshes_) {
        SBoundingBox box;
        // Create stores only meshes with a non-null entry, so no test is needed here.
        for (const SMeshTriangle& triangle : mesh->GetEntry()->GetTriangles()) {
            CConstMesh::ExtendBounds(triangle, poly, box);
        }
        const float centre[3] = {(box.minimum[0] + box.maximum[0]) * 0.5f,
                                 (box.minimum[1] + box.maximum[1]) * 0.5f,
                                 (box.minimum[2] + box.maximum[2]) * 0.5f};
        mesh->SetCentre(centre);
    }
}

void CMeshList::UpdateDepths(const math3d::SMatrix44& matrix)
{
    for (const auto& mesh : meshes_) {
        const float* c = mesh->GetCentre();
        // The centre is multiplied as a row vector, with the translation in row 3: column 2 gives
        // z and column 3 gives w. A centre z of 2 under a pure translation of 5 gives depth 7.
        // Before UpdateCentres the centre is the origin, and the depth is that of the matrix's
        // translation alone.
        float z = c[0] * matrix(0, 2) + c[1] * matrix(1, 2) + c[2] * matrix(2, 2) + matrix(3, 2);
        const float w = c[0] * matrix(0, 3) + c[1] * matrix(1, 3) + c[2] * matrix(2, 3) + matrix(3, 3);
        if (w != 0.0f && w != 1.0f) {
            z *= 1.0f / w;
        }
        mesh->SetDepth(z);
    }
}

void CMeshList::ScrollTextures(float elapsedMs)
{
    for (const auto& mesh : meshes_) {
        mesh->ScrollTexture(elapsedMs);
    }
}

void CMeshList::Split(std::vector<IDrawInstance*>& translucentOrSkinned, std::vector<CMesh*>& batchable) const
{
    if (list_ == nullptr || !list_->IsVertexBufferReady()) {
        return;
    }
    for (const auto& mesh : meshes_) {
        if (mesh->GetEntry() == nullptr || !mesh->GetEntry()->HasTriangles()) {
            continue;
        }
        // Skinned meshes stay out of the batches because an instance adds only a world matrix, not
        // its own bones. The choice reflects the alpha at this moment, so it has to be made again
        // after alphas change. The pointers handed out belong to this list and end with Clear or
        // the next Create.
        if (mesh->IsTranslucent() || mesh->GetSkinned() != 0) {
            translucentOrSkinned.push_back(mesh.get());
        } else {
            batchable.push_back(mesh.get());
        }
    }
}

bool CMeshList::AnyDrawsInPass(int passType) const
{
    for (const auto& mesh : meshes_) {
        // Tests the pass alone and not CanDraw, so a true answer does not promise that something
        // will be drawn.
        if (mesh->DrawsInPass(passType)) {
            return true;
        }
    }
    return false;
}

bool CMeshList::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    for (const auto& mesh : meshes_) {
        if (!mesh->Draw(passType, render, engine)) {
            return false;
        }
    }
    return true;
}

bool CMeshList::DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine)
{
    for (const auto& mesh : meshes_) {
        if (!mesh->DrawShadow(shadow, engine)) {
            return false;
        }
    }
    return true;
}

bool CMeshList::IsTranslucent() const
{
    return std::any_of(meshes_.begin(), meshes_.end(),
                       [](const auto& mesh) { return mesh->IsTranslucent(); });
}

uintptr_t CMeshList::GetBatchKey(int level) const
{
    for (const auto& mesh : meshes_) {
        if (const uintptr_t key = mesh->GetBatchKey(level); key != 0) {
            return key;
        }
    }
    return 0;
}

void CMeshList::Clear()
{
    // The animated list goes first because it points into the meshes. The constant list pointer is
    // kept; Create resets it itself.
    animated_.clear();
    meshes_.clear();
}

namespace {

// Draws the meshes in groups of at most 64 instances; `draw` is the first mesh's parameters.
template <class DrawGroup>
bool DrawGroups(std::span<CMesh* const> meshes, const CDrawParam& draw, DrawGroup drawGroup)
{
    // The span must not be empty, which both callers check beforehand. The first mesh's entry and
    // buffers serve for all the others.
    CConstMesh* entry = meshes.front()->GetEntry();
    const SMeshBuffers* buffers = entry->GetBuffers();
    // 150 meshes, for example, are drawn in groups of 64, 64 and 22.
    for (size_t first = 0; first < meshes.size(); first += kMeshBatchGroup) {
        const size_t end = std::min(meshes.size(), first + kMeshBatchGroup);
        // A fresh copy for each group, so that the instance matrices of the previous group are not
        // carried over.
        CDrawParam group(draw);
        for (size_t i = first; i < end; ++i) {
            const SMeshOwnerState* owner = meshes[i]->GetOwner();
            static const math3d::SMatrix44 kIdentity = math3d::SMatrix44::Identity();
            group.AddInstanceMatrix(owner != nullptr ? owner->world.m : kIdentity.m);
        }
        // A failure ends the loop at once, but groups drawn before it stay drawn.
        if (buffers == nullptr || !buffers->Bind() || !drawGroup(entry, buffers->vertices.Get(), group)) {
            return false;
        }
    }
    return true;
}

}  // namespace

SShadowDraw ShadowDrawOf(const CShadowMapBuffer& shadowMap)
{
    SShadowDraw shadow;
    shadow.drawer = shadowMap.GetMeshDrawer();
    shadow.lightView = shadowMap.GetLightView();
    shadow.lightProjection = shadowMap.GetLightProjection();
    return shadow;
}

bool DrawMeshBatch(std::span<CMesh* const> meshes, int passType, CRenderParam& render, IGraphEngine* engine)
{
    // Only the first mesh is asked, so the caller must pass meshes that belong to the same passes.
    // Its owner's shadow and edge switches also apply to the entire batch.
    if (meshes.empty() || !meshes.front()->CanDraw(passType)) {
        return true;
    }
    const CMesh& first = *meshes.front();
    CDrawParam draw;
    first.FillDrawParam(passType, draw, engine);
    static const math3d::SMatrix44 kIdentity = math3d::SMatrix44::Identity();
    // Replaces the first owner's world matrix, which FillDrawParam has just set, because the
    // placement now comes from the instance matrices.
    draw.SetWorldMatrix(kIdentity.m);
    const bool drawn =
        DrawGroups(meshes, draw, [&render](CConstMesh* entry, IVertexBuffer* vertices, CDrawParam& group) {
            return entry->DrawInstanced(vertices, group, render);
        });
    if (!drawn) {
        return false;
    }
    if (first.GetPolyMesh()->sprite != 0 && passType != kPassZMap && engine != nullptr) {
        engine->SetAlphaReference(0, 0);
    }
    return true;
}

bool DrawMeshBatchShadow(std::span<CMesh* const> meshes, const SShadowDraw& shadow, IGraphEngine*)
{
    if (meshes.empty()) {
        return true;
    }
    const CMesh& first = *meshes.front();
    // The first mesh answers for the whole span here too, including whether its owner casts
    // shadows. The batch key does not cover that switch, so the caller has to keep casters and
    // non-casters apart.
    if (!first.DrawsShadow()) {
        return true;
    }
    const SMeshOwnerState* owner = first.GetOwner();
    CDrawParam draw;
    draw.SetTexture(first.ColourTexture());
    draw.SetTextureClamp(0);
    return DrawGroups(meshes, draw,
                      [&shadow, owner](CConstMesh* entry, IVertexBuffer* vertices, CDrawParam& group) {
                          // The owner is not null, since DrawsShadow requires one. Its bones serve
                          // all instances.
                          return entry->DrawInstancedShadow(vertices, shadow, group, owner->bones);
                      });
}

bool DrawMeshBatchShadow(std::span<CMesh* const> meshes, CShadowMapBuffer& shadowMap, IGraphEngine* engine)
{
    return DrawMeshBatchShadow(meshes, ShadowDrawOf(shadowMap), engine);
}

}  // namespace lumboengine
