/*
 * Draws the transitions that move a screen in depth, using the engine's mesh shaders. Init fixes
 * the projection and the mesh set; DrawAt works out final vertex positions on the CPU, uploads
 * them and hands the set to DrawThroughMesh, which sets the state, draws and closes the shaders.
 * The rotation turns one quad and changes its picture halfway, while the explosion cuts the old
 * screen into triangles that fly apart over the new one.
 */
#include "graphics/transition_mesh.h"

#include <cmath>

#include "graphics/draw_param.h"
#include "graphics/mesh_shader_param.h"
#include "graphics/render_param.h"

namespace viewtrans {

namespace {

using math3d::SMatrix44;
using math3d::SVector3;

// The mesh path's shader description comes from the renderer's level 2, without bump mapping.
constexpr int kRenderLevel = 2;

// How DrawThroughMesh draws a set. projection is borrowed and must outlive the call; depth
// switches depth testing and writing together; strip chooses a triangle strip over a list.
struct SMeshDraw {
    float nearPlane;
    float farPlane;
    const SMatrix44* projection;
    int width;
    int height;
    bool strip;
    bool depth;
    bool noCulling;
};

// Draws a target through a set of mesh vertices with the graph engine's mesh shaders: unlit, textured,
// world and view the identity.
bool DrawThroughMesh(IGraphEngine* engine, IRenderTexture* target, CTransitionVertices& set,
                     const SMeshDraw& how)
{
    IVertexBuffer* buffer = set.Buffer();
    if (engine == nullptr || target == nullptr || buffer == nullptr) {
        return false;
    }
    lumboengine::CDrawParam draw;
    draw.SetTexture(target);
    draw.SetLighting(false);
    draw.SetTextureClamp(1);
    lumboengine::CRenderParam render;
    render.SetPlanes(how.nearPlane, how.farPlane);
    render.SetProjectionMatrix(*how.projection);
    render.SetZMap(nullptr, how.width, how.height);
    render.SetLightingSwitch(0);
    render.SetTextureFilter(1);
    lumboengine::CShaderParam shader;
    if (!shader.Setup(draw, render, kRenderLevel, 0) || !engine->PrepareMeshDraw(&render, &draw, &shader)) {
        return false;
    }
    // The draw comes last in the chain, so it is skipped if any state before it could not be set.
    bool drawn = target->Bind(0, 1, 0, 1) && engine->SetDepthTest(how.depth) &&
                 engine->SetDepthWrite(how.depth) && (!how.noCulling || engine->SetRasterizerMode(0)) &&
                 buffer->Bind() &&
                 (how.strip ? buffer->DrawTriangleStrip() : buffer->DrawTriangles(0, set.Triangles()));
    // Mode 2 is put back even when the draw failed, so later draws do not inherit mode 0.
    if (how.noCulling && !engine->SetRasterizerMode(2)) {
        drawn = false;
    }
    // EndShaders stands first so that it runs after a failed draw too; the other order would skip
    // it.
    return engine->EndShaders() && drawn;
}

void WriteMeshVertex(SMeshVertex& vertex, const SVector3& position, float u, float v)
{
    // Clears the whole vertex first, so fields not set below hold no values from an earlier frame.
    vertex = SMeshVertex{};
    vertex.x = position.x;
    vertex.y = position.y;
    vertex.z = position.z;
    vertex.colour1 = kOpaqueWhite;
    vertex.colour2 = kOpaqueWhite;
    vertex.u = u;
    vertex.v = v;
}

}  // namespace

SMatrix44 TransitionProjection(float nearPlane, float farPlane)
{
    SMatrix44 projection;
    projection(0, 0) = 1.0f;
    projection(1, 1) = 1.0f / std::tan(3.1415927f / 8.0f);
    // The two depth terms make z * (2, 2) + (3, 2) equal 0 at the near plane and farPlane at the
    // far one. With planes 1 and 3 they are 1.5 and -1.5: z = 1 gives 0 and z = 3 gives 3, which
    // becomes 1 when divided by z.
    projection(2, 2) = farPlane / (farPlane - nearPlane);
    projection(2, 3) = 1.0f;
    projection(3, 2) = -nearPlane * farPlane / (farPlane - nearPlane);
    return projection;
}

bool CDXTransitionRotate::Init(IGraphEngine* engine, int width, int height)
{
    Release();
    if (!MakeSets(engine, width, height, 0, 0)) {
        return false;
    }
    projection_ = TransitionProjection(kNear, kFar);
    return second_.Make(engine, 4, true);
}

bool CDXTransitionRotate::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen,
                                 float p)
{
    SMeshVertex* v = second_.Mesh();
    if (v == nullptr || engine == nullptr) {
        return false;
    }
    const float q = reversed_ ? 1.0f - p : p;
    // Turns from 0 to 90 degrees, then jumps to -90 and goes on to 0. The jump falls where the
    // quad is edge-on, which hides the change of picture and lets the new screen arrive
    // unmirrored. At q = 0.25 the angle is 45, at 0.75 it is -45.
    const float angle = q < 0.5f ? q * 180.0f : (1.0f - q) * -180.0f;
    const SMatrix44 turn = aboutX_ ? SMatrix44::RotationX(angle) : SMatrix44::RotationY(angle);
    const float middle = (kNear + kFar) / 2.0f;
    const SMatrix44& m = projection_;
    // The projected depth of the plane halfway between near and far. Taking the screen corners
    // back through the inverse at this depth gives a quad that fills the screen exactly when the
    // angle is 0.
    const float depth = (m(2, 2) * middle + m(3, 2)) / (m(2, 3) * middle + m(3, 3));
    const SMatrix44 inverse = projection_.Inverse();
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const float x = kCorners[i][0] * w;
        const float y = kCorners[i][1] * h;
        const SVector3 view = SVector3{2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, depth}.Transform(inverse);
        // The corner is turned at z = 0 and pushed back afterwards, so the quad spins about its
        // own middle and not about the viewer.
        SVector3 turned = SVector3{view.x, view.y, 0.0f}.Transform(turn);
        turned.z += middle;
        WriteMeshVertex(v[i], turned, kCorners[i][0], kCorners[i][1]);
    }
    // The turned quad leaves parts of the target uncovered, so the earlier picture has to be
    // cleared.
    if (!second_.Upload() || !engine->ClearTargetAndDepth(0x00000000u, 0)) {
        return false;
    }
    const SMeshDraw how{kNear, kFar, &projection_, width_, height_, true, false, false};
    return DrawThroughMesh(engine, p < 0.5f ? oldScreen : newScreen, second_, how);
}

bool CDXTransitionPolyExplosion::Release()
{
    pieces_.clear();
    return CDXTransitionType::Release();
}

float CDXTransitionPolyExplosion::Fraction()
{
    // Yields 0.249 to 0.747, which keeps each cut well away from the ends of an edge, so no piece
    // shrinks to nothing.
    return static_cast<float>(static_cast<int>(random_() & 127) - 64) * 0.003921569f + 0.5f;
}

// Cuts each edge at a random point and recurses into the three corner triangles and the middle
// one, so a triangle gives 4 to the power of level pieces: 16 for level 2. Position and texture
// coordinates use the same fraction, which keeps the picture whole until the pieces move.
void CDXTransitionPolyExplosion::Split(const SCorner& t0, const SCorner& t1, const SCorner& t2, int level)
{
    if (level == 0) {
        SPiece piece{};
        const SCorner* corners[3] = {&t0, &t1, &t2};
        // Vertices are stored relative to the piece's centre so that it can spin in place.
        piece.centre[0] = (t0.x + t1.x + t2.x) / 3.0f;
        piece.centre[1] = (t0.y + t1.y + t2.y) / 3.0f;
        for (int i = 0; i < 3; ++i) {
            piece.vertices[i].local[0] = corners[i]->x - piece.centre[0];
            piece.vertices[i].local[1] = corners[i]->y - piece.centre[1];
            piece.vertices[i].u = corners[i]->u;
            piece.vertices[i].v = corners[i]->v;
        }
        // The full turn at p = 1 lies between -716 and 720 in steps of 4. The depth speed is -1000
        // to -2999, and being negative it brings the piece towards the viewer.
        piece.turnY = (180 - static_cast<int>(random_() % 360)) * 4;
        piece.turnX = (180 - static_cast<int>(random_() % 360)) * 4;
        piece.depthSpeed = -static_cast<int>(random_() % 2000) - 1000;
        pieces_.push_back(piece);
        return;
    }
    const auto between = [](const SCorner& a, const SCorner& b, float f) {
        return SCorner{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.u + f * (b.u - a.u),
                       a.v + f * (b.v - a.v)};
    };
    // Drawn in separate statements so their order is fixed; a given seed then repeats the same
    // pieces.
    const float f1 = Fraction();
    const float f2 = Fraction();
    const float f3 = Fraction();
    const SCorner p01 = between(t0, t1, f1);
    const SCorner p12 = between(t1, t2, f2);
    const SCorner p20 = between(t2, t0, f3);
    Split(t0, p01, p20, level - 1);
    Split(p01, t1, p12, level - 1);
    Split(p12, t2, p20, level - 1);
    Split(p01, p12, p20, level - 1);
}

bool CDXTransitionPolyExplosion::Init(IGraphEngine* engine, int width, int height)
{
    // Empties pieces_ as well; without it a second Init would add its pieces to the old ones.
    Release();
    if (!MakeSets(engine, width, height, 4, 0) || !WriteFullScreenQuad(first_) || !first_.Upload()) {
        return false;
    }
    projection_ = TransitionProjection(kNear, kFar);
    projection_(2, 2) = 1.001001f;
    projection_(3, 2) = -1.001001f;
    // Takes the top-left screen corner back to view space at projected depth 0.999. Mirroring its
    // x and y gives the other three corners, so the unmoved pieces cover the screen exactly.
    const SVector3 corner = SVector3{-1.0f, 1.0f, 0.999f}.Transform(projection_.Inverse());
    startDepth_ = corner.z;
    random_.seed(seed_.has_value() ? *seed_ : std::random_device()());
    const float a = corner.x;
    const float b = corner.y;
    Split({a, b, 0.0f, 0.0f}, {-a, b, 1.0f, 0.0f}, {a, -b, 0.0f, 1.0f}, kLevels);
    Split({-a, b, 1.0f, 0.0f}, {-a, -b, 1.0f, 1.0f}, {a, -b, 0.0f, 1.0f}, kLevels);
    return second_.Make(engine, static_cast<int>(pieces_.size()) * 3, true);
}

bool CDXTransitionPolyExplosion::DrawAt(IGraphEngine* engine, IRenderTexture* newScreen,
                                        IRenderTexture* oldScreen, float p)
{
    SMeshVertex* v = second_.Mesh();
    // The set must have three vertices for each piece, or the loop below would write past its end.
    if (v == nullptr || static_cast<size_t>(second_.Count()) != pieces_.size() * 3) {
        return false;
    }
    // Squaring makes the start slow: at p = 0.5 a quarter of the turn and travel is done.
    const float s = p * p;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        SPiece& piece = pieces_[i];
        const float depth = startDepth_ + s * static_cast<float>(piece.depthSpeed);
        const SMatrix44 move = SMatrix44::Multiply(
            SMatrix44::Multiply(SMatrix44::RotationY(s * static_cast<float>(piece.turnY)),
                                SMatrix44::RotationX(s * static_cast<float>(piece.turnX))),
            SMatrix44::Translation(piece.centre[0], piece.centre[1], depth));
        for (int k = 0; k < 3; ++k) {
            SPieceVertex& vertex = piece.vertices[k];
            const SVector3 world =
                SVector3{vertex.local[0], vertex.local[1], vertex.local[2]}.Transform(move);
            vertex.world[0] = world.x;
            vertex.world[1] = world.y;
            vertex.world[2] = world.z;
            WriteMeshVertex(v[i * 3 + static_cast<size_t>(k)], world, vertex.u, vertex.v);
        }
    }
    if (!second_.Upload() || !DrawTarget(engine, newScreen, first_, 0, false, true)) {
        return false;
    }
    // Depth is on because flying pieces pass in front of each other, and culling is off because a
    // tumbling piece also shows its back.
    const SMeshDraw how{kNear, kFar, &projection_, width_, height_, false, true, true};
    return DrawThroughMesh(engine, oldScreen, second_, how);
}

}  // namespace viewtrans
