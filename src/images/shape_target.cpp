#include "images/shape_target.h"

#include <algorithm>

namespace shapedraw {

namespace {

// value x coverage / 255 as the writers take it; script values may be any int, so the product is taken
// wide and held where the writer's own clamp gives the same byte.
int Scaled(int value, int coverage)
{
    return static_cast<int>(std::clamp(static_cast<long long>(value) * coverage / 255, -1LL, 256LL));
}

}  // namespace

PixelWriter MakeWriter(IShapeTarget& target, int mode, int red, int green, int blue, int alpha)
{
    switch (mode) {
        case kModePixel:
            return [&target, red, green, blue](int x, int y, int cov) {
                target.SetPixel(x, y, Scaled(red, cov), Scaled(green, cov), Scaled(blue, cov));
            };
        case kModeAlpha:
            return [&target, alpha](int x, int y, int cov) { target.SetAlpha(x, y, Scaled(alpha, cov)); };
        case kModePixelAlpha:
            return [&target, red, green, blue, alpha](int x, int y, int cov) {
                target.SetPixelAlpha(x, y, red, green, blue, Scaled(alpha, cov));
            };
        case kModeCoverage:
            return CoverageWriter(target);
        default:
            return [](int, int, int) {};
    }
}

PixelWriter CoverageWriter(IShapeTarget& target)
{
    return [&target](int x, int y, int cov) { target.Coverage().Add(x, y, cov); };
}

}  // namespace shapedraw
