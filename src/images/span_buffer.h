// The point list of the straight-edged shapes.
#pragma once

#include <cstddef>
#include <vector>

#include "images/shape_coverage.h"

namespace shapedraw {

struct SIntPoint {
    int x = 0;
    int y = 0;
    bool operator==(const SIntPoint&) const = default;
};

// Points in doubles; points given as ints sit on their pixel centres (x + 0.5, y + 0.5).
class CSpanBuffer {
public:
    // With skip_repeat the point is left out when it equals the list's last point.
    void AddPoint(int x, int y, bool skip_repeat);
    void AddPoint(double x, double y, bool skip_repeat);
    // The start unless it equals the last point, then always the end.
    void AddSegment(int x0, int y0, int x1, int y1);
    void Clear();

    std::size_t Size() const { return xs_.size(); }
    bool Empty() const { return xs_.empty(); }
    SPoint At(std::size_t i) const { return {xs_[i], ys_[i]}; }
    SPoint Front() const { return At(0); }
    SPoint Back() const { return At(Size() - 1); }
    void Set(std::size_t i, SPoint p);

    const CBounds& Bounds() const { return bounds_; }
    // The bounds of the truncated coordinates of all points.
    void RecomputeBounds();

private:
    std::vector<double> xs_;
    std::vector<double> ys_;
    CBounds bounds_;
};

}  // namespace shapedraw
