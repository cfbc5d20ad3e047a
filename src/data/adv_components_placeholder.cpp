// Scaffolding until the message log list and the "EXWriter" library exist:
// nothing is made and every step succeeds.
#include "data/adv_components.h"

namespace advengine {

bool CreateADVLogList()
{
    return true;
}

void ReleaseADVLogList() {}

}  // namespace advengine

namespace exfile {

void DestroyDefineDataFactories() {}

}  // namespace exfile
