/*
 * Builds a unit sphere once and draws it scaled and moved onto a volume, in the translucent pass.
 * Create allocates and fills both buffers, SetVolume refills them if needed and sets the world
 * matrix, and Draw uses the result. The two fill methods share one layout: the top pole, 14 rings
 * of 16 vertices from top to bottom, then the bottom pole. Changing the order in one breaks the
 * triangles made by the other.
 */
#include "engine3d/rendering/sphere.h"

#include <cmath>
#include <cstring>

#include "graphics/draw_param.h"
#include "graphics/render_param.h"

namespace lumboengine {

namespace {

// The sum of what WriteSphereVertex puts out: 24 bytes of position and normal, 12 tangent, 8
// colours, 24 texture coordinates, 4 bone indices and 16 weights.
constexpr int kVertexSize = 88;
// Create passes the length 10 as a literal, so it has to change along with this list.
constexpr int kVertexCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

uint8_t* Put(uint8_t* out, const void* value, size_t size)
{
    std::memcpy(out, value, size);
    return out + size;
}

}  // namespace

void WriteSphereVertex(uint8_t* out, const math3d::SVector3& position, const math3d::SVector3& normal)
{
    const float floats[6] = {position.x, position.y, position.z, normal.x, normal.y, normal.z};
    // Shared source for the zeroed fields; it must hold at least as many floats as the longest of
    // them, now 6.
    const float zeros[8] = {};
    const uint32_t colours[2] = {CSphere::kColour, 0xffffffffu};
    const uint8_t bones[4] = {};
    out = Put(out, floats, sizeof floats);
    out = Put(out, zeros, 3 * sizeof(float));  // tangent
    out = Put(out, colours, sizeof colours);   // colour 0, colour 1
    out = Put(out, zeros, 6 * sizeof(float));  // three texture coordinate pairs
    out = Put(out, bones, sizeof bones);       // bone indices
    Put(out, zeros, 4 * sizeof(float));        // bone weights
}

CSphere::CSphere() : world_(math3d::SMatrix44::Identity()) {}

CSphere::~CSphere()
{
    indices_.Reset();
    vertices_.Reset();
}

bool CSphere::Create(IGraphEngine* engine)
{
    indices_.Reset();
    vertices_.Reset();
    // Cleared before anything can fail, so a failed rebuild leaves Draw with nothing to do.
    created_ = false;
    stacks_ = kStacks;
    slices_ = kSlices;
    if (engine == nullptr) {
        return false;
    }
    // The stacks count both poles as rows, and each pole is a single vertex: 14 x 16 + 2 = 226.
    const int vertexCount = (stacks_ - 2) * slices_ + 2;
    vertices_.Reset(engine->CreateVertexBuffer());
    // The vertices come first because FillIndices reads the vertex count from their buffer.
    if (!vertices_ || !vertices_->CreateDynamic(vertexCount, kVertexCodes, 10, 0) || !FillVertices()) {
        return false;
    }
    indices_.Reset(engine->CreateIndexBuffer());
    // Each cap has 16 triangles and each of the 13 bands between rings has 32, together 448
    // triangles or 1344 indices, which equals 14 x 16 x 6.
    if (!indices_ || !indices_->CreateDynamic((stacks_ - 2) * slices_ * 6, false) || !FillIndices()) {
        return false;
    }
    created_ = true;
    return true;
}

bool CSphere::FillVertices()
{
    IVertexBuffer* buffer = vertices_.Get();
    if (buffer == nullptr) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(buffer->Lock());
    if (out == nullptr) {
        return false;
    }
    WriteSphereVertex(out, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    out += kVertexSize;
    for (int ring = 1; ring <= stacks_ - 2; ++ring) {
        // Angle from the top pole in steps of 180 / 15 = 12 degrees, so ring 1 lies at 12 degrees
        // and ring 14 at 168.
        const float t = static_cast<float>(ring) / static_cast<float>(stacks_ - 1) * 3.1415927f;
        const float y = std::cos(t);
        const float r = std::sqrt(1.0f - y * y);
        // No vertex is repeated at the seam; the index code wraps back to the ring's first vertex
        // instead.
        for (int k = 0; k < slices_; ++k) {
            const float p = static_cast<float>(k) * 6.2831855f / static_cast<float>(slices_);
            const math3d::SVector3 position{r * std::sin(p), y, r * std::cos(p)};
            const float length =
                std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
            const math3d::SVector3 normal =
                length != 0.0f
                    ? math3d::SVector3{position.x / length, position.y / length, position.z / length}
                    : position;
            WriteSphereVertex(out, position, normal);
            out += kVertexSize;
        }
    }
    WriteSphereVertex(out, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    return buffer->Unlock();
}

bool CSphere::FillIndices()
{
    IIndexBuffer* buffer = indices_.Get();
    IVertexBuffer* vertexBuffer = vertices_.Get();
    if (buffer == nullptr || vertexBuffer == nullptr) {
        return false;
    }
    auto* out = static_cast<uint16_t*>(buffer->Lock());
    if (out == nullptr) {
        return false;
    }
    const int s = slices_;
    // The highest index is 225, well within 16 bits. All triangles wind the same way seen from
    // outside.
    const auto triangle = [&out](int a, int b, int c) {
        *out++ = static_cast<uint16_t>(a);
        *out++ = static_cast<uint16_t>(b);
        *out++ = static_cast<uint16_t>(c);
    };
    for (int k = 0; k < s; ++k) {
        // The modulo closes the fan: k = 15 gives the triangle 0, 16, 1.
        triangle(0, k + 1, (k + 1) % s + 1);
    }
    // Joins ring j to ring j + 1 with two triangles per slice. At the seam of the first band, k =
    // 15 gives a = 16, a2 = 1, b = 32 and b2 = 17.
    for (int j = 0; j <= stacks_ - 4; ++j) {
        for (int k = 0; k < s; ++k) {
            const int a = 1 + j * s + k;
            const int a2 = 1 + j * s + (k + 1) % s;
            const int b = 1 + (j + 1) * s + k;
            const int b2 = 1 + (j + 1) * s + (k + 1) % s;
            triangle(a, b, b2);
            triangle(a, b2, a2);
        }
    }
    const int v = vertexBuffer->GetVertexCount();
    // First vertex of the lowest ring: 226 - 1 - 16 = 209, with the bottom pole at 225.
    const int last = v - 1 - s;
    for (int k = 0; k < s; ++k) {
        triangle(last + (k + 1) % s, last + k, v - 1);
    }
    return buffer->Unlock();
}

bool CSphere::SetVolume(const CSphereVolume& volume)
{
    // A buffer that does not exist is skipped, so the sphere can be placed before Create has run.
    if (vertices_ && !vertices_->IsWritten() && !FillVertices()) {
        return false;
    }
    if (indices_ && !indices_->IsWritten() && !FillIndices()) {
        return false;
    }
    // Scaling must come first, or the centre would be scaled as well. With radius 2 and centre (5,
    // 0, 0) the top pole lands at (5, 2, 0).
    world_ = math3d::SMatrix44::Multiply(
        math3d::SMatrix44::Scaling(volume.radius, volume.radius, volume.radius),
        math3d::SMatrix44::Translation(volume.centre[0], volume.centre[1], volume.centre[2]));
    return true;
}

bool CSphere::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    // Having nothing to draw in this pass counts as success, so the caller's pass goes on.
    if (!vertices_ || !indices_ || passType != kPassTranslucent || !created_) {
        return true;
    }
    if (engine == nullptr || !vertices_->Bind() || !indices_->Bind()) {
        return false;
    }
    CDrawParam draw;
    draw.SetWorldMatrix(world_.m);
    draw.SetAlpha(0.5f);
    engine->SetBlendMode(1);
    engine->SetDepthTest(true);
    // Nearer geometry still hides the ball, but the ball does not hide what is drawn behind it
    // later.
    engine->SetDepthWrite(false);
    if (!render.DrawMesh(draw)) {
        return false;
    }
    return vertices_->DrawIndexedTriangles(0, 0, vertices_->GetVertexCount(), 0,
                                           indices_->GetIndexCount() / 3);
}

}  // namespace lumboengine
