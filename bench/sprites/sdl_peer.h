// The benchmark's peer: SDL2's own 2-D renderer on its "opengl" driver, drawing the same quads in the same
// order with SDL_RenderCopy.
#pragma once

#include "scene.h"

namespace spritebench {

SRunResult RunSdlPeer();

}  // namespace spritebench
