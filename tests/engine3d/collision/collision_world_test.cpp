/*
 * Runs the collision world through its public calls with fake instances that supply triangles, a
 * position and an answer. Setting an instance makes the world rebuild its map, and the tests then
 * look at that map from outside: a ground probe tells where a floor is, and the debug lines, three
 * for each kept triangle, tell how much is there. The later tests take the rebuild apart into
 * snapshot and install to check the order by generation, then run it from two threads at once.
 */
#include "engine3d/collision/collision_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "collision_fixtures.h"

namespace {

using namespace collisiontest;
using lumboengine::CCollisionMap;
using lumboengine::CCollisionWorld;
using lumboengine::ICollisionInstance;
using lumboengine::SCollisionLine;

// An instance with a model of given triangles at a position; the position may change from any thread.
class CFakeInstance : public ICollisionInstance {
public:
    explicit CFakeInstance(std::vector<SInputTriangle> triangles = Square(0, 0, 2, 2))
        : triangles(std::move(triangles))
    {
    }
    ECollect CollectCollisionTriangles(std::vector<SInputTriangle>& out) override
    {
        // The list is filled even when the answer is kNoModel or kFailed, so the world has to go
        // by the answer and not by what it finds in the list.
        out = triangles;
        return collect;
    }
    SVector3 GetCollisionPosition() override
    {
        // MoveTo may run in another thread during a rebuild; the lock keeps a reader from seeing x
        // of one move and z of another.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_position;
    }
    void MoveTo(const SVector3& position)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_position = position;
    }

    // Neither this list nor the answer below is under the lock, so change them only while no other
    // thread uses the instance.
    std::vector<SInputTriangle> triangles;
    ECollect collect = ECollect::kCollected;

private:
    std::mutex m_lock;
    SVector3 m_position;
};

// True when a sphere set down at (x, z) stands on ground.
bool Ground(CCollisionWorld& world, float x, float z, float* height = nullptr)
{
    SVector3 out;
    // Start and end are the same, so only the drop to the ground counts. A height of 100 is above
    // every floor in these tests.
    const bool found = world.MoveSphere(0.01f, {x, 100, z}, {x, 100, z}, out);
    if (found && height != nullptr) {
        *height = out.y;
    }
    return found;
}

TEST(CollisionWorldTest, QueriesWithoutAMap)
{
    CCollisionWorld world;
    SVector3 out{9, 9, 9};
    // The refused move still writes its result: the start, not the goal.
    EXPECT_FALSE(world.MoveSphere(0.5f, {1, 2, 3}, {4, 5, 6}, out));
    EXPECT_EQ(out, (SVector3{1, 2, 3}));
    const SView view = TopView(0, 0, 10);
    EXPECT_FALSE(world.FindPath({0, 0, 0}, {1, 0, 1}, view.camera, view.projection));
    EXPECT_TRUE(world.GetPathPoints().empty());
    EXPECT_TRUE(world.GetPathCorners().empty());
    out = {9, 9, 9};
    // Unlike MoveSphere, a ray that hits nothing leaves the output as it was.
    EXPECT_FALSE(world.IntersectRay({0, 5, 0}, {0, -5, 0}, math3d::SMatrix44::Identity(), out));
    EXPECT_EQ(out, (SVector3{9, 9, 9}));
    std::vector<SCollisionLine> lines;
    EXPECT_TRUE(world.DrawDebugLines(lines));
    EXPECT_TRUE(lines.empty());
}

TEST(CollisionWorldTest, InstancesEnterMoveAndLeave)
{
    CCollisionWorld world;
    CFakeInstance noModel;
    noModel.collect = ICollisionInstance::ECollect::kNoModel;
    // Having no model counts as success and adds no triangles.
    EXPECT_TRUE(world.SetInstance(noModel));
    std::vector<SCollisionLine> lines;
    world.DrawDebugLines(lines);
    EXPECT_TRUE(lines.empty());

    // A floor, a wall and a ceiling: only the floor enters.
    std::vector<SInputTriangle> model = Square(0, 0, 2, 2, 1.0f);
    model.push_back({{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}});
    SInputTriangle ceiling = Up({0, 3, 0}, {2, 3, 0}, {2, 3, 2});
    // Swapping two corners reverses the winding, which turns the face downward.
    std::swap(ceiling.points[1], ceiling.points[2]);
    model.push_back(ceiling);
    CFakeInstance floor(model);
    floor.MoveTo({10, 5, 0});
    ASSERT_TRUE(world.SetInstance(floor));
    world.DrawDebugLines(lines);
    EXPECT_EQ(lines.size(), 6u);
    float height = 0.0f;
    ASSERT_TRUE(Ground(world, 11, 1, &height));
    // The square's own height of 1 plus the position's 5.
    EXPECT_FLOAT_EQ(height, 6.0f);
    EXPECT_FALSE(Ground(world, 1, 1));

    // Moving rebuilds with the new position; a failed collection keeps the old list.
    floor.MoveTo({20, 0, 0});
    ASSERT_TRUE(world.SetInstance(floor));
    EXPECT_FALSE(Ground(world, 11, 1));
    EXPECT_TRUE(Ground(world, 21, 1));
    floor.collect = ICollisionInstance::ECollect::kFailed;
    floor.MoveTo({30, 0, 0});
    // The instance already stands at x = 30, but the map still shows it at 20 to 22.
    EXPECT_FALSE(world.SetInstance(floor));
    EXPECT_TRUE(Ground(world, 21, 1));

    // A second instance; removing one waits for the next rebuild.
    CFakeInstance other;
    ASSERT_TRUE(world.SetInstance(other));
    EXPECT_TRUE(Ground(world, 1, 1));
    world.RemoveInstance(floor);
    EXPECT_TRUE(Ground(world, 21, 1));
    world.Rebuild();
    EXPECT_FALSE(Ground(world, 21, 1));
    EXPECT_TRUE(Ground(world, 1, 1));

    world.Clear();
    lines.clear();
    EXPECT_TRUE(world.DrawDebugLines(lines));
    EXPECT_TRUE(lines.empty());
    // Clear dropped the lists as well as the map, so a rebuild has nothing to bring back.
    world.Rebuild();
    EXPECT_FALSE(Ground(world, 1, 1));
}

TEST(CollisionWorldTest, AMapBuiltFromOlderListsNeverReplacesANewerOne)
{
    CCollisionWorld world;
    CFakeInstance instance;
    ASSERT_TRUE(world.SetInstance(instance));
    // A slow rebuild copies the lists, then the instance moves and its rebuild finishes first.
    CCollisionWorld::SSnapshot slow = world.TakeSnapshot();
    instance.MoveTo({50, 0, 0});
    ASSERT_TRUE(world.SetInstance(instance));
    // The late map has the square at x = 0 to 2 and an older generation than the one in place, so
    // the install must change nothing.
    world.Install(slow.generation, std::make_unique<CCollisionMap>(slow.lists));
    EXPECT_TRUE(Ground(world, 51, 1));
    EXPECT_FALSE(Ground(world, 1, 1));

    // Nor may one begun before a Clear bring the cleared lists back.
    CCollisionWorld::SSnapshot beforeClear = world.TakeSnapshot();
    world.Clear();
    world.Install(beforeClear.generation, std::make_unique<CCollisionMap>(beforeClear.lists));
    EXPECT_FALSE(Ground(world, 51, 1));
    std::vector<SCollisionLine> lines;
    world.DrawDebugLines(lines);
    EXPECT_TRUE(lines.empty());
}

TEST(CollisionWorldTest, TwoThreadsSetInstancesWhileTheMainThreadQueries)
{
    CCollisionWorld world;
    CFakeInstance a;
    CFakeInstance b;
    constexpr int kMoves = 40;
    std::atomic<bool> failed{false};
    // Each instance keeps its own z, so the two squares never overlap. Steps of 3 end at x = 40 *
    // 3 = 120.
    const auto mover = [&](CFakeInstance& instance, float z) {
        for (int i = 1; i <= kMoves; ++i) {
            instance.MoveTo({static_cast<float>(i) * 3.0f, 0, z});
            if (!world.SetInstance(instance)) {
                failed = true;
            }
        }
    };
    std::thread first(mover, std::ref(a), 0.0f);
    std::thread second(mover, std::ref(b), 10.0f);
    const SView view = TopView(60, 5, 100);
    // The answers depend on timing and are not checked; the loop only makes queries overlap with
    // rebuilds.
    for (int i = 0; i < 200; ++i) {
        Ground(world, 1, 1);
        world.FindPath({1, 0, 1}, {1.5f, 0, 1.5f}, view.camera, view.projection);
        world.GetPathPoints();
        std::vector<SCollisionLine> lines;
        world.DrawDebugLines(lines);
    }
    first.join();
    second.join();
    EXPECT_FALSE(failed);
    // Whatever order the rebuilds ended in, the map shows both last moves.
    const float last = kMoves * 3.0f;
    // x = 121 lies inside the final squares at 120 to 122, and z = 1 and z = 11 pick one instance
    // each.
    EXPECT_TRUE(Ground(world, last + 1, 1));
    EXPECT_TRUE(Ground(world, last + 1, 11));
    std::vector<SCollisionLine> lines;
    world.DrawDebugLines(lines);
    // Two instances of two triangles with three edges each; a leftover from an earlier move would
    // add to the count.
    EXPECT_EQ(lines.size(), 12u);
}

}  // namespace
