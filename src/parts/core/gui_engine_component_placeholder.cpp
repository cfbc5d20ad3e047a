// Scaffolding until the parts engine exists: nothing is made and every step succeeds.
#include "parts/core/gui_engine_component.h"

namespace partsengine {

bool CreateGUIEngine()
{
    return true;
}

void ReleaseGUIEngine() {}

bool InitGUIEngine()
{
    return true;
}

IInterface* GetGUIEngineInterface()
{
    return nullptr;
}

}  // namespace partsengine
