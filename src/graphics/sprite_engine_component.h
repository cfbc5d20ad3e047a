// The sprite engine as the component list and the engines' start-up see it.
#pragma once

namespace vosket {

bool CreateSpriteEngine();
void ReleaseSpriteEngine();
// False after its own message.
bool InitSpriteEngine();

}  // namespace vosket
