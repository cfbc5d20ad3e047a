// The engine's own icon for its windows: a deep blue to violet tile with a
// white V and a gold spark, drawn by code so that nothing but the binary is
// needed to show it.
#pragma once

#include <cstdint>
#include <vector>

namespace mainwindow {

inline constexpr int kWindowIconSize = 32;

// kWindowIconSize x kWindowIconSize ARGB pixels, rows top down; the corners
// outside the rounded tile are transparent.
const std::vector<std::uint32_t>& WindowIcon();

}  // namespace mainwindow
