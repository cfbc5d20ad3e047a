// The two commands of modelpack over host files: "pack" writes every file of a
// description into a folder, "obj" writes one OBJ file as a ".pol" model.
#pragma once

#include <string>

namespace modelpack {

// Files named by the description go into the folder, which is made when missing.
bool PackCommand(const std::string& descriptionPath, const std::string& outputFolder, std::string& error);
// Material libraries are read beside the OBJ file.
bool ObjCommand(const std::string& objPath, const std::string& polPath, std::string& error);

}  // namespace modelpack
