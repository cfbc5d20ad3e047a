// The text description "modelpack pack" writes models, motions and skeleton
// settings from: definition text (the EX text form) with three trees, each
// entry of which becomes one file named after the entry.
//
//   Models                      one ".pol" per entry
//   * box
//   ** version = 4              0 to 5
//   ** Materials                one entry per top-level material, in order
//   *** body
//   **** name = "body"          the entry's name when absent (so for every named entry below)
//   **** flag = 0               non-zero: a multi-material
//   **** Textures
//   ***** colour
//   ****** file = "box.png"
//   ****** kind = 1
//   ****** factor = [1.0, 1.0]  U and V factor
//   **** Children               sub-materials, in the same form
//   ** Objects
//   *** cube
//   **** empty = 1              an empty object slot
//   **** material = 0
//   **** positions = [x, y, z, ...]
//   **** weights = [vertex, bone id, weight, ...]
//   **** uv1 = [u, v, ...]      likewise uv2, uv3: one list, indexed together
//   **** colours = [0xFF808080, ...]   ARGB; or floatColours = [r, g, b, ...]
//   **** alphas = [...]         corner alpha bytes; values = [...] corner value bytes
//   **** faces = [a, b, c, ...] vertex indices, three per face
//   **** faceUV1 = [...]        per-corner indices; faceUV2, faceUV3, faceColours,
//                               faceAlphas, faceValues likewise; each defaults to faces
//   **** normals = [...]        nine per face; the face's normal when absent
//   **** subMaterials = [...]   one per face, 0 when absent
//   ** Bones
//   *** root
//   **** id = 0                 its position in the list when absent
//   **** parent = -1
//   **** position = [x, y, z]
//   **** rotation = [x, y, z, w]
//   Motions                     one ".mot" per entry
//   * walk
//   ** frames = 2               the longest track's key count when absent
//   ** Tracks
//   *** root
//   **** bone = 0               its position in the list when absent
//   **** parent = -1
//   **** positions = [x, y, z, ...]        one triple per frame
//   **** rotations = [x, y, z, w, ...]     one quaternion per frame
//   Bones                       one ".bone" per entry
//   * box
//   ** Settings                 one entry per model bone, in order
//   *** root
//   **** swing = 1
//   **** min = [-30, -30, -30]  max likewise; drag, mass, damping
//   ** Links
//   *** head
//   **** type = 0
//   **** offset = [x, y, z]     extra = [a, b, c]; radius; bone; bones = [...]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modelpack {

struct SPackedFile {
    std::string name;  // file name with its extension
    std::vector<uint8_t> bytes;
};

// Every file of the description; false with a message when the text does not
// parse, a list has the wrong length, or a written model or motion would not
// read back in the engine.
bool PackDescription(const std::string& text, std::vector<SPackedFile>& files, std::string& error);

}  // namespace modelpack
