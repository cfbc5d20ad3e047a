// Breakpoints of the script debugger: source lines tied to code positions, each
// optionally guarded by a condition, tested after every instruction; and the
// breakpoint file in the tools' folder that keeps them across runs.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "debugtools/expression.h"

class IDebugFile;

namespace dpanalysis {

namespace conditionkind {
inline constexpr int kNone = 0;
inline constexpr int kWhenTrue = 1;
inline constexpr int kWhenChanged = 2;
}  // namespace conditionkind

// What the engine makes of a breakpoint's condition, as its mark shows it.
namespace conditionstate {
// No condition: kind 0, or an empty text.
inline constexpr int kNone = 0;
// It parses, and its last evaluation did not fail (or it was not evaluated yet).
inline constexpr int kSet = 1;
inline constexpr int kDoesNotParse = 2;
// It parses, but its last evaluation at the breakpoint failed (a name the
// function there does not know, a value of the wrong type).
inline constexpr int kCannotEvaluate = 3;
}  // namespace conditionstate

// A breakpoint as the list shows it: its mark ("×" off; "◎" a condition that
// is set, "△" one that does not parse or cannot be evaluated; else "○"), the
// file name and the line from 1.
std::string BreakPointDisplayText(bool enabled, int conditionState, const std::string& fileName, int line);

class CBreakPoint {
public:
    CBreakPoint(int file, std::string fileName, int line, int position);

    void SetCondition(const std::string& text);
    void SetEnabled(bool enabled);
    void SetKind(int kind);
    // Carries the outcome of the last evaluation over from an earlier record of
    // the same condition; only a condition that parses can have failed.
    void SetFailed(bool failed);
    // Decides whether the machine stops here; refreshes the failed flag.
    bool ShouldStop(const SEvalContext& context);

    int GetFile() const { return m_file; }
    const std::string& GetFileName() const { return m_fileName; }
    int GetLine() const { return m_line; }
    int GetPosition() const { return m_position; }
    bool IsEnabled() const { return m_enabled; }
    int GetKind() const { return m_kind; }
    const std::string& GetCondition() const { return m_condition; }
    bool HasFailed() const { return m_failed; }
    // One of conditionstate's values.
    int GetConditionState() const;
    const std::string& GetDisplayText() const { return m_displayText; }

private:
    void MakeDisplayText();

    int m_file;
    std::string m_fileName;
    int m_line;
    int m_position;
    bool m_enabled = true;
    int m_kind = conditionkind::kNone;
    std::string m_condition;
    std::string m_lastValue;
    CExpression m_parsed;
    bool m_failed = false;
    std::string m_displayText;
};

class CBreakPointList {
public:
    CBreakPoint& Add(int file, const std::string& fileName, int line, int position, bool enabled,
                     const std::string& condition, int kind);
    // False when no record has that file and line.
    bool Remove(int file, int line);
    void Clear() { m_points.clear(); }
    // The first enabled record at the position decides; later ones are not asked.
    bool Test(int position, const SEvalContext& context);
    CBreakPoint* Find(int file, int line);
    const std::list<CBreakPoint>& GetPoints() const { return m_points; }

private:
    std::list<CBreakPoint> m_points;
};

class CBreakPointFile {
public:
    struct SPoint {
        std::string fileName;
        int line = 0;
        bool enabled = false;
        std::string condition;
        int kind = conditionkind::kNone;
    };

    // The file "BreakPointFile.txt" in the folder "DP" under the base folder.
    explicit CBreakPointFile(const std::string& baseFolder);

    // A missing file leaves no points. A line or kind that is not a number keeps
    // its default, and reading goes on.
    void Load();
    bool Save() const;
    bool Add(const std::string& fileName, int line);
    bool Remove(const std::string& fileName, int line);
    bool SetEnabled(const std::string& fileName, int line, bool enabled);
    // Adds the point when it is missing.
    void SetCondition(const std::string& fileName, int line, const std::string& condition, int kind);

    const std::string& GetPath() const { return m_path; }
    const std::vector<SPoint>& GetPoints() const { return m_points; }

private:
    SPoint* Find(const std::string& fileName, int line);

    std::string m_path;
    std::vector<SPoint> m_points;
};

// The tool's requests over the list and the file together.
// Message 0x907: removes the record at (file, line), or places one at the code of
// that line (or the nearest earlier line with code).
void ToggleBreakPoint(CBreakPointList& list, CBreakPointFile& file, IDebugFile& debugFile, int fileIndex,
                      int line);
// Message 0x908: flips an existing record; nothing when there is none.
void SwitchBreakPoint(CBreakPointList& list, CBreakPointFile& file, int fileIndex, int line);
// Rebuilds the list from the file; points without code stay in the file only.
// A condition that failed at its last evaluation is still known as failed when
// the file gives the same breakpoint the same condition.
void ReloadBreakPoints(CBreakPointList& list, CBreakPointFile& file, IDebugFile& debugFile);

}  // namespace dpanalysis
