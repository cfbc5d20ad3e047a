/*
 * Checks the life of cached resources: reference counts, the set of names marked for trimming, and
 * lookups that race on two threads. A lookup runs the factory on a miss and the cache keeps its
 * own reference to the result. When the last outside holder lets go, the count falls to 1 and the
 * object marks its name; Trim later drops marked entries that nobody has taken again. The tests
 * read this through the entry and candidate counts, the number of factory runs and the global
 * death counter. The last test compares the CRC-32 code with zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/core/resource_cache.h"
#include "engine3d/core/resource_fakes.h"

namespace {

using lumboengine::CResourceCache;
using resourcetest::CFakeResource;
using resourcetest::FakePtr;
using resourcetest::g_deaths;
using resourcetest::MakeFake;

using FakeCache = CResourceCache<CFakeResource>;

class ResourceCacheTest : public ::testing::Test {
protected:
    // The death counter is global and outlives each test, so it has to start at zero here.
    void SetUp() override { g_deaths = 0; }

    // Asks the cache for the key and counts only real loads, because the factory runs on a miss
    // alone. The caller gets its own reference besides the one the cache keeps.
    FakePtr Load(const std::string& key)
    {
        return cache.Get(key, [this, &key]() {
            ++factoryRuns;
            return MakeFake(key, &cache);
        });
    }

    FakeCache cache;
    int factoryRuns = 0;
};

TEST_F(ResourceCacheTest, CountsMarkTheNameAtOneAndDeleteAtZero)
{
    // Held by a raw pointer and never inserted, so the test controls the whole count: it starts at
    // 1 and the two AddRef calls make it 3.
    CFakeResource* object = new CFakeResource("tree", &cache);
    object->AddRef();
    object->AddRef();
    EXPECT_EQ(object->Release(), 2);  // 3 -> 2: nothing
    EXPECT_EQ(cache.GetCandidateCount(), 0u);
    EXPECT_EQ(object->Release(), 1);  // 2 -> 1: marked
    EXPECT_EQ(cache.GetCandidateCount(), 1u);
    EXPECT_EQ(g_deaths, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(g_deaths, 1);

    // Without a cache: nothing at 1, deleted at 0.
    CFakeResource* loose = new CFakeResource("loose", nullptr);
    loose->AddRef();
    loose->AddRef();
    loose->Release();
    loose->Release();
    EXPECT_EQ(g_deaths, 1);
    loose->Release();
    EXPECT_EQ(g_deaths, 2);
    // The one candidate is still the name "tree". Marks are names, so this one outlasts its
    // object, and the loose object had no cache to mark itself in.
    EXPECT_EQ(cache.GetCandidateCount(), 1u);
}

TEST_F(ResourceCacheTest, ASecondObjectOfAMarkedNameLeavesTheSetAsItIs)
{
    FakePtr first = MakeFake("rock", &cache);
    FakePtr second = MakeFake("rock", &cache);
    first->AddRef();
    second->AddRef();
    // Each object goes 2 -> 1 and marks "rock", but the candidates form a set of names, so the
    // second mark adds nothing.
    first->Release();
    second->Release();
    EXPECT_EQ(cache.GetCandidateCount(), 1u);
}

TEST_F(ResourceCacheTest, ReleasedObjectIsReturnedUntilTheNextTrimDropsIt)
{
    FakePtr held = Load("house");
    CFakeResource* address = held.Get();
    // Takes the count from 2 to 1. The cache's own reference keeps the object alive and the name
    // becomes a candidate.
    held.Reset();
    EXPECT_EQ(cache.GetCandidateCount(), 1u);

    // Asked again before the trim: the cached object, no new load.
    held = Load("house");
    EXPECT_EQ(held.Get(), address);
    EXPECT_EQ(factoryRuns, 1);
    cache.Trim();  // the stale mark is dropped, the object stays
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    EXPECT_EQ(cache.GetCandidateCount(), 0u);
    EXPECT_EQ(g_deaths, 0);

    // Marks the name a second time. Now nobody asks for it again, so Trim finds only the cache's
    // reference and deletes the object.
    held.Reset();
    cache.Trim();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(g_deaths, 1);
    Load("house");
    EXPECT_EQ(factoryRuns, 2);
}

TEST_F(ResourceCacheTest, FailedLoadStoresNothingAndLoadsAgainNextTime)
{
    int runs = 0;
    auto failing = [&runs]() {
        ++runs;
        return FakePtr();
    };
    // An empty pointer from the factory is passed on but not remembered, so a file that turns up
    // later can still be loaded.
    EXPECT_FALSE(cache.Get("missing", failing));
    EXPECT_FALSE(cache.Get("missing", failing));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(cache.GetCandidateCount(), 0u);
    EXPECT_FALSE(cache.Find("missing"));
}

TEST_F(ResourceCacheTest, ClearWhileHeldDetachesTheObject)
{
    FakePtr held = Load("chara");
    // Clear gives up the cache's reference and cuts the object's link back to the cache, leaving
    // held as the only owner.
    cache.Clear();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(held->GetCache(), nullptr);
    EXPECT_EQ(g_deaths, 0);

    // A new request loads a second copy; the detached one never marks itself.
    FakePtr fresh = Load("chara");
    EXPECT_NE(fresh.Get(), held.Get());
    // Walks the count 1 -> 2 -> 1. With a cache, that last step would mark the name and could
    // wrongly point at the fresh copy.
    held->AddRef();
    held->Release();
    EXPECT_EQ(cache.GetCandidateCount(), 0u);
    held.Reset();
    EXPECT_EQ(g_deaths, 1);
}

TEST_F(ResourceCacheTest, KeysCompareByteForByte)
{
    // The keys differ by a suffix or by letter case only; each must load on its own, so the cache
    // does no folding of names.
    Load("a/b");
    Load("a/b:A");
    Load("A/b");
    EXPECT_EQ(factoryRuns, 3);
    EXPECT_EQ(cache.GetEntryCount(), 3u);
}

TEST_F(ResourceCacheTest, TwoThreadsMissingOneKeyGetTheFirstInsertedObject)
{
    // Both factories run before either inserts: each waits for the other.
    std::atomic<int> inside{0};
    std::atomic<int> made{0};
    auto factory = [&]() {
        // The wait ends only when both threads are inside the factory. If the cache held its lock
        // while running it, the second thread could never enter and the test would hang.
        ++inside;
        while (inside.load() < 2) {
            std::this_thread::yield();
        }
        ++made;
        return MakeFake("same", &cache);
    };
    FakePtr results[2];
    std::thread other([&]() { results[1] = cache.Get("same", factory); });
    results[0] = cache.Get("same", factory);
    other.join();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(results[0].Get(), results[1].Get());
    EXPECT_EQ(g_deaths, 1);  // the loser
    EXPECT_EQ(cache.GetEntryCount(), 1u);
}

TEST_F(ResourceCacheTest, ReleasesOnAnotherThreadRaceTrimAndClearSafely)
{
    // The job thread takes and drops objects while the main thread trims and
    // clears: every object is deleted once, none while still used.
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::thread job([&]() {
        for (int i = 0; i < kRounds; ++i) {
            // Only seven names are used, so the job keeps meeting entries that the main thread is
            // about to trim or has just cleared.
            FakePtr held = Load("k" + std::to_string(i % 7));
            FakePtr copy = held;
            // Reading the name touches the object while two references are held, whatever the
            // other thread does to the cache entry.
            EXPECT_EQ(copy->GetName(), "k" + std::to_string(i % 7));
        }
        done = true;
    });
    int clears = 0;
    while (!done.load()) {
        cache.Trim();
        // Trim runs on every pass and Clear on every sixteenth, so both marked and detached
        // objects occur during the race.
        if (++clears % 16 == 0) {
            cache.Clear();
        }
    }
    job.join();
    cache.Clear();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

TEST(ResourceCacheCrc32, TableAndSumEqualZlib)
{
    lumboengine::Crc32Table table{};
    lumboengine::BuildCrc32Table(table);
    const z_crc_t* reference = get_crc_table();
    // The table is checked entry by entry first, so a wrong sum further down points at the summing
    // loop and not at the table.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[i], static_cast<uint32_t>(reference[i])) << i;
    }
    for (const std::string& text :
         {std::string("a"), std::string("chara\\girl\\tex.png"), std::string(1000, 'x')}) {
        EXPECT_EQ(lumboengine::ComputeCrc32(table, text.data(), text.size()),
                  static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()))));
    }
    // No bytes must give 0, the same as zlib's starting value.
    EXPECT_EQ(lumboengine::ComputeCrc32(table, "", 0), 0u);
}

}  // namespace
