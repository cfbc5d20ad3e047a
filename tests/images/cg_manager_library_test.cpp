/*
 * Drives the global CG manager through its numbered dispatch function. CFrames builds the string,
 * integer and reference arguments and makes each call, while the fixture keeps it beside the
 * archive inherited from CGManagerTest. A test adds its pictures to the archive, calls
 * StartGlobal, and then checks the returned type and value or the integer slots behind the
 * references.
 */
#include "images/cg_manager_library.h"

#include <gtest/gtest.h>

#include "cg_manager_fixture.h"
#include "images/cg_components.h"
#include "vm/library_table.h"
#include "vmlib/library_fixture.h"

namespace cgtest {
namespace {

namespace typecode = ryn3vm::typecode;

// The page heap and argument records of the library tests, driven from this fixture.
class CFrames : public vmlibtest::LibraryTest {
public:
    // TestBody is pure virtual in the gtest base, so this empty body is what lets CFrames be an
    // ordinary member object instead of a registered test.
    void TestBody() override {}
    using LibraryTest::Call;
    using LibraryTest::Int;
    using LibraryTest::RefSlot;
    using LibraryTest::SetUp;
    using LibraryTest::Slot;
    using LibraryTest::String;
    using LibraryTest::TearDown;
};

class CGManagerLibrary : public CGManagerTest {
protected:
    void SetUp() override
    {
        CGManagerTest::SetUp();
        frames.SetUp();
    }
    // Undoes SetUp in reverse, with the global manager released first. The release also runs after
    // tests that never called StartGlobal.
    void TearDown() override
    {
        cgmanager::ReleaseCGManager();
        frames.TearDown();
        CGManagerTest::TearDown();
    }

    // A failed ASSERT here returns only from this helper, so the calling test still runs on.
    void StartGlobal()
    {
        ASSERT_TRUE(cgmanager::CreateCGManager());
        ASSERT_TRUE(cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false));
    }

    CFrames frames;
};

TEST_F(CGManagerLibrary, FunctionsAnswerThroughTheGlobalManager)
{
    archive->Add("pic", SolidQNT(7, 3, {1, 2, 3, 255}));
    StartGlobal();
    auto dispatch = &cgmanager::CGManagerDispatch;
    auto exists = frames.Call(dispatch, 0, frames.String("pic"));
    EXPECT_EQ(exists.type, typecode::kBool);
    EXPECT_EQ(exists.value, 1u);
    EXPECT_EQ(frames.Call(dispatch, 0, frames.String("nothing")).value, 0u);
    auto width = frames.Call(dispatch, 2, frames.String("pic"));
    EXPECT_EQ(width.type, typecode::kInt);
    EXPECT_EQ(width.value, 7u);
    EXPECT_EQ(frames.Call(dispatch, 3, frames.String("pic")).value, 3u);
    EXPECT_EQ(frames.Call(dispatch, 3, frames.String("nothing")).value, 0u);

    // -1 is no possible size, so a slot that was not written stays recognisable.
    frames.Slot(0) = -1;
    frames.Slot(1) = -1;
    auto size = frames.Call(dispatch, 1, frames.String("pic"), frames.RefSlot(typecode::kRefInt, 0),
                            frames.RefSlot(typecode::kRefInt, 1));
    EXPECT_EQ(size.type, typecode::kVoid);
    EXPECT_EQ(frames.Slot(0), 7);
    EXPECT_EQ(frames.Slot(1), 3);
}

TEST_F(CGManagerLibrary, TheSizeIsWrittenOnlyThroughTwoReferences)
{
    archive->Add("pic", SolidQNT(7, 3, {1, 2, 3, 255}));
    StartGlobal();
    auto dispatch = &cgmanager::CGManagerDispatch;
    frames.Slot(0) = -1;
    frames.Slot(1) = -1;
    // The three calls leave out the second reference, replace it with a plain integer, and replace
    // the first one. A single valid reference must not be filled in either.
    frames.Call(dispatch, 1, frames.String("pic"), frames.RefSlot(typecode::kRefInt, 0));
    frames.Call(dispatch, 1, frames.String("pic"), frames.RefSlot(typecode::kRefInt, 0), frames.Int(5));
    frames.Call(dispatch, 1, frames.String("pic"), frames.Int(5), frames.RefSlot(typecode::kRefInt, 1));
    EXPECT_EQ(frames.Slot(0), -1);
    EXPECT_EQ(frames.Slot(1), -1);
}

TEST_F(CGManagerLibrary, OtherNumbersAndAMissingManagerAnswerNothing)
{
    auto dispatch = &cgmanager::CGManagerDispatch;
    // Valid numbers run from 0 to 3, so these lie just below, just above and far above the range.
    for (int function : {-1, 4, 100}) {
        EXPECT_EQ(frames.Call(dispatch, function, frames.String("pic")).type, -1) << function;
    }
    // StartGlobal was never called here, so known functions answer zero and leave the references
    // alone.
    frames.Slot(0) = -1;
    frames.Slot(1) = -1;
    EXPECT_EQ(frames.Call(dispatch, 0, frames.String("pic")).value, 0u);
    EXPECT_EQ(frames.Call(dispatch, 2, frames.String("pic")).value, 0u);
    frames.Call(dispatch, 1, frames.String("pic"), frames.RefSlot(typecode::kRefInt, 0),
                frames.RefSlot(typecode::kRefInt, 1));
    EXPECT_EQ(frames.Slot(0), -1);
    EXPECT_EQ(cgmanager::CGManagerLibrary().Functions().size(), 4u);
}

}  // namespace
}  // namespace cgtest
