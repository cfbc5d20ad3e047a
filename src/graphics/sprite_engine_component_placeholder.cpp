// Scaffolding until the sprite engine exists: nothing is made and every step succeeds.
#include "graphics/sprite_engine_component.h"

namespace vosket {

bool CreateSpriteEngine()
{
    return true;
}

void ReleaseSpriteEngine() {}

bool InitSpriteEngine()
{
    return true;
}

}  // namespace vosket
