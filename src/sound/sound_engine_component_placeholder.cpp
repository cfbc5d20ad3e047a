// Scaffolding until the sound engine exists: nothing is made and every step succeeds.
#include "sound/sound_engine_component.h"

namespace tamber {

bool CreateSoundEngine()
{
    return true;
}

void ReleaseSoundEngine() {}

bool InitSoundEngine()
{
    return true;
}

}  // namespace tamber
