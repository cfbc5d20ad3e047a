/*
 * Builds a small game in a temporary desktop folder, fills its DP folder with shell scripts posing
 * as debug tools, and runs the engine on it as a separate process. Calls go in the order Make,
 * SetTools, Start, WaitForTools, End, and SetTools, Start and End can be repeated for another run.
 * The run number that SetTools raises ties the steps together, since it names both the marker
 * files the tools leave when they are up and the file that collects the engine's standard error.
 * The game is asked to end through a plain file in its folder.
 */
#include "development_game.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "base/file_image.h"
#include "debugtools/debug_plugin_host.h"
#include "debugtools/tool_hub.h"
#include "platform/process_spawn.h"

namespace debugtoolstest {
namespace {

namespace fs = std::filesystem;

// The engine's tools in slot order, with the hello each says.
struct SToolName {
    // Serves as the file name in the DP folder and as the tail of the marker name.
    const char* program;
    std::uint32_t hello;
};
// The position in this array is the slot number saved for the engine, and SetTools pairs its
// argument with it by index, so the order matters.
constexpr SToolName kToolNames[] = {
    {"DPAnalysis", 0x900}, {"DPParts", 0x500}, {"DPLogViewer", 0x600}, {"DPSound", 0x700}};

// The game: frames until "end" appears, counting and, once armed, passing a
// line after kArmedFrames frames. The libraries before the last function used
// are declared, as the engine binds them by place.
constexpr char kProgram[] = R"qasm(.gameversion 100
.global int counter
.global int armed
.global int frames
.callbacks

.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
    .function void Reset()
    .function bool IsDebugMode()
    .function bool WriteResumeComments(string key, string fileName, array<string> comments)
    .function bool ReadResumeComments(string key, string fileName, array<string> comments)
    .function bool GlobalSave(string key, string fileName, string group, ref int count)
    .function bool GlobalLoad(string key, string fileName, string group, ref int count)
    .function bool ExistsResumeFile(string name)
    .function bool DeleteResumeFile(string name)
    .function bool CopyResumeFile(string destination, string source)
    .function void Sleep(int milliseconds)
.end

.library FileOperation
    .function bool ExistsFile(string path)
.end

.function void main()
frame:
    CallHll system, PumpMessages, 0
    Push 2
    CallHll system, Sleep, 0
    PushGlobalPageNumber ; every frame
    Push 0
    VariableInc
    PushGlobalPageNumber
    Push 1
    Ref 1
    JumpIfZero idle
    PushGlobalPageNumber
    Push 2
    VariableInc
    PushGlobalPageNumber
    Push 2
    Ref 1
    Push @ARMED_FRAMES@
    IntLess
    JumpIfNotZero idle
    PushGlobalPageNumber ; armed frames passed
    Push 1
    Push 0
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 2
    Push 0
    Assign 1
    Pop
idle:
    NewString "end"
    CallHll FileOperation, ExistsFile, 0
    JumpIfZero frame
    Push 0
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
)qasm";

// A file that can't be opened reads as an empty string.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The first phrase matches the headers of reports such as AddressSanitizer's, the second the lines
// UndefinedBehaviorSanitizer prints. Both searches are case-sensitive.
bool HasSanitizerReport(const std::string& errors)
{
    return errors.find("Sanitizer") != std::string::npos || errors.find("runtime error") != std::string::npos;
}

CDevelopmentGame::CDevelopmentGame()
{
    const char* binaries = std::getenv("VEYRA_BINARY_DIR");
    // An unset variable leaves the path empty, which Make turns into a failure with its reason.
    binaries_ = binaries != nullptr ? binaries : "";
    gameName_ = "Tools Test " + std::to_string(std::random_device{}() % 1000000);
    source_ = kProgram;
    const std::string armedFrames = "@ARMED_FRAMES@";
    // The placeholder has to be present in the program, because replace throws when find returns
    // npos. The swap stays within one line, so the numbers Line gives also hold for the assembled
    // file.
    source_.replace(source_.find(armedFrames), armedFrames.size(), std::to_string(kArmedFrames));
}

// Returns false so that a caller can record the reason and leave in one statement.
bool CDevelopmentGame::Fail(const std::string& why)
{
    failure_ = why;
    return false;
}

bool CDevelopmentGame::Make()
{
    if (binaries_.empty() || !fs::exists(binaries_ / "bin" / "VeyraRun")) {
        return Fail("the build makes the engine (VEYRA_BINARY_DIR)");
    }
    game_ = desktop_.Folder() / "game";
    markers_ = desktop_.Folder() / "markers";
    fs::create_directories(game_ / "DP");
    fs::create_directories(markers_);
    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    std::ofstream(game_ / "VeyraStart.ini") << "GameName = \"" << gameName_
                                            << "\"\n"
                                               "CodeName = \"code.qcf\"\n"
                                               "BootName = \"VeyraToolsTest\"\n"
                                               "SaveFolder = \"SaveData\"\n";
    std::ofstream(game_ / "game.qasm") << source_;
    std::string output;
    int exitCode = -1;
    // The source must be fully written before this runs. Success takes a started assembler, exit
    // code 0 and the debug information file beside the code.
    if (!platform::RunProgramCaptured({(binaries_ / "bin" / "qcfasm").string(), "-g", "-o",
                                       (game_ / "code.qcf").string(), (game_ / "game.qasm").string()},
                                      output, exitCode) ||
        exitCode != 0 || !fs::exists(game_ / "code.DebugA")) {
        return Fail("qcfasm: " + output);
    }
    return true;
}

bool CDevelopmentGame::SetTools(const std::vector<SFakeTool>& tools)
{
    // A new number comes first, so markers left by earlier runs no longer count.
    ++runs_;
    expectedTools_ = 0;
    const std::string fakeTool = (binaries_ / "tests" / "fake_tool").string();
    std::vector<int> slots;
    // Entries beyond the known slots are ignored.
    for (std::size_t slot = 0; slot < tools.size() && slot < std::size(kToolNames); ++slot) {
        const SFakeTool& tool = tools[slot];
        const SToolName& name = kToolNames[slot];
        const std::string marker = (markers_ / (std::to_string(runs_) + "-" + name.program)).string();
        const fs::path path = game_ / "DP" / name.program;
        // Clears a script left by an earlier call; there may be none, so the error is dropped.
        if (tool.what == EFakeTool::kAbsent) {
            std::error_code ignored;
            fs::remove(path, ignored);
            continue;
        }
        std::ostringstream script;
        script << "#!/bin/sh\n";
        switch (tool.what) {
            // Leaves no marker, so it isn't added to the tools WaitForTools expects.
            case EFakeTool::kEndAtOnce:
                script << "exit 0\n";
                break;
            case EFakeTool::kOutlive:
                // The marker is written under a partial name and then renamed, so it never shows
                // up half written. With exec, sleep replaces the shell and keeps the process id
                // the engine started.
                script << "printf '%s' \"$1\" > '" << marker << ".partial' && mv '" << marker << ".partial' '"
                       << marker << "'\nexec sleep 600\n";
                ++expectedTools_;
                break;
            default:
                // Numbers go into the script in decimal: the hello 0x500 of DPParts becomes 1280.
                script << "exec '" << fakeTool << "' \"$1\" "
                       << (tool.what == EFakeTool::kLinkUntilClose ? "link " : "wait ") << name.hello << " "
                       << dptransport::CloseMessageOf(name.hello) << " " << tool.endDelayMs << " '" << marker
                       << "'\n";
                ++expectedTools_;
                break;
        }
        std::ofstream(path) << script.str();
        // The engine starts the script as a program, so it needs the execute permission.
        fs::permissions(path, fs::perms::owner_all);
        slots.push_back(static_cast<int>(slot));
    }
    // The tools open when the last run ended, as the engine keeps them, in the
    // game's save folder under the user's documents.
    const fs::path saveFolder = desktop_.Folder() / "documents" / "Corvel" / gameName_ / "SaveData";
    fs::create_directories(saveFolder);
    fileimage::CFileImageMaker image;
    image.WriteString(mainwindow::CDebugPluginSetting::kTag);
    image.WriteInt(mainwindow::CDebugPluginSetting::kVersion);
    // The count precedes the slots: with the first tool absent and the second present, the values
    // after the version are 1 and 1.
    image.WriteInt(static_cast<std::int32_t>(slots.size()));
    for (const int slot : slots) {
        image.WriteInt(slot);
    }
    std::ofstream(saveFolder / mainwindow::CDebugPluginSetting::kFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()),
               static_cast<std::streamsize>(image.bytes.size()));
    return true;
}

bool CDevelopmentGame::Start()
{
    std::error_code ignored;
    // A file left by the last End would make the game quit in its first frame.
    fs::remove(game_ / "end", ignored);
    testsupport::XProgram program = desktop_.UserProgram({(binaries_ / "bin" / "VeyraRun").string()}, game_);
    // No display: the engine runs headless, as under the tests.
    program.Set("SDL_VIDEODRIVER", "offscreen");
    program.errors = desktop_.Folder() / ("engine-" + std::to_string(runs_) + ".txt");
    engine_ = desktop_.Launch(program);
    return engine_ != 0;
}

bool CDevelopmentGame::WaitForTools(std::chrono::seconds ceiling)
{
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    for (;;) {
        int up = 0;
        for (const auto& entry : fs::directory_iterator(markers_)) {
            const std::string name = entry.path().filename().string();
            // The dash after the number keeps run 1 from matching markers of run 11.
            up += name.rfind(std::to_string(runs_) + "-", 0) == 0 && entry.path().extension() != ".partial"
                      ? 1
                      : 0;
        }
        // Checked before the deadline, so tools that came up at the last moment still count, and a
        // run expecting none returns at once.
        if (up >= expectedTools_) {
            return true;
        }
        // An engine that has exited ends the wait early.
        if (std::chrono::steady_clock::now() > deadline || !desktop_.Running(engine_)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string CDevelopmentGame::ToolSocket() const
{
    // Directory order is unspecified, so with several tools up the text comes from whichever
    // marker is met first.
    for (const auto& entry : fs::directory_iterator(markers_)) {
        if (entry.path().filename().string().rfind(std::to_string(runs_) + "-", 0) == 0 &&
            entry.path().extension() != ".partial") {
            return ReadText(entry.path());
        }
    }
    return {};
}

bool CDevelopmentGame::End(int& exitCode, std::chrono::seconds ceiling)
{
    // Only the file's existence matters; the game looks for it once per frame.
    std::ofstream(game_ / "end") << "";
    return desktop_.WaitExit(engine_, exitCode, ceiling);
}

std::string CDevelopmentGame::Errors() const
{
    return ReadText(desktop_.Folder() / ("engine-" + std::to_string(runs_) + ".txt"));
}

int CDevelopmentGame::Line(const std::string& tag) const
{
    int line = 1;
    std::istringstream in(source_);
    for (std::string text; std::getline(in, text); ++line) {
        // Searching for the semicolon as well limits matches to the program's comments. The first
        // match wins: "every frame" gives 33 and "armed frames passed" gives 49.
        if (text.find("; " + tag) != std::string::npos) {
            return line;
        }
    }
    return 0;
}

std::string CDevelopmentGame::LineText(int line) const
{
    std::istringstream in(source_);
    std::string text;
    // The loop needs no body, as getline leaves the latest line in text. The source ends with a
    // newline, so a number past the end gives an empty string, as does 0.
    for (int at = 1; at <= line && std::getline(in, text); ++at) {
    }
    return text;
}

}  // namespace debugtoolstest
