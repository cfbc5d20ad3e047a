// A 3-D layer's scene drawn by the real renderer on a real OpenGL target: a
// model written by the model writer, packed into the engine's 3-D archive and
// placed as an instance of a scene of the engine object, is seen by the
// scene's camera under a directional light. The frame is read back and the
// model must cover the box its bounds project to and nothing outside it;
// after the device is lost and restored the layer draws the same again. A
// skinned figure playing its motion covers the box its motion poses it to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app_test_host.h"
#include "base/debug_output.h"
#include "data/qpa_factory.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/models/poly_data.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/scene_collision_world.h"
#include "engine3d/scene/scene_renderer.h"
#include "gpu_scene_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "modelpack/model_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "support/gpu_engine_fixture.h"

namespace renderscenetest {
namespace {

using namespace gpuscenetest;

// The card laid flat in the y = 0 plane.
modelpack::SModel FlatCard(float half, const std::string& name)
{
    modelpack::SModel model = Card(half);
    model.objects[0].name = name;
    for (modelpack::SVertex& vertex : model.objects[0].vertices) {
        std::swap(vertex.position[1], vertex.position[2]);
    }
    for (modelpack::SFace& face : model.objects[0].faces) {
        face.normal = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    }
    return model;
}

// The skinned figure: a card 2 * kFigureHalfWidth inches wide and 2 *
// kFigureHalfHeight tall, every vertex on its one root bone.
constexpr float kFigureHalfWidth = 16.0f;
constexpr float kFigureHalfHeight = 6.0f;
// Its motion starts at rest, then turns the root a quarter about z and moves
// it this far along x (inches), holding that pose to its last frame.
constexpr float kFigureShift = 20.0f;
constexpr int kFigureFrames = 30;
constexpr float kInch = 0.0254f;

modelpack::SModel Figure()
{
    modelpack::SModel model = Card(1.0f);
    model.objects[0].name = "figure";
    for (modelpack::SVertex& vertex : model.objects[0].vertices) {
        vertex.position[0] = vertex.position[0] * kFigureHalfWidth;
        vertex.position[1] = vertex.position[1] * kFigureHalfHeight;
        vertex.weights = {{1, 1.0f}};
    }
    model.bones = {{"root(Root)", 1, -1, {0, 0, 0}, {0, 0, 0, 1}}};
    return model;
}

// The tile skinned: every vertex on one root bone, which rests where the model does.
modelpack::SModel SkinnedTile()
{
    modelpack::SModel model = FlatCard(12.0f, "skintile");
    for (modelpack::SVertex& vertex : model.objects[0].vertices) {
        vertex.weights = {{1, 1.0f}};
    }
    model.bones = {{"root(Root)", 1, -1, {0, 0, 0}, {0, 0, 0, 1}}};
    return model;
}

modelpack::SMotion FigureMotion()
{
    modelpack::SMotion motion;
    motion.tracks = {{"root(Root)", 1, -1, {}}};
    const float half = 45.0f * math3d::kDegreesToRadians;
    for (int f = 0; f < kFigureFrames; ++f) {
        modelpack::SMotionKey key;
        if (f > 0) {
            key.position = {kFigureShift, 0, 0};
            key.rotation = {0, 0, std::sin(half), std::cos(half)};
        }
        motion.tracks[0].keys.push_back(key);
    }
    return motion;
}

// A point through a row-vector matrix, divided by w.
math3d::SVector3 Project(const math3d::SVector3& p, const math3d::SMatrix44& m)
{
    float out[4];
    for (int c = 0; c < 4; ++c) {
        out[c] = p.x * m(0, c) + p.y * m(1, c) + p.z * m(2, c) + m(3, c);
    }
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

struct SBox {
    float left, top, right, bottom;
};

class GpuRenderScene : public CGpuSceneTest {
protected:
    void WriteArchive() override
    {
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> bytes = modelpack::WritePol(Card(20.0f));
        writer.Add(qpapack::MakeZlbEntryName("chara\\card\\card.pol"),
                   qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
        // Flat cards: a collision floor, a ground and a tile.
        const std::pair<const char*, modelpack::SModel> flat[] = {
            {"stage\\floor\\floor.pol", FlatCard(40.0f, "collision")},
            {"stage\\ground\\ground.pol", FlatCard(60.0f, "ground")},
            {"chara\\tile\\tile.pol", FlatCard(12.0f, "tile")},
            {"chara\\skintile\\skintile.pol", SkinnedTile()}};
        for (const auto& [name, model] : flat) {
            const std::vector<uint8_t> flatBytes = modelpack::WritePol(model);
            writer.Add(qpapack::MakeZlbEntryName(name),
                       qpapack::MakeZlbEntry(flatBytes.data(), flatBytes.size()));
        }
        // A billboard's one frame: a white picture.
        common::CInterfacePtr<surfacefactory::CSurface> white(new surfacefactory::CSurface);
        ASSERT_TRUE(white->Create(4, 4, surfacefactory::SurfaceKind::ColourOnly));
        for (int y = 0; y < 4; ++y) {
            std::memset(white->GetPixelAddress(0, y), 0xFF, 4 * 4);
        }
        common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
        common::CInterfacePtr<IMemory> picture(encoder->Encode(white.Get()));
        ASSERT_TRUE(picture);
        writer.Add("fx\\sign\\sign.png.qnt",
                   std::vector<uint8_t>(picture->GetData(), picture->GetData() + picture->GetSize()));
        const std::pair<std::string, std::vector<uint8_t>> figure[] = {
            {lumboengine::GetPolFileName("chara\\figure"), modelpack::WritePol(Figure())},
            {lumboengine::GetMotionFileName("chara\\figure", "turn"), modelpack::WriteMot(FigureMotion())}};
        for (const auto& [name, figureBytes] : figure) {
            writer.Add(qpapack::MakeZlbEntryName(name),
                       qpapack::MakeZlbEntry(figureBytes.data(), figureBytes.size()));
        }
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    }

    // The pixel box of the model's bounds through its world matrix and the scene's camera and viewport.
    static SBox ProjectedBox(lumboengine::CScene& scene, lumboengine::CInstance& instance)
    {
        const auto* poly = dynamic_cast<const lumboengine::CPolyData*>(instance.GetPolyData().Get());
        EXPECT_NE(poly, nullptr);
        math3d::SVector3 low;
        math3d::SVector3 high;
        EXPECT_TRUE(poly != nullptr && poly->GetBoundingBox(low, high));
        std::vector<math3d::SVector3> corners;
        for (int corner = 0; corner < 8; ++corner) {
            const math3d::SVector3 p{(corner & 1) != 0 ? high.x : low.x, (corner & 2) != 0 ? high.y : low.y,
                                     (corner & 4) != 0 ? high.z : low.z};
            corners.push_back(Project(p, instance.GetWorldMatrix()));
        }
        return ScreenBox(scene, corners);
    }

    // The pixel box of world points through the scene's camera and viewport.
    static SBox ScreenBox(lumboengine::CScene& scene, const std::vector<math3d::SVector3>& points)
    {
        const math3d::SMatrix44 toClip =
            math3d::SMatrix44::Multiply(scene.camera.GetViewMatrix(), scene.projection.matrix);
        SBox box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const math3d::SVector3& p : points) {
            const math3d::SVector3 clip = Project(p, toClip);
            const float x = scene.viewport.pos.x + (clip.x * 0.5f + 0.5f) * scene.viewport.size.cx;
            const float y = scene.viewport.pos.y + (-clip.y * 0.5f + 0.5f) * scene.viewport.size.cy;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
        return box;
    }

    // Pixels whose centre lies more than a pixel inside a box differ from the
    // background; those more than a pixel outside every box are background.
    static void ExpectCoverage(const std::vector<uint8_t>& pixels, const std::vector<SBox>& boxes)
    {
        int inside = 0;
        int uncovered = 0;
        int outside = 0;
        int stray = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float cx = x + 0.5f;
                const float cy = y + 0.5f;
                const uint8_t* p = pixels.data() + (y * kWidth + x) * 4;
                bool background = true;
                for (int c = 0; c < 3; ++c) {
                    background = background && std::abs(p[c] - kBackgroundRgb[c]) <= 2;
                }
                bool in = false;
                bool near = false;
                for (const SBox& box : boxes) {
                    in = in ||
                         (cx > box.left + 1 && cx < box.right - 1 && cy > box.top + 1 && cy < box.bottom - 1);
                    near = near || !(cx < box.left - 1 || cx > box.right + 1 || cy < box.top - 1 ||
                                     cy > box.bottom + 1);
                }
                if (in) {
                    ++inside;
                    uncovered += background ? 1 : 0;
                } else if (!near) {
                    ++outside;
                    stray += background ? 0 : 1;
                }
            }
        }
        EXPECT_GE(inside, 100 * static_cast<int>(boxes.size()));
        EXPECT_GT(outside, 200);
        EXPECT_EQ(uncovered, 0) << "of " << inside << " pixels inside the boxes";
        EXPECT_EQ(stray, 0) << "of " << outside << " pixels outside the boxes";
    }

    void ExpectShadowBelowTheTile(const char* tileName, int32_t tileKind);
};

// Two cards of one model: their meshes are drawn as one instanced batch.
TEST_F(GpuRenderScene, StillModelsCoverTheirProjectedBoxesAndDrawAgainAfterADeviceLoss)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    ASSERT_TRUE(scene.HasRenderer());
    // Models load and views build on the job thread; each frame waits for it.
    // Off to one side and turned a little, so the boxes are not placed evenly.
    scene.camera.position = {0.1f, -0.1f, -3.0f};
    scene.camera.yaw = 4.0f;
    // A directional light shining along the camera's view.
    scene.settings.shadow.lightDirection = {0.0f, 0.0f, 1.0f};

    std::vector<std::shared_ptr<lumboengine::CInstance>> cards;
    for (const float x : {-0.7f, 0.75f}) {
        std::shared_ptr<lumboengine::CInstance> card =
            Place(scene, "chara\\card", lumboengine::kKindStaticModel, {x, 0.0f, 0.0f});
        ASSERT_TRUE(card->GetPolyData());
        cards.push_back(card);
    }

    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    EXPECT_FALSE(scene.IsLoading());
    const std::vector<SBox> boxes = {ProjectedBox(scene, *cards[0]), ProjectedBox(scene, *cards[1])};
    EXPECT_LT(boxes[0].right + 2, boxes[1].left);
    {
        SCOPED_TRACE("before the loss");
        ExpectCoverage(pixels, boxes);
    }

    engine_->Device()->ForceLoss();
    ASSERT_TRUE(engine_->IsDeviceLost());
    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    {
        SCOPED_TRACE("after the loss");
        ExpectCoverage(pixels, boxes);
    }

    // Ending the graph engine's plug-ins makes the renderer give up its views,
    // maps, targets and the engine itself: the layer then draws nothing, and
    // says nothing about it.
    engine_->EndPlugins();
    for (int frame = 0; frame < 2; ++frame) {
        pixels = Frame(plugin);
    }
    {
        SCOPED_TRACE("after the renderer let go of the engine");
        ExpectCoverage(pixels, {});
    }
    EXPECT_TRUE(scene.IsDrawable());
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// With the scene's shadow spheres on, a translucent red ball is drawn over the
// model's bounding sphere: beside the card, inside the ball, the background
// turns red; well outside it stays as cleared. Turned off, the ball goes.
TEST_F(GpuRenderScene, ShadowSpheresShowAModelsBoundingSphereWhileTheSceneAsksForThem)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.0f, 0.0f, -3.0f};
    scene.settings.shadow.lightDirection = {0.0f, 0.0f, 1.0f};
    // A still model keeps a bounding sphere while it casts shadows.
    std::shared_ptr<lumboengine::CInstance> card =
        Place(scene, "chara\\card", lumboengine::kKindStaticModel, {0.0f, 0.0f, 0.0f},
              [](lumboengine::CInstance& instance) { instance.boundsFlag = true; });
    ASSERT_TRUE(card->GetPolyData());

    // The card reaches 0.508 along x; its bounding sphere about 0.72.
    auto pixelAt = [&](const std::vector<uint8_t>& pixels, float worldX) {
        const SBox box = ScreenBox(scene, {{worldX, 0.0f, 0.0f}});
        const int x = static_cast<int>(box.left);
        const int y = static_cast<int>(box.top);
        const uint8_t* p = pixels.data() + (y * kWidth + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> background = kBackgroundRgb;

    scene.settings.options[2] = 1;
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    const std::array<int, 3> beside = pixelAt(pixels, 0.62f);
    EXPECT_GT(beside[0], background[0] + 30) << "red over the background beside the card";
    EXPECT_LT(beside[2], background[2] - 30);
    EXPECT_EQ(pixelAt(pixels, 1.1f), background);

    scene.settings.options[2] = 0;
    for (int frame = 0; frame < 2; ++frame) {
        pixels = Frame(plugin);
    }
    EXPECT_EQ(pixelAt(pixels, 0.62f), background);
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// A turn set on the camera (as a camera emitter sets it) lasts until the next
// frame's camera build: with no emitter running, the frame is seen by the
// camera's yaw and pitch again, and the card straight ahead covers its box.
TEST_F(GpuRenderScene, ACameraTurnWithoutARunningEmitterEndsAtTheNextFrame)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.settings.shadow.lightDirection = {0.0f, 0.0f, 1.0f};
    std::shared_ptr<lumboengine::CInstance> card =
        Place(scene, "chara\\card", lumboengine::kKindStaticModel, {0.0f, 0.0f, 0.0f});

    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        // Looking the other way, from behind the card.
        scene.camera.SetPose({math3d::SQuaternion(0.0f, 1.0f, 0.0f, 0.0f), {0.0f, 0.0f, -3.0f}});
        ASSERT_TRUE(scene.camera.HasTurn());
        pixels = Frame(plugin);
        EXPECT_FALSE(scene.camera.HasTurn());
    }
    EXPECT_EQ(scene.camera.position, (math3d::SVector3{0.0f, 0.0f, -3.0f}));
    ExpectCoverage(pixels, {ProjectedBox(scene, *card)});
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// The collision meshes of a model loaded into an engine object's scene make
// the scene's collision map, which the renderer shows as debug lines; they
// leave it when the instance drops its model.
TEST_F(GpuRenderScene, ACollisionMeshJoinsTheScenesCollisionMapAndLeavesItWithTheModel)
{
    ASSERT_EQ(app_->CreatePlugin(), 0);
    lumboengine::CScene& scene = app_->GetPlugin(0)->GetScene();
    auto* world = dynamic_cast<lumboengine::CSceneCollisionWorld*>(scene.GetCollisionWorld());
    ASSERT_NE(world, nullptr);
    std::shared_ptr<lumboengine::CInstance> floor =
        Place(scene, "stage\\floor", lumboengine::kKindStaticModel, {0.0f, -1.0f, 0.0f});
    ASSERT_TRUE(floor->GetPolyData());

    std::vector<lumboengine::SDebugLine> lines;
    world->GetDebugLines(lines);
    // Two triangles: their five distinct edges at least.
    EXPECT_GE(lines.size(), 5u);
    for (const lumboengine::SDebugLine& line : lines) {
        EXPECT_FLOAT_EQ(line.start.y, -1.0f);
        EXPECT_FLOAT_EQ(line.end.y, -1.0f);
    }

    floor->Clear();
    app_->GetJobThread().WaitIdle();
    lines.clear();
    world->GetDebugLines(lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// A tile above a ground, under a light shining straight down: the ground
// under the tile, where the tile does not hide it, is darker than the ground
// away from it.
// A tile of the given model and kind above a ground lit straight from above:
// the tile's footprint on the ground is darker than the ground beside it. The
// ground casts too, so the map is fitted around both and holds the ground's
// own depth: only the tile's draw into the map darkens the footprint.
void GpuRenderScene::ExpectShadowBelowTheTile(const char* tileName, int32_t tileKind)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.0f, 2.0f, -2.5f};
    scene.camera.pitch = -35.0f;
    scene.settings.shadow.enabled = 1;
    scene.settings.shadow.lightDirection = {0.0f, -1.0f, 0.0f};

    struct SPlacement {
        const char* name;
        float y;
        bool receives;
        bool casts;
        int32_t kind;
    };
    std::vector<std::shared_ptr<lumboengine::CInstance>> placed;
    for (const SPlacement& p : {SPlacement{"stage\\ground", -1.0f, true, true, lumboengine::kKindStaticModel},
                                SPlacement{tileName, 0.0f, false, true, tileKind}}) {
        placed.push_back(
            Place(scene, p.name, p.kind, {0.0f, p.y, 0.0f}, [&](lumboengine::CInstance& instance) {
                instance.drawFlag = p.receives;
                instance.boundsFlag = p.casts;
            }));
    }
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    ASSERT_TRUE(plugin.GetScene().IsDrawable());

    const SBox ground = ProjectedBox(scene, *placed[0]);
    const SBox tile = ProjectedBox(scene, *placed[1]);
    // The tile's footprint on the ground, as a ray straight down from each corner meets it.
    const float half = 12.0f * 0.0254f;
    const SBox shadow = ScreenBox(
        scene, {{-half, -1.0f, -half}, {half, -1.0f, -half}, {-half, -1.0f, half}, {half, -1.0f, half}});
    const auto inBox = [](const SBox& box, float x, float y, float margin) {
        return x > box.left + margin && x < box.right - margin && y > box.top + margin &&
               y < box.bottom - margin;
    };
    int darkest = 255;
    int brightestShadow = 0;
    int shadowed = 0;
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float cx = x + 0.5f;
            const float cy = y + 0.5f;
            if (!inBox(ground, cx, cy, 2.0f) || inBox(tile, cx, cy, -2.0f)) {
                continue;
            }
            const uint8_t* p = pixels.data() + (y * kWidth + x) * 4;
            const int value = (p[0] + p[1] + p[2]) / 3;
            if (inBox(shadow, cx, cy, 4.0f)) {
                ++shadowed;
                brightestShadow = std::max(brightestShadow, value);
            } else if (!inBox(shadow, cx, cy, -8.0f) && cy > shadow.top && cy < shadow.bottom &&
                       cx > shadow.left - 16.0f && cx < shadow.right + 16.0f) {
                // Beside the shadow and its blurred edge on the same rows, where the
                // ground's trapezoid is wider still.
                ++lit;
                darkest = std::min(darkest, value);
            }
        }
    }
    EXPECT_GT(shadowed, 10);
    EXPECT_GT(lit, 50);
    EXPECT_GT(std::min(ground.right - shadow.right, shadow.left - ground.left), 20.0f);
    EXPECT_LT(brightestShadow + 10, darkest) << shadowed << " shadowed, " << lit << " lit";
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// The engine makes its device objects again (the main window does so at every
// change of its size and of full screen): the layer drops its views, shadow
// maps and targets and builds them anew, and the very next frame, with the
// shadow, the depth blur and the post filter, comes back as it was. Kept, the targets' quads
// (written once, when made) came back empty, and the depth blur's composite
// drew nothing: the whole layer was gone for good.
TEST_F(GpuRenderScene, AFrameWithShadowDepthBlurAndPostFilterComesBackWhenTheEngineRemakesItsObjects)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.0f, 2.0f, -2.5f};
    scene.camera.pitch = -35.0f;
    scene.settings.shadow.enabled = 1;
    scene.settings.shadow.lightDirection = {0.4f, -1.0f, 0.3f};
    // The depth blur (key 2 with the point: focus, range, amount) and the post
    // filter over the Z map (its colour, then the sample spiral's values).
    scene.settings.keyed[2] = 1;
    scene.settings.point = {true, {3.0f, 2.0f, 42.0f}};
    scene.settings.keyedInts[7] = 1;
    scene.settings.floats = {0.0f, 0.0f, 0.0f, 1.2f, 3.0f, 0.05f, 0.2f, 0.6f, 1.2f};
    for (const auto& [name, y, kind] :
         {std::tuple{"stage\\ground", -1.0f, lumboengine::kKindStaticModel},
          std::tuple{"chara\\tile", 0.0f, lumboengine::kKindStaticModel},
          std::tuple{"chara\\skintile", 0.3f, lumboengine::kKindSkinnedModel}}) {
        Place(scene, name, kind, {y > 0.0f ? 0.6f : 0.0f, y, 0.0f}, [](lumboengine::CInstance& instance) {
            instance.drawFlag = true;
            instance.boundsFlag = true;
        });
    }
    std::vector<uint8_t> before;
    for (int frame = 0; frame < 4; ++frame) {
        before = Frame(plugin);
    }
    ASSERT_FALSE(scene.IsLoading());
    lumboengine::CRenderer& renderer =
        static_cast<lumboengine::CSceneRenderer*>(scene.GetRenderer())->GetRenderer();
    ASSERT_TRUE(renderer.AreShadowMapsReady());
    ASSERT_TRUE(renderer.GetDepthBlur().GetTarget().IsCreated());
    ASSERT_TRUE(renderer.GetPostFilter().IsCreated());
    const auto changed = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
            bool differs = false;
            for (size_t c = 0; c < 3; ++c) {
                differs = differs || std::abs(a[i + c] - b[i + c]) > 6;
            }
            count += differs ? 1 : 0;
        }
        return count;
    };
    const std::vector<uint8_t> background = [] {
        std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0xFF);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            std::copy(kBackgroundRgb.begin(), kBackgroundRgb.end(), pixels.begin() + static_cast<long>(i));
        }
        return pixels;
    }();
    ASSERT_GT(changed(before, background), kWidth * kHeight / 3) << "the ground covers much of the frame";

    ASSERT_TRUE(engine_->ReleaseDeviceObjects());
    ASSERT_TRUE(engine_->RestoreDeviceObjects());
    // The renderer let go of its views and targets when the engine told it.
    EXPECT_FALSE(renderer.GetDepthBlur().GetTarget().IsCreated());
    EXPECT_FALSE(renderer.AreShadowMapsReady());
    // The next frame builds every view at once, on this thread: it is whole.
    const std::vector<uint8_t> after = Frame(plugin);
    EXPECT_FALSE(scene.IsLoading());
    EXPECT_TRUE(renderer.AreShadowMapsReady());
    EXPECT_TRUE(renderer.GetPostFilter().IsCreated());
    EXPECT_LT(changed(before, after), kWidth * kHeight / 100) << "the frame came back as it was";
    EXPECT_TRUE(scene.IsDrawable());
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

TEST_F(GpuRenderScene, ATileShadowsTheGroundStraightBelowIt)
{
    ExpectShadowBelowTheTile("chara\\tile", lumboengine::kKindStaticModel);
}

// The skinned model draws its own meshes into the shadow map, through its bones.
TEST_F(GpuRenderScene, ASkinnedTileShadowsTheGroundStraightBelowIt)
{
    ExpectShadowBelowTheTile("chara\\skintile", lumboengine::kKindSkinnedModel);
}

// The scene's shadow settings reach the ground's shader: the ground below the
// tile is shadowed with the scene's own bias, and lit once the bias is wider
// than the whole map's depth or the map is split off beyond every pixel drawn.
class GpuShadowSettingsScene : public GpuRenderScene {
protected:
    // The mean brightness of the ground inside the tile's footprint, and beside it, where the tile
    // itself does not cover the ground.
    std::array<int, 2> GroundBrightness(lumboengine::CScene& scene, const std::vector<uint8_t>& pixels,
                                        lumboengine::CInstance& ground, lumboengine::CInstance& tile)
    {
        const SBox box = ProjectedBox(scene, ground);
        const SBox above = ProjectedBox(scene, tile);
        const float half = 12.0f * 0.0254f;
        const SBox shadow = ScreenBox(
            scene, {{-half, -1.0f, -half}, {half, -1.0f, -half}, {-half, -1.0f, half}, {half, -1.0f, half}});
        std::array<long, 2> sum{};
        std::array<long, 2> count{};
        for (int y = static_cast<int>(shadow.top) + 4; y < static_cast<int>(shadow.bottom) - 4; ++y) {
            for (int x = static_cast<int>(box.left) + 4; x < static_cast<int>(box.right) - 4; ++x) {
                const bool inside = x > shadow.left + 4 && x < shadow.right - 4;
                // Beside the shadow and its blurred edge, where the ground's trapezoid is wider still.
                const bool beside = (x < shadow.left - 8 && x > shadow.left - 16) ||
                                    (x > shadow.right + 8 && x < shadow.right + 16);
                const bool covered =
                    x > above.left - 2 && x < above.right + 2 && y > above.top - 2 && y < above.bottom + 2;
                if ((!inside && !beside) || covered) {
                    continue;
                }
                const uint8_t* p = pixels.data() + (y * kWidth + x) * 4;
                sum[inside ? 0 : 1] += (p[0] + p[1] + p[2]) / 3;
                ++count[inside ? 0 : 1];
            }
        }
        EXPECT_GT(count[0], 10);
        EXPECT_GT(count[1], 10);
        return {static_cast<int>(sum[0] / std::max(count[0], 1L)),
                static_cast<int>(sum[1] / std::max(count[1], 1L))};
    }
};

TEST_F(GpuShadowSettingsScene, TheScenesBiasAndSplitReachTheReceiver)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.0f, 2.0f, -2.5f};
    scene.camera.pitch = -35.0f;
    scene.settings.shadow.enabled = 1;
    scene.settings.shadow.lightDirection = {0.0f, -1.0f, 0.0f};
    const std::shared_ptr<lumboengine::CInstance> ground =
        Place(scene, "stage\\ground", lumboengine::kKindStaticModel, {0.0f, -1.0f, 0.0f},
              [](lumboengine::CInstance& instance) { instance.drawFlag = instance.boundsFlag = true; });
    const std::shared_ptr<lumboengine::CInstance> tile =
        Place(scene, "chara\\tile", lumboengine::kKindStaticModel, {0.0f, 0.0f, 0.0f},
              [](lumboengine::CInstance& instance) { instance.boundsFlag = true; });
    const auto brightness = [&] {
        std::vector<uint8_t> pixels;
        for (int frame = 0; frame < 3; ++frame) {
            pixels = Frame(plugin);
        }
        return GroundBrightness(scene, pixels, *ground, *tile);
    };

    const std::array<int, 2> shadowed = brightness();
    EXPECT_LT(shadowed[0] + 10, shadowed[1]) << "shadowed with the scene's bias";
    // The map's depths all lie within 0 to 1: a bias of 1 lets every pixel through.
    scene.settings.shadow.valueA = 1.0f;
    const std::array<int, 2> wide = brightness();
    EXPECT_NEAR(wide[0], wide[1], 6) << "no shadow with the wide bias";
    EXPECT_NEAR(wide[1], shadowed[1], 3) << "the lit ground as before";

    // Back to the scene's bias, but the map split off beyond every depth drawn.
    scene.settings.shadow.valueA = 0.007f;
    scene.settings.shadow.splits[0] = 1.0f;
    const std::array<int, 2> split = brightness();
    EXPECT_NEAR(split[0], split[1], 6) << "no shadow in front of the split";
    scene.settings.shadow.splits[0] = 0.0f;
    EXPECT_EQ(brightness(), shadowed);
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// A billboard instance faces the camera and covers the box its corners
// project to, drawn in the translucent pass with its white picture.
TEST_F(GpuRenderScene, ABillboardCoversTheBoxOfItsCornersFacingTheCamera)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.2f, 0.1f, -3.0f};
    std::shared_ptr<lumboengine::CInstance> sign = Place(
        scene, "fx\\sign", lumboengine::kKindBillboard, {0.3f, 0.0f, 0.0f}, [](lumboengine::CInstance& s) {
            s.cornerOffsets = {
                {-0.5f, 0.4f, 0.0f}, {0.5f, 0.4f, 0.0f}, {-0.5f, -0.4f, 0.0f}, {0.5f, -0.4f, 0.0f}};
        });
    ASSERT_EQ(sign->billboardFrameCount, 1u);

    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        pixels = Frame(plugin);
    }
    EXPECT_FALSE(scene.IsLoading());
    // The camera looks along +z unturned: its right and up axes are the world's x and y.
    const SBox box = ScreenBox(
        scene, {{-0.2f, 0.4f, 0.0f}, {0.8f, 0.4f, 0.0f}, {-0.2f, -0.4f, 0.0f}, {0.8f, -0.4f, 0.0f}});
    ExpectCoverage(pixels, {box});
    const uint8_t* centre = pixels.data() + ((static_cast<int>(box.top + box.bottom) / 2) * kWidth +
                                             static_cast<int>(box.left + box.right) / 2) *
                                                4;
    EXPECT_GE(std::min({centre[0], centre[1], centre[2]}), 0xF0) << "the picture is white";
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

// A skinned figure loads, plays its motion and is drawn posed: turned a
// quarter and moved aside, it covers the box its turned corners project to,
// not the box of its model at rest.
TEST_F(GpuRenderScene, ASkinnedFigureCoversTheBoxItsMotionPosesItTo)
{
    lumboengine::CPlugin* const layer = OpenLayer();
    ASSERT_NE(layer, nullptr);
    lumboengine::CPlugin& plugin = *layer;
    lumboengine::CScene& scene = plugin.GetScene();
    scene.camera.position = {0.1f, -0.1f, -3.0f};
    scene.camera.yaw = -4.0f;
    scene.settings.shadow.lightDirection = {0.0f, 0.0f, 1.0f};

    int32_t number = 0;
    std::shared_ptr<lumboengine::CInstance> figure =
        Place(scene, "chara\\figure", lumboengine::kKindSkinnedModel, {-0.2f, 0.1f, 0.0f}, {}, &number);
    ASSERT_TRUE(figure->GetPolyData());
    ASSERT_TRUE(scene.SetMotion(number, "turn"));
    app_->GetJobThread().WaitIdle();
    ASSERT_NE(figure->GetMotionSlot(), nullptr);
    EXPECT_TRUE(figure->GetMotionSlot()->HasMotion());
    EXPECT_EQ(figure->GetSkeleton().GetBoneCount(), 1);
    // Played once over its frames; the clock's steps take it past its first.
    figure->motionState.mode = 1;
    figure->motionState.end = static_cast<float>(kFigureFrames - 1);

    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        host_.clock.now += 10000;
        pixels = Frame(plugin);
    }
    EXPECT_FALSE(scene.IsLoading());
    EXPECT_GE(figure->motionState.frame, 1.0f) << "the motion played past its key at rest";

    // The card's corners turned a quarter about z (either way round gives the
    // same box) and moved along x, in the model's units, then placed.
    std::vector<math3d::SVector3> corners;
    for (const float x : {-kFigureHalfWidth, kFigureHalfWidth}) {
        for (const float y : {-kFigureHalfHeight, kFigureHalfHeight}) {
            const math3d::SVector3 posed{(-y + kFigureShift) * kInch, x * kInch, 0.0f};
            corners.push_back(Project(posed, figure->GetWorldMatrix()));
        }
    }
    const SBox posed = ScreenBox(scene, corners);
    const SBox rest = ProjectedBox(scene, *figure);
    // Taller than wide once turned, and clear of where the card lies at rest.
    EXPECT_GT(posed.bottom - posed.top, 2 * (posed.right - posed.left));
    EXPECT_GT(rest.right - rest.left, 2 * (rest.bottom - rest.top));
    ExpectCoverage(pixels, {posed});
    EXPECT_TRUE(notices_.Texts().empty()) << notices_.Texts().front();
}

}  // namespace
}  // namespace renderscenetest
