// Installer's entry: installs, or uninstalls when started as the uninstaller
// of an install (or with --uninstall FOLDER). Exits with 0 after an install
// or uninstall that completed, or when the person quit without starting one.
#include <string>

#include "platform/setup/host/setup_host.h"
#include "setup/common/setup_options.h"
#include "setup/common/setup_path.h"
#include "setup/installer/installer_app.h"
#include "setup/installer/uninstaller.h"

int main(int argc, char** argv)
{
    SetupOptions options;
    if (!ParseSetupOptions(argc, argv, true, options)) {
        return 2;
    }
    std::unique_ptr<DialogRunner> runner = MakeSetupDialogRunner(options, "Installer");
    if (!runner) {
        return 2;
    }
    SetDialogRunner(runner.get());
    bool ok = false;
    if (options.uninstall) {
        std::string engine;
        ok = platform::SetupEnginePath(options.uninstallFolder, engine) && RunUninstall(engine);
    } else {
        std::string program = platform::GetSetupProgramPath();
        std::string name = PathLowerAscii(PathFileNamePart(program));
        std::string folder = name == "installer" ? std::string() : FindInstallOfUninstaller(program);
        ok = folder.empty() ? InstallerRun() : RunUninstall(folder);
    }
    SetDialogRunner(nullptr);
    return ok ? 0 : 1;
}
