/*
 * Drives a flat sprite as the low-level parts would, and checks its names, loading, saving,
 * seeking and sounds. The fixture's manager serves flats from an archive in memory, and the
 * sprite's cues log the name they were made for. Tests set a flat by name, directly or in the
 * background, and run frames through one helper that ticks, places and clears the sprite. The last
 * test installs the manager for the whole program, so that the low-level parts make such sprites
 * themselves, and removes it again.
 */
#include "parts/animation/flat_sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "flat_test_support.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_manager.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/flat_parts_size.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "parts/sprites/ll_parts.h"

namespace {

using flattest::Bytes;
using partsengine::CFlatSprite;

// Logs the name it was made under, so a test can tell a replaced sound from the original one.
class NamedCue : public partsengine::IFlatSoundCue {
public:
    NamedCue(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Play() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class FlatSpriteTest : public flattest::FlatReaderTest {
protected:
    void SetUp() override
    {
        FlatReaderTest::SetUp();
        // Screen size and projection are global settings, put in place before any test makes a
        // sprite.
        partsengine::SetPartsScreenSize(640, 480);
        partsengine::CreateDefaultProjection(640, 480);
        factory = common::CInterfacePtr<flattest::FakeFactory>(new flattest::FakeFactory);
        // Development mode is off, so flats come from the archive alone and a test controls
        // exactly which names exist.
        ASSERT_TRUE(manager.Init(factory.Get(), false, "code.qcf"));
    }
    void TearDown() override
    {
        // Ends the manager while the rest of the fixture still stands.
        manager.Term();
        FlatReaderTest::TearDown();
    }

    // 20 frames at 30 fps, told apart by its width as a part; a stop key at
    // stopFrame (none for -1), a label "mid" at 10 and a sound key at 3.
    static Bytes Flat(int32_t partsWidth, int32_t stopFrame = -1)
    {
        flatpack::CFlatWriter writer;
        flatpack::SHeader header;
        header.partsWidth = partsWidth;
        header.partsHeight = 9;
        writer.Header32(header);
        flatpack::STimeLine timeLine;
        timeLine.layers.push_back(
            flattest::DrawLayer("draw", "p.png", 0, std::vector<std::vector<flatpack::SDrawKey>>(20, {{}})));
        flatpack::SLayer sound;
        sound.name = "se";
        sound.objectName = "snd";
        sound.type = partsengine::kFlatLayerSound;
        sound.frameCount = 20;
        sound.soundFrames = {3};
        timeLine.layers.push_back(sound);
        flatpack::SLayer script;
        script.name = "script";
        script.type = partsengine::kFlatLayerScript;
        script.frameCount = 20;
        script.scriptKeys.push_back({10, -1, false, "mid", {}});
        // A label needs neither a jump nor a stop: -1 and false leave this key as a name only.
        if (stopFrame >= 0) {
            script.scriptKeys.push_back({stopFrame, -1, true, "", {}});
        }
        timeLine.layers.push_back(script);
        writer.MainTimeLine(timeLine);
        // Library names repeat those used by the layers, which is how the draw and sound layers
        // find their picture and sound.
        writer.Library({flattest::Item("p.png", partsengine::kFlatItemPicture,
                                       writer.PictureData(flattest::PNG(8, 8), false)),
                        flattest::Item("snd", partsengine::kFlatItemSound, {1, 2, 3})});
        return writer.bytes;
    }

    common::CInterfacePtr<CFlatSprite> NewSprite()
    {
        // The cue factory captures the fixture, so a sprite must not outlive it. All sprites of a
        // test share one sound log.
        return common::CInterfacePtr<CFlatSprite>(new CFlatSprite(
            nullptr, manager, [this](const std::string& name, const common::CInterfacePtr<IMemory>&) {
                return std::make_shared<NamedCue>(sounds, name);
            }));
    }
    // One frame as the low-level parts run it.
    static void Frame(CFlatSprite* sprite, int32_t elapsed, bool visible = true)
    {
        // Elapsed time is added first, so that Place already works with it. Tick is also where a
        // flat finished in the background replaces the one shown.
        sprite->Tick(elapsed);
        partsengine::SPartsDrawState state;
        state.visible = visible;
        sprite->Place(state);
        sprite->ClearDirty();
    }
    static int32_t FrameOf(CFlatSprite* sprite) { return sprite->Player().GetMainTimeLine()->currentFrame; }

    common::CInterfacePtr<flattest::FakeFactory> factory;
    partsengine::CFlatManager manager;
    std::vector<std::string> sounds;
};

TEST_F(FlatSpriteTest, SetFlatNameKeepsTheOldFlatWhenTheNewOneFails)
{
    factory->archive->Add("a", Flat(10));
    auto sprite = NewSprite();
    // A sprite without a flat answers 0 for any label and counts as being at its end. With a flat,
    // an unknown label gives -1 instead.
    EXPECT_EQ(sprite->GetLabelFrame("mid"), 0);
    EXPECT_TRUE(sprite->IsAtEnd());
    ASSERT_TRUE(sprite->SetFlatName("a"));
    EXPECT_EQ(sprite->Width(), 10);
    EXPECT_EQ(sprite->GetLabelFrame("mid"), 10);
    EXPECT_EQ(sprite->GetLabelFrame("none"), -1);
    Frame(sprite.Get(), 0);
    // 100 ms is 3 frames at 30 fps, which lands on the sound key.
    Frame(sprite.Get(), 100);
    EXPECT_EQ(FrameOf(sprite.Get()), 3);
    EXPECT_EQ(sounds, std::vector<std::string>{"snd"});

    // The same name again does not start it again.
    EXPECT_TRUE(sprite->SetFlatName("a"));
    // A restart would show here as frame 0; the 10 ms are too short to reach the next frame.
    Frame(sprite.Get(), 10);
    EXPECT_EQ(FrameOf(sprite.Get()), 3);

    // Switched on only around the failing call, because the setting is global and the message has
    // to reach the captured output.
    common::SetConsoleMode(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sprite->SetFlatName("missing"));
    const std::string printed = testing::internal::GetCapturedStdout();
    common::SetConsoleMode(false);
    // The console shows the line as UTF-8.
    const std::string line(
        reinterpret_cast<const char*>(u8"【missing】フラットファイルが読み込めませんでした"));
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(sprite->GetFlatName(), "a");
    EXPECT_EQ(sprite->Width(), 10);

    // Clearing the name counts as success, unlike a missing flat: the sprite then has no width,
    // and -1 as its end frame.
    EXPECT_TRUE(sprite->SetFlatName(""));
    EXPECT_EQ(sprite->GetFlatName(), "");
    EXPECT_EQ(sprite->Width(), 0);
    EXPECT_EQ(sprite->GetEndFrame(), -1);
}

TEST_F(FlatSpriteTest, BackgroundLoadsAreTakenOverAtTheNextTick)
{
    factory->archive->Add("a", Flat(10));
    factory->archive->Add("b", Flat(20));
    factory->archive->Add("c", Flat(30));
    auto sprite = NewSprite();
    ASSERT_TRUE(sprite->SetFlatName("a"));
    Frame(sprite.Get(), 0);
    // Moves the old flat to frame 6, so that the new one starting from 0 can be told apart from
    // it.
    Frame(sprite.Get(), 200);
    ASSERT_EQ(FrameOf(sprite.Get()), 6);

    ASSERT_TRUE(sprite->SetFlatNameAsync("b"));
    EXPECT_TRUE(sprite->IsLoading());
    manager.WaitIdle();
    // The load is finished, yet the sprite keeps its old name and width until a Tick takes the new
    // flat over.
    EXPECT_EQ(sprite->GetFlatName(), "a");
    EXPECT_EQ(sprite->Width(), 10);
    Frame(sprite.Get(), 0);
    EXPECT_EQ(sprite->GetFlatName(), "b");
    EXPECT_EQ(sprite->Width(), 20);
    EXPECT_EQ(FrameOf(sprite.Get()), 0);
    EXPECT_FALSE(sprite->IsLoading());

    // Two requests before a Tick: the flat shown carries the name it was loaded under.
    ASSERT_TRUE(sprite->SetFlatNameAsync("a"));
    ASSERT_TRUE(sprite->SetFlatNameAsync("c"));
    manager.WaitIdle();
    Frame(sprite.Get(), 0);
    // Whether "a" was loaded before "c" was requested depends on timing, so either may appear
    // first. What must hold is that name and width belong together.
    EXPECT_EQ(sprite->Width(), sprite->GetFlatName() == "a" ? 10 : 30);
    // One more frame is enough for the later request to win in either case.
    Frame(sprite.Get(), 0);
    EXPECT_EQ(sprite->GetFlatName(), "c");
    EXPECT_EQ(sprite->Width(), 30);
    EXPECT_FALSE(sprite->IsLoading());

    // A failed load ends its request, so nobody waits for it.
    ASSERT_TRUE(sprite->SetFlatNameAsync("missing"));
    manager.WaitIdle();
    EXPECT_FALSE(sprite->IsLoading());
    Frame(sprite.Get(), 0);
    EXPECT_EQ(sprite->GetFlatName(), "c");
}

TEST_F(FlatSpriteTest, SaveLoadAndDumpRoundTrip)
{
    // The stop key at 7 gives the timeline a place to rest, which the check after loading depends
    // on.
    factory->archive->Add("a", Flat(10, 7));
    auto sprite = NewSprite();
    ASSERT_TRUE(sprite->SetFlatName("a"));
    sprite->SetSurfaceArea(1, 2, 3, 4);
    // One negative value rejects the whole rectangle, so the area set just before is what gets
    // saved.
    sprite->SetSurfaceArea(0, 0, -1, 5);
    sprite->SetSpeed(0.5f);
    sprite->SetStartSeek(4);
    sprite->AddCGNamePair("dir/p.png", "q");
    sprite->AddCGNamePair("x", "y");
    sprite->AddSoundNamePair("snd", "other");
    // Added with a slash and found with a backslash: both separators count as the same path.
    EXPECT_EQ(sprite->GetCGNamePairReplacement("dir\\p.png"), "q");
    EXPECT_EQ(sprite->GetSoundNamePairReplacement("snd"), "other");

    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(sprite->Save(maker));
    auto loaded = NewSprite();
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    ASSERT_TRUE(loaded->Load(45, analyser, false));
    EXPECT_EQ(loaded->GetFlatName(), "a");
    EXPECT_EQ(loaded->GetSurfaceArea(), common::CRect(1, 2, 3, 4));
    EXPECT_EQ(loaded->GetSpeed(), 0.5f);
    EXPECT_EQ(loaded->GetCGNamePairReplacement("dir/p.png"), "q");
    EXPECT_EQ(loaded->GetSoundNamePairReplacement("snd"), "other");
    // Shown where its timeline comes to rest, not where it stood.
    EXPECT_EQ(FrameOf(loaded.Get()), 7);
    EXPECT_TRUE(loaded->Player().GetMainTimeLine()->stopped);

    std::string dump;
    ASSERT_TRUE(sprite->Dump("", dump));
    // The dump is Shift-JIS text. Only values that were set appear as asked for: the rejected area
    // is absent, the path has its separator turned into an escaped backslash, pairs count from 0,
    // and the speed stands under "FPS".
    EXPECT_EQ(dump,
              "フラット名 = \"a\"\r\n"_sj
              "サーフェイスエリア = [1, 2, 3, 4]\r\n"_sj
              "開始時シーク量 = 4\r\n"_sj
              "ＣＧ名ペアリスト\r\n"_sj
              "*\tペア0 = [\"dir\\\\p.png\", \"q\"]\r\n"_sj
              "*\tペア1 = [\"x\", \"y\"]\r\n"_sj
              "サウンド名ペアリスト\r\n"_sj
              "*\tペア0 = [\"snd\", \"other\"]\r\n"_sj
              "FPS = 0.500000\r\n"_sj);

    // Every shorter save fails cleanly; a save whose flat is gone fails too.
    for (size_t n = 0; n < maker.bytes.size(); ++n) {
        // A new sprite for every length, so that nothing read from one cut save can help the next.
        auto partial = NewSprite();
        fileimage::CFileImageAnalyser cut(maker.bytes.data(), n);
        EXPECT_FALSE(partial->Load(45, cut, false)) << n;
    }
    factory->archive = common::CInterfacePtr<qpapack::CMemoryArchive>(new qpapack::CMemoryArchive);
    // Init drops the cached flats. Without it the manager could still serve "a" from its cache,
    // although the new archive is empty.
    manager.Init(factory.Get(), false, "code.qcf");
    auto orphan = NewSprite();
    fileimage::CFileImageAnalyser again(maker.bytes);
    EXPECT_FALSE(orphan->Load(45, again, false));
}

TEST_F(FlatSpriteTest, DefinitionDataFillsTheSprite)
{
    factory->archive->Add("a", Flat(10));
    auto source = NewSprite();
    ASSERT_TRUE(source->SetFlatName("a"));
    source->SetSurfaceArea(5, 6, 7, 8);
    source->SetStartSeek(12);
    source->SetSpeed(2.0f);
    source->AddCGNamePair("p.png", "r");
    std::string dump;
    // The prefix puts every line one level down, so that the dump can hang below the "P" entry
    // added next.
    ASSERT_TRUE(source->Dump("*\t", dump));

    // Builds a definition text whose single top entry is "P", with the body as its children, and
    // returns a reader for it.
    auto tree = [](const std::string& body) {
        const std::string text = "P\r\n" + body;
        return exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    auto reader = tree(dump);
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    ASSERT_NE(root, nullptr);
    auto sprite = NewSprite();
    ASSERT_TRUE(sprite->LoadEX(0, common::CEXTreeReader(root->FindEntry("P")), false));
    EXPECT_EQ(sprite->GetFlatName(), "a");
    EXPECT_EQ(sprite->GetSurfaceArea(), common::CRect(5, 6, 7, 8));
    EXPECT_EQ(sprite->GetStartSeek(), 12);
    EXPECT_EQ(sprite->GetSpeed(), 2.0f);
    EXPECT_EQ(sprite->GetCGNamePairReplacement("p.png"), "r");
    // The start seek already counts in the current frame, before any frame has run.
    EXPECT_EQ(sprite->GetCurrentFrame(), 12);

    // A negative value leaves the area as it was; without the area it becomes
    // zeros; without "FPS" the speed stays that of a new sprite.
    auto negative = tree("*\tサーフェイスエリア = [-1, 2, 3, 4]\r\n"_sj);
    auto* negativeRoot = dynamic_cast<IEXTreeReader*>(negative.Get());
    // Loaded into the same sprite on purpose: only values left from the first load can show that
    // the area was kept.
    ASSERT_TRUE(sprite->LoadEX(0, common::CEXTreeReader(negativeRoot->FindEntry("P")), false));
    EXPECT_EQ(sprite->GetSurfaceArea(), common::CRect(5, 6, 7, 8));
    auto bare = tree("*\tフラット名 = \"a\"\r\n"_sj);
    auto* bareRoot = dynamic_cast<IEXTreeReader*>(bare.Get());
    ASSERT_TRUE(sprite->LoadEX(0, common::CEXTreeReader(bareRoot->FindEntry("P")), false));
    EXPECT_EQ(sprite->GetSurfaceArea(), common::CRect());
    EXPECT_EQ(sprite->GetSpeed(), 1.0f);
    // Name pairs are replaced by a load, not added to: the definition lists none, so the earlier
    // pair is gone.
    EXPECT_EQ(sprite->GetCGNamePairReplacement("p.png"), "");
}

TEST_F(FlatSpriteTest, SeeksStopsAndHiddenSounds)
{
    factory->archive->Add("a", Flat(10, 5));
    auto sprite = NewSprite();
    ASSERT_TRUE(sprite->SetFlatName("a"));
    Frame(sprite.Get(), 0, false);
    // 300 ms would be 9 frames, but the stop key holds at 5. The sound key at 3 is passed while
    // hidden and stays silent, also once the sprite is shown.
    Frame(sprite.Get(), 300, false);
    EXPECT_EQ(FrameOf(sprite.Get()), 5);
    EXPECT_TRUE(sounds.empty());
    Frame(sprite.Get(), 0);
    EXPECT_TRUE(sounds.empty());

    // The target is limited to the end frame 19, and GetCurrentFrame reports it at once, before a
    // frame has carried out the seek.
    sprite->SeekFrame(INT32_MAX);
    EXPECT_EQ(sprite->GetCurrentFrame(), 19);
    Frame(sprite.Get(), 0);
    EXPECT_TRUE(sprite->IsAtEnd());
    sprite->SeekLabel("mid");
    Frame(sprite.Get(), 0);
    EXPECT_EQ(FrameOf(sprite.Get()), 10);
    EXPECT_TRUE(sprite->SeekToEnd());
    Frame(sprite.Get(), 0);
    EXPECT_EQ(FrameOf(sprite.Get()), 19);

    // A sound pair gives the sound layers of that name the replacement's cue.
    sprite->AddSoundNamePair("snd", "other");
    // Starts one frame before the sound key; 34 ms is just over the 33.3 ms of a frame, so the
    // next call reaches 3 and plays it.
    sprite->SeekFrame(2);
    Frame(sprite.Get(), 0);
    Frame(sprite.Get(), 34);
    EXPECT_EQ(FrameOf(sprite.Get()), 3);
    EXPECT_EQ(sounds, std::vector<std::string>{"other"});

    // While held, time does not move the timeline: after the restart a full second leaves it on
    // frame 0.
    sprite->SetHold(true);
    sprite->Restart();
    Frame(sprite.Get(), 0);
    Frame(sprite.Get(), 1000);
    EXPECT_EQ(FrameOf(sprite.Get()), 0);
}

TEST_F(FlatSpriteTest, LowLevelPartsMakeFlatSpritesOnceInstalled)
{
    factory->archive->Add("a", Flat(10));
    // Until a manager is installed the size query finds nothing and leaves these values alone.
    int32_t width = -1, height = -1;
    partsengine::GetFlatPartsSize("a", width, height);
    EXPECT_EQ(width, -1);
    partsengine::InstallFlatSprites(&manager);
    partsengine::GetFlatPartsSize("a", width, height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 9);
    // A missing name does not reset the outputs, so the width of the earlier query is still there.
    partsengine::GetFlatPartsSize("missing", width, height);
    EXPECT_EQ(width, 10);
    partsengine::CGUIEngine engine;
    // Cleared so that the values below can only come from the engine's own query.
    width = height = 0;
    engine.GetFlatPartsSize("a", width, height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 9);
    {
        // Kept in a block of its own, so that these parts let go of their sprite before the
        // manager is taken out again.
        common::CInterfacePtr<partsengine::CLLParts> parts(new partsengine::CLLParts(3, nullptr));
        auto sprite = parts->GetStateSprite(partsengine::kSpriteKindFlat, 1);
        ASSERT_EQ(sprite->Kind(), partsengine::kSpriteKindFlat);
        auto* flat = dynamic_cast<CFlatSprite*>(sprite.Get());
        ASSERT_NE(flat, nullptr);
        EXPECT_TRUE(flat->SetFlatName("a"));
        EXPECT_EQ(parts->GetStateSpriteWidth(1), 10);
    }
    // The installed pointer refers to a member of the fixture and would dangle after this test.
    // Without a manager, a request for a flat sprite yields one of the CG kind.
    partsengine::InstallFlatSprites(nullptr);
    common::CInterfacePtr<partsengine::CLLParts> parts(new partsengine::CLLParts(3, nullptr));
    EXPECT_EQ(parts->GetStateSprite(partsengine::kSpriteKindFlat, 1)->Kind(), partsengine::kSpriteKindCG);
}

}  // namespace
