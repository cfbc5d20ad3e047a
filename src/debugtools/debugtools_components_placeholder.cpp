// Scaffolding until the debug plug-ins exist: the analyser's controller is
// never made, so releasing it does nothing.
#include "debugtools/debugtools_components.h"

namespace debugplugin {

void ReleaseAnalyserController() {}

}  // namespace debugplugin
