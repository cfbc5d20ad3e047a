// The model engine and the 3-D engine as the component list and the component
// supplier see them.
#pragma once

class IComponentSupplier;

namespace pellam {

bool CreatePellamModelEngine();
void ReleasePellamModelEngine();
// Borrowed, not counted; null while there is none.
void* GetPellamModelEngine();

}  // namespace pellam

namespace lumboengine {

bool CreateApp(IComponentSupplier* supplier);
void ReleaseApp();

}  // namespace lumboengine
