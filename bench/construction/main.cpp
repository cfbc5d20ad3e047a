// A construction build of 200 steps on a 1024 x 256 target: every shape family in all five modes, fills,
// CG part copies and text from a font pack. The peer draws the same pixels with direct calls of the pixel
// operations, the shape rasteriser on a plain canvas and the text surfaces, blend members through a
// scratch of the target's size. Both pictures must be byte-equal. Also timed: the rebuild of an
// unchanged list (a cache hit) and its latency through the worker.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../figure.h"
#include "base/debug_output.h"
#include "base/file.h"
#include "cgconv/picture_writers.h"
#include "fontpack/font_pack_writer.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/cg_manager.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "images/rect_fill.h"
#include "images/shape_canvas.h"
#include "images/shape_circles.h"
#include "images/shape_lines.h"
#include "images/shape_outlines.h"
#include "images/text_surface_manager.h"
#include "parts/construction/construction_commands.h"
#include "parts/construction/construction_worker.h"
#include "qpapack/memory_archive.h"
#include "vm/main_system_interfaces.h"

namespace {

using partsengine::CConstructionProcess;
using partsengine::CConstructionProcessList;
using partsengine::EDrawMode;
using partsengine::EShapeFamily;
using Holder = common::CInterfacePtr<ISurface>;

constexpr int kWidth = 1024;
constexpr int kHeight = 256;
// Counts the creation step too, so 199 steps draw.
constexpr int kSteps = 200;

// Fixed answers for the settings interface that main hands out while the text surface manager is
// set up.
class CSettings : public IRyn0Ini2 {
public:
    int GetIniFileVersion() override { return 0; }
    const char* GetGameName() override { return ""; }
    const char* GetRegName() override { return ""; }
    const char* GetCodeName() override { return "bench.qcf"; }
    const char* GetDLLFolder() override { return ""; }
    const char* GetLoadDLL(int) override { return nullptr; }
    const char* GetSaveFolder() override { return ""; }
    bool UseJoypad() override { return false; }
    int GetViewWidth() override { return 0; }
    int GetViewHeight() override { return 0; }
    int GetSubViewWidth() override { return 0; }
    int GetSubViewHeight() override { return 0; }
};

textsurface::CTextSurfaceProperty TextProperty()
{
    return textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16, 250, 240, 10, 0, 0, 0, 0, 0);
}

// Makes a glyph 64 rows high in which about a third of the pixels are inked. The ink depends only
// on the seed, since the standard fixes the output of mt19937, so each run draws the same text.
fontpack::SGlyph Glyph(uint32_t code, int width, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> ink(static_cast<size_t>(width) * 64);
    for (uint8_t& v : ink) {
        v = random() % 3 == 0 ? 255 : 0;
    }
    fontpack::SGlyph glyph;
    glyph.code = code;
    glyph.width = width;
    glyph.rows = fontpack::PackRows(ink.data(), width, 64, width);
    return glyph;
}

// The step list: a creation, then shape commands 10, 18 and 30-127 in turn with fills, CG part copies
// and text between them, placed across the target.
CConstructionProcessList MakeList()
{
    std::vector<int32_t> commands;
    for (int32_t c = 30; c < 128; ++c) {
        commands.push_back(c);
    }
    commands.push_back(10);
    commands.push_back(18);
    const int32_t others[] = {3, 4, 6, 9, 12, 7, 12, 7, 12, 7};
    CConstructionProcessList list;
    list.Add(CConstructionProcess::CreateSurface(kWidth, kHeight));
    for (int i = 1; i < kSteps; ++i) {
        CConstructionProcess s;
        // Every seventh step takes a fill, copy or text, the rest walk the 100 shape commands.
        // Step 7 gives others[1] = 4 and step 8 gives commands[8] = 38. The second pass through
        // the table skips different entries from the first, so each shape command comes up at
        // least once in the 199 steps.
        s.command = i % 7 == 0 ? others[(i / 7) % 10] : commands[static_cast<size_t>(i) % commands.size()];
        // Gives x from 10 to 953 and y from 10 to 205, so the 44 x 28 rectangle and the unrotated
        // points stay on the target. Shapes centred on (x, y) can still cross an edge: x = 10 with
        // a radius of 24 reaches left of it.
        const int32_t x = 10 + (i * 97) % (kWidth - 80);
        const int32_t y = 10 + (i * 53) % (kHeight - 60);
        s.destination[0] = x;
        s.destination[1] = y;
        // Elements 2 and 3 are the end point of a line, while 4 and 5 are the width and height
        // read by the rectangle forms. All are filled in for each step, as the command alone
        // decides which ones count.
        s.destination[2] = x + 50;
        s.destination[3] = y + 30;
        s.destination[4] = 44;
        s.destination[5] = 28;
        s.color1[0] = (i * 37) % 256;
        s.color1[1] = (i * 91) % 256;
        s.color1[2] = (i * 13) % 256;
        // Alpha runs from 60 to 255, so no step is invisible and some are fully opaque.
        s.color1[3] = 60 + (i * 29) % 196;
        s.color2[0] = 255 - s.color1[0];
        s.radiusX = 16 + i % 9;
        s.radiusY = 9 + i % 5;
        // One step in three gets a hairline; the others are 2 to 5 wide.
        s.lineWidth = i % 3 == 0 ? 1 : 2 + i % 4;
        // The two flags change at different rates, so four steps in a row cover all four
        // combinations.
        s.round1 = i % 2 == 0;
        s.round2 = i % 4 < 2;
        s.rotation = (i * 23) % 360;
        s.arcStart = (i * 41) % 360;
        // From 60 to 299 degrees, so neither an empty nor a full turn is drawn.
        s.arcSweep = 60 + (i * 17) % 240;
        s.points = {x, y, x + 40, y + 6, x + 34, y + 36, x + 4, y + 28};
        s.cgName = "cg";
        // The start is at most 31 on either axis. Even with the 44 x 28 size that the peer's copy
        // settles on, the part ends at 75 x 59, inside the 96 x 64 picture made in main.
        s.source[0] = (i * 7) % 32;
        s.source[1] = (i * 5) % 32;
        s.source[2] = 40;
        s.source[3] = 24;
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // B and A would become part of \x5C. The text mixes single letters with a run of two
        // double-byte characters, which the peer draws as one bar.
        s.text =
            "ABBA\x81\x5C\x81\x5C"
            "BA";
        s.textProperty = TextProperty();
        s.characterSpacing = 1;
        list.Add(s);
    }
    return list;
}

// The peer: the same drawing as direct calls on a plain surface.
class CPeer {
public:
    // Takes the global graph object, so graph::CreateGraph must have run before a peer is made.
    CPeer() : graph_(graph::GetGraph()) {}

    Holder Draw(const CConstructionProcessList& list)
    {
        Holder target = Transparent(kWidth, kHeight);
        // The target starts as opaque black, which stands for the list's creation step. One canvas
        // then serves all the steps drawn directly, while fills, copies and text go to the same
        // surface through the graph object.
        graph_->Fill(target.Get(), 0, 0, kWidth, kHeight, 0, 0, 0, 255);
        shapedraw::CShapeCanvas canvas(target.Get());
        for (const CConstructionProcess& s : list) {
            Step(canvas, target.Get(), s);
        }
        return target;
    }

private:
    Holder Transparent(int w, int h)
    {
        common::CInterfacePtr<surfacefactory::CSurface> s(new surfacefactory::CSurface);
        s->Create(w, h, surfacefactory::SurfaceKind::ColourAndAlpha);
        return Holder(s.Detach());
    }

    // Draws one step. The numbered cases are plain pixel operations and text; any other command is
    // taken for a shape and decoded in Shape.
    void Step(shapedraw::CShapeCanvas& canvas, ISurface* target, const CConstructionProcess& s)
    {
        const int32_t* d = s.destination;
        const int32_t* c = s.color1;
        switch (s.command) {
            // The creation entry draws nothing here, as Draw has already made the target.
            case 0:
                return;
            case 3:
                graph_->FillColour(target, d[0], d[1], d[4], d[5], c[0], c[1], c[2]);
                return;
            case 4:
                graph_->BlendFillColour(target, d[0], d[1], d[4], d[5], c[0], c[1], c[2], c[3]);
                return;
            case 6:
                graph_->Fill(target, d[0], d[1], d[4], d[5], c[0], c[1], c[2], c[3]);
                return;
            case 9:
                // A vertical gradient, one row at a time. Multiplying before dividing keeps the
                // precision, and the truncation has to agree with the engine's to the last bit. In
                // step 21 red goes from 9 towards 246: row 14 of 28 gives 9 + 14 * 237 / 28 = 127,
                // and the last row gives 237, just short of the end colour.
                for (int i = 0; i < d[5]; ++i) {
                    graph_->FillColour(
                        target, d[0], d[1] + i, d[4], 1, c[0] + i * (s.color2[0] - c[0]) / d[5],
                        c[1] + i * (s.color2[1] - c[1]) / d[5], c[2] + i * (s.color2[2] - c[2]) / d[5]);
                }
                return;
            case 12: {
                Holder cg = cgmanager::LoadCGSurface(s.cgName);
                // The size is the larger of the destination's and the source's, cut to what the CG
                // has left. With 44 against 40 and a source x of 31, it is min(44, 96 - 31) = 44.
                // Nothing is scaled.
                const int w = std::min(std::max(d[4], s.source[2]), cg->GetWidth() - s.source[0]);
                const int h = std::min(std::max(d[5], s.source[3]), cg->GetHeight() - s.source[1]);
                graph_->Copy(target, d[0], d[1], cg.Get(), s.source[0], s.source[1], w, h);
                return;
            }
            case 7:
                Text(target, s);
                return;
            default:
                Shape(canvas, target, s);
                return;
        }
    }

    // Walks the text from left to right, gathering neighbouring 0x81 0x5C pairs into one bar and
    // drawing any other byte as a glyph of its own. It therefore handles no other double-byte
    // character.
    void Text(ISurface* target, const CConstructionProcess& s)
    {
        int x = s.destination[0];
        const int y = s.destination[1];
        const std::string& text = s.text;
        for (size_t i = 0; i < text.size();) {
            // The cast is needed where char is signed, as 0x81 would then compare as a negative
            // number. Looking one past the last byte is allowed here, because a string yields a
            // zero at its size.
            if (static_cast<uint8_t>(text[i]) == 0x81 && text[i + 1] == 0x5C) {
                size_t run = 0;
                while (i + 1 < text.size() && static_cast<uint8_t>(text[i]) == 0x81 && text[i + 1] == 0x5C) {
                    ++run;
                    i += 2;
                }
                int32_t m = 0;
                textsurface::MeasureTextWidth(s.textProperty, "\x81\x5C", m);
                // Spacing goes between the characters of the run but not after the last: two
                // characters of width m with a spacing of 1 make 2m + 1. The spacing after the bar
                // is added when x moves on.
                const int bw = static_cast<int>(run) * (m + s.characterSpacing) - s.characterSpacing;
                Holder bar =
                    textsurface::CreateTextCanvas(bw, s.textProperty.GetDrawHeight(), s.textProperty);
                // The width is cut at the target's right edge, and x then advances by the cut
                // width rather than the full one.
                graph_->BlendAlpha(target, x, y, bar.Get(), 0, 0, std::min(bw, kWidth - x), bar->GetHeight());
                x += std::min(bw, kWidth - x) + s.characterSpacing;
                continue;
            }
            Holder glyph = textsurface::GetTextSurface(text.substr(i, 1), s.textProperty);
            graph_->BlendAlpha(target, x, y, glyph.Get(), 0, 0, std::min(glyph->GetWidth(), kWidth - x),
                               glyph->GetHeight());
            x += glyph->GetWidth() + s.characterSpacing;
            ++i;
        }
    }

    // Splits the command into family, mode and rectangle form, then picks the route. The two blend
    // modes go through a scratch surface; the other three write straight to the shared canvas.
    void Shape(shapedraw::CShapeCanvas& canvas, ISurface* target, const CConstructionProcess& s)
    {
        const partsengine::SShapeCommand shape = partsengine::ShapeCommandOf(s.command);
        if (shape.mode == EDrawMode::kBlend || shape.mode == EDrawMode::kAlphaBlend) {
            Holder scratch = Transparent(kWidth, kHeight);
            shapedraw::CShapeCanvas temporary(scratch.Get());
            // The whole shape is first written with colour and alpha to the scratch and only then
            // merged, so places where its parts overlap are blended into the target once and not
            // several times.
            Draw(temporary, shape, shapedraw::kModePixelAlpha, s);
            // Only the touched area is merged. It has to be clipped because a shape near an edge,
            // or a rotated one, can reach outside the surface.
            const shapedraw::CBounds::SRect dirty = temporary.DirtyRect().ClipTo(kWidth, kHeight);
            if (shape.mode == EDrawMode::kBlend) {
                graph_->BlendAlpha(target, dirty.x, dirty.y, scratch.Get(), dirty.x, dirty.y, dirty.width,
                                   dirty.height);
            } else {
                graph_->BlendAlphaMax(target, dirty.x, dirty.y, scratch.Get(), dirty.x, dirty.y, dirty.width,
                                      dirty.height);
            }
            return;
        }
        const int mode = shape.mode == EDrawMode::kPixel   ? shapedraw::kModePixel
                         : shape.mode == EDrawMode::kAlpha ? shapedraw::kModeAlpha
                                                           : shapedraw::kModePixelAlpha;
        Draw(canvas, shape, mode, s);
    }

    // Draws one shape in one of the three direct modes. Families with a routine per mode choose it
    // by mode; circles, ellipses and fills share a single routine and leave the mode to the
    // writer.
    static void Draw(shapedraw::CShapeCanvas& t, const partsengine::SShapeCommand& shape, int mode,
                     const CConstructionProcess& s)
    {
        const int32_t* d = s.destination;
        // Channels the mode does not write are passed as zero: no colour in alpha mode, no alpha
        // in pixel mode.
        const int r = mode == shapedraw::kModeAlpha ? 0 : s.color1[0];
        const int g = mode == shapedraw::kModeAlpha ? 0 : s.color1[1];
        const int b = mode == shapedraw::kModeAlpha ? 0 : s.color1[2];
        const int a = mode == shapedraw::kModePixel ? 0 : s.color1[3];
        const bool rect = shape.byRect;
        // The half pixel moves the centre from a pixel's corner to its middle. In the rectangle
        // form, x = 107 and a width of 44 give a centre of 129.5 and a radius of 22; otherwise the
        // position itself is the centre.
        const double cx = rect ? d[0] + 0.5 + d[4] * 0.5 : d[0] + 0.5;
        const double cy = rect ? d[1] + 0.5 + d[5] * 0.5 : d[1] + 0.5;
        const double rx = rect ? d[4] * 0.5 : s.radiusX;
        const double ry = rect ? d[5] * 0.5 : s.radiusY;
        const shapedraw::PixelWriter writer = shapedraw::MakeWriter(t, mode, r, g, b, a);
        // Turns the flat x, y list into points, so the eight numbers from MakeList become a
        // four-sided outline.
        const std::vector<shapedraw::SIntPoint> points = shapedraw::PointsFromInts(s.points);
        auto fill = [&](shapedraw::CSpanBuffer& outline) {
            // The angle has to be set on the outline before the fill reads it.
            shapedraw::SetAngle(outline, s.rotation);
            shapedraw::CRectFill(t, outline).Fill(writer);
        };
        switch (shape.family) {
            case EShapeFamily::kLine:
                mode == shapedraw::kModePixel   ? shapedraw::DrawLinePixel(t, d[0], d[1], d[2], d[3], r, g, b,
                                                                           s.lineWidth, s.round1, s.rotation)
                : mode == shapedraw::kModeAlpha ? shapedraw::DrawLineAlpha(t, d[0], d[1], d[2], d[3], a,
                                                                           s.lineWidth, s.round1, s.rotation)
                                                : shapedraw::DrawLine(t, d[0], d[1], d[2], d[3], r, g, b, a,
                                                                      s.lineWidth, s.round1, s.rotation);
                return;
            case EShapeFamily::kPolyline:
                mode == shapedraw::kModePixel ? shapedraw::DrawPolylinePixel(t, points, r, g, b, s.lineWidth,
                                                                             s.round1, s.round2, s.rotation)
                : mode == shapedraw::kModeAlpha
                    ? shapedraw::DrawPolylineAlpha(t, points, a, s.lineWidth, s.round1, s.round2, s.rotation)
                    : shapedraw::DrawPolyline(t, points, r, g, b, a, s.lineWidth, s.round1, s.round2,
                                              s.rotation);
                return;
            case EShapeFamily::kRectOutline:
                mode == shapedraw::kModePixel   ? shapedraw::DrawRectPixel(t, d[0], d[1], d[4], d[5], r, g, b,
                                                                           s.lineWidth, s.round2, s.rotation)
                : mode == shapedraw::kModeAlpha ? shapedraw::DrawRectAlpha(t, d[0], d[1], d[4], d[5], a,
                                                                           s.lineWidth, s.round2, s.rotation)
                                                : shapedraw::DrawRect(t, d[0], d[1], d[4], d[5], r, g, b, a,
                                                                      s.lineWidth, s.round2, s.rotation);
                return;
            case EShapeFamily::kPolygonOutline:
                mode == shapedraw::kModePixel
                    ? shapedraw::DrawPolygonPixel(t, points, r, g, b, s.lineWidth, s.round2, s.rotation)
                : mode == shapedraw::kModeAlpha
                    ? shapedraw::DrawPolygonAlpha(t, points, a, s.lineWidth, s.round2, s.rotation)
                    : shapedraw::DrawPolygon(t, points, r, g, b, a, s.lineWidth, s.round2, s.rotation);
                return;
            case EShapeFamily::kCircle: {
                // A circle in a rectangle takes the longer side as its diameter and stays anchored
                // at the top left corner. For 44 x 28 the radius is 22 and the centre lies 22.5
                // below the top, where the ellipse's cy would be 14.5 below it; that is why cx and
                // cy are not used for this form.
                const double diameter = std::max(d[4], d[5]);
                const double radius = rect ? diameter * 0.5 : s.radiusX;
                const double ox = rect ? d[0] + 0.5 + diameter * 0.5 : cx;
                const double oy = rect ? d[1] + 0.5 + diameter * 0.5 : cy;
                shapedraw::DrawEllipse(t, ox, oy, radius, s.lineWidth, writer);
                return;
            }
            case EShapeFamily::kCircleFill: {
                const double diameter = std::max(d[4], d[5]);
                const double radius = rect ? diameter * 0.5 : s.radiusX;
                const double ox = rect ? d[0] + 0.5 + diameter * 0.5 : cx;
                const double oy = rect ? d[1] + 0.5 + diameter * 0.5 : cy;
                shapedraw::FillEllipse(t, ox, oy, radius, nullptr, writer);
                return;
            }
            case EShapeFamily::kEllipse:
                // Equal radii go to the circle routine, which takes no rotation because turning a
                // circle changes nothing.
                rx == ry ? shapedraw::DrawEllipse(t, cx, cy, rx, s.lineWidth, writer)
                         : shapedraw::DrawEllipseCore(t, cx, cy, rx, ry, s.lineWidth, s.rotation, writer);
                return;
            case EShapeFamily::kEllipseFill:
                rx == ry ? shapedraw::FillEllipse(t, cx, cy, rx, nullptr, writer)
                         : shapedraw::FillEllipseCore(t, cx, cy, rx, ry, s.rotation, writer);
                return;
            case EShapeFamily::kArc:
                // Six ways to the same arc: three modes, each by rectangle or by centre and radii.
                // These calls take the integer position and not cx and cy, and the pie outline
                // below follows the same pattern.
                if (mode == shapedraw::kModePixel) {
                    rect ? shapedraw::CArc::DrawPixelInRect(t, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep,
                                                            r, g, b, s.lineWidth, s.round1, s.rotation)
                         : shapedraw::CArc::DrawPixel(t, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                      s.arcSweep, r, g, b, s.lineWidth, s.round1, s.rotation);
                } else if (mode == shapedraw::kModeAlpha) {
                    rect ? shapedraw::CArc::DrawAlphaInRect(t, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep,
                                                            a, s.lineWidth, s.round1, s.rotation)
                         : shapedraw::CArc::DrawAlpha(t, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                      s.arcSweep, a, s.lineWidth, s.round1, s.rotation);
                } else {
                    rect ? shapedraw::CArc::DrawPixelAlphaInRect(t, d[0], d[1], d[4], d[5], s.arcStart,
                                                                 s.arcSweep, r, g, b, a, s.lineWidth,
                                                                 s.round1, s.rotation)
                         : shapedraw::CArc::DrawPixelAlpha(t, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                           s.arcSweep, r, g, b, a, s.lineWidth, s.round1,
                                                           s.rotation);
                }
                return;
            case EShapeFamily::kPie:
                if (mode == shapedraw::kModePixel) {
                    rect ? shapedraw::DrawPiePixelInRect(t, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, r,
                                                         g, b, s.lineWidth, s.rotation)
                         : shapedraw::DrawPiePixel(t, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                   s.arcSweep, r, g, b, s.lineWidth, s.rotation);
                } else if (mode == shapedraw::kModeAlpha) {
                    rect ? shapedraw::DrawPieAlphaInRect(t, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, a,
                                                         s.lineWidth, s.rotation)
                         : shapedraw::DrawPieAlpha(t, d[0], d[1], s.radiusX, s.radiusY, s.arcStart,
                                                   s.arcSweep, a, s.lineWidth, s.rotation);
                } else {
                    rect ? shapedraw::DrawPieInRect(t, d[0], d[1], d[4], d[5], s.arcStart, s.arcSweep, r, g,
                                                    b, a, s.lineWidth, s.rotation)
                         : shapedraw::DrawPie(t, d[0], d[1], s.radiusX, s.radiusY, s.arcStart, s.arcSweep, r,
                                              g, b, a, s.lineWidth, s.rotation);
                }
                return;
            case EShapeFamily::kPieFill: {
                shapedraw::CPieFill pie(t);
                // The pie fill takes its geometry through fields, all of which are set before
                // Fill. It uses the shared centre and radii, so both forms need only one path.
                pie.centre_x = cx;
                pie.centre_y = cy;
                pie.x_radius = rx;
                pie.y_radius = ry;
                pie.start = s.arcStart;
                pie.sweep = s.arcSweep;
                pie.rotation = s.rotation;
                pie.Fill(writer);
                return;
            }
            case EShapeFamily::kRectFill: {
                shapedraw::CSpanBuffer outline;
                // The rectangle is turned into a polygon so that rotation and filling go through
                // the same code as for free polygons.
                shapedraw::RectToPolygon(outline, d[0], d[1], d[4], d[5], s.round2);
                fill(outline);
                return;
            }
            case EShapeFamily::kPolygonFill: {
                shapedraw::CSpanBuffer outline;
                shapedraw::AddPolygonEdges(outline, points, s.round2);
                fill(outline);
                return;
            }
            default:
                return;
        }
    }

    common::CInterfacePtr<IGraph> graph_;
};

// Best of several runs by the steady clock. Elapsed time is needed here rather than processor
// time, because the latency measurement waits for work done on another thread.
template <class F>
double BestMs(int runs, F work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("veyra-bench-construction-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::string engine = folder.string();
    // The engine is given its base folder with backslashes, whatever separator the platform's own
    // path uses.
    std::replace(engine.begin(), engine.end(), '/', '\\');
    filesystem::SetBaseFolder(engine);
    // These come before any drawing: the peer fetches the graph object in its constructor, and the
    // encoder and CG set-up below follow them too.
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    decodecg::CreateDecodeCG();

    common::CInterfacePtr<surfacefactory::CSurface> picture(new surfacefactory::CSurface);
    picture->Create(96, 64, surfacefactory::SurfaceKind::ColourAndAlpha);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            uint8_t* p = picture->GetPixelAddress(x, y);
            // Every channel fits a byte without wrapping: at most 190, 189 and 127, with alpha
            // from 128 to 255. A picture that varies along both axes makes a copy from the wrong
            // offset show up in the comparison.
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(128 + (x + y) % 128);
        }
    }
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> qnt(encoder->Encode(picture.Get()));
    common::CInterfacePtr<qpapack::CMemoryArchive> archive(new qpapack::CMemoryArchive);
    // The entry's name must be the cgName that MakeList gives its steps, as the peer loads the
    // picture by that name.
    archive->Add("cg", std::vector<uint8_t>(qnt->GetData(), qnt->GetData() + qnt->GetSize()));
    cgmanager::CreateCGManager();
    cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);

    // Holds the three characters used in MakeList's text, each with its own width and seed, so a
    // mixed-up glyph or a wrong advance changes the picture.
    const std::vector<uint8_t> pack = fontpack::WritePack({fontpack::SFont{
        {fontpack::SSize{64, {}, {Glyph('A', 40, 1), Glyph('B', 36, 2), Glyph(0x815C, 48, 3)}}}}});
    if (std::FILE* file = std::fopen((folder / "benchFont.fnl").c_str(), "wb")) {
        std::fwrite(pack.data(), 1, pack.size(), file);
        std::fclose(file);
    }
    CSettings settings;
    // Answers for the settings interface alone and gives null for any other. It is in place just
    // while the text surface manager is created and initialised, then cleared.
    common::SetInterfaceProvider([&settings](const common::InterfaceId& id) -> void* {
        return id == IID_IRyn0Ini2 ? &settings : nullptr;
    });
    textsurface::CreateTextSurfaceManager();
    textsurface::InitTextSurfaceManager();
    common::SetInterfaceProvider({});

    const CConstructionProcessList list = MakeList();
    CPeer peer;
    Holder direct = peer.Draw(list);
    bool failed = false;
    Holder built;
    {
        // The worker lives only in this block; the finished surface outlives it through the holder
        // declared outside.
        partsengine::CConstructionWorker worker;
        built = worker.Build(list, failed);
    }
    if (!built || failed) {
        std::fprintf(stderr, "construction: the build failed\n");
        return 1;
    }
    for (int y = 0; y < kHeight; ++y) {
        // Compares whole rows of four-byte pixels, alpha included, and searches for the exact
        // pixel only in the first row that differs. The timings are reached only when the pictures
        // match, so they always compare equal work.
        if (std::memcmp(built->GetPixelAddress(0, y), direct->GetPixelAddress(0, y), kWidth * 4) != 0) {
            for (int x = 0; x < kWidth; ++x) {
                if (std::memcmp(built->GetPixelAddress(x, y), direct->GetPixelAddress(x, y), 4) != 0) {
                    std::fprintf(stderr, "construction: pictures differ first at (%d, %d)\n", x, y);
                    break;
                }
            }
            return 1;
        }
    }

    const int runs = 7;
    const double ours = BestMs(runs, [&list] {
        // A new worker for every run, so that the list is really built each time and not answered
        // from an earlier run's result. Making and ending the worker is part of the measured time.
        partsengine::CConstructionWorker worker;
        bool f = false;
        worker.Build(list, f);
    });
    const double theirs = BestMs(runs, [&peer, &list] { peer.Draw(list); });
    std::printf("construction / direct: %.3f (target at most 1.15, goal 1.05)\n", ours / theirs);
    bench::PrintTimeFigure("construction.build_vs_direct", ours, theirs, "<=1.15");

    partsengine::CConstructionWorker worker;
    // Fills the cache outside the timing, so that all 200 measured builds find an unchanged list.
    worker.Build(list, failed);
    const double hitMs = BestMs(200, [&worker, &list] {
        bool f = false;
        worker.Build(list, f);
    });
    const double latencyMs = BestMs(50, [&worker, &list] {
        Holder proxy = worker.BuildAsync(list);
        // The surface handed back has a width of zero until the result is in. Yielding in the wait
        // gives the worker's thread a chance to run when cores are scarce. The list is already
        // cached, so this measures mostly the way there and back.
        while (proxy->GetWidth() == 0) {
            std::this_thread::yield();
        }
    });
    std::printf("unchanged list rebuilt (cache hit): %.1f us; through the worker: %.1f us\n", hitMs * 1000.0,
                latencyMs * 1000.0);
    // These two have no peer to be measured against, so the comparison value is zero and the
    // target is a dash.
    bench::PrintFigure("construction.cache_hit", hitMs * 1000.0, 0.0, "us", 0.0, "-");
    bench::PrintFigure("construction.worker_latency", latencyMs * 1000.0, 0.0, "us", 0.0, "-");

    cgmanager::ReleaseCGManager();
    textsurface::DestroyDashTextSurfaceCreater();
    textsurface::DestroyTextSurfaceManager();
    // The folder is removed last, once the text surface manager that draws with its font pack has
    // been destroyed.
    std::filesystem::remove_all(folder);
    return 0;
}
