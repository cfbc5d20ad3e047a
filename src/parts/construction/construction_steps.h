// The drawing steps: one function per command 0-127, run on the surface a build draws on.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "parts/construction/construction_commands.h"
#include "parts/construction/construction_process.h"

namespace partsengine {

class CSpriteSurface;

// True to go on, false when the step failed (its message, if it has one, is written). A command
// outside 0-127 does nothing and answers true.
bool RunConstructionStep(CSpriteSurface& target, const CConstructionProcess& step);

// The families, one per file.
bool RunSurfaceStep(CSpriteSurface& target, const CConstructionProcess& step);
bool RunTextStep(CSpriteSurface& target, const CConstructionProcess& step);
bool RunCGStep(CSpriteSurface& target, const CConstructionProcess& step);
bool RunLineStep(CSpriteSurface& target, const CConstructionProcess& step);
bool RunCircleStep(CSpriteSurface& target, const CConstructionProcess& step);
bool RunArcStep(CSpriteSurface& target, const CConstructionProcess& step);
bool RunFillStep(CSpriteSurface& target, const CConstructionProcess& step);

namespace construction {

// Writes "【構築手順】" + operation + "に失敗しました。" + details + "\n" to the debug output.
void ReportFailure(const std::string& operation, const std::string& details);
// "label：value" pairs joined by one space.
std::string Fields(std::initializer_list<std::pair<const char*, int64_t>> fields);

// The message of a shape step, by the rule every shape family shares: its operation name, the
// "：矩形指定" infix for members placed by rectangle, the mode suffix and its labelled values.
std::string ShapeOperation(const SShapeCommand& shape);
std::string ShapeDetails(const SShapeCommand& shape, const CConstructionProcess& step);

// The blend and alpha-blend modes: the shape is drawn in pixel-and-alpha mode on a transparent surface
// of the target's size, whose dirty rectangle is then blended onto the target. False when the
// temporary cannot be made, the drawing fails or nothing of it lands on the surface.
bool BlendThroughTemporary(CSpriteSurface& target, bool alphaBlend,
                           const std::function<bool(CSpriteSurface&)>& draw);

// The common tail of every shape step: draw directly in the pixel, pixel-and-alpha and alpha modes, or
// through the temporary in the blend modes; on failure write the step's message.
// `draw` takes the surface and the mode of the rasteriser (shapedraw::kModePixel/Alpha/PixelAlpha).
bool DrawShape(CSpriteSurface& target, const SShapeCommand& shape, const CConstructionProcess& step,
               const std::function<bool(CSpriteSurface&, int)>& draw);

// Values outside int are refused where a step derives coordinates from record fields.
inline bool FitsInt(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace construction

}  // namespace partsengine
