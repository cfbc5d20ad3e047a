// The ".mot" motion reader: one track per bone, one key (rotation and
// position) per frame, no interpolation data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumboengine {

// Lengths in motion files are in the same units as in model files.
inline constexpr float kMotionPositionScale = 0.0254f;
// Bytes of one key in the file: position, rotation w, x, y, z, then 16 unused bytes.
inline constexpr uint32_t kMotFileKeySize = 44;

struct SMotionKey {
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float position[3] = {};
};

struct SMotionTrack {
    float scale = kMotionPositionScale;
    std::string name;
    int32_t boneId = -1;
    int32_t parentId = -1;
    std::vector<SMotionKey> keys;
};

class CMotFile {
public:
    int32_t frameCount = 0;
    std::vector<SMotionTrack> tracks;

    // True only when the whole file read; then every track holds frameCount keys.
    bool Read(const uint8_t* data, size_t size);
};

}  // namespace lumboengine
