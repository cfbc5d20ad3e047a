/*
 * Packs small text descriptions and OBJ sources into binary model, motion and bone files, then
 * reads the bytes back to check what arrived. One shared description feeds the in-memory tests
 * through a helper that returns the files by name, and the layout test walks the bone file field
 * by field because its byte order is what matters there. The command tests do the same through
 * real files in a temporary folder of their own. Expected numbers are tied to the literal texts,
 * so a change to a text means working them out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "base/file_image.h"
#include "engine3d/models/mot_file.h"
#include "engine3d/models/pol_file.h"
#include "modelpack/model_description.h"
#include "modelpack/model_writer.h"
#include "modelpack/modelpack_command.h"
#include "modelpack/obj_import.h"
#include "support/unique_name.h"

namespace {

using modelpack::SPackedFile;

// Stars give the nesting depth, and a list may run over several lines. The Models, Motions and
// Bones sections become box.pol, wave.mot and box.bone. Much is left out on purpose so that
// defaults show: root has no id, the arm's track has one key against root's three, and the first
// bone setting is empty. The object "skipped" has no positions and must not appear in the model.
const char kModelDescription[] =
    "Models\n"
    "* box\n"
    "** version = 3\n"
    "** Materials\n"
    "*** body\n"
    "**** Textures\n"
    "***** colour\n"
    "****** file = \"box.png\"\n"
    "****** factor = [2.0, 0.5]\n"
    "*** multi\n"
    "**** flag = 1\n"
    "**** Children\n"
    "***** first\n"
    "***** second\n"
    "****** name = \"two\"\n"
    "** Objects\n"
    "*** skipped\n"
    "**** empty = 1\n"
    "*** cube\n"
    "**** material = 1\n"
    "**** positions = [0, 0, 0,\n"
    "                  100, 0, 0,\n"
    "                  0, 100, 0]\n"
    "**** weights = [0, 0, 1.0, 1, 1, 0.5, 1, 0, 0.5, 2, 1, 1.0]\n"
    "**** uv1 = [0, 0, 1, 0, 0, 1]\n"
    "**** colours = [0xFF102030, 0x80FFFFFF, 0xFF000000]\n"
    "**** values = [5, 6, 7]\n"
    "**** faces = [0, 1, 2]\n"
    "**** faceColours = [2, 1, 0]\n"
    "**** subMaterials = [1]\n"
    "** Bones\n"
    "*** root\n"
    "**** position = [10, 0, 0]\n"
    "*** arm\n"
    "**** id = 7\n"
    "**** parent = 0\n"
    "**** rotation = [0, 0, 0.6, 0.8]\n"
    "Motions\n"
    "* wave\n"
    "** Tracks\n"
    "*** root\n"
    "**** positions = [0, 0, 0, 100, 0, 0, 200, 0, 0]\n"
    "*** arm\n"
    "**** bone = 7\n"
    "**** parent = 0\n"
    "**** rotations = [0, 0, 0, 1]\n"
    "Bones\n"
    "* box\n"
    "** Settings\n"
    "*** root\n"
    "*** arm\n"
    "**** swing = 1\n"
    "**** min = [-10, -20, -30]\n"
    "**** drag = 0.25\n"
    "** Links\n"
    "*** hand\n"
    "**** radius = 3.0\n"
    "**** bone = 1\n"
    "**** bones = [0, 1]\n";

// Packs a description in memory and keys the results by file name, so tests don't depend on the
// order of the output. The check is an EXPECT because gtest's ASSERT macros need a function
// returning void; after a failed pack the caller still runs on whatever was collected.
std::map<std::string, std::vector<uint8_t>> Pack(const std::string& text)
{
    std::vector<SPackedFile> files;
    std::string error;
    EXPECT_TRUE(modelpack::PackDescription(text, files, error)) << error;
    std::map<std::string, std::vector<uint8_t>> byName;
    for (SPackedFile& file : files) {
        // A second file of the same name would replace the first, which the callers' count of
        // files would then show.
        byName[file.name] = std::move(file.bytes);
    }
    return byName;
}

TEST(ModelpackWriter, DescriptionModelReadsBack)
{
    auto files = Pack(kModelDescription);
    // Checked before the lookup, since operator[] on the map adds an empty entry for a name that
    // isn't there.
    ASSERT_EQ(files.size(), 3u);
    const std::vector<uint8_t>& bytes = files["box.pol"];
    lumboengine::CPolFile pol;
    // Set before Read, so the positions come out scaled: 100 in the description reads back as 100
    // * 0.0254 = 2.54.
    pol.scale = 0.0254f;
    ASSERT_TRUE(pol.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(pol.version, 3);
    ASSERT_EQ(pol.materials.size(), 2u);
    EXPECT_EQ(pol.materials[0]->textures.at(0).name, "box.png");
    EXPECT_EQ(pol.materials[0]->textures.at(0).uFactor, 2.0f);
    EXPECT_EQ(pol.materials[1]->subMaterial, 1);
    ASSERT_EQ(pol.materials[1]->children.size(), 2u);
    // The name property wins over the heading "second".
    EXPECT_EQ(pol.materials[1]->children[1]->name, "two");

    ASSERT_EQ(pol.objects.size(), 1u);
    const auto& cube = *pol.objects[0];
    EXPECT_EQ(cube.name, "cube");
    EXPECT_EQ(cube.material, 1);
    ASSERT_EQ(cube.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(cube.vertices[1].position[0], 2.54f);
    // Weights are triples of vertex, bone id and weight. Vertex 1 has two of them, (1, 1, 0.5) and
    // (1, 0, 0.5), kept in that order, so the first one refers to bone id 1.
    ASSERT_EQ(cube.vertices[1].weights.size(), 2u);
    EXPECT_EQ(cube.vertices[1].weights[0].bonePosition, -1) << "bone id 1 is nobody's: the arm is 7";
    ASSERT_EQ(cube.faces.size(), 1u);
    const auto& face = cube.faces[0];
    // faceColours holds indices into colours, one per corner: [2, 1, 0] gives the first corner the
    // third colour and the second corner the second.
    EXPECT_EQ(face.colour[0], 0xFF000000u);
    EXPECT_EQ(face.colour[1], 0x80FFFFFFu);
    EXPECT_EQ(face.value[2], 7) << "value indices default to the vertex indices";
    EXPECT_EQ(face.subMaterial, 1);
    // (c - a) x (b - a) of the three corners: -z.
    EXPECT_EQ(face.normal[0][2], -1.0f);
    EXPECT_EQ(face.normal[2][2], -1.0f);

    ASSERT_EQ(pol.bones.size(), 2u);
    EXPECT_EQ(pol.bones[0].id, 0) << "ids default to list positions";
    EXPECT_EQ(pol.bones[1].parentPosition, 0);
    EXPECT_EQ(pol.bones[1].rotation[3], 0.8f);
}

TEST(ModelpackWriter, DescriptionMotionReadsBackWithEqualTracks)
{
    auto files = Pack(kModelDescription);
    const std::vector<uint8_t>& bytes = files["wave.mot"];
    lumboengine::CMotFile mot;
    ASSERT_TRUE(mot.Read(bytes.data(), bytes.size()));
    // The longest track sets the length: root's nine position values make three frames, and the
    // arm's single rotation is stretched to match.
    EXPECT_EQ(mot.frameCount, 3);
    ASSERT_EQ(mot.tracks.size(), 2u);
    EXPECT_EQ(mot.tracks[0].boneId, 0);
    EXPECT_EQ(mot.tracks[1].boneId, 7);
    EXPECT_EQ(mot.tracks[1].parentId, 0);
    EXPECT_FLOAT_EQ(mot.tracks[0].keys[2].position[0], 200 * 0.0254f);
    ASSERT_EQ(mot.tracks[1].keys.size(), 3u) << "a short track holds its last key";
    EXPECT_EQ(mot.tracks[1].keys[2].rotation[3], 1.0f);
}

TEST(ModelpackWriter, BoneFileLayout)
{
    auto files = Pack(kModelDescription);
    const std::vector<uint8_t>& bytes = files["box.bone"];
    // In order: the tag with its end byte, version, setting count, two settings of 40 bytes (one
    // int and nine floats), link count, one link of 40 bytes (type, seven floats, bone, bone
    // count) and its two bone indices. That makes 144 bytes.
    ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 2 * 40 + 4 + 40 + 2 * 4);
    fileimage::CFileImageAnalyser in(bytes);
    std::string tag;
    int32_t version = -1, count = 0;
    // Reads chained with && run left to right and stop at the first failure, so the order here is
    // the order in the file.
    ASSERT_TRUE(in.ReadString(tag) && in.ReadInt(version) && in.ReadInt(count));
    EXPECT_EQ(tag, "BON");
    EXPECT_EQ(version, 0);
    EXPECT_EQ(count, 2);
    // Steps over root's setting, which holds defaults alone, to reach the arm's.
    in.Skip(40);
    int32_t swing = 0;
    // Three minima, three maxima, then drag, mass and damping.
    float values[9];
    ASSERT_TRUE(in.ReadInt(swing));
    for (float& value : values) {
        ASSERT_TRUE(in.ReadFloat(value));
    }
    EXPECT_EQ(swing, 1);
    EXPECT_EQ(values[1], -20.0f);
    EXPECT_EQ(values[3], 180.0f) << "maxima default to 180";
    EXPECT_EQ(values[6], 0.25f);
    EXPECT_EQ(values[7], 1.0f) << "mass defaults to 1";
    EXPECT_EQ(values[8], 0.2f) << "damping defaults to 0.2";
    int32_t links = 0, type = -1;
    float link[7];
    int32_t bone = 0, n = 0, first = -1, second = -1;
    ASSERT_TRUE(in.ReadInt(links) && in.ReadInt(type));
    for (float& value : link) {
        ASSERT_TRUE(in.ReadFloat(value));
    }
    ASSERT_TRUE(in.ReadInt(bone) && in.ReadInt(n) && in.ReadInt(first) && in.ReadInt(second));
    EXPECT_EQ(links, 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(link[6], 3.0f);
    EXPECT_EQ(bone, 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(second, 1);
    // Nothing may follow the last bone index, so an extra field at the end would show here.
    EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST(ModelpackWriter, RefusesBadDescriptions)
{
    // The message is a fragment to be found in the error, so the wording around it may change
    // freely.
    struct Case {
        const char* what;
        const char* text;
        const char* message;
    };
    // Each text breaks one rule. In the UV case one pair is given, but the corners fall back on
    // the vertex indices 0, 1 and 2, so two of them point past the end of the list.
    const Case cases[] = {
        {"nothing to write", "Other\n* a\n** b = 1\n", "names no model"},
        {"version 6", "Models\n* m\n** version = 6\n", "m: the version is 0 to 5"},
        {"positions in pairs", "Models\n* m\n** Objects\n*** o\n**** positions = [1, 2]\n", "three values"},
        {"weight of a missing vertex", "Models\n* m\n** Objects\n*** o\n**** weights = [3, 0, 1.0]\n",
         "vertex the object does not have"},
        {"corner list of another length",
         "Models\n* m\n** Objects\n*** o\n**** positions = [0,0,0, 1,0,0, 0,1,0]\n**** faces = [0, 1, 2]\n"
         "**** faceUV1 = [0]\n",
         "faceUV1 needs one index per corner"},
        {"face of a missing vertex",
         "Models\n* m\n** Objects\n*** o\n**** positions = [0,0,0, 1,0,0, 0,1,0]\n**** faces = [0, 1, 3]\n",
         "vertex the object does not have"},
        {"UV index the reader refuses",
         "Models\n* m\n** Objects\n*** o\n**** positions = [0,0,0, 1,0,0, 0,1,0]\n**** uv1 = [0, 0]\n"
         "**** faces = [0, 1, 2]\n",
         "would not read back"},
        {"motion track with half a frame", "Motions\n* w\n** Tracks\n*** t\n**** positions = [1, 2, 3, 4]\n",
         "three values"},
    };
    for (const Case& c : cases) {
        std::vector<SPackedFile> files;
        std::string error;
        EXPECT_FALSE(modelpack::PackDescription(c.text, files, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// The model has a bone, yet the object's one vertex has no weight. The error must name the object
// in square brackets.
TEST(ModelpackWriter, VertexWithoutWeightsInBonedModelIsRefusedWithTheEngineMessage)
{
    std::vector<SPackedFile> files;
    std::string error;
    EXPECT_FALSE(modelpack::PackDescription(
        "Models\n* m\n** Objects\n*** o\n**** positions = [0, 0, 0]\n** Bones\n*** b\n", files, error));
    EXPECT_NE(error.find("[o]"), std::string::npos) << error;
}

// Gives each test a fresh folder under a unique name, so that runs side by side don't meet, and
// removes it with its contents afterwards.
class ModelpackCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_modelpack");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the line ends as written. The stream closes when the function returns,
        // so the file is complete before a command opens it.
        std::ofstream out(folder / name, std::ios::binary);
        out << text;
        return (folder / name).string();
    }
    // A file that can't be opened gives an empty vector, which then fails the comparison or the
    // read that follows.
    std::vector<uint8_t> Bytes(const std::string& name)
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
};

TEST_F(ModelpackCommand, PackWritesEveryFileIntoTheFolder)
{
    std::string error;
    // Neither "out" nor "deep" exists yet, so the command has to create the whole path.
    ASSERT_TRUE(modelpack::PackCommand(Write("box.txt", kModelDescription),
                                       (folder / "out" / "deep").string(), error))
        << error;
    // Packing the same text again in memory gives the expected bytes, which also requires the
    // output to be the same from run to run.
    const auto files = Pack(kModelDescription);
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(Bytes("out/deep/" + name), bytes) << name;
    }
    EXPECT_FALSE(modelpack::PackCommand((folder / "missing.txt").string(), folder.string(), error));
}

// Covers the forms a face can take: v/vt/vn, v//vn, and negative indices that count back from the
// latest vertex. With four vertices, -4 -3 -1 means 1, 2 and 4. The change of material inside
// "panel" splits it, so two OBJ objects become three in the model.
const char kObj[] =
    "# a quad and a triangle\n"
    "mtllib box.mtl\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 -1\n"
    "vt 0 0\n"
    "vt 1 0.25\n"
    "vt 1 1\n"
    "vn 0 0 1\n"
    "o panel\n"
    "usemtl wood\n"
    "f 1/1/1 2/2/1 3/3/1 4/3/1\n"
    "usemtl plain\n"
    "f -4 -3 -1\n"
    "o other\n"
    "usemtl wood\n"
    "f 1//1 3//1 4//1\n";

// The option -bm and its value stand before the file name and must not be taken for part of it.
// "plain" has no map and so ends up without textures.
const char kMtl[] =
    "newmtl wood\n"
    "Kd 1 1 1\n"
    "map_Kd -bm 1 textures/wood.png\n"
    "newmtl plain\n";

TEST_F(ModelpackCommand, ObjBecomesAVersionFourModel)
{
    // The OBJ names box.mtl without a folder, so the library has to be in place before the command
    // runs.
    Write("box.mtl", kMtl);
    std::string error;
    ASSERT_TRUE(modelpack::ObjCommand(Write("box.obj", kObj), (folder / "box.pol").string(), error)) << error;
    const std::vector<uint8_t> bytes = Bytes("box.pol");
    lumboengine::CPolFile pol;
    pol.scale = 0.0254f;
    ASSERT_TRUE(pol.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(pol.version, 4);
    ASSERT_EQ(pol.materials.size(), 2u);
    EXPECT_EQ(pol.materials[0]->name, "wood");
    ASSERT_EQ(pol.materials[0]->textures.size(), 1u);
    EXPECT_EQ(pol.materials[0]->textures[0].name, "textures\\wood.png");
    EXPECT_EQ(pol.materials[0]->textures[0].kind, 1);
    EXPECT_TRUE(pol.materials[1]->textures.empty());

    ASSERT_EQ(pol.objects.size(), 3u);
    const auto& panel = *pol.objects[0];
    EXPECT_EQ(panel.name, "panel");
    EXPECT_EQ(panel.material, 0);
    EXPECT_EQ(pol.objects[1]->material, 1);
    EXPECT_EQ(pol.objects[2]->name, "other");
    ASSERT_EQ(panel.faces.size(), 2u) << "the quad is split in two";
    ASSERT_EQ(panel.vertices.size(), 4u);
    // Metres to file units and back; z mirrored.
    EXPECT_NEAR(panel.vertices[2].position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(panel.vertices[3].position[2], 1.0f, 1e-6f);
    // The first triangle (1, 2, 3) runs 1, 3, 2 after the mirror; V turned over; normal mirrored.
    const auto& first = panel.faces[0];
    const float* third = panel.vertices[static_cast<size_t>(first.vertex[2])].position;
    EXPECT_NEAR(third[0], 1.0f, 1e-6f);
    EXPECT_NEAR(third[1], 0.0f, 1e-6f);
    // After the mirror the last corner is the OBJ's second, 2/2/1. Its V of 0.25 becomes 1 - 0.25
    // = 0.75.
    EXPECT_FLOAT_EQ(panel.uvs[static_cast<size_t>(first.uv1[2])].second, 0.75f);
    EXPECT_EQ(first.normal[0][2], -1.0f);
    // A face without normals gets its own: (0, 1, 1) / sqrt 2 in the OBJ, z mirrored.
    const auto& flat = pol.objects[1]->faces[0].normal[1];
    EXPECT_NEAR(flat[0], 0.0f, 1e-6f);
    EXPECT_NEAR(flat[1], 0.70710678f, 1e-6f);
    EXPECT_NEAR(flat[2], -0.70710678f, 1e-6f);
    ASSERT_FALSE(pol.objects[2]->uvs.empty()) << "an object without texture coordinates gets one";
}

TEST_F(ModelpackCommand, ObjErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Lines count from 1, and so do face indices, which is why index 0 is refused. The
    // missing-faces error concerns the whole file and carries no line number.
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3: a face index lies outside its list: 3"},
        {"v 0 0 0\nf 1 1\n", "line 2: a face needs three corners"},
        {"v 0 0\n", "line 1: a position needs x, y and z"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/4 2 3\n", "line 4: a face index lies outside"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "line 4: a face index lies outside"},
        {"mtllib none.mtl\n", "line 1: cannot read the material library none.mtl"},
        {"v 0 0 0\n", "the file has no faces"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(modelpack::ObjCommand(Write("bad.obj", c.text), (folder / "bad.pol").string(), error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // All the cases share one output name, so this single check shows that none of the failures
    // left a model behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.pol"));
}

}  // namespace
