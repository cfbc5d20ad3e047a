// The ".bone" skeleton settings file: per-bone swing settings and the
// collision spheres (links) hung on bones. Read and written as one byte image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/math3d.h"

namespace lumboengine {

inline constexpr int32_t kBoneFileVersion = 0;
// Bytes of one bone's settings, and of a link before its bone list.
inline constexpr size_t kBoneFileSettingsSize = 40;
inline constexpr size_t kBoneFileLinkSize = 40;

// What the file says about one bone; the skeleton keeps it per bone.
struct SBoneSettings {
    bool swing = false;
    // Degrees.
    math3d::SVector3 minAngles{-180.0f, -180.0f, -180.0f};
    math3d::SVector3 maxAngles{180.0f, 180.0f, 180.0f};
    float drag = 0.5f;
    float mass = 1.0f;
    float damping = 0.2f;

    bool operator==(const SBoneSettings&) const = default;
};

// A collision sphere on a bone. Only type 0 collides.
struct SBoneLink {
    int32_t type = 0;
    // In the bone's space.
    math3d::SVector3 offset;
    // Kept and written back; the simulation does not use them.
    float extra[3] = {};
    float radius = 0.0f;
    int32_t bone = -1;
    // Ascending, without repeats.
    std::vector<int32_t> bones;

    bool operator==(const SBoneLink&) const = default;
};

struct SBoneFileData {
    std::vector<SBoneSettings> settings;
    std::vector<SBoneLink> links;
};

// Reads a file made for a model of boneCount bones. On a bad tag, a version
// other than 0, another bone count or truncated data it returns false; what
// was read before the failure stays in data (the settings are then fewer than
// boneCount). Counts are checked against the bytes left before anything is sized.
bool ReadBoneFile(const uint8_t* bytes, size_t size, size_t boneCount, SBoneFileData& data);

std::vector<uint8_t> WriteBoneFile(const SBoneFileData& data);

}  // namespace lumboengine
