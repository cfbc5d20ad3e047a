// The renderer: the draw order and the batches it cuts, the passes of a frame at each render level, the
// resources the scene's settings ask for, and the messages of what fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/rendering/logging_engine.h"
#include "engine3d/rendering/renderer.h"
#include "graphics/surface_factory.h"

namespace {

using lumboengine::CRenderer;
using lumboengine::SDrawList;
using lumboengine::SRenderSettings;
using Lines = std::vector<std::string>;

// Every comparison with NaN is false, so a plain depth comparison would make it equal to every
// other depth and break the ordering a sort needs.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A draw instance that writes what it is asked to draw into the shared log.
class CTestInstance : public lumboengine::IDrawInstance {
public:
    // The two keys answer GetBatchKey for level 0 and for the other levels.
    CTestInstance(std::string name, renderingtest::SharedLog log, bool translucent = false,
                  float depth = 0.0f, uintptr_t key0 = 0, uintptr_t key1 = 0)
        : name(std::move(name)), log(std::move(log)), translucent(translucent), depth(depth), keys{key0, key1}
    {
    }
    bool Draw(int passType, lumboengine::CRenderParam&, IGraphEngine*) override
    {
        // The line is written before the result is decided, so a pass told to fail still appears
        // in the log.
        log->push_back("draw " + std::to_string(passType) + " " + name);
        // The default of -1 matches no pass type, so an instance draws successfully until a test
        // names a pass.
        return failPass != passType;
    }
    bool DrawShadow(lumboengine::CShadowMapBuffer&, IGraphEngine*) override
    {
        // Logged whatever the casts flag says, which lets a test see whether the renderer looks at
        // that flag before drawing a shadow.
        log->push_back("shadow " + name);
        return true;
    }
    bool IsTranslucent() override { return translucent; }
    float GetDepth() override { return depth; }
    uintptr_t GetBatchKey(int level) override { return keys[level == 0 ? 0 : 1]; }
    bool CastsShadow() override { return casts; }
    // Hands out a reference to the member, so the instance has to outlive whoever keeps it.
    const lumboengine::CSphereVolume& GetBoundingSphere() override { return sphere; }

    std::string name;
    renderingtest::SharedLog log;
    bool translucent;
    float depth;
    uintptr_t keys[2];
    bool casts = false;
    int failPass = -1;
    lumboengine::CSphereVolume sphere;
};

// A mesh that batches with meshes of the same material.
class CTestMesh final : public CTestInstance, public lumboengine::IBatchMesh {
public:
    CTestMesh(std::string name, renderingtest::SharedLog log, int material)
        : CTestInstance(std::move(name), std::move(log)), material(material)
    {
    }
    // A mesh is its own draw instance, so one that ends up outside a batch logs plain draw lines
    // under its own name.
    IDrawInstance& GetDrawInstance() override { return *this; }
    // The cast is unchecked, here and in the methods below, so a list may hold no other kind of
    // mesh than this one.
    bool BatchLess(IBatchMesh& other) override { return material < static_cast<CTestMesh&>(other).material; }
    bool BatchEqual(IBatchMesh& other) override
    {
        return material == static_cast<CTestMesh&>(other).material;
    }
    bool DrawBatch(std::span<IBatchMesh* const> batch, int passType, lumboengine::CRenderParam&,
                   IGraphEngine*) override
    {
        // A batch leaves a single line with its first mesh and its size, such as "batch 0 meshA
        // x2", so it can be told from separate draws.
        log->push_back("batch " + std::to_string(passType) + " " + Names(batch));
        return true;
    }
    bool DrawBatchShadow(std::span<IBatchMesh* const> batch, lumboengine::CShadowMapBuffer&,
                         IGraphEngine*) override
    {
        log->push_back("batch shadow " + Names(batch));
        return true;
    }
    // Reads the first mesh, so the batch must not be empty.
    static std::string Names(std::span<IBatchMesh* const> batch)
    {
        std::string names =
            static_cast<CTestMesh*>(batch.front())->name + " x" + std::to_string(batch.size());
        return names;
    }

    int material;
};

std::vector<std::string> Names(const std::vector<lumboengine::IDrawInstance*>& list)
{
    std::vector<std::string> names;
    for (auto* instance : list) {
        // Unchecked as well: the instances listed must be test instances.
        names.push_back(static_cast<CTestInstance*>(instance)->name);
    }
    return names;
}

// Opaque instances come before translucent ones. Opaque ones compare the level 0 key first and the
// next key on a tie, so keys 2, 4 go before 2, 5 and both before 9, 1. Translucent ones go from
// the greatest depth down, with NaN ahead of infinity.
TEST(RendererOrderTest, OpaqueGoFirstByKeysAndTranslucentFarthestFirstWithNaNFarthestOfAll)
{
    auto log = std::make_shared<std::vector<std::string>>();
    std::vector<std::unique_ptr<CTestInstance>> owned;
    const auto add = [&](const char* name, bool translucent, float depth, uintptr_t key0, uintptr_t key1) {
        owned.push_back(std::make_unique<CTestInstance>(name, log, translucent, depth, key0, key1));
    };
    add("t1", true, 1.0f, 0, 0);
    add("tNaN", true, kNaN, 0, 0);
    add("o-light9-tex1", false, 0.0f, 9, 1);
    add("t3", true, 3.0f, 0, 0);
    add("tNaN2", true, kNaN, 0, 0);
    add("o-light2-tex5", false, 0.0f, 2, 5);
    add("t3b", true, 3.0f, 0, 0);
    add("tInf", true, std::numeric_limits<float>::infinity(), 0, 0);
    add("o-none-tex3", false, 0.0f, 0, 3);
    // The lowest finite depth there is; it must come last, after depth 1.
    add("t-far", true, -std::numeric_limits<float>::max(), 0, 0);
    add("o-light2-tex4", false, 0.0f, 2, 4);
    SDrawList list;
    for (auto& instance : owned) {
        list.singles.push_back(instance.get());
    }
    lumboengine::OrderDrawList(list, true);
    // Opaque by light map (none first), then by colour texture, so the three cannot go round in a circle.
    // Equal depths keep their gathering order.
    EXPECT_EQ(Names(list.singles), (Lines{"o-none-tex3", "o-light2-tex4", "o-light2-tex5", "o-light9-tex1",
                                          "tNaN", "tNaN2", "tInf", "t3", "t3b", "t1", "t-far"}));

    // These ask the comparison itself, in both directions. Two NaN depths must give false, like
    // two equal depths, since a sort needs an element never to go before its equal.
    const struct {
        float a;
        float b;
        bool before;
    } pairs[] = {{kNaN, 1.0f, true},  {1.0f, kNaN, false},
                 {kNaN, kNaN, false}, {2.0f, 1.0f, true},
                 {1.0f, 1.0f, false}, {kNaN, std::numeric_limits<float>::infinity(), true}};
    for (const auto& p : pairs) {
        CTestInstance a("a", log, true, p.a);
        CTestInstance b("b", log, true, p.b);
        EXPECT_EQ(lumboengine::DrawsBefore(a, b), p.before) << p.a << " " << p.b;
    }
}

TEST(RendererOrderTest, RunsOfEqualMeshesBecomeBatchesOnlyWhenTheDeviceDrawsInstances)
{
    auto log = std::make_shared<std::vector<std::string>>();
    std::vector<std::unique_ptr<CTestMesh>> meshes;
    // Runs of 65 (material 3), 1 (material 1) and 2 (material 2), gathered interleaved.
    for (int i = 0; i < 65; ++i) {
        // The names number the meshes in gathering order, so the check below can tell whether a
        // batch has kept that order.
        meshes.push_back(std::make_unique<CTestMesh>("m3-" + std::to_string(i), log, 3));
        if (i == 10) {
            meshes.push_back(std::make_unique<CTestMesh>("m2-0", log, 2));
            meshes.push_back(std::make_unique<CTestMesh>("m1", log, 1));
        }
        if (i == 40) {
            meshes.push_back(std::make_unique<CTestMesh>("m2-1", log, 2));
        }
    }
    // The same meshes go through both rounds, but the list is new each time because ordering moves
    // its meshes into singles and batches.
    for (const bool instancing : {true, false}) {
        SDrawList list;
        for (auto& mesh : meshes) {
            list.meshes.push_back(mesh.get());
        }
        lumboengine::OrderDrawList(list, instancing);
        if (instancing) {
            // A run of one is not worth a batch, so material 1 becomes a single draw.
            EXPECT_EQ(Names(list.singles), Lines{"m1"});
            // The batches follow the material order: the two of material 2, then the 65 of
            // material 3, even though a material 3 mesh was gathered first.
            ASSERT_EQ(list.batches.size(), 2u);
            ASSERT_EQ(list.batches[0].size(), 2u);
            EXPECT_EQ(static_cast<CTestMesh*>(list.batches[0][0])->name, "m2-0");
            EXPECT_EQ(static_cast<CTestMesh*>(list.batches[0][1])->name, "m2-1");
            // All 65 stay in one batch; a long run is not cut up at this point.
            ASSERT_EQ(list.batches[1].size(), 65u);
            for (int i = 0; i < 65; ++i) {
                EXPECT_EQ(static_cast<CTestMesh*>(list.batches[1][i])->name, "m3-" + std::to_string(i));
            }
        } else {
            EXPECT_TRUE(list.batches.empty());
            // Without instancing every mesh is drawn alone: 65 + 2 + 1 = 68.
            EXPECT_EQ(list.singles.size(), 68u);
        }
    }
}

// Each level depends on its own flag. Level 3 without its flag falls to 2, and from there to 1 if
// level 2 is missing too. Level 3 with its flag stays even when level 2 is reported missing, and
// level 2 does not look at the level 3 flag.
TEST(RendererLevelTest, TheSceneLevelFallsToWhatTheDeviceAllows)
{
    const struct {
        int level;
        bool level2;
        bool level3;
        int used;
    } cases[] = {{0, true, true, 0},  {1, true, true, 1},  {2, true, true, 2},
                 {3, true, true, 3},  {3, true, false, 2}, {3, false, false, 1},
                 {2, false, true, 1}, {3, false, true, 3}, {2, true, false, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(lumboengine::LimitRenderLevel(c.level, c.level2, c.level3), c.used)
            << c.level << " " << c.level2 << " " << c.level3;
    }
}

TEST(RendererCameraTest, TheViewLooksAlongTheTurnedZAxisFromTheCamera)
{
    // A quarter turn about y: +z turns to +x.
    const float s = std::sqrt(0.5f);
    // The quaternion holds the sine and cosine of half the angle; for a quarter turn both are the
    // square root of one half, about 0.7071.
    const lumboengine::SRenderCamera camera = lumboengine::MakeRenderCamera(
        {1.0f, 2.0f, 3.0f}, math3d::SQuaternion(0.0f, s, 0.0f, s), math3d::SMatrix44::Identity());
    EXPECT_NEAR(camera.forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(camera.forward.z, 0.0f, 1e-6f);
    // A point ahead of the camera lies on the view's +z axis.
    const math3d::SVector3 ahead = math3d::SVector3{6.0f, 2.0f, 3.0f}.Transform(camera.view);
    // The point lies 5 units along +x from the camera at 1, 2, 3, which is the way the camera
    // looks, so in view space it lands at 0, 0, 5.
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, 5.0f, 1e-5f);
}

// A scene of test instances whose build steps log and fail as told.
class CTestScene final : public lumboengine::IRenderScene {
public:
    explicit CTestScene(renderingtest::SharedLog log) : log(std::move(log)) {}
    const SRenderSettings& GetRenderSettings() override { return settings; }
    // The level becomes part of the logged text, so a test that wants this step to fail must name
    // the level too, as in "texture level 0".
    bool SetTextureLevel(int level) override { return Step("texture level " + std::to_string(level)); }
    bool UpdateViews(int flag, int value) override
    {
        return Step("views " + std::to_string(flag) + " " + std::to_string(value));
    }
    bool BuildViewCameras(const lumboengine::SRenderCamera&) override
    {
        // A particle effect's camera emitter moving the scene's camera.
        if (cameraMovesTo) {
            // The scene's settings change in the middle of the build, so a renderer that read the
            // camera before this step has to read it again.
            settings.cameraPosition = *cameraMovesTo;
        }
        return Step("cameras");
    }
    bool EarlyBuildViews() override { return Step("early build"); }
    bool BuildViews(const lumboengine::SRenderCamera& camera) override
    {
        // Kept so that a test can compare the camera the views are built from with the one the
        // camera step left behind.
        builtFrom = camera.position;
        return Step("build");
    }
    // Asks the single instances and not the meshes, so the meshes add no casters here.
    void GatherShadowCasters(std::vector<lumboengine::CSphereVolume>& casters) override
    {
        for (auto* instance : singles) {
            if (instance->CastsShadow()) {
                casters.push_back(instance->GetBoundingSphere());
            }
        }
    }
    void GatherDrawList(SDrawList& list) override
    {
        // Appends to the list and leaves what is already in it, so starting from an empty list is
        // up to the caller.
        list.singles.insert(list.singles.end(), singles.begin(), singles.end());
        list.meshes.insert(list.meshes.end(), meshes.begin(), meshes.end());
    }
    void SetThreadedLoading(bool threaded) override { log->push_back(threaded ? "threaded" : "immediate"); }
    void GetCollisionLines(std::vector<lumboengine::SDebugLine>& lines) override
    {
        lines.push_back({{0, 0, 0}, 0xFFFFFFFFu, {1, 1, 1}, 0xFFFFFFFFu});
    }

    bool Step(const std::string& what)
    {
        // The step is logged even when it is about to fail, so the log shows how far a build came.
        log->push_back(what);
        // The whole text is compared: "build" does not stop "early build", and an empty failStep
        // stops nothing since every step has a text.
        return what != failStep;
    }

    renderingtest::SharedLog log;
    SRenderSettings settings;
    std::vector<lumboengine::IDrawInstance*> singles;
    std::vector<lumboengine::IBatchMesh*> meshes;
    std::string failStep;
    // Empty means that the camera step leaves the camera where it is.
    std::optional<math3d::SVector3> cameraMovesTo;
    math3d::SVector3 builtFrom;
};

class RendererTest : public renderingtest::LoggingEngineTest {
protected:
    RendererTest() { lumboengine::RecordMainThread(); }
    void SetUp() override
    {
        LoggingEngineTest::SetUp();
        // The surface factory is needed by the renderer's tests and is made for each of them anew;
        // TearDown releases it again.
        surfacefactory::CreateSurfaceFactory();
        scene_.settings.viewport = {0, 0, 32, 16};
        scene_.settings.farPlane = 100.0f;
        // The only caster among the instances, so exactly one sphere can be gathered.
        opaque_.casts = true;
        opaque_.sphere = {0.0f, 0.0f, 0.0f, 1.0f};
        // The translucent ball is listed before the opaque ground, so a frame that draws the
        // ground first shows that the list was ordered.
        scene_.singles = {&translucent_, &opaque_};
        // The two meshes have the same material and so come out as one batch, seen in the frames
        // as "meshA x2".
        scene_.meshes = {&meshA_, &meshB_};
    }
    void TearDown() override
    {
        // The renderer lets go of its resources while the surface factory and the engine still
        // exist.
        renderer_.Reset();
        surfacefactory::ReleaseSurfaceFactory();
        LoggingEngineTest::TearDown();
    }
    IGraphEngine* Engine() { return logging_.get(); }

    // Every effect on: shadows, the edge pass, the depth blur, the post filter and soft fog.
    void EveryEffect(int level)
    {
        SRenderSettings& s = scene_.settings;
        s.renderLevel = level;
        s.shadow.count = 1;
        s.shadow.sizeLevel = 11;
        // The first number picks the effect and the second turns it on. Effect 0 is the edge pass,
        // which other tests switch off with a 0 or by leaving the entry out.
        s.effects = {{0, 1}, {1, 1}, {2, 1}};
        s.blur.enabled = true;
        s.postFilterCount = 1;
        s.softFogSwitch = 1;
    }
    // Builds and draws one frame; the frame's calls of the kinds that make up the passes.
    Lines Frame(bool* drawn = nullptr)
    {
        const size_t from = log_->size();
        // A failed build skips the drawing, so the log of such a frame ends with the build.
        const bool ok = renderer_.BuildInstanceViews(1, 2) && renderer_.DrawView();
        // A caller that passes a pointer judges the result itself; for the others a frame that
        // fails is a test failure.
        if (drawn != nullptr) {
            *drawn = ok;
        } else {
            EXPECT_TRUE(ok);
        }
        // Lines such as Create, Bind and EndShaders are left out. Names in lower case come from
        // the test instances, those with a capital from the engine.
        return Calls(from, {"draw", "batch", "shadow", "Begin", "End T", "Clear", "Viewport", "SSAO",
                            "DepthOfField", "Rasterizer", "ColorWrite", "Sprite", "ResetPipeline"});
    }

    engine3dtest::CNoticeRecorder notices_;
    // The scene and the instances each copy the shared pointer to the log, so their lines and the
    // engine's go into one list and their order can be compared. The base class is built before
    // these members, so the log is already there.
    CTestScene scene_{log_};
    // Depth matters for this one alone, as the ground and the meshes are opaque.
    CTestInstance translucent_{"ball", log_, true, 5.0f};
    CTestInstance opaque_{"ground", log_, false, 0.0f, 0, 1};
    CTestMesh meshA_{"meshA", log_, 1};
    CTestMesh meshB_{"meshB", log_, 1};
    // Declared after the scene and the instances, so it is also destroyed before them.
    CRenderer renderer_;
};

// Levels 0 and 1 make no target: the frame draws straight into the viewport.
TEST_F(RendererTest, AtLevelsZeroAndOneEveryPassGoesStraightIntoTheViewport)
{
    // The same renderer is created again for each level, so Create must also work on one that has
    // already drawn.
    for (int level : {0, 1}) {
        EveryEffect(level);
        ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
        // Within a pass the batches come first, then the opaque and the translucent singles. Pass
        // 1 runs between rasterizer states 1 and 2, pass 2 with colour writing off. Pass 3, which
        // fills the Z map at higher levels, does not occur.
        const Lines frame = Frame();
        EXPECT_EQ(frame,
                  (Lines{"Viewport 0 0 32x16", "batch 0 meshA x2", "draw 0 ground",    "draw 0 ball",
                         "Rasterizer 1",       "batch 1 meshA x2", "draw 1 ground",    "draw 1 ball",
                         "Rasterizer 2",       "ColorWrite 0",     "batch 2 meshA x2", "draw 2 ground",
                         "draw 2 ball",        "ColorWrite 1",     "batch 4 meshA x2", "draw 4 ground",
                         "draw 4 ball",        "batch 5 meshA x2", "draw 5 ground",    "draw 5 ball",
                         "batch 6 meshA x2",   "draw 6 ground",    "draw 6 ball",      "Viewport restore",
                         "ResetPipeline"}))
            << level;
        // The effects were asked for by the settings; these checks show that the level alone keeps
        // their targets from being made.
        EXPECT_FALSE(renderer_.AreShadowMapsReady());
        EXPECT_FALSE(renderer_.GetZMap().IsCreated());
        EXPECT_FALSE(renderer_.GetDepthBlur().GetTarget().IsCreated());
        EXPECT_FALSE(renderer_.GetPostFilter().IsCreated());
    }
}

// Levels 2 and 3: the shadow map, the Z map, the post filter, the main pass into the blur target and the
// depth blur into the viewport.
TEST_F(RendererTest, AtLevelsTwoAndThreeTheFrameRunsEveryEffectsPass)
{
    for (int level : {2, 3}) {
        EveryEffect(level);
        // Targets are numbered from this count, so setting it back lets one expected list with T1
        // to T10 serve both levels.
        logging_->targetCount = 0;
        ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
        // The post filter's sprite goes over the frame after passes 0 and 1 and before passes 2,
        // 4, 5 and 6, so those later passes are not covered by it. The ball is drawn into the
        // shadow map although its casts flag is off: the flag decides whose sphere is gathered,
        // not who is drawn.
        const Lines frame = Frame();
        // Targets: 1 the shadow map, 2-3 its blur, 4 the blurred frame, 5-6 its blur, 7 the Z map, 8 the
        // post filter's, 9-10 its blur.
        EXPECT_EQ(frame, (Lines{"Begin T1",
                                "Clear ffffffff",
                                "batch shadow meshA x2",
                                "shadow ground",
                                "shadow ball",
                                "End T1",
                                "Begin T2",
                                "End T2",
                                "Begin T3",
                                "End T3",
                                "Begin T7",
                                "Clear 00000000",
                                "batch 3 meshA x2",
                                "draw 3 ground",
                                "draw 3 ball",
                                "End T7",
                                "SSAO 1280 720 0 0 100 0 0 0 0 0 0 32x16",
                                "Begin T8",
                                "End T8",
                                "Begin T9",
                                "End T9",
                                "Begin T10",
                                "End T10",
                                "Begin T4",
                                "Clear 00000000",
                                "batch 0 meshA x2",
                                "draw 0 ground",
                                "draw 0 ball",
                                "Rasterizer 1",
                                "batch 1 meshA x2",
                                "draw 1 ground",
                                "draw 1 ball",
                                "Rasterizer 2",
                                "Sprite ff000000",
                                "Viewport 0 0 32x16",
                                "Viewport restore",
                                "ColorWrite 0",
                                "batch 2 meshA x2",
                                "draw 2 ground",
                                "draw 2 ball",
                                "ColorWrite 1",
                                "batch 4 meshA x2",
                                "draw 4 ground",
                                "draw 4 ball",
                                "batch 5 meshA x2",
                                "draw 5 ground",
                                "draw 5 ball",
                                "batch 6 meshA x2",
                                "draw 6 ground",
                                "draw 6 ball",
                                "End T4",
                                "Viewport 0 0 32x16",
                                "Begin T5",
                                "End T5",
                                "Begin T6",
                                "End T6",
                                "DepthOfField 100 0 0 0 32x16",
                                "Viewport restore",
                                "ResetPipeline"}))
            << level;
        EXPECT_TRUE(renderer_.AreShadowMapsReady());
        EXPECT_TRUE(renderer_.GetRenderParam().IsShadowMapReady());
        // The meshes get at the Z map through the render parameter, so it has to name the texture
        // of the target in use.
        EXPECT_EQ(renderer_.GetRenderParam().GetZMapTexture(), renderer_.GetZMap().GetTexture());
        // A second frame keeps every target.
        const size_t from = log_->size();
        // The frame's own success is checked inside; what is looked at here is that drawing again
        // with unchanged settings makes no target.
        Frame();
        EXPECT_EQ(Calls(from, {"Create"}), Lines{});
    }
    EXPECT_TRUE(notices_.Texts().empty());
}

// A missing ability takes away its effect and whatever is built on it, yet the frame still has to
// succeed. Without format 3 just the shadows go; without format 2 there is no Z map, and the depth
// blur and the post filter, which read it, go as well.
TEST_F(RendererTest, EffectsTheDeviceCannotDoAreLeftOutAndLevelsFall)
{
    const struct {
        const char* what;
        int level;
        // Left empty, it stands for a device that can do everything; a case names just what
        // differs.
        renderingtest::SCapabilities caps;
        int renderLevel;
        bool shadows;
        bool zMap;
        bool blur;
        bool post;
    } cases[] = {
        {"everything", 3, {}, 3, true, true, true, true},
        {"no level 3",
         3,
         {.level3 = false, .softFog = false, .postFilter = false},
         2,
         true,
         true,
         true,
         false},
        {"no level 2", 2, {.level2 = false}, 1, false, false, false, false},
        {"no shadow format", 2, {.formats = {2, 4}}, 2, false, true, true, true},
        {"no Z map format", 2, {.formats = {3, 4}}, 2, true, false, false, false},
        {"no shadow maps", 2, {.shadowMaps = false}, 2, false, true, true, true},
        {"no depth blur", 2, {.depthBlur = false}, 2, true, true, false, true},
    };
    for (const auto& c : cases) {
        // Set before Create, so the renderer meets the new abilities from its start.
        logging_->caps = c.caps;
        EveryEffect(c.level);
        ASSERT_TRUE(renderer_.Create(&scene_, Engine())) << c.what;
        // Called without a pointer, so a frame that fails for want of an effect would be reported
        // here.
        Frame();
        EXPECT_EQ(renderer_.GetRenderLevel(), c.renderLevel) << c.what;
        EXPECT_EQ(renderer_.AreShadowMapsReady(), c.shadows) << c.what;
        EXPECT_EQ(renderer_.GetZMap().IsCreated(), c.zMap) << c.what;
        EXPECT_EQ(renderer_.GetDepthBlur().GetTarget().IsCreated(), c.blur) << c.what;
        EXPECT_EQ(renderer_.GetPostFilter().IsCreated(), c.post) << c.what;
    }
    // Settings that stop asking release what they asked for.
    logging_->caps = {};
    EveryEffect(2);
    ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
    Frame();
    // The renderer is not created again after this; the next frame alone has to notice the changed
    // settings. The blur's own enabled flag stays on, so emptying the effects list must be enough
    // to drop the depth blur.
    scene_.settings.shadow.count = 0;
    scene_.settings.effects.clear();
    scene_.settings.postFilterCount = 0;
    scene_.settings.softFogSwitch = 0;
    Frame();
    EXPECT_FALSE(renderer_.AreShadowMapsReady());
    EXPECT_FALSE(renderer_.GetZMap().IsCreated());
    EXPECT_FALSE(renderer_.GetDepthBlur().GetTarget().IsCreated());
    EXPECT_FALSE(renderer_.GetPostFilter().IsCreated());
}

// In mode 5 the main pass stops after the opaque draws and the white sprite of the post filter;
// passes 2, 4, 5 and 6 are missing.
TEST_F(RendererTest, DisplayModeFiveShowsThePostFilterAloneWithoutTheTranslucentPasses)
{
    EveryEffect(2);
    scene_.settings.displayMode = 5;
    // Without an entry for effect 0 there is no edge pass, so no rasterizer lines appear between
    // pass 0 and the sprite.
    scene_.settings.effects = {{1, 1}};
    scene_.settings.postVector = {0.5f, 1.0f, 0.0f, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
    const Lines frame = Frame();
    // Cuts off the shadow, Z map and filter passes, which come before the first viewport line.
    // Should that line be missing, the result is empty and the comparison fails.
    const Lines main(std::find(frame.begin(), frame.end(), "Viewport 0 0 32x16"), frame.end());
    // There are two viewport changes, one inside the other: the main pass sets its own, the
    // composite sets and restores another, and the last restore ends the main pass.
    EXPECT_EQ(main, (Lines{"Viewport 0 0 32x16", "batch 0 meshA x2", "draw 0 ground", "draw 0 ball",
                           "Sprite ffffffff", "Viewport 0 0 32x16", "Viewport restore", "Viewport restore",
                           "ResetPipeline"}));
    // The mode 5 of the settings is not what the render parameter reports after the frame.
    EXPECT_EQ(renderer_.GetRenderParam().GetDisplayMode(), 0);

    scene_.settings.displayMode = 0;
    const Lines colour = Frame();
    // Outside mode 5 the sprite takes its colour from the first three numbers of postVector: 0.5
    // times 255 is 127.5, cut to 7f, 1 gives ff and 0 gives 00, hence ff7fff00.
    EXPECT_NE(std::find(colour.begin(), colour.end(), "Sprite ff7fff00"), colour.end());
}

// Each case breaks one build step or one draw pass and names the message expected, where an empty
// one means that the frame fails silently. The build failures come from the scene's steps, the
// pass failures from the ground.
TEST_F(RendererTest, FailuresStopTheFrameWithTheirMessages)
{
    const struct {
        const char* what;
        std::string failStep;
        int failPass;
        bool edge;
        std::string message;
    } cases[] = {
        {"texture level", "texture level 0", -1, false, ""},
        {"views", "views 1 2", -1, false, "インスタンスビューリストの生成に失敗しました"_sj},
        {"cameras", "cameras", -1, false, "インスタンスビューリストのカメラビルドに失敗しました"_sj},
        {"early build", "early build", -1, false, "インスタンスビューリストの早期ビルドに失敗しました"_sj},
        {"build", "build", -1, false, "インスタンスビューリストのビルドに失敗しました"_sj},
        {"Z map", "", 3, false, "インスタンスビューのＺマップ描画に失敗しました"_sj},
        {"edge", "", 1, true, "エッジ描画に失敗しました"_sj},
        {"opaque", "", 0, false, ""},
    };
    for (const auto& c : cases) {
        EveryEffect(2);
        // The edge pass is switched on just for the case that breaks it. The entry for effect 2
        // stays in every case.
        scene_.settings.effects = {{0, c.edge ? 1 : 0}, {2, 1}};
        scene_.failStep = c.failStep;
        opaque_.failPass = c.failPass;
        ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
        // Messages gather over all the cases, so the count before the frame marks where this
        // case's own begin.
        const size_t seen = notices_.Texts().size();
        // Starts as true, so a false afterwards must have come from the frame.
        bool drawn = true;
        Frame(&drawn);
        EXPECT_FALSE(drawn) << c.what;
        const Lines texts = notices_.Texts();
        // Exactly one message or none: a failure reported again further up would show here as a
        // second entry.
        EXPECT_EQ(Lines(texts.begin() + static_cast<std::ptrdiff_t>(seen), texts.end()),
                  c.message.empty() ? Lines{} : Lines{c.message})
            << c.what;
        // The next frame draws again: nothing was left half begun.
        scene_.failStep.clear();
        // With both failures cleared, the frame below must succeed on the same renderer without
        // another Create.
        opaque_.failPass = -1;
        Frame();
    }
}

TEST_F(RendererTest, AViewportLeftOrAboveTheScreenFailsTheMainPassWithoutAMessage)
{
    // At level 1 no pass runs before the main one, so a viewport that is turned down leaves the
    // frame's list of calls empty.
    EveryEffect(1);
    scene_.settings.viewport = {-1, 0, 32, 16};
    ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
    bool drawn = true;
    EXPECT_TRUE(Frame(&drawn).empty());
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(notices_.Texts().empty());

    scene_.settings.viewport = {0, 0, 32, 16};
    // Now the rectangle is good but the engine refuses to switch to it; unlike the bad rectangle,
    // this is reported.
    logging_->refuseViewportApply = true;
    Frame(&drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(notices_.Texts(), Lines{"ビューポートの切り替えに失敗しました"_sj});
}

TEST_F(RendererTest, NothingIsDoneWithoutAReadyDevice)
{
    EveryEffect(2);
    ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
    logging_->deviceReady = false;
    // A device that is not ready counts as success, since Frame checks the result here: the frame
    // is skipped, not failed.
    EXPECT_EQ(Frame(), Lines{});
    // Searched from the start of the log, so the scene's build steps must not have been reached at
    // all.
    EXPECT_EQ(Calls(0, {"views", "texture"}), Lines{});
    // A renderer that was never created behaves the same way and reports success for doing
    // nothing.
    CRenderer empty;
    EXPECT_TRUE(empty.BuildInstanceViews(0, 0));
    EXPECT_TRUE(empty.DrawView());
}

TEST_F(RendererTest, TheBuildRunsTheScenesStepsInOrderAndGathersTheCasters)
{
    EveryEffect(2);
    scene_.settings.textureLevel = 2;
    scene_.settings.showCollisionLines = true;
    ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
    const size_t from = log_->size();
    ASSERT_TRUE(renderer_.BuildInstanceViews(1, 7));
    // The texture level goes first and both arguments of BuildInstanceViews are handed on to the
    // views step.
    EXPECT_EQ(Calls(from, {"texture", "views", "cameras", "early", "build"}),
              (Lines{"texture level 2", "views 1 7", "cameras", "early build", "build"}));
    // The sphere is the ground's, with radius 1; the ball has its flag off and adds none.
    ASSERT_EQ(renderer_.GetShadowMaps().Casters().size(), 1u);
    EXPECT_EQ(renderer_.GetShadowMaps().Casters()[0].radius, 1.0f);

    // The views are built, and the frame seen, from where the camera build left the camera.
    scene_.cameraMovesTo = math3d::SVector3{4.0f, 5.0f, 6.0f};
    ASSERT_TRUE(renderer_.BuildInstanceViews(0, 0));
    // The camera step moves the camera after the build has begun, so both the views and the
    // renderer's own camera must be taken from the position it left, 4, 5, 6.
    EXPECT_EQ(scene_.builtFrom, *scene_.cameraMovesTo);
    EXPECT_EQ(renderer_.GetCamera().position, *scene_.cameraMovesTo);

    scene_.settings.skipParticleCamera = true;
    // A position that would show at once if the camera step still ran. Since it is skipped, the
    // settings keep 4, 5, 6 from the build before.
    scene_.cameraMovesTo = math3d::SVector3{-1.0f, 0.0f, 0.0f};
    const size_t again = log_->size();
    ASSERT_TRUE(renderer_.BuildInstanceViews(0, 0));
    EXPECT_EQ(Calls(again, {"cameras"}), Lines{});
    EXPECT_EQ(renderer_.GetCamera().position, (math3d::SVector3{4.0f, 5.0f, 6.0f}));

    renderer_.SetThreadedLoading(false);
    // The setting is passed straight on to the scene, so its line is the newest in the log.
    EXPECT_EQ(log_->back(), "immediate");
}

// The counts are added to what the histogram holds, one entry for each byte value. The picture is
// 32 by 16 with three colour bytes a pixel, all zero, so entry 0 goes from 5 to 5 + 1536 = 1541.
// Alpha is not counted.
TEST_F(RendererTest, DrawToSurfaceCountsEveryPixelsThreeColourBytes)
{
    EveryEffect(1);
    // With nothing to draw, the cleared picture is all there is to count.
    scene_.singles.clear();
    scene_.meshes.clear();
    ASSERT_TRUE(renderer_.Create(&scene_, Engine()));
    std::vector<int> histogram(256, 0);
    histogram[0] = 5;
    ASSERT_TRUE(renderer_.DrawToSurface(histogram.data(), 0));
    // The recording device reads a target back as its last clear: transparent black.
    EXPECT_EQ(histogram[0], 5 + 32 * 16 * 3);
    // The sum starts after entry 0, so a single byte counted elsewhere would fail it.
    EXPECT_EQ(std::accumulate(histogram.begin() + 1, histogram.end(), 0), 0);
    // Unlike DrawView, this fails on a renderer that was never created, as there is no picture to
    // count.
    EXPECT_FALSE(CRenderer().DrawToSurface(histogram.data(), 0));
}

}  // namespace
