/*
 * Keeps a list of debug lines in a vertex buffer and draws it in one pass of the frame. SetLines
 * bakes the list colour into the vertices and stores the depth flags; Draw later picks its pass
 * from these flags and draws only from a buffer that was created and written. The vertices use the
 * full mesh layout, so the lines can go through the mesh draw setup.
 */
#include "engine3d/rendering/line_list.h"

#include <cstring>
#include <limits>

#include "graphics/draw_param.h"
#include "graphics/mesh_shader_param.h"

namespace lumboengine {

namespace {

// The mesh vertex's ten elements, position to bone weights.
constexpr int kLineElements[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kLineElementCount = 10;
// Every fill writes the whole buffer.
constexpr int kDynamicFlag = kVertexBufferWrittenInPlace;
// The render level whose shaders the line draws use.
constexpr int kLineRenderLevel = 2;

// A line list can hold this many lines before two vertices per line pass the
// vertex count a buffer takes.
constexpr int kMaxLines = std::numeric_limits<int>::max() / 2 / kLineVertexSize;

}  // namespace

void WriteLineVertex(uint8_t* out, const math3d::SVector3& point, uint32_t colour)
{
    // Clearing first makes each element not set below zero, whatever the buffer held before.
    std::memset(out, 0, kLineVertexSize);
    const float position[3] = {point.x, point.y, point.z};
    std::memcpy(out, position, sizeof(position));
    // Normal and tangent stay zero.
    std::memcpy(out + 36, &colour, 4);
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(out + 40, &white, 4);
    // Three texture coordinate pairs, the bone index bytes and the weights stay zero.
}

std::unique_ptr<CLineListView> CLineListView::Create()
{
    return std::make_unique<CLineListView>();
}

// The buffer object is made once and reused; only its storage is created anew for another line
// count. The engine is needed just until the object exists.
bool CLineListView::CreateVertexBuffer(int lines, IGraphEngine* engine)
{
    if (!buffer_) {
        if (engine != nullptr) {
            buffer_.Reset(engine->CreateVertexBuffer());
        }
        if (!buffer_) {
            return false;
        }
    }
    if (!buffer_->CreateDynamic(2 * lines, kLineElements, kLineElementCount, kDynamicFlag)) {
        return false;
    }
    lineCount_ = lines;
    return true;
}

bool CLineListView::SetLines(std::span<const SDebugLine> lines, const math3d::SVector4& colour,
                             bool depthTest, bool depthWrite, IGraphEngine* engine)
{
    if (lines.empty()) {
        // The buffer is kept, but a count of 0 stops Draw and makes the next non-empty list create
        // its storage again.
        lineCount_ = 0;
        return true;
    }
    // Tested before the narrowing to int, which could not hold a larger size reliably.
    if (lines.size() > static_cast<size_t>(kMaxLines)) {
        return false;
    }
    const int count = static_cast<int>(lines.size());
    if (count != lineCount_ && !CreateVertexBuffer(count, engine)) {
        return false;
    }
    if (!buffer_) {
        return false;
    }
    const uint32_t listColour = math3d::ColorToARGB(colour);
    auto* out = static_cast<uint8_t*>(buffer_->Lock());
    if (out == nullptr) {
        return false;
    }
    for (const SDebugLine& line : lines) {
        WriteLineVertex(out, line.start, MultiplyARGB(listColour, line.startColour));
        out += kLineVertexSize;
        WriteLineVertex(out, line.end, MultiplyARGB(listColour, line.endColour));
        out += kLineVertexSize;
    }
    if (!buffer_->Unlock()) {
        return false;
    }
    // Set only after the vertices are written, so a failed call keeps the earlier flags.
    depthTest_ = depthTest ? 1 : 0;
    depthWrite_ = depthWrite ? 1 : 0;
    return true;
}

bool CLineListView::Draw(int passType, IRenderParam* render, IGraphEngine* engine)
{
    // Either flag puts the list into the opaque pass; with both off it waits for the overlay pass.
    const bool usesDepth = depthTest_ != 0 || depthWrite_ != 0;
    if (passType == kLinePassOpaque) {
        if (!usesDepth) {
            return true;
        }
    } else if (passType == kLinePassOverlay) {
        if (usesDepth) {
            return true;
        }
    } else {
        return true;
    }
    // Comes before the null checks, so an empty list succeeds even without an engine.
    if (lineCount_ <= 0 || !buffer_ || !buffer_->IsCreated() || !buffer_->IsWritten()) {
        return true;
    }
    if (render == nullptr || engine == nullptr) {
        return false;
    }
    CDrawParam draw;
    draw.SetWorldMatrix(world_.m);
    // White and opaque, because the vertices already carry the colour.
    draw.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    draw.SetAlpha(1.0f);
    draw.SetLighting(false);
    engine->SetDepthTest(depthTest_ != 0);
    engine->SetDepthWrite(depthWrite_ != 0);
    engine->SetBlendMode(0);
    // The chain stops at the first failure, and the instance matrices are released either way.
    const bool drawn = buffer_->Bind() && PrepareLineMeshDraw(render, draw, engine) && buffer_->DrawLines();
    draw.ReleaseInstanceMatrices();
    return drawn;
}

// render and engine must not be null here; Draw tests both before calling.
bool PrepareLineMeshDraw(IRenderParam* render, CDrawParam& draw, IGraphEngine* engine)
{
    CShaderParam shader;
    return shader.Setup(draw, *render, kLineRenderLevel, 0) &&
           engine->PrepareMeshDraw(render, &draw, &shader);
}

}  // namespace lumboengine
