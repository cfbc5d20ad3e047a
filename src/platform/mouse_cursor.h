// The system mouse cursor shown over the engine's windows or hidden.
#pragma once

namespace platform {

void ShowMouseCursor(bool show);
// False also before the video service has started.
bool IsMouseCursorShown();

}  // namespace platform
