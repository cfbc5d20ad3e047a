// Circles, ellipses, arcs and pies.
#pragma once

#include <array>
#include <vector>

#include "images/shape_coverage.h"
#include "images/shape_target.h"

namespace shapedraw {

// Only the rows and columns on the target's drawing area are scanned, so a huge radius costs no more
// than the area. Each answers false (never calling the writer) without a surface, with a radius of 0 or
// less, or with a coordinate or radius beyond kMaxShapeCoordinate.

// Ring of the line width centred on the radius.
bool DrawEllipse(IShapeTarget& target, double centre_x, double centre_y, double radius, int line_width,
                 const PixelWriter& writer);
// Ring of the line width around a rotated ellipse (rotation in degrees, clockwise on the screen).
bool DrawEllipseCore(IShapeTarget& target, double centre_x, double centre_y, double x_radius, double y_radius,
                     int line_width, int rotation, const PixelWriter& writer);
// Disc, limited by a clip shape when one is given.
bool FillEllipse(IShapeTarget& target, double centre_x, double centre_y, double radius,
                 const SClipShape* clip, const PixelWriter& writer);
bool FillEllipseCore(IShapeTarget& target, double centre_x, double centre_y, double x_radius, double y_radius,
                     int rotation, const PixelWriter& writer);

// Arcs and pies walk their ellipse point by point; radii beyond this are refused.
inline constexpr double kMaxArcRadius = 65536.0;

// The angular point set of an arc or a pie: the ellipse walked one quadrant at a time, keeping the points
// inside the angle range and the two nearest its ends.
class CArcPoints {
public:
    enum Kind { kArc = 1, kPie = 2 };

    struct SNearest {
        int quadrant = -1;
        int index = -1;
        int distance = 8192;
    };

    int kind = 0;
    double centre_x = 0.0;
    double centre_y = 0.0;
    SAngleRange range;
    std::array<std::vector<double>, 4> xs;
    std::array<std::vector<double>, 4> ys;
    SNearest nearest_start;
    SNearest nearest_end;

    // Only for arcs and pies with start and sweep at least 0; otherwise the range is left as it was.
    void SetRange(int start, int sweep);
    void Generate(double x_radius, double y_radius, double centre_x, double centre_y);
    // About the centre of the points' truncated bounds (a pie's centre included); 0 leaves all as is.
    void Rotate(double radians);

    bool NearestPoint(const SNearest& nearest, SPoint& point) const;
    bool NearestStart(SPoint& point) const { return NearestPoint(nearest_start, point); }
    bool NearestEnd(SPoint& point) const { return NearestPoint(nearest_end, point); }

private:
    void Add(int quadrant, double x, double y);
};

// Fills the point set of an arc (kind 1) or pie (kind 2) and places it: false without a surface or for
// radii of 0 or less, or beyond kMaxArcRadius.
bool PreparePoints(IShapeTarget& target, int kind, double centre_x, double centre_y, double x_radius,
                   double y_radius, int start, int sweep, int rotation, CArcPoints& points);

class CArc {
public:
    explicit CArc(IShapeTarget& target) : target_(target) {}

    double centre_x = 0.0;
    double centre_y = 0.0;
    double x_radius = 0.0;
    double y_radius = 0.0;
    int start = 0;
    int sweep = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int line_width = 0;
    bool round_caps = false;
    int rotation = 0;
    CArcPoints points;

    // Builds the point set from the fields and moves the centre with the rotation.
    bool Prepare();
    // Modes 1-3 reset the coverage buffer, add the arc and composite; mode 4 only adds to the buffer.
    bool Draw(int mode);

    static bool DrawPixel(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start,
                          int sweep, int red, int green, int blue, int line_width, bool round_caps,
                          int rotation);
    static bool DrawPixelInRect(IShapeTarget& target, int x, int y, int width, int height, int start,
                                int sweep, int red, int green, int blue, int line_width, bool round_caps,
                                int rotation);
    static bool DrawAlpha(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start,
                          int sweep, int alpha, int line_width, bool round_caps, int rotation);
    static bool DrawAlphaInRect(IShapeTarget& target, int x, int y, int width, int height, int start,
                                int sweep, int alpha, int line_width, bool round_caps, int rotation);
    static bool DrawPixelAlpha(IShapeTarget& target, int x, int y, double x_radius, double y_radius,
                               int start, int sweep, int red, int green, int blue, int alpha, int line_width,
                               bool round_caps, int rotation);
    static bool DrawPixelAlphaInRect(IShapeTarget& target, int x, int y, int width, int height, int start,
                                     int sweep, int red, int green, int blue, int alpha, int line_width,
                                     bool round_caps, int rotation);

private:
    IShapeTarget& target_;
};

class CPieFill {
public:
    explicit CPieFill(IShapeTarget& target) : target_(target) {}

    double centre_x = 0.0;
    double centre_y = 0.0;
    double x_radius = 0.0;
    double y_radius = 0.0;
    int start = 0;
    int sweep = 0;
    int rotation = 0;
    CArcPoints points;

    // The radii are cut by angle, not anti-aliased.
    bool Fill(const PixelWriter& writer);

private:
    IShapeTarget& target_;
};

// Pie outlines: the arc and the two radii.
bool DrawPiePixel(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start, int sweep,
                  int red, int green, int blue, int line_width, int rotation);
bool DrawPiePixelInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep,
                        int red, int green, int blue, int line_width, int rotation);
bool DrawPieAlpha(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start, int sweep,
                  int alpha, int line_width, int rotation);
bool DrawPieAlphaInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep,
                        int alpha, int line_width, int rotation);
bool DrawPie(IShapeTarget& target, int x, int y, double x_radius, double y_radius, int start, int sweep,
             int red, int green, int blue, int alpha, int line_width, int rotation);
bool DrawPieInRect(IShapeTarget& target, int x, int y, int width, int height, int start, int sweep, int red,
                   int green, int blue, int alpha, int line_width, int rotation);

}  // namespace shapedraw
