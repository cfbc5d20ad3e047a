// Picking a point of a model from a pixel (function 217) through the engine's
// own parts: the model is written by modelpack and read by the engine's model
// loader from the 3-D archive, its height-collision meshes named by its
// definition (text and compiled form, as the archive carries them), and the
// ray comes from the scene's camera and viewport.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/ex_analyser.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "lumboengine_fixture.h"
#include "modelpack/model_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"

using namespace sjis::literals;

namespace lumbolibtest {
namespace {

constexpr int kPickWidth = 640;
constexpr int kPickHeight = 480;
constexpr float kInchesPerMetre = 1.0f / 0.0254f;

// A level square of the model at height y over x and z from `low` to `high`
// (metres), its two triangles facing up once the engine has wound them the
// other way round from the file.
modelpack::SObject DeckSquare(const std::string& name, float y, float low, float high)
{
    modelpack::SObject object;
    object.name = name;
    object.material = 0;
    for (const auto& corner : {std::array<float, 2>{low, low}, std::array<float, 2>{low, high},
                               std::array<float, 2>{high, high}, std::array<float, 2>{high, low}}) {
        object.vertices.push_back(
            {{corner[0] * kInchesPerMetre, y * kInchesPerMetre, corner[1] * kInchesPerMetre}, {}});
    }
    object.uv1 = {{0.0f, 0.0f}};
    object.colours = {0xFFFFFFFFu};
    for (const std::array<uint32_t, 3> face :
         {std::array<uint32_t, 3>{0, 2, 1}, std::array<uint32_t, 3>{0, 3, 2}}) {
        modelpack::SFace f;
        f.vertex = face;
        f.normal = {0, 1, 0, 0, 1, 0, 0, 1, 0};
        object.faces.push_back(f);
    }
    return object;
}

// A floor 8 m square at y = 0 round the origin, a plate 2 m square a metre
// above its middle, and a canopy at 2.5 m over the plate's near half, whose
// mesh is left out of the height grid.
modelpack::SModel Deck()
{
    modelpack::SModel model;
    modelpack::SMaterial material;
    material.name = "deck";
    model.materials.push_back(material);
    model.objects.push_back(DeckSquare("floor", 0.0f, -4.0f, 4.0f));
    model.objects.push_back(DeckSquare("plate", 1.0f, -1.0f, 1.0f));
    model.objects.push_back(DeckSquare("canopy", 2.5f, -2.0f, -0.5f));
    return model;
}

// The definition naming the floor and the plate for the height grid.
std::string DeckDefinition()
{
    return "メッシュ追加データ\n* floor\n** 高さ当たり判定 = 1\n* plate\n** 高さ当たり判定 = 1\n"_sj;
}

constexpr math3d::SVector3 kPlateMiddle{0.0f, 1.0f, 0.0f};

struct SPickCamera {
    math3d::SVector3 position;
    float yaw;
    float pitch;
};

// Three metres back and six up, looking down at 45 degrees: the middle pixel's
// ray meets the canopy, the plate's middle and then the floor.
constexpr SPickCamera kFront{{0.0f, 6.0f, -5.0f}, 0.0f, -45.0f};

class ModelPick : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        LumboEngineLibraryTest::SetUp();
        // The engine's own parts and model loader, over the test's archive.
        app_->SetSceneParts(nullptr);
        WriteDeckArchive();
        ASSERT_EQ(app_->CreatePlugin(), 0);
        ASSERT_TRUE(RunBool(229, Int(0), Bool(false))) << "loads at once";
        ASSERT_TRUE(RunBool(183, Int(0), Int(0), Int(0), Int(kPickWidth), Int(kPickHeight)));
        ASSERT_TRUE(RunBool(184, Int(0), Float(static_cast<float>(kPickWidth)),
                            Float(static_cast<float>(kPickHeight)), Float(0.5f), Float(50.0f), Float(60.0f)));
        deck_ = Place("stage\\deck");
        bare_ = Place("stage\\bare");
        ASSERT_GE(deck_, 0);
        ASSERT_GE(bare_, 0);
        LookFrom(kFront);
    }

    // The deck with its definition, and the same model without one.
    void WriteDeckArchive()
    {
        qpapack::CArchiveWriter writer(3);
        const std::vector<uint8_t> model = modelpack::WritePol(Deck());
        for (const std::string name : {"stage\\deck\\deck.pol", "stage\\bare\\bare.pol"}) {
            writer.Add(qpapack::MakeZlbEntryName(name), qpapack::MakeZlbEntry(model.data(), model.size()));
        }
        const std::string text = DeckDefinition();
        exfile::CDefineDataFactory set;
        exfile::CEXAnalyser analyser;
        ASSERT_TRUE(
            analyser.LoadTextBytes(set, reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr))
            << analyser.GetLog();
        std::vector<uint8_t> compiled;
        ASSERT_TRUE(exfile::WriteBinary(set, compiled));
        writer.Add(qpapack::MakeZlbEntryName("stage\\deck\\deck.txtex"),
                   qpapack::MakeZlbEntry(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        writer.Add(qpapack::MakeZlbEntryName("stage\\deck\\deck.txtex.ex"),
                   qpapack::MakeZlbEntry(compiled.data(), compiled.size()));
        ASSERT_TRUE(writer.Write(folder_.Engine() + "\\code3D.qpa"));
    }

    // A new still-model instance with the model loaded; its number.
    int32_t Place(const std::string& model)
    {
        const int32_t number = RunInt(7, Int(0));
        EXPECT_TRUE(RunBool(16, Int(0), Int(number), Int(lumboengine::kKindStaticModel)));
        EXPECT_TRUE(RunBool(10, Int(0), Int(number), String(model))) << model;
        app_->GetJobThread().WaitIdle();
        EXPECT_FALSE(RunBool(225, Int(0))) << "still loading " << model;
        return number;
    }

    void LookFrom(const SPickCamera& camera)
    {
        ASSERT_TRUE(RunBool(135, Int(0), Float(camera.position.x), Float(camera.position.y),
                            Float(camera.position.z)));
        ASSERT_TRUE(RunBool(136, Int(0), Float(camera.yaw)));
        ASSERT_TRUE(RunBool(137, Int(0), Float(camera.pitch)));
    }

    // Function 217 on the instance at the pixel; the point in `hit` on true.
    bool Pick(int32_t instance, int x, int y, math3d::SVector3& hit)
    {
        const bool picked = RunBool(217, Int(0), Int(instance), Int(x), Int(y), RefF(0), RefF(1), RefF(2));
        hit = {SlotFloat(0), SlotFloat(1), SlotFloat(2)};
        if (!picked) {
            EXPECT_EQ(hit, (math3d::SVector3{-7.0f, -7.0f, -7.0f})) << "nothing written";
        }
        return picked;
    }

    // The pixel a world point shows at (function 224).
    std::array<int, 2> PixelOf(const math3d::SVector3& point)
    {
        const bool seen =
            RunBool(224, Int(0), Float(point.x), Float(point.y), Float(point.z), RefI(3), RefI(4));
        EXPECT_TRUE(seen) << point.x << ", " << point.y << ", " << point.z << " is out of sight";
        return {Slot(3), Slot(4)};
    }

    // Picked at the pixel a point shows at, the pick lands on that point:
    // on its plane exactly, within the ground a pixel covers across it.
    void ExpectPickAt(int32_t instance, const math3d::SVector3& point, const std::string& what)
    {
        SCOPED_TRACE(what);
        const std::array<int, 2> pixel = PixelOf(point);
        math3d::SVector3 hit;
        ASSERT_TRUE(Pick(instance, pixel[0], pixel[1], hit)) << "pixel " << pixel[0] << ", " << pixel[1];
        EXPECT_NEAR(hit.y, point.y, 1e-3f);
        EXPECT_NEAR(hit.x, point.x, 0.05f);
        EXPECT_NEAR(hit.z, point.z, 0.05f);
    }

    int32_t deck_ = -1;
    int32_t bare_ = -1;
};

TEST_F(ModelPick, APixelHitsTheNearestFlaggedTriangleUnderIt)
{
    // The middle pixel's ray is the camera's axis: past the canopy, which is no
    // part of the grid, the plate lies nearer than the floor under it.
    math3d::SVector3 hit;
    ASSERT_TRUE(Pick(deck_, kPickWidth / 2, kPickHeight / 2, hit));
    EXPECT_NEAR(hit.x, kPlateMiddle.x, 1e-3f);
    EXPECT_NEAR(hit.y, kPlateMiddle.y, 1e-3f);
    EXPECT_NEAR(hit.z, kPlateMiddle.z, 1e-3f);

    const struct {
        const char* what;
        math3d::SVector3 point;
    } cases[] = {
        {"the floor beside the plate", {2.5f, 0.0f, 2.5f}},
        {"the floor left of it", {-2.5f, 0.0f, 0.5f}},
        {"the floor under the canopy", {0.5f, 0.0f, -1.6f}},
        {"the plate's near corner", {-0.8f, 1.0f, -0.8f}},
        {"the plate's far corner", {0.8f, 1.0f, 0.8f}},
    };
    for (const auto& c : cases) {
        ExpectPickAt(deck_, c.point, c.what);
    }

    // Seen from below, the floor lies nearer than the plate above it: depth
    // decides, not height.
    LookFrom({{0.0f, -3.0f, -5.0f}, 0.0f, 30.0f});
    const std::array<int, 2> pixel = PixelOf(kPlateMiddle);
    ASSERT_TRUE(Pick(deck_, pixel[0], pixel[1], hit));
    EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.z, -1.25f, 0.05f) << "where the ray to the plate's middle crosses the floor";
}

TEST_F(ModelPick, EmptySpaceOutsideTheViewportAndAModelWithoutTheFlagHitNothing)
{
    math3d::SVector3 hit;
    const struct {
        const char* what;
        int x;
        int y;
    } misses[] = {
        {"sky over the deck", 5, 5},
        {"left of the viewport", -1, kPickHeight / 2},
        {"right of it", kPickWidth, kPickHeight / 2},
        {"above it", kPickWidth / 2, -1},
        {"below it", kPickWidth / 2, kPickHeight},
    };
    for (const auto& miss : misses) {
        EXPECT_FALSE(Pick(deck_, miss.x, miss.y, hit)) << miss.what;
    }
    // The same model read without its definition has no height grid.
    EXPECT_FALSE(Pick(bare_, kPickWidth / 2, kPickHeight / 2, hit));
    const std::array<int, 2> floor = PixelOf({2.5f, 0.0f, 2.5f});
    EXPECT_FALSE(Pick(bare_, floor[0], floor[1], hit));
    // No instance there.
    EXPECT_FALSE(Pick(bare_ + 1, kPickWidth / 2, kPickHeight / 2, hit));
}

TEST_F(ModelPick, ACameraMovedAndTurnedHitsTheSameModelPoints)
{
    // Each camera with a point of the floor in its sight, clear of the plate.
    const struct {
        SPickCamera camera;
        math3d::SVector3 floor;
    } views[] = {
        {{{-5.0f, 6.0f, 0.0f}, -90.0f, -45.0f}, {3.0f, 0.0f, -1.5f}},
        {{{4.0f, 3.0f, 4.0f}, 135.0f, -20.0f}, {1.0f, 0.0f, -3.0f}},
        {{{0.0f, 9.0f, 6.0f}, 180.0f, -60.0f}, {3.0f, 0.0f, -2.5f}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << "camera yaw " << view.camera.yaw);
        LookFrom(view.camera);
        ExpectPickAt(deck_, kPlateMiddle, "the plate's middle");
        ExpectPickAt(deck_, {-0.8f, 1.0f, 0.6f}, "a corner of the plate");
        ExpectPickAt(deck_, view.floor, "the floor");
    }
    // Turned a quarter round to face the plate, the camera's axis meets its middle.
    LookFrom(views[0].camera);
    math3d::SVector3 hit;
    ASSERT_TRUE(Pick(deck_, kPickWidth / 2, kPickHeight / 2, hit));
    EXPECT_NEAR(hit.x, kPlateMiddle.x, 1e-3f);
    EXPECT_NEAR(hit.y, kPlateMiddle.y, 1e-3f);
    EXPECT_NEAR(hit.z, kPlateMiddle.z, 1e-3f);
}

// The grid is the model's; the instance places it. Moved, turned and scaled,
// the pick finds the model where the instance puts it, in world coordinates.
TEST_F(ModelPick, AMovedTurnedAndScaledInstanceIsHitWhereItStands)
{
    ASSERT_TRUE(RunBool(17, Int(0), Int(deck_), Float(3.0f), Float(0.5f), Float(6.0f)));
    // The first angle turns about the vertical axis.
    ASSERT_TRUE(RunBool(19, Int(0), Int(deck_), Float(90.0f)));
    for (int axis = 28; axis <= 30; ++axis) {
        ASSERT_TRUE(RunBool(axis, Int(0), Int(deck_), Float(0.5f)));
    }
    LookFrom({{3.0f, 5.0f, 1.0f}, 0.0f, -40.0f});
    // The plate's middle stands on the turning axis: half a metre up from the
    // instance's place, at half the size.
    ExpectPickAt(deck_, {3.0f, 1.0f, 6.0f}, "the plate's middle");
    // Off the axis the turn shows: model points placed by the instance's matrix.
    const math3d::SMatrix44 world = Instance(deck_)->GetWorldMatrix();
    const struct {
        const char* what;
        math3d::SVector3 model;
    } points[] = {
        {"the plate towards the model's +x", {0.8f, 1.0f, 0.1f}},
        {"the floor towards the model's +x", {3.0f, 0.0f, 0.5f}},
        {"the floor towards the model's -z", {0.5f, 0.0f, -3.0f}},
    };
    for (const auto& p : points) {
        ExpectPickAt(deck_, p.model.Transform(world), p.what);
    }
    // Where the model itself lies untouched, at the origin, nothing of it is hit now.
    LookFrom(kFront);
    math3d::SVector3 hit;
    EXPECT_FALSE(Pick(deck_, kPickWidth / 2, kPickHeight / 2, hit));

    // Flattened to nothing, the instance is hit nowhere and nothing breaks.
    LookFrom({{3.0f, 5.0f, 1.0f}, 0.0f, -40.0f});
    ASSERT_TRUE(RunBool(29, Int(0), Int(deck_), Float(0.0f)));
    const std::array<int, 2> pixel = PixelOf({3.0f, 0.5f, 6.0f});
    EXPECT_FALSE(Pick(deck_, pixel[0], pixel[1], hit));
}

}  // namespace
}  // namespace lumbolibtest
