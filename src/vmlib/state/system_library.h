// The "system" and "Ryn3VM" script libraries. Both reach the machine and the main
// system through one host, installed by the machine while it runs; without a host
// every function answers its default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ryn3vm {

class CPackedFile;
class CPageTable;
class CProgramImage;
class CResumeFileStore;
class ScriptArgument;
class ScriptValue;

class ISystemLibraryHost {
public:
    // The window's pump; false once the window is gone, and the machine then stops.
    virtual bool PumpWindowMessages() = 0;
    // Asks the window to shut down and leaves the instruction loop.
    virtual void Exit() = 0;
    // Stops the machine and asks the main system for a restart.
    virtual void Reset() = 0;
    virtual bool IsDebugMode() = 0;
    // Each null while the machine has none.
    virtual CPageTable* GetPageTable() = 0;
    virtual CPackedFile* GetPackedFile() = 0;
    virtual CResumeFileStore* GetResumeFileStore() = 0;
    // The machine's call-profiler switch, with a `profilemode` value: false when it
    // is already on, or there is no machine or profiler to switch.
    virtual bool StartProfiling(int mode) = 0;
    // False when profiling is off; otherwise the profiler writes its report.
    virtual bool StopProfiling() = 0;
    virtual bool IsProfiling() = 0;
    // The `profilemode` of the running measurement.
    virtual int GetProfilingMode() = 0;
    // The development key combination that measures while it is held.
    virtual bool IsProfilerKeyHeld() = 0;
    // The machine's ignorable error dialog; true when the developer goes on.
    virtual bool ReportIgnorableError(const std::string& text) = 0;
    virtual void ReportInstructionError(const char* name, const std::string& text) = 0;
    // False when the main window cannot be reached.
    virtual bool OpenWeb(const std::string& address) = 0;
    // The save root followed by the start-up setting "SaveFolder".
    virtual std::string GetSaveFolder() = 0;
    virtual std::string GetGameName() = 0;
    // False when there is no clock.
    virtual bool GetMilliseconds(std::uint32_t& milliseconds) = 0;
    // The function of the frame `depth` below the top; empty when there is none.
    virtual std::string GetFrameFunctionName(int depth) = 0;

protected:
    ~ISystemLibraryHost() = default;
};

// Not owned; null removes it.
void SetSystemLibraryHost(ISystemLibraryHost* host);
ISystemLibraryHost* GetSystemLibraryHost();

class CLibraryTable;
const CLibraryTable& SystemLibrary();
const CLibraryTable& Ryn3VMLibrary();
ScriptValue* SystemDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* frame);
ScriptValue* Ryn3VMDispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* frame);

// The program's plain function names that are no methods, in function-table order.
std::vector<std::string> GetPlainFunctionNames(const CProgramImage& program);

}  // namespace ryn3vm
