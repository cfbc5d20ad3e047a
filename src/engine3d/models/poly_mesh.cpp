/*
 * Derives a mesh's render settings from words in its name and decides when two meshes can be drawn
 * as one. The constructor and ResetFlags share SetNameFlags, so a reset mesh gets its name-based
 * settings back by the same rules. UpdateBoneList fills an ascending bone list, CanMerge compares
 * settings and counts the combined bones, and MergeFrom joins triangles, bones and back face
 * ranges without checking anything itself. CanMerge therefore has to be asked first, with both
 * bone lists up to date. Back face ranges index into the triangle list, so the two must change
 * together.
 */
#include "engine3d/models/poly_mesh.h"

#include <algorithm>
#include <set>

#include "engine3d/models/poly_data.h"
#include "engine3d/models/poly_material.h"

namespace lumboengine {

namespace {

// Case-sensitive and position-free, so one name can carry several words: "leaf(alpha)(both)" sets
// both flags.
bool NameHas(const std::string& name, const char* word)
{
    return name.find(word) != std::string::npos;
}

bool InsideUnit(float value)
{
    return value > 0.0f && value < 1.0f;
}

}  // namespace

SPolyMesh::SPolyMesh(std::string name, int32_t material, int32_t subMaterial, bool secondUV, bool thirdUV,
                     bool materialSprite)
    : name(std::move(name)),
      material(material),
      subMaterial(subMaterial),
      secondUV(secondUV ? 1 : 0),
      thirdUV(thirdUV ? 1 : 0)
{
    // Reads the member, since the parameter of the same name has been moved from. The whole name
    // must match: "collision2" does not count. SetNameFlags leaves this flag alone, so it survives
    // ResetFlags.
    collisionName = this->name == "collision" ? 1 : 0;
    SetNameFlags(materialSprite);
}

void SPolyMesh::SetNameFlags(bool materialSprite)
{
    sprite = materialSprite || NameHas(name, "(sprite)") ? 1 : 0;
    makeShadow = NameHas(name, "(nomakeshadow)") ? 0 : 1;
    lighting = NameHas(name, "(nolighting)") ? 0 : 1;
    alphaBlend = NameHas(name, "(alpha)") ? 1 : 0;
    envMapping = NameHas(name, "(env)") ? 1 : 0;
    twoSided = NameHas(name, "(both)") ? 1 : 0;
    skyDome = 0;
    shadowDraw = 1;
    shadowValue = 1.0f;
    zWrite = 1;
    parallaxScale = 0.1f;
    reliefScale = 0.1f;
    scrollU = 0.0f;
    scrollV = 0.0f;
    specular[0] = specular[1] = specular[2] = 1.0f;
    specular[3] = 0.0f;
    specularStrength = 0.0f;
    heightCollision = 0;
    additive = 0;
    mergeAllowed = 1;
}

void SPolyMesh::ResetFlags(const SPolyMaterial* material)
{
    // A merged mesh holds [A, A', B, B']: each part's own back faces go, from
    // the last range down so the earlier offsets stay valid.
    for (auto range = backFaces.rbegin(); range != backFaces.rend(); ++range) {
        // Clamping keeps the erase within the list if it is shorter than the range expects. With 8
        // triangles and ranges {2, 2} and {6, 2}, triangles 6 and 7 go first, then 2 and 3.
        const size_t first = std::min<size_t>(range->first, triangles.size());
        const size_t last = std::min<size_t>(first + range->count, triangles.size());
        triangles.erase(triangles.begin() + static_cast<std::ptrdiff_t>(first),
                        triangles.begin() + static_cast<std::ptrdiff_t>(last));
    }
    backFaces.clear();
    SetNameFlags(material != nullptr && material->sprite != 0);
}

void SPolyMesh::AppendBackFaces(std::vector<SPolyTriangle> added)
{
    if (added.empty()) {
        return;
    }
    // Recorded before the insert, while the size is still the index of the first added triangle: 4
    // faces added to 10 give {10, 4}.
    backFaces.push_back({static_cast<uint32_t>(triangles.size()), static_cast<uint32_t>(added.size())});
    triangles.insert(triangles.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
}

std::vector<int32_t> SPolyMesh::CollectBones(const std::vector<SPolyVertex>& vertices) const
{
    // The set makes the result ascending and free of duplicates, which the set_union in CanMerge
    // relies on.
    std::set<int32_t> used;
    for (const SPolyTriangle& triangle : triangles) {
        for (const SPolyCorner& corner : triangle.corners) {
            if (corner.vertex < 0 || static_cast<size_t>(corner.vertex) >= vertices.size()) {
                continue;
            }
            for (int32_t bone : vertices[static_cast<size_t>(corner.vertex)].bones) {
                // A weight whose bone matched nothing is drawn as bone 0 with
                // weight 0 and takes no place in the list.
                if (bone >= 0) {
                    used.insert(bone);
                }
            }
        }
    }
    return {used.begin(), used.end()};
}

void SPolyMesh::UpdateBoneList(const std::vector<SPolyVertex>& vertices)
{
    bones = CollectBones(vertices);
}

bool SPolyMesh::CanMerge(const SPolyMesh& other, int32_t boneLimit) const
{
    if (!mergeAllowed || !other.mergeAllowed || material != other.material ||
        subMaterial != other.subMaterial || secondUV != other.secondUV || thirdUV != other.thirdUV ||
        sprite != other.sprite || skyDome != other.skyDome) {
        return false;
    }
    std::vector<int32_t> together;
    std::set_union(bones.begin(), bones.end(), other.bones.begin(), other.bones.end(),
                   std::back_inserter(together));
    // Shared bones count once, so {1, 3} and {3, 5} need 3 places. A negative limit is raised to
    // 0, as the cast would otherwise turn it into a huge one.
    if (together.size() > static_cast<size_t>(std::max(boneLimit, 0))) {
        return false;
    }
    // The merged mesh keeps only one set of settings, so they must be equal, floats exactly. A new
    // setting that affects drawing belongs in this comparison too.
    return shadowDraw == other.shadowDraw && shadowValue == other.shadowValue && zWrite == other.zWrite &&
           parallaxScale == other.parallaxScale && reliefScale == other.reliefScale &&
           scrollU == other.scrollU && scrollV == other.scrollV && specular[0] == other.specular[0] &&
           specular[1] == other.specular[1] && specular[2] == other.specular[2] &&
           specular[3] == other.specular[3] && specularStrength == other.specularStrength &&
           heightCollision == other.heightCollision && collisionName == other.collisionName &&
           additive == other.additive && lighting == other.lighting && makeShadow == other.makeShadow &&
           alphaBlend == other.alphaBlend && envMapping == other.envMapping && twoSided == other.twoSided;
}

void SPolyMesh::MergeFrom(SPolyMesh& other)
{
    // Taken before the insert, because the other mesh's ranges shift by the triangles already
    // here: with 8 present, {4, 4} becomes {12, 4}.
    const auto offset = static_cast<uint32_t>(triangles.size());
    for (const SBackFaceRange& range : other.backFaces) {
        backFaces.push_back({range.first + offset, range.count});
    }
    triangles.insert(triangles.end(), other.triangles.begin(), other.triangles.end());
    for (int32_t bone : other.bones) {
        if (std::find(bones.begin(), bones.end(), bone) == bones.end()) {
            bones.push_back(bone);
        }
    }
    // Appended bones break the ascending order that the next CanMerge needs.
    std::sort(bones.begin(), bones.end());
    ++mergeCount;
}

void SPolyMesh::TransformFirstUV(float su, float ou, float sv, float ov)
{
    for (SPolyTriangle& triangle : triangles) {
        for (SPolyCorner& corner : triangle.corners) {
            // Works on the stored values, so repeated calls add up. Corners belong to one triangle
            // each, so a vertex used by several triangles is not transformed twice.
            corner.u1 = corner.u1 * su + ou;
            corner.v1 = corner.v1 * sv + ov;
        }
    }
}

// Values of exactly 0 or 1 count as wrapping. As the stored V is 1.0 above the file's, a file v of
// -0.25 (stored 0.75) is inside and 0.25 (stored 1.25) wraps.
bool SPolyMesh::WrapsFirstUV() const
{
    for (const SPolyTriangle& triangle : triangles) {
        for (const SPolyCorner& corner : triangle.corners) {
            if (!InsideUnit(corner.u1) || !InsideUnit(corner.v1)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace lumboengine
