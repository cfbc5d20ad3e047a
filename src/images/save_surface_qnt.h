// Writes a surface to a file as a QNT picture: the parts engine's reduced
// screen captures go out this way.
#pragma once

#include <string>

#include "graphics/surface.h"

namespace vosket {

// False without a surface, when it cannot be encoded or when the file cannot
// be written whole (the file is replaced only by a complete picture).
bool SaveSurfaceAsQNT(const std::string& path, ISurface* surface);

}  // namespace vosket
