// The sound engine as the component list and the engines' start-up see it.
#pragma once

namespace tamber {

// Component-list step: replaces the process-wide sound engine.
bool CreateSoundEngine();
void ReleaseSoundEngine();
// The engines' start-up after the program was loaded; false after its own message.
bool InitSoundEngine();

}  // namespace tamber
