// The model engine as the component list and the component supplier see it.
// The 3-D engine object sits above the instances and the renderer
// (engine3d/scene/app_component.h).
#pragma once

namespace pellam {

bool CreatePellamModelEngine();
void ReleasePellamModelEngine();
// Borrowed, not counted; null while there is none.
void* GetPellamModelEngine();

}  // namespace pellam
