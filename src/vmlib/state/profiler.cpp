/*
 * Counts calls and measures time for each program function and library function, and turns the
 * totals into a text table. The hooks for a beginning call push a start count on its entry; those
 * for an ending call pop it and credit the elapsed ticks to the entry and to its caller. Entries
 * are built late, at the first start after a program source was set, and every start zeroes them.
 * A stop takes the end count before it calls Report, which needs it for the whole span and the
 * shares.
 */
#include "vmlib/state/profiler.h"

#include <algorithm>
#include <thread>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "vm/program_image.h"

namespace ryn3vm {
namespace {

std::uint64_t SteadyNanoseconds()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

// Each further group takes four characters, a comma and three digits, so the leading number's
// width shrinks by four per group: 1234567 at width 12 prints the 1 padded to four places and then
// ",234,567". A number longer than the width is printed in full.
std::string FormatGroupedNumber(std::uint32_t v, int width)
{
    if (v < 1000u) {
        return common::Format("%*u", width, v);
    }
    if (v < 1000000u) {
        // The floor of 1 keeps a narrow width from turning negative, which printf rules would take
        // as left alignment.
        return common::Format("%*u,%03u", std::max(1, width - 4), v / 1000u, v % 1000u);
    }
    if (v < 1000000000u) {
        return common::Format("%*u,%03u,%03u", std::max(1, width - 8), v / 1000000u, v / 1000u % 1000u,
                              v % 1000u);
    }
    // Four groups are enough, as a 32-bit value ends at 4,294,967,295.
    return common::Format("%*u,%03u,%03u,%03u", std::max(1, width - 12), v / 1000000000u,
                          v / 1000000u % 1000u, v / 1000u % 1000u, v % 1000u);
}

CProfiler::CProfiler() : CProfiler(SteadyNanoseconds, 1000000000u) {}

// A frequency of 0 becomes 1 because Report divides by it.
CProfiler::CProfiler(Counter counter, std::uint64_t frequency)
    : m_counter(std::move(counter)), m_frequency(frequency == 0 ? 1 : frequency)
{
}

void CProfiler::Prepare(const CProgramImage& program)
{
    // A direct call settles a build that is still due, so the next start keeps these entries
    // instead of asking the source.
    m_entriesDue = false;
    m_functions.assign(static_cast<std::size_t>(program.GetFunctionCount()), {});
    for (int i = 0; i < program.GetFunctionCount(); ++i) {
        const FunctionDesc* function = program.GetFunction(i);
        // A function without a description still gets an entry, since the hooks use the function
        // number as the index into the table.
        m_functions[static_cast<std::size_t>(i)].name =
            function != nullptr ? function->signature : common::Format("関数[%d]"_sj, i);
    }
    m_libraries.assign(static_cast<std::size_t>(program.GetLibraryCount()), {});
    for (int l = 0; l < program.GetLibraryCount(); ++l) {
        const LibraryDesc* library = program.GetLibrary(l);
        const std::string libraryName = library->name.empty() ? common::Format("HLL[%d]", l) : library->name;
        std::vector<ProfileEntry>& entries = m_libraries[static_cast<std::size_t>(l)];
        entries.resize(library->functions.size());
        for (std::size_t f = 0; f < library->functions.size(); ++f) {
            // Missing names are replaced by numbers: function 5 without a name, in library 2
            // without a name, is listed as "HLL[2].[5]".
            const std::string& functionName = library->functions[f].name;
            entries[f].name =
                libraryName + "." +
                (functionName.empty() ? common::Format("[%d]", static_cast<int>(f)) : functionName);
        }
    }
}

void CProfiler::Reset()
{
    const auto clear = [](ProfileEntry& entry) {
        entry.calls = 0;
        entry.total = 0;
        entry.calleeTime = 0;
        entry.running.clear();
    };
    std::for_each(m_functions.begin(), m_functions.end(), clear);
    for (std::vector<ProfileEntry>& library : m_libraries) {
        std::for_each(library.begin(), library.end(), clear);
    }
    m_startCount = 0;
    m_endCount = 0;
}

void CProfiler::SetProgramSource(ProgramSource source)
{
    m_source = std::move(source);
    m_entriesDue = true;
    m_functions.clear();
    m_libraries.clear();
    m_startCount = 0;
    m_endCount = 0;
}

void CProfiler::OnProfilingStarted(bool)
{
    if (m_entriesDue) {
        const CProgramImage* program = m_source ? m_source() : nullptr;
        // Cleared even when the source has no program, so the source is asked once per
        // SetProgramSource and not at every start.
        m_entriesDue = false;
        if (program != nullptr) {
            Prepare(*program);
        }
    }
    Reset();
    // Taken last, because Reset sets it to 0 and the time for building the entries should stay out
    // of the span.
    m_startCount = m_counter();
}

void CProfiler::OnProfilingStopped()
{
    // Read before the report is made, so that formatting and output are not measured.
    m_endCount = m_counter();
    for (const std::string& line : Report()) {
        common::DebugOutput(line);
    }
}

void CProfiler::OnFunctionEntered(int function)
{
    StartCall(GetFunctionEntry(function));
}

void CProfiler::OnFunctionLeft(int function, int caller)
{
    AddTime(GetFunctionEntry(function), caller);
}

void CProfiler::OnLibraryCallStarted(int library, int function)
{
    StartCall(GetLibraryEntry(library, function));
}

void CProfiler::OnLibraryCallEnded(int library, int function, int caller)
{
    AddTime(GetLibraryEntry(library, function), caller);
}

ProfileEntry* CProfiler::GetFunctionEntry(int function)
{
    if (function < 0 || static_cast<std::size_t>(function) >= m_functions.size()) {
        return nullptr;
    }
    return &m_functions[static_cast<std::size_t>(function)];
}

ProfileEntry* CProfiler::GetLibraryEntry(int library, int function)
{
    if (library < 0 || static_cast<std::size_t>(library) >= m_libraries.size()) {
        return nullptr;
    }
    std::vector<ProfileEntry>& entries = m_libraries[static_cast<std::size_t>(library)];
    if (function < 0 || static_cast<std::size_t>(function) >= entries.size()) {
        return nullptr;
    }
    return &entries[static_cast<std::size_t>(function)];
}

void CProfiler::StartCall(ProfileEntry* entry)
{
    if (entry == nullptr) {
        return;
    }
    ++entry->calls;
    entry->running.push_back(m_counter());
}

std::uint64_t CProfiler::AddTime(ProfileEntry* entry, int callerFunction)
{
    // A call that was already running when the measurement started has no start count; its return
    // is ignored here.
    if (entry == nullptr || entry->running.empty()) {
        return 0;
    }
    const std::uint64_t now = m_counter();
    const std::uint64_t started = entry->running.back();
    entry->running.pop_back();
    const std::uint64_t elapsed = now >= started ? now - started : 0;
    // Recursion counts nested time twice in the total, and the callee time evens it out: an outer
    // call of 100 ticks with an inner call of 40 to itself gives a total of 140 and a callee time
    // of 40, which leaves 100 for the function itself.
    entry->total += elapsed;
    ProfileEntry* caller = GetFunctionEntry(callerFunction);
    if (caller != nullptr && !caller->running.empty()) {
        caller->calleeTime += elapsed;
    }
    return elapsed;
}

std::vector<std::string> CProfiler::Report() const
{
    // While a measurement is running the end count is still 0, so the span and with it every share
    // come out as 0.
    const std::uint64_t span =
        (m_endCount >= m_startCount ? m_endCount - m_startCount : 0) * 1000 / m_frequency;
    std::vector<std::string> lines;
    lines.push_back("総時間リスト\n"_sj);
    lines.push_back(common::Format("総時間 = %d ms\n\n"_sj, static_cast<int>(span)));
    std::vector<const ProfileEntry*> entries;
    for (const ProfileEntry& entry : m_functions) {
        entries.push_back(&entry);
    }
    for (const std::vector<ProfileEntry>& library : m_libraries) {
        for (const ProfileEntry& entry : library) {
            entries.push_back(&entry);
        }
    }
    const auto milliseconds = [this](std::uint64_t ticks) { return ticks * 1000 / m_frequency; };
    // Compared in whole milliseconds, so entries that differ by less can tie; ties keep their
    // order, program functions by number and then the libraries.
    std::stable_sort(entries.begin(), entries.end(), [&](const ProfileEntry* a, const ProfileEntry* b) {
        return milliseconds(a->total) > milliseconds(b->total);
    });
    lines.push_back(
        "           時間 | 割合 |            回数 |          １回の時間 |        関数単体の時間 | 関数名\n"_sj);
    lines.push_back(std::string(95, '=') + "\n");
    for (const ProfileEntry* entry : entries) {
        if (entry->calls == 0) {
            continue;
        }
        const std::uint64_t total = milliseconds(entry->total);
        const std::uint64_t share = span > 0 ? total * 100 / span : 0;
        // A call still open at the stop has not added its own time, though its finished callees
        // have been credited to it. Callee time can then exceed the total, and the unsigned
        // difference would wrap.
        const std::uint64_t self =
            entry->calleeTime > entry->total ? 0 : milliseconds(entry->total - entry->calleeTime);
        // Averages start from whole milliseconds: 12 ms over 5 calls shows 12 * 1000 / 5 = 2400 μs
        // per call, and an entry below 1 ms in total shows 0. Shares include callees, so together
        // they can exceed 100%.
        lines.push_back(common::Format(
            "%s ms | %3d%% | %s 回 | %s μs/回 | %s ns/回 | %s\n"_sj,
            FormatGroupedNumber(static_cast<std::uint32_t>(total), 12).c_str(), static_cast<int>(share),
            FormatGroupedNumber(entry->calls, 12).c_str(),
            FormatGroupedNumber(static_cast<std::uint32_t>(total * 1000 / entry->calls), 12).c_str(),
            FormatGroupedNumber(static_cast<std::uint32_t>(self * 1000000 / entry->calls), 15).c_str(),
            entry->name.c_str()));
    }
    return lines;
}

}  // namespace ryn3vm
