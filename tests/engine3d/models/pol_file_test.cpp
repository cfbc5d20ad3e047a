/*
 * Exercises the POL model reader on images built in memory, either by the model writer from an
 * SModel or word by word where the writer could not produce the bytes wanted. RichModel supplies a
 * model that fills the fields of versions 0 to 5, and many tests spoil or strip one part of it
 * before passing the bytes to ReadPol. Accepted files are judged by the reader's public lists,
 * refused ones by a false result. Two tests also watch the largest allocation, because a damaged
 * count must fail before memory is reserved for it.
 */
#include "engine3d/models/pol_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "engine3d/models/largest_allocation.h"
#include "modelpack/model_writer.h"

namespace {

using lumboengine::CPolFile;
using modelpack::SFace;
using modelpack::SMaterial;
using modelpack::SModel;
using modelpack::SObject;

constexpr float kPolScale = 0.0254f;
// Far above what any file of these tests needs, far below a list sized by a forged count.
constexpr size_t kPolAllocationLimit = 1 << 20;

// Sets the scale before reading because positions and the values derived from them come out
// multiplied by it: a coordinate of 100 in the file is expected as 2.54. The same CPolFile may be
// passed in repeatedly, since a read replaces earlier results.
bool ReadPol(CPolFile& pol, const std::vector<uint8_t>& bytes)
{
    pol.scale = kPolScale;
    return pol.Read(bytes.data(), bytes.size());
}

// A triangle whose corners take the first three texture coordinates, normal (0, 0, 1).
SFace FaceWithUvs(std::array<uint32_t, 3> vertex)
{
    SFace face;
    face.vertex = vertex;
    face.uv1 = {0, 1, 2};
    face.normal = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    return face;
}

// One model that uses every field; each version writes what it has of it.
SModel RichModel(uint32_t version)
{
    SModel model;
    model.version = version;
    SMaterial body{"body", 0, {{"body.png", 1, 2.0f, 0.5f}}, {}};
    SMaterial multi{"multi", 1, {}, {SMaterial{"sub0", 0, {{"a.png", 8}}, {}}, SMaterial{"sub1", 0, {}, {}}}};
    // A third material level exists only in the tree form used from version 4; the older layout
    // stops at the direct children, so the reader is expected to give children[1] one child from
    // version 4 and none before.
    if (version >= 4) {
        multi.children[1].children.push_back(SMaterial{"deep", 1, {}, {}});
    }
    model.materials = {body, multi};

    SObject object;
    object.name = "mesh";
    object.material = 1;
    // The heights 100, 50, 0 and -20 decide the face order, and the second vertex, at (100, 50,
    // 0), is the farthest from the origin. Its weights add up to 0.9 so that normalising shows,
    // and bone id 99 matches no bone on purpose.
    object.vertices = {{{0, 100, 0}, {{10, 1.0f}}},
                       {{100, 50, 0}, {{20, 0.5f}, {10, 0.4f}}},
                       {{0, 0, 100}, {{99, 1.0f}}},
                       {{0, -20, 0}, {{20, 1.0f}}}};
    object.uv1 = {{0, 0}, {1, 0}, {0, 1}};
    object.uv2 = {{0.5f, 0.5f}};
    object.uv3 = {{0.25f, 0.75f}};
    object.colours = {0x80FF0000u, 0xFF00FF00u};
    object.alphas = {0x40, 0xC0};
    object.values = {7, 9};
    SFace high = FaceWithUvs({0, 1, 2});
    // The three UV sets are indexed as one joined list: entries 0 to 2 come from uv1, 3 is the
    // single uv2 entry and 4 the single uv3 entry.
    high.uv2 = {3, 3, 3};
    high.uv3 = {4, 4, 4};
    high.colour = {0, 1, 0};
    high.alpha = {1, 0, 1};
    high.value = {1, 1, 0};
    high.subMaterial = 1;
    SFace low = FaceWithUvs({1, 2, 3});
    low.uv2 = {3, 3, 3};
    low.uv3 = {4, 4, 4};
    // The face with the higher lowest corner goes first, so a reader that does not sort leaves
    // them in the wrong order.
    object.faces = {high, low};
    if (version < 2) {
        SObject dropped;
        dropped.name = "legacy";
        // This vertex lies much farther out than those of the mesh, so it would show up in
        // largestSquaredDistance if the dropped sub-object were counted.
        dropped.vertices = {{{1000, 1000, 1000}, {}}};
        object.legacy = {dropped};
    }
    SObject empty;
    empty.empty = true;
    // The empty slot comes before the mesh, so the reader has to step over it and still find the
    // next object at the right byte.
    model.objects = {empty, object};
    model.bones = {{"root", 10, -1, {100, 0, 0}, {0, 0, 0.6f, 0.8f}}, {"arm", 20, 10, {0, 10, 0}, {}}};
    return model;
}

TEST(PolFile, EmptyModelOfHeaderAndThreeZeroCounts)
{
    fileimage::CFileImageMaker out;
    out.WriteString("POL");
    // The four words are version 0 and then the material, object and bone counts.
    for (int32_t value : {0, 0, 0, 0}) {
        out.WriteInt(value);
    }
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, out.bytes));
    EXPECT_EQ(pol.version, 0);
    EXPECT_TRUE(pol.materials.empty());
    EXPECT_TRUE(pol.objects.empty());
    EXPECT_TRUE(pol.bones.empty());
    EXPECT_EQ(pol.largestSquaredDistance, 0.0f);
}

TEST(PolFile, ReadsEveryVersionOfOneModel)
{
    for (uint32_t version = 0; version <= 5; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        CPolFile pol;
        ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(RichModel(version))));
        EXPECT_EQ(pol.version, static_cast<int32_t>(version));

        ASSERT_EQ(pol.materials.size(), 2u);
        const auto& body = *pol.materials[0];
        EXPECT_EQ(body.name, "body");
        EXPECT_EQ(body.subMaterial, 0);
        ASSERT_EQ(body.textures.size(), 1u);
        EXPECT_EQ(body.textures[0].name, "body.png");
        EXPECT_EQ(body.textures[0].kind, 1);
        // Texture factors are stored from version 3 on; older files get 1.0 for both.
        EXPECT_EQ(body.textures[0].uFactor, version >= 3 ? 2.0f : 1.0f);
        EXPECT_EQ(body.textures[0].vFactor, version >= 3 ? 0.5f : 1.0f);
        const auto& multi = *pol.materials[1];
        EXPECT_EQ(multi.subMaterial, 1);
        ASSERT_EQ(multi.children.size(), 2u);
        EXPECT_EQ(multi.children[0]->name, "sub0");
        EXPECT_EQ(multi.children[0]->textures.at(0).kind, 8);
        EXPECT_EQ(multi.children[1]->children.size(), version >= 4 ? 1u : 0u);

        ASSERT_EQ(pol.objects.size(), 1u) << "the empty slot and the dropped sub-object leave no entry";
        const auto& object = *pol.objects[0];
        EXPECT_EQ(object.name, "mesh");
        EXPECT_EQ(object.material, 1);
        ASSERT_EQ(object.vertices.size(), 4u);
        EXPECT_FLOAT_EQ(object.vertices[0].position[1], 100 * kPolScale);
        // The joined list grows with the version: 3 entries in version 0, 4 in versions 1 and 2,
        // and 5 from version 3.
        EXPECT_EQ(object.uvs.size(), 3u + (version >= 1) + (version >= 3));
        EXPECT_EQ(object.hasSecondUV, version >= 1 ? 1 : 0);
        EXPECT_EQ(object.hasThirdUV, version >= 3 ? 1 : 0);

        ASSERT_EQ(object.faces.size(), 2u);
        const auto& low = object.faces[0];
        const auto& high = object.faces[1];
        EXPECT_EQ(low.vertex[2], 3) << "faces sort by their lowest corner";
        // The sort key is the scaled height of the lowest corner: low uses vertices 1, 2 and 3
        // with heights 50, 0 and -20, high uses 100, 50 and 0.
        EXPECT_FLOAT_EQ(low.sortKey, -20 * kPolScale);
        EXPECT_FLOAT_EQ(high.sortKey, 0.0f);
        EXPECT_EQ(high.uv1[1], 1);
        EXPECT_EQ(high.uv2[0], version >= 1 ? 3 : 0);
        EXPECT_EQ(high.uv3[0], version >= 3 ? 4 : 0);
        EXPECT_EQ(high.subMaterial, 1);
        EXPECT_EQ(high.normal[2][2], 1.0f);
        if (version >= 2) {
            // The alpha list replaces the alpha byte of the colour. Corner 0 takes colour
            // 0x80FF0000 and alpha entry 1, 0xC0, giving 0xC0FF0000; corner 1 takes 0xFF00FF00 and
            // entry 0, 0x40. Before version 2 there is no alpha in the result but full opacity, so
            // 0x80 becomes 0xFF.
            EXPECT_EQ(high.colour[0], 0xC0FF0000u);
            EXPECT_EQ(high.colour[1], 0x4000FF00u);
        } else {
            EXPECT_EQ(high.colour[0], 0xFFFF0000u);
            EXPECT_EQ(high.colour[1], 0xFF00FF00u);
        }
        // Corner values are looked up through their indices: corner 0 has index 1 into {7, 9} and
        // corner 2 has index 0. Without the list, before version 3, they are 0.
        EXPECT_EQ(high.value[0], version >= 3 ? 9 : 0);
        EXPECT_EQ(high.value[2], version >= 3 ? 7 : 0);

        const auto& weights = object.vertices[1].weights;
        ASSERT_EQ(weights.size(), 2u);
        // 0.5 and 0.4 are divided by their sum 0.9. The bone ids 20 and 10 are also resolved to
        // positions in the bone list, 1 and 0, even though the bones come last in the file.
        EXPECT_NEAR(weights[0].weight, 0.5556f, 1e-4f);
        EXPECT_NEAR(weights[1].weight, 0.4444f, 1e-4f);
        EXPECT_EQ(weights[0].bonePosition, 1);
        EXPECT_EQ(weights[1].bonePosition, 0);
        EXPECT_EQ(object.vertices[2].weights[0].bonePosition, -1) << "no bone has id 99";

        ASSERT_EQ(pol.bones.size(), 2u);
        EXPECT_EQ(pol.bones[0].parentPosition, -1);
        EXPECT_EQ(pol.bones[1].parentPosition, 0);
        EXPECT_EQ(pol.bones[1].parentId, 10);
        EXPECT_FLOAT_EQ(pol.bones[0].position[0], 100 * kPolScale);
        EXPECT_EQ(pol.bones[0].rotation[2], 0.6f);
        EXPECT_EQ(pol.bones[0].rotation[3], 0.8f);
        // The farthest kept vertex is (100, 50, 0), so the square is 12500 times the scale
        // squared, about 8.06.
        EXPECT_FLOAT_EQ(pol.largestSquaredDistance,
                        (100 * kPolScale) * (100 * kPolScale) + (50 * kPolScale) * (50 * kPolScale))
            << "dropped sub-objects do not count";
    }
}

TEST(PolFile, VersionFiveReadsAsFour)
{
    std::vector<uint8_t> four = modelpack::WritePol(RichModel(4));
    std::vector<uint8_t> five = modelpack::WritePol(RichModel(5));
    ASSERT_EQ(four.size(), five.size());
    // The tag takes four bytes including its end byte, so offset 4 is the low byte of the version.
    // Once it is patched the files must match byte for byte, which shows the two versions share
    // one layout.
    five[4] = 4;
    EXPECT_EQ(four, five);
}

TEST(PolFile, RefusesBadHeadersAndMarkers)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto header = [](const char* tag, uint32_t version) {
        fileimage::CFileImageMaker out;
        out.WriteString(tag);
        out.WriteInt(static_cast<int32_t>(version));
        for (int i = 0; i < 3; ++i) {
            out.WriteInt(0);
        }
        return out.bytes;
    };
    // Builds a version 4 file with no materials, one object slot holding the given marker, and no
    // bones. Marker 0 announces an object body and 0xFFFFFFFF an empty slot; other values must be
    // refused.
    auto marker = [](uint32_t value) {
        fileimage::CFileImageMaker out;
        out.WriteString("POL");
        for (uint32_t v : {4u, 0u, 1u, value}) {
            out.WriteInt(static_cast<int32_t>(v));
        }
        out.WriteInt(0);
        return out.bytes;
    };
    std::vector<uint8_t> legacyTag = modelpack::WritePol(RichModel(0));
    std::vector<uint8_t> legacyEntry = legacyTag;
    // The sub-object block of the object body: find its tag 1 and count 1 before the dropped body.
    const std::string dropped = "legacy";
    const auto at =
        std::search(legacyTag.begin(), legacyTag.end(), dropped.begin(), dropped.end()) - legacyTag.begin();
    // Counting back from the name, the entry marker is 4 bytes before it, the count 8 and the
    // block tag 12. Patching the low byte is enough because the words are little-endian: tag 1
    // becomes 2 here, and marker 0 becomes 1 in the other copy.
    legacyTag[at - 12] = 2;
    legacyEntry[at - 4] = 1;
    const std::vector<Case> cases = {
        {"version 6", header("POL", 6)},
        {"version 0xFFFFFFFF", header("POL", 0xFFFFFFFFu)},
        {"wrong tag", header("POX", 4)},
        {"object marker 1", marker(1)},
        {"object marker 0x80000000", marker(0x80000000u)},
        {"sub-object block tag 2", legacyTag},
        {"sub-object entry marker 1", legacyEntry},
    };
    // The same builders with valid values must be accepted, otherwise the refusals below could
    // come from a mistake in the builder. The temporary vectors live until the end of the full
    // expression, so the pointer stays valid during Read.
    EXPECT_TRUE(CPolFile().Read(header("POL", 5).data(), header("POL", 5).size()));
    EXPECT_TRUE(CPolFile().Read(marker(0xFFFFFFFFu).data(), marker(0xFFFFFFFFu).size()));
    for (const Case& c : cases) {
        CPolFile pol;
        EXPECT_FALSE(ReadPol(pol, c.bytes)) << c.what;
    }
}

TEST(PolFile, VersionZeroObjectCarriesItsEmptySubObjectBlock)
{
    SModel model = RichModel(0);
    model.objects[1].legacy.clear();
    const std::vector<uint8_t> bytes = modelpack::WritePol(model);
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, bytes));
    // Bone table (two bones of 36 bytes plus names) comes right after the 8 bytes 1, 0.
    const size_t bonesAt = bytes.size() - (4 + 5 + 36 + 4 + 36);
    // A version 0 object ends with a sub-object block even when it has no sub-objects: tag 1, then
    // count 0. With no other data between the last object and the bone table, these are the 8
    // bytes just ahead of it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + bonesAt - 8, bytes.begin() + bonesAt),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PolFile, EveryTruncatedPrefixFailsWithoutLargeAllocation)
{
    for (uint32_t version = 0; version <= 5; ++version) {
        const std::vector<uint8_t> bytes = modelpack::WritePol(RichModel(version));
        testsupport::CLargestAllocation largest;
        // Stops one byte short of the whole file, so that no complete image is among the prefixes.
        // The run starts with zero bytes, where data() may be null. A cut can fall inside a count,
        // a name or a list, and each must end in a refusal.
        for (size_t size = 0; size < bytes.size(); ++size) {
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + size);
            CPolFile pol;
            EXPECT_FALSE(ReadPol(pol, prefix))
                << "version " << version << ", " << size << " of " << bytes.size();
        }
        EXPECT_LT(largest.Get(), kPolAllocationLimit);
    }
}

// Files that stop after a forged count: each count is refused before a list is sized by it.
TEST(PolFile, ForgedCountsAreRefusedBeforeSizing)
{
    struct Case {
        const char* what;
        uint32_t version;
        std::vector<uint32_t> words;  // after the header; kName writes the name "o"
    };
    // The limits checked below prove something only if the probe records allocations, so where it
    // is available a block of exactly the limit must be seen first.
    if (testsupport::CLargestAllocation::Available()) {
        testsupport::CLargestAllocation probe;
        std::vector<uint8_t> block(kPolAllocationLimit);
        ASSERT_GE(probe.Get(), kPolAllocationLimit) << "the probe sees allocations";
    }
    constexpr uint32_t kName = 0xFFFF0000u;  // stands for a one-letter name
    // Read as signed 32-bit numbers, kHuge is 2147483632 and kAll is -16, so both a huge positive
    // count and one that turns negative are tried. kName differs from both and from the small
    // words used, so it cannot be mistaken for a count.
    constexpr uint32_t kHuge = 0x7FFFFFF0u;
    constexpr uint32_t kAll = 0xFFFFFFF0u;
    // The words before the forged one walk the reader to the count under test, with zeros for the
    // lists passed on the way. For the UV count they are no materials, one object, marker 0, the
    // name, material 0 and no vertices. The weight count uses version 0 because versions 2 to 5
    // keep it in 16 bits, too narrow for a forged word.
    const std::vector<Case> cases = {
        {"material table count", 3, {kHuge}},
        {"texture count", 3, {1, kName, kAll}},
        {"sub-material count", 3, {1, kName, 0, kHuge}},
        {"material tree count", 4, {kHuge}},
        {"material tree child count", 4, {1, kName, 0, 0, kHuge}},
        {"object count", 4, {0, kHuge}},
        {"vertex count", 4, {0, 1, 0, kName, 0, kAll}},
        {"weight count", 0, {0, 1, 0, kName, 0, 1, 0, 0, 0, kHuge}},
        {"UV count", 4, {0, 1, 0, kName, 0, 0, kAll}},
        {"colour count", 4, {0, 1, 0, kName, 0, 0, 0, 0, 0, kAll}},
        {"float colour count", 0, {0, 1, 0, kName, 0, 0, 0, kAll}},
        {"corner alpha count", 4, {0, 1, 0, kName, 0, 0, 0, 0, 0, 0, kAll}},
        {"face count", 4, {0, 1, 0, kName, 0, 0, 0, 0, 0, 0, 0, 0, kAll}},
        {"bone count", 4, {0, 0, kHuge}},
    };
    for (const Case& c : cases) {
        fileimage::CFileImageMaker out;
        out.WriteString("POL");
        out.WriteInt(static_cast<int32_t>(c.version));
        for (uint32_t word : c.words) {
            if (word == kName) {
                out.WriteString("o");
            } else {
                out.WriteInt(static_cast<int32_t>(word));
            }
        }
        // Zero bytes after the forged count keep the file from ending right there, so the refusal
        // has to come from comparing the count with what is left and not from a plain end of data.
        out.bytes.resize(out.bytes.size() + 4096);
        testsupport::CLargestAllocation largest;
        CPolFile pol;
        EXPECT_FALSE(ReadPol(pol, out.bytes)) << c.what;
        EXPECT_LT(largest.Get(), kPolAllocationLimit) << c.what;
    }
}

TEST(PolFile, MaterialTreeDepthIsCapped)
{
    // Builds the tree from the leaf outward, wrapping the previous node as the only child of a new
    // one. The leaf counts as a level, so the loop starts at 1: chain(3) is node, node, leaf. The
    // two calls below sit exactly on the cap and one past it.
    auto chain = [](int32_t depth) {
        SModel model;
        SMaterial node{"leaf", 0, {}, {}};
        for (int32_t i = 1; i < depth; ++i) {
            node = SMaterial{"node", 0, {}, {node}};
        }
        model.materials = {node};
        return modelpack::WritePol(model);
    };
    CPolFile pol;
    EXPECT_TRUE(ReadPol(pol, chain(lumboengine::kMaxPolMaterialDepth)));
    EXPECT_FALSE(ReadPol(pol, chain(lumboengine::kMaxPolMaterialDepth + 1)));
}

TEST(PolFile, LegacySubObjectNestingIsCapped)
{
    // Wraps an object in the given number of outer ones; the outermost is not itself nested, so
    // the loop starts at 0, unlike the material chain. Version 1 is used because the sub-object
    // block exists only before version 2.
    auto nested = [](int32_t levels) {
        SModel model = RichModel(1);
        model.bones.clear();
        SObject inner;
        inner.name = "inner";
        for (int32_t i = 0; i < levels; ++i) {
            SObject outer;
            outer.name = "outer";
            outer.legacy = {inner};
            inner = outer;
        }
        model.objects = {inner};
        return modelpack::WritePol(model);
    };
    CPolFile pol;
    EXPECT_TRUE(ReadPol(pol, nested(lumboengine::kMaxPolLegacyNesting)));
    // The nested objects are read through but not kept, so only the outermost one gets an entry.
    EXPECT_EQ(pol.objects.size(), 1u);
    EXPECT_FALSE(ReadPol(pol, nested(lumboengine::kMaxPolLegacyNesting + 1)));
}

TEST(PolFile, FaceIndexOutsideItsListRefusesTheFile)
{
    // Version 3 is the first to carry all the lists that a face can index. One face remains, the
    // one with its own colour, alpha and value indices, so a spoiled index has a single place to
    // be found.
    auto model = [] {
        SModel m = RichModel(3);
        m.bones.clear();
        SObject& object = m.objects[1];
        object.faces.resize(1);
        return m;
    };
    struct Case {
        const char* what;
        void (*spoil)(SFace&);
    };
    // The indices are mostly the first one past the end: 4 for four vertices, 5 for the five
    // joined UV entries, and 2 for the two colours, alphas and values. The far vertex index is -1
    // when read as signed, so a check of the upper bound alone would let it through.
    const Case cases[] = {
        {"vertex", [](SFace& f) { f.vertex[2] = 4; }},
        {"vertex far", [](SFace& f) { f.vertex[0] = 0xFFFFFFFFu; }},
        {"UV 1", [](SFace& f) { f.uv1[1] = 5; }},
        {"UV 2", [](SFace& f) { f.uv2[0] = 5; }},
        {"UV 3", [](SFace& f) { f.uv3[2] = 5; }},
        {"colour", [](SFace& f) { f.colour[1] = 2; }},
        {"alpha", [](SFace& f) { f.alpha[0] = 2; }},
        {"value", [](SFace& f) { f.value[2] = 2; }},
    };
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(model())));
    for (const Case& c : cases) {
        SModel m = model();
        c.spoil(m.objects[1].faces[0]);
        EXPECT_FALSE(ReadPol(pol, modelpack::WritePol(m))) << c.what;
    }
}

TEST(PolFile, IndicesIntoEmptyListsAreNotUsed)
{
    SModel m = RichModel(3);
    m.bones.clear();
    SObject& object = m.objects[1];
    object.uv1.clear();
    object.uv2.clear();
    object.uv3.clear();
    object.colours.clear();
    object.alphas.clear();
    object.values.clear();
    for (SFace& face : object.faces) {
        // With an empty list there is nothing to look up, so 7 and 9 must be ignored, not refused.
        // The corners then fall back to opaque white and value 0. This differs from the test
        // above, where the list has entries and the index misses them.
        face.uv1 = {7, 7, 7};
        face.colour = {9, 9, 9};
    }
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
    EXPECT_TRUE(pol.objects[0]->uvs.empty());
    EXPECT_EQ(pol.objects[0]->faces[0].colour[0], 0xFFFFFFFFu);
    EXPECT_EQ(pol.objects[0]->faces[0].value[0], 0);
}

TEST(PolFile, CornerColoursFromColourAndAlphaLists)
{
    struct Case {
        std::vector<uint32_t> colours;
        std::vector<uint8_t> alphas;
        uint32_t expected;
    };
    // The cases cover both lists, alpha alone, neither, and colour alone. Missing colours count as
    // white, so alpha 0x40 gives 0x40FFFFFF; missing alphas leave the colour's own alpha byte, so
    // 0x12345678 passes unchanged.
    const Case cases[] = {
        {{0x80FF0000u}, {0x40}, 0x40FF0000u},
        {{}, {0x40}, 0x40FFFFFFu},
        {{}, {}, 0xFFFFFFFFu},
        {{0x12345678u}, {}, 0x12345678u},
    };
    for (const Case& c : cases) {
        SModel m;
        m.version = 2;
        SObject object;
        object.name = "o";
        object.vertices = {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{0, 1, 0}, {}}};
        object.colours = c.colours;
        object.alphas = c.alphas;
        object.faces = {FaceWithUvs({0, 1, 2})};
        m.objects = {object};
        CPolFile pol;
        ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
        EXPECT_EQ(pol.objects[0]->faces[0].colour[2], c.expected) << std::hex << c.expected;
    }
}

TEST(PolFile, FloatColoursAreClampedBeforePacking)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::array<float, 3> rgb;
        uint32_t expected;
    };
    // Channels are limited to 0 to 1 before being scaled to a byte and cut off: 0.5 gives 127.5
    // and so 0x7F. NaN ends up as 0. The limit has to come before the conversion, since turning an
    // out-of-range float or NaN into an integer is undefined in C++. Alpha is 0xFF throughout.
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f}, 0xFFFF7F00u},    {{2.0f, 0.0f, 0.0f}, 0xFFFF0000u},
        {{-1.0f, 0.0f, 1.0f}, 0xFF0000FFu},   {{nan, 1.0f, nan}, 0xFF00FF00u},
        {{1e30f, -1e30f, 0.0f}, 0xFFFF0000u},
    };
    for (uint32_t version : {0u, 1u}) {
        for (const Case& c : cases) {
            SModel m;
            m.version = version;
            SObject object;
            object.name = "o";
            object.vertices = {{{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{0, 1, 0}, {}}};
            object.floatColours = {c.rgb};
            object.faces = {FaceWithUvs({0, 1, 2})};
            m.objects = {object};
            CPolFile pol;
            ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
            EXPECT_EQ(pol.objects[0]->faces[0].colour[0], c.expected) << std::hex << c.expected;
        }
    }
}

TEST(PolFile, WeightsAreNormalisedAndLimitedToFour)
{
    struct Case {
        std::vector<float> weights;
        std::vector<float> expected;
        std::vector<int32_t> bones;  // bone ids kept, in order
    };
    // A sum of 0.9 is scaled up to 1, while 1.02 is near enough to be left alone. Of six weights
    // the largest four stay, with ties in file order: 0.3, 0.2, 0.2 and 0.1 add up to 0.8, so 0.3
    // becomes 0.375. A sum of zero is not divided by. Short lists keep file order, as 0.5 before
    // 0.52 shows.
    const Case cases[] = {
        {{0.5f, 0.4f}, {0.5556f, 0.4444f}, {0, 1}},
        {{0.5f, 0.52f}, {0.5f, 0.52f}, {0, 1}},
        {{0.3f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f}, {0.375f, 0.25f, 0.25f, 0.125f}, {0, 2, 3, 1}},
        {{0.0f, 0.0f}, {0.0f, 0.0f}, {0, 1}},
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0, 1, 2, 3}},
    };
    for (uint32_t version : {0u, 4u}) {
        for (const Case& c : cases) {
            SModel m;
            m.version = version;
            SObject object;
            object.name = "o";
            modelpack::SVertex vertex;
            for (size_t i = 0; i < c.weights.size(); ++i) {
                vertex.weights.push_back({static_cast<int32_t>(i), c.weights[i]});
            }
            object.vertices = {vertex};
            m.objects = {object};
            CPolFile pol;
            ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
            const auto& weights = pol.objects[0]->vertices[0].weights;
            ASSERT_EQ(weights.size(), c.expected.size());
            for (size_t i = 0; i < weights.size(); ++i) {
                EXPECT_NEAR(weights[i].weight, c.expected[i], 1e-4f);
                EXPECT_EQ(weights[i].bone, c.bones[i]);
            }
        }
    }
}

// Versions 2 to 5 keep weight counts and bone ids in 16 bits, read as signed.
TEST(PolFile, SixteenBitWeightFieldsAreSigned)
{
    fileimage::CFileImageMaker out;
    out.WriteString("POL");
    for (int32_t word : {4, 0, 1, 0}) {
        out.WriteInt(word);
    }
    out.WriteString("o");
    out.WriteInt(0);
    out.WriteInt(2);
    for (int i = 0; i < 3; ++i) {
        out.WriteFloat(0.0f);
    }
    // Read as unsigned this would ask for 32768 weights and run past the end of the file; as
    // signed it is -32768 and the next vertex follows directly.
    out.WriteShort(0x8000);  // negative: no weights
    for (int i = 0; i < 3; ++i) {
        out.WriteFloat(1.0f);
    }
    out.WriteShort(1);
    // As a signed 16-bit number this is -2, which must keep its sign when widened to the 32-bit
    // bone id.
    out.WriteShort(0xFFFE);
    out.WriteFloat(1.0f);
    for (int i = 0; i < 8; ++i) {
        out.WriteInt(0);  // three UV sets, colours, two byte lists, faces, bones
    }
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, out.bytes));
    ASSERT_EQ(pol.objects.size(), 1u);
    EXPECT_TRUE(pol.objects[0]->vertices[0].weights.empty());
    ASSERT_EQ(pol.objects[0]->vertices[1].weights.size(), 1u);
    EXPECT_EQ(pol.objects[0]->vertices[1].weights[0].bone, -2);
}

TEST(PolFile, NanWeightsSortLast)
{
    SModel m;
    SObject object;
    object.name = "o";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    modelpack::SVertex vertex;
    int32_t bone = 0;
    // Bones are numbered 0 to 6 in this order, so the real weights 0.4, 0.3, 0.2 and 0.1 belong to
    // bones 3, 6, 4 and 1. NaN compares false with everything, which breaks the ordering a
    // standard sort requires, so it needs explicit handling; here the three NaN entries drop out
    // at the limit of four.
    for (float weight : {nan, 0.1f, nan, 0.4f, 0.2f, nan, 0.3f}) {
        vertex.weights.push_back({bone++, weight});
    }
    object.vertices = {vertex};
    m.objects = {object};
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
    const auto& weights = pol.objects[0]->vertices[0].weights;
    ASSERT_EQ(weights.size(), 4u);
    EXPECT_EQ(weights[0].bone, 3);
    EXPECT_EQ(weights[1].bone, 6);
    EXPECT_EQ(weights[2].bone, 4);
    EXPECT_EQ(weights[3].bone, 1);
}

TEST(PolFile, NanSortKeysGoLast)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SModel m;
    SObject object;
    object.name = "o";
    object.vertices = {{{0, 5, 0}, {}}, {{0, nan, 0}, {}}, {{0, -3, 0}, {}}, {{0, 1, 0}, {}}};
    // One NaN corner makes the whole key NaN, even in the last face, whose other corners are at
    // -3. The second and fourth faces have real keys, 1 and -3, so the expected order is fourth,
    // second, then the first, third and fifth as they stand in the file.
    object.faces = {FaceWithUvs({0, 1, 3}), FaceWithUvs({0, 0, 3}), FaceWithUvs({1, 1, 1}),
                    FaceWithUvs({2, 0, 3}), FaceWithUvs({1, 2, 2})};
    m.objects = {object};
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
    const auto& faces = pol.objects[0]->faces;
    ASSERT_EQ(faces.size(), 5u);
    EXPECT_FLOAT_EQ(faces[0].sortKey, -3 * kPolScale);
    EXPECT_FLOAT_EQ(faces[1].sortKey, 1 * kPolScale);
    for (size_t i = 2; i < faces.size(); ++i) {
        EXPECT_TRUE(std::isnan(faces[i].sortKey)) << i;
    }
    EXPECT_EQ(faces[2].vertex[2], 3) << "equal keys keep file order";
}

TEST(PolFile, VertexWithoutWeightsInBonedModelFailsWithMessage)
{
    SModel m = RichModel(4);
    m.objects[1].name = "腕"_sj;
    m.objects[1].vertices[3].weights.clear();
    CPolFile pol;
    EXPECT_FALSE(ReadPol(pol, modelpack::WritePol(m)));
    // The message says that POL data with bones contained a vertex with no bone assigned, and
    // names the object in brackets. The comparison is exact, so wording, blank line and encoding
    // are part of what the test fixes.
    EXPECT_EQ(
        pol.message,
        "ボーンが存在するPOLデータにおいて、ボーン関連づけが存在しない頂点が含まれていました\n\nオブジェクト名 = [腕]"_sj);
    // Without bones a vertex needs no weights, so the same model now loads. Reusing the reader
    // also shows that the earlier message is cleared.
    m.bones.clear();
    EXPECT_TRUE(ReadPol(pol, modelpack::WritePol(m)));
    EXPECT_TRUE(pol.message.empty());
}

TEST(PolFile, ReadingAgainStartsAfresh)
{
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(RichModel(4))));
    SModel small;
    small.version = 2;
    // The second model is empty, so anything left in the lists or the distance would have to come
    // from the first read.
    ASSERT_TRUE(ReadPol(pol, modelpack::WritePol(small)));
    EXPECT_EQ(pol.version, 2);
    EXPECT_TRUE(pol.materials.empty());
    EXPECT_TRUE(pol.objects.empty());
    EXPECT_TRUE(pol.bones.empty());
    EXPECT_EQ(pol.largestSquaredDistance, 0.0f);
}

// The image the resource manager builds from a plain triangle list reads back.
TEST(PolFile, ReadsTheTriangleListImage)
{
    const float positions[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    fileimage::CFileImageMaker out;
    out.WriteString("POL");
    out.WriteInt(4);
    out.WriteInt(1);
    out.WriteString("material");
    for (int i = 0; i < 3; ++i) {
        out.WriteInt(0);
    }
    out.WriteInt(2);
    for (const char* name : {"mainmesh", "collision"}) {
        out.WriteInt(0);
        out.WriteString(name);
        out.WriteInt(0);
        out.WriteInt(6);
        for (const auto& p : positions) {
            for (float c : p) {
                // 39.37008 undoes the 0.0254 scale applied on reading, so a corner at 1 comes back
                // as 1 within rounding.
                out.WriteFloat(c * 39.37008f);
            }
            out.WriteShort(0);
        }
        out.WriteInt(3);
        for (int i = 0; i < 6; ++i) {
            out.WriteFloat(0.0f);
        }
        out.WriteInt(0);
        out.WriteInt(0);
        out.WriteInt(6);
        for (int i = 0; i < 6; ++i) {
            // Red rises by 40 per vertex, which makes each colour entry recognisable: entry 5 has
            // red 200.
            out.WriteInt(static_cast<int32_t>(0xFF000000u | (i * 40) << 16));
        }
        out.WriteInt(0);
        out.WriteInt(0);
        out.WriteInt(2);
        for (int t = 0; t < 2; ++t) {
            // A face holds three vertex, three UV and three colour indices, nine normal floats and
            // a sub-material. No indices are written for the second and third UV sets or for the
            // alpha and value lists, which are empty here; adding them would shift the rest of the
            // file.
            for (int i = 0; i < 3; ++i) {
                out.WriteInt(3 * t + i);
            }
            for (int i = 0; i < 3; ++i) {
                out.WriteInt(0);
            }
            for (int i = 0; i < 3; ++i) {
                out.WriteInt(3 * t + i);
            }
            for (int i = 0; i < 3; ++i) {
                out.WriteFloat(0.0f);
                out.WriteFloat(0.0f);
                out.WriteFloat(t == 0 ? -1.0f : 1.0f);
            }
            out.WriteInt(0);
        }
    }
    out.WriteInt(0);
    CPolFile pol;
    ASSERT_TRUE(ReadPol(pol, out.bytes));
    ASSERT_EQ(pol.objects.size(), 2u);
    EXPECT_EQ(pol.objects[1]->name, "collision");
    const auto& mesh = *pol.objects[0];
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_NEAR(mesh.vertices[1].position[0], 1.0f, 1e-6f);
    EXPECT_EQ(mesh.uvs.size(), 3u);
    EXPECT_EQ(mesh.hasSecondUV, 0);
    ASSERT_EQ(mesh.faces.size(), 2u);
    // Both triangles have their lowest corner at height 0, so the equal keys keep file order and
    // faces[1] is the second triangle. Its last corner uses colour entry 3 + 2 = 5.
    EXPECT_EQ(mesh.faces[1].colour[2], 0xFF000000u | 200u << 16);
    EXPECT_EQ(pol.materials.at(0)->name, "material");
}

}  // namespace
