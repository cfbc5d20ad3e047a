// The benchmark's peer: SDL2's own 2-D renderer on its "opengl" driver, drawing the same quads in the same
// order with SDL_RenderCopy.
#pragma once

namespace spritebench {

// Milliseconds per timed frame; negative when the renderer cannot be made.
double RunSdlPeer();

}  // namespace spritebench
