// Commands 88-117: filled rectangles, polygons, circles and ellipses.
#include <algorithm>

#include "images/shape_circles.h"
#include "images/shape_lines.h"
#include "images/span_buffer.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

// Fills rectangles, polygons, circles and ellipses for one construction step. RunFillStep decodes
// the command, checks the surface and the geometry, and passes a callback to
// construction::DrawShape; the callback sends the surface and mode it is given to one of four
// helpers, chosen by family. Each helper then picks the call for pixel, alpha or blend. An empty
// size ends the step early with true, while a missing plane, too few points or a corner out of
// range ends it with false.
bool FillRect(CSpriteSurface& surface, int mode, const CConstructionProcess& s)
{
    const int32_t* d = s.destination;
    const int32_t* c = s.color1;
    shapedraw::CSpanBuffer shape;
    // The outline and its angle are built before the mode is looked at, so the three fills work
    // from the same shape.
    shapedraw::RectToPolygon(shape, d[0], d[1], d[4], d[5], s.round2);
    shapedraw::SetAngle(shape, s.rotation);
    if (mode == shapedraw::kModePixel) {
        return surface.FillRectPixel(shape, c[0], c[1], c[2]);
    }
    if (mode == shapedraw::kModeAlpha) {
        return surface.FillRectAlpha(shape, c[3]);
    }
    return surface.FillRectBlend(shape, c[0], c[1], c[2], c[3]);
}

// Hands on the flat coordinate list as it stands; RunFillStep has already turned away lists with
// fewer than two points.
bool FillPolygon(CSpriteSurface& surface, int mode, const CConstructionProcess& s)
{
    const int32_t* c = s.color1;
    if (mode == shapedraw::kModePixel) {
        return surface.FillPolygonPixel(s.points, c[0], c[1], c[2], s.round2, s.rotation);
    }
    if (mode == shapedraw::kModeAlpha) {
        return surface.FillPolygonAlpha(s.points, c[3], s.round2, s.rotation);
    }
    return surface.FillPolygonBlend(s.points, c[0], c[1], c[2], c[3], s.round2, s.rotation);
}

// Works in doubles so that an odd diameter keeps its half. By rectangle at x = 4 with sides 7 and
// 5, the diameter is 7, the radius 3.5 and cx = 8.0.
bool FillCircle(CSpriteSurface& surface, int mode, const SShapeCommand& shape, const CConstructionProcess& s)
{
    const int32_t* d = s.destination;
    const int32_t* c = s.color1;
    // Taking the larger side lets a pixel-mode rectangle with one empty side still give a circle:
    // sides 0 and 6 make a diameter of 6.
    const double diameter = std::max(d[4], d[5]);
    const double radius = shape.byRect ? diameter * 0.5 : s.radiusX;
    const double cx = shape.byRect ? d[0] + 0.5 + diameter * 0.5 : d[0] + 0.5;
    const double cy = shape.byRect ? d[1] + 0.5 + diameter * 0.5 : d[1] + 0.5;
    const int red = mode == shapedraw::kModeAlpha ? 0 : c[0];
    const int green = mode == shapedraw::kModeAlpha ? 0 : c[1];
    const int blue = mode == shapedraw::kModeAlpha ? 0 : c[2];
    const int alpha = mode == shapedraw::kModePixel ? 0 : c[3];
    return shapedraw::FillEllipse(surface, cx, cy, radius, nullptr,
                                  shapedraw::MakeWriter(surface, mode, red, green, blue, alpha));
}

// Leaves the placement to the surface, which has one member for a rectangle and one for centre and
// radii in each mode. The blend pair at the end takes any mode that is neither pixel nor alpha.
bool FillEllipse(CSpriteSurface& surface, int mode, const SShapeCommand& shape, const CConstructionProcess& s)
{
    const int32_t* d = s.destination;
    const int32_t* c = s.color1;
    if (mode == shapedraw::kModePixel) {
        return shape.byRect
                   ? surface.FillEllipseRectPixel(d[0], d[1], d[4], d[5], c[0], c[1], c[2], s.rotation)
                   : surface.FillEllipsePixel(d[0], d[1], s.radiusX, s.radiusY, c[0], c[1], c[2], s.rotation);
    }
    if (mode == shapedraw::kModeAlpha) {
        return shape.byRect ? surface.FillAlphaEllipseRect(d[0], d[1], d[4], d[5], c[3], s.rotation)
                            : surface.FillAlphaEllipse(d[0], d[1], s.radiusX, s.radiusY, c[3], s.rotation);
    }
    return shape.byRect
               ? surface.FillEllipseRectBlend(d[0], d[1], d[4], d[5], c[0], c[1], c[2], c[3], s.rotation)
               : surface.FillEllipseBlend(d[0], d[1], s.radiusX, s.radiusY, c[0], c[1], c[2], c[3],
                                          s.rotation);
}

}  // namespace

bool RunFillStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SShapeCommand shape = ShapeCommandOf(step.command);
    // kAlpha can run without an engine sprite but needs the alpha map; the other modes need the
    // sprite.
    if (shape.mode == EDrawMode::kAlpha ? !target.HasAlphaMap() : !target.HasEngineSprite()) {
        return false;
    }
    const int32_t* d = step.destination;
    switch (shape.family) {
        case EShapeFamily::kRectFill:
            if (d[4] < 1 || d[5] < 1) {
                return true;
            }
            // The far corners are x + width - 1 and y + height - 1.
            if (!construction::FitsInt(static_cast<int64_t>(d[0]) + d[4] - 1) ||
                !construction::FitsInt(static_cast<int64_t>(d[1]) + d[5] - 1)) {
                // The sum is taken in 64 bits, so x = 2147483647 with width 2 is seen as
                // 2147483648 and refused instead of wrapping. Of the early refusals in this
                // method, this one alone is reported.
                construction::ReportFailure(construction::ShapeOperation(shape),
                                            construction::ShapeDetails(shape, step));
                return false;
            }
            break;
        case EShapeFamily::kPolygonFill:
            // Two ints make a point, and an odd one at the end is not counted: five ints are two
            // points and pass.
            if (step.points.size() / 2 < 2) {
                return false;
            }
            break;
        default:
            if (shape.byRect) {
                if (shape.mode == EDrawMode::kPixel ? (d[4] < 1 && d[5] < 1) : (d[4] < 1 || d[5] < 1)) {
                    return true;
                }
            } else if (step.radiusX < 1 || (shape.family == EShapeFamily::kEllipseFill && step.radiusY < 1)) {
                // radiusY matters for ellipses only, as FillCircle draws from radiusX.
                return true;
            }
            break;
    }
    // DrawShape chooses the surface and mode for the callback, so the helpers must be given these
    // parameters and not target or shape.mode.
    return construction::DrawShape(target, shape, step, [&](CSpriteSurface& surface, int mode) {
        switch (shape.family) {
            case EShapeFamily::kRectFill:
                return FillRect(surface, mode, step);
            case EShapeFamily::kPolygonFill:
                return FillPolygon(surface, mode, step);
            case EShapeFamily::kCircleFill:
                return FillCircle(surface, mode, shape, step);
            default:
                return FillEllipse(surface, mode, shape, step);
        }
    });
}

}  // namespace partsengine
