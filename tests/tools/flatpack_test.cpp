/*
 * Compiles a text description into the bytes of a flat and reads them back with CFlatData,
 * comparing the parsed values with those the description gave. The fixture starts the surface
 * factory and the picture decoder, then puts a small picture and a sound into a temporary folder
 * where the description's file names are looked up. Descriptions that cannot be compiled must be
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "cgconv/picture_writers.h"
#include "flatpack/flat_description.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "parts/animation/flat_data.h"
#include "support/unique_name.h"

namespace {

class FlatpackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory and the decoder have to exist before the picture is made and encoded, and
        // TearDown releases them in the reverse order.
        surfacefactory::CreateSurfaceFactory();
        decodecg::CreateDecodeCG();
        folder = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_flatpack");
        std::filesystem::create_directories(folder);
        surfacefactory::CSurfaceFactory factory;
        common::CInterfacePtr<ISurface> surface(factory.CreateSurface(6, 4, 32));
        std::vector<uint8_t> png;
        // A fatal failure here makes gtest skip the test body, while TearDown still runs and
        // cleans up.
        ASSERT_TRUE(cgconv::EncodePNG(*surface.Get(), png));
        Write("pic.png", png);
        // Four bytes are enough, since the test only asks for the size of the sound.
        Write("bang.wav", {'R', 'I', 'F', 'F'});
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        decodecg::ReleaseDecodeCG();
        surfacefactory::ReleaseSurfaceFactory();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder;
};

// The number of asterisks gives the depth of an entry, and entries refer to each other by name:
// the emitter "sparks" uses the stop motion "run", which uses the picture "pic". A renamed entry
// must be renamed wherever it is used, and in the checks below.
const char kDescription[] =
    "version = 13\n"
    "header = 64\n"
    "fps = 24\n"
    "view = [800, 600]\n"
    "viewMetres = 8.0\n"
    "partsSize = [200, 100]\n"
    "Pictures\n"
    "* pic\n"
    "** file = \"pic.png\"\n"
    "** mipmap = 1\n"
    "Sounds\n"
    "* bang\n"
    "** file = \"bang.wav\"\n"
    "StopMotions\n"
    "* run\n"
    "** picture = \"pic\"\n"
    "** framesPerPicture = 3\n"
    "** loopMode = 2\n"
    "Emitters\n"
    "* sparks\n"
    "** object = \"run\"\n"
    "** life = 12\n"
    "** particleCount = 40\n"
    "** speed = 2.5\n"
    "** gravity = 1\n"
    "** fadeOut = 4\n"
    "Atlases\n"
    "* sheet\n"
    "** file = \"pic.png\"\n"
    "** cell = [1, 2, 3, 2]\n"
    "TimeLines\n"
    "* inner\n"
    "** spin\n"
    "*** object = \"pic\"\n"
    "*** frames = 4\n"
    "*** angleZ = [0, 90]\n"
    "MainTimeLine\n"
    "* logo\n"
    "** object = \"pic\"\n"
    "** frames = 11\n"
    "** x = [0, 100]\n"
    "** alpha = [0, 250]\n"
    "* se\n"
    "** type = 4\n"
    "** object = \"bang\"\n"
    "** frames = 11\n"
    "** at = [0, 5]\n"
    "* script\n"
    "** type = 5\n"
    "** frames = 11\n"
    "** jumpAt = 10\n"
    "** jumpTo = 2\n"
    "** labelAt = 2\n"
    "** label = \"loop\"\n";

TEST_F(FlatpackTest, DescriptionBecomesAFlatTheReaderReads)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(flatpack::WriteFlatFromDescription(kDescription, folder.string(), bytes, error)) << error;
    partsengine::CFlatData flat;
    ASSERT_TRUE(flat.Parse(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(flat.version, 13);
    // The description says nothing of scrambling, so this flag comes from what the writer does by
    // itself for this input.
    EXPECT_TRUE(flat.scrambled);
    EXPECT_EQ(flat.fps, 24);
    // 800 pixels of view width over 8.0 metres give 100 pixels a metre.
    EXPECT_EQ(flat.pixelsPerMetre, 100.0f);
    EXPECT_EQ(flat.partsWidth, 200);
    ASSERT_TRUE(flat.GetPicture("pic"));
    EXPECT_TRUE(flat.IsMipmapped(flat.GetPicture("pic").Get()));
    EXPECT_EQ(flat.GetSound("bang")->GetSize(), 4);
    ASSERT_TRUE(flat.GetStopMotion("run"));
    EXPECT_EQ(flat.GetStopMotion("run")->loopMode, 2);
    auto emitter = flat.GetEmitter("sparks");
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->objectName, "run");
    EXPECT_EQ(emitter->particleCount, 40);
    EXPECT_EQ(emitter->speed, 2.5f);
    EXPECT_TRUE(emitter->gravity);
    common::CRect rect;
    ASSERT_TRUE(flat.GetAtlasRect("cell", rect));
    EXPECT_EQ(rect, common::CRect(1, 2, 3, 2));
    ASSERT_TRUE(flat.GetTimeLine("inner"));
    // Two values are spread evenly over the frames: with 4 frames, 0 to 90 rises by 30 each, so
    // index 3 holds 90.
    EXPECT_EQ(flat.GetTimeLine("inner")->layers[0]->frames[3][0]->angleZ, 90.0f);
    ASSERT_TRUE(flat.mainTimeLine);
    const auto& layers = flat.mainTimeLine->layers;
    // The description names three entries, yet four layers are expected. The first three keep the
    // described order, which the indices below rely on.
    ASSERT_EQ(layers.size(), 4u);
    // Eleven frames make ten steps, so x rises by 10 a frame and is 50 at frame 5, and alpha
    // reaches its last value at frame 10.
    EXPECT_EQ(layers[0]->frames[5][0]->posX, 50.0f);
    EXPECT_EQ(layers[0]->frames[10][0]->alpha, 250);
    EXPECT_TRUE(layers[1]->GetSoundKey(5));
    EXPECT_EQ(layers[2]->GetScriptKey(10)->jumpFrame, 2);
    EXPECT_EQ(flat.FindLabelFrame("loop"), 2);
    // Frames count from 0, so a length of 11 ends at 10.
    EXPECT_EQ(flat.mainTimeLine->endFrame, 10);
}

TEST_F(FlatpackTest, BadDescriptionsAreRefused)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(flatpack::WriteFlatFromDescription("Pictures\n* a\n** file = \"absent.png\"\n",
                                                    folder.string(), bytes, error));
    EXPECT_NE(error.find("absent.png"), std::string::npos);
    // The three refusals differ in kind: a file that is not there, a version that is not accepted,
    // and text that does not parse because its list is never closed.
    EXPECT_FALSE(flatpack::WriteFlatFromDescription("version = 16\n", folder.string(), bytes, error));
    EXPECT_FALSE(flatpack::WriteFlatFromDescription("x = [\n", folder.string(), bytes, error));
}

}  // namespace
