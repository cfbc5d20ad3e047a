// The easing curve of the 3-D code: a cubic Bezier from (0, 0) to (1, 1) given by
// its two inner control points, read as y for a given x.
#pragma once

namespace lumboengine {

struct SBezierControlPoints {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};

// All four values 0 is the straight line: x itself. Otherwise t is found by
// bisection in at most 16 evaluations of X(t) (fewer once |x - X(t)| < 1e-6);
// the result is Y at the last t evaluated. `evaluations`, when given, receives
// how many evaluations were made.
float SolveCubicBezier(const SBezierControlPoints& points, float x, int* evaluations = nullptr);

}  // namespace lumboengine
