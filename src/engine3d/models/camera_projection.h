// The projection block of a scene camera: a left-handed perspective from a
// horizontal field of view in degrees, or an orthographic projection when the
// field of view is not positive (its scale is the field of view negated).
#pragma once

#include <cstdint>

#include "engine3d/core/camera.h"

namespace lumboengine {

// Fills the matrix and stores the five values as given.
void SetProjection(SProjection& projection, int32_t width, int32_t height, float nearZ, float farZ,
                   float fov);
// Fills the matrix only.
void SetOrthographicProjection(SProjection& projection, int32_t width, int32_t height, float nearZ,
                               float farZ, float scale);

}  // namespace lumboengine
