// The resume save and load that the machine runs itself for "system" functions 0
// and 1, over what the machine offers them.
#pragma once

#include <cstdint>
#include <string>

#include "vmlib/state/resume_state.h"

namespace ryn3vm {

class CPageTable;
class CProgramImage;
class CResumeFileStore;

class IResumeMachine {
public:
    virtual const CProgramImage& GetProgram() = 0;
    virtual CPageTable& GetPageTable() = 0;
    virtual CResumeFileStore& GetResumeFileStore() = 0;
    virtual bool IsDebugMode() = 0;

    // The machine's own pops, reporting under the instruction's name.
    virtual bool PopWord(std::int32_t& word) = 0;
    virtual bool PopString(const char* name, std::string& text) = 0;
    virtual void PushWord(std::int32_t word) = 0;

    // Everything but the heap, as it stands.
    virtual ResumeSnapshot Capture() = 0;
    // Replaces the machine's position and stacks and takes the current frame's
    // pages again from the loaded heap; false (reported) when they are missing.
    virtual bool Apply(const ResumeSnapshot& state) = 0;

    virtual bool ReportFatalError(const std::string& text) = 0;
    // True when the developer chooses to go on.
    virtual bool ReportIgnorableError(const std::string& text) = 0;
    virtual bool ReportOutOfRange(const char* name, int page, int index) = 0;

protected:
    ~IResumeMachine() = default;
};

inline constexpr char kResumeSaveName[] = "system.ResumeSave";
inline constexpr char kResumeLoadName[] = "system.ResumeLoad";

// Operands from the top: result index, result page, file name, key. Stores 1 or 0
// in the result and pushes 1.
void RunResumeSave(IResumeMachine& machine);
// Operands from the top: file name, key. On success pushes 0, the result the
// program sees for the save that made the file.
void RunResumeLoad(IResumeMachine& machine);

}  // namespace ryn3vm
