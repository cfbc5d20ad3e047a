// The sound engine as the component list, the engines' start-up and the main
// window see it.
#pragma once

namespace tamber {

// Component-list step: replaces the process-wide sound engine.
bool CreateSoundEngine();
void ReleaseSoundEngine();
// The engines' start-up after the program was loaded; false after its own message.
bool InitSoundEngine();

// The main window's activation and its 200 ms timer: while the window is
// inactive every channel is silent unless the game lets sound play in the
// background. Without an engine the window counts as active.
bool IsWindowActive();
void SetWindowActive(bool active);

}  // namespace tamber
