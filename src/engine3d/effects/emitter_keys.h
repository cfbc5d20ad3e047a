// Evaluating key lists at a frame: the segment search every list shares, the
// Bezier path of move type 1, and rotation angles turned into quaternions. Other
// parts of the 3-D engine use the scalar and colour evaluators on key lists of the
// same layout.
#pragma once

#include <vector>

#include "base/math3d.h"
#include "engine3d/effects/particle_effect.h"

namespace lumboengine {

// Key types 1 and 2 fill the span to the next key linearly; any other type holds
// the key's value. Before the first key the first key's value holds, from the last
// key on the last one's.

// An empty list gives (0, 0, 0, 0).
math3d::SVector4 InterpolateColorKeys(const std::vector<SParticleColorKey>& keys, float frame);
// An empty list gives (1, 1, 1, 1).
math3d::SVector4 InterpolateMulColorKeys(const std::vector<SParticleColorKey>& keys, float frame);
// An empty list gives 1.0.
float InterpolateScalarKeys(const std::vector<SParticleScalarKey>& keys, float frame);

// The rotation Ry(y) x Rx(x) x Rz(z) of three angles in degrees (about Y first,
// then X, then Z) as a quaternion.
math3d::SQuaternion RotationFromAngles(const float degrees[3]);

}  // namespace lumboengine
