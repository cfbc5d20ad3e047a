/*
 * Decides at a code position whether the script debugger stops, and keeps the breakpoints in a
 * text file between runs. The live list finds records by file index and line and tests them by
 * code position; the file's records go by file name and line, and hold neither index nor position.
 * The free functions at the end keep the two in step: toggling and switching change both, and
 * reloading rebuilds the list from the file, looking up index and position again. Lines count from
 * 0 in memory, but from 1 on disk and on display.
 */
#include "debugtools/break_point.h"

#include <cstdio>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "data/debug_file_interface.h"

namespace dpanalysis {
namespace {

// A whole decimal number with an optional sign and leading blanks, as "%d" reads it.
bool ReadNumber(const std::string& text, int& value)
{
    // Text after the number is ignored, and value stays untouched on failure, which lets Load keep
    // its defaults.
    return std::sscanf(text.c_str(), "%d", &value) == 1;
}

std::string FileNameOf(IDebugFile& debugFile, int fileIndex)
{
    const char* name = debugFile.GetFileName(fileIndex);
    return name != nullptr ? name : "";
}

}  // namespace

std::string BreakPointDisplayText(bool enabled, int conditionState, const std::string& fileName, int line)
{
    const char* mark = "○"_sj;
    // Being off outranks the condition: a disabled point shows its off mark even when its
    // condition does not parse.
    if (!enabled) {
        mark = "×"_sj;
    } else if (conditionState != conditionstate::kNone) {
        mark = conditionState == conditionstate::kSet ? "◎"_sj : "△"_sj;
    }
    char number[32];
    // A stored line of 11 is shown as "(12)".
    std::snprintf(number, sizeof number, "(%d)", line + 1);
    return std::string(mark) + " " + fileName + number;
}

CBreakPoint::CBreakPoint(int file, std::string fileName, int line, int position)
    : m_file(file), m_fileName(std::move(fileName)), m_line(line), m_position(position)
{
    // Runs in the body because the text depends on the enabled flag, kind and condition, which
    // have their defaults by then.
    MakeDisplayText();
}

void CBreakPoint::SetCondition(const std::string& text)
{
    m_condition = text;
    if (m_parsed.Parse(text)) {
        // A failure of the former condition says nothing about a new one that parses.
        m_failed = false;
    }
    MakeDisplayText();
}

void CBreakPoint::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    MakeDisplayText();
}

void CBreakPoint::SetKind(int kind)
{
    m_kind = kind;
    MakeDisplayText();
}

// Call this after SetCondition, which clears the flag when the text parses.
void CBreakPoint::SetFailed(bool failed)
{
    m_failed = failed && !m_parsed.IsEmpty();
    MakeDisplayText();
}

int CBreakPoint::GetConditionState() const
{
    // With kind 0 the text stays stored but is not judged, so even one that does not parse counts
    // as no condition.
    if (m_kind == conditionkind::kNone || m_condition.empty()) {
        return conditionstate::kNone;
    }
    if (m_parsed.IsEmpty()) {
        return conditionstate::kDoesNotParse;
    }
    return m_failed ? conditionstate::kCannotEvaluate : conditionstate::kSet;
}

void CBreakPoint::MakeDisplayText()
{
    m_displayText = BreakPointDisplayText(m_enabled, GetConditionState(), m_fileName, m_line);
}

bool CBreakPoint::ShouldStop(const SEvalContext& context)
{
    if (m_kind == conditionkind::kNone || m_condition.empty()) {
        return true;
    }
    std::string text;
    // Evaluates first to refresh the failed flag, and rebuilds the display text only when the flag
    // flips.
    if (!m_parsed.IsEmpty()) {
        const bool failed = !m_parsed.EvaluateToText(context, text);
        if (failed != m_failed) {
            m_failed = failed;
            MakeDisplayText();
        }
    }
    // A condition that cannot be evaluated lets the machine run on and leaves m_lastValue alone.
    // Past this point text holds the current value.
    if (m_failed || !m_parsed.EvaluateToText(context, text)) {
        return false;
    }
    if (m_kind == conditionkind::kWhenTrue) {
        return m_parsed.EvaluateAsCondition(context);
    }
    if (m_kind == conditionkind::kWhenChanged) {
        // m_lastValue starts empty, so the first value with any text counts as a change. The
        // values "3", "3", "4" stop, pass and stop.
        if (text == m_lastValue) {
            return false;
        }
        m_lastValue = text;
        return true;
    }
    // Any other kind stops whenever its condition evaluates, whatever the value.
    return true;
}

CBreakPoint& CBreakPointList::Add(int file, const std::string& fileName, int line, int position, bool enabled,
                                  const std::string& condition, int kind)
{
    // A list keeps its elements in place, so this reference stays valid while other points come
    // and go. Duplicates of a file and line are not looked for.
    CBreakPoint& point = m_points.emplace_back(file, fileName, line, position);
    point.SetEnabled(enabled);
    point.SetCondition(condition);
    point.SetKind(kind);
    return point;
}

CBreakPoint* CBreakPointList::Find(int file, int line)
{
    for (CBreakPoint& point : m_points) {
        if (point.GetFile() == file && point.GetLine() == line) {
            return &point;
        }
    }
    return nullptr;
}

bool CBreakPointList::Remove(int file, int line)
{
    for (auto it = m_points.begin(); it != m_points.end(); ++it) {
        if (it->GetFile() == file && it->GetLine() == line) {
            // The erase invalidates the iterator, so the loop must end here.
            m_points.erase(it);
            return true;
        }
    }
    return false;
}

bool CBreakPointList::Test(int position, const SEvalContext& context)
{
    for (CBreakPoint& point : m_points) {
        // Several lines can share one position. A disabled record is passed over, so an enabled
        // one behind it is still asked.
        if (point.IsEnabled() && point.GetPosition() == position) {
            return point.ShouldStop(context);
        }
    }
    return false;
}

// The empty test has to come before back(), which is undefined on an empty string. An empty base
// folder gives a path relative to the current folder.
CBreakPointFile::CBreakPointFile(const std::string& baseFolder)
    : m_path(baseFolder + (baseFolder.empty() || baseFolder.back() == '\\' ? "" : "\\") +
             "DP\\BreakPointFile.txt")
{
}

void CBreakPointFile::Load()
{
    m_points.clear();
    std::vector<char> bytes;
    if (!filesystem::FileExists(m_path) || !filesystem::ReadFileToVector(m_path, bytes)) {
        return;
    }
    std::string text(bytes.begin(), bytes.end());
    std::size_t start = 0;
    // Each record takes five lines: name, line, enabled, condition, kind. The name line creates
    // the record, so back() exists for the other four. Line n = 7 gives 7 % 5 = 2, the enabled
    // flag of the second record.
    for (int n = 0;; ++n) {
        const std::size_t end = text.find('\n', start);
        // Text after the last newline is dropped, and a record cut short keeps its defaults.
        if (end == std::string::npos) {
            break;
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        int number = 0;
        switch (n % 5) {
            case 0:
                m_points.push_back({line, 0, false, {}, conditionkind::kNone});
                break;
            case 1:
                if (ReadNumber(line, number)) {
                    m_points.back().line = number - 1;
                }
                break;
            case 2:
                // Anything but exactly "0" switches the point on, even an empty line.
                m_points.back().enabled = line != "0";
                break;
            case 3:
                m_points.back().condition = line;
                break;
            default:
                if (ReadNumber(line, number)) {
                    m_points.back().kind = number;
                }
                break;
        }
    }
}

// Changes memory only, unlike Add, Remove and SetEnabled: the caller has to call Save to keep it.
void CBreakPointFile::SetCondition(const std::string& fileName, int line, const std::string& condition,
                                   int kind)
{
    SPoint* point = Find(fileName, line);
    if (point == nullptr) {
        m_points.push_back({fileName, line, true, {}, conditionkind::kNone});
        // Taken after push_back, which may move the whole vector.
        point = &m_points.back();
    }
    point->condition = condition;
    point->kind = kind;
}

bool CBreakPointFile::Save() const
{
    std::string text;
    for (const SPoint& point : m_points) {
        // Names and conditions must not contain line breaks, or the lines Load counts in fives
        // would shift.
        text += point.fileName + "\r\n" + std::to_string(point.line + 1) + "\r\n" +
                (point.enabled ? "1" : "0") + "\r\n" + point.condition + "\r\n" + std::to_string(point.kind) +
                "\r\n";
    }
    const std::size_t slash = m_path.rfind('\\');
    if (slash != std::string::npos && !filesystem::FolderExists(m_path.substr(0, slash))) {
        // The result is not looked at here: if the folder cannot be made, the write below fails
        // and reports it.
        filesystem::CreateFolderTree(m_path.substr(0, slash));
    }
    return filesystem::WriteFileFromMemory(m_path, text.data(), static_cast<std::int32_t>(text.size()));
}

// The pointer leads into the vector and holds only until a point is added or removed.
CBreakPointFile::SPoint* CBreakPointFile::Find(const std::string& fileName, int line)
{
    for (SPoint& point : m_points) {
        if (point.line == line && point.fileName == fileName) {
            return &point;
        }
    }
    return nullptr;
}

bool CBreakPointFile::Add(const std::string& fileName, int line)
{
    // Does not look for an existing record; ToggleBreakPoint adds only after finding none in its
    // list to remove.
    m_points.push_back({fileName, line, true, {}, conditionkind::kNone});
    return Save();
}

// False means either that there was no such point, with the file left untouched, or that saving
// failed.
bool CBreakPointFile::Remove(const std::string& fileName, int line)
{
    SPoint* point = Find(fileName, line);
    if (point == nullptr) {
        return false;
    }
    // The pointer's distance from the start of the array gives the index to erase.
    m_points.erase(m_points.begin() + (point - m_points.data()));
    return Save();
}

bool CBreakPointFile::SetEnabled(const std::string& fileName, int line, bool enabled)
{
    SPoint* point = Find(fileName, line);
    if (point == nullptr) {
        return false;
    }
    point->enabled = enabled;
    return Save();
}

void ToggleBreakPoint(CBreakPointList& list, CBreakPointFile& file, IDebugFile& debugFile, int fileIndex,
                      int line)
{
    const std::string fileName = FileNameOf(debugFile, fileIndex);
    if (list.Remove(fileIndex, line)) {
        file.Remove(fileName, line);
        return;
    }
    std::uint32_t position = 0;
    // Without code for the line, neither the list nor the file gets a record.
    if (!debugFile.GetLineAddress(fileIndex, line, position)) {
        return;
    }
    list.Add(fileIndex, fileName, line, static_cast<int>(position), true, "", conditionkind::kNone);
    file.Add(fileName, line);
}

void SwitchBreakPoint(CBreakPointList& list, CBreakPointFile& file, int fileIndex, int line)
{
    CBreakPoint* point = list.Find(fileIndex, line);
    if (point == nullptr) {
        return;
    }
    point->SetEnabled(!point->IsEnabled());
    // Reads the flag back after the flip, so the file stores the list's new state.
    file.SetEnabled(point->GetFileName(), line, point->IsEnabled());
}

void ReloadBreakPoints(CBreakPointList& list, CBreakPointFile& file, IDebugFile& debugFile)
{
    file.Load();
    struct SFailed {
        int file;
        int line;
        std::string condition;
    };
    // Failures have to be collected before Clear destroys the records that hold them.
    std::vector<SFailed> failed;
    for (const CBreakPoint& point : list.GetPoints()) {
        if (point.HasFailed()) {
            failed.push_back({point.GetFile(), point.GetLine(), point.GetCondition()});
        }
    }
    list.Clear();
    const int files = static_cast<int>(debugFile.GetFileCount());
    for (const CBreakPointFile::SPoint& point : file.GetPoints()) {
        // The file knows only names, so the index is searched for; the first file with the name
        // wins, and -1 means none has it.
        int fileIndex = -1;
        for (int i = 0; i < files; ++i) {
            if (FileNameOf(debugFile, i) == point.fileName) {
                fileIndex = i;
                break;
            }
        }
        std::uint32_t position = 0;
        // The index is tested first, so -1 does not reach GetLineAddress.
        if (fileIndex >= 0 && debugFile.GetLineAddress(fileIndex, point.line, position)) {
            CBreakPoint& added = list.Add(fileIndex, point.fileName, point.line, static_cast<int>(position),
                                          point.enabled, point.condition, point.kind);
            for (const SFailed& before : failed) {
                if (before.file == fileIndex && before.line == point.line &&
                    before.condition == point.condition) {
                    // Comes after Add, whose SetCondition would clear the flag. The last value is
                    // not carried over, so a when-changed condition starts afresh.
                    added.SetFailed(true);
                    break;
                }
            }
        }
    }
}

}  // namespace dpanalysis
