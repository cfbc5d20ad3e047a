/*
 * Plays small flats through the timeline player and checks what the layers leave in their engine
 * sprites: which picture is visible, its texture rectangle, its screen corners. Each test writes a
 * main timeline plus library items or atlases, loads the bytes with Play and advances with Step.
 * It then looks at nodes by index, in the order the layers were added. The fixture sets the screen
 * size and projection beforehand, as the screen corners depend on them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flat_test_support.h"
#include "graphics/sprite.h"
#include "parts/animation/flat_emitter_node.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_image_set.h"
#include "parts/animation/flat_layer_node.h"
#include "parts/animation/flat_time_line_player.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "parts/sprites/sprite_surface.h"

namespace {

using flattest::Bytes;
using flattest::DrawLayer;
using flattest::Item;
using partsengine::CFlatPlayer;
using partsengine::CFlatTimeLinePlayer;

class FlatLayerDrawingTest : public flattest::FlatReaderTest {
protected:
    void SetUp() override
    {
        FlatReaderTest::SetUp();
        partsengine::SetPartsScreenSize(640, 480);
        partsengine::CreateDefaultProjection(640, 480);
    }

    // Has to run before Main, Node or Step are used. The parsed data becomes shared, since the
    // fixture and the player both work with it. A test may call it again to load the next flat
    // into the same player.
    void Play(const flatpack::CFlatWriter& writer)
    {
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        data = std::shared_ptr<partsengine::CFlatData>(std::move(parsed));
        ASSERT_TRUE(player.SetData(data));
    }
    CFlatTimeLinePlayer& Main() { return *player.GetMainTimeLine(); }
    partsengine::CFlatLayerNode& Node(size_t index) { return *Main().GetGraphicNodes()[index]; }
    // Advances by one frame and draws it. The first call after Play shows frame 0, so n calls end
    // on frame n - 1.
    void Step() { Main().StepOnce(true, player.DrawState(), true); }
    // The index of the one visible picture of a node's image set, -1 when none is.
    static int32_t VisiblePicture(partsengine::CFlatImageSet& set)
    {
        int32_t shown = -1;
        for (size_t i = 0; i < set.GetSurfaceCount(); ++i) {
            // A surface may have no engine sprite yet, which counts as not visible.
            const auto& sprite = set.GetSurface(i).GetEngineSprite();
            if (sprite && sprite->use != 0) {
                EXPECT_EQ(shown, -1) << "two pictures visible";
                shown = static_cast<int32_t>(i);
            }
        }
        return shown;
    }

    static std::vector<std::vector<flatpack::SDrawKey>> Keys(int32_t frames)
    {
        // Gives each frame one key with default values. An inner vector that is emptied afterwards
        // is a frame without a key, which the tests use to make gaps.
        return std::vector<std::vector<flatpack::SDrawKey>>(static_cast<size_t>(frames), {{}});
    }

    std::shared_ptr<partsengine::CFlatData> data;
    // Declared before the player, which keeps a pointer to it: the settings are built first and
    // destroyed last.
    partsengine::SFlatSettings settings;
    CFlatPlayer player{{}, &settings};
};

TEST_F(FlatLayerDrawingTest, StopMotionsShowTheirLoopModes)
{
    struct SCase {
        int32_t pictures;
        int32_t framesPerPicture;
        int32_t loopMode;
        std::vector<int32_t> shown;
    };
    // Mode 1 starts over: 4 pictures of 3 frames take 12 frames, so the thirteenth shows picture 0
    // again. Mode 2 runs back and forth without showing an end picture twice, so 4 pictures repeat
    // after 6 steps and 2 pictures simply alternate. Mode 0 stays on the last picture.
    const SCase cases[] = {
        {4, 3, 1, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0}},
        {4, 1, 2, {0, 1, 2, 3, 2, 1, 0, 1}},
        {4, 3, 0, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3}},
        {2, 1, 2, {0, 1, 0, 1}},
        // A mode the format does not know stays on the last picture.
        {4, 1, 9, {0, 1, 2, 3, 3, 3}},
        {3, 1, -4, {0, 1, 2, 2}},
    };
    for (const SCase& c : cases) {
        flatpack::CFlatWriter writer;
        writer.Header32(flattest::Header(15));
        flatpack::STimeLine timeLine;
        // The layer gets as many keys as there are expected pictures, so it is present on each
        // frame that is checked.
        const int32_t frames = static_cast<int32_t>(c.shown.size());
        timeLine.layers.push_back(DrawLayer("walk", "walk", 0, Keys(frames)));
        writer.MainTimeLine(timeLine);
        std::vector<flatpack::SLibraryItem> items;
        for (int32_t n = 0; n < c.pictures; ++n) {
            // The stop motion names only "w.png". The others, "w_01.png" and so on, have to be
            // found by their numbered names, which the surface count below confirms.
            const std::string name = n == 0 ? "w.png" : "w_0" + std::to_string(n) + ".png";
            items.push_back(
                Item(name, partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(4, 4), false)));
        }
        items.push_back(Item("walk", partsengine::kFlatItemStopMotion,
                             writer.StopMotionData({"w.png", c.framesPerPicture, c.loopMode})));
        writer.Library(items);
        Play(writer);
        ASSERT_EQ(Node(0).GetImageSet()->GetSurfaceCount(), static_cast<size_t>(c.pictures));
        std::vector<int32_t> shown;
        for (int32_t f = 0; f < frames; ++f) {
            Step();
            shown.push_back(VisiblePicture(*Node(0).GetImageSet()));
        }
        EXPECT_EQ(shown, c.shown) << "mode " << c.loopMode;
    }
}

TEST_F(FlatLayerDrawingTest, AtlasPicturesDrawTheirRectangleAndReplacementsTheWholePicture)
{
    flatpack::CFlatWriter writer;
    writer.Header32(flattest::Header(15));
    flatpack::STimeLine timeLine;
    auto keys = Keys(2);
    keys[0][0].areaX = 10;
    // The key's area is relative to the atlas rectangle at (100, 0), so it starts at 110 and 20 in
    // the atlas and ends at 160 and 70. Texture coordinates are in pixels, not from 0 to 1.
    keys[0][0].areaY = 20;
    keys[0][0].areaWidth = 50;
    keys[0][0].areaHeight = 50;
    timeLine.layers.push_back(DrawLayer("a", "a", 0, keys));
    writer.MainTimeLine(timeLine);
    writer.Atlases({{flattest::PNG(256, 128), {{"a", 100, 0, 64, 64}}}});
    Play(writer);
    // Reads corners 0 and 3, the top left and bottom right of the rectangle, from the sprite as it
    // is at the time of the call.
    auto texCoords = [&] {
        const auto& sprite = Node(0).GetImageSet()->GetSurface(0).GetEngineSprite();
        return std::vector<float>{sprite->texCoords[0].u, sprite->texCoords[0].v, sprite->texCoords[3].u,
                                  sprite->texCoords[3].v};
    };
    Step();
    EXPECT_EQ(texCoords(), (std::vector<float>{110, 20, 160, 70}));
    Step();
    // The second key leaves the area at its default, which means the whole 64 x 64 rectangle.
    EXPECT_EQ(texCoords(), (std::vector<float>{100, 0, 164, 64}));

    // A pair replaces the atlas picture by a whole picture of its own.
    auto pair = std::make_unique<partsengine::SFlatNamePair>();
    pair->replacement = "b";
    surfacefactory::CSurfaceFactory factory;
    pair->surface = common::CInterfacePtr<ISurface>(factory.CreateSurface(30, 40, 32));
    // The pair is filed under the name of the picture it replaces. Changing the map alone is not
    // enough: ApplyCGNamePair makes the layers look the name up again, and RefreshOnce redraws
    // them without a further step.
    settings.cgPairs["a"] = std::move(pair);
    Main().ApplyCGNamePair("a");
    Main().RefreshOnce(player.DrawState());
    // The replacement is no atlas, so the offset of 100 must not be carried over and the full 30 x
    // 40 surface is used.
    EXPECT_EQ(texCoords(), (std::vector<float>{0, 0, 30, 40}));
    settings.cgPairs.clear();
    Main().ApplyCGNamePair("a");
    Main().RefreshOnce(player.DrawState());
    EXPECT_EQ(texCoords(), (std::vector<float>{100, 0, 164, 64}));
}

TEST_F(FlatLayerDrawingTest, TimelinesOnTheirOwnChainShowNothing)
{
    flatpack::CFlatWriter writer;
    writer.Header32(flattest::Header(15));
    // Makes a timeline of one layer that shows the given object. The depth count below relies on
    // there being exactly one layer in each.
    auto nested = [&](const std::string& object) {
        flatpack::STimeLine t;
        t.layers.push_back(DrawLayer("n", object, 0, Keys(3)));
        return writer.TimeLineData(t);
    };
    std::vector<flatpack::SLibraryItem> items = {
        Item("self", partsengine::kFlatItemTimeLine, nested("self")),
        Item("ping", partsengine::kFlatItemTimeLine, nested("pong")),
        Item("pong", partsengine::kFlatItemTimeLine, nested("ping")),
    };
    // A chain longer than the nesting bound, each timeline showing the next.
    for (int32_t n = 0; n < 40; ++n) {
        items.push_back(Item("d" + std::to_string(n), partsengine::kFlatItemTimeLine,
                             nested("d" + std::to_string(n + 1))));
    }
    flatpack::STimeLine timeLine;
    for (const char* object : {"self", "ping", "d0"}) {
        timeLine.layers.push_back(DrawLayer(object, object, 0, Keys(3)));
    }
    writer.MainTimeLine(timeLine);
    writer.Library(items);
    Play(writer);
    for (int i = 0; i < 3; ++i) {
        Step();
    }
    // Follows the first layer of each nested timeline until one has no timeline of its own, and
    // counts the levels on the way.
    auto depth = [](partsengine::CFlatLayerNode& node) {
        int32_t levels = 0;
        for (CFlatTimeLinePlayer* t = node.GetNestedTimeLine(); t != nullptr;
             t = t->GetGraphicNodes().front()->GetNestedTimeLine()) {
            ++levels;
        }
        return levels;
    };
    // "self" opens once and the copy inside it is refused. "ping" opens "pong", where "ping" is
    // refused because it is already on the chain, which makes 2. The 40 linked timelines have no
    // repeat, so only the nesting bound stops them.
    EXPECT_EQ(depth(Node(0)), 1);
    EXPECT_EQ(depth(Node(1)), 2);
    EXPECT_EQ(depth(Node(2)), partsengine::kMaxFlatNesting);
}

TEST_F(FlatLayerDrawingTest, ANestedTimelineStartsAgainAfterAGapInItsKeys)
{
    flatpack::CFlatWriter writer;
    writer.Header32(flattest::Header(15));
    flatpack::STimeLine inner;
    inner.layers.push_back(DrawLayer("p", "p.png", 0, Keys(10)));
    flatpack::STimeLine timeLine;
    auto keys = Keys(7);
    // Takes the key away from frame 3 alone, so the layer has keys on both sides of the gap. The
    // inner timeline has 10 frames, more than are played, so a return to 0 can come only from the
    // gap.
    keys[3] = {};
    timeLine.layers.push_back(DrawLayer("n", "inner", 0, keys));
    writer.MainTimeLine(timeLine);
    writer.Library(
        {Item("p.png", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(4, 4), false)),
         Item("inner", partsengine::kFlatItemTimeLine, writer.TimeLineData(inner))});
    Play(writer);
    std::vector<int32_t> nestedFrames;
    for (int32_t f = 0; f < 7; ++f) {
        Step();
        const CFlatTimeLinePlayer* nested = Node(0).GetNestedTimeLine();
        // While the layer has no key it has no nested timeline either, recorded here as -1.
        nestedFrames.push_back(nested != nullptr ? nested->currentFrame : -1);
    }
    EXPECT_EQ(nestedFrames, (std::vector<int32_t>{0, 1, 2, -1, 0, 1, 2}));
}

TEST_F(FlatLayerDrawingTest, KeysNestAndAGapHidesThePictureButNotItsHitArea)
{
    flatpack::CFlatWriter writer;
    writer.Header32(flattest::Header(15));
    flatpack::STimeLine timeLine;
    auto twoKeys = Keys(3);
    twoKeys[0][0].posX = 100;
    flatpack::SDrawKey inner;
    inner.posX = 20;
    inner.posY = 30;
    // A second key in the same frame is applied inside the first, so (100, 0) and (20, 30) add up
    // to (120, 30), where the other layer stands with a single key.
    twoKeys[0].push_back(inner);
    twoKeys[1] = {};
    // The keys return on frame 2, so frame 1 is a gap within the layer and not its end.
    twoKeys[2] = twoKeys[0];
    auto oneKey = Keys(1);
    oneKey[0][0].posX = 120;
    oneKey[0][0].posY = 30;
    timeLine.layers.push_back(DrawLayer("two", "p.png", 0, twoKeys));
    timeLine.layers.push_back(DrawLayer("one", "p.png", 0, oneKey));
    writer.MainTimeLine(timeLine);
    writer.Library(
        {Item("p.png", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(16, 16), false))});
    Play(writer);
    Step();
    const auto& two = Node(0).GetImageSet()->GetSurface(0).GetEngineSprite();
    const auto& one = Node(1).GetImageSet()->GetSurface(0).GetEngineSprite();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(two->screenCorners[i].x, one->screenCorners[i].x, 1e-3);
        EXPECT_NEAR(two->screenCorners[i].y, one->screenCorners[i].y, 1e-3);
    }
    EXPECT_EQ(two->use, 1);
    // A point 4 pixels inside the corner of the 16 pixel picture, taken while it is still visible.
    const int32_t x = static_cast<int32_t>(two->screenCorners[0].x) + 4;
    const int32_t y = static_cast<int32_t>(two->screenCorners[0].y) + 4;
    Step();
    // The first layer is hidden by its gap, the second because its only key has passed. In the gap
    // the hit area still lies where the picture was last, so the point hits and one 200 pixels to
    // the right does not.
    EXPECT_EQ(two->use, 0);
    EXPECT_EQ(one->use, 0);
    EXPECT_TRUE(Node(0).HitTest(x, y, true));
    EXPECT_FALSE(Node(0).HitTest(x + 200, y, true));
}

// A layer moving 10 pixels a frame emits one still particle a frame: with
// history mode 2 each stays where the emitter was at its emission, with mode 1
// all stand where the emitter is now; mode 0 does either by the position's
// inherit flag (2, 1), or leaves the layer's position out (0); gravity sinks
// the older ones further.
TEST_F(FlatLayerDrawingTest, ParticlesArePlacedFromTheEmittersState)
{
    struct SCase {
        int32_t historyMode;
        int32_t inheritPosition;
        bool gravity;
        bool spread;
    };
    float unmoved = 0;
    // The order of the cases matters. Those with history mode 1 store their position in the
    // variable above, and the last two compare against it.
    for (const SCase c : {SCase{2, 2, false, true}, SCase{1, 2, false, false}, SCase{1, 2, true, false},
                          SCase{0, 2, false, true}, SCase{0, 1, false, false}, SCase{0, 0, false, false}}) {
        flatpack::CFlatWriter writer;
        writer.Header32(flattest::Header(15));
        flatpack::STimeLine timeLine;
        auto keys = Keys(30);
        for (int32_t f = 0; f < 30; ++f) {
            keys[static_cast<size_t>(f)][0].posX = static_cast<float>(10 * f);
        }
        timeLine.layers.push_back(DrawLayer("fx", "sparks", 0, keys));
        writer.MainTimeLine(timeLine);
        flatpack::SEmitter emitter;
        emitter.objectName = "dot.png";
        emitter.life = 10;
        // 30 frames with a life of 10 leave 21 emission frames, so this is one particle a frame.
        emitter.particleCount = 21;
        emitter.historyMode = c.historyMode;
        emitter.inheritPosition = c.inheritPosition;
        emitter.gravity = c.gravity;
        // Without a direction the particles do not travel by themselves, so differences in x come
        // only from where the emitter was.
        emitter.directionX = emitter.directionY = 0;
        writer.Library(
            {Item("dot.png", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(4, 4), false)),
             Item("sparks", partsengine::kFlatItemEmitter, writer.EmitterData(emitter))});
        Play(writer);
        // 16 steps end on frame 15, where the layer stands at 150. The particles of frames 6 to 15
        // are then alive, ages 9 down to 0, which makes the 10 expected below.
        for (int32_t f = 0; f <= 15; ++f) {
            Step();
        }
        partsengine::CFlatEmitterNode* node = Node(0).GetEmitter();
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->GetLiveCount(), 10u) << c.historyMode;
        std::vector<float> xs, ys;
        for (size_t i = 0; i < node->GetLiveCount(); ++i) {
            const auto& sprite = node->GetParticle(i).GetSurface(0).GetEngineSprite();
            EXPECT_EQ(sprite->use, 1);
            xs.push_back(sprite->screenCorners[0].x);
            ys.push_back(sprite->screenCorners[0].y);
        }
        // Oldest first: emitted at frames 6 to 15.
        for (size_t i = 1; i < xs.size(); ++i) {
            if (c.spread) {
                EXPECT_GT(xs[i], xs[i - 1] + 1.0f);
            } else {
                EXPECT_NEAR(xs[i], xs[0], 1e-3);
            }
            if (c.gravity) {
                // Screen y grows downwards and the older particle comes first, so each later one
                // must stand higher.
                EXPECT_LT(ys[i], ys[i - 1]);
            } else {
                EXPECT_NEAR(ys[i], ys[0], 1e-3);
            }
        }
        if (c.historyMode == 1) {
            // The newest particle, at the emitter's present position. Gravity does not touch x, so
            // both cases with this mode store the same value.
            unmoved = xs.back();
        } else if (c.inheritPosition == 1) {
            EXPECT_NEAR(xs.back(), unmoved, 1e-3);
        } else if (c.inheritPosition == 0) {
            // Where the emitter would stand at position 0: 150 pixels left of now.
            EXPECT_LT(xs.back(), unmoved - 100.0f);
        }
    }
}

}  // namespace
