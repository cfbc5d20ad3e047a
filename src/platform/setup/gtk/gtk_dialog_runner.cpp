#include "platform/setup/gtk/gtk_dialog_runner.h"

std::unique_ptr<DialogRunner> CreateGtkDialogRunner(std::deque<DialogStep>, bool)
{
    return nullptr;
}
