// Scaffolding until the window's input objects exist: nothing is made and every
// step succeeds.
#include "mainsystem/input_components.h"

namespace ozrel {

bool CreateInputEngine()
{
    return true;
}

void ReleaseInputEngine() {}

}  // namespace ozrel

namespace inputstring {

bool CreateInputString()
{
    return true;
}

void ReleaseInputString() {}

}  // namespace inputstring
