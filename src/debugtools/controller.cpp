/*
 * Turns each instruction the script machine traces into a decision to go on or to stop. Connect
 * gathers the machine's interfaces into one context and registers this object as the trace
 * callback; from then on OnTrace records the position and judges it by the current run mode.
 * Command works from the other side: for a source step it notes the line or call depth the step
 * begins at, resumes the machine and sets the mode. Stop puts the mode back to plain running, so a
 * step ends at its first stop.
 */
#include "debugtools/controller.h"

#include "data/debug_file_interface.h"
#include "vm/vm_debug.h"

namespace dpanalysis {

CController::~CController()
{
    Disconnect();
}

bool CController::Connect(IVM* vm)
{
    // Starting from an empty context keeps interfaces of an earlier machine from surviving a
    // connect that fails partway.
    m_context = SEvalContext();
    m_position = -1;
    m_stopPosition = -1;
    if (vm == nullptr) {
        return false;
    }
    m_context.vm = vm;
    m_context.debug = static_cast<IVMDebug*>(vm->GetInterface(&IID_IVMDebug));
    if (m_context.debug == nullptr) {
        return false;
    }
    m_context.trace = static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback));
    if (m_context.trace == nullptr) {
        return false;
    }
    m_context.page = static_cast<IVMDebugPage*>(vm->GetInterface(&IID_IVMDebugPage));
    if (m_context.page == nullptr) {
        return false;
    }
    m_context.qcf = static_cast<IVMDebugQcfFile*>(vm->GetInterface(&IID_IVMDebugQcfFile));
    if (m_context.qcf == nullptr) {
        return false;
    }
    m_context.paused = false;
    // Registered last, so that no trace comes in while an interface is still missing.
    m_context.trace->SetTraceCallback(this);
    return true;
}

void CController::Disconnect()
{
    // The hook is cleared while the context still holds the interface it was set through.
    if (m_context.trace != nullptr) {
        m_context.trace->SetTraceCallback(nullptr);
    }
    m_context = SEvalContext();
    // A step begun by a tool that has gone ends with it.
    m_runMode = runmode::kRun;
    m_position = -1;
}

bool CController::IsMachineRunning() const
{
    // With no machine connected this answers true, which keeps ResumeForStep from calling Continue
    // through a null pointer.
    return m_context.debug == nullptr || m_context.debug->IsRunning();
}

int CController::GetPosition() const
{
    if (m_position >= 0 || m_context.debug == nullptr) {
        return m_position;
    }
    return m_context.debug->GetPosition();
}

int CController::GetDepth() const
{
    // The bottom entry of the local-page stack is no function.
    return m_context.page != nullptr ? m_context.page->GetLocalPageCount() - 1 : 0;
}

bool CController::FindLine(int position, int& file, int& line) const
{
    file = -1;
    line = -1;
    return m_debugFile != nullptr && position >= 0 &&
           m_debugFile->FindPosition(file, line, static_cast<std::uint32_t>(position));
}

void CController::Stop(int position)
{
    if (IsMachineRunning() && m_context.debug != nullptr) {
        m_context.debug->Break();
        m_context.paused = true;
    }
    m_runMode = runmode::kRun;
    m_stopPosition = position;
}

bool CController::OnTrace(std::uint32_t position)
{
    const int at = static_cast<int>(position);
    m_position = at;
    int file = -1;
    int line = -1;
    switch (m_runMode) {
        case runmode::kRun:
            if (m_breakPoints.Test(at, m_context)) {
                Stop(at);
            }
            break;
        case runmode::kStep:
        case runmode::kStepToo:
            FindLine(at, file, line);
            if (file != -1 && line != -1 && !(file == m_stepFile && line == m_stepLine)) {
                Stop(at);
            }
            break;
        case runmode::kStepOut:
            // A step begun at depth 3 runs on through depth 3 and deeper, and stops at the first
            // trace at depth 2.
            if (GetDepth() < m_stepDepth) {
                Stop(at);
            }
            break;
        case runmode::kStepOver: {
            const int depth = GetDepth();
            if (depth < m_stepDepth) {
                Stop(at);
            } else if (depth == m_stepDepth) {
                FindLine(at, file, line);
                if (file != -1 && line != -1 && line != m_stepLine) {
                    Stop(at);
                }
            }
            break;
        }
        default:
            break;
    }
    return true;
}

void CController::ResumeForStep()
{
    if (!IsMachineRunning()) {
        m_context.debug->Continue();
        m_context.paused = false;
    }
}

void CController::Command(int command)
{
    if (m_context.debug == nullptr) {
        return;
    }
    switch (command) {
        case command::kPause:
            if (IsMachineRunning()) {
                m_context.debug->Break();
            }
            break;
        case command::kContinue:
            if (!IsMachineRunning()) {
                m_context.debug->Continue();
            }
            break;
        case command::kInstructionStep:
            // Only a stop of the debugger's own may be stepped from.
            if (m_context.paused) {
                m_context.debug->Step();
            }
            break;
        case command::kStep:
        case command::kStepToo:
            // The start line is taken before the machine resumes, because later traces move the
            // position it is found from.
            FindLine(GetPosition(), m_stepFile, m_stepLine);
            ResumeForStep();
            m_runMode = command == command::kStep ? runmode::kStep : runmode::kStepToo;
            break;
        case command::kStepOut:
            m_stepDepth = GetDepth();
            ResumeForStep();
            m_runMode = runmode::kStepOut;
            break;
        case command::kStepOver:
            FindLine(GetPosition(), m_stepFile, m_stepLine);
            m_stepDepth = GetDepth();
            ResumeForStep();
            m_runMode = runmode::kStepOver;
            break;
        default:
            break;
    }
}

}  // namespace dpanalysis
