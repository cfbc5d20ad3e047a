// Typed text and the input method: its open state, the composition it reports
// and where its composition and candidate windows stand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::textinput {

// The input method's open state as the program sets it; closed at the start.
// Keys type characters either way (closed, they type directly); the input
// method's composition reaches the program only while it is open.
void Open();
// Cancels the composition under way.
void Close();
bool IsOpen();
// The composition's area in client pixels of the focused window: the input
// method puts its candidate window beside it.
void SetCompositionArea(int x, int y, int width, int height);

// A composition under way as the input method last reported it: the text
// (UTF-8) and, in characters, its cursor and the segment being converted
// (length 0 for none).
struct SComposition {
    std::string utf8;
    int cursor = 0;
    int segmentStart = 0;
    int segmentLength = 0;
};
// Empty text while there is no composition.
SComposition GetComposition();
// The window's event translation records what the input method reports.
void StoreComposition(SComposition composition);

namespace synthetic {

// The input method's composition text for the window of `windowHandle`
// (UTF-8), as the host reports it: the segment being converted from `start`
// for `length` characters, or, with length 0, the cursor at `start`. Empty
// text ends the composition.
bool Compose(std::uint64_t windowHandle, std::string_view utf8, int start = 0, int length = 0);
// Text (UTF-8) typed as keys through the host type it: it arrives only while
// the host's text input runs. False when nothing was sent.
bool Type(std::uint64_t windowHandle, std::string_view utf8);

}  // namespace synthetic

}  // namespace platform::textinput
