// The script debugger's hold on the machine: it watches every instruction through
// the trace hook, stops at breakpoints, and steps by source line, out of a
// function or over a call.
#pragma once

#include <cstdint>

#include "debugtools/break_point.h"
#include "debugtools/token_result.h"
#include "vm/vm.h"

class IDebugFile;

namespace dpanalysis {

namespace runmode {
inline constexpr int kRun = 0;
inline constexpr int kStep = 1;
inline constexpr int kStepToo = 2;
inline constexpr int kStepOut = 3;
inline constexpr int kStepOver = 4;
}  // namespace runmode

// The tool's commands (message 0x905).
namespace command {
inline constexpr int kPause = 0;
inline constexpr int kContinue = 1;
inline constexpr int kInstructionStep = 2;
inline constexpr int kStep = 3;
inline constexpr int kStepToo = 4;
inline constexpr int kStepOut = 5;
inline constexpr int kStepOver = 6;
}  // namespace command

class CController : public IVMTraceCallback {
public:
    explicit CController(IDebugFile* debugFile) : m_debugFile(debugFile) {}
    ~CController() override;
    CController(const CController&) = delete;
    CController& operator=(const CController&) = delete;

    // Takes the machine's debugger interfaces and registers the trace hook; false,
    // keeping those taken so far, when the machine lacks one (outside development mode).
    bool Connect(IVM* vm);
    // Clears the hook and any step; the machine runs on untraced.
    void Disconnect();

    bool OnTrace(std::uint32_t position) override;
    void Command(int command);

    CBreakPointList& GetBreakPoints() { return m_breakPoints; }
    const SEvalContext& GetContext() const { return m_context; }
    bool IsPaused() const { return m_context.paused; }
    int GetRunMode() const { return m_runMode; }
    // The position of the next instruction, as the last trace since the connect
    // saw it; before that trace (a tool that connected and paused inside a library
    // call) the machine's own, which is the instruction after the call. A step
    // begins at this position too, so it always moves on from the line the tool was
    // shown. -1 while disconnected.
    int GetPosition() const;
    // Where the machine last stopped for the debugger; -1 before any stop.
    int GetStopPosition() const { return m_stopPosition; }

private:
    bool IsMachineRunning() const;
    int GetDepth() const;
    bool FindLine(int position, int& file, int& line) const;
    void Stop(int position);
    void ResumeForStep();

    IDebugFile* m_debugFile;
    SEvalContext m_context;
    CBreakPointList m_breakPoints;
    int m_runMode = runmode::kRun;
    int m_stepFile = -1;
    int m_stepLine = -1;
    int m_stepDepth = 0;
    // -1 until the first trace after the connect: the machine runs untraced
    // between tools, and an older trace tells nothing about where it is now.
    int m_position = -1;
    int m_stopPosition = -1;
};

}  // namespace dpanalysis
