/*
 * Checks that the scenes of a parts engine can be written to an array of 32-bit integers and read
 * back, and that a refused load changes nothing. Most tests build a scene, save it, damage the
 * saved bytes or the live tree, load the result and compare a new save with an earlier one, so
 * equal arrays stand for equal scenes. The raw byte stream is taken out of the array and stored
 * back where single bytes have to change. Loads go to the main scene, to a separate second scene
 * or to a single part. A small table test covers the height of a captured picture.
 */
#include "parts/core/gui_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "graphics/graph_engine_interface.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

using partstest::CRecordingLLParts;

// Errors and notices end up in one list, so a check of its size also catches an unexpected message
// of the other sort.
class CRecordingServices : public CPartsServices {
public:
    void ShowProgramError(const std::string& text) override { errors.push_back(text); }
    void ShowNotice(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

class PartsSceneSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
        // The engine keeps using the services through this pointer. They are a member declared
        // before it and so outlive it.
        engine = std::make_unique<CGUIEngine>(&services);
    }
    void TearDown() override
    {
        engine.reset();
        SetPartsScreenSize(0, 0);
    }
    CGUIScene& Main() { return engine->MainScene(); }
    CRecordingLLParts& LL(CGUIComponent& part)
    {
        // Needs a part that has a parts view, and the recording scope in place, as the cast itself
        // checks nothing.
        return *static_cast<CRecordingLLParts*>(part.GetPartsView()->GetLLParts().Get());
    }
    // Two layers, a small tree with sprites of two kinds, messages and free
    // numbers: every block of the full form has something in it.
    void Build()
    {
        CGUIControllerStack& stack = Main().Stack();
        stack.PushLayer(1000020001, 1000020000, -1);
        // The layer pushed last is the active one, so after a load the active root must be
        // 1000020002 again.
        stack.PushLayer(1000020003, 1000020002, -1);
        auto parent = Main().GetComponent(1);
        parent->SetPos(12, 34);
        parent->AddChild(2);
        parent->AddChild(3);
        Main().GetComponent(2)->SetType(kSpriteKindText, 1);
        LL(*Main().GetComponent(3)).Sprite(1)->width = 64;
        // The full form still writes part 3, whose flag is off; the selective form leaves it out
        // along with what lies below it.
        Main().GetComponent(3)->Model().saveFlag = false;
        Main().GetComponent(4)->SetType(kSpriteKind3DLayer, 1);
        Main().GetComponent(20000)->Model().valueA = 77;
        stack.SetClickSound("click");
        // Put straight into the queue, so the saved scene has an unread message whose first
        // variable, 5, can be read back after the load.
        Main().Messages().Queue().push_back(CGUIMessage{});
        Main().Messages().Queue().back().number = 1;
        Main().Messages().Queue().back().variables.push_back(CGUIMessageVariable::Int(5));
        // Two numbers are taken, so the next allocation after a load must give 3. A counter that
        // was not restored would show here.
        engine->AllocateNumber();
        engine->AllocateNumber();
    }
    std::vector<int32_t> Save(bool compress = false)
    {
        std::vector<int32_t> array;
        // An EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(SavePartsData(*engine, array, compress));
        return array;
    }
    std::vector<uint8_t> Stream()
    {
        std::vector<uint8_t> stream;
        // Gives the plain bytes without the array's wrapping, so a test can change or cut them at
        // an exact offset.
        EXPECT_TRUE(TakePartsStream(Save(), stream));
        return stream;
    }
    static std::vector<int32_t> Array(const std::vector<uint8_t>& stream)
    {
        std::vector<int32_t> array;
        // The way back from Stream: wraps the bytes unpacked, so the loader sees exactly the bytes
        // a test has altered.
        EXPECT_TRUE(StorePartsStream(stream, false, array));
        return array;
    }

    CRecordingServices services;
    partstest::CRecordingPartsScope sprites;
    std::unique_ptr<CGUIEngine> engine;
};

TEST_F(PartsSceneSaveTest, SaveLoadSaveGivesTheSameBytes)
{
    Build();
    for (bool compress : {false, true}) {
        const std::vector<int32_t> first = Save(compress);
        // The load replaces the scene being compared, so the second save is written from loaded
        // parts and not from the ones Build made.
        ASSERT_TRUE(LoadPartsData(*engine, first));
        EXPECT_EQ(Save(compress), first) << compress;
    }
    EXPECT_EQ(Main().GetComponent(2)->GetPartsType(1), kSpriteKindText);
    EXPECT_EQ(Main().Stack().GetLayerCount(), 2);
    EXPECT_EQ(Main().Stack().GetActiveLayer()->GetRootNumber(), 1000020002);
    EXPECT_EQ(Main().GetComponent(1)->Model().children, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Main().Messages().GetFrontInt(0), 5);
    EXPECT_EQ(engine->AllocateNumber(), 3);
}

// A layer's own events (a click on empty space, keys, the wheel) come from its
// input controller: the base layer's, a pushed layer's and those of a loaded
// scene all reach the scene's queue as messages of part 0.
TEST_F(PartsSceneSaveTest, EveryLayersOwnEventsReachTheScenesMessages)
{
    auto clicks = [&](CGUIScene& scene) {
        // Needed for the count after a load: the three clicks of the earlier call are saved with
        // the queue and come back, and would make six.
        scene.Messages().Clear();
        CGUIControllerStack& stack = scene.Stack();
        // The base layer is not among the numbered layers and has to be added by hand.
        std::vector<CGUIController*> layers{stack.GetBaseLayer()};
        for (int32_t i = 0; i < stack.GetLayerCount(); ++i) {
            layers.push_back(stack.GetLayer(i));
        }
        for (CGUIController* layer : layers) {
            SMouseClickEventArgs click(3, 4, 1);
            // Notifies the input controller's observers directly, so the test needs no cursor or
            // buttons and checks just the link from layer to scene.
            layer->GetInput()->Subject().Notify(click);
        }
        size_t count = 0;
        for (const CGUIMessage& m : scene.Messages().Queue()) {
            count += m.number == 0 && m.code == kEventMouseClick ? 1 : 0;
        }
        return std::make_pair(count, layers.size());
    };
    auto [base, baseOnly] = clicks(Main());
    EXPECT_EQ(baseOnly, 1u);
    EXPECT_EQ(base, 1u);
    auto [second, secondLayers] = clicks(engine->SecondScene());
    // Compares with the second scene's own layer count, so the check assumes no particular number
    // of layers there.
    EXPECT_EQ(second, secondLayers);

    Build();
    auto [pushed, layers] = clicks(Main());
    // The base layer and the two that Build pushes.
    EXPECT_EQ(layers, 3u);
    EXPECT_EQ(pushed, 3u);
    ASSERT_TRUE(LoadPartsData(*engine, Save()));
    auto [loaded, loadedLayers] = clicks(Main());
    EXPECT_EQ(loadedLayers, 3u);
    EXPECT_EQ(loaded, 3u);
}

TEST_F(PartsSceneSaveTest, TheSelectiveFormLeavesOutUnsavedSubtreesAndTheFreeNumbers)
{
    Build();
    Main().GetComponent(3)->AddChild(5);
    // Part 5 may be saved by its own flag, yet it is left out because its parent, part 3, is not
    // saved.
    Main().GetComponent(5)->Model().saveFlag = true;
    std::vector<int32_t> selective;
    ASSERT_TRUE(SavePartsDataSelective(*engine, selective));
    EXPECT_NE(selective[0], 0) << "always packed";

    // Saved before the refused load, to show that a stream which reads well up to its missing last
    // block still changes nothing.
    const std::vector<int32_t> before = Save();
    EXPECT_FALSE(LoadPartsData(*engine, selective)) << "the stream ends before the free numbers";
    EXPECT_EQ(Save(), before);

    // The second scene takes the form without free numbers that the main load has just refused.
    ASSERT_TRUE(LoadPartsDataIntoSecondScene(*engine, selective));
    CGUIScene& second = engine->SecondScene();
    EXPECT_TRUE(second.FindComponent(1));
    EXPECT_TRUE(second.FindComponent(2));
    EXPECT_FALSE(second.FindComponent(3)) << "save flag off";
    EXPECT_FALSE(second.FindComponent(5)) << "under a part whose save flag is off";
    EXPECT_FALSE(second.FindComponent(4)) << "3-D layer part";
    EXPECT_EQ(second.GetModelValueA(20000), 77);
}

TEST_F(PartsSceneSaveTest, Version33IsRefusedWithItsMessage)
{
    Build();
    std::vector<uint8_t> stream = Stream();
    // The stream begins with the version as an integer, lowest byte first, so changing this byte
    // alone turns the save into version 33.
    stream[0] = 33;
    EXPECT_FALSE(LoadPartsData(*engine, Array(stream)));
    ASSERT_EQ(services.errors.size(), 1u);
    EXPECT_EQ(services.errors[0], "バージョン３４未満のパーツデータはロードすることが出来ません"_sj);
}

TEST_F(PartsSceneSaveTest, ALayerCountOfZeroFailsAndChangesNothing)
{
    Build();
    const std::vector<int32_t> before = Save();
    // A scene of its base layer alone writes a layer count of 0.
    CGUIScene bare(&services);
    fileimage::CFileImageMaker maker;
    // Builds the full form by hand in the order the loader reads it: version, scene, free numbers.
    // Only the layer count is then left as a reason to refuse it.
    maker.WriteInt(45);
    ASSERT_TRUE(bare.Save(maker, nullptr));
    ASSERT_TRUE(engine->FreeNumbers().Save(maker));
    EXPECT_FALSE(LoadPartsData(*engine, Array(maker.bytes)));
    EXPECT_EQ(Save(), before);
    EXPECT_TRUE(LoadPartsDataIntoSecondScene(*engine, before)) << "the same stack with its layers loads";
}

// The graph engine is asked to sweep once the old scene's parts are gone,
// after a load into either scene and never after a failed one.
TEST_F(PartsSceneSaveTest, ALoadSweepsTheGraphicsAfterTheOldPartsWent)
{
    Build();
    const std::vector<int32_t> saved = Save();
    std::vector<bool> oldPartGone;
    // A weak pointer watches the old part without keeping it alive; a shared one would make it
    // outlive the scene and spoil the check.
    std::weak_ptr<CGUIComponent> old;
    common::SetInterfaceProvider([&](const common::InterfaceId& id) -> void* {
        if (id == IID_IGraphEngine) {
            // Each request for the graph engine records whether the watched part was already gone.
            // Returning null leaves the loader to go on without an engine.
            oldPartGone.push_back(old.expired());
        }
        return nullptr;
    });
    old = Main().GetComponent(1);
    ASSERT_TRUE(LoadPartsData(*engine, saved));
    old = engine->SecondScene().GetComponent(7);
    ASSERT_TRUE(LoadPartsDataIntoSecondScene(*engine, saved));
    // Holds the marker for an unpacked array and a version but no scene, so it fails and must not
    // ask for the engine.
    EXPECT_FALSE(LoadPartsData(*engine, std::vector<int32_t>{0, 45}));
    // Replacing the second scene is no load and adds no entry either.
    engine->ReplaceSecondScene();
    // The provider refers to local variables and must be removed before they go out of scope.
    common::SetInterfaceProvider(nullptr);
    // One entry for each of the two successful loads, both made after the old part had gone.
    EXPECT_EQ(oldPartGone, (std::vector<bool>{true, true}));
}

TEST_F(PartsSceneSaveTest, TruncatedSavesLeaveTheOldScene)
{
    Build();
    const std::vector<int32_t> before = Save();
    const std::vector<uint8_t> stream = Stream();
    // Every cut near the start and the end, and a spread of cuts between.
    const size_t step = std::max<size_t>(1, stream.size() / 200);
    for (size_t size = 0; size < stream.size(); size += (size < 16 || size + 16 > stream.size()) ? 1 : step) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<int32_t> array;
        // Even sizes are stored packed and odd ones plain, so both ways of reading meet short
        // streams.
        ASSERT_TRUE(StorePartsStream(cut, size % 2 == 0, array));
        // Padding may complete a cut that ends at a 4-byte field boundary.
        if (!LoadPartsData(*engine, array)) {
            ASSERT_EQ(Save(), before) << size;
        } else {
            // A cut that loads has replaced the scene, so the good one is put back before the next
            // cut is compared with it.
            ASSERT_TRUE(LoadPartsData(*engine, before));
        }
    }
}

TEST_F(PartsSceneSaveTest, BitFlipsEitherLoadOrLeaveTheOldScene)
{
    Build();
    const std::vector<int32_t> before = Save();
    const std::vector<uint8_t> stream = Stream();
    int refused = 0;
    const size_t step = std::max<size_t>(1, stream.size() / 150);
    // Starts after the 4-byte version, so the flips hit the scene's contents and are not refused
    // for their version.
    for (size_t at = 4; at < stream.size(); at += step) {
        // The lowest and the highest bit of a byte: one changes a value by one, the other makes
        // counts and sizes huge or negative.
        for (uint8_t bit : {0x01, 0x80}) {
            std::vector<uint8_t> flipped = stream;
            flipped[at] ^= bit;
            if (LoadPartsData(*engine, Array(flipped))) {
                ASSERT_TRUE(LoadPartsData(*engine, before));
                continue;
            }
            ++refused;
            ASSERT_EQ(Save(), before) << at;
        }
    }
    // Makes sure the comparison above ran at least once; if every flip loaded, the test would show
    // nothing about refusals.
    EXPECT_GT(refused, 0);
}

TEST_F(PartsSceneSaveTest, OnePartRoundTripsAndADamagedImageChangesNothing)
{
    Build();
    std::vector<int32_t> image;
    ASSERT_TRUE(SaveOneParts(*engine, 2, image));
    // Kind and alpha are changed after the image was taken, so a successful load has something
    // visible to restore and a refused one something to keep.
    Main().GetComponent(2)->SetType(kSpriteKindCG, 1);
    Main().GetComponent(2)->Model().alpha = 10;
    const std::vector<int32_t> before = Save();

    std::vector<uint8_t> stream;
    ASSERT_TRUE(TakePartsStream(image, stream));
    stream.resize(stream.size() - 3);
    EXPECT_FALSE(LoadOneParts(*engine, 2, Array(stream)));
    EXPECT_EQ(Save(), before);
    // Part numbers start at 1, so even an undamaged image is refused for 0.
    EXPECT_FALSE(LoadOneParts(*engine, 0, image));

    ASSERT_TRUE(LoadOneParts(*engine, 2, image));
    EXPECT_EQ(Main().GetComponent(2)->GetPartsType(1), kSpriteKindText);
    EXPECT_EQ(Main().GetComponent(2)->Model().alpha, 255);
}

// Links set past the registry's checks, as only a damaged save carries them:
// the writer still writes them, and the load refuses what no walk could finish.
TEST_F(PartsSceneSaveTest, ALoadedTreeMustBeATreeNoDeeperThanTheBound)
{
    Build();
    const std::vector<int32_t> good = Save();
    // Makes as many parts as asked: a length of 3 gives 100, 101 and 102, each the only child of
    // the one before.
    const auto chain = [&](int32_t length) {
        // Part 100 sits under the active layer's root, each next one a level lower.
        Main().GetComponent(100);
        for (int32_t n = 101; n < 100 + length; ++n) {
            Main().GetComponent(n - 1)->AddChild(n);
        }
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"a layer's root listed under the base layer's root",
         [&] { Main().Stack().GetBaseLayer()->GetRoot()->Model().children.push_back(1000020002); }, false},
        {"a chain down to the deepest level", [&] { chain(kMaxPartsDepth); }, true},
        {"a chain one level deeper", [&] { chain(kMaxPartsDepth + 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the good scene, so damage done by one does not reach the next.
        ASSERT_TRUE(LoadPartsData(*engine, good));
        c.damage();
        const std::vector<int32_t> damaged = Save();
        // The damage exists only in the saved array from here on. The live scene is good again, so
        // a refusal can be compared with it.
        ASSERT_TRUE(LoadPartsData(*engine, good));
        EXPECT_EQ(LoadPartsData(*engine, damaged), c.loads);
        EXPECT_EQ(LoadPartsDataIntoSecondScene(*engine, damaged), c.loads);
        if (!c.loads) {
            EXPECT_EQ(Save(), good) << "a refused load keeps the scene";
        }
        // Whatever stands is walked and drawn like any scene.
        engine->Update(16, 16, true, 1.0f, 1.0f);
    }
}

TEST_F(PartsSceneSaveTest, APartImageThatWouldCloseALoopIsRefused)
{
    Build();
    // Part 2's image lists its own parent as a child.
    Main().GetComponent(2)->Model().children.push_back(1);
    std::vector<int32_t> image;
    ASSERT_TRUE(SaveOneParts(*engine, 2, image));
    // Takes the false child out of the live part again; only the image still has it.
    Main().GetComponent(2)->Model().children.clear();
    const std::vector<int32_t> before = Save();
    EXPECT_FALSE(LoadOneParts(*engine, 2, image));
    EXPECT_EQ(Save(), before);
    // Into a number without a part the same list would put part 1 under two parents.
    EXPECT_FALSE(LoadOneParts(*engine, 500, image));
    // The refusal must not leave behind an empty part made for the new number.
    EXPECT_FALSE(Main().HasComponent(500));
    EXPECT_EQ(Save(), before);
    engine->Update(16, 16, true, 1.0f, 1.0f);
}

TEST_F(PartsSceneSaveTest, SecondSceneLoadsLeaveTheMainSceneAlone)
{
    Build();
    const std::vector<int32_t> before = Save();
    std::vector<int32_t> selective;
    ASSERT_TRUE(SavePartsDataSelective(*engine, selective));
    ASSERT_TRUE(LoadPartsDataIntoSecondScene(*engine, selective));
    EXPECT_EQ(Save(), before);
    engine->ReplaceSecondScene();
    // The replaced second scene is empty, so the part loaded a moment ago cannot be found.
    EXPECT_FALSE(engine->SecondScene().FindComponent(1));
}

TEST(CaptureHeightTest, KeepsTheScreensProportionsInSixtyFourBits)
{
    struct Case {
        int32_t screenWidth, screenHeight, width;
        bool ok;
        int32_t height;
    };
    // The height is width times screen height over screen width: 320 * 720 / 1280 is 180. Results
    // below 1 become 1, also for zero or negative widths, and a screen side of 0 fails. The
    // product 2000000000 * 2000000000 needs 64 bits, and its result is limited to INT32_MAX.
    const Case cases[] = {
        {1280, 720, 320, true, 180}, {1280, 720, 1, true, 1},  {1280, 720, 0, true, 1},
        {0, 720, 320, false, 0},     {1280, 0, 320, false, 0}, {1, 2000000000, 2000000000, true, INT32_MAX},
        {1280, 720, -5, true, 1},
    };
    for (const Case& c : cases) {
        int32_t height = 0;
        EXPECT_EQ(CaptureHeight(c.screenWidth, c.screenHeight, c.width, height), c.ok) << c.screenWidth;
        if (c.ok) {
            EXPECT_EQ(height, c.height) << c.width;
        }
    }
}

TEST_F(PartsSceneSaveTest, APartSavedAloneLoadsUnderAnotherNumber)
{
    auto part = Main().GetComponent(5);
    part->SetPos(12, 34);
    part->Model().z = 7;
    part->SetType(kSpriteKindText, 1);
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Main().SavePart(5, maker));

    CGUIScene& other = engine->SecondScene();
    fileimage::CFileImageAnalyser whole(maker.bytes);
    // The number and the version come from the caller, so an image written for part 5 can become
    // part 9 of another scene.
    ASSERT_TRUE(other.LoadPart(9, kPartsSaveVersion, whole));
    auto loaded = other.FindComponent(9);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetPosX(), 12);
    EXPECT_EQ(loaded->Model().z, 7);
    EXPECT_EQ(loaded->GetPartsType(1), kSpriteKindText);

    // The first analyser has been read to the end of the part, so each further attempt needs its
    // own over the same bytes.
    fileimage::CFileImageAnalyser again(maker.bytes);
    EXPECT_FALSE(other.LoadPart(0, kPartsSaveVersion, again)) << "no part below 1";
    EXPECT_FALSE(other.FindComponent(0));
    // Half the image must be refused, although number 10 is valid and still free.
    fileimage::CFileImageAnalyser cut(maker.bytes.data(), maker.bytes.size() / 2);
    EXPECT_FALSE(other.LoadPart(10, kPartsSaveVersion, cut));
}

}  // namespace
}  // namespace partsengine
