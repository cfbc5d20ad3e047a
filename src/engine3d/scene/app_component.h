// The 3-D engine object as the component list sees it: made with the
// component supplier, installed as the 3-D layer parts' engine, released at
// the end or on a reset.
#pragma once

class IComponentSupplier;

namespace lumboengine {

bool CreateApp(IComponentSupplier* supplier);
void ReleaseApp();

}  // namespace lumboengine
