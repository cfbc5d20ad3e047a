// Notices that a player must see: message boxes, or framed text when nobody is
// there to click.
#pragma once

#include <cstdint>
#include <string>

namespace usernotice {

// The buttons' answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Always false, so a failing operation can return the notice's result.
bool Error(const std::string& text);
// The button pressed: kIdOk or kIdCancel. kIdOk whenever no box can be shown.
int ErrorOkCancel(const std::string& text);
void ShowMessage(const std::string& text);

// Process-wide values the notices read when called: the owner window (set by the
// main window once it exists) and the game name, their caption.
void SetOwnerWindow(std::uint64_t window);
std::uint64_t GetOwnerWindow();
void SetGameName(const std::string& name);
std::string GetGameName();

}  // namespace usernotice
