/*
 * Holds what the transition effects share: vertex sets kept in memory and copied to a dynamic
 * buffer, the quad writers, the draw call for a captured screen, and the choice of effect by
 * number. A set goes through Make, then writes through Transformed or Mesh, then Upload, and only
 * then a draw. Effects size their sets with MakeSets in Init and draw through DrawTarget, which
 * sets the needed engine state itself for every call.
 */
#include "graphics/transition_type.h"

#include <cmath>
#include <cstring>

#include "graphics/transition_flat.h"
#include "graphics/transition_mesh.h"
#include "graphics/transition_shapes.h"

namespace viewtrans {

namespace {

// Make passes the lengths 3 and 10 by hand, so they have to change together with these lists and
// the vertex structs.
constexpr int kTransformedDeclaration[] = {0, 4, 6};
constexpr int kMeshDeclaration[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace

// The old contents go first and the members are set only once the new buffer exists, so a failed
// Make leaves an empty set.
bool CTransitionVertices::Make(IGraphEngine* engine, int count, bool mesh)
{
    Release();
    if (engine == nullptr || count < 1) {
        return false;
    }
    common::CInterfacePtr<IVertexBuffer> buffer(engine->CreateVertexBuffer());
    if (buffer.Get() == nullptr) {
        return false;
    }
    const bool made = mesh ? buffer->CreateDynamic(count, kMeshDeclaration, 10, 0)
                           : buffer->CreateDynamic(count, kTransformedDeclaration, 3, 0);
    if (!made) {
        return false;
    }
    buffer_ = buffer;
    count_ = count;
    mesh_ = mesh;
    // Zeroed bytes for the whole set: 4 transformed vertices take 4 * 28 = 112.
    data_.assign(static_cast<size_t>(count) * (mesh ? sizeof(SMeshVertex) : sizeof(STransformedVertex)), 0);
    return true;
}

void CTransitionVertices::Release()
{
    // With count_ at 0, Transformed and Mesh return null, and pointers they gave out earlier are
    // no longer valid.
    buffer_.Reset();
    count_ = 0;
    mesh_ = false;
    data_.clear();
}

bool CTransitionVertices::Upload()
{
    if (buffer_.Get() == nullptr) {
        return false;
    }
    void* locked = buffer_->Lock();
    if (locked == nullptr) {
        return false;
    }
    // Copies the whole set, so vertices left unwritten this frame go up with their previous
    // values.
    std::memcpy(locked, data_.data(), data_.size());
    return buffer_->Unlock();
}

STransformedVertex* CTransitionVertices::Transformed()
{
    // Points into data_, so it holds until the next Make or Release.
    return count_ > 0 && !mesh_ ? reinterpret_cast<STransformedVertex*>(data_.data()) : nullptr;
}

SMeshVertex* CTransitionVertices::Mesh()
{
    return count_ > 0 && mesh_ ? reinterpret_cast<SMeshVertex*>(data_.data()) : nullptr;
}

void WriteQuadStrip(STransformedVertex* v, float x, float y, float width, float height, uint32_t colour)
{
    // Left to right, then top to bottom: the strip's two triangles share the edge between vertices
    // 1 and 2.
    v[0] = {x, y, 0.5f, 1.0f, colour, 0.0f, 0.0f};
    v[1] = {x + width, y, 0.5f, 1.0f, colour, 1.0f, 0.0f};
    v[2] = {x, y + height, 0.5f, 1.0f, colour, 0.0f, 1.0f};
    v[3] = {x + width, y + height, 0.5f, 1.0f, colour, 1.0f, 1.0f};
}

void WriteQuadList(STransformedVertex* v, float x0, float y0, float x1, float y1, float s0, float t0,
                   float s1, float t1, uint32_t colour)
{
    // Both triangles run clockwise on the screen and share the diagonal from top right to bottom
    // left.
    v[0] = {x0, y0, 0.5f, 1.0f, colour, s0, t0};
    v[1] = {x1, y0, 0.5f, 1.0f, colour, s1, t0};
    v[2] = {x0, y1, 0.5f, 1.0f, colour, s0, t1};
    v[3] = {x1, y0, 0.5f, 1.0f, colour, s1, t0};
    v[4] = {x1, y1, 0.5f, 1.0f, colour, s1, t1};
    v[5] = {x0, y1, 0.5f, 1.0f, colour, s0, t1};
}

float EffectProgress(float progress)
{
    // Outside 0 to 1 the alphas would wrap in their colour byte and rows would be read from before the
    // first; NaN fails both comparisons and so lands on 0 too.
    if (!(progress > 0.0f)) {
        return 0.0f;
    }
    return progress < 1.0f ? progress : 1.0f;
}

bool CDXTransitionType::Release()
{
    first_.Release();
    second_.Release();
    return true;
}

bool CDXTransitionType::MakeSets(IGraphEngine* engine, int width, int height, int firstCount, int secondCount)
{
    // A virtual call, so an effect's own Release runs here too; whatever that frees must be made
    // after MakeSets.
    Release();
    if (width < 1 || height < 1) {
        return false;
    }
    width_ = width;
    height_ = height;
    // If the second set fails, the first stays until Release, which CDXTransition::Start calls
    // after a failed Init.
    if (firstCount > 0 && !first_.Make(engine, firstCount, false)) {
        return false;
    }
    return secondCount <= 0 || second_.Make(engine, secondCount, false);
}

bool CDXTransitionType::WriteFullScreenQuad(CTransitionVertices& set)
{
    // Needs the size stored by MakeSets, and leaves the upload to the caller.
    STransformedVertex* v = set.Transformed();
    if (v == nullptr || set.Count() < 4) {
        return false;
    }
    WriteQuadStrip(v, static_cast<float>(x_), static_cast<float>(y_), static_cast<float>(width_),
                   static_cast<float>(height_), kOpaqueWhite);
    return true;
}

bool CDXTransitionType::DrawTarget(IGraphEngine* engine, ITexture* target, CTransitionVertices& set,
                                   int filter, bool vertexAlpha, bool strip)
{
    IVertexBuffer* buffer = set.Buffer();
    if (engine == nullptr || target == nullptr || buffer == nullptr) {
        return false;
    }
    // The first failing step stops the chain, so nothing is drawn with half the state set. Without
    // depth testing, draw order alone decides what is on top.
    if (!target->Bind(0, filter, 0, 1) || !engine->SetDepthTest(false) || !engine->SetDepthWrite(false) ||
        !engine->SetTransformedShader(true, false, vertexAlpha, false, false, kOpaqueWhite) ||
        !buffer->Bind()) {
        return false;
    }
    // A strip draws the entire buffer; a list of 12 vertices gives 4 triangles.
    return strip ? buffer->DrawTriangleStrip() : buffer->DrawTriangles(0, set.Triangles());
}

std::unique_ptr<CDXTransitionType> MakeTransitionType(int type)
{
    switch (type) {
        case 7:
            return std::make_unique<CDXTransitionBlindTB>();
        case 8:
            return std::make_unique<CDXTransitionBlindLR>();
        case 9:
            return std::make_unique<CDXTransitionBlindTBLR>();
        case 12:
        case 13:
            return std::make_unique<CDXTransitionCrossFadeTB>(type == 12);
        case 14:
        case 15:
        case 16:
        case 17:
            // 14 and 16 grow the new screen, 15 and 17 shrink the old; 16 and 17 have six points.
            return std::make_unique<CDXTransitionZoomStar>(type == 14 || type == 16, type >= 16);
        case 20:
        case 21:
        case 22:
        case 23:
            // 20 and 22 shrink the old screen, 21 and 23 grow the new; 20 and 21 turn the negative
            // way.
            return std::make_unique<CDXTransitionRotateZ>(type == 20 || type == 22, type <= 21);
        case 25:
        case 26:
        case 28:
        case 29:
            // 28 and 29 turn about x; 26 and 28 are reversed.
            return std::make_unique<CDXTransitionRotate>(type >= 28, type == 26 || type == 28);
        case 34:
            return std::make_unique<CDXTransitionPolyExplosion>();
        case 39:
            return std::make_unique<CDXTransitionCrossFadeUneuneY>(0.5f, true);
        case 54:
        case 55:
        case 56:
            // Continues from type 39 by halving: 54 gives 0.25, 55 gives 0.125 and 56 gives
            // 0.0625.
            return std::make_unique<CDXTransitionCrossFadeUneuneY>(
                0.5f / static_cast<float>(1 << (type - 53)), true);
        case 57:
        case 58:
        case 59:
        case 60:
            // The same waves without rolling, from 0.5 for 57 down to 0.0625 for 60.
            return std::make_unique<CDXTransitionCrossFadeUneuneY>(
                0.5f / static_cast<float>(1 << (type - 57)), false);
        case 43:
        case 44:
            return std::make_unique<CDXTransitionStretchLR>(type == 44);
        case 45:
        case 46:
            return std::make_unique<CDXTransitionCrossFadeLR>(type == 45);
        case 48:
            return std::make_unique<CDXTransitionZoomInCrossFade>();
        // Refused explicitly, as it would otherwise reach the plain cross-fade below.
        case 53:
            return nullptr;
        default:
            break;
    }
    // Numbers from 1 to 60 without a case of their own, such as 1 or 47, get the plain cross-fade;
    // 0 and 61 give null.
    if (type < 1 || type > 60) {
        return nullptr;
    }
    return std::make_unique<CDXTransitionCrossFade>();
}

}  // namespace viewtrans
