/*
 * Checks that motion slots share one loaded motion per name and end up empty when a name cannot be
 * loaded. The test packs motions into the fixture's archive, builds a manager whose factory makes
 * real CMotionData, and drives two slots through it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/resource_test_fixture.h"
#include "engine3d/models/motion_data.h"
#include "modelpack/model_writer.h"

namespace {

using lumboengine::CMotionData;

// The resource manager's motion cache making real motion data.
class CMotionFactory : public resourcetest::CFakeFactory {
public:
    EntryPtr MakeMotionData(const std::string& name, lumboengine::CResourceCacheBase* cache,
                            const uint8_t* data, size_t size, IEXTreeReader* definition) override
    {
        lumboengine::CResourceCache<CMotionData>::Ptr made(new CMotionData(name, cache));
        // A refused load becomes an empty entry, which SetMotion then reports as false.
        if (!made->Load(data, size, definition)) {
            return {};
        }
        return lumboengine::CResourceCache<CMotionData>::Erase(std::move(made));
    }
};

class MotionDataSlot : public resourcetest::CResourceFixture {
protected:
    std::unique_ptr<lumboengine::CResourceManager> Manager()
    {
        auto manager = MakeManager(false);
        // The manager gets the address of a fixture member, so motions_ must outlive it; the
        // test's local manager is gone before the fixture is destroyed.
        manager->SetObjectFactory(&motions_);
        return manager;
    }

    CMotionFactory motions_;
};

TEST_F(MotionDataSlot, MotionsLoadOnceThroughTheManagerAndAFailedNameLeavesTheSlotEmpty)
{
    modelpack::SMotion motion;
    modelpack::SMotionTrack track{"root", 1, -1, {}};
    for (int f = 0; f < 3; ++f) {
        modelpack::SMotionKey key;
        key.position = {static_cast<float>(f), 0, 0};
        track.keys.push_back(key);
    }
    motion.tracks = {track};
    AddZlb(lumboengine::GetMotionFileName("Chara\\Girl", "walk"), modelpack::WriteMot(motion));
    modelpack::SMotion broken = motion;
    broken.version = 1;
    AddZlb(lumboengine::GetMotionFileName("Chara\\Girl", "bad"), modelpack::WriteMot(broken));
    auto manager = Manager();

    lumboengine::CMotionSlot first;
    lumboengine::CMotionSlot second;
    ASSERT_TRUE(first.SetMotion(*manager, "Chara\\Girl", "walk"));
    ASSERT_TRUE(second.SetMotion(*manager, "Chara\\Girl", "walk"));
    EXPECT_EQ(first.name, "walk");
    EXPECT_EQ(first.motion.Get(), second.motion.Get());
    EXPECT_EQ(first.motion->frameCount, 3);
    // Frame 1.5 lies halfway between the keys at x = 1 and x = 2, so the pose interpolates to 1.5,
    // scaled to 0.0381.
    EXPECT_FLOAT_EQ(first.motion->GetPose(1.5f)[0].position[0], 1.5f * 0.0254f);

    struct SCase {
        const char* name;
        bool loads;
    };
    // The empty name succeeds and just empties the slot; bad is in the archive but its version 1
    // is refused; missing was not added.
    for (const SCase& c : {SCase{"", true}, SCase{"bad", false}, SCase{"missing", false}}) {
        EXPECT_EQ(second.SetMotion(*manager, "Chara\\Girl", c.name), c.loads) << c.name;
        EXPECT_FALSE(second.motion) << c.name;
        EXPECT_EQ(second.name, "") << c.name;
    }
    first.Clear();
    EXPECT_FALSE(first.motion);
    EXPECT_EQ(first.name, "");
}

}  // namespace
