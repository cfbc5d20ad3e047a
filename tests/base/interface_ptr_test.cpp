/*
 * Checks reference counting, the smart pointer built on it, interface ID comparison and the
 * reader-writer lock. Probe objects set a bool in the test when they are destroyed, and CountOf
 * reads their current count, so tests can tell a leaked reference from one released too early. Raw
 * pointers kept beside a holder are borrowed and stay valid only while some reference remains. The
 * threaded tests join their threads before they read the plain variables the threads have written.
 */
#include "base/interface_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/interface.h"
#include "base/slim_rw_lock.h"

namespace {

class IProbe : public IInterface {
public:
    virtual IProbe* GetChild() = 0;

protected:
    // Protected, so that code holding an IProbe pointer cannot delete the object and has to go
    // through Release.
    ~IProbe() = default;
};

// Tells the test when it is destroyed; may own a reference to a child probe.
class CProbe : public common::SuicideRefCounter<IProbe> {
public:
    // Takes over the caller's reference to child without an AddRef; the destructor gives it back.
    // The flag must outlive the probe.
    explicit CProbe(bool* destroyed, IProbe* child = nullptr) : destroyed_(destroyed), child_(child) {}
    ~CProbe() override
    {
        if (child_ != nullptr) {
            child_->Release();
        }
        *destroyed_ = true;
    }
    // Returns a borrowed pointer: the count stays as it is, and the child may go when this probe
    // goes.
    IProbe* GetChild() override { return child_; }

private:
    bool* destroyed_;
    IProbe* child_;
};

// Reads the count without a getter: AddRef raises it and Release returns it lowered again. The
// object must still hold at least one reference, or Release would destroy it.
int32_t CountOf(IInterface* object)
{
    object->AddRef();
    return object->Release();
}

using ProbePtr = common::CInterfacePtr<IProbe>;

TEST(RefCounter, CountsFromOneAndDeletesAtZero)
{
    bool destroyed = false;
    auto* probe = new CProbe(&destroyed);
    EXPECT_EQ(probe->AddRef(), 2);
    EXPECT_EQ(probe->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(probe->Release(), 0);
    EXPECT_TRUE(destroyed);
}

// An object counted without being an interface sees every count, not only 0.
TEST(RefCounter, NotifyOverEmptyBaseReportsEveryCount)
{
    // The notification replaces automatic deletion, so this type has to delete itself at 0. It
    // records the count first, because its members are gone after the delete.
    struct CCached : common::NotifyRefCounter<common::detail::EmptyClass> {
        explicit CCached(std::vector<int32_t>* seen) : seen_(seen) {}
        void OnCountChanged(int32_t count) override
        {
            seen_->push_back(count);
            if (count == 0) {
                delete this;
            }
        }
        std::vector<int32_t>* seen_;
    };
    std::vector<int32_t> seen;
    auto* cached = new CCached(&seen);
    cached->AddRef();
    cached->AddRef();
    cached->Release();
    cached->Release();
    cached->Release();
    // The two AddRef calls raise the count to 3 but are not reported; only the three releases show
    // up.
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 1, 0}));
}

// Two threads drop their references at once: the release that is not the last
// must leave the object alone, since the other may already be deleting it
// (ThreadSanitizer sees the look-up of the notification racing the delete).
TEST(RefCounter, ConcurrentReleasesLeaveTheObjectToTheLast)
{
    for (int round = 0; round < 200; ++round) {
        bool destroyed = false;
        auto* probe = new CProbe(&destroyed);
        probe->AddRef();
        // Holds the second thread in a spin loop until this one is ready, so that the two releases
        // overlap as closely as possible. Thread start-up alone would mostly run them one after
        // the other.
        std::atomic<bool> go{false};
        std::thread other([&] {
            while (!go.load(std::memory_order_acquire)) {
            }
            probe->Release();
        });
        go.store(true, std::memory_order_release);
        probe->Release();
        // The join comes before the check because either thread may be the one that deletes the
        // probe and writes destroyed.
        other.join();
        ASSERT_TRUE(destroyed);
    }
}

TEST(InterfaceId, EqualOnlyWhenEveryFieldMatches)
{
    constexpr common::InterfaceId base = {
        0x64502E7C, 0x721E, 0x4B2A, {0xB4, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDF}};
    EXPECT_TRUE(base == base);
    struct Case {
        const char* name;
        common::InterfaceId other;
    };
    // Each row changes one field of base by one, so a comparison that leaves out a field, or the
    // ends of the byte array, fails under that row's name.
    const Case cases[] = {
        {"data1", {0x64502E7D, 0x721E, 0x4B2A, {0xB4, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDF}}},
        {"data2", {0x64502E7C, 0x721F, 0x4B2A, {0xB4, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDF}}},
        {"data3", {0x64502E7C, 0x721E, 0x4B2B, {0xB4, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDF}}},
        {"first byte", {0x64502E7C, 0x721E, 0x4B2A, {0xB5, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDF}}},
        {"last byte", {0x64502E7C, 0x721E, 0x4B2A, {0xB4, 0xCC, 0xF2, 0x75, 0x0C, 0xAE, 0xFE, 0xDE}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(base == c.other) << c.name;
    }
}

TEST(InterfacePtr, AdoptingAndSharingConstructors)
{
    bool destroyed = false;
    auto* probe = new CProbe(&destroyed);
    {
        // Construction from a raw pointer adopts the reference the probe was born with, so the
        // count stays 1; Share adds one of its own. At the end of the block the three filled
        // holders drop the count from 3 to 0.
        ProbePtr adopted(probe);
        EXPECT_EQ(CountOf(probe), 1);
        ProbePtr shared = ProbePtr::Share(probe);
        EXPECT_EQ(CountOf(probe), 2);
        ProbePtr copied(shared);
        EXPECT_EQ(CountOf(probe), 3);
        ProbePtr moved(std::move(copied));
        EXPECT_EQ(CountOf(probe), 3);
        EXPECT_EQ(copied.Get(), nullptr);
        EXPECT_EQ(moved.Get(), probe);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(ProbePtr::Share(nullptr));
}

TEST(InterfacePtr, ResetWithTheHeldPointerDropsOnlyTheHoldersReference)
{
    bool destroyed = false;
    auto* probe = new CProbe(&destroyed);
    ProbePtr holder(probe);
    probe->AddRef();  // the caller's reference, handed over by Reset
    // Reset adopts its argument even when it is the held pointer. The count is 2 here, the
    // holder's old reference goes, and the one added above remains.
    holder.Reset(probe);
    EXPECT_EQ(holder.Get(), probe);
    EXPECT_EQ(CountOf(probe), 1);
    holder.Reset();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(holder);
    holder.Reset();  // empty: nothing happens
    EXPECT_FALSE(holder);
}

TEST(InterfacePtr, AssignFromPointer)
{
    bool destroyedA = false;
    bool destroyedB = false;
    auto* a = new CProbe(&destroyedA);
    auto* b = new CProbe(&destroyedB);
    // Assigning a raw pointer shares it, unlike the constructor and Reset, which adopt. That is
    // why the test still owns a reference to b at the end and has to release it.
    ProbePtr holder(a);
    holder = a;  // the held pointer itself: nothing changes
    EXPECT_EQ(CountOf(a), 1);
    holder = b;  // shares b, releases a
    EXPECT_TRUE(destroyedA);
    EXPECT_EQ(CountOf(b), 2);
    holder = nullptr;
    EXPECT_FALSE(holder);
    EXPECT_EQ(CountOf(b), 1);
    b->Release();
    EXPECT_TRUE(destroyedB);
}

// The new object may be kept alive only by the old one: its reference must be
// taken before the old one goes.
TEST(InterfacePtr, AssignKeepsAnObjectOwnedOnlyByTheOldOne)
{
    bool childDestroyed = false;
    bool parentDestroyed = false;
    auto* child = new CProbe(&childDestroyed);
    ProbePtr holder(new CProbe(&parentDestroyed, child));
    // The child's count goes from 1 to 2 when the holder takes its reference, then back to 1 as
    // the dying parent releases its own. In the opposite order it would reach 0 and holder would
    // point to a deleted object.
    holder = holder.Get()->GetChild();
    EXPECT_TRUE(parentDestroyed);
    EXPECT_FALSE(childDestroyed);
    EXPECT_EQ(holder.Get(), child);
    EXPECT_EQ(CountOf(child), 1);
}

TEST(InterfacePtr, MoveAssign)
{
    bool destroyedA = false;
    bool destroyedB = false;
    auto* a = new CProbe(&destroyedA);
    ProbePtr first(a);
    ProbePtr second = ProbePtr::Share(a);
    // A moved-from holder is therefore not always empty: when both hold the same object, the
    // source keeps its pointer.
    second = std::move(first);  // same object: both keep their reference
    EXPECT_EQ(first.Get(), a);
    EXPECT_EQ(second.Get(), a);
    EXPECT_EQ(CountOf(a), 2);

    auto* b = new CProbe(&destroyedB);
    ProbePtr other(b);
    first = std::move(other);  // a loses one reference, b moves without a count change
    EXPECT_EQ(other.Get(), nullptr);
    EXPECT_EQ(first.Get(), b);
    EXPECT_EQ(CountOf(a), 1);
    EXPECT_EQ(CountOf(b), 1);
    // second held the last reference to a, so this assignment destroys a while b only changes
    // holders.
    second = std::move(first);
    EXPECT_TRUE(destroyedA);
    EXPECT_FALSE(destroyedB);
    EXPECT_EQ(second.Get(), b);
}

TEST(InterfacePtr, CopyAssign)
{
    bool destroyedA = false;
    bool destroyedB = false;
    ProbePtr first(new CProbe(&destroyedA));
    ProbePtr second(new CProbe(&destroyedB));
    IProbe* a = first.Get();
    first = first;  // a self assignment must not lock the holder twice
    EXPECT_EQ(CountOf(a), 1);
    second = first;
    EXPECT_TRUE(destroyedB);
    EXPECT_EQ(CountOf(a), 2);
    second = first;  // already the same object
    EXPECT_EQ(CountOf(a), 2);
    ProbePtr empty;
    // Copying an empty holder releases the old object just as assigning nullptr does.
    second = empty;
    EXPECT_FALSE(second);
    EXPECT_EQ(CountOf(a), 1);
}

TEST(InterfacePtr, DetachHandsOverTheReference)
{
    ProbePtr empty;
    EXPECT_EQ(empty.Detach(), nullptr);

    bool destroyed = false;
    ProbePtr holder(new CProbe(&destroyed));
    // The count does not change; the reference now belongs to the caller, who must release it.
    IProbe* probe = holder.Detach();
    EXPECT_FALSE(holder);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(probe->Release(), 0);
    EXPECT_TRUE(destroyed);
}

// Two threads assigning two holders to each other, while others read them,
// must neither deadlock nor lose or leak references.
TEST(InterfacePtr, ConcurrentCrossAssignment)
{
    bool destroyedA = false;
    bool destroyedB = false;
    auto* a = new CProbe(&destroyedA);
    auto* b = new CProbe(&destroyedB);
    {
        ProbePtr left(a);
        ProbePtr right(b);
        // The spares keep one reference to each probe throughout, so neither can die while the
        // other two holders are swapped about.
        ProbePtr spare = ProbePtr::Share(a);
        ProbePtr spareB = ProbePtr::Share(b);
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            while (!stop.load()) {
                // The copy owns a reference of its own, so what it points to stays alive even if
                // left is reassigned right after.
                ProbePtr copy(left);
                EXPECT_TRUE(copy.Get() == a || copy.Get() == b);
            }
        });
        std::thread t1([&] {
            for (int i = 0; i < 20000; ++i) {
                left = right;
                left = spare;
            }
        });
        std::thread t2([&] {
            for (int i = 0; i < 20000; ++i) {
                right = left;
                right = spareB;
            }
        });
        t1.join();
        t2.join();
        // Set only after both writers have finished, so the reader keeps running against them to
        // the end.
        stop = true;
        reader.join();
        // The last assignments are left = spare and right = spareB, so however the threads
        // interleave, each probe ends with two holders.
        EXPECT_EQ(CountOf(a), 2);
        EXPECT_EQ(CountOf(b), 2);
    }
    EXPECT_TRUE(destroyedA);
    EXPECT_TRUE(destroyedB);
}

TEST(SlimRWLock, WritersExcludeReadersAndEachOther)
{
    common::CSlimRWLock lock;
    // Plain ints on purpose: the lock alone must order the accesses. Both rise under one exclusive
    // lock, so a reader that sees them differ has overlapped a writer.
    int first = 0;
    int second = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                std::unique_lock guard(lock);
                ++first;
                ++second;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
            std::shared_lock guard(lock);
            if (first != second) {
                torn = true;
            }
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_FALSE(torn);
    // Two writers with 5000 rounds each; a lower sum would mean lost increments.
    EXPECT_EQ(first, 10000);
    // A held exclusive lock refuses readers, and a held shared lock refuses writers. Each
    // successful try is undone by the unlock of its own kind before the next mode is tried.
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_shared());
    lock.unlock();
    EXPECT_TRUE(lock.try_lock_shared());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock_shared();
}

}  // namespace
