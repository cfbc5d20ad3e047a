/*
 * Checks the store that makes, finds and removes parts by number, and the tree of parents and
 * children kept on those parts. Registry tests start from a locked layer root with a recording
 * controller; adding, moving or removing a part rewrites child lists and parent numbers in the
 * models, where the tests read them back. Refusals arrive as text in the services double, dropped
 * focus and forgotten parts as numbers in the controller. The count of alpha clipper users is
 * tested alone and through the registry.
 */
#include "parts/core/parts_registry.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/gui_component.h"
#include "parts/core/gui_controller.h"
#include "parts/core/parts_services.h"

namespace partsengine {
namespace {

// Keeps the two channels apart: invalid numbers are expected as program errors, cycles as notices.
class CRegistryServices : public CPartsServices {
public:
    void ShowProgramError(const std::string& text) override { programErrors.push_back(text); }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> programErrors;
    std::vector<std::string> notices;
};

// Stores numbers and not pointers, because a part may be gone by the time a test looks.
class CRecordingController : public CGUIController {
public:
    void DropFocus(CGUIComponent& part) override { dropped.push_back(part.GetNumber()); }
    void ForgetPart(CGUIComponent& part) override { forgotten.push_back(part.GetNumber()); }
    std::vector<int32_t> dropped;
    std::vector<int32_t> forgotten;
};

constexpr int32_t kRoot = kLayerNumberFirst;

class PartsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = registry.GetOrCreateComponent(kRoot);
        // The number alone does not make a layer root: kRoot + 5 is accepted as an ordinary child
        // in a later test, whereas this part, with its controller and lock, is refused as one.
        root->SetOwningController(&controller);
        root->SetSystemLock(true);
    }
    // Here and in Parent(), n must name an existing part: FindComponent gives null for a missing
    // one, and the result is used unchecked.
    std::vector<int32_t> Children(int32_t n) { return registry.FindComponent(n)->Model().children; }
    int32_t Parent(int32_t n) { return registry.FindComponent(n)->Model().parentNumber; }

    // Declaration order matters. The registry holds a pointer to the services and its parts reach
    // the controller, so both come before it and are destroyed after it.
    CRegistryServices services;
    CRecordingController controller;
    CPartsRegistry registry{&services};
    std::shared_ptr<CGUIComponent> root;
};

TEST_F(PartsRegistryTest, NumbersBelowOneHaveNoPartAndAreRefusedAsChildrenWithTheirNumber)
{
    struct Case {
        int32_t number;
        const char* message;
    };
    for (const Case& c :
         {Case{0, "無効なパーツ番号【 0 】です\n"_sj}, Case{-5, "無効なパーツ番号【 -5 】です\n"_sj}}) {
        SCOPED_TRACE(c.number);
        services.programErrors.clear();
        EXPECT_EQ(registry.GetOrCreateComponent(c.number), nullptr);
        EXPECT_EQ(registry.GetOrCreatePartsList(c.number), nullptr);
        EXPECT_FALSE(registry.CreateComponent(c.number));
        EXPECT_FALSE(root->AdoptChild(c.number));
        root->AddChild(c.number);
        EXPECT_TRUE(Children(kRoot).empty());
        // Five calls leave two messages, which fits the two child calls reporting the number and
        // the three registry calls failing quietly.
        EXPECT_EQ(services.programErrors, (std::vector<std::string>{c.message, c.message}));
    }
}

TEST_F(PartsRegistryTest, BucketsHoldTenThousandConsecutiveNumbers)
{
    ASSERT_TRUE(registry.CreateComponent(9999));
    ASSERT_TRUE(registry.CreateComponent(10000));
    CPartsList* low = registry.FindPartsList(9999);
    CPartsList* high = registry.FindPartsList(10000);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_NE(low, high);
    // Buckets start at multiples of 10000: 9999 falls into base 0, while 10000 to 19999 share base
    // 10000. A bucket may exist with a number in it unused, so 19999 finds the bucket but no part.
    EXPECT_EQ(low->GetBase(), 0);
    EXPECT_EQ(high->GetBase(), 10000);
    EXPECT_EQ(high, registry.FindPartsList(19999));
    EXPECT_EQ(registry.FindComponent(19999), nullptr);
    // Finding never makes a bucket.
    EXPECT_EQ(registry.FindPartsList(20000), nullptr);
    // A bucket for this number would start at 2147480000 and reach past the top of int32_t;
    // looking there must still simply give null.
    EXPECT_EQ(registry.FindComponent(INT32_MAX), nullptr);
    std::vector<int32_t> used;
    registry.CollectUsedNumbers(used);
    // The numbers come out ascending and include the root made by the fixture.
    EXPECT_EQ(used, (std::vector<int32_t>{9999, 10000, kRoot}));
}

TEST_F(PartsRegistryTest, NewPartsAreToldToTheStackAndMarkLayerNumbers)
{
    struct CAdopter : IMakeGUIComponent {
        void AttachToActiveRoot(CGUIComponent& part) override { made.push_back(part.GetNumber()); }
        std::vector<int32_t> made;
    } adopter;
    registry.SetStack(&adopter);
    registry.CreateComponent(5);
    // Part 5 exists by now, so this call makes nothing and the stack must not hear of it twice.
    registry.CreateComponent(5);
    registry.CreateComponent(kRoot + 1);
    // The adopter is local while the registry belongs to the fixture and outlives it, so the
    // pointer has to be withdrawn. Part 6 is then made without being announced.
    registry.SetStack(nullptr);
    registry.CreateComponent(6);
    EXPECT_EQ(adopter.made, (std::vector<int32_t>{5, kRoot + 1}));
    EXPECT_TRUE(registry.LayerNumbers().IsUsed(kRoot + 1));
    EXPECT_FALSE(registry.LayerNumbers().IsUsed(5));
    EXPECT_TRUE(registry.Remove(kRoot + 1));
    EXPECT_FALSE(registry.LayerNumbers().IsUsed(kRoot + 1));
    // The first Remove released both the part and its layer number, so a second one finds nothing
    // and says so.
    EXPECT_FALSE(registry.Remove(kRoot + 1));
}

TEST_F(PartsRegistryTest, RemovingAParentAppendsItsChildrenToTheLayerRoot)
{
    root->AddChild(1);
    root->AddChild(2);
    registry.FindComponent(2)->AddChild(10);
    registry.FindComponent(2)->AddChild(11);
    EXPECT_TRUE(registry.Remove(2));
    // Part 2 loses its place and its children join at the end in their own order: {1, 2} becomes
    // {1, 10, 11}.
    EXPECT_EQ(Children(kRoot), (std::vector<int32_t>{1, 10, 11}));
    EXPECT_EQ(Parent(10), kRoot);
    EXPECT_EQ(Parent(11), kRoot);
    EXPECT_EQ(registry.FindComponent(2), nullptr);
}

TEST_F(PartsRegistryTest, APartRemovedDuringAWalkLivesUntilTheOutermostWalkEnds)
{
    root->AddChild(1);
    root->AddChild(2);
    // Weak pointers watch the lifetime without extending it; a shared_ptr here would hide an early
    // or a late release.
    std::weak_ptr<CGUIComponent> first = registry.FindComponent(1);
    std::weak_ptr<CGUIComponent> second = registry.FindComponent(2);
    std::vector<int32_t> visited;
    {
        CPartsRegistry::CWalk outer(registry);
        {
            CPartsRegistry::CWalk inner(registry);
            // Removing the child being visited leaves the walk on a part that still exists.
            root->ForEachChildInPlace([&](CGUIComponent& child) {
                visited.push_back(child.GetNumber());
                if (child.GetNumber() == 1) {
                    EXPECT_TRUE(registry.Remove(1));
                    EXPECT_EQ(child.GetNumber(), 1);
                }
            });
        }
        // The inner walk has ended but the outer one has not: part 1 can no longer be looked up,
        // yet the object is still alive.
        EXPECT_EQ(registry.FindComponent(1), nullptr);
        EXPECT_EQ(registry.PeekComponent(1), nullptr);
        EXPECT_FALSE(first.expired());
    }
    // Only the first visit is pinned down. The child list shrank under the walk, and whether part
    // 2 was visited as well is left open.
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.front(), 1);
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());
    EXPECT_EQ(Children(kRoot), (std::vector<int32_t>{2}));

    // Without a walk a removed part goes at once.
    EXPECT_TRUE(registry.Remove(2));
    EXPECT_TRUE(second.expired());
}

TEST_F(PartsRegistryTest, CyclesAreRefusedWithThePathAndChangeNothing)
{
    struct Case {
        const char* name;
        int32_t parent;
        const char* path;
    };
    root->AddChild(100);
    registry.FindComponent(100)->AddChild(200);
    registry.FindComponent(200)->AddChild(300);
    // Part 100 is offered to itself and to its descendants. The path starts at the child and then
    // climbs from the intended parent: for 300 it reads 100, 300, 200, 100.
    for (const Case& c :
         {Case{"self", 100, "子 100 -> 100 親"_sj}, Case{"child", 200, "子 100 -> 200 -> 100 親"_sj},
          Case{"grandchild", 300, "子 100 -> 300 -> 200 -> 100 親"_sj}}) {
        SCOPED_TRACE(c.name);
        services.notices.clear();
        registry.FindComponent(c.parent)->AddChild(100);
        EXPECT_EQ(services.notices, std::vector<std::string>{
                                        std::string("パーツの親子関係に循環が発生しました。\n"_sj) + c.path});
        // The refusal must come before the child is taken from its old parent; otherwise 100 would
        // end up with no parent at all.
        EXPECT_EQ(Parent(100), kRoot);
        EXPECT_EQ(Children(kRoot), std::vector<int32_t>{100});
        EXPECT_EQ(Children(100), std::vector<int32_t>{200});
        EXPECT_EQ(Children(200), std::vector<int32_t>{300});
        EXPECT_TRUE(Children(300).empty());
    }
}

TEST_F(PartsRegistryTest, LayerRootsNeverBecomeChildrenAndKeepTheirOwn)
{
    root->AddChild(1);
    registry.FindComponent(1)->AddChild(kRoot);
    EXPECT_EQ(Parent(kRoot), 0);
    EXPECT_EQ(Children(1), std::vector<int32_t>{});
    // Detached parts go to the layer root, so detaching one from the root itself leaves it where
    // it was.
    root->DetachChild(1);
    EXPECT_EQ(Children(kRoot), std::vector<int32_t>{1});
}

TEST_F(PartsRegistryTest, AdoptionWithinOneLayerDropsTheChildsFocusAndMovesIt)
{
    root->AddChild(1);
    root->AddChild(2);
    registry.FindComponent(2)->AddChild(1);
    // Fresh parts belong to no layer yet; only the move within the layer drops.
    EXPECT_EQ(controller.dropped, std::vector<int32_t>{1});
    EXPECT_EQ(Children(kRoot), std::vector<int32_t>{2});
    EXPECT_EQ(Children(2), std::vector<int32_t>{1});
    // The layer root is still the same although part 1 now sits two levels below it.
    EXPECT_EQ(registry.FindComponent(1)->GetLayerRoot(), root.get());
}

TEST_F(PartsRegistryTest, InsertChildPlacesByIndex)
{
    struct Case {
        int32_t index;
        std::vector<int32_t> expected;
    };
    // Indexes outside the list are clamped: -3 acts as 0, and 9 acts as 3, which appends.
    for (const Case& c : {Case{-3, {4, 1, 2, 3}}, Case{0, {4, 1, 2, 3}}, Case{1, {1, 4, 2, 3}},
                          Case{3, {1, 2, 3, 4}}, Case{9, {1, 2, 3, 4}}}) {
        SCOPED_TRACE(c.index);
        auto parent = registry.GetOrCreateComponent(50);
        // Part 50 is reused by all cases. Emptying its list by hand leaves the children's parent
        // numbers at 50, so from the second case on AddChild also meets children that name this
        // parent but are missing from its list.
        parent->Model().children.clear();
        for (int32_t n : {1, 2, 3}) {
            parent->AddChild(n);
        }
        parent->InsertChild(c.index, 4);
        EXPECT_EQ(parent->Model().children, c.expected);
        EXPECT_EQ(
            parent->IndexOfChild(4),
            static_cast<int32_t>(std::find(c.expected.begin(), c.expected.end(), 4) - c.expected.begin()));
    }
}

TEST_F(PartsRegistryTest, DetachAndMoveToLayerRoot)
{
    root->AddChild(1);
    auto one = registry.FindComponent(1);
    one->AddChild(2);
    one->AddChild(3);
    one->AddChild(4);
    // Every part that leaves is appended to the root: first 3, then 4 through MoveToLayerRoot, and
    // last the remaining 2, which gives {1, 3, 4, 2}.
    one->DetachChild(3);
    EXPECT_EQ(Children(1), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(Children(kRoot), (std::vector<int32_t>{1, 3}));
    registry.FindComponent(4)->MoveToLayerRoot();
    EXPECT_EQ(Children(kRoot), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(Parent(4), kRoot);
    one->DetachAllChildren();
    EXPECT_EQ(Children(kRoot), (std::vector<int32_t>{1, 3, 4, 2}));
    EXPECT_TRUE(Children(1).empty());
}

TEST_F(PartsRegistryTest, ClearRemovesOrdinaryPartsBeforeLayerRoots)
{
    // kRoot + 5 sorts after the root: removed in number order it would find
    // its layer's controller already gone.
    root->AddChild(kRoot + 5);
    registry.FindComponent(kRoot + 5)->AddChild(2);
    root->AddChild(1);
    std::weak_ptr<CGUIComponent> watched = registry.FindComponent(2);
    // The fixture's own reference is given up first, since it would keep the layer root alive past
    // Clear().
    root.reset();
    registry.Clear();
    EXPECT_TRUE(watched.expired());
    // Sorted because the order among the ordinary parts is not what is being checked.
    std::sort(controller.forgotten.begin(), controller.forgotten.end());
    EXPECT_EQ(controller.forgotten, (std::vector<int32_t>{1, 2, kRoot + 5}));
    EXPECT_EQ(registry.GetBucketCount(), 0);
    std::vector<int32_t> used;
    registry.CollectUsedNumbers(used);
    EXPECT_TRUE(used.empty());
    EXPECT_FALSE(registry.LayerNumbers().IsUsed(kRoot + 5));
}

TEST_F(PartsRegistryTest, RevalidationDropsMissingRootsAndCycles)
{
    root->AddChild(1);
    auto one = registry.FindComponent(1);
    one->AddChild(2);
    registry.FindComponent(2)->AddChild(3);
    // A damaged tree, as a load may bring: a missing part, a layer root, a
    // cycle back to 1 and a duplicate.
    one->Model().children = {2, 77, kRoot, 2};
    // Writing the lists directly goes round the checks of AddChild, which would have refused these
    // entries.
    registry.FindComponent(3)->Model().children = {1};
    services.notices.clear();
    root->RevalidateChildren();
    // From {2, 77, root, 2} only the first 2 survives: 77 does not exist and is not made on the
    // way, a layer root cannot be a child, and the second 2 is a duplicate.
    EXPECT_EQ(Children(1), (std::vector<int32_t>{2}));
    EXPECT_TRUE(Children(3).empty());
    EXPECT_EQ(Parent(3), 2);
    EXPECT_EQ(registry.FindComponent(77), nullptr);
    // Only the cycle is worth a notice; the other entries are dropped without one.
    EXPECT_EQ(services.notices.size(), 1u);
}

TEST(AlphaClipperManagerTest, CountsUsersAndKeepsEntriesAtZero)
{
    CAlphaClipperManager clippers;
    clippers.AddUser(7);
    clippers.AddUser(7);
    clippers.AddUser(0);
    clippers.AddUser(-1);
    // Removing a user of an unknown clipper must not create an entry for it, and 0 and -1 are
    // never entered at all.
    clippers.RemoveUser(8);
    EXPECT_EQ(clippers.GetUserCount(7), 2);
    EXPECT_FALSE(clippers.IsRegistered(0));
    EXPECT_FALSE(clippers.IsRegistered(8));
    clippers.RemoveUser(7);
    clippers.RemoveUser(7);
    EXPECT_EQ(clippers.GetUserCount(7), 0);
    // Being registered and having users are separate: the entry outlives its last user.
    EXPECT_TRUE(clippers.IsRegistered(7));
}

TEST_F(PartsRegistryTest, AClipperAnywhereBelowIsFoundAndADestroyedUserLetsGo)
{
    root->AddChild(1);
    registry.FindComponent(1)->AddChild(2);
    auto user = registry.GetOrCreateComponent(3);
    user->Model().alphaClipper = 2;
    // The model field was set directly, so the matching count has to be raised by hand.
    registry.AlphaClippers().AddUser(2);
    EXPECT_TRUE(root->IsAlphaClipperInSubtree());
    // Part 3 uses a clipper but is none itself, and has none below it; the root finds clipper 2
    // two levels down.
    EXPECT_FALSE(user->IsAlphaClipperInSubtree());
    // The count falls when the part is destroyed, so this handle has to go before Remove or it
    // would keep the part alive.
    user.reset();
    registry.Remove(3);
    EXPECT_EQ(registry.AlphaClippers().GetUserCount(2), 0);
}

TEST_F(PartsRegistryTest, GlobalZAddsTheAncestors)
{
    root->AddChild(1);
    registry.FindComponent(1)->AddChild(2);
    root->Model().z = 5;
    registry.FindComponent(1)->Model().z = 10;
    registry.FindComponent(2)->Model().z = -3;
    // 5 from the root, 10 from the parent and -3 of its own make 12.
    EXPECT_EQ(registry.FindComponent(2)->GetGlobalZ(), 12);
}

}  // namespace
}  // namespace partsengine
