// Commands 10, 18 and 30-47: lines, polylines, rectangle outlines and polygon outlines.
#include "images/shape_lines.h"
#include "images/shape_outlines.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

// Draws lines, polylines, rectangle outlines and polygon outlines for one construction step. The
// command is decoded first, then the surface is tested for what the mode needs and the geometry
// for what the family needs, and after that construction::DrawShape is given the callback that
// draws. The callback chooses by family and then by mode among the shapedraw functions, which take
// colour, alpha or both.
bool RunLineStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SShapeCommand shape = ShapeCommandOf(step.command);
    const bool alphaOnly = shape.mode == EDrawMode::kAlpha;
    if (alphaOnly ? !target.HasAlphaMap() : !target.HasEngineSprite()) {
        return false;
    }
    const int32_t* d = step.destination;
    const int32_t* c = step.color1;
    // Converted once for both the size check and the drawing. The callback captures this local by
    // reference, so it has to stay in scope until DrawShape returns.
    const std::vector<shapedraw::SIntPoint> points = shapedraw::PointsFromInts(step.points);
    switch (shape.family) {
        case EShapeFamily::kRectOutline:
            if (d[4] < 1 || d[5] < 1) {
                // A rectangle without area has nothing to draw and succeeds, whereas too few
                // points below are a failure.
                return true;
            }
            // The far corners are x + width - 1 and y + height - 1.
            if (!construction::FitsInt(static_cast<int64_t>(d[0]) + d[4] - 1) ||
                !construction::FitsInt(static_cast<int64_t>(d[1]) + d[5] - 1)) {
                // With x = 2147483640, a width of 8 ends at 2147483647 and passes, while a width
                // of 10 ends at 2147483649, beyond a 32-bit int, and is reported and refused.
                construction::ReportFailure(construction::ShapeOperation(shape),
                                            construction::ShapeDetails(shape, step));
                return false;
            }
            break;
        case EShapeFamily::kPolyline:
        case EShapeFamily::kPolygonOutline:
            // One point gives no segment to draw, so both families need at least two.
            if (points.size() < 2) {
                return false;
            }
            break;
        // Lines have no size to check, and two equal ends are let through to the drawing call.
        default:
            break;
    }
    // The mode parameter is a shapedraw value handed in by DrawShape, so the tests below use it
    // and not shape.mode.
    return construction::DrawShape(target, shape, step, [&](CSpriteSurface& surface, int mode) {
        switch (shape.family) {
            case EShapeFamily::kLine:
                // A line takes its ends from destination[0] to [3], while a rectangle takes its
                // position from [0] and [1] and its size from [4] and [5].
                if (mode == shapedraw::kModePixel) {
                    return shapedraw::DrawLinePixel(surface, d[0], d[1], d[2], d[3], c[0], c[1], c[2],
                                                    step.lineWidth, step.round1, step.rotation);
                }
                if (mode == shapedraw::kModeAlpha) {
                    return shapedraw::DrawLineAlpha(surface, d[0], d[1], d[2], d[3], c[3], step.lineWidth,
                                                    step.round1, step.rotation);
                }
                // Any mode that is neither pixel nor alpha ends here and uses colour and alpha
                // together.
                return shapedraw::DrawLine(surface, d[0], d[1], d[2], d[3], c[0], c[1], c[2], c[3],
                                           step.lineWidth, step.round1, step.rotation);
            // An open polyline has ends as well as corners, so it takes both round1 and round2; a
            // line takes round1 alone and a rectangle round2 alone.
            case EShapeFamily::kPolyline:
                if (mode == shapedraw::kModePixel) {
                    return shapedraw::DrawPolylinePixel(surface, points, c[0], c[1], c[2], step.lineWidth,
                                                        step.round1, step.round2, step.rotation);
                }
                if (mode == shapedraw::kModeAlpha) {
                    return shapedraw::DrawPolylineAlpha(surface, points, c[3], step.lineWidth, step.round1,
                                                        step.round2, step.rotation);
                }
                return shapedraw::DrawPolyline(surface, points, c[0], c[1], c[2], c[3], step.lineWidth,
                                               step.round1, step.round2, step.rotation);
            case EShapeFamily::kRectOutline:
                if (mode == shapedraw::kModePixel) {
                    return shapedraw::DrawRectPixel(surface, d[0], d[1], d[4], d[5], c[0], c[1], c[2],
                                                    step.lineWidth, step.round2, step.rotation);
                }
                if (mode == shapedraw::kModeAlpha) {
                    return shapedraw::DrawRectAlpha(surface, d[0], d[1], d[4], d[5], c[3], step.lineWidth,
                                                    step.round2, step.rotation);
                }
                return shapedraw::DrawRect(surface, d[0], d[1], d[4], d[5], c[0], c[1], c[2], c[3],
                                           step.lineWidth, step.round2, step.rotation);
            // Polygon outlines are drawn here. Being closed they have no ends, so round1 is not
            // passed.
            default:
                if (mode == shapedraw::kModePixel) {
                    return shapedraw::DrawPolygonPixel(surface, points, c[0], c[1], c[2], step.lineWidth,
                                                       step.round2, step.rotation);
                }
                if (mode == shapedraw::kModeAlpha) {
                    return shapedraw::DrawPolygonAlpha(surface, points, c[3], step.lineWidth, step.round2,
                                                       step.rotation);
                }
                return shapedraw::DrawPolygon(surface, points, c[0], c[1], c[2], c[3], step.lineWidth,
                                              step.round2, step.rotation);
        }
    });
}

}  // namespace partsengine
