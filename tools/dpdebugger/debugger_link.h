// The script debugger's tool side: every question a debugger tool may ask the
// engine, and every change it may make, with the answers read into plain
// records. The terminal debugger (dpclient) and the DPAnalysis window both speak
// through it. Texts stay as the engine sends them (Shift_JIS); a front end
// converts what it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debugtools/tool_client.h"

namespace dpdebugger {

struct SSourceFile {
    std::string name;
    // The source text as the debug information keeps it; empty when it keeps none.
    std::string text;
};

// A name with its text and value, as the program data lists functions and structures.
struct SNamedEntry {
    std::string name;
    std::string text;
    std::int32_t value = 0;
};

struct SStructure {
    SNamedEntry entry;
    std::vector<SNamedEntry> methods;
};

struct SFrame {
    std::int32_t functionPage = -1;
    std::string functionName;
    std::string displayName;
    // -1 for a plain function; the structure page of a method.
    std::int32_t thisPage = -1;
    // Where the frame goes on when its callee returns; -1 when outside the source.
    std::int32_t returnFile = -1;
    std::int32_t returnLine = -1;
};

// Where the machine is: file and line from 0, and the call frames oldest first.
struct SPosition {
    // False when the machine stands outside the source (no position was sent).
    bool known = false;
    std::int32_t file = -1;
    std::int32_t line = -1;
    std::vector<SFrame> frames;
};

// One slot of a page or one variable of a frame.
struct SVariable {
    std::int32_t typeCode = -1;
    std::string typeName;
    std::string name;
    std::int32_t raw = 0;
    std::string text;
    // The slot holds a page number (a string, structure, array, reference or delegate).
    bool referencing = false;
    std::int32_t referenceCount = 0;
    // Where the variable lives: what a new value is written to.
    std::int32_t page = -1;
    std::int32_t slot = -1;
};

struct SDelegateEntry {
    std::string text;
    std::int32_t page = -1;
    std::int32_t referenceCount = 0;
};

namespace pagekind {
inline constexpr int kNone = -1;
inline constexpr int kGlobal = 0;
inline constexpr int kFunction = 1;
inline constexpr int kString = 2;
inline constexpr int kArray = 3;
inline constexpr int kStruct = 4;
inline constexpr int kDelegate = 5;
}  // namespace pagekind

// A page as the page view shows it.
struct SPageImage {
    std::int32_t page = -1;
    std::int32_t kind = pagekind::kNone;
    std::string description;
    std::vector<SVariable> slots;
    // A string page's text.
    std::string text;
    std::vector<SDelegateEntry> entries;
    std::int32_t totalSize = 0;
};

struct SPageInfo {
    std::int32_t page = -1;
    std::int32_t kind = pagekind::kNone;
    std::string description;
    std::int32_t referenceCount = 0;
    std::int32_t size = 0;
};

struct SReferenceMismatch {
    std::int32_t page = -1;
    std::int32_t machineCount = 0;
    std::int32_t counted = 0;
    std::string description;
};

struct SReference {
    std::int32_t kind = pagekind::kNone;
    std::int32_t page = -1;
    std::int32_t slot = -1;
    std::string description;
    std::string name;
};

struct SBreakPoint {
    std::int32_t file = -1;
    std::int32_t line = -1;
    bool enabled = false;
    std::string fileName;
    // As the engine holds it; empty and kind 0 without one.
    std::string condition;
    int conditionKind = 0;
    // What the engine makes of the condition (dpanalysis::conditionstate).
    int conditionState = 0;
    // "○", "×", "◎", or "△" for a condition that does not parse or cannot be
    // evaluated, with the place.
    std::string displayText;
};

// The page number (0x90F) that names a frame's function page: the slot is the frame's index.
inline constexpr int kFramePage = -3;
inline constexpr int kCurrentFunctionPage = -2;

class CDebuggerLink {
public:
    // Sends one request and waits until the engine has handled it: the frames it
    // sent meanwhile go to `replies`; false when it refused it (`refusal` says
    // why) or the link ended.
    using Transport = std::function<bool(const platform::DebugFrame& request,
                                         std::vector<platform::DebugFrame>& replies, std::string& refusal)>;

    // `gameFolder` (engine path, may be empty) holds the breakpoint file
    // "DP\BreakPointFile.txt", through which conditions are set; without it none
    // can be set, but those the engine holds are still listed.
    explicit CDebuggerLink(std::string gameFolder = {});

    // Connects and says hello.
    bool Connect(const std::string& socketPath);
    // Speaks through a link of the caller's that has already said hello (a window's).
    void Attach(Transport transport);
    void Close();
    bool IsOpen() const { return (m_transport || m_client.IsOpen()) && !m_ended; }
    // True once the engine has told the tool to close or the link broke.
    bool HasEnded() const { return m_ended; }
    // The engine refused the last message: its reason.
    const std::string& GetRefusal() const { return m_refusal; }
    // Another debugger took the engine's link from this one: the engine refuses
    // its requests until the link is free again, and then this link (connected
    // by Connect) says hello and holds it once more. An attached link's owner
    // hears of it from its own link.
    bool IsTaken() const { return m_taken; }
    const std::string& GetGameFolder() const { return m_gameFolder; }

    // Takes what the engine sent outside a request (its close message); false once ended.
    bool Poll();
    // Waits up to `timeoutMs` for the engine to send something, then polls.
    bool WaitAndPoll(int timeoutMs);
    // The link ended outside a request (an attached link saw the engine's close).
    void SetEnded() { m_ended = true; }

    // The program's files with their texts, structures and functions; asked once.
    bool LoadProgram();
    const std::vector<SSourceFile>& GetFiles() const { return m_files; }
    const std::vector<SStructure>& GetStructures() const { return m_structures; }
    const std::vector<SNamedEntry>& GetFunctions() const { return m_functions; }
    // The index of the file of that (Shift_JIS) name, also matched on its last
    // path part; -1 when none.
    int FindFile(const std::string& name);
    std::string GetFileName(int file) const;
    // The text of the line (from 0) of the file, without its line end; empty when unknown.
    std::string GetSourceLine(int file, int line) const;

    // Whether the machine runs; false when the request failed (see IsOpen).
    bool QueryRunning(bool& running);
    // Sends a command (0x905, the command numbers of dpanalysis::command) and
    // reads the position and running state that follow it.
    bool SendCommand(int command, SPosition& position, bool& running);
    bool GetPosition(SPosition& position);

    // The frame variables of a function page (-1 the current one), with "this" first for a method.
    bool GetFrameVariables(int page, std::vector<SVariable>& variables);
    // A global page's one slot, or every slot of an array or structure.
    bool GetPageVariables(int page, int slot, std::vector<SVariable>& variables);
    // The page view: page -3 with the frame's index, -2 the current function page;
    // with a slot, the page that slot holds.
    bool GetPage(int page, int slot, SPageImage& image);
    // The members of a variable: the page its value names.
    bool OpenVariable(const SVariable& variable, SPageImage& image);
    bool GetPageTable(std::vector<SPageInfo>& pages, std::int32_t& totalSize);
    bool CheckReferences(bool& agree, std::vector<SReferenceMismatch>& mismatches);
    bool FindReferences(int page, std::vector<SReference>& references);
    // The value line of a variable reference of the program data.
    bool GetValueLine(int file, int reference, std::string& line);

    // Writes the text into the slot and reads the slot back: `result` is the value
    // it now shows, the old one when the engine did not take the text.
    bool SetValue(int page, int slot, const std::string& text, std::string& result);

    // The breakpoints the engine holds, with their conditions as it holds them
    // (from an engine that does not send them, from the breakpoint file).
    bool GetBreakPoints(std::vector<SBreakPoint>& points);
    // Places a breakpoint at a line (on the nearest earlier line with code); true
    // when the engine then holds one at that line.
    bool AddBreakPoint(int file, int line);
    bool RemoveBreakPoint(int file, int line);
    bool SetBreakPointEnabled(int file, int line, bool enabled);
    // Sets the condition (kind 0 none, 1 stop when true, 2 stop when changed); a
    // missing breakpoint is added with it, never without it for a moment. Needs
    // the game folder. `result`, when given, is the breakpoint as the engine
    // then holds it.
    bool SetBreakPointCondition(int file, int line, const std::string& condition, int kind,
                                SBreakPoint* result = nullptr);
    // Asks the authoring environment to open the file at the line.
    bool OpenSource(int file, int line);

private:
    bool Request(std::uint32_t message, std::uint32_t wParam = 0, std::int32_t lParam = 0,
                 const std::string& mapping = {}, const std::vector<std::uint8_t>* block = nullptr);
    bool ReadPosition(SPosition& position) const;
    const platform::DebugFrame* FindReply(std::uint32_t message) const;
    bool FindBreakPoint(int file, int line, SBreakPoint* found);
    // The engine's notices among the frames it sent: the link taken, or free to take back.
    void TakeNotices(const std::vector<platform::DebugFrame>& frames);

    std::string m_gameFolder;
    dptransport::CToolClient m_client;
    Transport m_transport;
    std::vector<platform::DebugFrame> m_replies;
    std::string m_refusal;
    std::vector<SSourceFile> m_files;
    std::vector<SStructure> m_structures;
    std::vector<SNamedEntry> m_functions;
    bool m_programLoaded = false;
    bool m_ended = false;
    bool m_taken = false;
};

// Reads the payloads; false when one is cut short (exposed for the fuzz target).
bool ReadFrames(const std::vector<std::uint8_t>& block, std::vector<SFrame>& frames);
bool ReadVariables(const std::vector<std::uint8_t>& block, std::vector<SVariable>& variables);
bool ReadPageImage(const std::vector<std::uint8_t>& block, SPageImage& image);
// The breakpoints' payload: the records, then their conditions; `withConditions`
// is false for an engine that sends the records alone.
bool ReadBreakPoints(const std::vector<std::uint8_t>& block, std::vector<SBreakPoint>& points,
                     bool& withConditions);
bool ReadProgramData(const std::vector<std::uint8_t>& block, std::vector<SSourceFile>& files,
                     std::vector<SStructure>& structures, std::vector<SNamedEntry>& functions);

}  // namespace dpdebugger
