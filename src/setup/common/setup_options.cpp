/*
 * Turns the command line of a setup program into options, and the options into the object that
 * answers its dialogs. ParseSetupOptions has to run first, because MakeSetupDialogRunner takes the
 * script path and the headless flag from its result.
 */
#include "setup/common/setup_options.h"

#include <cstdio>
#include <cstring>

#include "platform/setup/gtk/gtk_dialog_runner.h"
#include "platform/setup/host/setup_host.h"

bool ParseSetupOptions(int argc, char** argv, bool allowUninstall, SetupOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(argv[i], "--respond") == 0 && i + 1 < argc) {
            // An option that needs a value matches only when another argument follows. A final
            // "--respond" therefore falls through to the usage text.
            options.script = argv[++i];
        } else if (allowUninstall && std::strcmp(argv[i], "--uninstall") == 0 && i + 1 < argc) {
            options.uninstall = true;
            options.uninstallFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--headless] [--respond SCRIPT]%s\n", argv[0],
                         allowUninstall ? " [--uninstall FOLDER]" : "");
            return false;
        }
    }
    return true;
}

std::unique_ptr<DialogRunner> MakeSetupDialogRunner(const SetupOptions& options, const char* program)
{
    std::deque<DialogStep> steps;
    int badLine = 0;
    // The script is read before a runner is chosen, so a bad one is reported in both modes.
    if (!options.script.empty() && !ReadDialogScript(options.script, steps, badLine)) {
        std::fprintf(stderr, "%s: cannot use the script %s (line %d)\n", program, options.script.c_str(),
                     badLine);
        return nullptr;
    }
    std::unique_ptr<DialogRunner> runner;
    if (!options.headless && platform::SetupHasDisplay()) {
        runner = CreateGtkDialogRunner(steps, !options.script.empty());
    }
    // This covers both a skipped GTK runner and a null one. Without a script the step list is
    // empty.
    if (!runner) {
        runner = std::make_unique<ScriptedDialogRunner>(steps);
    }
    return runner;
}
