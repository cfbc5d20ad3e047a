// Scaffolding until the log viewer and the debug plug-ins exist: nothing is made
// and every step succeeds.
#include "debugtools/debugtools_components.h"

namespace wendle {

bool CreateLogViewer(std::uint64_t)
{
    return true;
}

void ReleaseLogViewer() {}

}  // namespace wendle

namespace debugplugin {

void ReleaseAnalyserController() {}

}  // namespace debugplugin
