/*
 * Checks how struct and global pages own the values in their slots, where a string, struct, array
 * or delegate member is the number of another page in the same table. The fixture's runner plays
 * the script's constructors and destructors and logs its calls, so a test can look at the members
 * at the very moment one runs. Its notice list collects the messages shown for bad accesses, which
 * separates failures that are reported from silent ones. Creation, assignment and release are each
 * followed down to the member pages.
 */
#include "vm/struct_page.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include "heap_fixture.h"
#include "vm/array_page.h"
#include "vm/global_page.h"
#include "vm/string_page.h"

namespace {

using heaptest::HeapTest;
namespace typecode = ryn3vm::typecode;

TEST_F(HeapTest, StructWithoutConstructorGetsFreshMemberPages)
{
    // The second argument asks for the constructor to be run. This struct has none, so its member
    // pages are made directly, as they are when false is passed.
    const int holder = table->CreateStructPage(p.holder, true);
    ASSERT_GE(holder, 0);
    const std::int32_t* members = table->GetStructPage(holder)->GetData();
    EXPECT_NE(table->GetStringPage(members[0]), nullptr);
    EXPECT_NE(table->GetStructPage(members[1]), nullptr);
    EXPECT_NE(table->GetArrayPage(members[2]), nullptr);
    EXPECT_NE(table->GetDelegatePage(members[3]), nullptr);
    EXPECT_NE(table->GetStringPage(table->GetStructPage(members[1])->GetData()[2]), nullptr)
        << "nested struct members are made too";
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(HeapTest, ConstructorRunsOnAStructWithHollowMembers)
{
    int seenObject = -1;
    // Starts at 0 so that the -1 expected below can only come from the body having read the slot.
    int seenString = 0;
    runner.bodies[p.countedConstructor] = [&](int object) {
        seenObject = object;
        seenString = table->GetStructPage(object)->GetData()[1];
        table->GetStructPage(object)->SetInt(0, 7);
        return true;
    };
    const int counted = table->CreateStructPage(p.counted, true);
    ASSERT_GE(counted, 0);
    EXPECT_EQ(seenObject, counted);
    EXPECT_EQ(seenString, -1) << "the constructor fills the page-holding members itself";
    EXPECT_EQ(*table->GetStructPage(counted)->GetIntPointer(0), 7);

    // A constructor that reports failure makes the whole creation fail, so the caller gets -1 and
    // not a half-built struct.
    runner.bodies[p.countedConstructor] = [](int) { return false; };
    const int failed = table->CreateStructPage(p.counted, true);
    EXPECT_EQ(failed, -1);
    // Struct numbers start at 0, so the count itself is the first one out of range.
    EXPECT_EQ(table->CreateStructPage(image.GetStructCount(), true), -1) << "no such struct";
}

TEST_F(HeapTest, DestructorRunsBeforeTheMembersGo)
{
    const int counted = table->CreateStructPage(p.counted, false);
    // The number is read now because the struct page that holds it is gone after the release.
    const int text = table->GetStructPage(counted)->GetData()[1];
    bool textAliveInDestructor = false;
    // Looks the string up while the destructor is running: a script destructor may still read its
    // members, so they must outlive it.
    runner.bodies[p.countedDestructor] = [&](int) {
        textAliveInDestructor = table->Exists(text);
        return true;
    };
    ASSERT_TRUE(table->Release(counted));
    EXPECT_TRUE(textAliveInDestructor);
    EXPECT_FALSE(table->Exists(text));
    // Each logged call pairs the function number with the object it ran on.
    EXPECT_EQ(runner.calls.back(), std::make_pair(p.countedDestructor, counted));
}

TEST_F(HeapTest, FailingDestructorKeepsTheMemberPages)
{
    const int counted = table->CreateStructPage(p.counted, false);
    const int text = table->GetStructPage(counted)->GetData()[1];
    // A destructor that returns false stops the release of the members, but the struct's own
    // number is freed all the same and Release still returns true.
    runner.bodies[p.countedDestructor] = [](int) { return false; };
    ASSERT_TRUE(table->Release(counted));
    EXPECT_FALSE(table->Exists(counted));
    EXPECT_TRUE(table->Exists(text));
}

TEST_F(HeapTest, StructAccessorsCheckIndexAndType)
{
    const int point = table->CreateStructPage(p.point, false);
    IVMStruct* object = table->GetStructPage(point);

    EXPECT_STREQ(object->GetName(), "Point");
    EXPECT_EQ(object->GetCount(), 3);
    EXPECT_TRUE(object->SetInt(0, 5));
    EXPECT_TRUE(object->SetFloat(1, 2.5f));
    EXPECT_TRUE(object->SetString(2, "p"));
    EXPECT_EQ(*object->GetIntPointer(0), 5);
    EXPECT_EQ(*object->GetFloatPointer(1), 2.5f);
    EXPECT_STREQ(object->GetString(2)->GetText(), "p");
    EXPECT_TRUE(notices.texts.empty());

    // A member asked for as the wrong type gives null or false with no notice, so a caller may use
    // these getters to probe a type.
    EXPECT_EQ(object->GetFloatPointer(0), nullptr) << "wrong type: silent";
    EXPECT_FALSE(object->SetInt(1, 1));
    EXPECT_EQ(object->GetStruct(2), nullptr);
    EXPECT_TRUE(notices.texts.empty());

    // An index outside 0 to 2 is treated differently: each such access adds one notice, hence two
    // equal texts for the two calls.
    EXPECT_EQ(object->GetType(3), -1);
    EXPECT_EQ(object->GetIntPointer(-1), nullptr);
    EXPECT_EQ(notices.texts, (std::vector<std::string>(2, "データ範囲外のアクセス【 CStructPage 】"_sj)));
}

TEST_F(HeapTest, AssignCopiesMembersIntoTheTargetsOwnPages)
{
    const int a = table->CreateStructPage(p.holder, false);
    const int b = table->CreateStructPage(p.holder, false);
    IVMStruct* source = table->GetStructPage(b);
    source->SetString(0, "from b");
    source->GetStruct(1)->SetInt(0, 3);
    // The target's array has not been allocated, so the assignment has to give it two elements
    // before copying.
    source->GetArray(2)->Alloc(2);
    source->GetArray(2)->SetInt(1, 8);
    // A snapshot of the target's four slots. Assigning must write through these page numbers and
    // not replace them, or both structs would share pages and a change to one would show in the
    // other.
    const std::vector<std::int32_t> before(table->GetStructPage(a)->GetData(),
                                           table->GetStructPage(a)->GetData() + 4);

    ASSERT_TRUE(table->GetStructPage(a)->Assign(source));
    IVMStruct* target = table->GetStructPage(a);
    EXPECT_EQ(std::vector<std::int32_t>(target->GetData(), target->GetData() + 4), before)
        << "members keep their own pages";
    EXPECT_STREQ(target->GetString(0)->GetText(), "from b");
    EXPECT_EQ(*target->GetStruct(1)->GetIntPointer(0), 3);
    EXPECT_EQ(*target->GetArray(2)->GetIntPointer(1), 8);

    const int point = table->CreateStructPage(p.point, false);
    // Three members against four: the count is compared, and a mismatch is refused.
    EXPECT_FALSE(target->Assign(table->GetStructPage(point))) << "different member counts";
    EXPECT_FALSE(target->Assign(nullptr));
}

TEST_F(HeapTest, GlobalInterfaceReadsAndWritesByDeclaration)
{
    const int n = MakeGlobals();
    IVMGlobal* globals = table->GetGlobalPage(n);

    EXPECT_STREQ(globals->GetName(1), "gText");
    EXPECT_EQ(globals->GetCount(), 5);
    EXPECT_EQ(globals->GetType(2), typecode::kStruct);
    const std::int32_t value = 12;
    // The untyped pointer is read according to the declared type: an int global takes the address
    // of a word, a string global the characters themselves.
    EXPECT_TRUE(globals->Set(0, &value));
    EXPECT_EQ(*static_cast<std::int32_t*>(globals->GetPointer(0)), 12);
    EXPECT_TRUE(globals->Set(1, "text"));
    // GetPointer is untyped as well, so the cast must match the declaration: the word for an int,
    // the page's interface for a string or struct.
    EXPECT_STREQ(static_cast<IString*>(globals->GetPointer(1))->GetText(), "text");
    EXPECT_EQ(static_cast<IVMStruct*>(globals->GetPointer(2))->GetCount(), 3);
    EXPECT_EQ(globals->GetPointer(4), nullptr) << "a delegate global has no pointer";
    EXPECT_TRUE(notices.texts.empty());

    // Kept because the next write replaces the only copy of the number in the slot.
    const int delegate = table->GetGlobalPage(n)->GetSlots()[4];
    const std::int32_t raw = 99;
    EXPECT_TRUE(globals->Set(4, &raw)) << "the raw word, uncounted";
    EXPECT_EQ(table->GetGlobalPage(n)->GetSlots()[4], 99);
    EXPECT_EQ(table->GetRefCount(delegate), 1);
    // Puts the delegate's number back, so that the slot again names the page whose reference it
    // holds.
    table->GetGlobalPage(n)->GetSlots()[4] = delegate;

    // A struct global cannot be set as a whole. This refusal has its own notice, and the two bad
    // indexes after it give the range notice, which makes three in this order.
    EXPECT_FALSE(globals->Set(2, "x"));
    EXPECT_EQ(globals->GetType(-1), -1);
    EXPECT_EQ(globals->GetName(5), nullptr);
    EXPECT_EQ(notices.texts, (std::vector<std::string>{"このメンバには設定できない【 CGlobalPage 】"_sj,
                                                       "データ範囲外のアクセス【 CGlobalPage 】"_sj,
                                                       "データ範囲外のアクセス【 CGlobalPage 】"_sj}));
}

TEST_F(HeapTest, ReleasingTheGlobalPageReleasesItsVariablesAndForgetsIt)
{
    const int n = MakeGlobals();
    const int text = table->GetGlobalPage(n)->GetSlots()[1];
    ASSERT_TRUE(table->Release(n));
    EXPECT_FALSE(table->Exists(text));
    // The table remembers which page holds the globals and must drop that number on release, since
    // it no longer names a live page.
    EXPECT_EQ(table->GetGlobalPageNumber(), -1);
}

}  // namespace
