// The windows of the programs the engine starts beside itself (the debug
// tools): found by their process, and brought to the front as a person picking
// one in a task bar brings it.
#pragma once

#include <cstdint>

namespace platform {

// Shows the main window of the process in front of the others and gives it
// the keyboard. With a window manager the manager is asked as a pager asks it
// (the person's own choice, which managers honour at once; a minimised window
// comes back); without one the window is raised and focused directly. The
// process's window is the one that names the process (_NET_WM_PID) and is no
// dialog of another. False without an X display, or when the process shows
// no window.
bool BringProgramWindowToFront(std::uint32_t processId);

}  // namespace platform
