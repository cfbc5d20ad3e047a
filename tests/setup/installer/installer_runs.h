// The Installer and its uninstaller run inside the test, answered by a dialog
// script, with the messages they showed.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "setup/installer/installer_app.h"
#include "setup/installer/uninstaller.h"
#include "setup/setup_sandbox.h"

namespace setuptest {

struct Outcome {
    bool ok = false;
    std::vector<std::string> messages;
};

// Runs `run` with the script answering its dialogs.
template <typename Run>
Outcome RunScripted(const std::string& script, Run run)
{
    std::deque<DialogStep> steps;
    int badLine = 0;
    EXPECT_TRUE(ParseDialogScript(script, steps, badLine)) << badLine;
    ScriptedDialogRunner runner(steps);
    runner.SetQuiet(true);
    SetDialogRunner(&runner);
    Outcome outcome;
    outcome.ok = run();
    SetDialogRunner(nullptr);
    for (const auto& shown : runner.Messages()) {
        outcome.messages.push_back(shown.request.text);
    }
    return outcome;
}

// The Installer started in the medium's folder.
inline Outcome RunInstaller(Sandbox& sandbox, const std::string& script)
{
    std::filesystem::current_path(sandbox.InstallSet());
    return RunScripted(script, [] { return InstallerRun(); });
}

// The uninstaller of the install in `folder` (by default the game's default place).
inline Outcome RunUninstaller(Sandbox& sandbox, const std::string& answer, std::filesystem::path folder = {})
{
    if (folder.empty()) {
        folder = sandbox.Data() / "Corvel" / "Demo";
    }
    return RunScripted(answer, [&folder] { return RunUninstall(Sandbox::Engine(folder)); });
}

// Regular files and links left below the HOME (folders such as ~/.local/share may stay).
inline std::vector<std::string> FilesLeft(const Sandbox& sandbox)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.Home())) {
        if (!entry.is_directory() || entry.is_symlink()) {
            files.push_back(std::filesystem::relative(entry.path(), sandbox.Home()).string());
        }
    }
    return files;
}

}  // namespace setuptest
