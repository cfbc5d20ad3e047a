// Commands 68-87 and 118-127: arcs, pie outlines and filled pies.
#include "images/shape_circles.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

// Chooses the routine by mode and by how the arc is given. With byRect, d[0] and d[1] are passed
// with the box size d[4] and d[5]; otherwise they go with the two radii. Pixel mode passes three
// colour values, alpha mode only c[3], and the remaining mode all four.
bool DrawArc(CSpriteSurface& surface, int mode, const SShapeCommand& shape, const CConstructionProcess& s)
{
    const int32_t* d = s.destination;
    const int32_t* c = s.color1;
    if (mode == shapedraw::kModePixel) {
        return shape.byRect ? surface.DrawArcRectPixel(d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, c[0],
                                                       c[1], c[2], s.lineWidth, s.round1, s.rotation)
                            : surface.DrawArcPixel(d[0], d[1], s.radiusX, s.radiusY, s.arcStart, s.arcSweep,
                                                   c[0], c[1], c[2], s.lineWidth, s.round1, s.rotation);
    }
    if (mode == shapedraw::kModeAlpha) {
        return shape.byRect
                   ? shapedraw::CArc::DrawAlphaInRect(surface, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep,
                                                      c[3], s.lineWidth, s.round1, s.rotation)
                   : shapedraw::CArc::DrawAlpha(surface, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                s.arcSweep, c[3], s.lineWidth, s.round1, s.rotation);
    }
    return shape.byRect ? surface.DrawArcRectBlend(d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, c[0], c[1],
                                                   c[2], c[3], s.lineWidth, s.round1, s.rotation)
                        : surface.DrawArcBlend(d[0], d[1], s.radiusX, s.radiusY, s.arcStart, s.arcSweep, c[0],
                                               c[1], c[2], c[3], s.lineWidth, s.round1, s.rotation);
}

// Splits the cases as DrawArc does, but the pie routines take no round1, so that setting of a step
// has no effect here.
bool DrawPie(CSpriteSurface& surface, int mode, const SShapeCommand& shape, const CConstructionProcess& s)
{
    const int32_t* d = s.destination;
    const int32_t* c = s.color1;
    if (mode == shapedraw::kModePixel) {
        return shape.byRect
                   ? shapedraw::DrawPiePixelInRect(surface, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep,
                                                   c[0], c[1], c[2], s.lineWidth, s.rotation)
                   : shapedraw::DrawPiePixel(surface, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                             s.arcSweep, c[0], c[1], c[2], s.lineWidth, s.rotation);
    }
    if (mode == shapedraw::kModeAlpha) {
        return shape.byRect ? shapedraw::DrawPieAlphaInRect(surface, d[0], d[1], d[4], d[5], s.arcStart,
                                                            s.arcSweep, c[3], s.lineWidth, s.rotation)
                            : shapedraw::DrawPieAlpha(surface, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                      s.arcSweep, c[3], s.lineWidth, s.rotation);
    }
    return shape.byRect ? shapedraw::DrawPieInRect(surface, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep,
                                                   c[0], c[1], c[2], c[3], s.lineWidth, s.rotation)
                        : shapedraw::DrawPie(surface, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                             s.arcSweep, c[0], c[1], c[2], c[3], s.lineWidth, s.rotation);
}

// A filled pie has no outline, so lineWidth is not used. Alpha mode sets up the fill by hand,
// while the other modes call the surface's own methods.
bool FillPie(CSpriteSurface& surface, int mode, const SShapeCommand& shape, const CConstructionProcess& s)
{
    const int32_t* d = s.destination;
    const int32_t* c = s.color1;
    if (mode == shapedraw::kModePixel) {
        return shape.byRect ? surface.FillPieRectPixel(d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, c[0],
                                                       c[1], c[2], s.rotation)
                            : surface.FillPiePixel(d[0], d[1], s.radiusX, s.radiusY, s.arcStart, s.arcSweep,
                                                   c[0], c[1], c[2], s.rotation);
    }
    if (mode == shapedraw::kModeAlpha) {
        shapedraw::CPieFill pie(surface);
        // The added half puts the centre in the middle of a pixel. A box at 10 with width 20 gives
        // 10 + 0.5 + 10 = 20.5, the same as a centre given directly as 20.
        pie.centre_x = shape.byRect ? d[0] + 0.5 + d[4] * 0.5 : d[0] + 0.5;
        pie.centre_y = shape.byRect ? d[1] + 0.5 + d[5] * 0.5 : d[1] + 0.5;
        // Multiplying by 0.5 keeps the half of an odd size: width 5 gives 2.5, where integer
        // division would give 2.
        pie.x_radius = shape.byRect ? d[4] * 0.5 : s.radiusX;
        pie.y_radius = shape.byRect ? d[5] * 0.5 : s.radiusY;
        pie.start = s.arcStart;
        pie.sweep = s.arcSweep;
        pie.rotation = s.rotation;
        // The colour arguments are zero because alpha mode carries its value in c[3] alone. The
        // shape's fields must be set before this call, which does the filling.
        return pie.Fill(shapedraw::MakeWriter(surface, shapedraw::kModeAlpha, 0, 0, 0, c[3]));
    }
    return shape.byRect ? surface.FillPieRectBlend(d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, c[0], c[1],
                                                   c[2], c[3], s.rotation)
                        : surface.FillPieBlend(d[0], d[1], s.radiusX, s.radiusY, s.arcStart, s.arcSweep, c[0],
                                               c[1], c[2], c[3], s.rotation);
}

}  // namespace

// False means an unfit target or a failed drawing. A shape too small to draw counts as done, so it
// is not taken for an error.
bool RunArcStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    const SShapeCommand shape = ShapeCommandOf(step.command);
    // Alpha mode needs an alpha map and the other modes an engine sprite. This comes before the
    // size checks, so even an empty shape fails on an unfit target.
    if (shape.mode == EDrawMode::kAlpha ? !target.HasAlphaMap() : !target.HasEngineSprite()) {
        return false;
    }
    const int32_t w = step.destination[4];
    const int32_t h = step.destination[5];
    if (shape.byRect) {
        // Pixel mode skips a box only when both sides are below 1, the other modes when either is.
        // A box 0 wide and 10 high is therefore still drawn in pixel mode and skipped in the
        // others.
        if (shape.mode == EDrawMode::kPixel ? (w < 1 && h < 1) : (w < 1 || h < 1)) {
            return true;
        }
    } else if (step.radiusX < 1 || step.radiusY < 1) {
        // Without a box both radii must be at least 1, whatever the mode.
        return true;
    }
    // DrawShape supplies the surface and the mode to the callback. The drawing has to use those
    // two parameters, not target and shape.mode, as the helpers compare against the integer
    // shapedraw constants.
    return construction::DrawShape(target, shape, step, [&](CSpriteSurface& surface, int mode) {
        switch (shape.family) {
            case EShapeFamily::kArc:
                return DrawArc(surface, mode, shape, step);
            case EShapeFamily::kPie:
                return DrawPie(surface, mode, shape, step);
            // Every family other than the two above is filled as a pie, so a new family sent here
            // needs its own case.
            default:
                return FillPie(surface, mode, shape, step);
        }
    });
}

}  // namespace partsengine
