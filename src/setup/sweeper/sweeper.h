// Sweeper: removes the installed game's key from the settings store when its
// uninstaller is gone.
#pragma once

// True when the key was deleted or the settings name none; false when the
// settings cannot be read or the key could not be deleted.
bool SweeperRun();
