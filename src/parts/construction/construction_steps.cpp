/*
 * Sends a drawing step to the runner for its command and gives shape drawing its shared parts: the
 * draw modes and the text of failure reports. RunConstructionStep sorts text and CG commands by
 * number, then the rest by the shape family that ShapeCommandOf gives. DrawShape takes the actual
 * drawing as a callback and runs it on the target, or, for the blending modes, on a temporary
 * surface that is then blended over the target. When that fails, ShapeOperation and ShapeDetails
 * build the message for ReportFailure. No state is kept between steps; results live in the target
 * surface.
 */
#include "parts/construction/construction_steps.h"

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "images/shape_target.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

bool RunConstructionStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    // Commands named here never reach the shape lookup below, so a number added to this list takes
    // precedence over a shape of the same number.
    switch (step.command) {
        case 7:
        case 8:
        case 23:
        case 24:
            return RunTextStep(target, step);
        case 11:
        case 12:
        case 13:
        case 14:
        case 19:
        case 20:
        case 21:
        case 22:
        case 29:
            return RunCGStep(target, step);
        default:
            break;
    }
    switch (ShapeCommandOf(step.command).family) {
        case EShapeFamily::kNone:
            // Within 0 to 127 a command without a shape is a surface step. Outside it, as with the
            // default -1, the step does nothing and counts as a success, so it does not mark a
            // build as failed.
            return IsConstructionCommand(step.command) ? RunSurfaceStep(target, step) : true;
        case EShapeFamily::kLine:
        case EShapeFamily::kPolyline:
        case EShapeFamily::kRectOutline:
        case EShapeFamily::kPolygonOutline:
            return RunLineStep(target, step);
        case EShapeFamily::kCircle:
        case EShapeFamily::kEllipse:
            return RunCircleStep(target, step);
        case EShapeFamily::kArc:
        case EShapeFamily::kPie:
        // A filled pie goes with the arcs and not with the other fills, as it too is described by
        // a start and a sweep angle.
        case EShapeFamily::kPieFill:
            return RunArcStep(target, step);
        // Takes the remaining fills: rectangle, polygon, circle and ellipse. A new family without
        // a case of its own would also land here.
        default:
            return RunFillStep(target, step);
    }
}

namespace construction {

void ReportFailure(const std::string& operation, const std::string& details)
{
    // Writes one line to the debug output and nothing more; the caller still has to return the
    // failure itself.
    common::DebugOutput("【構築手順】"_sj + operation + "に失敗しました。"_sj + details + "\n");
}

// Joins label and value pairs, so X 3 and Y 4 become two entries with one space between them.
// There is no space at either end, which is why callers add " " between groups. Values are 64 bits
// wide to take both step fields and vertex counts.
std::string Fields(std::initializer_list<std::pair<const char*, int64_t>> fields)
{
    std::string out;
    for (const auto& [label, value] : fields) {
        if (!out.empty()) {
            out += ' ';
        }
        out += label;
        out += "："_sj;
        out += std::to_string(value);
    }
    return out;
}

namespace {

const char* FamilyName(const SShapeCommand& shape)
{
    switch (shape.family) {
        case EShapeFamily::kLine:
            // Lines have two wordings, one for the two blending modes and one for the rest; the
            // other families use a single name for every mode.
            return shape.mode == EDrawMode::kBlend || shape.mode == EDrawMode::kAlphaBlend ? "線の描画"_sj
                                                                                           : "線描画"_sj;
        case EShapeFamily::kPolyline:
            return "連続線描画"_sj;
        case EShapeFamily::kRectOutline:
            return "矩形描画"_sj;
        case EShapeFamily::kPolygonOutline:
            return "多角形描画"_sj;
        case EShapeFamily::kCircle:
            return "円描画"_sj;
        case EShapeFamily::kEllipse:
            return "楕円描画"_sj;
        case EShapeFamily::kArc:
            return "円弧描画"_sj;
        case EShapeFamily::kPie:
            return "扇形描画"_sj;
        case EShapeFamily::kRectFill:
            return "矩形塗りつぶし"_sj;
        case EShapeFamily::kPolygonFill:
            return "多角形塗りつぶし"_sj;
        case EShapeFamily::kCircleFill:
            return "円塗りつぶし"_sj;
        case EShapeFamily::kEllipseFill:
            return "楕円塗りつぶし"_sj;
        case EShapeFamily::kPieFill:
            return "扇形塗りつぶし"_sj;
        default:
            return "";
    }
}

const char* ModeSuffix(const SShapeCommand& shape)
{
    switch (shape.mode) {
        case EDrawMode::kPixel:
            return "（ピクセル）"_sj;
        case EDrawMode::kPixelAlpha:
            return "（ピクセル＆アルファ）"_sj;
        case EDrawMode::kAlpha:
            // The lines and polylines were named before the other families.
            return shape.family == EShapeFamily::kLine || shape.family == EShapeFamily::kPolyline
                       ? "（アルファ）"_sj
                       : "（アルファのみ）"_sj;
        case EDrawMode::kBlend:
            return "（ブレンド）"_sj;
        case EDrawMode::kAlphaBlend:
            return "（アルファブレンド）"_sj;
    }
    // Reached for a mode value that no case names; the operation then has no suffix.
    return "";
}

// Lists just the channels that matter to the mode: colour without alpha for kPixel, alpha alone
// for kAlpha, and all four otherwise. Only color1 is reported.
std::string Colour(const SShapeCommand& shape, const CConstructionProcess& step)
{
    const int32_t* c = step.color1;
    switch (shape.mode) {
        case EDrawMode::kPixel:
            return Fields({{"Ｒ"_sj, c[0]}, {"Ｇ"_sj, c[1]}, {"Ｂ"_sj, c[2]}});
        case EDrawMode::kAlpha:
            return Fields({{"Ａ"_sj, c[3]}});
        default:
            return Fields({{"Ｒ"_sj, c[0]}, {"Ｇ"_sj, c[1]}, {"Ｂ"_sj, c[2]}, {"Ａ"_sj, c[3]}});
    }
}

int64_t VertexCount(const CConstructionProcess& step)
{
    // Points are a flat run of x, y pairs: 8 values are 4 vertices. Integer division drops an
    // unpaired last value, so 7 values count as 3.
    return static_cast<int64_t>(step.points.size() / 2);
}

}  // namespace

// Builds the name in a fixed order: family, then the mark for a shape given by its rectangle, then
// the mode. A circle given by rectangle in kBlend reads 円描画：矩形指定（ブレンド）.
std::string ShapeOperation(const SShapeCommand& shape)
{
    std::string operation = FamilyName(shape);
    if (shape.byRect) {
        operation += "：矩形指定"_sj;
    }
    return operation + ModeSuffix(shape);
}

std::string ShapeDetails(const SShapeCommand& shape, const CConstructionProcess& step)
{
    // Elements 0 and 1 are the position, 4 and 5 the width and height; 2 and 3 hold the second
    // point and are used by the line alone.
    const int32_t* d = step.destination;
    const int64_t round1 = step.round1 ? 1 : 0;
    const int64_t round2 = step.round2 ? 1 : 0;
    const std::string colour = Colour(shape, step);
    const std::string rect = Fields({{"Ｘ"_sj, d[0]}, {"Ｙ"_sj, d[1]}, {"幅"_sj, d[4]}, {"高さ"_sj, d[5]}});
    const std::string centre = Fields({{"Ｘ"_sj, d[0]}, {"Ｙ"_sj, d[1]}});
    // A shape given by rectangle is reported by position and size, otherwise by its centre and two
    // radii. Ellipses, arcs and pies share this text.
    const std::string placement =
        shape.byRect ? rect : centre + " " + Fields({{"長径"_sj, step.radiusX}, {"短径"_sj, step.radiusY}});
    const std::string angles = Fields({{"開始角度"_sj, step.arcStart}, {"移動角度"_sj, step.arcSweep}});
    const std::string width = Fields({{"線幅"_sj, step.lineWidth}});
    const std::string rotation = Fields({{"角度"_sj, step.rotation}});
    // The groups above are built for every shape, and each family picks those that describe it, so
    // a report does not show fields left at their defaults because the family has no use for them.
    switch (shape.family) {
        case EShapeFamily::kLine:
            return Fields({{"Ｘ１"_sj, d[0]}, {"Ｙ１"_sj, d[1]}, {"Ｘ２"_sj, d[2]}, {"Ｙ２"_sj, d[3]}}) +
                   " " + colour + " " + width + " " + Fields({{"丸め"_sj, round1}}) + " " + rotation;
        case EShapeFamily::kPolyline:
            // A polyline has open ends as well as corners, so both flags appear: round1 for the
            // ends and round2 for the corners. The closed outlines below report round2 alone.
            return Fields({{"頂点数"_sj, VertexCount(step)}}) + " " + colour + " " + width + " " +
                   Fields({{"端丸め"_sj, round1}, {"角丸め"_sj, round2}}) + " " + rotation;
        case EShapeFamily::kRectOutline:
            return rect + " " + colour + " " + width + " " + Fields({{"角丸め"_sj, round2}}) + " " + rotation;
        case EShapeFamily::kPolygonOutline:
            return Fields({{"頂点数"_sj, VertexCount(step)}}) + " " + colour + " " + width + " " +
                   Fields({{"角丸め"_sj, round2}}) + " " + rotation;
        case EShapeFamily::kCircle:
            // A circle has a single radius, taken from radiusX, so the shared placement text with
            // two radii does not fit here.
            return (shape.byRect ? rect : centre + " " + Fields({{"半径"_sj, step.radiusX}})) + " " + colour +
                   " " + width;
        case EShapeFamily::kEllipse:
            return placement + " " + colour + " " + width + " " + rotation;
        case EShapeFamily::kArc:
            return placement + " " + angles + " " + colour + " " + width + " " +
                   Fields({{"丸め"_sj, round1}}) + " " + rotation;
        case EShapeFamily::kPie:
            return placement + " " + angles + " " + colour + " " + width + " " + rotation;
        case EShapeFamily::kPieFill:
            return placement + " " + angles + " " + colour + " " + rotation;
        case EShapeFamily::kRectFill:
            return rect + " " + colour + " " + Fields({{"角丸め"_sj, round2}}) + " " + rotation;
        case EShapeFamily::kPolygonFill:
            return Fields({{"頂点数"_sj, VertexCount(step)}}) + " " + colour + " " +
                   Fields({{"丸め"_sj, round2}}) + " " + rotation;
        case EShapeFamily::kCircleFill:
            return (shape.byRect ? rect : centre + " " + Fields({{"半径"_sj, step.radiusX}})) + " " + colour;
        case EShapeFamily::kEllipseFill:
            return placement + " " + colour + " " + rotation;
        default:
            return "";
    }
}

// Draws on a temporary surface as large as the target, then blends the touched part over the
// target. Until that last step the target is not written to, so a failure leaves its pixels as
// they were.
bool BlendThroughTemporary(CSpriteSurface& target, bool alphaBlend,
                           const std::function<bool(CSpriteSurface&)>& draw)
{
    CSpriteSurface temporary;
    // The order matters: draw is not called when the temporary surface could not be created.
    if (!temporary.CreateSurface(target.Width(), target.Height(), 0, 0, 0, 0) || !draw(temporary)) {
        return false;
    }
    const shapedraw::CBounds::SRect dirty = temporary.GetDirtyRect();
    // A draw that reports success but touched nothing, such as a shape lying wholly outside the
    // surface, counts as a failure.
    if (dirty.width < 1 || dirty.height < 1) {
        return false;
    }
    const common::CInterfacePtr<ISurface> surface = temporary.GetSurface();
    if (alphaBlend) {
        // Source and destination use the same x and y because both surfaces have the same size and
        // origin. A dirty area of 20 by 10 at 5, 8 is blended back at 5, 8, and the rest of the
        // target is left alone.
        target.AlphaBlendSurface(dirty.x, dirty.y, surface.Get(), dirty.x, dirty.y, dirty.width,
                                 dirty.height);
    } else {
        target.BlendSurface(dirty.x, dirty.y, surface.Get(), dirty.x, dirty.y, dirty.width, dirty.height);
    }
    return true;
}

// The callback gets the surface to draw on and the pixel mode to use. It must draw on the surface
// it is handed and not on the target, since in the blending modes the two differ.
bool DrawShape(CSpriteSurface& target, const SShapeCommand& shape, const CConstructionProcess& step,
               const std::function<bool(CSpriteSurface&, int)>& draw)
{
    // Starts as false, so a mode that no case handles is reported as a failure.
    bool drawn = false;
    switch (shape.mode) {
        case EDrawMode::kPixel:
            drawn = draw(target, shapedraw::kModePixel);
            break;
        case EDrawMode::kPixelAlpha:
            drawn = draw(target, shapedraw::kModePixelAlpha);
            break;
        case EDrawMode::kAlpha:
            drawn = draw(target, shapedraw::kModeAlpha);
            break;
        case EDrawMode::kBlend:
        case EDrawMode::kAlphaBlend:
            drawn = BlendThroughTemporary(
                target, shape.mode == EDrawMode::kAlphaBlend,
                [&draw](CSpriteSurface& surface) { return draw(surface, shapedraw::kModePixelAlpha); });
            break;
    }
    // The one place where a failed shape is reported, covering the direct modes and the blended
    // ones alike. The result is still returned to the caller.
    if (!drawn) {
        ReportFailure(ShapeOperation(shape), ShapeDetails(shape, step));
    }
    return drawn;
}

}  // namespace construction

}  // namespace partsengine
