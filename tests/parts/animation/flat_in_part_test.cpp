// A flat written by flatpack from a text description plays in a plain part of
// the parts engine: found as a loose file of the development folder, made kind
// 26 by the low-level parts, moved by the engine's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/file.h"
#include "flat_test_support.h"
#include "flatpack/flat_description.h"
#include "graphics/sprite.h"
#include "parts/animation/flat_emitter_node.h"
#include "parts/animation/flat_image_set.h"
#include "parts/animation/flat_layer_node.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/sprite_surface.h"
#include "support/unique_name.h"

namespace {

using namespace partsengine;

// The number of stars gives the depth of an entry. The first three layers of the main timeline
// become graphic nodes 0, 1 and 2, and the test reaches them by these indices, so their order
// matters. The logo covers 290 pixels in 29 steps, 10 a frame. The script layer jumps from frame
// 29, the last one, back to 0.
const char kDescription[] =
    "fps = 30\n"
    "view = [640, 480]\n"
    "partsSize = [320, 200]\n"
    "Pictures\n"
    "* logo\n"
    "** file = \"logo.png\"\n"
    "* dot\n"
    "** file = \"dot.png\"\n"
    "Emitters\n"
    "* sparks\n"
    "** object = \"dot\"\n"
    "** life = 10\n"
    "** particleCount = 40\n"
    "** speed = 1.5\n"
    "** spreadAngle = 60\n"
    "** gravity = 1\n"
    "** fadeOut = 4\n"
    "TimeLines\n"
    "* inner\n"
    "** spin\n"
    "*** object = \"logo\"\n"
    "*** frames = 8\n"
    "*** angleZ = [0, 90]\n"
    "MainTimeLine\n"
    "* logo\n"
    "** object = \"logo\"\n"
    "** frames = 30\n"
    "** x = [0, 290]\n"
    "* fx\n"
    "** object = \"sparks\"\n"
    "** frames = 30\n"
    "* nested\n"
    "** object = \"inner\"\n"
    "** frames = 30\n"
    "* script\n"
    "** type = 5\n"
    "** frames = 30\n"
    "** jumpAt = 29\n"
    "** jumpTo = 0\n";

class FlatInPartTest : public flattest::FlatReaderTest {
protected:
    void SetUp() override
    {
        FlatReaderTest::SetUp();
        SetPartsScreenSize(640, 480);
        CreateDefaultProjection(640, 480);
        // The unique name keeps test runs that go on at the same time out of each other's folders.
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_flat_part");
        std::filesystem::create_directories(host_ / "DebugData/01_First/Flat");
        Write(host_ / "logo.png", flattest::PNG(32, 16));
        Write(host_ / "dot.png", flattest::PNG(4, 4));
        std::vector<uint8_t> flat;
        std::string error;
        // The description names its pictures by file, relative to the folder given here, so both
        // PNG files have to be written before this call.
        ASSERT_TRUE(flatpack::WriteFlatFromDescription(kDescription, host_.string(), flat, error)) << error;
        Write(host_ / "DebugData/01_First/Flat/show.flat", flat);
        std::string engine = host_.string();
        // The engine's base folder is given with backslashes, while the file system calls above
        // use the native form.
        std::replace(engine.begin(), engine.end(), '/', '\\');
        // The base folder is global state. The old value is kept so that TearDown can put it back
        // for the tests that follow.
        oldBase_ = filesystem::GetBaseFolder();
        filesystem::SetBaseFolder(engine);
        factory_ = common::CInterfacePtr<flattest::FakeFactory>(new flattest::FakeFactory);
        manager_.Init(factory_.Get(), true, "code.qcf");
        InstallLLPartsFactory();
        // Flat sprites are made through this manager, so it is set up before it is installed, and
        // both come before the GUI engine whose parts ask for such sprites.
        InstallFlatSprites(&manager_);
        SetGUIEngine(std::make_unique<CGUIEngine>());
    }
    void TearDown() override
    {
        // Takes things down against the order of SetUp. The engine goes first because its parts
        // hold sprites that work with the manager, and the folder is removed only after the
        // manager has ended.
        SetGUIEngine(nullptr);
        InstallFlatSprites(nullptr);
        SetLLPartsFactory(nullptr);
        manager_.Term();
        filesystem::SetBaseFolder(oldBase_);
        std::filesystem::remove_all(host_);
        FlatReaderTest::TearDown();
    }
    static void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        // Binary mode keeps line ending translation from changing the bytes. The stream closes on
        // return, so the file is complete for the next reader.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path host_;
    std::string oldBase_;
    common::CInterfacePtr<flattest::FakeFactory> factory_;
    // Declared after the factory, so it is destroyed before it.
    CFlatManager manager_;
};

TEST_F(FlatInPartTest, AFlatpackFlatPlaysInAPart)
{
    auto part = GetGUIEngine()->MainScene().GetComponent(1);
    ASSERT_TRUE(part && part->GetPartsView());
    SpritePtr sprite = part->GetPartsView()->GetStateSprite(kSpriteKindFlat, 1);
    // The cast shows that the installed flat sprites really provide this kind, and gives access to
    // the player inside.
    auto* flat = dynamic_cast<CFlatSprite*>(sprite.Get());
    ASSERT_NE(flat, nullptr);
    ASSERT_TRUE(flat->SetFlatName("show"));
    // The width comes from partsSize, not from the 640 of the view.
    EXPECT_EQ(part->GetPartsView()->GetWidth(1), 320);

    // Fetches the engine sprite anew on each call, so the checks see the current one even if it
    // has been exchanged between updates.
    auto logo = [&] {
        auto& node = *flat->Player().GetMainTimeLine()->GetGraphicNodes()[0];
        return node.GetImageSet()->GetSurface(0).GetEngineSprite();
    };
    // An update with no elapsed time draws the first frame, which gives the starting position to
    // measure from.
    GetGUIEngine()->Update(0, 0, true, 1.0f, 1.0f);
    ASSERT_TRUE(logo());
    const float startX = logo()->screenCorners[0].x;
    // 15 updates of 33 ms are 495 ms, or 14.85 frames at 30 a second, so frame 14 has been
    // reached. The logo has then moved about 140 pixels, well over the 50 asked for below.
    for (int i = 0; i < 15; ++i) {
        GetGUIEngine()->Update(33, 33, true, 1.0f, 1.0f);
    }
    EXPECT_GE(flat->GetCurrentFrame(), 14);
    EXPECT_GT(logo()->screenCorners[0].x, startX + 50.0f);
    EXPECT_EQ(logo()->use, 1);

    const auto& nodes = flat->Player().GetMainTimeLine()->GetGraphicNodes();
    ASSERT_NE(nodes[1]->GetEmitter(), nullptr);
    EXPECT_GT(nodes[1]->GetEmitter()->GetLiveCount(), 0u);
    ASSERT_NE(nodes[2]->GetNestedTimeLine(), nullptr);
    EngineSpriteList all;
    sprite->CollectSprites(all);
    const auto shown = std::count_if(all.begin(), all.end(), [](const auto& s) { return s && s->use != 0; });
    // At least the logo, one spark and the logo inside the nested timeline.
    EXPECT_GE(shown, 3);
    // Four corners as pairs of x and y, so index 0 is the x of the first corner and index 6 that
    // of the fourth. The drawn area must enclose the logo on both sides.
    float corners[8];
    ASSERT_TRUE(sprite->GetDrawnCorners(corners));
    EXPECT_LE(corners[0], logo()->screenCorners[0].x);
    EXPECT_GE(corners[6], logo()->screenCorners[3].x);

    // The jump at the end loops it for as long as it plays.
    for (int i = 0; i < 100; ++i) {
        GetGUIEngine()->Update(33, 33, true, 1.0f, 1.0f);
    }
    EXPECT_LT(flat->GetCurrentFrame(), 30);
    EXPECT_TRUE(sprite->HasSprite());
}

}  // namespace
