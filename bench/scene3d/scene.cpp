/*
 * Builds the whole benchmark scene in memory from constants alone, so repeated calls give the same
 * result. MakeScene drives it: StillKind and FigureKind turn radius profiles into meshes through
 * AddLathe and paint their textures with Checker, then FigureKey fills the motion tracks, and the
 * placements refer to the still kinds by index. The figure's weights, bones and keys all rest on
 * kBoneLength and kFigureBones and must stay in step. LoopFrame stands apart and maps a running
 * frame count onto those keys.
 */
#include "scene.h"

#include <cmath>
#include <numbers>

namespace scene3d {
namespace {

struct SRing {
    float radius;  // inches
    float y;       // inches
};

// A surface of revolution about the y axis through `centre`, `segments`
// around, one row of quads between neighbouring rings, each vertex with its
// own normal across the profile's slope. Faces turn clockwise seen from
// outside, the engine's front. Weights go to `bone` and `bone + 1` by height
// when `boneHeight` is above 0 (the figure's chain of bones).
void AddLathe(modelpack::SObject& object, const std::vector<SRing>& rings, int segments,
              const std::array<float, 3>& centre, float boneHeight = 0.0f)
{
    const auto base = static_cast<uint32_t>(object.vertices.size());
    const auto uvBase = static_cast<uint32_t>(object.uv1.size());
    // The seam has two columns at the same place, angle 0 and a full turn, so that u runs from 0
    // to 1 instead of jumping back within the last quad.
    const int columns = segments + 1;
    std::vector<std::array<float, 3>> normals;
    for (size_t r = 0; r < rings.size(); ++r) {
        const SRing& below = rings[r == 0 ? 0 : r - 1];
        const SRing& above = rings[r + 1 < rings.size() ? r + 1 : r];
        const float dr = above.radius - below.radius;
        const float dy = above.y - below.y;
        for (int s = 0; s < columns; ++s) {
            const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / segments;
            const float c = std::cos(angle);
            const float n = std::sin(angle);
            modelpack::SVertex vertex;
            vertex.position = {centre[0] + rings[r].radius * c, centre[1] + rings[r].y,
                               centre[2] + rings[r].radius * n};
            if (boneHeight > 0.0f) {
                // A bone rules alone at the middle of its length and shares evenly at a joint.
                // With bones of 8 inches, y = 16 gives 2 - 0.5 = 1.5, so bones 1 and 2 get 0.5
                // each.
                const float at = std::max(0.0f, rings[r].y / boneHeight - 0.5f);
                const int bone = std::min(static_cast<int>(at), kFigureBones - 1);
                const float t = std::min(at - static_cast<float>(bone), 1.0f);
                if (bone + 1 < kFigureBones) {
                    vertex.weights = {{bone, 1.0f - t}, {bone + 1, t}};
                } else {
                    // Above the middle of the last bone there is no next one to share with: y = 64
                    // gives 7.5, and bone 7 takes the full weight.
                    vertex.weights = {{bone, 1.0f}};
                }
            }
            object.vertices.push_back(vertex);
            object.uv1.push_back({static_cast<float>(s) / segments,
                                  static_cast<float>(r) / static_cast<float>(rings.size() - 1)});
            // Turning the profile's direction (dr, dy) by a right angle gives (dy, -dr), which
            // points outwards when the profile is listed from bottom to top. The plinth's first
            // step has dr = 14 and dy = 0, so its normal is straight down.
            std::array<float, 3> normal{c * dy, -dr, n * dy};
            const float length =
                std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            for (float& v : normal) {
                v = length > 0.0f ? v / length : 0.0f;
            }
            normals.push_back(normal);
        }
    }
    const auto corner = [&](size_t r, int s) { return static_cast<uint32_t>(r * columns + s); };
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int s = 0; s < segments; ++s) {
            // Both triangles share the diagonal from (r, s + 1) to (r + 1, s). Where a ring has
            // radius 0 one of the two shrinks to a line, which closes the end without a special
            // case.
            const uint32_t quad[2][3] = {{corner(r, s), corner(r, s + 1), corner(r + 1, s)},
                                         {corner(r, s + 1), corner(r + 1, s + 1), corner(r + 1, s)}};
            for (const auto& triangle : quad) {
                modelpack::SFace face;
                for (int k = 0; k < 3; ++k) {
                    face.vertex[k] = base + triangle[k];
                    face.uv1[k] = uvBase + triangle[k];
                    for (int axis = 0; axis < 3; ++axis) {
                        face.normal[k * 3 + axis] = normals[triangle[k]][axis];
                    }
                }
                object.faces.push_back(face);
            }
        }
    }
}

std::vector<SRing> Profile(std::initializer_list<std::pair<float, float>> points)
{
    std::vector<SRing> rings;
    for (const auto& [radius, y] : points) {
        rings.push_back({radius, y});
    }
    return rings;
}

// A closed ellipsoid of `rows` rings (poles included).
std::vector<SRing> Ball(float radius, float height, float bottom, int rows)
{
    std::vector<SRing> rings;
    // Both ends are counted, so rows = 8 gives nine rings. For radius 8, height 12 and bottom 40,
    // i = 4 is the widest ring, at y = 46, and i = 8 the top pole at y = 52.
    for (int i = 0; i <= rows; ++i) {
        const float a = std::numbers::pi_v<float> * static_cast<float>(i) / rows;
        rings.push_back({radius * std::sin(a), bottom + height * 0.5f * (1.0f - std::cos(a))});
    }
    return rings;
}

SPicture Checker(const std::string& name, uint32_t seed)
{
    SPicture picture{name, 64, 64, {}};
    picture.pixels.resize(64 * 64 * 4);
    // The remainders keep each channel within a byte, at most 239. Seed 1 gives 117, 131, 123.
    const uint8_t a[3] = {static_cast<uint8_t>(80 + seed * 37 % 160),
                          static_cast<uint8_t>(60 + seed * 71 % 180),
                          static_cast<uint8_t>(70 + seed * 53 % 170)};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = picture.pixels.data() + (y * 64 + x) * 4;
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            for (int c = 0; c < 3; ++c) {
                p[c] = light ? a[c] : static_cast<uint8_t>(a[c] / 2);
            }
            p[3] = 255;
        }
    }
    return picture;
}

modelpack::SMaterial Material(const std::string& name, const std::string& texture)
{
    modelpack::SMaterial material;
    material.name = name;
    material.textures.push_back({texture, 1, 1.0f, 1.0f});
    return material;
}

SKind StillKind(int kind)
{
    SKind result;
    const std::string stem = "kind" + std::to_string(kind);
    result.folder = "still\\" + stem;
    for (int m = 0; m < 3; ++m) {
        const std::string texture = stem + "_" + std::to_string(m) + ".png";
        result.pictures.push_back(Checker(texture, static_cast<uint32_t>(kind * 3 + m + 1)));
        result.model.materials.push_back(Material(stem + "_" + std::to_string(m), texture));
    }
    const float k = static_cast<float>(kind);
    const int segments = 12 + kind % 4 * 2;
    // A plinth, a body, a cap and a ring beside it; the fourth mesh reuses the first texture.
    const std::vector<SRing> shapes[4] = {
        Profile({{0.0f, 0.0f}, {14.0f, 0.0f}, {14.0f, 6.0f}, {10.0f, 8.0f}, {0.0f, 8.0f}}),
        Profile({{8.0f, 8.0f},
                 {9.0f + k * 0.4f, 14.0f},
                 {10.0f, 20.0f},
                 {9.0f, 26.0f},
                 {7.0f, 30.0f},
                 {6.0f, 34.0f},
                 {7.0f - k * 0.2f, 38.0f},
                 {8.0f, 40.0f}}),
        Ball(8.0f + k * 0.3f, 12.0f, 40.0f, 8),
        Profile({{3.0f, 0.0f}, {4.0f, 6.0f}, {4.0f, 18.0f + k}, {3.0f, 22.0f + k}, {0.0f, 23.0f + k}})};
    const std::array<float, 3> centres[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {17.0f, 0.0f, 0.0f}};
    for (int m = 0; m < 4; ++m) {
        modelpack::SObject object;
        object.name = stem + "_part" + std::to_string(m);
        object.material = static_cast<uint32_t>(m % 3);
        object.colours = {0xFFFFFFFFu};
        AddLathe(object, shapes[m], segments, centres[m]);
        result.model.objects.push_back(std::move(object));
    }
    return result;
}

constexpr float kBoneLength = 8.0f;  // inches between joints

SKind FigureKind()
{
    SKind result;
    result.folder = "chara\\walker";
    result.pictures.push_back(Checker("walker.png", 99));
    result.model.materials.push_back(Material("walker", "walker.png"));
    modelpack::SObject object;
    object.name = "walker";
    object.colours = {0xFFFFFFFFu};
    std::vector<SRing> rings;
    // Three rings to a bone put every third ring on a joint: i = 3 lies at y = 8, the foot of bone
    // 1. The zero radius at both ends closes the tube.
    const int rows = kFigureBones * 3;
    for (int i = 0; i <= rows; ++i) {
        const float y = kBoneLength * kFigureBones * static_cast<float>(i) / rows;
        const float radius =
            i == 0 || i == rows ? 0.0f : 5.0f + 1.5f * std::sin(static_cast<float>(i) * 0.7f);
        rings.push_back({radius, y});
    }
    AddLathe(object, rings, 16, {0, 0, 0}, kBoneLength);
    result.model.objects.push_back(std::move(object));
    // A chain of bones up the y axis; a bone's position and rotation are its inverse bind transform.
    for (int b = 0; b < kFigureBones; ++b) {
        const std::string name = b == 0 ? "root(Root)" : "bone" + std::to_string(b);
        // Ids start at 1, so b is both this bone's index and its parent's id: bone 3 has id 4 and
        // parent 3, which is bone 2. Its joint rests at y = 24, so the inverse moves by -24.
        // MakeScene repeats the names, ids and parents for its tracks.
        result.model.bones.push_back(
            {name, b + 1, b == 0 ? -1 : b, {0.0f, -kBoneLength * b, 0.0f}, {0, 0, 0, 1}});
    }
    return result;
}

}  // namespace

modelpack::SMotionKey FigureKey(int bone, int frame)
{
    modelpack::SMotionKey key;
    // Each joint sits one bone length above its parent, which adds up to the rest heights
    // FigureKind inverts: 3 * 8 = 24 inches for bone 3.
    if (bone > 0) {
        key.position = {0.0f, kBoneLength, 0.0f};
    }
    // Each joint sways about z and x, a little behind the one below it.
    const float phase = 2.0f * std::numbers::pi_v<float> * static_cast<float>(frame) / (kMotionFrames - 1);
    // The phase makes one full turn from key 0 to key 29, so the last key repeats the first and
    // the loop has no jump. The 0.6 delays the sway by about 2.8 frames a joint.
    const float sway = 0.18f * std::sin(phase - 0.6f * static_cast<float>(bone));
    const float nod = 0.10f * std::cos(phase - 0.4f * static_cast<float>(bone));
    // The rotation about z by sway times the rotation about x by nod, as a quaternion.
    const float cz = std::cos(sway * 0.5f);
    const float sz = std::sin(sway * 0.5f);
    const float cx = std::cos(nod * 0.5f);
    const float sx = std::sin(nod * 0.5f);
    key.rotation = {cz * sx, sz * sx, sz * cx, cz * cx};
    return key;
}

// Keys 0 and 29 are the same pose, so a cycle is 29 frames, not 30: 29 becomes 0, 30 becomes 1 and
// 60 becomes 2. Values below 29 pass through unchanged, negative ones included.
float LoopFrame(float frame)
{
    const float end = static_cast<float>(kMotionFrames - 1);
    if (frame >= end) {
        frame = frame - std::floor((frame - end) / end + 1.0f) * end;
    }
    return frame;
}

SScene MakeScene()
{
    SScene scene;
    for (int kind = 0; kind < kKinds; ++kind) {
        scene.still.push_back(StillKind(kind));
    }
    scene.figure = FigureKind();
    for (int b = 0; b < kFigureBones; ++b) {
        const std::string name = b == 0 ? "root(Root)" : "bone" + std::to_string(b);
        modelpack::SMotionTrack track{name, b + 1, b == 0 ? -1 : b, {}};
        for (int f = 0; f < kMotionFrames; ++f) {
            track.keys.push_back(FigureKey(b, f));
        }
        scene.motion.tracks.push_back(std::move(track));
    }
    // Twenty columns by ten rows of still models, 1.3 m apart, on the ground in front of the camera.
    for (int i = 0; i < kStillModels; ++i) {
        const int column = i % 20;
        const int row = i / 20;
        // Twenty columns hold each kind twice in a row, and ten rows make that twenty times;
        // adding the row makes neighbours differ in both directions. x runs from -12.35 to 12.35,
        // z from 0 to 11.7.
        scene.placements.push_back(
            {(column + row) % kKinds,
             {(static_cast<float>(column) - 9.5f) * 1.3f, 0.0f, static_cast<float>(row) * 1.3f},
             0.0f});
    }
    // The figures in a row between the models, each starting at its own point of the motion.
    for (int i = 0; i < kFigures; ++i) {
        // Half a column to the side, and halfway between row 2 at 2.6 and row 3 at 3.9. 7 and 29
        // have no common factor, so the twenty start frames all differ: figure 5 starts at 35 % 29
        // = 6.
        scene.placements.push_back({-1,
                                    {(static_cast<float>(i) - 9.5f) * 1.3f + 0.65f, 0.0f, 3.25f},
                                    static_cast<float>(i * 7 % (kMotionFrames - 1))});
    }
    return scene;
}

}  // namespace scene3d
