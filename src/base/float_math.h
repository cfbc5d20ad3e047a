// Single-precision helpers shared by the window's scale arithmetic, the "Math"
// library, the parts engine and the 3-D engine.
#pragma once

namespace math {

// The largest integral value not above `value`. Values of magnitude 2^23 or
// more are integral already and NaN has no floor: both come back unchanged.
float Floorf(float value);

}  // namespace math
