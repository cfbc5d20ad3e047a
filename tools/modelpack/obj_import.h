// Wavefront OBJ geometry as a version 4 model: positions, texture coordinates,
// normals and faces (polygons split into fans), one material per "usemtl" name
// with its "map_Kd" picture from the "mtllib" files, and one object per "o"
// name and material. OBJ is right-handed in metres with V upwards; the model
// is left-handed in file units (1/0.0254 per metre) with V downwards, so z and
// V are mirrored and every triangle's corners run the other way.
#pragma once

#include <functional>
#include <string>

#include "modelpack/model_writer.h"

namespace modelpack {

// Reads a file named by the OBJ text ("mtllib"), relative to the OBJ's folder;
// false when it cannot.
using ObjFileReader = std::function<bool(const std::string& name, std::string& text)>;

// False with a message on a malformed line or an index outside its list.
bool ImportObj(const std::string& text, const ObjFileReader& readFile, SModel& model, std::string& error);

}  // namespace modelpack
