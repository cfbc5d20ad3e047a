// "modelpack fbx": a ".pol" model loaded as the engine loads it and written as
// the engine's FBX text export of an instance showing it.
#pragma once

#include <string>
#include <vector>

namespace modelpack {

// args: IN.pol OUT.fbx, then the options --position x,y,z, --scale x,y,z,
// --angles a1,a2,a3 (degrees, as an instance stores them), --name NAME (the
// model's name; the input's file name without extension by default) and
// --instance N (0 by default).
bool FbxCommand(const std::vector<std::string>& args, std::string& error);

}  // namespace modelpack
