// Clipboard text, converted between the engine's Shift_JIS and the desktop's UTF-8.
#pragma once

#include <string>

namespace platform {

// Replaces the clipboard's text. Without a video subsystem (headless runs) the
// text is kept in the process, so copy and paste still work within it.
void SetClipboardText(const std::string& text);
// The clipboard's text, empty when there is none; cut at its first NUL.
std::string GetClipboardText();

}  // namespace platform
