// Turns definition text into the binary form the engine ships, or gathers
// definitions into one text file.
#pragma once

#include <string>
#include <vector>

namespace exwrite {

// Every input, a text file or a folder of text files (engine paths), is loaded
// into one set, as the engine loads a definition folder, and the set is written
// to the output in binary form. False with the analysis log or a message in log.
bool WriteDefinitions(const std::vector<std::string>& inputs, const std::string& output, std::string& log);

// The same, but an input may also be a binary definition file (known by its
// first bytes), and the set is written as definition text, which written again
// from itself gives the same bytes. A set the text cannot carry writes nothing.
bool WriteDefinitionsAsText(const std::vector<std::string>& inputs, const std::string& output,
                            std::string& log);

}  // namespace exwrite
