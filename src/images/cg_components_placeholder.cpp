// Scaffolding until the text surfaces exist: nothing is made and every step
// succeeds.
#include "images/cg_components.h"

namespace textsurface {

bool CreateTextSurfaceManager()
{
    return true;
}

void ReleaseTextSurfaceManager() {}

bool InitTextSurfaces()
{
    return true;
}

}  // namespace textsurface
