// The text surface manager as the component list and the engines' start-up see it.
#include "images/cg_components.h"
#include "images/text_surface_manager.h"

namespace textsurface {

// The dash creator goes first: it shares the manager's services.
void ReleaseTextSurfaceManager()
{
    DestroyDashTextSurfaceCreater();
    DestroyTextSurfaceManager();
}

bool InitTextSurfaces()
{
    return InitTextSurfaceManager();
}

}  // namespace textsurface
