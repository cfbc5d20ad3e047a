/*
 * Fits a directional light's view and projection to the shadow casters or to a slice of the
 * camera's frustum, then has the casters drawn into a square target that is blurred afterwards.
 * The set drives its maps: Update makes or keeps them, and Render takes each through Fit, Begin,
 * the caller's draw list and End. That order matters, because mesh draws read the matrices Fit
 * stored and the blur reads the target once it has ended. Points are row vectors throughout, so
 * matrix products apply from left to right.
 */
#include "engine3d/rendering/shadow_map.h"

#include <algorithm>
#include <cmath>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/vector3_ops.h"
#include "engine3d/rendering/mesh_drawer.h"

namespace lumboengine {

namespace {

using vec3::Add;
using vec3::Cross;
using vec3::Dot;

using math3d::SMatrix44;
using math3d::SVector3;

constexpr int kLargestSize = 4096;
// Above this the shift leaves nothing.
constexpr int kLastLevel = 12;
// The shadow map's texture kind (two half floats).
constexpr int kShadowKind = 3;
// The casters' depth range fills this much of [0, 1].
constexpr float kDepthShare = 0.9090909f;

SVector3 Normalised(SVector3 v)
{
    return v.Normalize();
}

SVector3 Scaled(const SVector3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

bool IsZero(const SVector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The camera's forward direction for the light view. A camera looking along the light leaves no plane to
// span: the world z axis stands in for it then (x when the light itself lies along z).
SVector3 ForwardAcrossLight(const SVector3& forward, const SVector3& light)
{
    const SVector3 f = Normalised(forward);
    if (!IsZero(Cross(f, light))) {
        return f;
    }
    const SVector3 z{0.0f, 0.0f, 1.0f};
    return IsZero(Cross(z, light)) ? SVector3{1.0f, 0.0f, 0.0f} : z;
}

bool ListsFit(fileimage::CFileImageAnalyser& analyser, std::vector<float>& values)
{
    int32_t count = 0;
    // The count is checked before any memory is taken, and the remaining bytes are divided rather
    // than the count multiplied, so a huge count cannot overflow. With 12 bytes left a count of 3
    // passes and 4 is refused. The reads below rely on this check.
    if (!analyser.ReadInt(count) || count < 0 || static_cast<size_t>(count) > analyser.GetRemaining() / 4) {
        return false;
    }
    values.assign(static_cast<size_t>(count), 0.0f);
    for (float& value : values) {
        analyser.ReadFloat(value);
    }
    return true;
}

void WriteList(fileimage::CFileImageMaker& maker, const std::vector<float>& values)
{
    maker.WriteInt(static_cast<int32_t>(values.size()));
    for (float value : values) {
        maker.WriteFloat(value);
    }
}

float ValueAt(const std::vector<float>& values, size_t i)
{
    // A loaded list may be shorter than the maps need, so a missing entry reads as 0 instead of
    // running past the end.
    return i < values.size() ? values[i] : 0.0f;
}

}  // namespace

// ---- settings

void SShadowSettings::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(count);
    maker.WriteInt(fitMode);
    for (float d : direction) {
        maker.WriteFloat(d);
    }
    maker.WriteFloat(bias);
    maker.WriteInt(sizeLevel);
    WriteList(maker, margins);
    WriteList(maker, splits);
    maker.WriteFloat(strength);
    maker.WriteFloat(minRadius);
}

bool SShadowSettings::Load(fileimage::CFileImageAnalyser& analyser)
{
    // Reads in exactly the order Save writes, so a field added to one must go at the same place in
    // the other. Values go straight into the members and the chain stops at the first failure, so
    // a false result leaves the settings partly overwritten.
    return analyser.ReadInt(count) && analyser.ReadInt(fitMode) && analyser.ReadFloat(direction[0]) &&
           analyser.ReadFloat(direction[1]) && analyser.ReadFloat(direction[2]) && analyser.ReadFloat(bias) &&
           analyser.ReadInt(sizeLevel) && ListsFit(analyser, margins) && ListsFit(analyser, splits) &&
           analyser.ReadFloat(strength) && analyser.ReadFloat(minRadius);
}

int ShadowMapSize(int level)
{
    // Returning early also keeps very large levels away from the shift, which is undefined from
    // the width of int upwards. Level 2 gives 1024, level 12 gives 1.
    if (level > kLastLevel) {
        return 1;
    }
    return std::max(kLargestSize >> std::max(level, 0), 1);
}

// ---- fitting

SMatrix44 LookAt(const SVector3& eye, const SVector3& target, const SVector3& up)
{
    // The up vector must not be parallel to the viewing direction, or the cross product for x is
    // zero and has no direction to normalise.
    const SVector3 z = Normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    const SVector3 x = Normalised(Cross(up, z));
    // z and x are already perpendicular unit vectors, so y needs no normalising.
    const SVector3 y = Cross(z, x);
    SMatrix44 m = SMatrix44::Identity();
    const SVector3 axes[3] = {x, y, z};
    for (int column = 0; column < 3; ++column) {
        m(0, column) = axes[column].x;
        m(1, column) = axes[column].y;
        m(2, column) = axes[column].z;
        // Moves the eye to the origin: a transformed coordinate is the point's dot product with
        // the axis minus the eye's.
        m(3, column) = -Dot(eye, axes[column]);
    }
    return m;
}

SLightMatrices FitCasterSphere(const SShadowFrame& frame, std::span<const CSphereVolume> casters,
                               float minRadius)
{
    const SVector3 light = Normalised(frame.lightDirection);
    const SVector3 forward = ForwardAcrossLight(frame.cameraForward, light);
    // Side and up span the plane across the light, with up being the part of the camera's forward
    // direction that lies in it. For light (0, -1, 0) and forward (0, 0, 1), side is (1, 0, 0) and
    // up is (0, 0, 1).
    const SVector3 side = Normalised(Cross(forward, light));
    const SVector3 up = Normalised(Cross(light, side));

    const CSphereVolume sphere = MergeSphereVolumes(casters);
    // Without casters the merged radius is 0, and the minimum then keeps the divisions by radius
    // below finite as long as it is positive. A sphere of radius 10 gives 10.3.
    const float radius = std::max(sphere.radius * 1.03f, minRadius);
    const SVector3 centre{sphere.centre[0], sphere.centre[1], sphere.centre[2]};
    // One radius back against the light puts the sphere's centre at depth radius, so the sphere
    // covers depths 0 to 2 x radius, which is the fallback range below.
    const SVector3 eye = Add(centre, Scaled(light, -radius));
    const SMatrix44 look = LookAt(eye, centre, up);

    // The casters' depth along the light; an empty or flat range takes the fitted sphere's own.
    float zMin = 0.0f;
    float zMax = 0.0f;
    bool any = false;
    for (const CSphereVolume& caster : casters) {
        const SVector3 c = SVector3{caster.centre[0], caster.centre[1], caster.centre[2]}.Transform(look);
        const float low = c.z - caster.radius;
        const float high = c.z + caster.radius;
        // One infinite or NaN depth would spoil the whole range, so such a caster takes no part in
        // it.
        if (!std::isfinite(low) || !std::isfinite(high)) {
            continue;
        }
        // The first usable caster seeds the range. Starting from the initial zeros would stretch a
        // range of 5 to 7 into 0 to 7.
        zMin = any ? std::min(zMin, low) : low;
        zMax = any ? std::max(zMax, high) : high;
        any = true;
    }
    if (!any || !(zMax > zMin)) {
        zMin = 0.0f;
        zMax = 2.0f * radius;
    }
    // The scaling goes into the view matrix, and the projection stays identity. With depths from 2
    // to 13, depth 2 moves to 0 and depth 13 to 11 x 0.909 / 11 = 0.909, while x and y from
    // -radius to radius become -1 to 1.
    SMatrix44 view =
        SMatrix44::Multiply(SMatrix44::Multiply(look, SMatrix44::Translation(0.0f, 0.0f, -zMin)),
                            SMatrix44::Scaling(1.0f / radius, 1.0f / radius, kDepthShare / (zMax - zMin)));
    // Pins the last column so that w stays exactly 1 and the mapping remains orthographic.
    view(0, 3) = view(1, 3) = view(2, 3) = 0.0f;
    view(3, 3) = 1.0f;
    return {view, SMatrix44::Identity()};
}

SLightMatrices FitFrustumSlice(const SShadowFrame& frame, float split0, float split1, float margin)
{
    const SVector3 light = Normalised(frame.lightDirection);
    const SVector3 forward = ForwardAcrossLight(frame.cameraForward, light);
    // In this light view y runs along the camera's forward direction across the light and z along
    // the light itself. The projection built below divides by y, not by z.
    const SVector3 up = Normalised(Cross(light, Cross(forward, light)));
    const SMatrix44 first = LookAt(frame.cameraPosition, Add(frame.cameraPosition, light), up);

    const SMatrix44 toWorld = SMatrix44::Multiply(frame.view, frame.projection).Inverse();
    SVector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 has bits 1 and 4 set, giving x = 1, y = -1 and the
        // depth split1.
        SVector3 p{(i & 1) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f, (i & 4) != 0 ? split1 : split0};
        p.TransformCoord(toWorld);
        corners[i] = p;
    }
    SVector3 low = corners[0].Transform(first);
    SVector3 high = low;
    for (const SVector3& corner : corners) {
        const SVector3 p = corner.Transform(first);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The new eye is centred on the slice in x and z and lies `margin` before its lowest y. It is
    // worked out in the first light view, so the inverse takes it back to world space.
    const SVector3 eye =
        SVector3{(low.x + high.x) * 0.5f, low.y - margin, (low.z + high.z) * 0.5f}.Transform(first.Inverse());
    const SMatrix44 view = LookAt(eye, Add(eye, light), up);

    float n = 0.0f;
    float o = 0.0f;
    // Finds the widest slopes of x and z against y, so that after the division by y every corner
    // falls within -1 to 1 on both axes.
    for (const SVector3& corner : corners) {
        const SVector3 p = corner.Transform(view);
        n = std::max(n, std::fabs(p.x / p.y));
        o = std::max(o, std::fabs(p.z / p.y));
    }
    // Seen from the new eye the slice runs from y = margin to y = far. For y from 10 to 60 and
    // margin 5, the eye is at 5 and far is 55.
    const float far = high.y - low.y + margin;
    SMatrix44 b;
    b(0, 0) = 1.0f / n;
    b(1, 1) = far / (far - margin);
    // Copies y into w, which makes the perspective division run along y. With margin 5 and far 55,
    // y = 5 then maps to 0 and y = 55 to 1.
    b(1, 3) = 1.0f;
    b(2, 2) = 1.0f / o;
    b(3, 1) = -far * margin / (far - margin);
    // Remaps the result to clip ranges: y from [0, 1] to [-1, 1] and z from [-1, 1] to [0, 1]. The
    // offsets sit in the w row so they survive the division.
    SMatrix44 a;
    a(0, 0) = 1.0f;
    a(1, 1) = 2.0f;
    a(2, 2) = 0.5f;
    a(3, 1) = -1.0f;
    a(3, 2) = 0.5f;
    a(3, 3) = 1.0f;
    return {view, SMatrix44::Multiply(b, a)};
}

// ---- one map

bool CShadowMapBuffer::Create(int level, IGraphEngine* engine)
{
    Release();
    engine_ = common::CInterfacePtr<IGraphEngine>::Share(engine);
    level_ = level;
    size_ = ShadowMapSize(level);
    if (!target_.Create(size_, size_, kShadowKind, 0, 1, engine) ||
        !blur_.Create(kShadowKind, size_, size_, kBlurSamples, engine, true, false)) {
        return ReportEngineError("シャドウマップ用バッファの作成に失敗しました"_sj);
    }
    // Half a texel is added to the usual 0.5 offset. At size 1024, x = -1 gives 0.5 / 1024, the
    // middle of the first texel; y is flipped because texture rows run downwards.
    const float half = 0.5f + 0.5f / static_cast<float>(size_);
    bias_ = SMatrix44::Identity();
    bias_(0, 0) = 0.5f;
    bias_(1, 1) = -0.5f;
    bias_(3, 0) = half;
    bias_(3, 1) = half;
    if (!sprite_.Create(0.0f, 0.0f, engine, kSpriteSize, kSpriteSize)) {
        return ReportEngineError("シャドウマップデバッグ用スプライト等の作成に失敗しました"_sj);
    }
    // Set last, so IsCreated holds only once the target, blur and sprite all exist.
    created_ = true;
    return true;
}

void CShadowMapBuffer::Release()
{
    // The matrices and the mesh drawer pointer are left as they were; only Create, Fit and
    // SetMeshDrawer change them.
    target_.Release();
    blur_.Release();
    sprite_.Release();
    engine_.Reset();
    created_ = false;
    rendering_ = false;
    size_ = level_ = 0;
}

bool CShadowMapBuffer::Fit(int mode, const SShadowFrame& frame, std::span<const CSphereVolume> casters,
                           float minRadius, float split0, float split1, float margin)
{
    if (mode == 0) {
        light_ = FitCasterSphere(frame, casters, minRadius);
    } else if (mode == 1) {
        light_ = FitFrustumSlice(frame, split0, split1, margin);
    } else {
        return false;
    }
    // Uses the bias Create computed, so Create has to come before Fit. An unknown mode returns
    // earlier and keeps the previous matrices.
    textureMatrix_ = SMatrix44::Multiply(SMatrix44::Multiply(light_.view, light_.projection), bias_);
    return true;
}

bool CShadowMapBuffer::Begin()
{
    IGraphEngine* engine = engine_.Get();
    if (engine == nullptr || !target_.IsCreated() || rendering_ || !target_.Begin()) {
        return false;
    }
    // Set before the state calls, so if one of them fails the map still counts as rendering until
    // End is called.
    rendering_ = true;
    return engine->ClearTargetAndDepth(0xFFFFFFFFu, 0) && engine->SetDepthTest(true) &&
           engine->SetDepthWrite(true) && engine->SetBlendMode(0);
}

bool CShadowMapBuffer::End()
{
    // Cleared even when ending or blurring fails, otherwise Begin would refuse every later frame.
    rendering_ = false;
    return target_.End() && blur_.Draw(engine_.Get(), target_.GetTexture(), size_, size_);
}

bool CShadowMapBuffer::DrawMesh(CDrawParam& draw, uint8_t skinning, const float* world, IMatrixList* matrices,
                                IMatrixIndexList* indices)
{
    return drawer_ != nullptr &&
           drawer_->DrawShadow(draw, light_.view, light_.projection, skinning, world, matrices, indices);
}

bool CShadowMapBuffer::DrawDebugSprite()
{
    IGraphEngine* engine = engine_.Get();
    IRenderTexture* texture = target_.GetTexture();
    // Depth test and write stay off after the sprite is drawn; Begin turns both on again for the
    // next map.
    return engine != nullptr && texture != nullptr && engine->SetDepthTest(false) &&
           engine->SetDepthWrite(false) && texture->Bind(0, 0, 0, 0) &&
           engine->SetTransformedShader(true, true, false, false, false, CScreenQuad::kOpaqueWhite) &&
           sprite_.Draw();
}

// ---- the set

bool CShadowMapSet::Update(bool wanted, int level, IGraphEngine* engine)
{
    if (!wanted) {
        Release();
        return true;
    }
    // Release sets the level to -1 and empties the list, so a failed attempt is tried again on the
    // next call.
    if (!buffers_.empty() && level_ == level) {
        ready_ = true;
    } else {
        Release();
        auto buffer = std::make_unique<CShadowMapBuffer>();
        if (!buffer->Create(level, engine)) {
            return ReportEngineError("シャドウマップの作成に失敗しました"_sj);
        }
        buffers_.push_back(std::move(buffer));
        level_ = level;
    }
    // Kept maps need this too, since their sprite vertices may have been lost since the last call.
    for (auto& buffer : buffers_) {
        if (!buffer->RefillSprite()) {
            ready_ = false;
            return ReportEngineError("シャドウマップの作成に失敗しました"_sj);
        }
    }
    ready_ = true;
    return true;
}

void CShadowMapSet::Release()
{
    buffers_.clear();
    level_ = -1;
    ready_ = false;
}

bool CShadowMapSet::Render(const SShadowFrame& frame, const SShadowSettings& settings, CMeshDrawer* drawer,
                           const std::function<bool(CShadowMapBuffer&)>& drawList)
{
    // A copy, because the light direction comes from the settings and replaces the one in the
    // caller's frame.
    SShadowFrame own = frame;
    own.lightDirection = {settings.direction[0], settings.direction[1], settings.direction[2]};
    own.lightDirection.Normalize();
    for (size_t i = 0; i < buffers_.size(); ++i) {
        CShadowMapBuffer& buffer = *buffers_[i];
        buffer.SetMeshDrawer(drawer);
        // With the default splits, map 0 covers 0 to 0.965. Fit mode 0 ignores splits and margin.
        if (!buffer.Fit(settings.fitMode, own, casters_, settings.minRadius, ValueAt(settings.splits, i),
                        ValueAt(settings.splits, i + 1), ValueAt(settings.margins, i))) {
            return false;
        }
        // Begin can fail after the target was made current, so End still runs.
        if (!buffer.Begin()) {
            buffer.End();
            return false;
        }
        // The result is held back so that End runs even when the list fails.
        const bool drawn = drawList(buffer);
        if (!buffer.End() || !drawn) {
            return false;
        }
    }
    return true;
}

bool CShadowMapSet::DrawDebugSprites()
{
    for (auto& buffer : buffers_) {
        if (!buffer->DrawDebugSprite()) {
            return false;
        }
    }
    return true;
}

}  // namespace lumboengine
