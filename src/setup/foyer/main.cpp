// Foyer's entry: the menu of the install medium. Exits with 0, or 1 when its
// settings cannot be read.
#include "setup/common/setup_options.h"
#include "setup/foyer/foyer.h"

int main(int argc, char** argv)
{
    SetupOptions options;
    if (!ParseSetupOptions(argc, argv, false, options)) {
        return 2;
    }
    std::unique_ptr<DialogRunner> runner = MakeSetupDialogRunner(options, "Foyer");
    if (!runner) {
        return 2;
    }
    SetDialogRunner(runner.get());
    CMenuDlg dialog;
    int result = runner->RunModal(MenuDialogTemplate(), dialog, nullptr);
    SetDialogRunner(nullptr);
    return result == -1 ? 1 : 0;
}
