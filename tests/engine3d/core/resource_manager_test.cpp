/*
 * Checks how the resource manager loads files through the object factory, shares a result by its
 * key and lets go of it again. The tests put files into the in-memory archive where they need
 * them, and read the counters and arguments recorded by factory_ to tell a real load from a cache
 * hit. Releasing the last pointer only makes an entry a candidate; a trim or a clear then takes it
 * out of the cache. The last test does all this from two threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/core/resource_test_fixture.h"

namespace {

using resourcetest::CFakeResource;
using resourcetest::FakePtr;
using resourcetest::g_deaths;
using surfacefactory::SurfaceKind;

class ResourceManagerTest : public resourcetest::CResourceFixture {
protected:
    // Only a non-null address that the fake can record as a definition: it points at an int, so
    // nothing may be called through it.
    IEXTreeReader* Token() { return reinterpret_cast<IEXTreeReader*>(&token_); }
    int token_ = 0;
};

TEST_F(ResourceManagerTest, ModelIsReadOnceSharedAndDroppedByTheTrimAfterItsLastUser)
{
    const std::vector<uint8_t> pol = {'P', 'O', 'L', 0, 4, 0, 0, 0};
    AddZlb("Chara\\Girl\\Girl.pol", pol);
    factory_.definitions["Chara\\Girl"] = Token();
    auto manager = MakeManager(false);

    FakePtr first = manager->GetPolyData<CFakeResource>("Chara\\Girl", true, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, pol);
    EXPECT_TRUE(first->combine);
    EXPECT_TRUE(first->hadDefinition);
    EXPECT_EQ(factory_.lastPolyFile, "Chara\\Girl\\Girl.pol");
    FakePtr second = manager->GetPolyData<CFakeResource>("Chara\\Girl", nullptr);
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(factory_.polyLoads, 1);

    first.Reset();
    second.Reset();
    // Two pointers were released but they shared one object, so there is one candidate. The object
    // goes with the trim, which leaves no entry and one death.
    EXPECT_EQ(manager->GetPolyCache().GetCandidateCount(), 1u);
    manager->TrimCaches();
    EXPECT_EQ(manager->GetPolyCache().GetEntryCount(), 0u);
    EXPECT_EQ(g_deaths, 1);
}

TEST_F(ResourceManagerTest, FailedLoadsStoreNothing)
{
    auto manager = MakeManager(false);
    // No file: the factory is never asked.
    EXPECT_FALSE(manager->GetPolyData<CFakeResource>("Nobody", true, nullptr));
    EXPECT_EQ(factory_.polyLoads, 0);

    AddZlb("Broken\\Broken.pol", {1, 2, 3});
    // Now the file exists, so the factory is asked and refuses. Two calls give two loads: a
    // failure is not remembered, and the next request tries again.
    factory_.failLoads = true;
    EXPECT_FALSE(manager->GetPolyData<CFakeResource>("Broken", true, nullptr));
    EXPECT_FALSE(manager->GetPolyData<CFakeResource>("Broken", true, nullptr));
    EXPECT_EQ(factory_.polyLoads, 2);
    EXPECT_EQ(manager->GetPolyCache().GetEntryCount(), 0u);
    EXPECT_EQ(manager->GetPolyCache().GetCandidateCount(), 0u);
}

TEST_F(ResourceManagerTest, MotionsAreKeyedByFolderAndNameAndReadTheFolderDefinition)
{
    AddZlb("Chara\\Girl\\walk.mot", {7, 7});
    factory_.definitions["Chara\\Girl"] = Token();
    auto manager = MakeManager(false);
    // The file is the folder, a backslash and the name with .mot. The cache key joins the same two
    // parts with a slash instead, and the definition is looked up by the folder alone.
    FakePtr motion = manager->GetMotionData<CFakeResource>("Chara\\Girl", "walk");
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->GetName(), "Chara\\Girl/walk");
    EXPECT_TRUE(motion->hadDefinition);
    EXPECT_TRUE(manager->GetMotionCache().FindEntry("Chara\\Girl/walk"));

    EXPECT_TRUE(manager->SetMotionDefinitionText("Chara\\Girl", "walk", "x"));
    EXPECT_EQ(motion->applied, 1);
    // The text goes only to a motion that is in the cache, so an unloaded name in a known folder
    // fails just as an unknown folder does.
    EXPECT_FALSE(manager->SetMotionDefinitionText("Chara\\Girl", "run", "x"));
    EXPECT_FALSE(manager->SetMotionDefinitionText("Nowhere", "walk", "x"));
}

TEST_F(ResourceManagerTest, ModelDefinitionTextReachesOnlyLoadedModels)
{
    AddZlb("Tree\\Tree.pol", {1});
    factory_.definitions["Tree"] = Token();
    auto manager = MakeManager(false);
    EXPECT_FALSE(manager->SetModelDefinitionText("Tree", "text"));
    FakePtr tree = manager->GetPolyData<CFakeResource>("Tree", true, nullptr);
    EXPECT_TRUE(manager->SetModelDefinitionText("Tree", "text"));
    EXPECT_EQ(tree->applied, 1);
}

TEST_F(ResourceManagerTest, ConstMeshListsAreKeyedByModelNameAndSkinnedFlagExceptForNamelessModels)
{
    auto manager = MakeManager(false);
    FakePtr named = resourcetest::MakeFake("Tree", nullptr);
    FakePtr still = manager->GetConstMeshList<CFakeResource>(named.Get(), false, nullptr);
    FakePtr skinned = manager->GetConstMeshList<CFakeResource>(named.Get(), true, nullptr);
    // One model shown still and skinned: two lists, each built with its own flag.
    ASSERT_TRUE(still && skinned);
    EXPECT_NE(still.Get(), skinned.Get());
    EXPECT_FALSE(still->build);
    EXPECT_TRUE(skinned->build);
    EXPECT_EQ(factory_.meshBuilds, 2);
    // Asked again, each flag finds its own list without a build.
    EXPECT_EQ(manager->GetConstMeshList<CFakeResource>(named.Get(), false, nullptr).Get(), still.Get());
    EXPECT_EQ(manager->GetConstMeshList<CFakeResource>(named.Get(), true, nullptr).Get(), skinned.Get());
    EXPECT_EQ(factory_.meshBuilds, 2);
    EXPECT_EQ(manager->GetConstMeshCache().GetEntryCount(), 2u);

    FakePtr nameless = resourcetest::MakeFake("", nullptr);
    FakePtr a = manager->GetConstMeshList<CFakeResource>(nameless.Get(), true, nullptr);
    // Without a name there is no key to share by: each call gives its own list and the entry count
    // stays at the 2 made above, though the list still points to the cache.
    FakePtr b = manager->GetConstMeshList<CFakeResource>(nameless.Get(), true, nullptr);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(manager->GetConstMeshCache().GetEntryCount(), 2u);
    EXPECT_EQ(a->GetCache(), &manager->GetConstMeshCache());
}

TEST_F(ResourceManagerTest, SurfaceKeysTellPlainAlphaMapInvertedAndOwnAlphaApart)
{
    auto colour = MakeSurface(4, 4, SurfaceKind::ColourAndAlpha, [](int, int) {
        return std::array<uint8_t, 4>{1, 2, 3, 4};
    });
    auto mask = MakeSurface(4, 4, SurfaceKind::ColourOnly, [](int, int) {
        return std::array<uint8_t, 4>{0, 0, 200, 0};
    });
    AddPicture("tex\\wood.qnt", colour.Get());
    AddPicture("tex\\mask.qnt", mask.Get());
    auto manager = MakeManager(false);

    auto plain = manager->GetSurface("tex\\wood.qnt");
    auto mapped = manager->GetSurfaceWithAlphaMap("tex\\wood.qnt", "tex\\mask.qnt", false);
    auto inverted = manager->GetSurfaceWithAlphaMap("tex\\wood.qnt", "tex\\mask.qnt", true);
    auto own = manager->GetSurfaceWithOwnAlpha("tex\\wood.qnt");
    ASSERT_TRUE(plain && mapped && inverted && own);
    EXPECT_EQ(manager->GetSurfaceCache().GetEntryCount(), 4u);
    // A slash joins the picture and its alpha map, and a trailing :A marks the inverted and the
    // own-alpha forms, so four requests for one picture make four entries.
    for (const char* key : {"tex\\wood.qnt", "tex\\wood.qnt/tex\\mask.qnt", "tex\\wood.qnt/tex\\mask.qnt:A",
                            "tex\\wood.qnt:A"}) {
        EXPECT_TRUE(manager->GetSurfaceCache().FindEntry(key)) << key;
    }
    // The mask's byte 2, 200, is taken as it is, then inverted to 255 - 200 = 55. The own-alpha
    // form inverts the picture's byte 2, 255 - 3 = 252, in place of the stored alpha of 4.
    EXPECT_EQ(mapped->GetPixelAddress(1, 1)[3], 200);
    EXPECT_EQ(inverted->GetPixelAddress(1, 1)[3], 55);
    EXPECT_EQ(own->GetPixelAddress(1, 1)[3], 255 - 3);
    EXPECT_EQ(manager->GetSurface("tex\\wood.qnt").Get(), plain.Get());
    EXPECT_FALSE(manager->GetSurface("tex\\none.qnt"));
}

TEST_F(ResourceManagerTest, ClearCachesWhileHeldKeepsTheObjectAndLoadsASecondCopy)
{
    AddZlb("Rock\\Rock.pol", {1});
    AddZlb("sound\\hit.wav", {5, 5, 5});
    auto manager = MakeManager(false);
    FakePtr held = manager->GetPolyData<CFakeResource>("Rock", true, nullptr);
    auto wave = manager->GetWaveData("sound\\hit.wav");
    ASSERT_TRUE(wave);
    EXPECT_EQ(manager->GetWaveData("sound\\hit.wav").Get(), wave.Get());

    manager->ClearCaches();
    // Clearing cuts the held object's link to the cache but does not delete it. The cache no
    // longer knows the name, so the next request loads a second copy beside it.
    EXPECT_EQ(held->GetCache(), nullptr);
    EXPECT_EQ(held->bytes, std::vector<uint8_t>{1});
    FakePtr fresh = manager->GetPolyData<CFakeResource>("Rock", true, nullptr);
    EXPECT_NE(fresh.Get(), held.Get());
    EXPECT_EQ(factory_.polyLoads, 2);
    EXPECT_NE(manager->GetWaveData("sound\\hit.wav").Get(), wave.Get());
    EXPECT_FALSE(manager->GetWaveData("sound\\none.wav"));
}

TEST_F(ResourceManagerTest, OpenAddsSeparatorAndGivesDefinitionsTheFolderOnlyInDevelopment)
{
    auto manager = MakeManager(true);
    EXPECT_EQ(manager->GetFolder(), folder_.Engine() + "\\3D\\");
    EXPECT_EQ(factory_.definitionFolder, folder_.Engine() + "\\3D\\");
    // Both managers report to the same factory_, so this second Open overwrites the folder
    // recorded by the first.
    auto plain = MakeManager(false);
    EXPECT_EQ(factory_.definitionFolder, "");
}

TEST_F(ResourceManagerTest, ThreadsLoadReleaseAndTrimTogether)
{
    for (int i = 0; i < 8; ++i) {
        AddZlb("M" + std::to_string(i) + "\\M" + std::to_string(i) + ".pol", {static_cast<uint8_t>(i)});
    }
    auto manager = MakeManager(false);
    std::atomic<bool> done{false};
    std::thread job([&]() {
        // Each round drops its model at the closing brace, so the other thread may trim it between
        // rounds or clear the cache while it is in use; the bytes must match whichever happens.
        for (int round = 0; round < 400; ++round) {
            const int i = round % 8;
            FakePtr model = manager->GetPolyData<CFakeResource>("M" + std::to_string(i), true, nullptr);
            ASSERT_TRUE(model);
            EXPECT_EQ(model->bytes, std::vector<uint8_t>{static_cast<uint8_t>(i)});
        }
        done = true;
    });
    int frames = 0;
    while (!done.load()) {
        manager->TrimCaches();
        if (++frames % 50 == 0) {
            manager->ClearCaches();
        }
    }
    // The job must have ended before the last trim: with no pointer left, one trim has to empty
    // the cache.
    job.join();
    manager->TrimCaches();
    EXPECT_EQ(manager->GetPolyCache().GetEntryCount(), 0u);
}

}  // namespace
