// Scaffolding until the scenario engine and the "EXWriter" library exist:
// nothing is made and every step succeeds.
#include "data/adv_components.h"

namespace advengine {

bool CreateADVLogList()
{
    return true;
}

void ReleaseADVLogList() {}

bool CreateADVEngine()
{
    return true;
}

void ReleaseADVEngine() {}

bool InitADVEngine()
{
    return true;
}

}  // namespace advengine

namespace exfile {

void DestroyDefineDataFactories() {}

}  // namespace exfile
