// Installer's entry: install, or uninstall when started as the uninstaller.
//   Installer [--headless] [--respond SCRIPT] [--uninstall FOLDER]
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "platform/setup/dialog/dialog_layer.h"
#include "platform/setup/gtk/gtk_dialog_runner.h"
#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_path.h"
#include "setup/installer/installer.h"

int main(int argc, char** argv)
{
    bool headless = false;
    std::string script;
    std::string uninstallFolder;
    bool uninstall = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--respond") == 0 && i + 1 < argc) {
            script = argv[++i];
        } else if (std::strcmp(argv[i], "--uninstall") == 0 && i + 1 < argc) {
            uninstall = true;
            uninstallFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: Installer [--headless] [--respond SCRIPT] [--uninstall FOLDER]\n");
            return 2;
        }
    }
    std::deque<DialogStep> steps;
    int badLine = 0;
    if (!script.empty() && !ReadDialogScript(script, steps, badLine)) {
        std::fprintf(stderr, "Installer: cannot use the script %s (line %d)\n", script.c_str(), badLine);
        return 2;
    }
    std::unique_ptr<DialogRunner> runner;
    if (headless || !platform::SetupHasDisplay() ||
        !(runner = CreateGtkDialogRunner(steps, !script.empty()))) {
        runner = std::make_unique<ScriptedDialogRunner>(steps);
    }
    SetDialogRunner(runner.get());

    bool ok = false;
    if (uninstall) {
        std::string engine;
        ok = platform::SetupEnginePath(uninstallFolder, engine) && RunUninstall(engine);
    } else {
        std::string program = platform::GetSetupProgramPath();
        std::string name = PathLowerAscii(PathFileNamePart(program));
        std::string folder = name == "installer" ? std::string() : FindInstallOfUninstaller(program);
        ok = folder.empty() ? InstallerRun() : RunUninstall(folder);
    }
    SetDialogRunner(nullptr);
    return ok ? 0 : 1;
}
