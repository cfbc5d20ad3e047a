/*
 * Turns a parsed POL model into the data the engine draws and queries. ParsePolStream fills
 * materials, bones, shared vertices, a list of distinct normals, and meshes split by material,
 * sub-material and bone limit; meshes refer to the rest by index. Load then applies the definition
 * tree, appends back faces, moves suitable textures onto shared pages, sorts, optionally merges
 * and builds the height map, an order that matters because later steps read what earlier ones set.
 * ReloadAdditionalData repeats only the definition-dependent steps on the finished meshes. The
 * remaining functions look up bones, meshes and motions, or export and describe the result.
 */
#include "engine3d/models/poly_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include "base/ex_reader.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/core/texture_packer.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// Floats that compare equal hash equal: both zeros fold into one.
size_t HashFloat(float value)
{
    // SNormalEqual compares with ==, under which 0.0 and -0.0 match although their bits differ.
    // Without the fold two equal normals could land in different buckets and be stored twice.
    return std::hash<uint32_t>()(value == 0.0f ? 0u : std::bit_cast<uint32_t>(value));
}

// Shifted copies of the seed enter the sum, so the order of the values matters: (1, 0, 0) and (0,
// 1, 0) feed the same three hashes but in general end in different seeds.
void HashInto(size_t& seed, size_t value)
{
    seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
}

// Corner indices come from file data added to a base, so both ends are tested; code that indexes
// vertices through a corner asks here first.
bool IsVertexOf(const std::vector<SPolyVertex>& vertices, int32_t vertex)
{
    return vertex >= 0 && static_cast<size_t>(vertex) < vertices.size();
}

math3d::SVector3 ToVector(const float (&p)[3])
{
    return {p[0], p[1], p[2]};
}

// The (u, v + 1.0) of a face's UV index; an object without UVs gives (0, 1.0).
std::pair<float, float> FaceUV(const SPolObject& object, int32_t index)
{
    // The range test also covers the second and third UV sets: BuildObjectMeshes looks up all
    // three for each corner, whether or not the object has them.
    if (index < 0 || static_cast<size_t>(index) >= object.uvs.size()) {
        return {0.0f, 1.0f};
    }
    const auto& uv = object.uvs[static_cast<size_t>(index)];
    // A stored (0.25, -0.25) becomes (0.25, 0.75). The fallback above equals a stored (0, 0) after
    // the same shift.
    return {uv.first, uv.second + 1.0f};
}

// A missing array reads as two zeros, and 0.0 is also the fallback handed over for each element,
// so callers need no null test of their own.
std::array<float, 2> ReadTwoFloats(IEXArrayReader* array)
{
    if (array == nullptr) {
        return {0.0f, 0.0f};
    }
    return {array->GetFloat(0, 0.0f), array->GetFloat(1, 0.0f)};
}

}  // namespace

// Hashes the same six fields that SNormalEqual compares. A field hashed here but not compared
// there would let equal normals hash apart.
size_t CPolyData::SNormalHash::operator()(const SPolyNormal& normal) const
{
    size_t seed = HashFloat(normal.direction[0]);
    HashInto(seed, HashFloat(normal.direction[1]));
    HashInto(seed, HashFloat(normal.direction[2]));
    HashInto(seed, std::hash<int32_t>()(normal.vertex));
    HashInto(seed, std::hash<int32_t>()(normal.object));
    HashInto(seed, std::hash<int32_t>()(normal.key));
    return seed;
}

// Directions must match exactly, with no tolerance. Vertex, object and sub-material key belong to
// the identity too, so two corners share an entry only when they meet at the same vertex within
// the same group of faces.
bool CPolyData::SNormalEqual::operator()(const SPolyNormal& a, const SPolyNormal& b) const
{
    return a.direction[0] == b.direction[0] && a.direction[1] == b.direction[1] &&
           a.direction[2] == b.direction[2] && a.vertex == b.vertex && a.object == b.object && a.key == b.key;
}

// A strict ordering: material, then sub-material, then opaque before blended, then plain before
// sprite. Flags are compared as zero or non-zero, so 1 and 2 tie. Full ties give false both ways,
// which leaves them in build order under the stable sort. MergeMeshes depends on the first two
// keys staying first.
bool CompareMeshes(const SPolyMesh& a, const SPolyMesh& b)
{
    if (a.material != b.material) {
        return a.material < b.material;
    }
    if (a.subMaterial != b.subMaterial) {
        return a.subMaterial < b.subMaterial;
    }
    if ((a.alphaBlend != 0) != (b.alphaBlend != 0)) {
        return a.alphaBlend == 0;
    }
    if ((a.sprite != 0) != (b.sprite != 0)) {
        return a.sprite == 0;
    }
    return false;
}

CPolyData::CPolyData(std::string name, CResourceCacheBase* cache)
    : CResourceCacheObject(std::move(name), cache)
{
}

// A false return stops at the failing step and leaves what was built so far in place; the next
// Load starts by clearing it. The definition may be null, and the model then keeps the settings
// its meshes were made with.
bool CPolyData::Load(const uint8_t* data, size_t size, IEXTreeReader* definition, const std::string& path,
                     IPolyTextureSource& textures, bool merge)
{
    // Reset also clears modelPath, so the path is stored after it. BuildMaterials needs it to find
    // the texture folder.
    Reset();
    modelPath = path;
    if (!ParsePolStream(data, size, textures)) {
        return false;
    }
    // Done while the corners still hold the UVs from the file, before CombineTextures changes the
    // first set, and before AddBackFaces adds copies that would enter the sums as well. Without a
    // normal texture the tangent list stays empty.
    if (AnyNormalTexture()) {
        ComputeTangents();
    }
    // Must precede the steps below: two-sided decides the back faces, scrolling and environment
    // mapping decide who may share a texture page, and blending and sprite flags are sort keys.
    ReadAdditionalData(definition);
    AddBackFaces();
    CountTriangles();
    if (!CombineTextures(textures)) {
        return false;
    }
    // Sorted after CombineTextures because that step gives meshes new material numbers. The sort
    // puts equal material pairs next to each other, which MergeMeshes relies on.
    std::stable_sort(meshes.begin(), meshes.end(),
                     [](const auto& a, const auto& b) { return CompareMeshes(*a, *b); });
    if (merge) {
        MergeMeshes();
    }
    return BuildHeightMap();
}

// Works on the meshes as Load left them: textures are not combined again, and meshes are neither
// sorted nor merged anew. With a null definition the motion table ends up empty, while offset,
// scale and shadowBoneRadius keep their values.
void CPolyData::ReloadAdditionalData(IEXTreeReader* definition)
{
    for (const auto& mesh : meshes) {
        // ReadMeshAdditionalData writes only the fields whose keys appear in the definition, so
        // the flags go back to their material's state before it runs.
        mesh->ResetFlags(FindMaterial(mesh->material, mesh->subMaterial));
    }
    // The motion table comes from the definition alone; read onto the old one,
    // its first-match look-ups would keep finding the old entries.
    motions.clear();
    ReadAdditionalData(definition);
    AddBackFaces();
    CountTriangles();
    // The definition may have named other height meshes; the corners were
    // checked by the load, so the collection cannot fail here.
    BuildHeightMap();
}

void CPolyData::Reset()
{
    heightMap.Build({});
    tangents.clear();
    bones.clear();
    meshes.clear();
    vertices.clear();
    normals.clear();
    // Holds positions in normals, so the two must be cleared together; a leftover entry would hand
    // out an index into the old list.
    normalIndex_.clear();
    materials.clear();
    motions.clear();
    modelPath.clear();
}

bool CPolyData::ParsePolStream(const uint8_t* data, size_t size, IPolyTextureSource& textures)
{
    CPolFile pol;
    pol.scale = kPolPositionScale;
    if (!pol.Read(data, size)) {
        // Only a failure that carries a message is reported; other refusals just return false.
        if (!pol.message.empty()) {
            ReportEngineError(pol.message);
        }
        return false;
    }
    // Materials come before meshes because BuildObjectMeshes and MakeMeshes look them up to group
    // faces by sub-material and to set the sprite flag.
    if (!BuildMaterials(pol, textures)) {
        return false;
    }
    BuildBones(pol);
    if (!BuildMeshes(pol)) {
        return false;
    }
    // The reader keeps the largest distance squared, so one root at the end is enough: 25 gives a
    // radius of 5.
    boundingRadius = std::sqrt(pol.largestSquaredDistance);
    return true;
}

// The map key is the material's position in the file's top-level list, the same number that
// objects carry. The first texture failure ends the build with the earlier materials already
// inserted.
bool CPolyData::BuildMaterials(const CPolFile& pol, IPolyTextureSource& textures)
{
    const std::string folder = common::RemoveFileName(modelPath);
    for (size_t j = 0; j < pol.materials.size(); ++j) {
        std::unique_ptr<SPolyMaterial> material = SPolyMaterial::FromNode(*pol.materials[j]);
        if (!material->LoadTextures(folder, textures)) {
            return false;
        }
        InsertMaterial(static_cast<int32_t>(j), std::move(material));
    }
    return true;
}

// The file's bone order is kept, since parentPosition and the bonePosition of the vertex weights
// are positions in this table and are used as indices without translation.
void CPolyData::BuildBones(const CPolFile& pol)
{
    bones.reserve(pol.bones.size());
    for (const SPolBone& source : pol.bones) {
        SPolyBone bone;
        bone.name = source.name;
        bone.parent = source.parentPosition;
        std::copy(std::begin(source.rotation), std::end(source.rotation), bone.rotation);
        std::copy(std::begin(source.position), std::end(source.position), bone.position);
        bones.push_back(std::move(bone));
    }
}

// Objects are built by ascending material number, and in file order within one material: materials
// 2, 0, 2 for objects 0, 1, 2 give the build order 1, 0, 2. Vertex numbers follow this build
// order, while each object keeps its file position for its normals.
bool CPolyData::BuildMeshes(const CPolFile& pol)
{
    meshes.clear();
    std::map<int32_t, std::vector<int32_t>> byMaterial;
    for (size_t o = 0; o < pol.objects.size(); ++o) {
        byMaterial[pol.objects[o]->material].push_back(static_cast<int32_t>(o));
    }
    for (const auto& [material, objects] : byMaterial) {
        for (int32_t o : objects) {
            if (!BuildObjectMeshes(*pol.objects[static_cast<size_t>(o)], o)) {
                return false;
            }
        }
    }
    return true;
}

// Returns the position of an equal normal already stored, or appends this one. Existing entries
// are not moved or changed, so indices held by corners stay valid until Reset clears the list.
int32_t CPolyData::FindOrAddNormal(const SPolyNormal& normal)
{
    const bool comparable = !std::isnan(normal.direction[0]) && !std::isnan(normal.direction[1]) &&
                            !std::isnan(normal.direction[2]);
    if (comparable) {
        if (const auto found = normalIndex_.find(normal); found != normalIndex_.end()) {
            return found->second;
        }
    }
    // A NaN direction equals nothing, so it always takes a new entry.
    const auto index = static_cast<int32_t>(normals.size());
    normals.push_back(normal);
    // A NaN key could not be found again, so storing it would only grow the map.
    if (comparable) {
        normalIndex_.emplace(normal, index);
    }
    return index;
}

// Appends the object's vertices to the shared list, converts its faces to engine triangles sorted
// into one group per sub-material, and hands each group to MakeMeshes. An object without faces
// adds its vertices but no mesh.
bool CPolyData::BuildObjectMeshes(const SPolObject& object, int32_t objectPosition)
{
    const int32_t m = object.material;
    const auto found = materials.find(m);
    // For a material without sub-materials the face's own number is ignored and all faces fall
    // into group 0, so they are not split for nothing.
    const bool multi = found != materials.end() && found->second->HasSubMaterials();

    // Face indices are local to the object. With 100 vertices already stored, a face's vertex 5
    // becomes 105.
    const auto first = static_cast<int32_t>(vertices.size());
    for (const SPolVertex& source : object.vertices) {
        SPolyVertex vertex;
        std::copy(std::begin(source.position), std::end(source.position), vertex.position);
        for (const SPolBoneWeight& weight : source.weights) {
            // Bones and weights are parallel lists. An unmatched bone is kept as -1 rather than
            // dropped, so the pairs stay aligned.
            vertex.bones.push_back(weight.bonePosition);
            vertex.weights.push_back(weight.weight);
        }
        vertices.push_back(std::move(vertex));
    }

    // An ordered map, so the object's meshes are made in ascending sub-material order.
    std::map<int32_t, std::vector<SPolyTriangle>> groups;
    for (const SPolFace& face : object.faces) {
        const int32_t key = multi ? face.subMaterial : 0;
        SPolyTriangle triangle;
        for (int k = 0; k < 3; ++k) {
            // The engine winds its triangles the other way round from the file.
            const int c = 2 - k;
            // Slots 0, 1, 2 take file corners 2, 1, 0. All attributes below are read through c,
            // which keeps a corner's vertex, normal, colour and UVs together while the order is
            // reversed.
            SPolyCorner& corner = triangle.corners[k];
            corner.vertex = first + face.vertex[c];
            SPolyNormal normal;
            std::copy(std::begin(face.normal[c]), std::end(face.normal[c]), normal.direction);
            normal.vertex = corner.vertex;
            normal.object = objectPosition;
            normal.key = key;
            corner.normal = FindOrAddNormal(normal);
            corner.colour = face.colour[c];
            corner.value = face.value[c];
            std::tie(corner.u1, corner.v1) = FaceUV(object, face.uv1[c]);
            std::tie(corner.u2, corner.v2) = FaceUV(object, face.uv2[c]);
            std::tie(corner.u3, corner.v3) = FaceUV(object, face.uv3[c]);
        }
        groups[key].push_back(triangle);
    }
    for (const auto& [key, triangles] : groups) {
        if (!MakeMeshes(object, key, triangles)) {
            return false;
        }
    }
    return true;
}

// Cuts one group into meshes greedily: triangles are added in order until the next would take the
// mesh's distinct bones over boneLimit, then a new mesh begins. With a limit of 4 and bones {0, 1,
// 2} in use, a triangle on {2, 3, 4} brings two new ones, 3 + 2 = 5, so it opens the next mesh,
// which starts with {2, 3, 4}.
bool CPolyData::MakeMeshes(const SPolObject& object, int32_t key, const std::vector<SPolyTriangle>& triangles)
{
    const int32_t m = object.material;
    // An out-of-range or empty sub-material slot becomes 0 here, so the mesh stores the number
    // that is really drawn. The normals keep the original key.
    const int32_t sub = ResolveSubMaterial(m, key);
    const SPolyMaterial* material = FindMaterial(m, sub);
    const bool sprite = material != nullptr && material->sprite != 0;
    const auto start = [&]() {
        return std::make_unique<SPolyMesh>(object.name, m, sub, object.hasSecondUV != 0,
                                           object.hasThirdUV != 0, sprite);
    };
    std::unique_ptr<SPolyMesh> mesh = start();
    std::set<int32_t> used;
    // The distinct bones of one triangle.
    std::vector<int32_t> own;
    for (const SPolyTriangle& triangle : triangles) {
        // All three corners are checked before the loop below indexes vertices with them; one bad
        // index refuses the model.
        for (const SPolyCorner& corner : triangle.corners) {
            if (!IsVertexOf(vertices, corner.vertex)) {
                return false;
            }
        }
        // A weight whose bone matched nothing is drawn as bone 0 with weight 0
        // and takes no place in a bone list.
        own.clear();
        for (const SPolyCorner& corner : triangle.corners) {
            for (int32_t bone : vertices[static_cast<size_t>(corner.vertex)].bones) {
                if (bone >= 0 && std::find(own.begin(), own.end(), bone) == own.end()) {
                    own.push_back(bone);
                }
            }
        }
        // Only bones the mesh does not use yet count towards the limit.
        const auto fresh =
            std::count_if(own.begin(), own.end(), [&used](int32_t bone) { return !used.contains(bone); });
        // The test for an empty mesh lets a triangle that alone exceeds the limit be stored
        // anyway, instead of pushing a mesh without triangles. A negative limit counts as 0, and
        // then each triangle that has bones gets a mesh of its own.
        if (used.size() + static_cast<size_t>(fresh) > static_cast<size_t>(std::max(boneLimit, 0)) &&
            !mesh->triangles.empty()) {
            // The bone list is made from the finished triangle set, so it has to run before the
            // mesh is moved away.
            mesh->UpdateBoneList(vertices);
            meshes.push_back(std::move(mesh));
            mesh = start();
            used.clear();
        }
        used.insert(own.begin(), own.end());
        mesh->triangles.push_back(triangle);
    }
    // The loop closes a mesh only when the next one starts, so the last is always stored here.
    mesh->UpdateBoneList(vertices);
    meshes.push_back(std::move(mesh));
    return true;
}

// Adds each triangle's tangent to its three vertices and normalizes the sums, so a vertex shared
// by several triangles gets their blended direction. The result is parallel to vertices, one
// tangent for each.
void CPolyData::ComputeTangents()
{
    std::vector<math3d::SVector3> sums(vertices.size());
    for (const auto& mesh : meshes) {
        for (const SPolyTriangle& triangle : mesh->triangles) {
            const SPolyCorner* c = triangle.corners;
            // Tested before any position is read; such a triangle is left out of the sums.
            if (!IsVertexOf(vertices, c[0].vertex) || !IsVertexOf(vertices, c[1].vertex) ||
                !IsVertexOf(vertices, c[2].vertex)) {
                continue;
            }
            const math3d::SVector3 t =
                ComputeTangent(ToVector(vertices[static_cast<size_t>(c[0].vertex)].position),
                               ToVector(vertices[static_cast<size_t>(c[1].vertex)].position),
                               ToVector(vertices[static_cast<size_t>(c[2].vertex)].position),
                               {c[0].u1, c[0].v1}, {c[1].u1, c[1].v1}, {c[2].u1, c[2].v1});
            for (const SPolyCorner& corner : triangle.corners) {
                math3d::SVector3& sum = sums[static_cast<size_t>(corner.vertex)];
                sum.x += t.x;
                sum.y += t.y;
                sum.z += t.z;
            }
        }
    }
    tangents.clear();
    tangents.reserve(sums.size());
    for (math3d::SVector3& sum : sums) {
        sum.Normalize();
        // A usable sum has a squared length near 1 by now. One that is still shorter than 0.5, for
        // instance because opposite tangents cancelled, is replaced by the x axis so that the
        // vertex has a unit direction.
        if (sum.x * sum.x + sum.y * sum.y + sum.z * sum.z < 0.25f) {
            sum = {1.0f, 0.0f, 0.0f};
        }
        tangents.push_back({sum.x, sum.y, sum.z});
    }
}

// A null definition changes nothing. With a definition, each missing key writes its default:
// offset zeros, scale 1.0, shadowBoneRadius 0.1.
void CPolyData::ReadAdditionalData(IEXTreeReader* definition)
{
    if (definition == nullptr) {
        return;
    }
    const common::CEXTreeReader tree(definition);
    IEXArrayReader* position = tree.GetArray("オフセット位置"_sj);
    for (int32_t i = 0; i < 3; ++i) {
        offset[i] = position != nullptr ? position->GetFloat(i, 0.0f) : 0.0f;
    }
    scale = tree.GetFloat("スケール"_sj, 1.0f);
    shadowBoneRadius = tree.GetFloat("影ボーン半径"_sj, 0.1f);
    ReadMeshAdditionalData(definition);
    ReadMotionTable(definition);
}

// Each sub-tree is named after the meshes it applies to. Entries are applied in order, so when two
// select the same mesh the later one wins for the keys both contain. Unknown keys are ignored, and
// keys that are absent leave the mesh field as it was.
void CPolyData::ReadMeshAdditionalData(IEXTreeReader* definition)
{
    const common::CEXTreeReader tree(common::CEXTreeReader(definition).FindEntry("メッシュ追加データ"_sj));
    if (tree.Get() == nullptr) {
        return;
    }
    const int32_t count = tree.Get()->GetEmptyEntryCount();
    for (int32_t e = 0; e < count; ++e) {
        const std::string name = tree.GetEmptyEntryName(e);
        const common::CEXTreeReader entry(tree.FindChildEntry(name.c_str()));
        if (entry.Get() == nullptr) {
            continue;
        }
        const std::vector<SPolyMesh*> selected = FindMeshesByName(name, entry.GetInt("部分指定"_sj, 0) != 0);
        const int32_t values = entry.Get()->GetValueEntryCount();
        for (int32_t v = 0; v < values; ++v) {
            const std::string key = entry.GetValueEntryName(v);
            const char* k = key.c_str();
            // The value is read once and written to all selected meshes; any non-zero integer is
            // stored as 1.
            const auto flag = [&](uint8_t SPolyMesh::*field) {
                const uint8_t on = entry.GetInt(k, 0) != 0 ? 1 : 0;
                for (SPolyMesh* mesh : selected) {
                    mesh->*field = on;
                }
            };
            const auto number = [&](float SPolyMesh::*field) {
                const float value = entry.GetFloat(k, 0.0f);
                for (SPolyMesh* mesh : selected) {
                    mesh->*field = value;
                }
            };
            // One number drives two fields: 0.5 stores 0.5 and turns drawing on, while 0 or a
            // negative value is stored but turns it off.
            if (key == "シャドウ描画"_sj) {
                const float value = entry.GetFloat(k, 0.0f);
                for (SPolyMesh* mesh : selected) {
                    mesh->shadowValue = value;
                    mesh->shadowDraw = value > 0.0f ? 1 : 0;
                }
            } else if (key == "Ｚバッファ書き込み"_sj) {
                flag(&SPolyMesh::zWrite);
            } else if (key == "ＵＶ座標スクロール"_sj) {
                // A non-zero scroll also keeps the mesh off the shared texture pages, see
                // CanJoinAtlas.
                const auto scroll = ReadTwoFloats(entry.GetArray(k));
                for (SPolyMesh* mesh : selected) {
                    mesh->scrollU = scroll[0];
                    mesh->scrollV = scroll[1];
                }
            } else if (key == "スペキュラ色"_sj) {
                IEXArrayReader* array = entry.GetArray(k);
                for (SPolyMesh* mesh : selected) {
                    for (int32_t i = 0; i < 3; ++i) {
                        mesh->specular[i] = array != nullptr ? array->GetFloat(i, 0.0f) : 0.0f;
                    }
                    // The fourth component is fixed; only three are read from the array.
                    mesh->specular[3] = 1.0f;
                }
            } else if (key == "スペキュラ強度"_sj) {
                number(&SPolyMesh::specularStrength);
            } else if (key == "パララクススケール"_sj) {
                number(&SPolyMesh::parallaxScale);
            } else if (key == "レリーフスケール"_sj) {
                number(&SPolyMesh::reliefScale);
            } else if (key == "高さ当たり判定"_sj) {
                flag(&SPolyMesh::heightCollision);
            } else if (key == "ブレンドモード"_sj) {
                // Any string other than this one switches additive blending off.
                const int32_t additive = entry.GetString(k, "") == "加算合成"_sj ? 1 : 0;
                for (SPolyMesh* mesh : selected) {
                    mesh->additive = additive;
                }
            } else if (key == "メッシュ統合許可"_sj) {
                flag(&SPolyMesh::mergeAllowed);
            } else if (key == "スカイドーム描画"_sj) {
                flag(&SPolyMesh::skyDome);
            } else if (key == "アルファブレンディング"_sj) {
                flag(&SPolyMesh::alphaBlend);
            } else if (key == "ライティング"_sj) {
                flag(&SPolyMesh::lighting);
            } else if (key == "シャドウ生成"_sj) {
                flag(&SPolyMesh::makeShadow);
            } else if (key == "環境マッピング"_sj) {
                flag(&SPolyMesh::envMapping);
            } else if (key == "両面レンダリング"_sj) {
                flag(&SPolyMesh::twoSided);
            } else if (key == "スプライト抜き"_sj) {
                flag(&SPolyMesh::sprite);
            }
        }
    }
}

void CPolyData::ReadMotionTable(IEXTreeReader* definition)
{
    IEXTreeReader* table = common::CEXTreeReader(definition).FindEntry("モーション"_sj);
    if (table == nullptr) {
        return;
    }
    // Every entry counts, a sub-tree or a plain value: one that is not a tree
    // still gives its key with an empty motion name and frames 0.
    const common::CEXTreeReader tree(table);
    const auto append = [&](const std::string& key) {
        const common::CEXTreeReader entry(tree.FindEntry(key.c_str()));
        SPolyMotionEntry motion;
        motion.key = key;
        motion.motionName = entry.GetString("モーション名"_sj, "");
        const auto frames = ReadTwoFloats(entry.GetArray("フレーム"_sj));
        motion.firstFrame = frames[0];
        motion.lastFrame = frames[1];
        if (IEXArrayReader* loop = entry.GetArray("ループフレーム"_sj)) {
            const auto loopFrames = ReadTwoFloats(loop);
            motion.loopFirstFrame = loopFrames[0];
            motion.loopLastFrame = loopFrames[1];
        } else {
            // Without a loop range the whole motion loops: frames 10 to 40 give a loop of 10 to
            // 40.
            motion.loopFirstFrame = motion.firstFrame;
            motion.loopLastFrame = motion.lastFrame;
        }
        motions.push_back(std::move(motion));
    };
    // Sub-trees are appended before plain values, so if both hold the same key, FindMotionEntry
    // returns the sub-tree.
    const int32_t trees = table->GetEmptyEntryCount();
    for (int32_t i = 0; i < trees; ++i) {
        append(tree.GetEmptyEntryName(i));
    }
    const int32_t values = table->GetValueEntryCount();
    for (int32_t i = 0; i < values; ++i) {
        append(tree.GetValueEntryName(i));
    }
}

// Gives two-sided meshes a second set of triangles that face the other way, with negated normals.
// The new normals go through FindOrAddNormal, so the list grows only by directions it does not
// hold yet for that vertex, object and key.
void CPolyData::AddBackFaces()
{
    for (const auto& mesh : meshes) {
        if (!mesh->twoSided) {
            continue;
        }
        std::vector<SPolyTriangle> copies = mesh->triangles;
        for (SPolyTriangle& triangle : copies) {
            for (SPolyCorner& corner : triangle.corners) {
                // A corner whose normal index is out of range keeps it unchanged; the triangle is
                // still copied.
                if (corner.normal < 0 || static_cast<size_t>(corner.normal) >= normals.size()) {
                    continue;
                }
                // Copied by value on purpose: FindOrAddNormal may append to normals and move its
                // storage, which would leave a reference dangling.
                SPolyNormal flipped = normals[static_cast<size_t>(corner.normal)];
                for (float& d : flipped.direction) {
                    d = -d;
                }
                corner.normal = FindOrAddNormal(flipped);
            }
            // Exchanging two corners reverses the winding: 0, 1, 2 becomes 0, 2, 1.
            std::swap(triangle.corners[1], triangle.corners[2]);
        }
        mesh->AppendBackFaces(std::move(copies));
    }
}

// Summed in 64 bits and capped at INT32_MAX, so a huge total cannot wrap to a negative count. Back
// faces are included.
void CPolyData::CountTriangles()
{
    int64_t count = 0;
    for (const auto& mesh : meshes) {
        count += static_cast<int64_t>(mesh->triangles.size());
    }
    triangleCount = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// On a shared page a texture covers only part of the surface, so coordinates that wrap or scroll
// would run into its neighbours. Materials with several frames and meshes with environment mapping
// stay out as well.
bool CPolyData::CanJoinAtlas(const SPolyMesh& mesh) const
{
    if (mesh.scrollU != 0.0f || mesh.scrollV != 0.0f) {
        return false;
    }
    const SPolyMaterial* material = FindMaterial(mesh.material, mesh.subMaterial);
    if (material == nullptr || material->frames.size() > 1) {
        return false;
    }
    return !mesh.WrapsFirstUV() && mesh.envMapping == 0;
}

// Works in passes: pack the surfaces of suitable meshes, make one material per page, point the
// meshes at the pages, then drop materials nobody uses. The suitability test runs again in the
// third pass and gives the same answer, since a mesh and its material are unchanged until it is
// redirected. With no suitable mesh it succeeds without adding anything.
bool CPolyData::CombineTextures(IPolyTextureSource& textures)
{
    // Meshes whose colour texture may move onto a shared page.
    const auto atlasTexture = [this](const SPolyMesh& mesh) -> ISurface* {
        const SPolyMaterial* material = FindMaterial(mesh.material, mesh.subMaterial);
        if (material == nullptr || material->lightMap || material->normalTexture || mesh.thirdUV != 0 ||
            !CanJoinAtlas(mesh)) {
            return nullptr;
        }
        for (const SPolTextureEntry& entry : material->entries) {
            // The factors must be exactly 1.0 in all entries of the material, not just the first.
            if (entry.uFactor != 1.0f || entry.vFactor != 1.0f) {
                return nullptr;
            }
        }
        if (material->frames.empty() || !material->frames[0]) {
            return nullptr;
        }
        return material->frames[0]->GetSurface().Get();
    };

    CTexturePacker packer(common::CSize(kAtlasPageSize, kAtlasPageSize));
    std::set<const SPolyMaterial*> combined;
    for (const auto& mesh : meshes) {
        ISurface* surface = atlasTexture(*mesh);
        if (surface == nullptr) {
            continue;
        }
        // Several meshes or materials may show the same surface. It is packed once, but each of
        // those materials is still noted as a candidate for removal.
        bool held = false;
        for (const auto& page : packer.Pages()) {
            held = held || CTexturePacker::ContainsTexture(*page, surface);
        }
        if (held || packer.Insert(surface)) {
            combined.insert(FindMaterial(mesh->material, mesh->subMaterial));
        }
    }
    // Packing ends here; the pages are turned into surfaces only after the last insert.
    packer.Finish();

    const auto& pages = packer.Pages();
    for (size_t k = 0; k < pages.size(); ++k) {
        common::CInterfacePtr<ISurface> surface =
            pages[k]->BuildSurface(textures.GetSurfaceFactory(), textures.GetGraph());
        if (!surface) {
            return false;
        }
        const std::string name =
            common::Format("Combine(%d) Numof(%d)", static_cast<int32_t>(k), pages[k]->Entries().size());
        auto material = std::make_unique<SPolyMaterial>(name, false, std::vector<SPolTextureEntry>());
        GameTexturePtr texture = textures.MakeTexture(surface.Get(), name);
        if (!texture) {
            return false;
        }
        material->frames.push_back(std::move(texture));
        // Page materials are numbered upwards from atlasMaterialBase, and the redirect below
        // computes the same number from the page index.
        InsertMaterial(atlasMaterialBase + static_cast<int32_t>(k), std::move(material));
    }

    for (const auto& mesh : meshes) {
        ISurface* surface = atlasTexture(*mesh);
        if (surface == nullptr) {
            continue;
        }
        for (size_t d = 0; d < pages.size(); ++d) {
            STexturePlacement placement;
            // A surface found on no page leaves the mesh with its own material and UVs.
            if (!pages[d]->GetPlacement(surface, placement)) {
                continue;
            }
            mesh->material = atlasMaterialBase + static_cast<int32_t>(d);
            mesh->subMaterial = 0;
            mesh->TransformFirstUV(placement.scaleU, placement.offsetU, placement.scaleV, placement.offsetV);
            break;
        }
    }

    // A packed texture may still be needed: if two meshes share a material and one of them wraps
    // its UVs, that one was not moved and the material has to stay.
    for (const SPolyMaterial* material : combined) {
        const bool used = std::any_of(meshes.begin(), meshes.end(), [&](const auto& mesh) {
            return FindMaterial(mesh->material, mesh->subMaterial) == material;
        });
        if (!used) {
            RemoveMaterial(material);
        }
    }
    return true;
}

// Lets each mesh absorb the later ones it is compatible with. Merged meshes become null entries
// first and are erased at the end, so the indices of both loops stay valid.
void CPolyData::MergeMeshes()
{
    for (size_t i = 0; i < meshes.size(); ++i) {
        if (!meshes[i]) {
            continue;
        }
        for (size_t j = i + 1; j < meshes.size(); ++j) {
            if (!meshes[j]) {
                continue;
            }
            // The meshes are sorted by material and sub-material first: past
            // the first other pair nothing can merge with mesh i.
            if (meshes[j]->material != meshes[i]->material ||
                meshes[j]->subMaterial != meshes[i]->subMaterial) {
                break;
            }
            // Asked anew against the grown mesh i, because each merge can add bones towards the
            // limit. A refusal does not end the search; a later mesh of the same material may
            // still fit.
            if (meshes[i]->CanMerge(*meshes[j], boneLimit)) {
                meshes[i]->MergeFrom(*meshes[j]);
                meshes[j].reset();
            }
        }
    }
    std::erase_if(meshes, [](const auto& mesh) { return !mesh; });
}

// The map is emptied first, so a model whose height meshes were switched off ends with an empty
// map and still succeeds. It fails only when a selected mesh refers to a vertex that does not
// exist.
bool CPolyData::BuildHeightMap()
{
    heightMap.Build({});
    const bool any = std::any_of(meshes.begin(), meshes.end(),
                                 [](const auto& mesh) { return mesh->HasHeightCollision(); });
    if (!any) {
        return true;
    }
    std::vector<SInputTriangle> triangles;
    if (!CollectTriangles([](const SPolyMesh& mesh) { return mesh.HasHeightCollision(); }, triangles)) {
        return false;
    }
    heightMap.Build(triangles);
    return true;
}

// Appends to the caller's list, which after a false return may already hold some triangles.
// Positions are copied from vertices as they are, without offset or scale.
bool CPolyData::CollectTriangles(const std::function<bool(const SPolyMesh&)>& select,
                                 std::vector<SInputTriangle>& triangles) const
{
    for (const auto& mesh : meshes) {
        if (!select(*mesh)) {
            continue;
        }
        for (const SPolyTriangle& triangle : mesh->triangles) {
            SInputTriangle record;
            for (int k = 0; k < 3; ++k) {
                const int32_t vertex = triangle.corners[k].vertex;
                if (!IsVertexOf(vertices, vertex)) {
                    return false;
                }
                const float* p = vertices[static_cast<size_t>(vertex)].position;
                record.points[k] = {p[0], p[1], p[2]};
            }
            triangles.push_back(record);
        }
    }
    return true;
}

// A number already taken keeps its old material; emplace does not replace, and the new one is
// destroyed.
void CPolyData::InsertMaterial(int32_t index, std::unique_ptr<SPolyMaterial> material)
{
    materials.emplace(index, std::move(material));
}

// Follows the same fallback as FindMaterial but returns the number. With three filled slots, 1
// stays 1, while 3 and -1 become 0; an empty slot also gives 0. A material without sub-materials,
// or an unknown one, returns the number unchanged.
int32_t CPolyData::ResolveSubMaterial(int32_t index, int32_t subMaterial) const
{
    const auto found = materials.find(index);
    if (found == materials.end() || !found->second->HasSubMaterials()) {
        return subMaterial;
    }
    const auto& subs = found->second->subMaterials;
    return subMaterial >= 0 && static_cast<size_t>(subMaterial) < subs.size() &&
                   subs[static_cast<size_t>(subMaterial)]
               ? subMaterial
               : 0;
}

// A material without sub-materials answers for any sub-material number. Otherwise an unusable
// number falls back to slot 0, which relies on HasSubMaterials being true only for a non-empty
// list. The result can be null, and the map keeps ownership.
SPolyMaterial* CPolyData::FindMaterial(int32_t index, int32_t subMaterial) const
{
    const auto found = materials.find(index);
    if (found == materials.end()) {
        return nullptr;
    }
    SPolyMaterial* material = found->second.get();
    if (!material->HasSubMaterials()) {
        return material;
    }
    const auto& subs = material->subMaterials;
    if (subMaterial >= 0 && static_cast<size_t>(subMaterial) < subs.size() &&
        subs[static_cast<size_t>(subMaterial)]) {
        return subs[static_cast<size_t>(subMaterial)].get();
    }
    return subs[0].get();
}

bool CPolyData::AnyNormalTexture() const
{
    return std::any_of(materials.begin(), materials.end(),
                       [](const auto& entry) { return entry.second->HasNormalTexture(); });
}

// Searches by address, top-level materials first, then their sub-materials. Removing a top-level
// entry destroys it, so the caller's pointer must not be followed afterwards. Returning right
// after the erase avoids using the invalid iterator.
bool CPolyData::RemoveMaterial(const SPolyMaterial* material)
{
    for (auto entry = materials.begin(); entry != materials.end(); ++entry) {
        if (entry->second.get() == material) {
            materials.erase(entry);
            return true;
        }
    }
    for (auto& entry : materials) {
        if (entry.second->RemoveSubMaterial(material)) {
            return true;
        }
    }
    return false;
}

// An index outside the table gives false and leaves name as it was.
bool CPolyData::GetBoneName(int32_t index, std::string& name) const
{
    if (index < 0 || static_cast<size_t>(index) >= bones.size()) {
        return false;
    }
    name = bones[static_cast<size_t>(index)].name;
    return true;
}

// A true result can still deliver -1, which marks a bone without a parent.
bool CPolyData::GetBoneParent(int32_t index, int32_t& parent) const
{
    if (index < 0 || static_cast<size_t>(index) >= bones.size()) {
        return false;
    }
    parent = bones[static_cast<size_t>(index)].parent;
    return true;
}

std::vector<int32_t> CPolyData::GetRootBones() const
{
    std::vector<int32_t> roots;
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].parent == -1) {
            roots.push_back(static_cast<int32_t>(i));
        }
    }
    return roots;
}

// Tries three rules in turn: the first bone with "(Root)" in its name, whatever its parent; then,
// among several parentless bones, the first whose name contains "Root"; then the first parentless
// bone. The 0 returned when there is none also covers an empty table, so it need not be a valid
// position.
int32_t CPolyData::FindRootBone() const
{
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].name.find("(Root)") != std::string::npos) {
            return static_cast<int32_t>(i);
        }
    }
    const std::vector<int32_t> roots = GetRootBones();
    if (roots.empty()) {
        return 0;
    }
    for (int32_t root : roots) {
        if (roots.size() > 1 && bones[static_cast<size_t>(root)].name.find("Root") != std::string::npos) {
            return root;
        }
    }
    return roots[0];
}

bool CPolyData::GetBoundingBox(math3d::SVector3& minimum, math3d::SVector3& maximum) const
{
    if (vertices.empty()) {
        return false;
    }
    // Starting from a real vertex instead of zeros keeps the box from being stretched to the
    // origin when the model lies away from it. Offset and scale are not applied.
    minimum = maximum = ToVector(vertices[0].position);
    for (const SPolyVertex& vertex : vertices) {
        minimum = {std::min(minimum.x, vertex.position[0]), std::min(minimum.y, vertex.position[1]),
                   std::min(minimum.z, vertex.position[2])};
        maximum = {std::max(maximum.x, vertex.position[0]), std::max(maximum.y, vertex.position[1]),
                   std::max(maximum.z, vertex.position[2])};
    }
    return true;
}

// Treats positions as row vectors, with the translation in row 3 of the matrix. The result has one
// entry per vertex in the same order, so vertex indices fit it too.
std::vector<math3d::SVector3> CPolyData::GetTransformedPositions(const math3d::SMatrix44& m) const
{
    std::vector<math3d::SVector3> positions;
    positions.reserve(vertices.size());
    for (const SPolyVertex& vertex : vertices) {
        const float* p = vertex.position;
        float x = p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0);
        float y = p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1);
        float z = p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2);
        const float w = p[0] * m(0, 3) + p[1] * m(1, 3) + p[2] * m(2, 3) + m(3, 3);
        // A w of 1 needs no division and a w of 0 allows none. For (2, 4, 6) with w = 2 the stored
        // point is (1, 2, -3), the last sign coming from the flip below.
        if (w != 0.0f && w != 1.0f) {
            const float inverse = 1.0f / w;
            x *= inverse;
            y *= inverse;
            z *= inverse;
        }
        // Negating z mirrors the model into the opposite handedness; GetFbxPolygonIndices reverses
        // the corner order to match.
        positions.push_back({x, y, -z});
    }
    return positions;
}

std::vector<int32_t> CPolyData::GetFbxPolygonIndices() const
{
    std::vector<int32_t> indices;
    for (const auto& mesh : meshes) {
        for (const SPolyTriangle& triangle : mesh->triangles) {
            indices.push_back(triangle.corners[0].vertex);
            indices.push_back(triangle.corners[2].vertex);
            // FBX marks the last index of a polygon by its bitwise complement. Corners 4, 5, 6 are
            // written as 4, 6, -6, since ~5 is -6.
            indices.push_back(~triangle.corners[1].vertex);
        }
    }
    return indices;
}

// An empty name selects all meshes. With partial set, "arm" also finds "left_arm"; otherwise the
// names must be identical. The pointers are not owned and end with the meshes, for example when a
// new Load resets them.
std::vector<SPolyMesh*> CPolyData::FindMeshesByName(const std::string& name, bool partial) const
{
    std::vector<SPolyMesh*> found;
    for (const auto& mesh : meshes) {
        if (name.empty() || (partial ? mesh->name.find(name) != std::string::npos : mesh->name == name)) {
            found.push_back(mesh.get());
        }
    }
    return found;
}

// The first entry with the key wins, and null means there is none. The pointer leads into motions,
// so it does not outlive a reload.
const SPolyMotionEntry* CPolyData::FindMotionEntry(const std::string& key) const
{
    for (const SPolyMotionEntry& entry : motions) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

const SPolyMotionEntry* CPolyData::FindMotionEntryByMotionName(const std::string& motionName) const
{
    for (const SPolyMotionEntry& entry : motions) {
        if (entry.motionName == motionName) {
            return &entry;
        }
    }
    return nullptr;
}

std::string CPolyData::GetModelInfo() const
{
    std::string text = common::Format("頂点数 = %d\n"_sj, vertices.size());
    text += common::Format("法線数 = %d\n"_sj, normals.size());
    text += common::Format("ボーン数 = %d\n"_sj, bones.size());
    text += "\n";
    // Counts meshes after splitting and merging, which can differ from the number of objects in
    // the file.
    text += common::Format("オブジェクト数 = %d\n"_sj, meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        const SPolyMesh& mesh = *meshes[i];
        text += common::Format("[%3d]", i);
        text += common::Format(
            " \"%s\" 統合(%d)\n    Mat(%2d, %2d), Alpha(%d), Sprite(%d), UVWrap(%d), 使用ボーン数 = %3d, ポリゴン数 = %4d\n"_sj,
            mesh.name, mesh.mergeCount, mesh.material, mesh.subMaterial, mesh.alphaBlend, mesh.sprite,
            mesh.WrapsFirstUV() ? 1 : 0, mesh.CollectBones(vertices).size(), mesh.triangles.size());
    }
    return text;
}

std::string CPolyData::GetTextureInfo() const
{
    std::string text;
    for (const auto& [index, material] : materials) {
        text += material->GetTextureInfo(0);
    }
    return text;
}

// Collecting into a set counts a texture shared by several materials once. Each surface adds width
// x height x 4 x 1.5, so 256 x 256 gives 393216; the product is formed in double to keep large
// sizes from overflowing an int. Textures without a surface add nothing.
int64_t CPolyData::EstimateTextureMemory() const
{
    std::set<CGameTexture*> textures;
    for (const auto& [index, material] : materials) {
        material->CollectTextures(textures);
    }
    int64_t total = 0;
    for (CGameTexture* texture : textures) {
        const CGameTexture::SurfacePtr surface = texture->GetSurface();
        if (surface) {
            total += static_cast<int64_t>(static_cast<double>(surface->GetWidth()) * surface->GetHeight() *
                                          4 * 1.5);
        }
    }
    return total;
}

}  // namespace lumboengine
