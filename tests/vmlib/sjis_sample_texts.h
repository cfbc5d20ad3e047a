// Shift_JIS characters the string tests build their texts from.
#pragma once

#include <string>

namespace vmlibtest {

// あ (0x82A0), い (0x82A2) and the full-width space (0x8140).
inline const std::string kA = "\x82\xA0";
inline const std::string kI = "\x82\xA2";
inline const std::string kWideSpace = "\x81\x40";

}  // namespace vmlibtest
