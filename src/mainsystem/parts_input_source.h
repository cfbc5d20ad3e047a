// What the parts engine polls of the player's input, read from the main
// window: the cursor, the wheel and the window's activity through the input
// engine, the keys and buttons from the key-state table, typed text from the
// text input.
#pragma once

namespace mainwindow {

// Makes the window the parts engine's input source; once is enough.
void InstallPartsInput();

}  // namespace mainwindow
