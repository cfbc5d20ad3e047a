/*
 * Calls the script library's functions by number through its dispatcher and checks the type and
 * value each one answers, along with the effect on the global sprite engine. The main fixture
 * creates that engine over a recording device, with a fake clock behind the interface provider,
 * and Call turns its arguments into a script call. Tests then compare the answer with what the
 * engine itself reports. The engine is global, so each test has to release it again, and the test
 * of the library without an engine begins by releasing it.
 */
#include "graphics/sprite_engine_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/debug_output.h"
#include "graphics/screen_capture.h"
#include "graphics/sprite_engine_component.h"
#include "sprite_engine_fixture.h"
#include "support/script_arguments.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"

namespace {

using spritetest::FakeHost;
using spritetest::FakeTimer;
namespace typecode = ryn3vm::typecode;
using Args = std::vector<ryn3vm::ScriptArgument>;

// The global engine of the component list over the recording device.
class SpriteLibraryTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host.engine = engine_;
        ASSERT_TRUE(vosket::CreateSpriteEngine());
        // Installed before InitSpriteEngine, which fails when no timer can be found. The timer is
        // the only interface answered here.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            return id == IID_ITimer ? static_cast<ITimer*>(&timer) : nullptr;
        });
        ASSERT_TRUE(vosket::InitSpriteEngine(&host));
        // Started again after Init so that waits move the fake clock instead of really sleeping.
        Engine().Skipper().Start(&timer, [this](uint32_t ms) { timer.now += ms; });
    }
    void TearDown() override
    {
        // The global engine has to go before the base class takes down the graph engine it draws
        // with.
        vosket::ReleaseSpriteEngine();
        common::SetInterfaceProvider({});
        EngineTest::TearDown();
    }

    vosket::CSpriteEngine& Engine() { return *vosket::GetSpriteEngine(); }

    template <class... A>
    ryn3vm::ScriptValue Call(int function, A... arguments)
    {
        Args args;
        (args.push_back(std::move(arguments)), ...);
        ryn3vm::ScriptValue result;
        // The dispatcher must answer through the very value it was handed, so the returned pointer
        // is compared with it. The fold above adds the arguments from left to right, in the order
        // the script would pass them.
        EXPECT_EQ(vosket::VosketSpriteEngineDispatch(&result, function, &args), &result);
        return result;
    }

    FakeTimer timer;
    FakeHost host;
};

TEST_F(SpriteLibraryTest, EveryFunctionAnswersItsTypeAndDefault)
{
    struct Case {
        int function;
        int type;
        uint32_t value;
    };
    // The defaults of a new engine: keep previous on, limiter on, inactive sleep off, skip off, skip allowed
    // on, skip held off.
    const Case cases[] = {
        {0, typecode::kInt, 1},   {1, typecode::kFloat, 0}, {4, typecode::kBool, 0},
        {7, typecode::kBool, 1},  {9, typecode::kBool, 1},  {11, typecode::kBool, 0},
        {13, typecode::kBool, 0}, {15, typecode::kBool, 1}, {17, typecode::kBool, 0},
        {18, typecode::kInt, 0},  {19, typecode::kNone, 0}, {-1, typecode::kNone, 0},
    };
    // All calls are made without arguments, against one engine. The float's 0 is the bit pattern
    // of 0.0f, and the numbers 19 and -1, just outside the table, answer kNone.
    for (const Case& c : cases) {
        const ryn3vm::ScriptValue result = Call(c.function);
        EXPECT_EQ(result.type, c.type) << c.function;
        EXPECT_EQ(result.value, c.value) << c.function;
        EXPECT_EQ(result.chained, nullptr) << c.function;
    }
}

TEST_F(SpriteLibraryTest, SettersReachTheSwitchesTheGettersRead)
{
    struct Case {
        int setter;
        int getter;
        bool (*read)(vosket::CSpriteEngine&);
    };
    // Each setter is paired with its getter and with a direct read of the engine, so a setter and
    // getter that agree with each other but use the wrong switch are caught.
    const Case cases[] = {
        {6, 7, [](vosket::CSpriteEngine& e) { return e.GetKeepPreviousFrame(); }},
        {8, 9, [](vosket::CSpriteEngine& e) { return e.Skipper().GetLimiter(); }},
        {10, 11, [](vosket::CSpriteEngine& e) { return e.Skipper().GetInactiveSleep(); }},
        {12, 13, [](vosket::CSpriteEngine& e) { return e.Skipper().GetSkipOn(); }},
        {14, 15, [](vosket::CSpriteEngine& e) { return e.Skipper().GetSkipAllowed(); }},
        {16, 17, [](vosket::CSpriteEngine& e) { return e.Skipper().GetSkipHeld(); }},
    };
    for (const Case& c : cases) {
        // Three values in turn switch each setting at least twice, whether it began on or off.
        for (bool value : {true, false, true}) {
            const ryn3vm::ScriptValue set = Call(c.setter, scriptargs::Bool(value));
            EXPECT_EQ(set.type, c.setter == 6 ? typecode::kBool : typecode::kVoid) << c.setter;
            // Setter 6 answers a bool that is true even when the new value is false; the other
            // setters answer void.
            if (c.setter == 6) {
                EXPECT_EQ(set.value, 1u) << "always true";
            }
            EXPECT_EQ(c.read(Engine()), value) << c.setter;
            const ryn3vm::ScriptValue got = Call(c.getter);
            EXPECT_EQ(got.type, typecode::kBool);
            EXPECT_EQ(got.value, value ? 1u : 0u) << c.getter;
        }
    }
    EXPECT_EQ(Call(5, scriptargs::Int(-3), scriptargs::Int(7)).type, typecode::kVoid);
    EXPECT_EQ(Engine().GetViewOffset(), common::CPoint(-3, 7));
}

TEST_F(SpriteLibraryTest, ASkippedUpdateAnswersTheIntOne)
{
    Engine().AddSprite(std::make_shared<vosket::CSprite>());
    Call(12, scriptargs::Bool(true));
    // With skip on, only the tenth update builds the view. The nine before it answer 1 as well, so
    // a script can't tell a skipped frame from a built one by the answer.
    for (int update = 1; update <= 10; ++update) {
        const ryn3vm::ScriptValue result = Call(0);
        EXPECT_EQ(result.type, typecode::kInt);
        EXPECT_EQ(result.value, 1u) << update;
        EXPECT_EQ(Engine().View()->IsBuilt(), update == 10) << update;
    }
}

TEST_F(SpriteLibraryTest, AFailedBuildAnswersTheIntZero)
{
    // Without a device the build fails, which is the one case here in which the update of an
    // existing engine answers 0.
    engine_->ReleaseDevice();
    const ryn3vm::ScriptValue result = Call(0);
    EXPECT_EQ(result.type, typecode::kInt);
    EXPECT_EQ(result.value, 0u);
}

TEST_F(SpriteLibraryTest, TurningKeepPreviousOffEmptiesThePreviousList)
{
    Engine().AddSprite(std::make_shared<vosket::CSprite>());
    // One update moves the sprite into the previous list. Setting the switch to the value it
    // already has must leave that list alone; only the change to off empties it.
    ASSERT_EQ(Call(0).value, 1u);
    ASSERT_EQ(Engine().View()->Previous().Sprites().size(), 1u);
    EXPECT_EQ(Call(6, scriptargs::Bool(true)).value, 1u) << "unchanged: nothing happens";
    EXPECT_EQ(Engine().View()->Previous().Sprites().size(), 1u);
    EXPECT_EQ(Call(6, scriptargs::Bool(false)).value, 1u);
    EXPECT_TRUE(Engine().View()->Previous().Sprites().empty());
}

TEST_F(SpriteLibraryTest, TheFrameRateIsAFloat)
{
    // 50 updates 25 ms apart cover 1250 ms, more than a full second of measuring, and 1000 / 25
    // gives 40 frames a second.
    for (int i = 0; i < 50; ++i) {
        timer.now += 25;
        Call(0);
    }
    const ryn3vm::ScriptValue result = Call(1);
    EXPECT_EQ(result.type, typecode::kFloat);
    float fps = 0.0f;
    // The script value carries the float as raw bits, so they are copied; converting the integer
    // would give a different number.
    std::memcpy(&fps, &result.value, sizeof fps);
    EXPECT_FLOAT_EQ(fps, 40.0f);
}

TEST_F(SpriteLibraryTest, TransitionsStartTakeProgressAndEnd)
{
    // Number 53 is refused and leaves nothing running, which is why number 1 can start right after
    // it. Function 4 answers 1 when it ends a running transition and 0 when there is none.
    EXPECT_EQ(Call(2, scriptargs::Int(53)).value, 0u);
    EXPECT_EQ(Call(2, scriptargs::Int(1)).value, 1u);
    EXPECT_EQ(Call(2, scriptargs::Int(1)).value, 0u) << "one transition runs at a time";
    const ryn3vm::ScriptValue progress = Call(3, scriptargs::Float(0.5f));
    EXPECT_EQ(progress.type, typecode::kBool);
    EXPECT_EQ(progress.value, 1u);
    EXPECT_EQ(Call(4).value, 1u);
    EXPECT_EQ(Call(4).value, 0u);
}

TEST_F(SpriteLibraryTest, TheScreenCaptureReachesTheEngineWhileItExists)
{
    const auto surface = spritetest::MakeSurface(640, 480);
    Engine().AddSprite(std::make_shared<vosket::CSprite>());
    // Compared as a difference, because the log may already hold read-backs from the set-up.
    const int readBacks = Count("ReadBack");
    EXPECT_TRUE(vosket::CaptureScreen(surface.Get()));
    EXPECT_EQ(Count("ReadBack"), readBacks + 1);
    vosket::ReleaseSpriteEngine();
    EXPECT_FALSE(vosket::CaptureScreen(surface.Get()));
}

TEST(SpriteLibraryWithoutEngineTest, AnswersDefaultsAndStartUpNeedsTheTimer)
{
    // An engine left over from another test would change every answer below. Without one, function
    // 0 still answers its type, int, but with 0 instead of 1.
    vosket::ReleaseSpriteEngine();
    Args none;
    ryn3vm::ScriptValue result;
    vosket::VosketSpriteEngineDispatch(&result, 0, &none);
    EXPECT_EQ(result.type, typecode::kInt);
    EXPECT_EQ(result.value, 0u);
    FakeHost host;
    EXPECT_FALSE(vosket::InitSpriteEngine(&host)) << "no engine";
    // The second attempt has an engine but no interface provider, so it is the missing timer that
    // makes it fail.
    ASSERT_TRUE(vosket::CreateSpriteEngine());
    EXPECT_FALSE(vosket::InitSpriteEngine(&host)) << "no timer";
    vosket::ReleaseSpriteEngine();
}

TEST(SpriteLibraryTableTest, DeclaresFunctionsZeroToEighteen)
{
    const ryn3vm::CLibraryTable& table = vosket::VosketSpriteEngineLibrary();
    EXPECT_STREQ(table.Name(), "VosketSpriteEngine");
    for (int function = 0; function <= 18; ++function) {
        EXPECT_NE(table.Find(function), nullptr) << function;
    }
    // The table ends at 18, in line with the dispatcher, which answers kNone for 19.
    EXPECT_EQ(table.Find(19), nullptr);
}

}  // namespace
