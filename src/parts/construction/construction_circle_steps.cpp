// Commands 48-67: circle and ellipse outlines.
#include <algorithm>

#include "images/shape_circles.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

// Draws the outline of a circle or ellipse for one construction step. ShapeCommandOf turns the
// command number into a family, a mode and a placement; the step is then refused with false if the
// surface lacks what the mode needs, or passed over with true if its size is empty. What is left
// goes to construction::DrawShape, whose callback picks the drawing call by the mode it is handed.
// Circles are worked out here as a centre and radius in doubles, while ellipses go to members of
// the surface.
bool RunCircleStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SShapeCommand shape = ShapeCommandOf(step.command);
    if (shape.mode == EDrawMode::kAlpha ? !target.HasAlphaMap() : !target.HasEngineSprite()) {
        return false;
    }
    const bool circle = shape.family == EShapeFamily::kCircle;
    const int32_t x = step.destination[0];
    const int32_t y = step.destination[1];
    const int32_t w = step.destination[4];
    const int32_t h = step.destination[5];
    if (shape.byRect) {
        // The pixel members hand a rectangle with one empty side on.
        if (shape.mode == EDrawMode::kPixel ? (w < 1 && h < 1) : (w < 1 || h < 1)) {
            // An empty shape counts as done, not as a failure. A 0 by 20 rectangle goes on in
            // kPixel but stops here in the other modes.
            return true;
        }
    } else if (step.radiusX < 1 || (!circle && step.radiusY < 1)) {
        // A circle is tested on radiusX alone, since radiusY plays no part in drawing it.
        return true;
    }
    const int32_t* c = step.color1;
    return construction::DrawShape(target, shape, step, [&](CSpriteSurface& surface, int mode) {
        if (circle) {
            // By rectangle the diameter is the larger side.
            const double diameter = std::max(w, h);
            const double radius = shape.byRect ? diameter * 0.5 : step.radiusX;
            // A rectangle at x = 10 with sides 20 and 8 gives diameter 20, radius 10 and cx =
            // 20.5. Placed by centre, x = 10 gives cx = 10.5.
            const double cx = shape.byRect ? x + 0.5 + diameter * 0.5 : x + 0.5;
            const double cy = shape.byRect ? y + 0.5 + diameter * 0.5 : y + 0.5;
            // MakeWriter takes four channels in each mode, so those outside the mode are passed as
            // 0 and not as what the step holds.
            const int red = mode == shapedraw::kModeAlpha ? 0 : c[0];
            const int green = mode == shapedraw::kModeAlpha ? 0 : c[1];
            const int blue = mode == shapedraw::kModeAlpha ? 0 : c[2];
            const int alpha = mode == shapedraw::kModePixel ? 0 : c[3];
            return shapedraw::DrawEllipse(surface, cx, cy, radius, step.lineWidth,
                                          shapedraw::MakeWriter(surface, mode, red, green, blue, alpha));
        }
        if (mode == shapedraw::kModePixel) {
            return shape.byRect ? surface.DrawEllipseRectPixel(x, y, w, h, c[0], c[1], c[2], step.lineWidth,
                                                               step.rotation)
                                : surface.DrawEllipsePixel(x, y, step.radiusX, step.radiusY, c[0], c[1], c[2],
                                                           step.lineWidth, step.rotation);
        }
        if (mode == shapedraw::kModeAlpha) {
            return shape.byRect
                       ? surface.DrawAlphaEllipseRect(x, y, w, h, c[3], step.lineWidth, step.rotation)
                       : surface.DrawAlphaEllipse(x, y, step.radiusX, step.radiusY, c[3], step.lineWidth,
                                                  step.rotation);
        }
        return shape.byRect ? surface.DrawEllipseRectBlend(x, y, w, h, c[0], c[1], c[2], c[3], step.lineWidth,
                                                           step.rotation)
                            : surface.DrawEllipseBlend(x, y, step.radiusX, step.radiusY, c[0], c[1], c[2],
                                                       c[3], step.lineWidth, step.rotation);
    });
}

}  // namespace partsengine
