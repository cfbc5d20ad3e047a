/*
 * Finds the curve parameter t whose X matches the given x by halving an interval, then returns Y
 * at that t. Halving relies on X rising with t, which holds while x1 and x2 lie in 0 to 1.
 */
#include "engine3d/core/cubic_bezier.h"

#include <cmath>

namespace lumboengine {

namespace {

constexpr int kMaxEvaluations = 16;

float Bezier(float t, float p1, float p2)
{
    const float u = 1.0f - t;
    // The end points 0 and 1 are built in: the u³ term vanishes and the last is t³ alone.
    return 3.0f * t * u * u * p1 + 3.0f * t * t * u * p2 + t * t * t;
}

}  // namespace

float SolveCubicBezier(const SBezierControlPoints& points, float x, int* evaluations)
{
    if (evaluations != nullptr) {
        *evaluations = 0;
    }
    if (points.x1 == 0.0f && points.y1 == 0.0f && points.x2 == 0.0f && points.y2 == 0.0f) {
        return x;
    }
    float t = x;
    float lower = 0.0f;
    float upper = 1.0f;
    int count = 0;
    while (count < kMaxEvaluations) {
        // The last t evaluated is the one the result uses, so the bisection
        // step happens only when another evaluation follows.
        ++count;
        // With x1 = x2 = 0.5 and x = 0.25, X(0.25) is 0.296875, so h is negative and t drops to
        // 0.125.
        const float h = x - Bezier(t, points.x1, points.x2);
        if (std::fabs(static_cast<double>(h)) < 1e-6 || count == kMaxEvaluations) {
            break;
        }
        if (h > 0.0f) {
            lower = t;
            t = (t + upper) * 0.5f;
        } else {
            upper = t;
            t = (lower + t) * 0.5f;
        }
    }
    if (evaluations != nullptr) {
        *evaluations = count;
    }
    return Bezier(t, points.y1, points.y2);
}

}  // namespace lumboengine
