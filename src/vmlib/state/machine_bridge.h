// Hands the running machine to the resume save and load of the "system" library and
// to the error dump, over the machine state kept for the run.
#pragma once

#include "vmlib/state/resume_instructions.h"

namespace ryn3vm {

class CMachineState;
class CTesselVM;

// What the resume instructions see of one machine for the length of one call.
class CMachineBridge final : public IResumeMachine {
public:
    CMachineBridge(CTesselVM& vm, CMachineState& state) : m_vm(vm), m_state(state) {}

    const CProgramImage& GetProgram() override;
    CPageTable& GetPageTable() override;
    CResumeFileStore& GetResumeFileStore() override;
    bool IsDebugMode() override;
    bool PopWord(std::int32_t& word) override;
    bool PopString(const char* name, std::string& text) override;
    void PushWord(std::int32_t word) override;
    ResumeSnapshot Capture() override;
    bool Apply(const ResumeSnapshot& state) override;
    bool ReportFatalError(const std::string& text) override;
    bool ReportIgnorableError(const std::string& text) override;
    bool ReportOutOfRange(const char* name, int page, int index) override;

private:
    CTesselVM& m_vm;
    CMachineState& m_state;
};

// Installs the resume handler (system functions 0 and 1), the error-dump writer and
// the call profiler on the machine; `state` must outlive them. The profiler builds
// its entries from the machine's program at its first start, and only in
// development mode: the machine loads its program after it has been connected.
void ConnectMachineState(CTesselVM& vm, CMachineState& state);
// Removes them again, before the state goes: the resume instructions then report
// that resume is unavailable, and a measurement still running ends without a report.
void DisconnectMachineState(CTesselVM& vm, CMachineState& state);

}  // namespace ryn3vm
