// Process-wide values of the start-up: the start-up text handed to the patch
// library and read by the program, and the save folder.
#pragma once

#include <string>

namespace mainsystem {

// 33 lower-case letters and digits, the same for the whole life of the program.
const std::string& GetStartupText();

// Ends with a separator; empty until the main system has fixed the folders.
const std::string& GetSaveFolder();
void SetSaveFolder(const std::string& folder);

}  // namespace mainsystem
