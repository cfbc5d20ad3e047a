// Scaffolding until the 3-D engines exist: nothing is made and every step succeeds.
#include "engine3d/core/engine3d_components.h"

namespace pellam {

bool CreatePellamModelEngine()
{
    return true;
}

void ReleasePellamModelEngine() {}

void* GetPellamModelEngine()
{
    return nullptr;
}

}  // namespace pellam

namespace lumboengine {

bool CreateApp(IComponentSupplier*)
{
    return true;
}

void ReleaseApp() {}

}  // namespace lumboengine
