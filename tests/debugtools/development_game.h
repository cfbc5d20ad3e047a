// A small game in development mode, run by the built engine without a display
// as a developer runs it, with the debug tools its "DP" folder holds: fake
// tools (fake_tool/fake_tool.c and "sleep"), real processes the engine starts,
// each ending at a chosen moment of the game's end.
//
// The game's program runs frames until the file "end" appears in its folder,
// then ends itself, as a game's "Quit" does: the engine ends with kGameExitCode. Each frame it counts in
// `counter` (the line Line(kEveryFrame)); once `armed` is set it counts kArmedFrames frames and passes the
// line Line(kArmedFramesPassed) once, clearing `armed`.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/x_test_desktop.h"

namespace debugtoolstest {

inline constexpr int kGameExitCode = 0;
inline constexpr int kArmedFrames = 100;
// The tags of the program's lines (in their comments).
inline constexpr char kEveryFrame[] = "every frame";
inline constexpr char kArmedFramesPassed[] = "armed frames passed";

// What a fake tool does once the engine has started it.
enum class EFakeTool {
    kAbsent,          // no such tool in the DP folder
    kEndAtOnce,       // ends before it links
    kLinkUntilClose,  // says hello, answers everything and ends once told to close or the link goes
    kWaitForTheLink,  // connects without a hello and ends when the engine's link goes
    kOutlive,         // runs on after the game has ended
};

struct SFakeTool {
    EFakeTool what = EFakeTool::kEndAtOnce;
    // How long it takes to end once its moment has come.
    int endDelayMs = 0;
};

class CDevelopmentGame {
public:
    CDevelopmentGame();

    // Assembles the program with its debug information into a new game
    // folder; false (with Failure() saying why) when that fails.
    bool Make();
    const std::string& Failure() const { return failure_; }

    // Puts the tools (DPAnalysis, DPParts, DPLogViewer, DPSound, in slot order)
    // into the game's DP folder and has the engine start them as the tools left
    // open by the last run.
    bool SetTools(const std::vector<SFakeTool>& tools);
    // Starts the engine on the game; false when it does not start.
    bool Start();
    // Waits (at most the ceiling, a hang guard) until every tool that links,
    // waits for the link or runs on has come up; false when one did not.
    bool WaitForTools(std::chrono::seconds ceiling = std::chrono::seconds(120));
    // The socket the engine started its tools with; empty until one came up.
    std::string ToolSocket() const;
    // Asks the game to end and waits for it (at most the ceiling, a hang
    // guard); false when it did not end. `exitCode` is the engine's exit code.
    bool End(int& exitCode, std::chrono::seconds ceiling = std::chrono::seconds(120));
    // What the engine wrote on its standard error in its last run.
    std::string Errors() const;

    // The program's line (from 1) whose comment holds the tag; 0 for none.
    int Line(const std::string& tag) const;
    // The text of the program's line (from 1).
    std::string LineText(int line) const;
    const std::filesystem::path& Folder() const { return game_; }
    const std::filesystem::path& Binaries() const { return binaries_; }
    testsupport::XTestDesktop& Desktop() { return desktop_; }
    int Engine() const { return engine_; }

private:
    bool Fail(const std::string& why);

    testsupport::XTestDesktop desktop_;
    std::filesystem::path binaries_;
    std::filesystem::path game_;
    std::filesystem::path markers_;
    std::string gameName_;
    std::string source_;
    std::string failure_;
    int expectedTools_ = 0;
    int engine_ = 0;
    int runs_ = 0;
};

// Whether the text holds a report of a sanitizer.
bool HasSanitizerReport(const std::string& errors);

}  // namespace debugtoolstest
