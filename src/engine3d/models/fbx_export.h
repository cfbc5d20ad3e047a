// The FBX 7.4 text export of one placed model: a fixed document with one mesh
// and one model node, in which only the vertex positions, the polygon indices,
// the model's name and its translation vary. Other tools read it for the
// shape alone: no normals, texture coordinates, materials, bones or curves.
#pragma once

#include <cstdint>
#include <string>

#include "base/math3d.h"

namespace lumboengine {

class CPolyData;

// What the export reads of a scene instance.
struct SFbxInstance {
    // The model's own scale and offset, as the instance set them when the model loaded.
    math3d::SMatrix44 modelMatrix = math3d::SMatrix44::Identity();
    math3d::SVector3 scale{1.0f, 1.0f, 1.0f};
    math3d::SMatrix44 rotationMatrix = math3d::SMatrix44::Identity();
    math3d::SVector3 position;
    // The instance's number, appended to the model's name.
    int32_t number = 0;
};

// The document in the engine's encoding, lines ended by a line feed and none
// after the closing brace. Scale and rotation are baked into the positions
// (in centimetres, z turned for the right-handed axes); the position becomes
// the model's translation. Without poly data the empty string. A model
// without vertices or triangles gets empty lists with the count 0.
std::string WriteFbxAscii(const CPolyData* poly, const SFbxInstance& instance);

}  // namespace lumboengine
