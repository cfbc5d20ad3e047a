// The motion functions through the dispatcher, over an engine that holds the
// motions of a definition text; the test keeps the program's clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/parts_motion.h"
#include "partsengine_fixture.h"

namespace partslibtest {
namespace {

class PartsEngineMotions : public PartsEngineTest {
protected:
    void SetUp() override
    {
        PartsEngineTest::SetUp();
        partsengine::InstallActivities();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    }
    void TearDown() override
    {
        partsengine::SetGUIEngine(nullptr);
        partsengine::UninstallActivities();
        PartsEngineTest::TearDown();
    }

    bool LoadMotions(const std::string& text)
    {
        auto reader =
            exfile::CreateReaderFromText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return reader && partsengine::GetPartsMotionManager()->Load(reader);
    }
};

TEST_F(PartsEngineMotions, AMotionFollowsTheProgramsClockAndNamesItsFrames)
{
    ASSERT_TRUE(
        LoadMotions("Ｅ＿パーツモーション\r\n* Walk ( int Frame, float PosY, int Alpha ) {\r\n"_sj
                    "3, 0, 255\r\n4, 30, 0\r\n5, 60, 100\r\n}\r\n"_sj));
    EXPECT_EQ(RunInt(205, String("Walk")), 3);
    EXPECT_EQ(RunInt(206, String("Walk")), 6) << "the frame after the last";
    EXPECT_EQ(RunInt(205, String("Run")), 0);
    EXPECT_EQ(RunInt(206, String("Run")), 0);

    // 20 frames a second from frame 3: 150 ms is row 0, each 25 ms a half frame.
    struct Tick {
        int time;
        float y;
        int alpha;
    };
    const Tick ticks[] = {{150, 0, 255},  {175, 15, 127}, {200, 30, 0}, {225, 45, 50},
                          {250, 60, 100}, {400, 60, 100}, {0, 0, 255}};
    for (const Tick& tick : ticks) {
        Run(204, Int(8), String("Walk"), Int(tick.time), Int(20));
        const auto part = Engine().MainScene().FindComponent(8);
        ASSERT_TRUE(part);
        EXPECT_FLOAT_EQ(part->Model().posY, tick.y) << tick.time;
        EXPECT_EQ(part->Model().alpha, tick.alpha) << tick.time;
    }
    // A name without motion leaves the part as it was.
    Run(204, Int(8), String("Run"), Int(225), Int(20));
    EXPECT_FLOAT_EQ(Engine().MainScene().FindComponent(8)->Model().posY, 0.0f);
    const std::size_t parts = PartCount();
    Run(204, Int(0), String("Walk"), Int(225), Int(20));
    EXPECT_EQ(PartCount(), parts);
}

}  // namespace
}  // namespace partslibtest
