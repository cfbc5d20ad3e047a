// The sprite engine as the component list and the engines' start-up see it.
#pragma once

namespace vosket {

class ISpriteEngineHost;

// Deletes any engine there is and makes a new one.
bool CreateSpriteEngine();
void ReleaseSpriteEngine();
// Over the window's host and the main system's timer; false without either.
bool InitSpriteEngine(ISpriteEngineHost* host);

}  // namespace vosket
