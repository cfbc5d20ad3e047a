// Sweeper's entry: exits with 0 when the key was deleted (or none was named).
#include "setup/common/setup_options.h"
#include "setup/sweeper/sweeper.h"

int main(int argc, char** argv)
{
    SetupOptions options;
    if (!ParseSetupOptions(argc, argv, false, options)) {
        return 2;
    }
    std::unique_ptr<DialogRunner> runner = MakeSetupDialogRunner(options, "Sweeper");
    if (!runner) {
        return 2;
    }
    SetDialogRunner(runner.get());
    bool ok = SweeperRun();
    SetDialogRunner(nullptr);
    return ok ? 0 : 1;
}
