// The anti-aliased polygon fill every rectangle, polygon and thick outline rests on.
#pragma once

#include <vector>

#include "images/shape_coverage.h"
#include "images/shape_target.h"
#include "images/span_buffer.h"

namespace shapedraw {

class CRectFill {
public:
    // Keeps a copy of the points; the clip shape (may be null) is read during Fill and must outlive it.
    CRectFill(IShapeTarget& target, const CSpanBuffer& points, const SClipShape* clip = nullptr);

    // Needs a surface and at least 3 points. Only rows and columns on the drawing area are scanned, 8
    // sub-scanlines a row; false when none are left.
    bool Fill(const PixelWriter& writer);

private:
    void Crossings(double y, std::vector<double>& out) const;

    IShapeTarget& target_;
    CSpanBuffer points_;
    const SClipShape* clip_;
    std::vector<int> accumulator_;
    int first_column_ = 0;
    int end_column_ = 0;
};

}  // namespace shapedraw
