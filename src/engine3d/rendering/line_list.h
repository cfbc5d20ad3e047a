// The draw instance that shows debug lines: bone gizmos, collision edges and
// emitter shapes. Its owner hands over one frame's lines; the renderer draws them
// in the opaque pass when they test or write depth, else in the overlay pass over
// the finished picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/rendering/debug_line.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/mesh_param_interface.h"

namespace lumboengine {

class CDrawParam;

// Pass numbers a line list answers to.
inline constexpr int kLinePassOpaque = 0;
inline constexpr int kLinePassOverlay = 6;

// The 88-byte mesh vertex of one line end: position, zero normal and tangent,
// colour 0 as given, colour 1 white, zero texture coordinates, bone 0 with
// weights (0, 0, 0, 0).
inline constexpr int kLineVertexSize = 88;
void WriteLineVertex(uint8_t* out, const math3d::SVector3& point, uint32_t colour);

class CLineListView {
public:
    // No buffer, no lines, depth test and depth write on, identity matrix.
    static std::unique_ptr<CLineListView> Create();

    CLineListView() = default;
    CLineListView(const CLineListView&) = delete;
    CLineListView& operator=(const CLineListView&) = delete;
    virtual ~CLineListView() = default;

    // Writes the lines, their colours multiplied by `colour` (RGBA 0-1), into the
    // buffer, which is made again only when the number of lines changes. No lines:
    // nothing is drawn until lines come again (buffer and flags stay). False when
    // the buffer cannot be made, created, locked or unlocked; the depth flags are
    // then left as they were.
    bool SetLines(std::span<const SDebugLine> lines, const math3d::SVector4& colour, bool depthTest,
                  bool depthWrite, IGraphEngine* engine);

    // Draws in pass 0 when the lines test or write depth, in pass 6 when they do
    // neither; every other pass, and nothing to draw, answers true at once. False
    // only when binding, the mesh preparation or the draw fails.
    bool Draw(int passType, IRenderParam* render, IGraphEngine* engine);
    // Lines cast no shadow.
    bool DrawShadow() { return true; }
    bool IsTranslucent() const { return false; }
    float GetDepth() const { return 3.4028235e38f; }
    uintptr_t GetBatchKey(int) const { return 0; }
    bool CastsShadow() const { return false; }

    // Lines are given in this matrix's space; owners may place them with it.
    math3d::SMatrix44& WorldMatrix() { return world_; }
    int GetLineCount() const { return lineCount_; }
    bool GetDepthTest() const { return depthTest_ != 0; }
    bool GetDepthWrite() const { return depthWrite_ != 0; }

private:
    bool CreateVertexBuffer(int lines, IGraphEngine* engine);

    common::CInterfacePtr<IVertexBuffer> buffer_;
    int lineCount_ = 0;
    uint8_t depthTest_ = 1;
    uint8_t depthWrite_ = 1;
    math3d::SMatrix44 world_ = math3d::SMatrix44::Identity();
};

// Hands a line draw's parameters to the graph engine's mesh renderer: the shader
// description of an unlit, untextured mesh and the constants of this pass.
bool PrepareLineMeshDraw(IRenderParam* render, CDrawParam& draw, IGraphEngine* engine);

}  // namespace lumboengine
