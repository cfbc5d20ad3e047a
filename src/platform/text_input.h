// Typed text and the input method: whether the host sends typed text, and where
// its composition window stands.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::textinput {

// The input method's open state: typed text arrives only while it is open.
void Open();
void Close();
bool IsOpen();
// Where the composition is shown, in client pixels of the focused window.
void SetCompositionPoint(int x, int y);

namespace synthetic {

// The input method's composition text for the window of `windowHandle`
// (UTF-8), as the host reports it; empty text ends the composition.
bool Compose(std::uint64_t windowHandle, std::string_view utf8);

}  // namespace synthetic

}  // namespace platform::textinput
