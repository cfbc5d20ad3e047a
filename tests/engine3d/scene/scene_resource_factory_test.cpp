// The engine's object factory hands each kind to its registered maker; a kind
// without one makes nothing and its loads fail as a missing file would.
#include <gtest/gtest.h>

#include "base/sjis_literal.h"
#include "engine3d/scene/scene_resource_factory.h"
#include "engine3d/scene/scene_test_fixture.h"

namespace scenetest {
namespace {

// Runs instances from the shared fixture against an object factory whose makers are filled in by
// each test. Loads go through resources_, which asks the factory set on it, so the factory has to
// be in place before the first load. One test leaves every maker empty, the other wraps the
// fixture's own factory.
class SceneInstanceFactory : public CInstanceFixture {};

TEST_F(SceneInstanceFactory, KindsWithoutMakerFailCleanly)
{
    lumboengine::CSceneResourceFactory factory;
    resources_->SetObjectFactory(&factory);
    // Both files exist, so the failures of the model and of the motion below come from the empty
    // makers and not from a missing file.
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    auto model = MakeInstance(lumboengine::kKindStaticModel, false);
    EXPECT_FALSE(Load(*model, "Chara\\Girl"));
    auto effect = MakeInstance(lumboengine::kKindParticleEffect, false);
    EXPECT_FALSE(Load(*effect, "Fire"));
    EXPECT_FALSE(resources_->GetMotionEntry("Chara\\Girl", "walk"));
    EXPECT_EQ(factory.MakeDefinitions(nullptr, ""), nullptr);
    EXPECT_EQ(TakeErrors().size(), 1u);
}

TEST_F(SceneInstanceFactory, RegisteredMakersMakeTheObjects)
{
    lumboengine::CSceneResourceFactory factory;
    std::vector<std::string> made;
    // Each maker notes its call and then hands on to sceneFactory_, so the load still ends in a
    // real object.
    factory.Makers().polyData = [&](const lumboengine::SPolyDataLoad& load) {
        made.push_back("poly " + load.name + " " + load.fileName);
        return sceneFactory_.MakePolyData(load);
    };
    factory.Makers().motionData = [&](const std::string& name, lumboengine::CResourceCacheBase* cache,
                                      const uint8_t* data, size_t size, IEXTreeReader* definition) {
        made.push_back("motion " + name);
        return sceneFactory_.MakeMotionData(name, cache, data, size, definition);
    };
    resources_->SetObjectFactory(&factory);
    AddModel("Chara\\Girl");
    AddMotion("Chara\\Girl", "walk");
    auto model = MakeInstance(lumboengine::kKindSkinnedModel, false);
    EXPECT_TRUE(Load(*model, "Chara\\Girl"));
    EXPECT_TRUE(model->SetMotion("walk", *resources_));
    // Comparing the whole list also pins the order and that each object is made once.
    EXPECT_EQ(made, (std::vector<std::string>{"poly Chara\\Girl Chara\\Girl\\Girl.pol",
                                              "motion Chara\\Girl/walk"}));
}

}  // namespace
}  // namespace scenetest
