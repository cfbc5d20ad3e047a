// Turns definition text into the binary form the engine ships.
#pragma once

#include <string>
#include <vector>

namespace exwrite {

// Every input, a text file or a folder of text files (engine paths), is loaded
// into one set, as the engine loads a definition folder, and the set is written
// to the output in binary form. False with the analysis log or a message in log.
bool WriteDefinitions(const std::vector<std::string>& inputs, const std::string& output, std::string& log);

}  // namespace exwrite
