// Rendering the current frame into a software surface, for programs that keep a
// picture of the screen. The sprite engine answers it once it draws frames;
// until then every capture fails.
#pragma once

#include <functional>

class ISurface;

namespace vosket {

// Renders the frame into the surface (its size is the view's); false when
// nothing can be rendered.
using ScreenCaptureSource = std::function<bool(ISurface* surface)>;

// Replaces the source; an empty one leaves the capture unanswered.
void SetScreenCaptureSource(ScreenCaptureSource source);
// False without a surface or without a source, else the source's answer.
bool CaptureScreen(ISurface* surface);

}  // namespace vosket
