// Writers of the 3-D model files: ".pol" models (versions 0 to 5), ".mot"
// motions and ".bone" skeleton settings. They write what they are given, bad
// indices and counts included, so tests and fuzz seeds can make damaged files too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modelpack {

struct STexture {
    std::string name;
    uint32_t kind = 1;
    float uFactor = 1.0f;  // written from version 3
    float vFactor = 1.0f;
};

struct SMaterial {
    std::string name;
    // Tree form (versions 4, 5): the node's flag. Table form (versions 0 to 3):
    // written as the sub-material count when there are no children (0 plain,
    // any other value a multi-material without sub-materials).
    uint32_t flag = 0;
    std::vector<STexture> textures;
    // Sub-materials; in the table form only one level is written.
    std::vector<SMaterial> children;
};

struct SWeight {
    int32_t bone = 0;
    float weight = 1.0f;
};

struct SVertex {
    std::array<float, 3> position{};
    std::vector<SWeight> weights;
};

struct SFace {
    std::array<uint32_t, 3> vertex{};
    std::array<uint32_t, 3> uv1{};
    std::array<uint32_t, 3> uv2{};  // written when the object has a second UV set
    std::array<uint32_t, 3> uv3{};  // and a third
    std::array<uint32_t, 3> colour{};
    std::array<uint32_t, 3> alpha{};  // written when the object has corner alphas
    std::array<uint32_t, 3> value{};  // and corner values
    std::array<float, 9> normal{};
    uint32_t subMaterial = 0;
};

struct SObject {
    // An empty slot: only its marker is written.
    bool empty = false;
    std::string name;
    uint32_t material = 0;
    std::vector<SVertex> vertices;
    std::vector<std::array<float, 2>> uv1, uv2, uv3;
    // ARGB colours. Versions 0 and 1 store red, green and blue as floats: those
    // come from floatColours when it is not empty, else from these.
    std::vector<uint32_t> colours;
    std::vector<std::array<float, 3>> floatColours;
    std::vector<uint8_t> alphas;
    std::vector<uint8_t> values;
    std::vector<SFace> faces;
    // Versions 0 and 1: sub-objects written after the body (the reader drops them).
    std::vector<SObject> legacy;
};

struct SBone {
    std::string name;
    int32_t id = 0;
    int32_t parentId = -1;
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
};

struct SModel {
    uint32_t version = 4;
    std::vector<SMaterial> materials;
    std::vector<SObject> objects;
    std::vector<SBone> bones;
};

std::vector<uint8_t> WritePol(const SModel& model);

struct SMotionKey {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    // The 16 bytes at the end of a key that readers skip.
    std::array<uint8_t, 16> unused{};
};

struct SMotionTrack {
    std::string name;
    int32_t boneId = 0;
    int32_t parentId = -1;
    std::vector<SMotionKey> keys;
};

struct SMotion {
    uint32_t version = 0;
    // The frame count written; below 0 the key count of the first track (0 without tracks).
    int64_t frameCount = -1;
    // Each track's keys are written as they are, whatever the frame count says.
    std::vector<SMotionTrack> tracks;
};

std::vector<uint8_t> WriteMot(const SMotion& motion);

struct SBoneSetting {
    uint32_t swing = 0;
    std::array<float, 3> minAngle{-180.0f, -180.0f, -180.0f};
    std::array<float, 3> maxAngle{180.0f, 180.0f, 180.0f};
    float drag = 0.5f;
    float mass = 1.0f;
    float damping = 0.2f;
};

struct SBoneLink {
    int32_t type = 0;
    std::array<float, 3> offset{};
    std::array<float, 3> extra{};
    float radius = 0.0f;
    int32_t bone = -1;
    std::vector<int32_t> bones;
};

struct SBoneFile {
    uint32_t version = 0;
    std::vector<SBoneSetting> settings;
    std::vector<SBoneLink> links;
};

std::vector<uint8_t> WriteBone(const SBoneFile& file);

// The normal of a triangle, (c - a) x (b - a) normalised (zero when degenerate),
// as the engine computes face normals of plain triangle lists.
std::array<float, 3> TriangleNormal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                    const std::array<float, 3>& c);

}  // namespace modelpack
