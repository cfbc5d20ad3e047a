// Virtual-key codes the controls answer: the mouse buttons as the key-state
// table holds them, and the keys of the text boxes and spin boxes.
#pragma once

#include <cstdint>

namespace partsengine {

enum : int32_t {
    kKeyLeftButton = 1,
    kKeyBack = 8,
    kKeyReturn = 13,
    kKeyShift = 16,
    kKeyControl = 17,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyDelete = 46,
    kKeyA = 65,
    kKeyC = 67,
    kKeyV = 86,
    kKeyX = 88,
};

}  // namespace partsengine
