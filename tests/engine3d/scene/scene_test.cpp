// The layer scene over real instances, resource and texture managers and job
// thread, with the recording renderer: the frame steps and their time steps,
// the renderer's life through draw modes, suspend and resume, batch loads,
// the scene block's save and load, and the camera conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/main_system_services.h"
#include "base/sjis_literal.h"
#include "engine3d/scene/recording_renderer.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_test_fixture.h"

using namespace sjis::literals;

namespace scenetest {
namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Drives a CScene through whole frames, loads and saves and checks what it tells its renderer, its
// instances and its error log. A hand-set clock feeds BuildModel, and parts_ supplies renderers
// that write each call into parts_.script, where flags can also make initialisation, building or
// drawing fail. Scenes set up through Init share that clock and script, so a test empties the
// script before the calls it wants to compare. Save blocks are plain byte vectors, which tests cut
// short or patch at offsets counted from the end before loading them again.
class CClock final : public ITimer {
public:
    uint32_t GetTime() override { return now; }
    uint32_t now = 0;
};

class LumboScene : public CInstanceFixture {
protected:
    // The body runs after the members are constructed, so clock_ and parts_ already exist when the
    // scene is handed their addresses.
    LumboScene() { Init(scene_); }
    // The scene is taken down here, while the managers and job thread of the base fixture still
    // exist. A test may have destroyed it already, so Destroy has to bear a second call.
    ~LumboScene() override { scene_.Destroy(); }

    // Any further scene a test sets up borrows the same services as scene_. The destructor covers
    // scene_ alone, so such a scene needs its own Destroy before it leaves its test.
    void Init(CScene& scene) { scene.Init(&clock_, {}, textures_.get(), resources_.get(), &jobs_, parts_); }

    CRecordingRenderer* Renderer() const { return static_cast<CRecordingRenderer*>(scene_.GetRenderer()); }

    // The number returned is the slot that all the scene's calls take. The kind is set before any
    // load, because it decides what the load makes.
    int32_t AddInstance(uint32_t kind)
    {
        const int32_t number = scene_.GetInstances()->Add(scene_.GetCollisionWorld());
        scene_.GetInstances()->Get(number)->kind = kind;
        return number;
    }

    // Only entry 0 is set, so the value read back by FirstLight tells which file an instance has
    // loaded.
    void AddLightFile(const std::string& name, float first)
    {
        CLightParamList lights;
        lights.Set(0, first);
        fileimage::CFileImageMaker maker;
        lights.Write(maker);
        AddZlb(name, maker.bytes);
    }

    float FirstLight(int32_t number)
    {
        // Without a list the answer is -1, which none of the light files here contain, so an
        // instance that loaded nothing can't pass for a loaded one.
        return scene_.GetInstances()->Get(number)->GetLightParams().Visit(
            [](const CLightParamList* list) { return list != nullptr ? list->Get(0) : -1.0f; });
    }

    Bytes Saved(const CScene& scene) const
    {
        fileimage::CFileImageMaker maker;
        scene.Save(maker);
        return maker.bytes;
    }

    bool LoadInto(CScene& scene, const Bytes& bytes)
    {
        // The analyser works on the caller's bytes and lives only for this call, so a temporary
        // vector is fine as the argument.
        fileimage::CFileImageAnalyser in(bytes.data(), bytes.size());
        return scene.Load(in);
    }

    // Where the keyed-settings count sits: everything after it is the eight
    // ints, settings 204, 207 and 208, the light block, the nine floats and two bools.
    static size_t KeyedCountOffset(const Bytes& bytes, size_t pairs)
    {
        // Counted from the end, because the instances and settings ahead of it vary in length. The
        // sum is the count itself, 8 bytes a pair, 32 for the eight ints, 12 for the three
        // settings, the light block, the float count, 36 for nine floats and 2 for the bools. With
        // any other number of floats the offset is wrong, so it doesn't fit a scene filled by
        // Fill.
        return bytes.size() - (4 + pairs * 8 + 32 + 12 + CLightParamList::kBlockSize + 4 + 9 * 4 + 2);
    }
    static void PutU32(Bytes& bytes, size_t offset, uint32_t value)
    {
        // Lowest byte first: 0x80000005 is stored as 05 00 00 80.
        for (int i = 0; i < 4; ++i) {
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

    CClock clock_;
    CRecordingSceneParts parts_;
    CScene scene_;
};

TEST_F(LumboScene, InitialisationSetsTheDefaults)
{
    EXPECT_EQ(scene_.GetDrawMode(), 0);
    EXPECT_FALSE(scene_.HasRenderer());
    EXPECT_EQ(scene_.viewport, common::CRect(0, 0, 1280, 720));
    EXPECT_EQ(scene_.projection.width, 1280);
    EXPECT_EQ(scene_.projection.height, 720);
    EXPECT_EQ(scene_.projection.nearZ, 10.0f);
    EXPECT_EQ(scene_.projection.farZ, 70.0f);
    EXPECT_EQ(scene_.projection.fov, 45.0f);
    EXPECT_EQ(scene_.settings, SSceneSettings());
    // Comparing with a fresh SSceneSettings would follow any change of its defaults, so the values
    // that matter are also spelled out here and below.
    EXPECT_EQ((scene_.settings.keyed), (std::map<int32_t, int32_t>{{0, 0}, {1, 1}, {2, 0}}));
    EXPECT_EQ(scene_.settings.floats.size(), 9u);
    EXPECT_EQ(scene_.settings.shadow.splits, (std::vector<float>{0.0f, 0.965f, 0.975f, 1.0f}));
    EXPECT_EQ(*scene_.GetLightParams(), CLightParamList());
    EXPECT_TRUE(scene_.IsThreadedLoading());
    EXPECT_FALSE(scene_.IsSuspended());
    EXPECT_FALSE(scene_.IsLoading());
}

TEST_F(LumboScene, TheModelBuildStepsOneMillisecondFirstAndAtMostAHundred)
{
    struct Step {
        uint32_t now;
        int32_t elapsed;
    };
    // The rows depend on each other: each step is measured from the reading of the row before, so
    // they can't be reordered.
    const Step steps[] = {
        {5000, 1},     // no reading yet
        {5000, 1},     // the same reading
        {5040, 40},    // the difference
        {10040, 100},  // a gap of five seconds
        {10000, 100},  // a clock that went backwards
    };
    for (const Step& step : steps) {
        clock_.now = step.now;
        ASSERT_TRUE(scene_.BuildModel());
        EXPECT_EQ(scene_.GetElapsed(), step.elapsed) << step.now;
        // The raw reading is kept even when the step was cut to 100. The row after the five-second
        // gap therefore measures from 10040, and going back to 10000 is a difference of -40, which
        // also has to come out as 100.
        EXPECT_EQ(scene_.GetLastTime(), step.now);
    }
    // After a load and after a resume the first step is 1 ms again.
    const Bytes block = Saved(scene_);
    ASSERT_TRUE(LoadInto(scene_, block));
    // The last reading was 10000, so a load that kept it would give a step of 100 here instead of
    // 1.
    clock_.now = 20000;
    ASSERT_TRUE(scene_.BuildModel());
    EXPECT_EQ(scene_.GetElapsed(), 1);
    ASSERT_TRUE(scene_.Suspend());
    ASSERT_TRUE(scene_.Resume());
    clock_.now = 30000;
    ASSERT_TRUE(scene_.BuildModel());
    EXPECT_EQ(scene_.GetElapsed(), 1);
}

TEST_F(LumboScene, TheRendererFollowsTheDrawModeAndTheThreadedFlag)
{
    ASSERT_TRUE(scene_.SetDrawMode(2));
    ASSERT_TRUE(scene_.HasRenderer());
    // The threaded flag reaches the renderer before its initialisation.
    EXPECT_EQ(parts_.script.Take(), (Calls{"threaded", "init without graph engine"}));
    ASSERT_TRUE(scene_.SetDrawMode(3));
    // Going from one drawing mode to another keeps the renderer, so nothing is recorded.
    EXPECT_TRUE(parts_.script.Take().empty());
    scene_.SetThreadedLoading(false);
    EXPECT_EQ(parts_.script.Take(), (Calls{"not threaded"}));
    EXPECT_FALSE(scene_.GetInstances()->IsThreaded());
    ASSERT_TRUE(scene_.SetDrawMode(0));
    EXPECT_FALSE(scene_.HasRenderer());
    EXPECT_EQ(parts_.script.alive, 0);
    EXPECT_EQ(scene_.GetDrawMode(), 0);

    // A renderer whose initialisation failed stays, and counts as made.
    parts_.script.failInit = true;
    // The mode change succeeds although the initialisation fails, and CreateRenderer then finds a
    // renderer and reports success. Resume treats the same failure differently.
    ASSERT_TRUE(scene_.SetDrawMode(1));
    EXPECT_TRUE(scene_.HasRenderer());
    EXPECT_TRUE(scene_.CreateRenderer());
}

TEST_F(LumboScene, ViewStepsRunOnlyWithARendererAndReportTheirFailures)
{
    // Having no renderer counts as success, so a caller can run the view steps in each draw mode.
    EXPECT_TRUE(scene_.BuildView());
    EXPECT_TRUE(scene_.DrawView());
    EXPECT_TRUE(parts_.script.Take().empty());
    ASSERT_TRUE(scene_.SetDrawMode(1));
    parts_.script.Take();
    clock_.now = 100;
    ASSERT_TRUE(scene_.BuildModel());
    EXPECT_TRUE(scene_.BuildView());
    EXPECT_TRUE(scene_.DrawView());
    // The number after build is the elapsed time of the last BuildModel, here the first step of 1
    // ms. Tests that build without a model step see 0.
    EXPECT_EQ(parts_.script.Take(), (Calls{"build 1", "draw"}));

    parts_.script.failBuild = true;
    EXPECT_FALSE(scene_.BuildView());
    EXPECT_EQ(TakeErrors(), (Calls{"ビューのビルドに失敗しました\n"_sj}));
    parts_.script.failBuild = false;
}

TEST_F(LumboScene, AFailedDrawBlanksTheLayerForGood)
{
    ASSERT_TRUE(scene_.SetDrawMode(1));
    parts_.script.Take();
    parts_.script.failDraw = true;
    EXPECT_FALSE(scene_.DrawView());
    EXPECT_FALSE(scene_.IsDrawable());
    EXPECT_EQ(TakeErrors(), (Calls{"ビューの描画に失敗しました\n"_sj}));
    parts_.script.failDraw = false;
    // The renderer is kept and still builds, but is never asked to draw again,
    // not even after the draw mode goes round.
    EXPECT_TRUE(scene_.DrawView());
    ASSERT_TRUE(scene_.SetDrawMode(0));
    ASSERT_TRUE(scene_.SetDrawMode(1));
    EXPECT_TRUE(scene_.BuildView());
    EXPECT_TRUE(scene_.DrawView());
    // The first entry is the draw that failed. Neither of the two later DrawView calls adds
    // another, though both return true, and the new renderer is still initialised and built.
    EXPECT_EQ(parts_.script.Take(), (Calls{"draw", "threaded", "init without graph engine", "build 0"}));
}

TEST_F(LumboScene, SuspendIsRefusedWhileAnInstanceLoadsAndKeepsTheRenderer)
{
    AddModel("Chara\\Girl");
    const int32_t number = AddInstance(kKindStaticModel);
    ASSERT_TRUE(scene_.SetDrawMode(1));
    {
        // While the hold lives the job stays in the queue, which keeps the instance loading for as
        // long as the checks need. It must go out of scope before WaitIdle.
        CJobQueueHold hold(jobs_);
        ASSERT_TRUE(scene_.LoadInstance(number, "Chara\\Girl"));
        EXPECT_TRUE(scene_.IsLoading());
        EXPECT_FALSE(scene_.Suspend());
        EXPECT_EQ(TakeErrors(), (Calls{"スレッドローディング中はサスペンドできません"_sj}));
        EXPECT_TRUE(scene_.HasRenderer());
        EXPECT_FALSE(scene_.IsSuspended());
    }
    jobs_.WaitIdle();
    // The views are not built yet: still loading until the renderer's list matches.
    EXPECT_TRUE(scene_.IsLoading());
    // The first build can put more work on the job thread, so the test waits and builds once more
    // before it expects the scene to be done.
    ASSERT_TRUE(scene_.BuildView());
    jobs_.WaitIdle();
    ASSERT_TRUE(scene_.BuildView());
    EXPECT_FALSE(scene_.IsLoading());
    // A texture still pending in the renderer is enough to count as loading, even when no instance
    // has a job left.
    parts_.script.texturePending = true;
    EXPECT_TRUE(scene_.IsLoading());
    parts_.script.texturePending = false;

    ASSERT_TRUE(scene_.Suspend());
    EXPECT_TRUE(scene_.IsSuspended());
    EXPECT_FALSE(scene_.HasRenderer());
    // Suspending twice is no error.
    EXPECT_TRUE(scene_.Suspend());
    // Suspended, the draw mode is stored but makes no renderer.
    ASSERT_TRUE(scene_.SetDrawMode(2));
    EXPECT_FALSE(scene_.HasRenderer());
    EXPECT_TRUE(scene_.BuildView());
    EXPECT_TRUE(scene_.DrawView());
}

TEST_F(LumboScene, ResumeRefusesWhileLoadingAndStaysSuspendedWhenTheRendererFails)
{
    ASSERT_TRUE(scene_.SetDrawMode(1));
    ASSERT_TRUE(scene_.Suspend());

    parts_.script.texturePending = true;  // reaches no renderer while suspended
    AddModel("Chara\\Boy");
    const int32_t number = AddInstance(kKindStaticModel);
    {
        CJobQueueHold hold(jobs_);
        ASSERT_TRUE(scene_.LoadInstance(number, "Chara\\Boy"));
        // Loads may be started while suspended, but the scene can't come back until they are
        // finished.
        EXPECT_FALSE(scene_.Resume());
        EXPECT_EQ(TakeErrors(), (Calls{"スレッドローディング中はレジュームできません"_sj}));
    }
    jobs_.WaitIdle();
    parts_.script.texturePending = false;

    parts_.script.failInit = true;
    EXPECT_FALSE(scene_.Resume());
    EXPECT_EQ(TakeErrors(), (Calls{"レジュームでのDirect3Dオブジェクト作成に失敗しました"_sj}));
    EXPECT_TRUE(scene_.IsSuspended());
    // The failed renderer is not kept: the next resume tries afresh.
    EXPECT_FALSE(scene_.HasRenderer());
    // The failure repeats because this call makes and initialises another renderer. Had the first
    // one been kept, it would have been taken as already made.
    EXPECT_FALSE(scene_.Resume());
    TakeErrors();
    parts_.script.failInit = false;
    EXPECT_TRUE(scene_.Resume());
    EXPECT_FALSE(scene_.IsSuspended());
    EXPECT_TRUE(scene_.HasRenderer());

    // Below draw mode 1 a resume makes no renderer.
    ASSERT_TRUE(scene_.SetDrawMode(0));
    ASSERT_TRUE(scene_.Suspend());
    EXPECT_TRUE(scene_.Resume());
    EXPECT_FALSE(scene_.HasRenderer());
}

TEST_F(LumboScene, ABatchLoadWithAMissingInstanceTouchesNoInstance)
{
    AddLightFile("light\\sun.litp", 0.25f);
    AddLightFile("light\\moon.litp", 0.5f);
    const int32_t sun = AddInstance(kKindLightParams);
    const int32_t moon = AddInstance(kKindLightParams);
    // The valid pair comes first, so the numbers have to be checked for the whole batch before any
    // load starts. Slot 7 lies past the two instances, and -1 below them.
    EXPECT_FALSE(scene_.LoadInstances({{sun, "light\\sun.litp"}, {7, "light\\moon.litp"}}));
    EXPECT_FALSE(scene_.LoadInstances({{sun, "light\\sun.litp"}, {-1, "light\\moon.litp"}}));
    // The name is still empty, so the load of the valid pair was never begun.
    EXPECT_EQ(scene_.GetInstances()->Get(sun)->GetName(), "");
    EXPECT_FALSE(scene_.IsLoading());

    ASSERT_TRUE(scene_.LoadInstances({{sun, "light\\sun.litp"}, {moon, "light\\moon.litp"}}));
    jobs_.WaitIdle();
    EXPECT_FALSE(scene_.IsLoading());
    EXPECT_EQ(FirstLight(sun), 0.25f);
    EXPECT_EQ(FirstLight(moon), 0.5f);
    // Unchanged names make no jobs.
    EXPECT_TRUE(scene_.LoadInstances({{sun, "light\\sun.litp"}}));
    EXPECT_TRUE(scene_.LoadInstance(moon, "light\\moon.litp"));
    EXPECT_FALSE(scene_.LoadInstance(9, "light\\moon.litp"));
}

TEST_F(LumboScene, MotionsGoThroughTheInstanceAndAMissingOneIsFalse)
{
    EXPECT_FALSE(scene_.SetMotion(0, "walk"));
    EXPECT_FALSE(scene_.SetNextMotion(0, "walk"));
    EXPECT_FALSE(scene_.ExistsMotion(0, "walk"));
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    const int32_t number = AddInstance(kKindSkinnedModel);
    // Unthreaded, LoadInstance finishes before it returns, so the motions can be asked for on the
    // next lines without waiting for the job thread.
    scene_.SetThreadedLoading(false);
    ASSERT_TRUE(scene_.LoadInstance(number, "Chara\\Girl"));
    EXPECT_TRUE(scene_.ExistsMotion(number, "walk"));
    EXPECT_FALSE(scene_.ExistsMotion(number, "run"));
    EXPECT_TRUE(scene_.SetMotion(number, "walk"));
    EXPECT_EQ(scene_.GetInstances()->Get(number)->GetMotionName(), "walk");
    EXPECT_TRUE(scene_.SetNextMotion(number, "walk"));
    TakeErrors();
}

// A scene with something in every record.
void Fill(CScene& scene)
{
    scene.camera.position = {1.0f, 2.0f, 3.0f};
    scene.camera.yaw = 30.0f;
    // Both angles are already within one turn. Loading wraps them, so a value outside would come
    // back changed and break the byte comparison.
    scene.camera.pitch = 350.0f;
    scene.settings.point = {true, {4.0f, 5.0f, 6.0f}};
    scene.settings.shadow.enabled = 1;
    scene.settings.shadow.mapValues = {1.0f, 2.0f};
    // Three splits instead of the default four, and two floats below instead of nine, so a load
    // has to take over the saved lengths.
    scene.settings.shadow.splits = {0.0f, 0.5f, 1.0f};
    scene.settings.setting171 = 7;
    scene.settings.colour174 = {0.5f, 0.25f, 0.125f, 1.0f};
    scene.settings.drawParams.vector = {1.0f, 2.0f, 3.0f, 4.0f};
    scene.SetProjection(640, 480, 1.0f, 500.0f, 60.0f);
    scene.viewport = common::CRect(10, 20, 640, 480);
    // Key 0 is in the defaults but not here: a load that merged into the existing map instead of
    // replacing it would keep it. The negative key shows that keys are signed.
    scene.settings.keyed = {{-3, 9}, {1, 0}, {2, 5}, {40, 41}};
    scene.settings.keyedInts = {1, 2, 3, 4, 5, 6, 7, 8};
    scene.settings.setting204 = 204;
    scene.settings.setting207 = 207;
    scene.settings.setting208 = 0;
    scene.GetLightParams()->Set(40, 4.5f);
    scene.settings.floats = {0.5f, 1.5f};
}

TEST_F(LumboScene, SaveThenLoadGivesTheSameBytesAndFields)
{
    Fill(scene_);
    ASSERT_TRUE(scene_.SetDrawMode(1));
    const int32_t lines = AddInstance(kKindLineList);
    scene_.GetInstances()->Get(lines)->AddSphereLines(2.0f, {1.0f, 2.0f, 3.0f}, 0xFF0000);
    AddInstance(kKindLightParams);
    // An empty slot has to survive the round trip as well, otherwise the instances after it would
    // change their numbers.
    scene_.GetInstances()->Slots().push_back(nullptr);
    const Bytes saved = Saved(scene_);

    CScene loaded;
    Init(loaded);
    // Drops the calls made by the first scene's renderer, since both scenes write into the same
    // script.
    parts_.script.Take();
    ASSERT_TRUE(LoadInto(loaded, saved));
    // Equal bytes alone would not notice a field that is neither saved nor loaded, so the fields
    // are compared as well.
    EXPECT_EQ(Saved(loaded), saved);
    EXPECT_EQ(loaded.settings, scene_.settings);
    EXPECT_EQ(loaded.viewport, scene_.viewport);
    EXPECT_EQ(loaded.projection.matrix, scene_.projection.matrix);
    EXPECT_EQ(*loaded.GetLightParams(), *scene_.GetLightParams());
    EXPECT_EQ(loaded.GetInstances()->GetSlotCount(), 3u);
    EXPECT_EQ(loaded.GetInstances()->Get(lines)->lines, scene_.GetInstances()->Get(lines)->lines);
    // The renderer is made unthreaded and the views built at once, then marked built;
    // threaded loading comes back without the renderer being told.
    EXPECT_EQ(parts_.script.Take(), (Calls{"not threaded", "init without graph engine", "build 0", "built"}));
    EXPECT_TRUE(loaded.IsThreadedLoading());
    loaded.Destroy();
}

TEST_F(LumboScene, LoadingWrapsYawAndPitchIntoOneTurn)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float saved;
        float loaded;
    };
    // 725 less two turns is 5, and 1e10 less 27777777 turns is 280. Infinities and NaN have no
    // remainder and become 0.
    const Case cases[] = {{-30.0f, 330.0f}, {725.0f, 5.0f}, {360.0f, 0.0f}, {1e10f, 280.0f},
                          {-1e30f, -1.0f},  {inf, 0.0f},    {-inf, 0.0f},   {nan, 0.0f}};
    for (const Case& c : cases) {
        scene_.camera.yaw = c.saved;
        scene_.camera.pitch = c.saved;
        const Bytes block = Saved(scene_);
        CScene loaded;
        Init(loaded);
        ASSERT_TRUE(LoadInto(loaded, block)) << c.saved;
        for (const float angle : {loaded.camera.yaw, loaded.camera.pitch}) {
            EXPECT_GE(angle, 0.0f) << c.saved;
            EXPECT_LT(angle, 360.0f) << c.saved;
            // A negative expectation marks a value for which only the range is checked. That is
            // the case for -1e30, where neighbouring floats lie far more than a turn apart.
            if (c.loaded >= 0.0f) {
                EXPECT_FLOAT_EQ(angle, c.loaded) << c.saved;
            }
        }
        loaded.Destroy();
    }
}

TEST_F(LumboScene, EveryTruncatedBlockFailsCleanly)
{
    Fill(scene_);
    const int32_t lines = AddInstance(kKindLineList);
    scene_.GetInstances()->Get(lines)->AddLine({0.0f, 0.0f, 0.0f}, 1, {1.0f, 1.0f, 1.0f}, 2);
    ASSERT_TRUE(scene_.SetDrawMode(1));
    const Bytes saved = Saved(scene_);
    // Tries each proper prefix, from no bytes at all to one byte short. The complete block is left
    // out because it loads.
    for (size_t n = 0; n < saved.size(); ++n) {
        // A fresh scene each time, so nothing left behind by one failed load can affect the next.
        CScene loaded;
        Init(loaded);
        EXPECT_FALSE(LoadInto(loaded, Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n))))
            << n;
        loaded.Destroy();
    }
    TakeErrors();
}

TEST_F(LumboScene, BadVersionAndBadLightBlockFail)
{
    Bytes block = Saved(scene_);
    // The version is at the very start of the block.
    block[0] = 1;
    EXPECT_FALSE(LoadInto(scene_, block));
    block = Saved(scene_);
    const size_t lightTag = block.size() - (CLightParamList::kBlockSize + 4 + 9 * 4 + 2);
    // Confirms that the offset really hits the tag. If the layout after the light block changed,
    // the X would land elsewhere and the load might fail for another reason, or not at all.
    ASSERT_EQ(block[lightTag], 'L');
    block[lightTag] = 'X';
    EXPECT_FALSE(LoadInto(scene_, block));
}

TEST_F(LumboScene, KeyedCountsWithTheTopBitSetReadNoPairsAndHugeCountsFailBeforeResizing)
{
    scene_.settings.keyed.clear();
    // Distinct values, because these ints follow the pairs directly: reading even one pair too
    // many would shift them and show up in the comparison.
    scene_.settings.keyedInts = {8, 7, 6, 5, 4, 3, 2, 1};
    Bytes block = Saved(scene_);
    const size_t keyedAt = KeyedCountOffset(block, 0);
    // As a signed number this count is -2147483643, so there are no pairs to read even though the
    // low bits say 5.
    PutU32(block, keyedAt, 0x80000005u);
    CScene loaded;
    Init(loaded);
    ASSERT_TRUE(LoadInto(loaded, block));
    EXPECT_TRUE(loaded.settings.keyed.empty());
    EXPECT_EQ(loaded.settings.keyedInts, scene_.settings.keyedInts);

    // Counts whose byte sizes wrap in 32 bits.
    for (const uint32_t count : {0x20000000u, 0x1FFFFFFCu, 0x7FFFFFFFu}) {
        Bytes wrapped = Saved(scene_);
        PutU32(wrapped, keyedAt, count);
        EXPECT_FALSE(LoadInto(loaded, wrapped)) << count;
        EXPECT_TRUE(loaded.settings.keyed.empty());
    }
    // At 4 bytes a float the first two counts wrap to 0 and 4 bytes, which the rest of the block
    // could supply.
    for (const uint32_t count : {0x40000000u, 0x40000001u, 0xFFFFFFFFu}) {
        Bytes wrapped = Saved(scene_);
        // The float list's count, after the light block.
        PutU32(wrapped, wrapped.size() - (4 + 9 * 4 + 2), count);
        CScene fresh;
        Init(fresh);
        EXPECT_FALSE(LoadInto(fresh, wrapped)) << count;
        // The default length is untouched, so the count was refused before the list was resized.
        // This is why each count gets a fresh scene.
        EXPECT_EQ(fresh.settings.floats.size(), 9u);
        fresh.Destroy();
    }
    loaded.Destroy();
}

TEST_F(LumboScene, ASuspendedBlockLoadsWithoutARendererAndResumesWithOne)
{
    ASSERT_TRUE(scene_.SetDrawMode(1));
    ASSERT_TRUE(scene_.Suspend());
    const Bytes block = Saved(scene_);
    CScene loaded;
    Init(loaded);
    // Gives the scene a renderer of its own first, so the load has to remove it and not merely
    // refrain from making one.
    ASSERT_TRUE(loaded.SetDrawMode(1));
    ASSERT_TRUE(LoadInto(loaded, block));
    EXPECT_TRUE(loaded.IsSuspended());
    EXPECT_FALSE(loaded.HasRenderer());
    EXPECT_EQ(loaded.GetDrawMode(), 1);
    EXPECT_TRUE(loaded.Resume());
    EXPECT_TRUE(loaded.HasRenderer());
    loaded.Destroy();
}

TEST_F(LumboScene, AnUndrawnBlockLoadsWithoutTheRendererOfBefore)
{
    const Bytes undrawn = Saved(scene_);
    ASSERT_TRUE(scene_.SetDrawMode(1));
    ASSERT_TRUE(LoadInto(scene_, undrawn));
    EXPECT_EQ(scene_.GetDrawMode(), 0);
    EXPECT_FALSE(scene_.HasRenderer());
    EXPECT_TRUE(scene_.DrawView());
    // Counts the live renderers, so the old one has been destroyed and not just forgotten by the
    // scene.
    EXPECT_EQ(parts_.script.alive, 0);
}

TEST_F(LumboScene, ALoadFailingAfterTheThreadedByteLeavesThreadedLoadingOff)
{
    ASSERT_TRUE(scene_.SetDrawMode(1));
    const Bytes block = Saved(scene_);
    CScene loaded;
    Init(loaded);
    parts_.script.failBuild = true;
    EXPECT_FALSE(LoadInto(loaded, block));
    // Loading turns threading off to build the views at once and restores the saved flag only at
    // the end. A caller that goes on with a scene after a failed load has to set the flag again.
    EXPECT_FALSE(loaded.IsThreadedLoading());
    EXPECT_EQ(TakeErrors(), (Calls{"ビューのビルドに失敗しました\n"_sj}));
    parts_.script.failBuild = false;
    loaded.Destroy();
}

TEST_F(LumboScene, ScreenRaysStartOnTheNearPlaneAndCentredPointsHitTheCentre)
{
    math3d::SVector3 nearPoint;
    math3d::SVector3 farPoint;
    // The viewport is half open: x runs from 0 to 1279 and y from 0 to 719, so 1280 and 720 are
    // already outside.
    EXPECT_FALSE(scene_.ScreenToRay({1280, 10}, nearPoint, farPoint));
    EXPECT_FALSE(scene_.ScreenToRay({-1, 10}, nearPoint, farPoint));
    EXPECT_FALSE(scene_.ScreenToRay({10, 720}, nearPoint, farPoint));
    ASSERT_TRUE(scene_.ScreenToRay({0, 0}, nearPoint, farPoint));
    // The top-left corner of the near plane: z = near, x = -near tan(fov / 2), y = x height / width.
    const float halfWidth = 10.0f * std::tan(22.5f * math3d::kDegreesToRadians);
    EXPECT_NEAR(nearPoint.z, 10.0f, 1e-3f);
    EXPECT_NEAR(nearPoint.x, -halfWidth, 1e-3f);
    EXPECT_NEAR(nearPoint.y, halfWidth * 720.0f / 1280.0f, 1e-3f);
    EXPECT_NEAR(farPoint.z, 70.0f, 1e-2f);

    common::CPoint pixel;
    EXPECT_TRUE(scene_.WorldToScreen({0.0f, 0.0f, 40.0f}, pixel));
    EXPECT_EQ(pixel, common::CPoint(640, 360));
    // Depth 5 lies before the near plane at 10, and 80 behind the far plane at 70.
    EXPECT_FALSE(scene_.WorldToScreen({0.0f, 0.0f, 5.0f}, pixel));
    EXPECT_FALSE(scene_.WorldToScreen({0.0f, 0.0f, 80.0f}, pixel));

    // Moved and turned, the camera still sees the middle of its centre ray in the centre.
    scene_.camera.position = {5.0f, 1.0f, -2.0f};
    scene_.camera.yaw = 90.0f;
    scene_.camera.pitch = 20.0f;
    ASSERT_TRUE(scene_.ScreenToRay({640, 360}, nearPoint, farPoint));
    // Halfway between the planes the depth is (10 + 70) / 2 = 40, well inside the visible range
    // whatever the camera's position and turn.
    const math3d::SVector3 middle{(nearPoint.x + farPoint.x) / 2, (nearPoint.y + farPoint.y) / 2,
                                  (nearPoint.z + farPoint.z) / 2};
    ASSERT_TRUE(scene_.WorldToScreen(middle, pixel));
    // One pixel of tolerance for the rounding on the way there and back.
    EXPECT_NEAR(pixel.x, 640, 1);
    EXPECT_NEAR(pixel.y, 360, 1);
}

TEST_F(LumboScene, RayTestsReachTheInstanceModel)
{
    math3d::SVector3 hit;
    EXPECT_FALSE(scene_.RayTestInstance(0, {10, 10}, hit));
    SModelSpec ground;
    ground.hasGrid = true;
    // The model reports this fixed point as its hit, so the test shows that the answer comes
    // through the scene unchanged, not that the geometry is right.
    ground.hit = {1.0f, 2.0f, 3.0f};
    AddModel("Ground", ground);
    const int32_t number = AddInstance(kKindStaticModel);
    scene_.SetThreadedLoading(false);
    ASSERT_TRUE(scene_.LoadInstance(number, "Ground"));
    // The model is loaded by now, so this fails only because the pixel is outside the viewport.
    EXPECT_FALSE(scene_.RayTestInstance(number, {1280, 10}, hit));
    EXPECT_FALSE(scene_.RayTestInstance(number + 1, {10, 10}, hit));
    ASSERT_TRUE(scene_.RayTestInstance(number, {10, 10}, hit));
    EXPECT_EQ(hit, (math3d::SVector3{1.0f, 2.0f, 3.0f}));
}

TEST_F(LumboScene, DestroyWaitsForTheJobThreadBeforeTheInstancesGo)
{
    AddLightFile("light\\sun.litp", 0.25f);
    const int32_t sun = AddInstance(kKindLightParams);
    {
        CJobQueueHold hold(jobs_);
        ASSERT_TRUE(scene_.LoadInstance(sun, "light\\sun.litp"));
        // The hold has to be released by hand: Destroy waits for the queue, and the end of the
        // scope would come only after it.
        hold.Release();
        scene_.Destroy();
    }
    EXPECT_FALSE(jobs_.IsWorkPending());
    EXPECT_EQ(scene_.GetInstances(), nullptr);
    // With the instances gone even an empty batch is refused, unlike on a living scene's unchanged
    // names.
    EXPECT_TRUE(scene_.LoadInstances({}) == false);
}

}  // namespace
}  // namespace scenetest
