/*
 * Loads motion tables from Shift-JIS definition text and checks what they do to a part's model.
 * The lower tests go straight through a motion manager: text becomes a reader, the reader fills
 * the manager, and a found motion is evaluated for a time in milliseconds and a rate in frames per
 * second, which writes to the part. The later ones install an engine and play motions by name and
 * part number, or run the engine's start-up and collect the notices it shows. Engine, activities
 * and services are process-wide, so each fixture tears down what it set up.
 */
#include "parts/animation/parts_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "data/main_ex_file.h"
#include "data/qpa_factory.h"
#include "images/cg_manager_fixture.h"
#include "parts/animation/activity_engine.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_engine.h"
#include "platform/message_box.h"
#include "vm/main_system_interfaces.h"

namespace partsengine {
namespace {

common::CInterfacePtr<IEXReader> Definitions(const std::string& text)
{
    return exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// One motion "M" with the given columns and rows.
std::string MotionText(const std::string& columns, const std::string& rows)
{
    // The closing brace follows the rows directly, so the rows must end with their own line break.
    return "Ｅ＿パーツモーション\r\n* M ( "_sj + columns + " ) {\r\n" + rows + "}\r\n";
}

// A u8 literal has type char8_t in C++20 and does not convert to std::string by itself. The search
// texts need UTF-8 because the captured console output is UTF-8, while the definitions above are
// Shift-JIS.
std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// The debug output of one call, as the console prints it (UTF-8).
template <class F>
std::string DebugTextOf(F&& f)
{
    // Console mode goes on before the call, so that the messages reach the captured stdout, and
    // off again afterwards because the setting is shared by the whole process.
    common::SetConsoleMode(true);
    testing::internal::CaptureStdout();
    f();
    std::string text = testing::internal::GetCapturedStdout();
    common::SetConsoleMode(false);
    return text;
}

class PartsMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = std::make_unique<CGUIControllerStack>();
        stack->PushLayer(11, 10, -1);
        // A bare pointer to a part the stack keeps alive; it must not be used once the stack is
        // gone.
        part = stack->GetComponent(1).get();
    }

    // The reference points into the fixture's manager. Loading again under the same name makes the
    // later table the one found, as the first test shows when its second load answers 5 and not 0.
    const CPartsMotionData& Load(const std::string& columns, const std::string& rows)
    {
        auto reader = Definitions(MotionText(columns, rows));
        EXPECT_TRUE(reader);
        EXPECT_TRUE(motions.Load(reader));
        const CPartsMotionData* motion = motions.Find("M");
        EXPECT_NE(motion, nullptr);
        return *motion;
    }

    std::unique_ptr<CGUIControllerStack> stack;
    CGUIComponent* part = nullptr;
    CPartsMotionManager motions;
};

TEST_F(PartsMotionTest, RowsNumberedFromAnyFrameLoadWithThatFirstFrame)
{
    EXPECT_EQ(Load("int Frame, float PosX", "0, 1\r\n1, 2\r\n2, 3\r\n").GetFirstFrame(), 0);
    const CPartsMotionData& late = Load("int Frame, float PosX", "5, 10\r\n6, 20\r\n7, 30\r\n");
    EXPECT_EQ(late.GetFirstFrame(), 5);
    EXPECT_EQ(late.GetFrameCount(), 3);
    // Before frame 5 the first two rows blend by the time's fraction: 2.5
    // frames at 1000 per second.
    late.Evaluate(2, 1000, *part);
    // 2 ms at 1000 frames per second is 2.0 frames. That lies before frame 5 and has no fraction,
    // so row 0 shows alone with 10.
    EXPECT_FLOAT_EQ(part->Model().posX, 10.0f);
    part->Model().posX = 0;
    late.Evaluate(2, 400, *part);  // 0.8 frames
    // 10 + 0.8 * (20 - 10) = 18. The reset to 0 above makes sure the value comes from this call.
    EXPECT_FLOAT_EQ(part->Model().posX, 18.0f);
}

// A gap (2 to 4) and a step back (3 to 2) give the message about steps of one. Frame -1 gives the
// other message, and so does a table with no Frame column, which therefore counts as numbered
// below zero. Frame 0 itself is accepted, although that message speaks of zero and less.
TEST_F(PartsMotionTest, BadFrameNumbersFailTheLoadWithTheRowsMessage)
{
    struct Case {
        std::string columns;
        std::string rows;
        std::string message;
    };
    const Case cases[] = {
        {"int Frame", "1\r\n2\r\n4\r\n",
         Utf8(u8"【パーツモーション】フレーム指定が不正です。フレームは１ずつ増やしてください。")},
        {"int Frame", "3\r\n2\r\n",
         Utf8(u8"【パーツモーション】フレーム指定が不正です。フレームは１ずつ増やしてください。")},
        {"int Frame", "0\r\n-1\r\n", Utf8(u8"【パーツモーション】０フレーム以下の指定データがあります")},
        {"float PosX", "1\r\n", Utf8(u8"【パーツモーション】０フレーム以下の指定データがあります")},
    };
    for (const Case& c : cases) {
        // A new manager for each case keeps an earlier failure from affecting the next.
        CPartsMotionManager manager;
        auto reader = Definitions(MotionText(c.columns, c.rows));
        ASSERT_TRUE(reader);
        // Starts as true so that a false afterwards can only be the result of Load.
        bool loaded = true;
        const std::string text = DebugTextOf([&] { loaded = manager.Load(reader); });
        EXPECT_FALSE(loaded) << c.rows;
        // Two messages are required: the reason for the bad row, and the failure line that names
        // the motion M.
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find(Utf8(u8"【パーツモーション】読み込みに失敗しました M")), std::string::npos)
            << text;
    }
}

TEST_F(PartsMotionTest, NoTreeMeansNoMotionsAndNoDefinitionsMeansFailure)
{
    // Definitions without a motion tree are a valid game with no motions, while a null reader is
    // an error.
    EXPECT_TRUE(motions.Load(Definitions("x = 1\r\n")));
    EXPECT_EQ(motions.GetCount(), 0u);
    EXPECT_FALSE(motions.Load(common::CInterfacePtr<IEXReader>()));
    // An entry whose value is no table is a motion without frames, which
    // leaves a part alone.
    ASSERT_TRUE(motions.Load(Definitions("Ｅ＿パーツモーション\r\n* N = 3\r\n"_sj)));
    ASSERT_NE(motions.Find("N"), nullptr);
    part->Model().posX = 7;
    motions.Find("N")->Evaluate(100, 60, *part);
    EXPECT_FLOAT_EQ(part->Model().posX, 7.0f);
}

TEST_F(PartsMotionTest, TimeMapsToRowsAndFractions)
{
    // Rows start at frame 1, and position = time * rate / 1000. At 1.5 frames alpha is 255 -
    // 127.5, cut to 127; at 1.9 it is 25.5, cut to 25. Origin, flip and filter are not blended:
    // they stay with the lower row until the next frame is reached, so 1.9 still shows origin 1
    // and 2.0 shows 5. At -0.48 frames AddColorR extrapolates to -255 * -0.48 = 122.4, shown as
    // 122, and alpha to about 377, which is clamped to 255.
    const CPartsMotionData& motion = Load(
        "int Frame, float PosX, int Alpha, int AddColorR, int OriginType, int ReverseTB, int DrawFilterType",
        "1, 0, 255, 0, 1, 0, 0\r\n2, 10, 0, -255, 5, 1, 2\r\n3, 20, 100, 0, 9, 0, 3\r\n");
    struct Case {
        int32_t time;
        int32_t rate;
        float posX;
        int32_t alpha;
        uint8_t originMode;
        bool flip;
        uint8_t filter;
        int32_t add;
    };
    // The fraction comes from the time alone, so times before the first row
    // blend (or, negative, extrapolate) rows 0 and 1; AddColorR on the way
    // to -255 is clamped by the colour setter.
    const Case cases[] = {
        {25, 60, 5.0f, 127, 1, false, 0, 0},      // 1.5 frames: rows 0 and 1 half way
        {2000, 1, 10.0f, 0, 5, true, 2, 0},       // on frame 2 exactly: row 1 unblended
        {1900, 1, 9.0f, 25, 1, false, 0, 0},      // 1.9 frames: switch fields keep row 0
        {99000, 60, 20.0f, 100, 9, false, 3, 0},  // past the last row
        {500, 0, 0.0f, 255, 1, false, 0, 0},      // rate 0: position 0
        {500, -60, 0.0f, 255, 1, false, 0, 0},    // a negative rate acts as 0
        {-8, 60, -4.8f, 255, 1, false, 0, 122},   // -0.48 frames
        {-25, 60, -5.0f, 255, 1, false, 0, 127},  // -1.5 frames: fraction -0.5
    };
    for (const Case& c : cases) {
        motion.Evaluate(c.time, c.rate, *part);
        const CGUIModel& m = part->Model();
        EXPECT_FLOAT_EQ(m.posX, c.posX) << c.time << " " << c.rate;
        EXPECT_EQ(m.alpha, c.alpha) << c.time;
        EXPECT_EQ(m.originMode, c.originMode) << c.time;
        EXPECT_EQ(m.flipVertical, c.flip) << c.time;
        EXPECT_EQ(m.drawFilter, c.filter) << c.time;
        EXPECT_EQ(m.add[0], c.add) << c.time;
    }
}

// Half way between 0 and -255 is -127.5, and the expected -127 tells truncation from rounding
// down, which would give -128. Lerp leaves the negative colour as it is; bringing values into 0 to
// 255 happens only when a frame is applied to a part.
TEST_F(PartsMotionTest, IntegerFieldsTruncateTowardZeroAndAlphaClamps)
{
    SPartsMotionFrame a;
    SPartsMotionFrame b;
    a.alpha = 255;
    b.alpha = 0;
    a.addColorR = 0;
    b.addColorR = -255;
    a.reverseLR = 0;
    b.reverseLR = 1;
    const SPartsMotionFrame half = SPartsMotionFrame::Lerp(a, b, 0.5f);
    EXPECT_EQ(half.alpha, 127);
    EXPECT_EQ(half.addColorR, -127);
    EXPECT_EQ(half.reverseLR, 0);
    // The same out-of-range number goes into alpha and one multiply channel, so both setters are
    // seen to clamp: 300 to 255 and -5 to 0.
    for (auto [alpha, shown] : {std::pair{300, 255}, std::pair{-5, 0}}) {
        SPartsMotionFrame frame;
        frame.alpha = alpha;
        frame.mulColorG = alpha;
        SPartsMotionFrame::ApplyTo(frame, *part);
        EXPECT_EQ(part->Model().alpha, shown);
        EXPECT_EQ(part->Model().multiply[1], shown);
    }
}

// The largest time at the largest rate is about 4.6e15 frames, far beyond an int, and must end on
// the last row; its negative counterpart must end on the first. The third case gives exactly
// -2147483648 frames, the lowest int itself. A wrapped or overflowing conversion would pick the
// wrong end or a wild fraction.
TEST_F(PartsMotionTest, PositionsOutsideTheIntRangeShowTheNearestEndUnblended)
{
    const CPartsMotionData& motion = Load("int Frame, float PosX", "0, 1\r\n1, 2\r\n2, 3\r\n");
    struct Case {
        int32_t time;
        int32_t rate;
        float posX;
    };
    const Case cases[] = {
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 3.0f},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1.0f},
        {std::numeric_limits<int32_t>::min(), 1000, 1.0f},
    };
    for (const Case& c : cases) {
        // A value no row holds, so an evaluation that writes nothing fails the check.
        part->Model().posX = -100;
        motion.Evaluate(c.time, c.rate, *part);
        EXPECT_FLOAT_EQ(part->Model().posX, c.posX) << c.time;
    }
}

TEST_F(PartsMotionTest, EveryColumnReachesItsProperty)
{
    // Nearly every column has its own number, so two swapped columns would show. 260 and 258
    // exceed a byte and arrive as 4 and 2, a ReverseLR of 2 still counts as true, and the unknown
    // column Other is ignored without failing the load.
    const CPartsMotionData& motion = Load(
        "int Frame, float PosX, float PosY, float ScaleX, float ScaleY, float AngleX, float AngleY, "
        "float AngleZ, int AreaX, int AreaY, int AreaWidth, int AreaHeight, int OriginX, int OriginY, "
        "int OriginType, int ReverseTB, int ReverseLR, int MulColorR, int MulColorG, int MulColorB, "
        "int AddColorR, int AddColorG, int AddColorB, int DrawFilterType, int TextureFilterType, int Alpha, "
        "int Other",
        "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 260, 1, 2, 14, 15, 16, 17, 18, 19, 258, 0, 20, "
        "99\r\n");
    motion.Evaluate(0, 60, *part);
    const CGUIModel& m = part->Model();
    EXPECT_FLOAT_EQ(m.posX, 1);
    EXPECT_FLOAT_EQ(m.posY, 2);
    EXPECT_FLOAT_EQ(m.scaleX, 3);
    EXPECT_FLOAT_EQ(m.scaleY, 4);
    EXPECT_FLOAT_EQ(m.rotation[0], 5);
    EXPECT_FLOAT_EQ(m.rotation[1], 6);
    EXPECT_FLOAT_EQ(m.rotation[2], 7);
    EXPECT_EQ(m.displayArea[0], 8);
    EXPECT_EQ(m.displayArea[3], 11);
    EXPECT_EQ(m.originX, 12);
    EXPECT_EQ(m.originY, 13);
    EXPECT_EQ(m.originMode, 4) << "low 8 bits";
    EXPECT_TRUE(m.flipVertical);
    EXPECT_TRUE(m.flipHorizontal);
    EXPECT_EQ(m.multiply[0], 14);
    EXPECT_EQ(m.multiply[2], 16);
    EXPECT_EQ(m.add[1], 18);
    EXPECT_EQ(m.drawFilter, 2);
    EXPECT_EQ(m.textureFiltering, 0);
    EXPECT_EQ(m.alpha, 20);
}

// Columns left out must give neutral values, not zeros: a scale or alpha of 0 would make the part
// vanish.
TEST_F(PartsMotionTest, MissingColumnsKeepTheDefaults)
{
    Load("int Frame", "0\r\n").Evaluate(0, 60, *part);
    const CGUIModel& m = part->Model();
    EXPECT_FLOAT_EQ(m.scaleX, 1.0f);
    EXPECT_EQ(m.originMode, 1);
    EXPECT_EQ(m.multiply[0], 255);
    EXPECT_EQ(m.textureFiltering, 1);
    EXPECT_EQ(m.alpha, 255);
}

// The engine's motions through the program's functions, the program keeping
// the clock and passing its time on every call.
class PartsMotionEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Activities are installed before the engine exists, and TearDown goes the other way
        // round, dropping the engine first.
        InstallActivities();
        SetGUIEngine(std::make_unique<CGUIEngine>());
    }
    void TearDown() override
    {
        SetGUIEngine(nullptr);
        UninstallActivities();
    }
};

TEST_F(PartsMotionEngineTest, Function204FollowsAFakeClock)
{
    ASSERT_NE(GetPartsMotionManager(), nullptr);
    ASSERT_TRUE(GetPartsMotionManager()->Load(
        Definitions(MotionText("int Frame, float PosY", "3, 0\r\n4, 30\r\n5, 60\r\n"))));
    EXPECT_EQ(GetPartsMotionBeginFrame("M"), 3);
    // The end frame is one past the last row: 3 + 3 rows = 6. Unknown names answer 0 to both
    // questions.
    EXPECT_EQ(GetPartsMotionEndFrame("M"), 6);
    EXPECT_EQ(GetPartsMotionBeginFrame("none"), 0);
    EXPECT_EQ(GetPartsMotionEndFrame("none"), 0);
    int32_t clock = 0;
    // 50 ms a frame from frame 3: the half frames before it blend rows 0 and 1.
    const float expected[] = {0, 15, 0, 15, 0, 15, 0, 15, 30, 45};
    // At rate 20, clock 25 is 0.5 frames and blends 0 and 30 to 15, while clock 50 is 1.0 and
    // shows row 0 again. From clock 150, frame 3, the rows run normally: 175 gives 15, 200 gives
    // 30 and 225 gives 45. Nothing here makes part 77 beforehand; it must be there after the first
    // play.
    for (float y : expected) {
        PlayPartsMotionOnParts(77, "M", clock, 20);
        EXPECT_FLOAT_EQ(FindComponent(77)->Model().posY, y) << clock;
        clock += 25;
    }
    // An unknown motion leaves the part at its last value, and part number 0 creates no part.
    PlayPartsMotionOnParts(77, "none", 0, 20);
    EXPECT_FLOAT_EQ(FindComponent(77)->Model().posY, 45);
    PlayPartsMotionOnParts(0, "M", 0, 20);
    EXPECT_EQ(FindComponent(0), nullptr);
}

// Holds one reference to each object added and gives it back on destruction, which for the
// fixture's member comes after TearDown.
class CKeptCallbacks : public ISetCallback {
public:
    ~CKeptCallbacks() override
    {
        for (IInterface* object : objects) {
            object->Release();
        }
    }
    void Add(IInterface* object) override
    {
        object->AddRef();
        objects.push_back(object);
    }
    std::vector<IInterface*> objects;
};

// The engine's initialisation over a main system that has the archives, the
// start-up settings and the main definitions.
class PartsMotionStartUpTest : public PartsMotionEngineTest {
protected:
    void SetUp() override
    {
        PartsMotionEngineTest::SetUp();
        ASSERT_TRUE(qpafactory::CreateFactory());
        ASSERT_TRUE(MainEXFile::Create());
        // The provider hands out void pointers, so each object is cast to the exact interface
        // asked for before its type is lost. Any other id answers null.
        common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
            if (id == IID_IRyn0Ini2) {
                return static_cast<IRyn0Ini2*>(&settings);
            }
            if (id == IID_ISetCallback) {
                return static_cast<ISetCallback*>(&callbacks);
            }
            return nullptr;
        });
        // Answers every message box with OK and keeps its text, so no dialog can hold up the run.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override
    {
        // The responder captures the fixture and goes first. The engine is then dropped while the
        // provider, the main definitions and the archive factory still exist; those follow in the
        // reverse order of their creation.
        platform::SetMessageBoxResponder({});
        PartsMotionEngineTest::TearDown();
        common::SetInterfaceProvider({});
        MainEXFile::Release();
        qpafactory::ReleaseFactory();
    }

    cgtest::CFakeSettings settings;
    CKeptCallbacks callbacks;
    std::vector<std::string> notices;
};

TEST_F(PartsMotionStartUpTest, ABrokenMotionStopsStartUpWithTheNotice)
{
    auto good = Definitions(MotionText("int Frame, int Alpha", "0, 1\r\n1, 2\r\n"));
    MainEXFile::GetReaderList()->AddReaderLast(good.Get());
    EXPECT_TRUE(GetGUIEngine()->Init());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(GetPartsMotionEndFrame("M"), 2);

    // A fresh engine starts up over the same reader list. The broken table, which jumps from frame
    // 0 to 2, is put ahead of the good one, and the good one behind it does not rescue the
    // start-up.
    SetGUIEngine(std::make_unique<CGUIEngine>());
    auto broken = Definitions("Ｅ＿パーツモーション\r\n* B ( int Frame ) {\r\n0\r\n2\r\n}\r\n"_sj);
    MainEXFile::GetReaderList()->AddReaderFirst(broken.Get());
    EXPECT_FALSE(GetGUIEngine()->Init());
    // The first start-up left the list empty, so this one notice belongs to the second.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "モーションデータの初期化に失敗しました"_sj);
}

TEST_F(PartsMotionStartUpTest, NoArchiveServiceStopsStartUpWithTheActivityNotice)
{
    // With the factory gone, start-up ends at the activity engine: one notice, and none about
    // motions. TearDown calls ReleaseFactory a second time.
    qpafactory::ReleaseFactory();
    EXPECT_FALSE(GetGUIEngine()->Init());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "アクティビティエンジンの初期化に失敗しました"_sj);
}

}  // namespace
}  // namespace partsengine
