// The debug tools' process-wide objects as the component list sees them.
#pragma once

#include <cstdint>

namespace wendle {

bool CreateLogViewer(std::uint64_t instance);
void ReleaseLogViewer();

}  // namespace wendle

namespace debugplugin {

// The analyser plug-in's controller, released before every other component.
void ReleaseAnalyserController();

}  // namespace debugplugin
