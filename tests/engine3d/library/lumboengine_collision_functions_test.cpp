// Functions 218-223: ground heights, sphere moves, collision picks and path
// searches over the triangles of plug-in 0's collision world.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine3d/collision/collision_fixtures.h"
#include "lumboengine_fixture.h"
#include "vm/array_page.h"

namespace lumbolibtest {
namespace {

using lumboengine::ICollisionInstance;
using lumboengine::SInputTriangle;
using math3d::SVector3;

// A model of fixed collision triangles at the origin.
class CFloor final : public ICollisionInstance {
public:
    explicit CFloor(std::vector<SInputTriangle> triangles) : triangles_(std::move(triangles)) {}
    // Hands out a copy and keeps the member, so the same triangles can be collected again later.
    // An empty list is still reported as collected.
    ECollect CollectCollisionTriangles(std::vector<SInputTriangle>& out) override
    {
        out = triangles_;
        return ECollect::kCollected;
    }
    SVector3 GetCollisionPosition() override { return {}; }

private:
    std::vector<SInputTriangle> triangles_;
};

// Neither 0 nor the -7 that RefF puts in a slot first, so a height read back as 2 can only have
// been written by the function under test.
constexpr float kFloorY = 2.0f;

// Puts the camera over the place where the floor goes but leaves the collision world without
// triangles. A test that needs ground calls AddFloor itself, which lets the first test query an
// empty world.
class LumboEngineLibraryCollision : public LumboEngineLibraryTest {
protected:
    void SetUp() override
    {
        // Has to come first: it starts the engine and sets app_, which Scene() reads. The plug-in
        // comes next, because Scene() goes straight through plug-in 0 without a null check.
        LumboEngineLibraryTest::SetUp();
        MakePlugin();
        // Looking straight down on the middle of the floor.
        Scene().camera.position = {5.0f, 30.0f, 5.0f};
        Scene().camera.pitch = -90.0f;
        Scene().SetProjection(1280, 720, 0.1f, 1000.0f, 90.0f);
    }

    lumboengine::CCollisionWorld& World()
    {
        // The cast holds because CLibrarySceneParts makes a CSceneCollisionWorld for its scenes.
        // The concrete type is needed to reach World(), where instances are added and the path
        // lists are read.
        auto* world = dynamic_cast<lumboengine::CSceneCollisionWorld*>(Scene().GetCollisionWorld());
        EXPECT_NE(world, nullptr);
        return world->World();
    }
    // A 10 x 10 floor from the origin at kFloorY.
    void AddFloor() { ASSERT_TRUE(World().SetInstance(floor_)); }

    // A new float array page holding the values, kept for the test's length,
    // and a further argument naming it.
    int NewFloats(const std::vector<float>& values)
    {
        const ryn3vm::ScriptArgument array = FloatArray(values);
        // This reference is not given back in the test, so Floats can still read the page after a
        // call that took it as an argument.
        table->AddRef(array.page);
        return array.page;
    }
    // Builds a new argument record around an existing page, with the same descriptor that Array
    // makes for floats. A test can therefore pass one page to a function and look at that same
    // page afterwards, which FloatArray alone does not allow because it makes a new page on each
    // call.
    ryn3vm::ScriptArgument At(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(typecode::kFloat)});
        // The argument gets a reference of its own, apart from the one NewFloats holds.
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    std::vector<float> Floats(int arrayPage)
    {
        std::vector<float> values;
        // A number without an array page reads as an empty list, just like an array with no
        // elements.
        ryn3vm::CArrayPage* page = table->GetArrayPage(arrayPage);
        for (int i = 0; page != nullptr && i < page->GetCount(); ++i) {
            values.push_back(*page->GetFloatPointer(i));
        }
        return values;
    }

    // Four cells of 2.5 a side give the 10 x 10 extent. The first function returns the same height
    // everywhere, so the ground is level, and the second answers true for each pair it is asked
    // about.
    CFloor floor_{collisiontest::Terrain(
        4, 2.5f, [](float, float) { return kFloorY; }, [](int32_t, int32_t) { return true; })};
};

TEST_F(LumboEngineLibraryCollision, QueriesWithoutTrianglesFailAndWriteNothing)
{
    // AddFloor has not been called, so plug-in 0 exists but its world is empty. The failures come
    // from the missing triangles and not from a missing plug-in.
    EXPECT_FALSE(RunBool(218, Int(0), Float(5.0f), Float(5.0f), RefF(0)));
    EXPECT_FALSE(RunBool(219, Int(0), Float(5.0f), Float(kFloorY), Float(5.0f), Float(6.0f), Float(kFloorY),
                         Float(6.0f), Float(0.5f), RefF(1), RefF(2), RefF(3)));
    EXPECT_FALSE(RunBool(220, Int(0), Int(640), Int(360), RefF(4), RefF(5), RefF(6)));
    EXPECT_FALSE(RunBool(221, Int(0), Float(1.0f), Float(kFloorY), Float(1.0f), Float(9.0f), Float(kFloorY),
                         Float(9.0f)));
    // Slots 0 to 6 are the references given to 218 (0), 219 (1 to 3) and 220 (4 to 6). RefF filled
    // each with -7, so that value still being there shows that a failed query leaves its outputs
    // alone. Function 221 has no outputs.
    for (int slot = 0; slot <= 6; ++slot) {
        EXPECT_EQ(SlotFloat(slot), -7.0f) << "slot " << slot;
    }
}

TEST_F(LumboEngineLibraryCollision, GroundHeightUnderAPointOfTheFloorOnly)
{
    AddFloor();
    EXPECT_TRUE(RunBool(218, Int(0), Float(3.0f), Float(7.0f), RefF(0)));
    EXPECT_FLOAT_EQ(SlotFloat(0), kFloorY);
    // The floor ends at x = 10, so x = 30 has no triangle below it.
    EXPECT_FALSE(RunBool(218, Int(0), Float(30.0f), Float(7.0f), RefF(1)));
    EXPECT_EQ(SlotFloat(1), -7.0f);
    EXPECT_FALSE(RunBool(218, Int(1), Float(3.0f), Float(7.0f), RefF(2))) << "no plug-in 1";
}

TEST_F(LumboEngineLibraryCollision, SphereMovesOnTheFloorAndStopsInsideItsEdge)
{
    AddFloor();
    // Start (5, 2, 5) and goal (6, 2, 7) both lie well over 0.5 from the edges, so the sphere
    // reaches the goal unchanged.
    ASSERT_TRUE(RunBool(219, Int(0), Float(5.0f), Float(kFloorY), Float(5.0f), Float(6.0f), Float(kFloorY),
                        Float(7.0f), Float(0.5f), RefF(0), RefF(1), RefF(2)));
    EXPECT_FLOAT_EQ(SlotFloat(0), 6.0f);
    EXPECT_FLOAT_EQ(SlotFloat(1), kFloorY);
    EXPECT_FLOAT_EQ(SlotFloat(2), 7.0f);

    // The goal x = 50 lies past the edge at 10, so the move is cut short at 10 - 0.5 = 9.5 and
    // still counts as a success. RefF sets the slots back to -7 first, so nothing from the first
    // move can pass for a result.
    ASSERT_TRUE(RunBool(219, Int(0), Float(5.0f), Float(kFloorY), Float(5.0f), Float(50.0f), Float(kFloorY),
                        Float(5.0f), Float(0.5f), RefF(0), RefF(1), RefF(2)));
    EXPECT_NEAR(SlotFloat(0), 9.5f, 1e-4f) << "one radius inside the open edge at x = 10";
    EXPECT_FLOAT_EQ(SlotFloat(2), 5.0f);
}

TEST_F(LumboEngineLibraryCollision, PickThroughThePixelHitsTheFloor)
{
    AddFloor();
    const common::CRect viewport = Scene().viewport;
    // The middle is worked out from the scene's own viewport, its origin included, so the test
    // does not depend on a particular viewport size.
    const int cx = viewport.pos.x + viewport.size.cx / 2;
    const int cy = viewport.pos.y + viewport.size.cy / 2;
    ASSERT_TRUE(RunBool(220, Int(0), Int(cx), Int(cy), RefF(0), RefF(1), RefF(2)));
    // A whole pixel need not lie exactly on the view axis, so x and z get a wider tolerance than
    // the height, which is the same wherever the ray meets the level floor.
    EXPECT_NEAR(SlotFloat(0), 5.0f, 0.05f);
    EXPECT_NEAR(SlotFloat(1), kFloorY, 1e-3f);
    EXPECT_NEAR(SlotFloat(2), 5.0f, 0.05f);
    // The corner pixel's ray passes far beside the floor.
    EXPECT_FALSE(RunBool(220, Int(0), Int(viewport.pos.x), Int(viewport.pos.y), RefF(3), RefF(4), RefF(5)));
    EXPECT_EQ(SlotFloat(3), -7.0f);
}

TEST_F(LumboEngineLibraryCollision, PathListsBeforeAnySearchEmptyTheArrays)
{
    const int x = NewFloats({1.0f, 2.0f});
    const int y = NewFloats({3.0f});
    const int z = NewFloats({4.0f});
    // The arrays start with values, so finding them empty proves that the call cleared them.
    // Having no path is a success with empty lists, not a failure.
    EXPECT_TRUE(RunBool(222, Int(0), At(x), At(y), At(z)));
    EXPECT_TRUE(Floats(x).empty());
    EXPECT_TRUE(Floats(y).empty());
    EXPECT_TRUE(Floats(z).empty());
    // Adding ground is not a search, so the corner list is still empty afterwards.
    AddFloor();
    const int cx = NewFloats({1.0f});
    EXPECT_TRUE(RunBool(223, Int(0), At(cx), FloatArray({}), FloatArray({})));
    EXPECT_TRUE(Floats(cx).empty());
    EXPECT_FALSE(RunBool(223, Int(3), FloatArray({}), FloatArray({}), FloatArray({}))) << "no plug-in 3";
}

TEST_F(LumboEngineLibraryCollision, PathSearchFillsTheArraysWithTheWorldsLists)
{
    AddFloor();
    ASSERT_TRUE(RunBool(221, Int(0), Float(1.0f), Float(kFloorY), Float(1.0f), Float(9.0f), Float(kFloorY),
                        Float(9.0f)));
    const struct {
        int function;
        // The expected lists are copied from the world after the search has succeeded; taken
        // earlier they would be empty. Function 222 is held against the path points and 223
        // against the corners.
        std::vector<SVector3> expected;
    } lists[] = {{222, World().GetPathPoints()}, {223, World().GetPathCorners()}};
    for (const auto& list : lists) {
        SCOPED_TRACE(list.function);
        // Without this check, two empty lists would compare equal and the test would prove
        // nothing.
        ASSERT_FALSE(list.expected.empty());
        const int x = NewFloats({});
        // Starts with nine values while x and z start with none, so the call has to set the length
        // of each array itself and cannot rely on what the caller passed.
        const int y = NewFloats({7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f});
        const int z = NewFloats({});
        ASSERT_TRUE(RunBool(list.function, Int(0), At(x), At(y), At(z)));
        std::vector<float> ex, ey, ez;
        for (const SVector3& point : list.expected) {
            ex.push_back(point.x);
            ey.push_back(point.y);
            ez.push_back(point.z);
        }
        EXPECT_EQ(Floats(x), ex);
        EXPECT_EQ(Floats(y), ey) << "sized to the list, longer arrays included";
        EXPECT_EQ(Floats(z), ez);
    }

    // Off the floor the search fails and leaves no path behind.
    EXPECT_FALSE(RunBool(221, Int(0), Float(1.0f), Float(kFloorY), Float(1.0f), Float(40.0f), Float(kFloorY),
                         Float(9.0f)));
    // Holds one value beforehand, so an empty array shows both that the call cleared it and that
    // the path of the earlier, successful search is gone.
    const int x = NewFloats({1.0f});
    EXPECT_TRUE(RunBool(222, Int(0), At(x), FloatArray({}), FloatArray({})));
    EXPECT_TRUE(Floats(x).empty());
}

TEST_F(LumboEngineLibraryCollision, PathListIntoIntArraysFails)
{
    AddFloor();
    ASSERT_TRUE(RunBool(221, Int(0), Float(1.0f), Float(kFloorY), Float(1.0f), Float(9.0f), Float(kFloorY),
                        Float(9.0f)));
    // A path exists here, and 222 answers true with float arrays even when there is none, so the
    // element type alone causes the failure.
    EXPECT_FALSE(RunBool(222, Int(0), IntArray({}), IntArray({}), IntArray({})));
}

}  // namespace
}  // namespace lumbolibtest
