// Scaffolding until the "EXWriter" library exists: nothing is made and every
// step succeeds.
#include "data/adv_components.h"

namespace exfile {

void DestroyDefineDataFactories() {}

}  // namespace exfile
