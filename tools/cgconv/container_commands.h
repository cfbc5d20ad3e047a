// The converter's container commands over host files.
#pragma once

#include <string>

namespace cgconv {

// A PNG (or any picture the engine reads) stored without its transparent margins; the info record
// keeps the name.
bool WritePCFFile(const std::string& input, const std::string& name, const std::string& output,
                  std::string& error);
// A picture stored against a base picture that the engine finds under baseName.
bool WriteDCFFile(const std::string& input, const std::string& base, const std::string& baseName,
                  const std::string& output, std::string& error);
// A cut of the source CG.
bool WriteCCRFile(int x, int y, int width, int height, int scaleX, int scaleY, const std::string& source,
                  const std::string& output, std::string& error);

}  // namespace cgconv
