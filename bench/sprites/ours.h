// The sprite engine's side of the benchmark: a hidden window, the graph engine and the sprite engine with the
// frame limiter off; every sprite is placed anew each frame and the frame is built, drawn and presented.
#pragma once

#include "scene.h"

namespace spritebench {

SRunResult RunSpriteEngine();

}  // namespace spritebench
