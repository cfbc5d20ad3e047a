/*
 * Stores points as two parallel vectors that must stay equally long. Adding or setting points
 * leaves bounds_ as it was, so RecomputeBounds has to run before Bounds is read.
 */
#include "images/span_buffer.h"

namespace shapedraw {

void CSpanBuffer::AddPoint(int x, int y, bool skip_repeat)
{
    AddPoint(x + 0.5, y + 0.5, skip_repeat);
}

void CSpanBuffer::AddPoint(double x, double y, bool skip_repeat)
{
    // Exact comparison is enough for int points, because equal ints give the same centre.
    if (skip_repeat && !Empty() && xs_.back() == x && ys_.back() == y) {
        return;
    }
    xs_.push_back(x);
    ys_.push_back(y);
}

void CSpanBuffer::AddSegment(int x0, int y0, int x1, int y1)
{
    AddPoint(x0, y0, true);
    AddPoint(x1, y1, false);
}

void CSpanBuffer::Clear()
{
    xs_.clear();
    ys_.clear();
    bounds_.SetEmpty();
}

void CSpanBuffer::Set(std::size_t i, SPoint p)
{
    xs_[i] = p.x;
    ys_[i] = p.y;
}

void CSpanBuffer::RecomputeBounds()
{
    bounds_.SetEmpty();
    for (std::size_t i = 0; i < Size(); ++i) {
        bounds_.Extend(TruncToInt(xs_[i]), TruncToInt(ys_[i]));
    }
}

}  // namespace shapedraw
