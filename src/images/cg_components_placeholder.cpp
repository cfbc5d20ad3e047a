// Scaffolding until the CG manager and the text surfaces exist: nothing is made
// and every step succeeds.
#include "images/cg_components.h"

namespace cgmanager {

bool CreateCGManager()
{
    return true;
}

void ReleaseCGManager() {}

bool InitCGManager(const common::CInterfacePtr<IQPAFile>&, bool)
{
    return true;
}

}  // namespace cgmanager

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
