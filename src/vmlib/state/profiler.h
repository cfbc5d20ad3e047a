// The call profiler: calls and time of every program function and script-library
// function between a start and a stop, reported as a table sorted by total time.
// Main thread only; the machine switches it on and off and feeds it the calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vm/profiler_hook.h"

namespace ryn3vm {

class CProgramImage;

struct ProfileEntry {
    std::string name;
    std::uint32_t calls = 0;
    // Counter ticks, callees included.
    std::uint64_t total = 0;
    // Ticks spent in the functions and library functions this one called.
    std::uint64_t calleeTime = 0;
    // The start count of every call that has not returned; recursion stacks them.
    std::vector<std::uint64_t> running;
};

class CProfiler final : public IProfilerHook {
public:
    // Reads the high-resolution counter; the frequency is its ticks per second.
    using Counter = std::function<std::uint64_t()>;
    // The program to build the entries from, or null when there is none to measure.
    using ProgramSource = std::function<const CProgramImage*()>;
    // The default counter is the steady clock in nanoseconds.
    CProfiler();
    CProfiler(Counter counter, std::uint64_t frequency);

    // Builds one entry per function and per declared library function.
    void Prepare(const CProgramImage& program);
    // Drops every entry; the first start after this builds them from the source's
    // program (a machine loads its program only after the profiler is attached).
    // An empty source, or one that answers null, leaves the profiler without entries.
    void SetProgramSource(ProgramSource source);
    // Zeroes every entry and drops the running timers.
    void Reset();

    // The machine holds the switch; the profiler only measures between its start and
    // its stop. A start builds the entries if they are still due, resets them and
    // takes the start count; a stop takes the end count and writes the report to the
    // debug output.
    void OnProfilingStarted(bool byKeys) override;
    void OnProfilingStopped() override;
    void OnFunctionEntered(int function) override;
    void OnFunctionLeft(int function, int caller) override;
    void OnLibraryCallStarted(int library, int function) override;
    void OnLibraryCallEnded(int library, int function, int caller) override;

    // Null for a number without an entry, so hooks never reach past the tables.
    ProfileEntry* GetFunctionEntry(int function);
    ProfileEntry* GetLibraryEntry(int library, int function);
    // Both do nothing for a null entry.
    void StartCall(ProfileEntry* entry);
    // Stops the entry's newest call; its time is added to the entry and, when the
    // caller has a call running, to the caller's callee time. The elapsed ticks.
    std::uint64_t AddTime(ProfileEntry* entry, int callerFunction);

    // The report's lines, as a stop writes them.
    std::vector<std::string> Report() const;

private:
    Counter m_counter;
    std::uint64_t m_frequency;
    ProgramSource m_source;
    bool m_entriesDue = false;
    std::vector<ProfileEntry> m_functions;
    std::vector<std::vector<ProfileEntry>> m_libraries;
    std::uint64_t m_startCount = 0;
    std::uint64_t m_endCount = 0;
};

// v with its digits grouped by three with commas, padded on the left to the width.
std::string FormatGroupedNumber(std::uint32_t v, int width);

}  // namespace ryn3vm
