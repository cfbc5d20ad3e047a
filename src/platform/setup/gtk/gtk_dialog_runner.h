// The setup dialogs as GTK 3 windows: standard widgets, the folder chooser and
// message dialogs, with the desktop's fonts and input methods.
#pragma once

#include <deque>
#include <memory>

#include "platform/setup/dialog/dialog_layer.h"

// A runner over GTK; null when GTK cannot open the display. With `scripted`
// the steps drive the widgets in place of a person, and a question they do
// not answer gets No.
std::unique_ptr<DialogRunner> CreateGtkDialogRunner(std::deque<DialogStep> steps, bool scripted);
