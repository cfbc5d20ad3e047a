#include "dpclient/debugger_session.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "base/file_image.h"
#include "debugtools/break_point.h"
#include "debugtools/controller.h"
#include "debugtools/tool_messages.h"
#include "platform/codepage.h"

namespace dpclient {
namespace {

namespace msg = dpanalysis::message;

std::vector<std::string> Words(const std::string& line, std::string& rest)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (words.size() < 3 && in >> word) {
        words.push_back(word);
    }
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

}  // namespace

CDebuggerSession::CDebuggerSession(std::ostream& out, std::string gameFolder)
    : m_out(out), m_gameFolder(std::move(gameFolder))
{
}

bool CDebuggerSession::Connect(const std::string& socketPath)
{
    if (!m_client.Connect(socketPath) || !m_client.Request(msg::kHello)) {
        m_out << "cannot reach the engine at " << socketPath << "\n";
        return false;
    }
    return true;
}

bool CDebuggerSession::Request(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                               const std::string& mapping, const std::vector<std::uint8_t>* block)
{
    if (m_ended) {
        return false;
    }
    const bool answered = m_client.Request(message, wParam, lParam, mapping, block);
    if (m_client.FindReply(msg::kClose) != nullptr || !m_client.IsOpen()) {
        m_out << "the engine closed the link\n";
        m_ended = true;
        return false;
    }
    if (!answered && !m_client.GetRefusal().empty()) {
        m_out << "refused: " << m_client.GetRefusal() << "\n";
    }
    return answered;
}

bool CDebuggerSession::LoadProgram()
{
    if (m_programLoaded) {
        return true;
    }
    if (!Request(msg::kProgramData)) {
        return false;
    }
    const platform::DebugFrame* data = m_client.FindReply(msg::kProgramData);
    if (data == nullptr) {
        return false;
    }
    fileimage::CFileImageAnalyser in(data->block);
    std::int32_t files = 0;
    if (!in.ReadInt(files)) {
        return false;
    }
    m_files.clear();
    for (std::int32_t i = 0; i < files; ++i) {
        std::string name;
        std::string text;
        std::int32_t references = 0;
        if (!in.ReadString(name) || !in.ReadString(text) || !in.ReadInt(references)) {
            return false;
        }
        m_files.push_back(name);
        for (std::int32_t r = 0; r < references; ++r) {
            std::int32_t value = 0;
            float number = 0.0f;
            std::string skipped;
            if (!in.ReadInt(value) || !in.ReadInt(value) || !in.ReadString(skipped) ||
                !in.ReadString(skipped)) {
                return false;
            }
            for (int k = 0; k < 7; ++k) {
                if (!in.ReadInt(value)) {
                    return false;
                }
            }
            if (!in.ReadFloat(number) || !in.ReadString(skipped)) {
                return false;
            }
        }
    }
    m_programLoaded = true;
    return true;
}

int CDebuggerSession::FileIndex(const std::string& name)
{
    if (!LoadProgram()) {
        return -1;
    }
    const std::string wanted = Sjis(name);
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i] == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CDebuggerSession::FileName(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_files.size()
               ? Utf8(m_files[static_cast<std::size_t>(index)])
               : "?";
}

void CDebuggerSession::ShowPosition()
{
    // The file names first: a request replaces the replies of the one before.
    LoadProgram();
    if (!Request(msg::kFrames)) {
        return;
    }
    const platform::DebugFrame* frames = m_client.FindReply(msg::kFrames);
    if (frames == nullptr) {
        m_out << "stopped outside the source\n";
        return;
    }
    m_out << "stopped at " << FileName(static_cast<int>(frames->wParam)) << ":" << frames->lParam + 1 << "\n";
}

bool CDebuggerSession::WaitForStop()
{
    for (;;) {
        if (!Request(msg::kRunningState)) {
            return false;
        }
        const platform::DebugFrame* state = m_client.FindReply(msg::kRunningState);
        if (state != nullptr && state->wParam == 0) {
            ShowPosition();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pollMs));
    }
}

bool CDebuggerSession::Command(int command)
{
    return Request(msg::kCommand, static_cast<std::uint32_t>(command)) && WaitForStop();
}

bool CDebuggerSession::ReadPage(int page, std::vector<SVariable>& variables)
{
    if (!Request(msg::kPageView, static_cast<std::uint32_t>(page), -1)) {
        return false;
    }
    const platform::DebugFrame* view = m_client.FindReply(msg::kPageView);
    if (view == nullptr) {
        return false;
    }
    fileimage::CFileImageAnalyser in(view->block);
    std::int32_t kind = -1;
    std::int32_t slots = 0;
    std::string description;
    if (!in.ReadInt(kind) || !in.ReadInt(slots) || kind < 0 || kind == 2 || kind == 5 ||
        (kind != 0 && !in.ReadString(description))) {
        return false;
    }
    for (std::int32_t i = 0; i < slots; ++i) {
        SVariable variable;
        std::int32_t raw = 0;
        char referencing = 0;
        std::int32_t count = 0;
        if ((kind != 3 && (!in.ReadString(variable.type) || !in.ReadString(variable.name))) ||
            !in.ReadInt(raw) || !in.ReadString(variable.text) || !in.ReadChar(referencing) ||
            !in.ReadInt(count) || !in.ReadInt(variable.page) || !in.ReadInt(variable.slot)) {
            return false;
        }
        if (kind == 3) {
            variable.name = "[" + std::to_string(i) + "]";
        }
        variables.push_back(std::move(variable));
    }
    return true;
}

bool CDebuggerSession::FindVariable(const std::string& name, SVariable& found)
{
    // The running function's variables hide the globals of the same name.
    std::vector<SVariable> variables;
    ReadPage(-2, variables);
    if (Request(msg::kPageTable)) {
        if (const platform::DebugFrame* table = m_client.FindReply(msg::kPageTable)) {
            // Kept: reading a page replaces the replies.
            const std::vector<std::uint8_t> bytes = table->block;
            fileimage::CFileImageAnalyser in(bytes);
            std::int32_t pages = 0;
            in.ReadInt(pages);
            for (std::int32_t page = 0; page < pages; ++page) {
                std::int32_t kind = -1;
                std::string description;
                std::int32_t count = 0;
                std::int32_t size = 0;
                if (!in.ReadInt(kind) || !in.ReadString(description) || !in.ReadInt(count) ||
                    !in.ReadInt(size)) {
                    break;
                }
                if (kind == 0) {
                    ReadPage(page, variables);
                    break;
                }
            }
        }
    }
    const std::string wanted = Sjis(name);
    for (const SVariable& variable : variables) {
        if (variable.name == wanted) {
            found = variable;
            return true;
        }
    }
    return false;
}

bool CDebuggerSession::Execute(const std::string& line)
{
    if (!IsOpen()) {
        return false;
    }
    std::string rest;
    const std::vector<std::string> words = Words(line, rest);
    if (words.empty() || words[0][0] == '#') {
        return IsOpen();
    }
    const std::string& verb = words[0];
    if (verb == "break" && words.size() >= 3) {
        const int file = FileIndex(words[1]);
        int number = 0;
        try {
            number = std::stoi(words[2]) - 1;
        } catch (...) {
            number = -1;
        }
        if (file < 0 || number < 0) {
            m_out << "no such place: " << words[1] << " " << words[2] << "\n";
            return IsOpen();
        }
        if (!rest.empty()) {
            if (m_gameFolder.empty()) {
                m_out << "a condition needs the game folder (--game)\n";
                return IsOpen();
            }
            // Conditions travel in the breakpoint file, which the engine reads again on request.
            dpanalysis::CBreakPointFile points(m_gameFolder);
            points.Load();
            points.SetCondition(Sjis(words[1]), number, Sjis(rest), dpanalysis::conditionkind::kWhenTrue);
            if (!points.Save() || !Request(msg::kBreakPoints)) {
                m_out << "cannot write the breakpoint file\n";
                return IsOpen();
            }
        } else {
            bool present = false;
            if (Request(msg::kBreakPoints)) {
                const platform::DebugFrame* list = m_client.FindReply(msg::kBreakPoints);
                const std::vector<std::uint8_t> bytes =
                    list != nullptr ? list->block : std::vector<std::uint8_t>();
                fileimage::CFileImageAnalyser in(bytes);
                std::int32_t count = 0;
                in.ReadInt(count);
                for (std::int32_t i = 0; i < count; ++i) {
                    std::int32_t f = 0;
                    std::int32_t l = 0;
                    char enabled = 0;
                    if (in.ReadInt(f) && in.ReadInt(l) && in.ReadChar(enabled) && f == file && l == number) {
                        present = true;
                    }
                }
            }
            if (!present && !Request(msg::kToggleBreakPoint, static_cast<std::uint32_t>(file), number)) {
                return IsOpen();
            }
        }
        m_out << "breakpoint at " << words[1] << ":" << number + 1 << (rest.empty() ? "" : " if " + rest)
              << "\n";
    } else if (verb == "continue") {
        Command(dpanalysis::command::kContinue);
    } else if (verb == "wait") {
        // Until the machine stops by itself, at a breakpoint.
        WaitForStop();
    } else if (verb == "pause") {
        Command(dpanalysis::command::kPause);
    } else if (verb == "step" && words.size() >= 2 && words[1] == "over") {
        Command(dpanalysis::command::kStepOver);
    } else if (verb == "step" && words.size() >= 2 && words[1] == "out") {
        Command(dpanalysis::command::kStepOut);
    } else if (verb == "step") {
        Command(dpanalysis::command::kStep);
    } else if (verb == "print" && words.size() >= 2) {
        SVariable variable;
        if (FindVariable(words[1], variable)) {
            m_out << Utf8(variable.name) << " = " << Utf8(variable.text) << "\n";
        } else {
            m_out << "no variable " << words[1] << "\n";
        }
    } else if (verb == "set" && words.size() >= 3) {
        SVariable variable;
        if (!FindVariable(words[1], variable)) {
            m_out << "no variable " << words[1] << "\n";
            return IsOpen();
        }
        fileimage::CFileImageMaker block;
        block.WriteInt(0);
        block.WriteInt(variable.page);
        block.WriteInt(variable.slot);
        block.WriteString(Sjis(words[2] + (rest.empty() ? "" : " " + rest)));
        Request(msg::kSetValue, 0, 0, dpanalysis::kReceiveMapping, &block.bytes);
    } else if (verb == "pages") {
        if (Request(msg::kPageTable)) {
            const platform::DebugFrame* table = m_client.FindReply(msg::kPageTable);
            const std::vector<std::uint8_t> bytes =
                table != nullptr ? table->block : std::vector<std::uint8_t>();
            fileimage::CFileImageAnalyser in(bytes);
            std::int32_t pages = 0;
            in.ReadInt(pages);
            for (std::int32_t page = 0; page < pages; ++page) {
                std::int32_t kind = -1;
                std::string description;
                std::int32_t count = 0;
                std::int32_t size = 0;
                if (!in.ReadInt(kind) || !in.ReadString(description) || !in.ReadInt(count) ||
                    !in.ReadInt(size)) {
                    break;
                }
                if (kind != -1) {
                    m_out << page << " " << Utf8(description) << " ref " << count << " bytes " << size
                          << "\n";
                }
            }
        }
    } else if (verb == "close") {
        m_client.Request(msg::kClose);
        m_client.Close();
        m_ended = true;
    } else {
        m_out << "commands: break FILE LINE [CONDITION], wait, continue, pause, step, step over, step out, "
                 "print NAME, "
                 "set NAME VALUE, pages, close\n";
    }
    return IsOpen();
}

}  // namespace dpclient
