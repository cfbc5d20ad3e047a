/*
 * Drives a skinned model from load to draw. Build makes the meshes and the inverse bind matrices,
 * CreateD3DObjects then makes the device buffers and sets ready_, and Update turns the frame's
 * bone matrices into the palette, the sort depth, the shadow sphere and the debug lines that the
 * draw calls read. The meshes hold a pointer to state_, whose bone list points at palette_, so a
 * new pose reaches them without a further call. Matrices act on row vectors: in a product the left
 * matrix applies first, and translation sits in row 3.
 */
#include "engine3d/models/motion_object.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "engine3d/core/geometry3d.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/rendering/shadow_map.h"
#include "graphics/render_param.h"

namespace lumboengine {

namespace {

using math3d::SMatrix44;
using math3d::SVector3;

// The packed colours hold alpha in the top byte, then red, green and blue, so 0xFF0000FF is opaque
// blue.
constexpr uint32_t kGizmoGrey = 0xFF808080u;
constexpr uint32_t kGizmoGreen = 0xFF00FF00u;
constexpr uint32_t kGizmoBlue = 0xFF0000FFu;
constexpr uint32_t kNormalBaseColour = 0xFFFF0000u;
constexpr uint32_t kNormalTipColour = 0xFF00FF00u;
constexpr float kFloatMax = 3.4028235e38f;
const math3d::SVector4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

float Distance(const SVector3& a, const SVector3& b)
{
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The longest of the first three rows: the largest scale the matrix applies.
float LargestRowLength(const SMatrix44& matrix)
{
    // Rows are the images of the axes, so with rows of length 1, 2 and 1 the result is 2.
    // ComputeSphere multiplies its radius by this, which keeps the sphere large enough along the
    // most stretched axis.
    float largest = 0.0f;
    for (int row = 0; row < 3; ++row) {
        const float x = matrix(row, 0);
        const float y = matrix(row, 1);
        const float z = matrix(row, 2);
        largest = std::max(largest, std::sqrt(x * x + y * y + z * z));
    }
    return largest;
}

// The direction through the upper 3x3 of the matrix.
SVector3 Rotate(const float direction[3], const SMatrix44& matrix)
{
    // Row 3 is not read, so translation cannot move a direction. The result takes on the matrix's
    // scale, which is why SkinVertex normalises it afterwards.
    SVector3 out;
    out.x = direction[0] * matrix(0, 0) + direction[1] * matrix(1, 0) + direction[2] * matrix(2, 0);
    out.y = direction[0] * matrix(0, 1) + direction[1] * matrix(1, 1) + direction[2] * matrix(2, 1);
    out.z = direction[0] * matrix(0, 2) + direction[1] * matrix(1, 2) + direction[2] * matrix(2, 2);
    return out;
}

SVector3 Scaled(const SVector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

SVector3 Sum(const SVector3& a, const SVector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The vertex position and normal through the palette, weighted over the
// vertex's bones. Bones the palette does not have add nothing; a vertex with
// none left keeps its model position and normal.
struct SSkinned {
    SVector3 position;
    SVector3 normal;
};

SSkinned SkinVertex(const SPolyVertex& vertex, const float direction[3],
                    const std::vector<SMatrix44>& palette)
{
    const SVector3 model{vertex.position[0], vertex.position[1], vertex.position[2]};
    // Index and weight are kept as pairs because dropping a bone would otherwise shift the later
    // bones onto the wrong weights. A bone with no matching weight entry counts as weight 0.
    std::vector<std::pair<size_t, float>> used;
    for (size_t i = 0; i < vertex.bones.size(); ++i) {
        const int32_t bone = vertex.bones[i];
        if (bone >= 0 && static_cast<size_t>(bone) < palette.size()) {
            used.emplace_back(static_cast<size_t>(bone),
                              i < vertex.weights.size() ? vertex.weights[i] : 0.0f);
        }
    }
    SSkinned out;
    if (used.empty()) {
        out.position = model;
        out.normal = {direction[0], direction[1], direction[2]};
        out.normal.Normalize();
        return out;
    }
    // A vertex bound to a single bone follows it fully, whatever weight is stored. A vertex that
    // lists two bones and loses one to the range check does not come here: it takes the weighted
    // sum below with the remaining weight unchanged.
    if (used.size() == 1 && vertex.bones.size() == 1) {
        const SMatrix44& matrix = palette[used[0].first];
        out.position = model.Transform(matrix);
        out.normal = Rotate(direction, matrix);
        out.normal.Normalize();
        return out;
    }
    for (const auto& [bone, weight] : used) {
        const SMatrix44& matrix = palette[bone];
        out.position = Sum(out.position, Scaled(model.Transform(matrix), weight));
        // Normalised before weighting, so a bone with a large scale does not dominate the blended
        // direction. The sum needs normalising again: half of (1,0,0) plus half of (0,1,0) is
        // (0.5,0.5,0), about 0.71 long.
        SVector3 normal = Rotate(direction, matrix);
        normal.Normalize();
        out.normal = Sum(out.normal, Scaled(normal, weight));
    }
    out.normal.Normalize();
    return out;
}

}  // namespace

// Four points at x = 0.1 form a ring around the shaft, each joined to the origin and to the tip at
// x = 1. That gives one shaft, two cross lines, eight edges and four ring sides, the 15 of
// kBoneGizmoLines. Green spans y and blue spans z, which shows how the bone is turned.
std::vector<SDebugLine> MakeBoneGizmoLines()
{
    const SVector3 b1{0.1f, 0.1f, 0.0f};
    const SVector3 b2{0.1f, -0.1f, 0.0f};
    const SVector3 b3{0.1f, 0.0f, 0.1f};
    const SVector3 b4{0.1f, 0.0f, -0.1f};
    const SVector3 o{0.0f, 0.0f, 0.0f};
    const SVector3 t{1.0f, 0.0f, 0.0f};
    const auto line = [](const SVector3& a, const SVector3& b, uint32_t colour) {
        return SDebugLine{a, colour, b, colour};
    };
    return {
        line(o, t, kGizmoGrey),   line(b1, b2, kGizmoGreen), line(b3, b4, kGizmoBlue),
        line(o, b1, kGizmoGrey),  line(b1, t, kGizmoGrey),   line(o, b2, kGizmoGrey),
        line(b2, t, kGizmoGrey),  line(o, b3, kGizmoGrey),   line(b3, t, kGizmoGrey),
        line(o, b4, kGizmoGrey),  line(b4, t, kGizmoGrey),   line(b1, b3, kGizmoGrey),
        line(b3, b2, kGizmoGrey), line(b2, b4, kGizmoGrey),  line(b4, b1, kGizmoGrey),
    };
}

CSkinnedMeshes::CSkinnedMeshes() = default;

CSkinnedMeshes::~CSkinnedMeshes()
{
    Release();
}

bool CSkinnedMeshes::Create(CPolyData& polyData, const SMeshOwnerState* owner, CResourceManager* resources,
                            void* context)
{
    // Lets go of an earlier model first, so a second call starts empty and a failed one leaves
    // nothing of the old model behind.
    Release();
    if (resources == nullptr) {
        return false;
    }
    list_ = resources->GetConstMeshList<CConstMeshList>(&polyData, true, context);
    if (!list_ || !meshes_.Create(polyData, owner, list_.Get())) {
        // Meshes made before a failure point into the list: neither is kept.
        Release();
        return false;
    }
    return true;
}

bool CSkinnedMeshes::CreateBuffers(IGraphEngine* engine)
{
    return list_ && list_->CreateSharedBuffers(engine);
}

bool CSkinnedMeshes::IsReadyToDraw()
{
    return list_ && list_->AreTexturesReady() && list_->IsVertexBufferReady();
}

bool CSkinnedMeshes::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    // The order matters: the meshes draw from whatever buffers are bound, so the list binds its
    // own first, and a failed bind stops the draw.
    return list_ && list_->BindBuffers() && meshes_.Draw(passType, render, engine);
}

void CSkinnedMeshes::Release()
{
    // The meshes go before the list because they point into it, and this may be the last reference
    // that keeps it alive.
    meshes_.Clear();
    list_.Reset();
}

CMotionObject::CMotionObject() : CMotionObject(std::make_unique<CSkinnedMeshes>()) {}

// Takes any mesh implementation, null included: Build then returns false, and the other methods
// reach the meshes only after a successful build. normalLines_ is filled here and replaced rather
// than cleared later, so GetNormalLines can dereference it.
CMotionObject::CMotionObject(std::unique_ptr<ISkinnedMeshes> meshes)
    : meshes_(std::move(meshes)), normalLines_(CLineListView::Create())
{
    state_.translucentDepth = 1;
    // Stores the address of a member, so it holds for the object's whole life; resizing the
    // palette changes its contents, not this pointer.
    state_.bones = &palette_;
}

CMotionObject::~CMotionObject()
{
    ReleaseNormalLines();
    DestroyBoneGizmos();
    inverseBind_.clear();
    // Released while state_ and palette_ still exist, since the meshes refer to both.
    if (meshes_) {
        meshes_->Release();
    }
    palette_.Matrices().clear();
    polyData_.Reset();
}

// Returns to the unbuilt state, where Update, AddToDrawList and the draws do nothing. state_ is
// not touched, so a setting made through DrawState, such as castShadow, survives a rebuild.
void CMotionObject::Reset()
{
    ReleaseNormalLines();
    DestroyBoneGizmos();
    palette_.Matrices().clear();
    inverseBind_.clear();
    if (meshes_) {
        meshes_->Release();
    }
    meshesMade_ = false;
    sphere_ = CSphereVolume();
    boneGizmos_ = false;
    normalLinesShown_ = false;
    polyData_.Reset();
    ready_ = false;
}

bool CMotionObject::Build(common::CInterfacePtr<CPolyData> polyData, bool boneGizmos, bool normalLines,
                          CResourceManager* resources, void* context)
{
    Reset();
    if (!polyData || !meshes_) {
        return false;
    }
    // The meshes keep the address of state_ and read it live, so later changes to the world matrix
    // or palette need no call to them.
    if (!meshes_->Create(*polyData.Get(), &state_, resources, context)) {
        meshes_->Release();
        return false;
    }
    meshesMade_ = true;
    rootBone_ = polyData->FindRootBone();
    const size_t bones = polyData->bones.size();
    palette_.Resize(bones);
    inverseBind_.resize(bones);
    for (size_t i = 0; i < bones; ++i) {
        const SPolyBone& bone = polyData->bones[i];
        const math3d::SQuaternion rotation(bone.rotation[0], bone.rotation[1], bone.rotation[2],
                                           bone.rotation[3]);
        // The stored position is added first and the stored rotation applied second. With position
        // (0,-2,0), a vertex at (0,2,0) lands on the bone's origin before it is rotated. Swapping
        // the factors would rotate the offset too and misplace each vertex of a turned bone.
        inverseBind_[i] =
            SMatrix44::Multiply(SMatrix44::Translation(bone.position[0], bone.position[1], bone.position[2]),
                                rotation.ToMatrix());
    }
    // Moved last, because the loop above still reads the bones through the parameter. From here
    // the object keeps the poly data alive for the sphere and the normal lines.
    polyData_ = std::move(polyData);
    boneGizmos_ = boneGizmos;
    normalLinesShown_ = normalLines;
    return true;
}

bool CMotionObject::CreateD3DObjects(IGraphEngine* engine)
{
    if (!meshesMade_ || !polyData_) {
        return false;
    }
    if (!meshes_->CreateBuffers(engine) || !CreateBoneGizmos(engine)) {
        return false;
    }
    // Set after both the buffers and the gizmos exist; until then Update returns at once and
    // AddToDrawList adds nothing.
    ready_ = true;
    return true;
}

bool CMotionObject::CreateBoneGizmos(IGraphEngine* engine)
{
    // Drops the gizmos of an earlier call so that a retry does not add a second set. They are made
    // whether or not the display is on; UpdateBoneGizmos decides whether they get matrices.
    DestroyBoneGizmos();
    const std::vector<SDebugLine> lines = MakeBoneGizmoLines();
    for (size_t i = 0; i < polyData_->bones.size(); ++i) {
        std::unique_ptr<CLineListView> gizmo = CLineListView::Create();
        // Neither depth test nor depth write: the gizmos draw over the picture.
        if (!gizmo->SetLines(lines, kWhite, false, false, engine)) {
            DestroyBoneGizmos();
            return false;
        }
        gizmos_.push_back(std::move(gizmo));
    }
    return true;
}

void CMotionObject::DestroyBoneGizmos()
{
    gizmos_.clear();
    // Cleared together with the gizmos, because the overlay pass takes an empty matrix list to
    // mean that none has been placed.
    gizmoMatrices_.clear();
}

void CMotionObject::ReleaseNormalLines()
{
    normalLines_ = CLineListView::Create();
}

bool CMotionObject::Update(const std::vector<SMatrix44>& bones, const SMatrix44& world, const SMatrix44& view,
                           float elapsedMs, float boneRadius, IGraphEngine* engine)
{
    if (!ready_) {
        return true;
    }
    meshes_->ScrollTextures(elapsedMs);
    const bool countsMatch = bones.size() == palette_.Matrices().size();
    if (countsMatch) {
        if (inverseBind_.size() == bones.size()) {
            for (size_t i = 0; i < bones.size(); ++i) {
                // Inverse bind first, then the pose: a vertex goes from model space into the
                // bone's space and out again to where the bone now is.
                palette_[i] = SMatrix44::Multiply(inverseBind_[i], bones[i]);
            }
        } else {
            palette_.SetIdentity();
        }
    }
    state_.world = world;
    // Row 3, column 2 of world times view is the view-space z of the object's origin. With the
    // object at z = 10 and a view that adds 5, the depth is 15.
    depth_ = SMatrix44::Multiply(world, view)(3, 2);
    // Taken from the incoming bones rather than the palette, so it is updated even when the counts
    // differ. It is the position before the object's world matrix is applied, and zero when there
    // is no root bone in range.
    rootPosition_ = rootBone_ >= 0 && static_cast<size_t>(rootBone_) < bones.size()
                        ? TranslationOf(bones[static_cast<size_t>(rootBone_)])
                        : SVector3{};
    sphere_ = state_.castShadow ? ComputeSphere(bones, world, boneRadius) : CSphereVolume();
    UpdateBoneGizmos(countsMatch, world);
    if (normalLinesShown_ && countsMatch && !RebuildNormalLines(world, engine)) {
        return false;
    }
    return true;
}

CSphereVolume CMotionObject::ComputeSphere(const std::vector<SMatrix44>& bones, const SMatrix44& world,
                                           float boneRadius) const
{
    const float rowLength = LargestRowLength(world);
    const float scale = polyData_ ? polyData_->scale : 1.0f;
    // Without bones the sphere sits on the object's origin. A bounding radius of 2, bone radius of
    // 0.5, model scale of 1 and row length of 2 give (2 + 0.5) * 1 * 2 = 5.
    if (bones.empty() && polyData_) {
        const SVector3 centre = TranslationOf(world);
        return CSphereVolume(centre.x, centre.y, centre.z,
                             (polyData_->boundingRadius + boneRadius) * scale * rowLength);
    }
    SVector3 centre;
    float radius = 0.0f;
    if (!bones.empty()) {
        // The box starts inside out, so the first bone sets both ends.
        SVector3 low{kFloatMax, kFloatMax, kFloatMax};
        SVector3 high{-kFloatMax, -kFloatMax, -kFloatMax};
        for (const SMatrix44& bone : bones) {
            const SVector3 p = TranslationOf(bone);
            low = {std::min(low.x, p.x - boneRadius), std::min(low.y, p.y - boneRadius),
                   std::min(low.z, p.z - boneRadius)};
            high = {std::max(high.x, p.x + boneRadius), std::max(high.y, p.y + boneRadius),
                    std::max(high.z, p.z + boneRadius)};
        }
        centre = {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
        // A second pass measures from the box centre to the farthest bone, which is tighter than
        // the box's half diagonal. Bones at x = 0 and x = 4 with radius 1 give a box from -1 to 5,
        // centre 2 and radius 2 + 1 = 3.
        for (const SMatrix44& bone : bones) {
            radius = std::max(radius, Distance(centre, TranslationOf(bone)) + boneRadius);
        }
    }
    centre = centre.Transform(world);
    return CSphereVolume(centre.x, centre.y, centre.z, radius * scale * rowLength);
}

void CMotionObject::UpdateBoneGizmos(bool countsMatch, const SMatrix44& world)
{
    std::vector<SMatrix44> boneWorld;
    if (boneGizmos_ && countsMatch) {
        boneWorld.reserve(palette_.Matrices().size());
        for (size_t i = 0; i < palette_.Matrices().size(); ++i) {
            // Cancels the bind part of the palette entry: inverse(B) * (B * bone) is the bone
            // matrix itself, so the gizmo sits on the bone.
            boneWorld.push_back(SMatrix44::Multiply(inverseBind_[i].Inverse(), palette_[i]));
        }
    }
    // The sizes differ when the display is off or the bone count did not match. The matrices then
    // stay as they were, and with the display off they stay empty, so the overlay pass draws no
    // gizmos.
    if (boneWorld.size() != gizmos_.size()) {
        return;
    }
    gizmoMatrices_ = std::move(boneWorld);
    const size_t boneCount = polyData_ ? polyData_->bones.size() : 0;
    for (size_t i = 0; i < gizmos_.size(); ++i) {
        const float s = i < boneCount ? kGizmoScale : 0.0f;
        // The gizmo is shrunk first, then placed by its bone, then by the object. A scale of 0
        // collapses a gizmo without a model bone to a point.
        gizmos_[i]->WorldMatrix() =
            SMatrix44::Multiply(SMatrix44::Multiply(SMatrix44::Scaling(s, s, s), gizmoMatrices_[i]), world);
    }
}

bool CMotionObject::RebuildNormalLines(const SMatrix44& world, IGraphEngine* engine)
{
    if (polyData_->normals.empty()) {
        ReleaseNormalLines();
        return true;
    }
    std::vector<SDebugLine> lines;
    lines.reserve(polyData_->normals.size());
    for (const SPolyNormal& normal : polyData_->normals) {
        if (normal.vertex < 0 || static_cast<size_t>(normal.vertex) >= polyData_->vertices.size()) {
            continue;
        }
        const SSkinned skinned = SkinVertex(polyData_->vertices[static_cast<size_t>(normal.vertex)],
                                            normal.direction, palette_.Matrices());
        lines.push_back(SDebugLine{skinned.position, kNormalBaseColour,
                                   Sum(skinned.position, Scaled(skinned.normal, kNormalLineLength)),
                                   kNormalTipColour});
    }
    normalLines_->WorldMatrix() = world;
    // Depth test and write: the lines draw in the opaque pass, among the meshes.
    return normalLines_->SetLines(lines, kWhite, true, true, engine);
}

void CMotionObject::AddToDrawList(std::vector<IDrawInstance*>& list)
{
    if (ready_ && meshesMade_ && meshes_->IsReadyToDraw()) {
        list.push_back(this);
    }
}

bool CMotionObject::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    // A pass outside the known range, or an object without meshes, has nothing to draw, which
    // counts as success.
    if (passType < 0 || passType > kPassOverlay || !meshesMade_) {
        return true;
    }
    if (passType == kPassOverlay) {
        if (engine != nullptr) {
            engine->SetBlendMode(0);
        }
        // Empty until an update has placed the gizmos since the last build.
        if (gizmoMatrices_.empty()) {
            return true;
        }
        for (const std::unique_ptr<CLineListView>& gizmo : gizmos_) {
            if (gizmo->GetLineCount() > 0 && !gizmo->Draw(kPassOverlay, &render, engine)) {
                return false;
            }
        }
        return true;
    }
    // Asked before the engine is checked, so a pass without meshes succeeds even with no engine.
    // It also means the normal lines are drawn only when some mesh draws in the opaque pass.
    if (!meshes_->AnyDrawsInPass(passType)) {
        return true;
    }
    if (engine == nullptr) {
        return false;
    }
    engine->SetBlendMode(0);
    if (!meshes_->Draw(passType, render, engine)) {
        return false;
    }
    if (passType == kPassOpaque && normalLinesShown_ && normalLines_->GetLineCount() > 0) {
        return normalLines_->Draw(kPassOpaque, &render, engine);
    }
    return true;
}

bool CMotionObject::DrawShadow(const SShadowDraw& shadow, IGraphEngine* engine)
{
    return !meshesMade_ || meshes_->DrawShadow(shadow, engine);
}

AnimatedMeshes CMotionObject::GetAnimatedMeshes()
{
    return meshesMade_ ? meshes_->Animated() : AnimatedMeshes();
}

bool CMotionObject::IsTranslucent()
{
    return meshesMade_ && meshes_->IsTranslucent();
}

uintptr_t CMotionObject::GetBatchKey(int level)
{
    return meshesMade_ ? meshes_->GetBatchKey(level) : 0;
}

bool CMotionObject::CastsShadow()
{
    // The flag is read live but the sphere comes from the last Update, so both are tested: a
    // sphere without size gives the shadow map nothing to fit.
    return state_.castShadow && sphere_.radius > 0.0f;
}

}  // namespace lumboengine
