/*
 * Checks that the millisecond clock never runs backwards, neither between threads nor when its
 * source does, and that its 32-bit reading wraps while the 64-bit one goes on. The last two tests
 * drive a clock of their own from a variable, so they need no waiting.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/thread.h"

namespace {

using thread::CMillisecondClock;

TEST(ClockTest, ReadingsNeverDecreaseAcrossThreads)
{
    // Each thread checks its own readings and also that it never sees a value
    // below one another thread had already published.
    std::atomic<uint64_t> published{0};
    std::atomic<bool> failed{false};
    std::vector<thread::CThread> readers(4);
    for (auto& reader : readers) {
        ASSERT_TRUE(reader.Start([&] {
            uint64_t previous = 0;
            for (int i = 0; i < 20000; ++i) {
                // Loaded before the clock is read: only then must the new reading be at least as
                // large as the published one.
                const uint64_t seen = published.load();
                const uint64_t now = thread::GetMilliseconds64();
                if (now < previous || now < seen) {
                    failed = true;
                }
                previous = now;
                published.store(now);
            }
            return 0u;
        }));
    }
    for (auto& reader : readers) {
        reader.Join();
    }
    EXPECT_FALSE(failed);
}

TEST(ClockTest, AdvancesWithRealTime)
{
    const uint32_t before = thread::GetMilliseconds();
    thread::Sleep(5);
    // Unsigned subtraction gives the right distance even if the counter wraps during the sleep.
    EXPECT_GE(static_cast<uint32_t>(thread::GetMilliseconds() - before), 5u);
}

TEST(ClockTest, SourceSteppingBackHoldsTheLargestReading)
{
    uint64_t source = 1000;
    CMillisecondClock clock([&] { return source; });
    EXPECT_EQ(clock.Now(), 1000u);
    source = 400;
    EXPECT_EQ(clock.Now(), 1000u);
    source = 1001;
    EXPECT_EQ(clock.Now(), 1001u);
}

TEST(ClockTest, KeepsRunningPastThe32BitWrap)
{
    uint64_t source = 0xFFFFFFF0u;
    CMillisecondClock clock([&] { return source; });
    const uint32_t beforeWrap = clock.Now();
    // 0xFFFFFFF0 + 0x20 is 0x100000010, whose low 32 bits are 0x10.
    source += 0x20;
    const uint32_t afterWrap = clock.Now();
    EXPECT_EQ(afterWrap, 0x10u);
    EXPECT_EQ(static_cast<uint32_t>(afterWrap - beforeWrap), 0x20u);
    EXPECT_EQ(clock.Now64(), 0x100000010u);

    source += 5;
    EXPECT_EQ(clock.Now(), 0x15u) << "the clock must not freeze at its pre-wrap maximum";
}

}  // namespace
