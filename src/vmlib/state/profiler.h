// The call profiler: calls and time of every program function and script-library
// function between a start and a stop, reported as a table sorted by total time.
// Main thread only; nothing is measured while it is off.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

class CProfiler {
public:
    // Reads the high-resolution counter; the frequency is its ticks per second.
    using Counter = std::function<std::uint64_t()>;
    // The default counter is the steady clock in nanoseconds.
    CProfiler();
    CProfiler(Counter counter, std::uint64_t frequency);

    // Builds one entry per function and per declared library function.
    void Prepare(const CProgramImage& program);
    // Zeroes every entry and drops the running timers.
    void Reset();
    // False when already on; otherwise resets and takes the start count.
    bool Start(bool byKeys);
    // False when off; otherwise takes the end count, writes the report to the debug
    // output and clears both flags.
    bool Stop();
    // The development-mode key combination, seen at every pump: held while off
    // starts a measurement that the keys own; let go, it stops only that one.
    void OnProfilerKeys(bool held);
    bool IsOn() const { return m_on; }
    bool IsStartedByKeys() const { return m_byKeys; }

    // Null for a number without an entry, so hooks never reach past the tables.
    ProfileEntry* GetFunctionEntry(int function);
    ProfileEntry* GetLibraryEntry(int library, int function);
    // Both do nothing for a null entry.
    void StartCall(ProfileEntry* entry);
    // Stops the entry's newest call; its time is added to the entry and, when the
    // caller has a call running, to the caller's callee time. The elapsed ticks.
    std::uint64_t AddTime(ProfileEntry* entry, int callerFunction);

    // The report's lines, as Stop writes them.
    std::vector<std::string> Report() const;

private:
    Counter m_counter;
    std::uint64_t m_frequency;
    std::vector<ProfileEntry> m_functions;
    std::vector<std::vector<ProfileEntry>> m_libraries;
    std::uint64_t m_startCount = 0;
    std::uint64_t m_endCount = 0;
    bool m_on = false;
    bool m_byKeys = false;
};

// v with its digits grouped by three with commas, padded on the left to the width.
std::string FormatGroupedNumber(std::uint32_t v, int width);

}  // namespace ryn3vm
