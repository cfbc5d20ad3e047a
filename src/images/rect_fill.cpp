/*
 * Fills a polygon by sampling each pixel row on eight sub-scanlines. For each sample, Crossings
 * lists the sorted x positions where the outline meets the line, and Fill pairs them into spans
 * and sums their pixel coverage in an accumulator. The averaged coverage, capped by the optional
 * clip shape, goes to the caller's writer. Fill must set the column range first, since Crossings
 * clamps to it.
 */
#include "images/rect_fill.h"

#include <algorithm>
#include <cmath>

namespace shapedraw {

CRectFill::CRectFill(IShapeTarget& target, const CSpanBuffer& points, const SClipShape* clip)
    : target_(target), points_(points), clip_(clip)
{
}

void CRectFill::Crossings(double y, std::vector<double>& out) const
{
    out.clear();
    const std::size_t n = points_.Size();
    const double low = first_column_;
    const double high = end_column_;
    // Crossings beyond the columns are pinned to the border instead of dropped, since losing one
    // would shift the pairing of the rest.
    auto clamped = [&](double x) { return std::clamp(x, low, high); };
    auto py = [&](std::size_t i) { return points_.At(i % n).y; };
    auto px = [&](std::size_t i) { return points_.At(i % n).x; };

    bool all_on_line = true;
    for (std::size_t i = 0; i < n && all_on_line; ++i) {
        all_on_line = py(i) == y;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double y0 = py(j);
        const double y1 = py(j + 1);
        if (y0 != y1) {
            // A vertex that the outline passes through monotonically is counted once, by the edge leaving it.
            const double y2 = py(j + 2);
            if (y == y1 && ((y0 < y1 && y1 < y2) || (y0 > y1 && y1 > y2))) {
                continue;
            }
            if (std::min(y0, y1) <= y && y <= std::max(y0, y1)) {
                const bool first_low = y0 < y1;
                const double xl = first_low ? px(j) : px(j + 1);
                const double xh = first_low ? px(j + 1) : px(j);
                const double yl = std::min(y0, y1);
                const double yh = std::max(y0, y1);
                // The ends differ in y, so the divisor is not zero, and measuring from the low end
                // makes the result independent of edge direction. An edge from (0, 0) to (10, 4)
                // gives 2.5 at y = 1.
                out.push_back(clamped(xl + (xh - xl) * (y - yl) / (yh - yl)));
            }
            continue;
        }
        // A horizontal run on the sub-scanline gives one crossing, counted where the run starts; a
        // polygon lying wholly on the line has no area and gives none.
        if (y0 != y || all_on_line || py(j + n - 1) == y) {
            continue;
        }
        double run_min = px(j);
        double run_max = px(j);
        std::size_t k = j + 1;
        // This stops because all_on_line is false, so some vertex lies off the line.
        while (py(k) == y) {
            run_min = std::min(run_min, px(k));
            run_max = std::max(run_max, px(k));
            ++k;
        }
        // For the square (0,0), (10,0), (10,10), (0,10) at y = 0 the run gives 0 and the two sides
        // give 10 and 0. Sorted, that is 0, 0, 10, and dropping one of the equal pair leaves the
        // span 0 to 10.
        out.push_back(clamped(px(k) > run_max ? run_max : run_min));
    }
    std::sort(out.begin(), out.end());
    // An equal pair at either end of the list is a vertex the sub-scanline only touches.
    if (out.size() >= 2 && out[0] == out[1]) {
        out.erase(out.begin());
    }
    if (out.size() >= 2 && out[out.size() - 1] == out[out.size() - 2]) {
        out.pop_back();
    }
}

bool CRectFill::Fill(const PixelWriter& writer)
{
    if (target_.Surface() == nullptr || points_.Size() < 3) {
        return false;
    }
    points_.RecomputeBounds();
    const CBounds::SRect area = points_.Bounds().ClipTo(target_.Width(), target_.Height());
    if (area.IsEmpty()) {
        return false;
    }
    // One spare column on each side, kept within the target, leaves room for the fraction that a
    // span passes to the pixel after its right end.
    first_column_ = std::max(area.x - 1, 0);
    end_column_ = std::min(area.x + area.width + 1, target_.Width());
    if (end_column_ <= first_column_) {
        return false;
    }
    accumulator_.assign(static_cast<std::size_t>(end_column_ - first_column_), 0);
    std::vector<double> crossings;
    auto add = [&](int column, int value) {
        if (column >= first_column_ && column < end_column_) {
            accumulator_[static_cast<std::size_t>(column - first_column_)] += value;
        }
    };
    for (int row = area.y; row < area.y + area.height; ++row) {
        std::fill(accumulator_.begin(), accumulator_.end(), 0);
        for (int k = 0; k < 8; ++k) {
            Crossings(row + k / 8.0, crossings);
            // Spans follow the even-odd rule, and a last crossing without a partner is ignored.
            for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
                const double a = crossings[i];
                const double b = crossings[i + 1];
                const int ja = static_cast<int>(a);
                const int jb = static_cast<int>(b);
                // With a = 2.25 and b = 2.75 both ends share pixel 2, which gains 127. With b =
                // 5.5, pixel 2 gains 191, pixels 3 to 5 gain 255 and pixel 6 gains 127.
                if (ja == jb) {
                    add(ja, static_cast<int>((b - a) * 255));
                    continue;
                }
                // The pixel holding the right crossing counts as full; its fraction goes to the next one.
                add(ja, static_cast<int>(255 - (a - ja) * 255));
                for (int x = std::max(ja + 1, first_column_); x <= std::min(jb, end_column_ - 1); ++x) {
                    add(x, 255);
                }
                add(jb + 1, static_cast<int>((b - jb) * 255));
            }
        }
        for (int x = first_column_; x < end_column_; ++x) {
            // A pixel that gains 255 on four of the eight sub-scanlines sums to 1020 and gets
            // coverage 127.
            int coverage = accumulator_[static_cast<std::size_t>(x - first_column_)] / 8;
            if (coverage <= 0) {
                continue;
            }
            if (clip_) {
                const int limit = clip_->Evaluate(x, row);
                // A limit of -1 leaves the pixel out; other limits only cap the coverage.
                if (limit == -1) {
                    continue;
                }
                coverage = std::min(coverage, limit);
            }
            writer(x, row, coverage);
        }
    }
    return true;
}

}  // namespace shapedraw
