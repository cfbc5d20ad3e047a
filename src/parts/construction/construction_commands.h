// How the shape commands 10, 18 and 30-127 are numbered: family, drawing mode and placement.
#pragma once

#include <cstdint>

namespace partsengine {

// Maps a shape command number to what it draws, how it writes and how it is placed, in constexpr
// functions without state. ShapeCommandOf does the decoding, and the predicates after it tell from
// the family which extra fields a command carries. Code that saves or draws a step can so ask
// about the family and need not know the numbers.
enum class EShapeFamily {
    kNone,
    kLine,
    kPolyline,
    kRectOutline,
    kPolygonOutline,
    kCircle,
    kEllipse,
    kArc,
    kPie,
    kRectFill,
    kPolygonFill,
    kCircleFill,
    kEllipseFill,
    kPieFill,
};

// The five drawing modes in their numbering order.
enum class EDrawMode { kPixel = 0, kPixelAlpha = 1, kAlpha = 2, kBlend = 3, kAlphaBlend = 4 };

// The defaults stand for no shape, so check the family before relying on the mode.
struct SShapeCommand {
    EShapeFamily family = EShapeFamily::kNone;
    EDrawMode mode = EDrawMode::kPixel;
    // Ten-member families: odd members are placed by a rectangle, even ones by centre and radius.
    bool byRect = false;
};

// Tries the two single numbers, then the runs of four, then the tables of five and ten. The ranges
// do not overlap, so the order of the tests does not change the result, and a number outside them
// gives kNone.
constexpr SShapeCommand ShapeCommandOf(int32_t command)
{
    struct SFive {
        int32_t first;
        EShapeFamily family;
    };
    struct STen {
        int32_t first;
        EShapeFamily family;
    };
    if (command == 18) {
        return {EShapeFamily::kLine, EDrawMode::kPixel, false};
    }
    if (command == 10) {
        return {EShapeFamily::kRectOutline, EDrawMode::kPixel, false};
    }
    if (command >= 30 && command <= 33) {
        // The kPixel line sits apart at 18, so this run starts at mode 1: 30 - 29 = 1 is
        // kPixelAlpha and 33 - 29 = 4 is kAlphaBlend.
        return {EShapeFamily::kLine, static_cast<EDrawMode>(command - 29), false};
    }
    if (command >= 39 && command <= 42) {
        // The same shift for rectangle outlines, whose kPixel form is 10: 39 - 38 = 1 and 42 - 38
        // = 4.
        return {EShapeFamily::kRectOutline, static_cast<EDrawMode>(command - 38), false};
    }
    constexpr SFive fives[] = {{34, EShapeFamily::kPolyline},
                               {43, EShapeFamily::kPolygonOutline},
                               {88, EShapeFamily::kRectFill},
                               {93, EShapeFamily::kPolygonFill}};
    for (const SFive& five : fives) {
        if (command >= five.first && command < five.first + 5) {
            // Command 90 lies in the run from 88, and 90 - 88 = 2 makes it a rectangle fill in
            // kAlpha.
            return {five.family, static_cast<EDrawMode>(command - five.first), false};
        }
    }
    constexpr STen tens[] = {{48, EShapeFamily::kCircle},     {58, EShapeFamily::kEllipse},
                             {68, EShapeFamily::kArc},        {78, EShapeFamily::kPie},
                             {98, EShapeFamily::kCircleFill}, {108, EShapeFamily::kEllipseFill},
                             {118, EShapeFamily::kPieFill}};
    for (const STen& ten : tens) {
        if (command >= ten.first && command < ten.first + 10) {
            const int32_t member = command - ten.first;
            // Two neighbours share a mode. Command 53 is member 5 of the circles: 5 / 2 = 2 gives
            // kAlpha and 5 % 2 = 1 gives byRect.
            return {ten.family, static_cast<EDrawMode>(member / 2), member % 2 == 1};
        }
    }
    return {};
}

// Names the families of the tens table, so a family added there belongs here too.
constexpr bool IsTenMemberFamily(EShapeFamily family)
{
    return family == EShapeFamily::kCircle || family == EShapeFamily::kEllipse ||
           family == EShapeFamily::kArc || family == EShapeFamily::kPie ||
           family == EShapeFamily::kCircleFill || family == EShapeFamily::kEllipseFill ||
           family == EShapeFamily::kPieFill;
}

constexpr bool HasPointList(EShapeFamily family)
{
    return family == EShapeFamily::kPolyline || family == EShapeFamily::kPolygonOutline ||
           family == EShapeFamily::kPolygonFill;
}

constexpr bool HasAngles(EShapeFamily family)
{
    return family == EShapeFamily::kArc || family == EShapeFamily::kPie || family == EShapeFamily::kPieFill;
}

// Lines and outlines.
constexpr bool HasLineWidth(EShapeFamily family)
{
    return family == EShapeFamily::kLine || family == EShapeFamily::kPolyline ||
           family == EShapeFamily::kRectOutline || family == EShapeFamily::kPolygonOutline ||
           family == EShapeFamily::kCircle || family == EShapeFamily::kEllipse ||
           family == EShapeFamily::kArc || family == EShapeFamily::kPie;
}

// Rounded ends.
constexpr bool HasRound1(EShapeFamily family)
{
    return family == EShapeFamily::kLine || family == EShapeFamily::kPolyline || family == EShapeFamily::kArc;
}

// Rounded corners.
constexpr bool HasRound2(EShapeFamily family)
{
    return family == EShapeFamily::kRectOutline || family == EShapeFamily::kPolyline ||
           family == EShapeFamily::kPolygonOutline || family == EShapeFamily::kRectFill ||
           family == EShapeFamily::kPolygonFill;
}

// A circle has no orientation.
constexpr bool HasRotation(EShapeFamily family)
{
    // kNone gives true as well, so the answer counts only for a family that has been decoded.
    return family != EShapeFamily::kCircle && family != EShapeFamily::kCircleFill;
}

}  // namespace partsengine
