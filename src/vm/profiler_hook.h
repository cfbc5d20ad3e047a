// What the machine tells a call profiler while profiling is on: every program
// function entered and left, and every script-library call. The profiler itself
// lives with the machine state; the machine only knows this interface.
#pragma once

namespace ryn3vm {

class IProfilerHook {
public:
    virtual ~IProfilerHook() = default;
    // Profiling switched on: zero the tables and take the start count. `byKeys` tells
    // a measurement started by the development key combination.
    virtual void OnProfilingStarted(bool byKeys) = 0;
    // Profiling switched off: take the end count and write the report.
    virtual void OnProfilingStopped() = 0;
    virtual void OnFunctionEntered(int function) = 0;
    // `caller` is the function returned to, -1 when there is none.
    virtual void OnFunctionLeft(int function, int caller) = 0;
    virtual void OnLibraryCallStarted(int library, int function) = 0;
    virtual void OnLibraryCallEnded(int library, int function, int caller) = 0;
};

// The profiling modes the machine keeps beside its flag.
namespace profilemode {
inline constexpr int kByProgram = 0;
inline constexpr int kByKeys = 1;
}  // namespace profilemode

}  // namespace ryn3vm
