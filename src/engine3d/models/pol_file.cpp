/*
 * Parses a POL model from memory in file order: header, materials, objects, then bones. The
 * version read from the header selects the layout of nearly every later part, so the readers must
 * run in that order and consume exactly their own bytes. Each count that sizes a list is first
 * compared with the bytes left, so a damaged file fails before a huge allocation. Vertices name
 * bones by id and the bones come last, so Read turns the ids into list positions at the end. On
 * failure Read returns false and may leave partly filled lists.
 */
#include "engine3d/models/pol_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace lumboengine {

namespace {

using fileimage::CFileImageAnalyser;

// Smallest sizes of one entry, so that a count is refused before its list is sized.
constexpr uint64_t kMinTableMaterial = 1 + 4 + 4;     // name, texture count, sub-material count
constexpr uint64_t kMinSubMaterial = 1 + 4;           // name, texture count
constexpr uint64_t kMinTreeMaterial = 1 + 4 + 4 + 4;  // name, flag, texture count, child count
constexpr uint64_t kMinObjectSlot = 4;
// Id and parent id take 8 bytes, the position 12 and the rotation 16.
constexpr uint64_t kBoneFixedSize = 36;
constexpr uint64_t kMinBone = 1 + kBoneFixedSize;
// Three index triples (vertex, first UV, colour) take 36 bytes, the three corner normals 36 and
// the sub-material 4. Each optional triple adds kFaceTripleSize.
constexpr uint64_t kFaceBaseSize = 76;
constexpr uint64_t kFaceTripleSize = 12;

bool CountFits(const CFileImageAnalyser& in, uint64_t count, uint64_t entrySize)
{
    // Divides instead of multiplying, so a huge count cannot overflow the test. With 100 bytes
    // left and entries of 16, six fit and a count of 7 is refused.
    return count <= in.GetRemaining() / entrySize;
}

bool ReadU16(CFileImageAnalyser& in, int32_t& value)
{
    uint8_t bytes[2];
    if (!in.ReadBytes(bytes, 2)) {
        return false;
    }
    // Little-endian and sign-extended: the bytes FF FF give -1, as the 32-bit form of the same
    // field would. The caller treats a negative weight count as no weights.
    value = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
    return true;
}

bool ReadFloats(CFileImageAnalyser& in, float* values, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (!in.ReadFloat(values[i])) {
            return false;
        }
    }
    return true;
}

bool ReadTriple(CFileImageAnalyser& in, uint32_t (&values)[3])
{
    return in.ReadUInt(values[0]) && in.ReadUInt(values[1]) && in.ReadUInt(values[2]);
}

// A channel of 0.0 to 1.0 as a byte: out-of-range values clamp (so a red of
// 2.0 cannot spill into alpha) and NaN gives 0.
uint32_t ChannelByte(float channel)
{
    const float scaled = channel * 255.0f;
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // lands here instead of reaching the cast. The cast below truncates: 0.5 scales to 127.5 and
    // gives 127.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<uint32_t>(scaled);
}

// Sort keys ascending with NaN after every number, so the order stays strict.
bool KeyBefore(float a, float b)
{
    // Two NaN keys compare as equal, since neither comes before the other. A plain a < b would
    // make NaN equal to every number at once, which breaks the ordering std::stable_sort requires.
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return a < b;
}

// Largest weight first; NaN counts as the smallest.
bool WeightBefore(const SPolBoneWeight& a, const SPolBoneWeight& b)
{
    if (std::isnan(a.weight)) {
        return false;
    }
    return std::isnan(b.weight) || a.weight > b.weight;
}

void NormaliseWeights(std::vector<SPolBoneWeight>& weights)
{
    float sum = 0.0f;
    for (const SPolBoneWeight& weight : weights) {
        sum += weight.weight;
    }
    // Sums from 0.95 to 1.05 are taken as rounding and kept. Weights 1 and 1 become 0.5 each,
    // while 0.5 and 0.48 stay as they are. A zero, negative or NaN sum fails the first test and
    // leaves the weights alone.
    if (sum > 0.0f && (sum < 0.95f || sum > 1.05f)) {
        const float inverse = 1.0f / sum;
        for (SPolBoneWeight& weight : weights) {
            weight.weight *= inverse;
        }
    }
}

// Cuts a vertex down to its four heaviest bones and rescales those to a sum of 1. Weights 0.4,
// 0.3, 0.1, 0.1, 0.1 lose one 0.1, leaving 0.9, and become about 0.44, 0.33, 0.11 and 0.11. The
// stable sort makes the earlier of equal weights win. Vertices with four or fewer keep their file
// order.
void LimitWeights(SPolObject& object)
{
    for (SPolVertex& vertex : object.vertices) {
        if (vertex.weights.size() < 5) {
            continue;
        }
        std::stable_sort(vertex.weights.begin(), vertex.weights.end(), WeightBefore);
        vertex.weights.resize(4);
        float sum = 0.0f;
        for (const SPolBoneWeight& weight : vertex.weights) {
            sum += weight.weight;
        }
        // Four zero weights stay zero rather than becoming NaN.
        if (!(sum > 0.0f)) {
            continue;
        }
        const float inverse = 1.0f / sum;
        for (SPolBoneWeight& weight : vertex.weights) {
            weight.weight *= inverse;
        }
    }
}

bool IndicesWithin(const uint32_t (&indices)[3], size_t size)
{
    // The indices are unsigned, so a negative number in the file shows up as a very large one and
    // fails the same test.
    return indices[0] < size && indices[1] < size && indices[2] < size;
}

void CopyIndices(int32_t (&to)[3], const uint32_t (&from)[3])
{
    for (int32_t i = 0; i < 3; ++i) {
        to[i] = static_cast<int32_t>(from[i]);
    }
}

}  // namespace

bool CPolFile::Read(const uint8_t* data, size_t size)
{
    // Clears the results of an earlier read, so one object can read several files. scale is left
    // alone because it is an input: the readers multiply positions by it, so it must be set before
    // the call.
    version = -1;
    materials.clear();
    objects.clear();
    bones.clear();
    largestSquaredDistance = 0.0f;
    message.clear();
    CFileImageAnalyser in(data, data == nullptr ? 0 : size);
    if (!ReadHeader(in)) {
        return false;
    }
    // Versions below 4 store a flat table with one level of sub-materials; later ones store a tree
    // of any shape up to a depth limit.
    if (!(version < 4 ? ReadMaterialTable(in) : ReadMaterialTree(in))) {
        return false;
    }
    if (!ReadObjects(in) || !ReadBones(in)) {
        return false;
    }
    // A model without bones may have vertices without weights, so the check applies only when
    // there are bones.
    if (!bones.empty() && !CheckBoneLinks()) {
        return false;
    }
    ResolveBoneLinks();
    return true;
}

bool CPolFile::ReadHeader(CFileImageAnalyser& in)
{
    std::string tag;
    uint32_t fileVersion = 0;
    // The version is compared unsigned, so a negative number in the file is refused as too large.
    // version stays at -1 until the header is accepted.
    if (!in.ReadString(tag) || tag != "POL" || !in.ReadUInt(fileVersion) || fileVersion > kMaxPolVersion) {
        return false;
    }
    version = static_cast<int32_t>(fileVersion);
    return true;
}

bool CPolFile::ReadTextureList(CFileImageAnalyser& in, std::vector<SPolTextureEntry>& textures)
{
    uint32_t count = 0;
    // The smallest entry is a one-byte name and a 4-byte kind, 5 bytes in all. Version 3 adds two
    // floats, which makes 13; in older files the factors keep the values the entry was created
    // with.
    const uint64_t entrySize = version >= 3 ? 1 + 4 + 8 : 1 + 4;
    if (!in.ReadUInt(count) || !CountFits(in, count, entrySize)) {
        return false;
    }
    textures.resize(count);
    for (SPolTextureEntry& texture : textures) {
        if (!in.ReadString(texture.name) || !in.ReadInt(texture.kind)) {
            return false;
        }
        if (version >= 3 && !(in.ReadFloat(texture.uFactor) && in.ReadFloat(texture.vFactor))) {
            return false;
        }
    }
    return true;
}

bool CPolFile::ReadMaterialTable(CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    // A zero or negative count means no materials and is not an error.
    if (count <= 0) {
        return true;
    }
    if (!CountFits(in, static_cast<uint64_t>(count), kMinTableMaterial)) {
        return false;
    }
    materials.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto node = std::make_unique<SPolMaterialNode>();
        int32_t subCount = 0;
        if (!in.ReadString(node->name) || !ReadTextureList(in, node->textures) || !in.ReadInt(subCount)) {
            return false;
        }
        // Any non-zero count marks the material, a negative one included, but children are read
        // only for a positive count.
        if (subCount != 0) {
            node->subMaterial = 1;
        }
        if (subCount > 0) {
            if (!CountFits(in, static_cast<uint64_t>(subCount), kMinSubMaterial)) {
                return false;
            }
            node->children.reserve(static_cast<size_t>(subCount));
            for (int32_t j = 0; j < subCount; ++j) {
                auto child = std::make_unique<SPolMaterialNode>();
                if (!in.ReadString(child->name) || !ReadTextureList(in, child->textures)) {
                    return false;
                }
                node->children.push_back(std::move(child));
            }
        }
        materials.push_back(std::move(node));
    }
    return true;
}

// Reads a node and then, by recursion, its children in file order. Top-level nodes have depth 1.
// The sub-material mark comes from the file's own flag here, not from the child count as in the
// flat table.
bool CPolFile::ReadMaterialNode(CFileImageAnalyser& in, SPolMaterialNode& node, int32_t depth)
{
    uint32_t flag = 0;
    int32_t childCount = 0;
    if (!in.ReadString(node.name) || !in.ReadUInt(flag) || !ReadTextureList(in, node.textures) ||
        !in.ReadInt(childCount)) {
        return false;
    }
    node.subMaterial = flag != 0 ? 1 : 0;
    if (childCount <= 0) {
        return true;
    }
    // A node at the depth limit may exist but may not have children. This bounds the recursion,
    // which a crafted chain of single children could otherwise carry as deep as the file is long.
    if (depth >= kMaxPolMaterialDepth ||
        !CountFits(in, static_cast<uint64_t>(childCount), kMinTreeMaterial)) {
        return false;
    }
    node.children.reserve(static_cast<size_t>(childCount));
    for (int32_t i = 0; i < childCount; ++i) {
        auto child = std::make_unique<SPolMaterialNode>();
        if (!ReadMaterialNode(in, *child, depth + 1)) {
            return false;
        }
        node.children.push_back(std::move(child));
    }
    return true;
}

bool CPolFile::ReadMaterialTree(CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!CountFits(in, static_cast<uint64_t>(count), kMinTreeMaterial)) {
        return false;
    }
    materials.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto node = std::make_unique<SPolMaterialNode>();
        if (!ReadMaterialNode(in, *node, 1)) {
            return false;
        }
        materials.push_back(std::move(node));
    }
    return true;
}

bool CPolFile::ReadObjects(CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!CountFits(in, static_cast<uint64_t>(count), kMinObjectSlot)) {
        return false;
    }
    // Each slot starts with a marker: all bits set is an empty slot, 0 means an object follows,
    // and anything else fails the read. Empty slots are not stored, so the slots object, empty,
    // object give two objects, and positions in the list can differ from slot numbers.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t marker = 0;
        if (!in.ReadUInt(marker)) {
            return false;
        }
        if (marker == 0xFFFFFFFFu) {
            continue;
        }
        if (marker != 0) {
            return false;
        }
        auto object = std::make_unique<SPolObject>();
        if (!ReadObjectBody(in, *object, 0)) {
            return false;
        }
        for (const SPolVertex& vertex : object->vertices) {
            const float* p = vertex.position;
            // Kept squared, measured from the origin after scaling. A NaN position does not
            // disturb it, because std::max keeps its first argument when the comparison is false.
            largestSquaredDistance =
                std::max(largestSquaredDistance, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
        objects.push_back(std::move(object));
    }
    return true;
}

// Reads one object: vertices with weights, UV sets, colours, byte lists, then faces. The faces
// come last and their record length depends on which of the earlier lists are present. Versions 0
// and 1 call this again through SkipLegacySubObjects.
bool CPolFile::ReadObjectBody(CFileImageAnalyser& in, SPolObject& object, int32_t nesting)
{
    const bool wide = version < 2;  // 32-bit weight counts and ids, float colours
    uint32_t material = 0;
    uint32_t vertexCount = 0;
    if (!in.ReadString(object.name) || !in.ReadUInt(material) || !in.ReadUInt(vertexCount)) {
        return false;
    }
    object.material = static_cast<int32_t>(material);
    // The smallest vertex is a 12-byte position and a weight count of 4 or 2 bytes.
    if (!CountFits(in, vertexCount, wide ? 12 + 4 : 12 + 2)) {
        return false;
    }
    object.vertices.resize(vertexCount);
    for (SPolVertex& vertex : object.vertices) {
        if (!ReadFloats(in, vertex.position, 3)) {
            return false;
        }
        for (float& coordinate : vertex.position) {
            coordinate *= scale;
        }
        int32_t weightCount = 0;
        if (!(wide ? in.ReadInt(weightCount) : ReadU16(in, weightCount))) {
            return false;
        }
        if (weightCount <= 0) {
            continue;
        }
        // One weight is a bone id of 4 or 2 bytes and a 4-byte float.
        if (!CountFits(in, static_cast<uint64_t>(weightCount), wide ? 8 : 6)) {
            return false;
        }
        vertex.weights.resize(static_cast<size_t>(weightCount));
        for (SPolBoneWeight& weight : vertex.weights) {
            if (!(wide ? in.ReadInt(weight.bone) : ReadU16(in, weight.bone)) ||
                !in.ReadFloat(weight.weight)) {
                return false;
            }
        }
        NormaliseWeights(vertex.weights);
    }

    // UV sets 1 to 3 go into one list; the second and third decide the face layout.
    const int32_t uvSets = version >= 3 ? 3 : version >= 1 ? 2 : 1;
    // Records which sets have entries, since a face carries second and third UV indices only for
    // those.
    bool hasUV[3] = {};
    for (int32_t set = 0; set < uvSets; ++set) {
        uint32_t count = 0;
        if (!in.ReadUInt(count) || !CountFits(in, count, 8)) {
            return false;
        }
        hasUV[set] = count > 0;
        // Each set is appended after the previous ones, and face indices are checked against the
        // joined list. With 100 entries in the first set and 50 in the second, the second occupies
        // 100 to 149.
        const size_t first = object.uvs.size();
        object.uvs.resize(first + count);
        for (size_t i = first; i < object.uvs.size(); ++i) {
            if (!in.ReadFloat(object.uvs[i].first) || !in.ReadFloat(object.uvs[i].second)) {
                return false;
            }
        }
    }

    std::vector<uint32_t> colours;
    uint32_t colourCount = 0;
    if (!in.ReadUInt(colourCount) || !CountFits(in, colourCount, wide ? 12 : 4)) {
        return false;
    }
    colours.resize(colourCount);
    for (uint32_t& colour : colours) {
        if (wide) {
            float rgb[3];
            if (!ReadFloats(in, rgb, 3)) {
                return false;
            }
            // The float form has no alpha, so it is set to opaque: (1.0, 0.5, 0.0) becomes
            // 0xFFFF7F00.
            colour = 0xFF000000u | ChannelByte(rgb[0]) << 16 | ChannelByte(rgb[1]) << 8 | ChannelByte(rgb[2]);
        } else if (!in.ReadUInt(colour)) {
            return false;
        }
    }

    // The first list holds alpha values, from version 2, and the second the extra corner values,
    // from version 3. Lists the version lacks stay empty, which tells ReadFaces to expect no
    // indices for them.
    std::vector<uint8_t> byteLists[2];
    const int32_t byteListCount = version >= 3 ? 2 : version >= 2 ? 1 : 0;
    for (int32_t list = 0; list < byteListCount; ++list) {
        uint32_t count = 0;
        // ReadBytes takes a signed 32-bit length, so a larger count is refused before the cast.
        if (!in.ReadUInt(count) || count > INT32_MAX || !CountFits(in, count, 1)) {
            return false;
        }
        byteLists[list].resize(count);
        if (count > 0 && !in.ReadBytes(byteLists[list].data(), static_cast<int32_t>(count))) {
            return false;
        }
    }
    object.hasSecondUV = hasUV[1] ? 1 : 0;
    // The object reports a third UV set only when the second byte list is filled as well.
    // ReadFaces is still given hasUV[2] itself, because the indices are in the file either way and
    // must be read to stay in step.
    object.hasThirdUV = hasUV[2] && !byteLists[1].empty() ? 1 : 0;

    if (!ReadFaces(in, object, colours, byteLists[0], byteLists[1], hasUV[1], hasUV[2])) {
        return false;
    }
    LimitWeights(object);
    // Older versions end each object with a block of sub-objects. It must be consumed even though
    // nothing is kept, or the next object would be read from the wrong place.
    return version >= 2 || SkipLegacySubObjects(in, nesting);
}

bool CPolFile::ReadFaces(CFileImageAnalyser& in, SPolObject& object, const std::vector<uint32_t>& colours,
                         const std::vector<uint8_t>& alphas, const std::vector<uint8_t>& values, bool hasUV2,
                         bool hasUV3)
{
    uint32_t count = 0;
    if (!in.ReadUInt(count)) {
        return false;
    }
    // With a second UV set and an alpha list, a face takes 76 + 2 * 12 = 100 bytes.
    const uint64_t faceSize =
        kFaceBaseSize + kFaceTripleSize * (uint64_t{hasUV2} + uint64_t{hasUV3} + uint64_t{!alphas.empty()} +
                                           uint64_t{!values.empty()});
    if (!CountFits(in, count, faceSize)) {
        return false;
    }
    const size_t vertexCount = object.vertices.size();
    const size_t uvCount = object.uvs.size();
    object.faces.resize(count);
    for (SPolFace& face : object.faces) {
        // The optional triples start at zero, which passes the range checks when their set is
        // absent but the UV list has entries.
        uint32_t vertex[3], uv1[3], uv2[3] = {}, uv3[3] = {}, colour[3], alpha[3] = {}, value[3] = {};
        uint32_t subMaterial = 0;
        // The order of these reads is the file layout. Each optional triple is read under the same
        // condition that counted it in faceSize, so the two must be changed together.
        if (!ReadTriple(in, vertex) || !ReadTriple(in, uv1) || (hasUV2 && !ReadTriple(in, uv2)) ||
            (hasUV3 && !ReadTriple(in, uv3)) || !ReadTriple(in, colour) ||
            (!alphas.empty() && !ReadTriple(in, alpha)) || (!values.empty() && !ReadTriple(in, value)) ||
            !ReadFloats(in, &face.normal[0][0], 9) || !in.ReadUInt(subMaterial)) {
            return false;
        }
        // Every index is checked against its list: the sort key below reads the
        // vertices, and the poly data load reads the rest. An empty UV list gives
        // fixed corners there, so its indices are not used.
        if (!IndicesWithin(vertex, vertexCount) ||
            (uvCount > 0 &&
             !(IndicesWithin(uv1, uvCount) && IndicesWithin(uv2, uvCount) && IndicesWithin(uv3, uvCount))) ||
            (!colours.empty() && !IndicesWithin(colour, colours.size())) ||
            (!alphas.empty() && !IndicesWithin(alpha, alphas.size())) ||
            (!values.empty() && !IndicesWithin(value, values.size()))) {
            return false;
        }
        CopyIndices(face.vertex, vertex);
        CopyIndices(face.uv1, uv1);
        CopyIndices(face.uv2, uv2);
        CopyIndices(face.uv3, uv3);
        for (int32_t corner = 0; corner < 3; ++corner) {
            // Without a colour list the corner is opaque white. An alpha list replaces the
            // colour's own alpha: 0xFF102030 with alpha 0x80 gives 0x80102030.
            uint32_t argb = colours.empty() ? 0xFFFFFFFFu : colours[colour[corner]];
            if (!alphas.empty()) {
                argb = (argb & 0x00FFFFFFu) | uint32_t{alphas[alpha[corner]]} << 24;
            }
            face.colour[corner] = argb;
            face.value[corner] = values.empty() ? 0 : values[value[corner]];
        }
        face.subMaterial = static_cast<int32_t>(subMaterial);
        const float y0 = object.vertices[vertex[0]].position[1];
        const float y1 = object.vertices[vertex[1]].position[1];
        const float y2 = object.vertices[vertex[2]].position[1];
        // The lowest y, NaN if any corner has one, so such faces sort last.
        face.sortKey =
            std::isnan(y0) || std::isnan(y1) || std::isnan(y2) ? y0 + y1 + y2 : std::min({y0, y1, y2});
    }
    // Orders the faces by their lowest corner, bottom first. The sort is stable, so faces with
    // equal keys keep their file order.
    std::stable_sort(object.faces.begin(), object.faces.end(),
                     [](const SPolFace& a, const SPolFace& b) { return KeyBefore(a.sortKey, b.sortKey); });
    return true;
}

bool CPolFile::SkipLegacySubObjects(CFileImageAnalyser& in, int32_t nesting)
{
    uint32_t tag = 0;
    uint32_t count = 0;
    if (!in.ReadUInt(tag) || tag != 1 || !in.ReadUInt(count)) {
        return false;
    }
    if (count > 0 && nesting >= kMaxPolLegacyNesting) {
        return false;
    }
    // The count sizes no list, so it needs no check against the bytes left: each round reads at
    // least a marker, and the loop fails when the data runs out. Unlike ReadObjects, an empty slot
    // is not accepted here.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t marker = 0;
        if (!in.ReadUInt(marker) || marker != 0) {
            return false;
        }
        // A sub-object has no stored length, so parsing it in full is the way to find its end. It
        // is then discarded, and its vertices do not count towards largestSquaredDistance.
        SPolObject dropped;
        if (!ReadObjectBody(in, dropped, nesting + 1)) {
            return false;
        }
    }
    return true;
}

bool CPolFile::ReadBones(CFileImageAnalyser& in)
{
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    if (!CountFits(in, static_cast<uint64_t>(count), kMinBone)) {
        return false;
    }
    bones.resize(static_cast<size_t>(count));
    for (SPolBone& bone : bones) {
        if (!in.ReadString(bone.name) || in.GetRemaining() < kBoneFixedSize) {
            return false;
        }
        float wxyz[4];
        if (!in.ReadInt(bone.id) || !in.ReadInt(bone.parentId) || !ReadFloats(in, bone.position, 3) ||
            !ReadFloats(in, wxyz, 4)) {
            return false;
        }
        for (float& coordinate : bone.position) {
            coordinate *= scale;
        }
        // The file stores w first; the bone keeps x, y, z, w.
        bone.rotation[0] = wxyz[1];
        bone.rotation[1] = wxyz[2];
        bone.rotation[2] = wxyz[3];
        bone.rotation[3] = wxyz[0];
    }
    std::unordered_map<int32_t, int32_t> positionOfId;
    // Runs backwards so that the first bone with a given id wins: ids 7, 3, 7 map 7 to position 0.
    // The map is complete before parents are looked up, so a parent may stand after its child in
    // the file.
    for (size_t i = bones.size(); i-- > 0;) {
        positionOfId[bones[i].id] = static_cast<int32_t>(i);
    }
    for (SPolBone& bone : bones) {
        const auto found = positionOfId.find(bone.parentId);
        // A parent id that matches no bone gives -1, which leaves the bone without a parent.
        bone.parentPosition = found == positionOfId.end() ? -1 : found->second;
    }
    return true;
}

bool CPolFile::CheckBoneLinks()
{
    for (const auto& object : objects) {
        for (const SPolVertex& vertex : object->vertices) {
            // Tests only that a vertex has some weight entry. An id that no bone has passes here
            // and gets position -1 in ResolveBoneLinks. The first vertex found stops the read, and
            // the message tells the user which object it belongs to.
            if (vertex.weights.empty()) {
                message = common::Format(
                    "ボーンが存在するPOLデータにおいて、ボーン関連づけが存在しない頂点が含まれていました\n\nオブジェクト名 = [%s]"_sj,
                    object->name.c_str());
                return false;
            }
        }
    }
    return true;
}

void CPolFile::ResolveBoneLinks()
{
    std::unordered_map<int32_t, int32_t> positionOfId;
    // Uses the same first-bone-wins rule as the parent lookup in ReadBones; the two must agree, or
    // a duplicate id would mean different bones for vertices and for parents.
    for (size_t i = bones.size(); i-- > 0;) {
        positionOfId[bones[i].id] = static_cast<int32_t>(i);
    }
    for (const auto& object : objects) {
        for (SPolVertex& vertex : object->vertices) {
            for (SPolBoneWeight& weight : vertex.weights) {
                // Ids without a bone get -1, and in a model without bones that is every weight.
                // The id itself stays in the weight next to the position.
                const auto found = positionOfId.find(weight.bone);
                weight.bonePosition = found == positionOfId.end() ? -1 : found->second;
            }
        }
    }
}

}  // namespace lumboengine
