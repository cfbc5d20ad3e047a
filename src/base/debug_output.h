// Developer text, sent at once to the debugger output, the console, the
// authoring environment and the log viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/interface.h"

// The authoring environment's window, answered by the main system. Not counted:
// it lives as long as the main system.
class IIDEWnd {
public:
    // 0 when the engine was not started from the authoring environment.
    virtual std::uint64_t GetWindowHandle() = 0;
    virtual ~IIDEWnd() = default;
};

inline constexpr common::InterfaceId IID_IIDEWnd = {
    0x64502E7C, 0x721E, 0x4B2A, {0xB4, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDF}};

namespace common {

// The shared memory that carries one text to the authoring environment.
inline constexpr char kIDEOutputMappingName[] = "RynxVMOutput";

// The debug output's console-mode flag (command-line switch "C", which also sets
// the notices' own flag): texts are printed on standard output instead of the
// debugger output, so a terminal shows each once; the authoring environment and
// the log still receive them.
void SetConsoleMode(bool console);
bool IsConsoleMode();

// The main system's interface lookup, seen from the base library: given an
// interface ID it answers a borrowed pointer or null. The component manager
// sets it while the main system exists and clears it (empty function) after.
using InterfaceProvider = std::function<void*(const InterfaceId&)>;
void SetInterfaceProvider(InterfaceProvider provider);
// Null when no provider is set or it does not know the ID.
void* QueryProvidedInterface(const InterfaceId& id);

// Step 6 of sending to the authoring environment: told the window handle while
// the mapping holds the text, it must return only once the receiver has read it.
// The window message of the original design has no peer here, so nothing is
// sent until a link to the authoring environment sets one.
using IDENotifier = std::function<void(std::uint64_t window)>;
void SetIDENotifier(IDENotifier notifier);

// Writes the text unchanged, without a line end, to every destination present
// (the console taking the debugger output's place in console mode).
// Callable from any thread; reports nothing.
void DebugOutput(const std::string& text);
void DebugOutputLine(const std::string& text);
// The authoring-environment destination alone.
void SendDebugTextToIDE(const std::string& text);

}  // namespace common
