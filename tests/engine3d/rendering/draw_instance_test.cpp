// What the renderer relies on from every draw instance of this folder: outside the passes it draws in it
// answers true without a single call reaching the device.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine3d/rendering/mesh_drawer.h"
#include "engine3d/rendering/sphere.h"
#include "graphics/engine_fixture.h"

namespace {

class DrawInstanceTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(render_.CreateMeshDrawer<lumboengine::CMeshDrawer>(static_cast<IGraphEngine*>(engine_)));
    }
    void TearDown() override
    {
        render_.SetMeshDrawer(nullptr);
        EngineTest::TearDown();
    }

    lumboengine::CRenderParam render_;
};

TEST_F(DrawInstanceTest, PassesWithNothingToDrawLeaveTheDeviceAlone)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<lumboengine::IDrawInstance>(IGraphEngine*)> make;
        // The passes the instance draws in.
        std::set<int> drawn;
    };
    const Case cases[] = {
        {"sphere",
         [](IGraphEngine* engine) {
             auto sphere = std::make_unique<lumboengine::CSphere>();
             EXPECT_TRUE(sphere->Create(engine));
             EXPECT_TRUE(sphere->SetVolume({0, 0, 0, 1}));
             return sphere;
         },
         {lumboengine::kPassTranslucent}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<lumboengine::IDrawInstance> instance = c.make(engine_);
        for (int pass = lumboengine::kPassOpaque; pass <= lumboengine::kPassOverlay; ++pass) {
            const size_t before = Log().size();
            EXPECT_TRUE(instance->Draw(pass, render_, engine_)) << c.what << " pass " << pass;
            EXPECT_EQ(Log().size() > before, c.drawn.count(pass) != 0) << c.what << " pass " << pass;
            ASSERT_TRUE(render_.EndMeshDraw());
        }
    }
}

}  // namespace
