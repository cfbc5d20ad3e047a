/*
 * Runs a text debugger: Execute splits a typed line into words and turns it into calls on m_link,
 * which speaks to the engine. Commands that let the game run go through Run and usually
 * WaitForStop, ending in ShowPosition, which stores the stop in m_position and selects frame 0.
 * The commands stack, frame, locals, print, set and page frame work from that stored stop, so
 * their frame numbers belong to it. Names and texts are converted between UTF-8 and Shift_JIS at
 * the edge, and lines are counted from 0 inside and from 1 on screen.
 */
#include "dpclient/debugger_session.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "debugtools/break_point.h"
#include "debugtools/controller.h"
#include "platform/codepage.h"

namespace dpclient {
namespace {

using dpdebugger::SPageImage;
using dpdebugger::SVariable;

// Takes at most count words and leaves the remainder in rest with its spacing intact, so a
// condition may contain blanks. "break a.x 12 n > 3" with count 3 gives break, a.x and 12, and
// rest "n > 3".
std::vector<std::string> Words(const std::string& line, std::string& rest, std::size_t count)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (words.size() < count && in >> word) {
        words.push_back(word);
    }
    // When the words have used up the line, getline fails at once and leaves rest as it was passed
    // in, so callers hand in an empty string.
    std::getline(in, rest);
    const std::size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? std::string() : rest.substr(first);
    return words;
}

// The engine's texts are Shift_JIS; the terminal reads and writes UTF-8.
std::string Utf8(const std::string& sjis)
{
    std::string utf8;
    platform::SjisToUtf8(sjis, utf8);
    return utf8;
}

std::string Sjis(const std::string& utf8)
{
    std::string sjis;
    platform::Utf8ToSjis(utf8, sjis);
    return sjis;
}

// The whole text must be a decimal number: "12x" is refused because stoi stops after two
// characters. In that case value has already been changed to 12, so callers must not use it after
// false. Text without a number, or one too large for an int, throws and leaves value alone.
bool Number(const std::string& text, int& value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

// The verbs are matched by hand in Execute. A new command needs a branch there, a line here and a
// word in the short list that Execute prints for an unknown verb.
const char* CDebuggerSession::Usage()
{
    return "Debugger:\n"
           "  break FILE LINE [CONDITION]  stop at a source line (when the condition holds)\n"
           "  watch FILE LINE EXPRESSION   stop at a source line when the expression's value changed\n"
           "  delete FILE LINE             remove a breakpoint\n"
           "  disable FILE LINE | enable FILE LINE  switch a breakpoint off or on\n"
           "  breakpoints                  list them: \u25cb on, \u00d7 off, \u25ce with a condition,\n"
           "                               \u25b3 a condition that does not parse or cannot be\n"
           "                               evaluated\n"
           "  files                        the program's source files (FILE may be the last part)\n"
           "  continue                     let the game run until it stops again; a line \"pause\"\n"
           "                               typed meanwhile stops it where it is\n"
           "  wait                         wait until the game stops at a breakpoint\n"
           "  pause                        stop the game where it is\n"
           "  step | step over | step out  run to the next line; over calls; out of the function\n"
           "  stepi                        run one instruction (after a breakpoint or step)\n"
           "  where                        the current line with its source text\n"
           "  stack                        the call stack, the current function first (#0)\n"
           "  frame N                      choose the function #N of the stack for locals and print\n"
           "  locals                       the variables of the chosen function\n"
           "  print NAME[.MEMBER|[INDEX]]  a variable of the function or a global; a structure's\n"
           "                               or array's members below it\n"
           "  set NAME[...] VALUE          change a variable and show the value it then has\n"
           "  page N [SLOT] | page frame N a page's contents (with SLOT: the page that slot names)\n"
           "  pages                        list the machine's pages\n"
           "  refcheck                     check every page's reference count\n"
           "  refs N                       the variables that refer to page N\n"
           "  close                        end the link and let the game run on\n";
}

CDebuggerSession::CDebuggerSession(std::ostream& out, std::string gameFolder)
    : m_out(out), m_link(std::move(gameFolder))
{
}

bool CDebuggerSession::Connect(const std::string& socketPath)
{
    if (!m_link.Connect(socketPath)) {
        m_out << "cannot reach the engine at " << socketPath << "\n";
        return false;
    }
    return true;
}

// Never returns an empty string, so a position stays readable when the file number has no name.
std::string CDebuggerSession::FileName(int file) const
{
    const std::string name = m_link.GetFileName(file);
    return name.empty() ? "?" : Utf8(name);
}

// Every stop that is shown passes through here. Frame numbers only mean something within one
// stack, so the chosen frame returns to 0 together with the new position, even when the stop has
// no source line.
void CDebuggerSession::ShowPosition(const dpdebugger::SPosition& position)
{
    m_position = position;
    m_frame = 0;
    if (!position.known) {
        m_out << "stopped outside the source\n";
        return;
    }
    m_out << "stopped at " << FileName(position.file) << ":" << position.line + 1 << "\n";
    const std::string text = m_link.GetSourceLine(position.file, position.line);
    if (!text.empty()) {
        m_out << "  " << position.line + 1 << "  " << Utf8(text) << "\n";
    }
}

// Polls the engine until it reports that it has stopped, then shows where. False means that the
// link failed while waiting; there is no time limit.
bool CDebuggerSession::WaitForStop()
{
    // The file names first: the position names its file by number.
    m_link.LoadProgram();
    for (;;) {
        bool running = true;
        if (!m_link.QueryRunning(running)) {
            return false;
        }
        if (!running) {
            dpdebugger::SPosition position;
            if (!m_link.GetPosition(position)) {
                return false;
            }
            ShowPosition(position);
            return true;
        }
        // The interrupt callback gets the poll time and takes the place of the sleep below;
        // without one the loop sleeps by itself. Without either pause the loop would query the
        // engine without rest.
        const bool pause = m_interrupt ? m_interrupt(m_pollMs) : false;
        if (!m_interrupt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pollMs));
        }
        if (pause) {
            dpdebugger::SPosition ignored;
            // The reply's position is not used. The loop goes round again, and the stop is found
            // and shown by the same path as one at a breakpoint.
            if (!m_link.SendCommand(dpanalysis::command::kPause, ignored, running)) {
                return false;
            }
        }
    }
}

// Sends a command that may let the game run. With wait the stop is looked for by polling, so the
// position in the reply is ignored. Without wait the reply itself must already say that the game
// stands still; if it is still running nothing is shown.
void CDebuggerSession::Run(int command, bool wait)
{
    dpdebugger::SPosition position;
    bool running = true;
    if (!m_link.SendCommand(command, position, running)) {
        return;
    }
    if (wait) {
        WaitForStop();
    } else if (!running) {
        // The names are loaded first because ShowPosition prints the file by its number.
        m_link.LoadProgram();
        ShowPosition(position);
    }
}

bool CDebuggerSession::FindVariable(const std::string& name, SVariable& found)
{
    // The chosen function's variables hide the globals of the same name.
    std::vector<SVariable> variables;
    // -1 is passed for frame 0; an older frame is named by the page of its function.
    int page = -1;
    const auto& frames = m_position.frames;
    if (m_frame > 0 && static_cast<std::size_t>(m_frame) < frames.size()) {
        // The frames are stored oldest first while the user counts from the newest. With three
        // frames, #1 is frames[3 - 1 - 1], the middle one.
        page = frames[frames.size() - 1 - static_cast<std::size_t>(m_frame)].functionPage;
    }
    // The result is not tested: when the function has no variables to offer, the globals are still
    // searched.
    m_link.GetFrameVariables(page, variables);
    std::vector<dpdebugger::SPageInfo> pages;
    std::int32_t total = 0;
    if (m_link.GetPageTable(pages, total)) {
        for (const auto& info : pages) {
            SPageImage global;
            if (info.kind == dpdebugger::pagekind::kGlobal && m_link.GetPage(info.page, -1, global)) {
                // The globals go behind the function's variables and the search below takes the
                // first match, which is what makes a local hide a global.
                variables.insert(variables.end(), global.slots.begin(), global.slots.end());
                break;
            }
        }
    }
    // Variable names are in Shift_JIS, so the typed name is converted once before comparing bytes.
    const std::string wanted = Sjis(name);
    for (const SVariable& variable : variables) {
        if (variable.name == wanted) {
            found = variable;
            return true;
        }
    }
    return false;
}

// Follows a path one step at a time, opening the variable found so far and choosing one of its
// slots. For "a.b[2]" it finds a, then the slot named b, then slot 2 of b. A false return may
// leave found at an intermediate step, so it is of use only after true.
bool CDebuggerSession::ResolvePath(const std::string& path, SVariable& found)
{
    // Without a dot or bracket end is npos: substr then takes the whole name and the loop below
    // does not run.
    const std::size_t end = path.find_first_of(".[");
    if (!FindVariable(path.substr(0, end), found)) {
        return false;
    }
    std::size_t at = end;
    while (at != std::string::npos && at < path.size()) {
        SPageImage image;
        if (!m_link.OpenVariable(found, image)) {
            return false;
        }
        std::string member;
        int index = -1;
        if (path[at] == '.') {
            // The member name reaches to the next dot or bracket. In "a.b[2]" the dot is at 1 and
            // the bracket at 3, so the name is one character long.
            const std::size_t next = path.find_first_of(".[", at + 1);
            member = Sjis(path.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            at = next;
        } else {
            const std::size_t close = path.find(']', at);
            if (close == std::string::npos || !Number(path.substr(at + 1, close - at - 1), index)) {
                return false;
            }
            // Continues behind the bracket. At the end of the path this equals its size, which
            // ends the loop.
            at = close + 1;
        }
        bool matched = false;
        for (std::size_t i = 0; i < image.slots.size() && !matched; ++i) {
            // index stays -1 for a dotted member, and that selects the comparison by name;
            // otherwise the slot's position decides.
            if ((index >= 0 && i == static_cast<std::size_t>(index)) ||
                (index < 0 && image.slots[i].name == member)) {
                found = image.slots[i];
                matched = true;
            }
        }
        if (!matched) {
            return false;
        }
    }
    return true;
}

// Slots are printed as name and value, with the type when there is one, and then the entries,
// which carry finished text. Callers may fill in just the slots, as the locals command does.
void CDebuggerSession::PrintMembers(const SPageImage& image, const std::string& indent)
{
    for (const SVariable& slot : image.slots) {
        m_out << indent << Utf8(slot.name) << " = " << Utf8(slot.text);
        if (!slot.typeName.empty()) {
            m_out << " (" << Utf8(slot.typeName) << ")";
        }
        m_out << "\n";
    }
    for (const auto& entry : image.entries) {
        m_out << indent << Utf8(entry.text) << "\n";
    }
}

void CDebuggerSession::PrintPage(const SPageImage& image)
{
    m_out << "page " << image.page << " ";
    // A string page is shown by its text alone and has no member list.
    if (image.kind == dpdebugger::pagekind::kString) {
        m_out << "string \"" << Utf8(image.text) << "\"\n";
        return;
    }
    m_out << (image.kind == dpdebugger::pagekind::kGlobal ? std::string("global") : Utf8(image.description))
          << "\n";
    PrintMembers(image, "  ");
}

// Turns a typed file and line into the link's numbers and prints the complaint itself, so callers
// just return. The line must be 1 or more and comes back one lower: "12" gives 11. Neither output
// is meant to be used after false.
bool CDebuggerSession::Place(const std::string& fileName, const std::string& lineText, int& file, int& line)
{
    file = m_link.FindFile(Sjis(fileName));
    int number = 0;
    if (file < 0 || !Number(lineText, number) || number < 1) {
        m_out << "no such place: " << fileName << " " << lineText << "\n";
        return false;
    }
    line = number - 1;
    return true;
}

// Carries out one typed line. The result says whether the link is still open, not whether the
// command worked: a mistake prints a message and still returns true while the link lasts. A verb
// with too few words matches no branch and ends at the command list, as an unknown verb does.
bool CDebuggerSession::Execute(const std::string& line)
{
    // What the engine said meanwhile: its close, or the link taken or free again.
    if (!m_link.Poll()) {
        return false;
    }
    // Kept for the end of the function, where it shows whether the link came back while this
    // command ran.
    const bool takenBefore = m_link.IsTaken();
    std::string rest;
    // Three words cover verb, file and line; what follows is a condition, an expression or the
    // rest of a value.
    const std::vector<std::string> words = Words(line, rest, 3);
    // Empty lines and lines starting with # do nothing, so a list of commands may hold remarks.
    if (words.empty() || words[0][0] == '#') {
        return IsOpen();
    }
    const std::string& verb = words[0];
    int file = -1;
    int number = -1;
    if ((verb == "break" || verb == "watch") && words.size() >= 3) {
        if (!Place(words[1], words[2], file, number)) {
            return IsOpen();
        }
        // Without this test a watch without expression would go on to set a plain breakpoint, as
        // break does when rest is empty.
        if (verb == "watch" && rest.empty()) {
            m_out << "watch needs an expression\n";
            return IsOpen();
        }
        if (!rest.empty()) {
            // Just conditions and watches need the game folder; a plain breakpoint is placed
            // without it.
            if (m_link.GetGameFolder().empty()) {
                m_out << "a condition needs the game folder (--game)\n";
                return IsOpen();
            }
            const int kind = verb == "watch" ? dpanalysis::conditionkind::kWhenChanged
                                             : dpanalysis::conditionkind::kWhenTrue;
            // The kind decides how the same text is used: for break the condition must hold, for
            // watch its value must have changed.
            if (!m_link.SetBreakPointCondition(file, number, Sjis(rest), kind)) {
                m_out << "cannot place the breakpoint at " << words[1] << ":" << number + 1 << "\n";
                return IsOpen();
            }
        } else if (!m_link.AddBreakPoint(file, number)) {
            m_out << "no code at or before " << words[1] << ":" << number + 1 << "\n";
            return IsOpen();
        }
        m_out << "breakpoint at " << words[1] << ":" << number + 1
              << (rest.empty() ? "" : (verb == "watch" ? " when " + rest + " changes" : " if " + rest))
              << "\n";
    } else if ((verb == "delete" || verb == "disable" || verb == "enable") && words.size() >= 3) {
        if (!Place(words[1], words[2], file, number)) {
            return IsOpen();
        }
        const bool done = verb == "delete" ? m_link.RemoveBreakPoint(file, number)
                                           : m_link.SetBreakPointEnabled(file, number, verb == "enable");
        if (!done) {
            m_out << "no breakpoint at " << words[1] << ":" << number + 1 << "\n";
        } else {
            m_out << "breakpoint at " << words[1] << ":" << number + 1
                  << (verb == "delete"   ? " removed"
                      : verb == "enable" ? " on"
                                         : " off")
                  << "\n";
        }
    } else if (verb == "breakpoints") {
        std::vector<dpdebugger::SBreakPoint> points;
        if (m_link.GetBreakPoints(points)) {
            if (points.empty()) {
                m_out << "no breakpoints\n";
            }
            for (const auto& point : points) {
                m_out << Utf8(point.displayText);
                // The state is reported separately below, so a condition that failed is still
                // printed with its text before the remark.
                if (!point.condition.empty() && point.conditionKind == dpanalysis::conditionkind::kWhenTrue) {
                    m_out << " if " << Utf8(point.condition);
                } else if (!point.condition.empty() &&
                           point.conditionKind == dpanalysis::conditionkind::kWhenChanged) {
                    m_out << " when " << Utf8(point.condition) << " changes";
                }
                if (point.conditionState == dpanalysis::conditionstate::kDoesNotParse) {
                    m_out << " (does not parse)";
                } else if (point.conditionState == dpanalysis::conditionstate::kCannotEvaluate) {
                    m_out << " (cannot be evaluated)";
                }
                m_out << "\n";
            }
        }
    } else if (verb == "files") {
        if (m_link.LoadProgram()) {
            const auto& files = m_link.GetFiles();
            for (std::size_t i = 0; i < files.size(); ++i) {
                m_out << i << " " << Utf8(files[i].name) << "\n";
            }
        }
    } else if (verb == "continue") {
        Run(dpanalysis::command::kContinue, true);
    } else if (verb == "wait") {
        // Until the machine stops by itself, at a breakpoint.
        WaitForStop();
    } else if (verb == "pause") {
        // A pause also waits for the stop, so it ends with the position shown like the step
        // commands.
        Run(dpanalysis::command::kPause, true);
    } else if (verb == "step" && words.size() >= 2 && words[1] == "over") {
        // The two-word forms are tested before plain step, which accepts whatever else follows the
        // verb.
        Run(dpanalysis::command::kStepOver, true);
    } else if (verb == "step" && words.size() >= 2 && words[1] == "out") {
        Run(dpanalysis::command::kStepOut, true);
    } else if (verb == "step") {
        Run(dpanalysis::command::kStep, true);
    } else if (verb == "stepi") {
        // One instruction need not be polled for: the position comes with the reply.
        Run(dpanalysis::command::kInstructionStep, false);
    } else if (verb == "where") {
        dpdebugger::SPosition position;
        bool running = true;
        if (m_link.LoadProgram() && m_link.QueryRunning(running) && m_link.GetPosition(position)) {
            if (running) {
                m_out << "running\n";
            } else {
                // Showing the position also renews the stored stack and sets the chosen frame back
                // to 0.
                ShowPosition(position);
            }
        }
    } else if (verb == "stack") {
        const auto& frames = m_position.frames;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const std::size_t at = frames.size() - 1 - k;
            int frameFile = m_position.file;
            int frameLine = m_position.line;
            if (k > 0) {
                frameFile = frames[at + 1].returnFile;
                // The newest frame stands at the current position. An older one stands where the
                // frame it called will return to, and that is kept in the next newer frame: with
                // three frames, #1 is frames[1] and its place comes from frames[2].
                frameLine = frames[at + 1].returnLine;
            }
            const std::string& name =
                frames[at].displayName.empty() ? frames[at].functionName : frames[at].displayName;
            m_out << (static_cast<int>(k) == m_frame ? "*" : " ") << "#" << k << " " << Utf8(name) << " at ";
            if (frameFile >= 0) {
                m_out << FileName(frameFile) << ":" << frameLine + 1 << "\n";
            } else {
                m_out << "?\n";
            }
        }
        if (frames.empty()) {
            m_out << "no frames\n";
        }
    } else if (verb == "frame" && words.size() >= 2) {
        int index = -1;
        if (!Number(words[1], index) || index < 0 ||
            static_cast<std::size_t>(index) >= m_position.frames.size()) {
            m_out << "no frame " << words[1] << "\n";
        } else {
            // Changed only after the number has passed the checks, so a bad one keeps the earlier
            // choice. It holds until ShowPosition sets it back to 0.
            m_frame = index;
            const auto& frame =
                m_position.frames[m_position.frames.size() - 1 - static_cast<std::size_t>(index)];
            m_out << "#" << index << " " << Utf8(frame.displayName) << "\n";
        }
    } else if (verb == "locals") {
        const auto& frames = m_position.frames;
        // -1 remains when no stop has been stored or its stack is empty.
        int page = -1;
        if (static_cast<std::size_t>(m_frame) < frames.size()) {
            page = frames[frames.size() - 1 - static_cast<std::size_t>(m_frame)].functionPage;
        }
        std::vector<SVariable> variables;
        if (m_link.GetFrameVariables(page, variables)) {
            SPageImage image;
            image.slots = variables;
            PrintMembers(image, "");
        } else {
            m_out << "no variables\n";
        }
    } else if (verb == "print" && words.size() >= 2) {
        SVariable variable;
        if (ResolvePath(words[1], variable)) {
            m_out << words[1] << " = " << Utf8(variable.text) << "\n";
            SPageImage image;
            // Opening may fail for a variable that has nothing below it; then the value line above
            // is all that is shown.
            if (variable.typeCode != 12 && m_link.OpenVariable(variable, image)) {
                PrintMembers(image, "  ");
            }
        } else {
            m_out << "no variable " << words[1] << "\n";
        }
    } else if (verb == "set" && words.size() >= 3) {
        SVariable variable;
        if (!ResolvePath(words[1], variable)) {
            m_out << "no variable " << words[1] << "\n";
            return IsOpen();
        }
        std::string result;
        // The words were cut at three, so a value with blanks is joined again: "set s big red dog"
        // sends "big red dog". The text printed afterwards is the link's result, not the typed
        // one.
        if (m_link.SetValue(variable.page, variable.slot, Sjis(words[2] + (rest.empty() ? "" : " " + rest)),
                            result)) {
            m_out << words[1] << " = " << Utf8(result) << "\n";
        }
    } else if (verb == "page" && words.size() >= 2) {
        int page = -1;
        int slot = -1;
        SPageImage image;
        const bool frame = words[1] == "frame";
        // This branch needs a valid frame number. When the number is missing, bad or too large,
        // the next condition catches it through frame and marks the request as failed.
        if (frame && words.size() >= 3 && Number(words[2], slot) && slot >= 0 &&
            static_cast<std::size_t>(slot) < m_position.frames.size()) {
            // Counted as the stack shows them; the engine counts from the oldest.
            page = dpdebugger::kFramePage;
            // With three frames, "page frame 0" asks for slot 2, the newest.
            slot = static_cast<int>(m_position.frames.size()) - 1 - slot;
        } else if (frame || !Number(words[1], page) || (words.size() >= 3 && !Number(words[2], slot))) {
            // Marks input that could not be read. -1 would not do, since Number may already have
            // stored something else in page, and the mark overwrites it.
            page = -1000;
        }
        // slot stays -1 when none was typed, which asks for the page itself and not for one that a
        // slot names.
        if (page != -1000 && m_link.GetPage(page, slot, image)) {
            PrintPage(image);
        } else {
            m_out << "no page " << words[1] << (words.size() >= 3 ? " " + words[2] : "") << "\n";
        }
    } else if (verb == "pages") {
        std::vector<dpdebugger::SPageInfo> pages;
        std::int32_t total = 0;
        if (m_link.GetPageTable(pages, total)) {
            for (const auto& info : pages) {
                // Entries without a kind are left out of the list; the total is the link's own
                // figure and not a sum of the lines shown.
                if (info.kind != dpdebugger::pagekind::kNone) {
                    m_out << info.page << " " << Utf8(info.description) << " ref " << info.referenceCount
                          << " bytes " << info.size << "\n";
                }
            }
            m_out << "total bytes " << total << "\n";
        }
    } else if (verb == "refcheck") {
        bool agree = false;
        std::vector<dpdebugger::SReferenceMismatch> mismatches;
        if (m_link.CheckReferences(agree, mismatches)) {
            // The verdict and the list come separately from the link, and the list is printed
            // below in either case.
            m_out << (agree ? "every reference count agrees\n" : "reference counts differ:\n");
            for (const auto& mismatch : mismatches) {
                m_out << "  page " << mismatch.page << " " << Utf8(mismatch.description) << ": counted "
                      << mismatch.counted << ", the machine holds " << mismatch.machineCount << "\n";
            }
        }
    } else if (verb == "refs" && words.size() >= 2) {
        int page = -1;
        std::vector<dpdebugger::SReference> references;
        // A number that cannot be read and a failed search give the same message; a page that
        // nothing refers to is a success with an empty list.
        if (Number(words[1], page) && m_link.FindReferences(page, references)) {
            if (references.empty()) {
                m_out << "nothing refers to page " << page << "\n";
            }
            for (const auto& reference : references) {
                m_out << "page " << reference.page << " " << Utf8(reference.description);
                if (!reference.name.empty()) {
                    m_out << " " << Utf8(reference.name);
                }
                m_out << " (slot " << reference.slot << ")\n";
            }
        } else {
            m_out << "no page " << words[1] << "\n";
        }
    } else if (verb == "close") {
        m_link.Close();
    } else {
        m_out
            << "commands: break, watch, delete, disable, enable, breakpoints, files, continue, wait, pause, "
               "step, step over, step out, stepi, where, stack, frame, locals, print, set, page, pages, "
               "refcheck, refs, close (dpclient --help)\n";
    }
    // The end of the link goes unmentioned after close, since the user asked for it. It is tested
    // before the taken state because an ended link has nothing to take back. While another
    // debugger holds the link the reminder follows each command, whereas its return is told once,
    // as the next call starts with takenBefore false.
    if (m_link.HasEnded() && verb != "close") {
        m_out << "the engine closed the link\n";
    } else if (m_link.IsTaken()) {
        m_out << "another debugger took the link to the game: dpclient takes it back once it is free\n";
    } else if (takenBefore) {
        m_out << "the link to the game is dpclient's again\n";
    }
    return IsOpen();
}

}  // namespace dpclient
