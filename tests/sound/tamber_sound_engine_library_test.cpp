/*
 * Calls the sound engine's script functions by number and checks their answers, first with no
 * engine and then against one started from a small game. Arguments go from a braced list into
 * Call, which packs them into a script frame and dispatches; Int and Float check the result's type
 * and unpack it. The calls in the second test build on one another, because many leave group or
 * channel state that later lines read.
 */
#include "sound/tamber_sound_engine_library.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/sound_engine_component.h"
#include "sound_engine_fixture.h"
#include "sound_writers.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"

namespace {

namespace typecode = ryn3vm::typecode;
using platform::audio::CAudioDevice;

class TamberLibrary : public ::testing::Test {
protected:
    // The table is current before a test makes a string argument, and the destructor body clears
    // the pointer before the member itself is destroyed.
    TamberLibrary() { ryn3vm::SetCurrentPageTable(&table); }
    ~TamberLibrary() override { ryn3vm::SetCurrentPageTable(nullptr); }

    // Implicit constructors let one braced list mix types. Without the const char* one, a string
    // literal would convert to bool.
    struct SArg {
        SArg(int v) : kind(typecode::kInt), number(v) {}
        SArg(bool v) : kind(typecode::kBool), number(v ? 1 : 0) {}
        SArg(float v) : kind(typecode::kFloat), real(v) {}
        SArg(const char* t) : kind(typecode::kString), text(t) {}
        int kind;
        int number = 0;
        float real = 0.0f;
        std::string text;
    };

    ryn3vm::ScriptValue Call(int function, std::vector<SArg> args)
    {
        std::vector<ryn3vm::ScriptArgument> frame(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            frame[i].descriptor = ryn3vm::CObjType(args[i].kind);
            // Only strings need a page. A float travels as its bit pattern and an int as its 32
            // bits, so -7 becomes 0xFFFFFFF9.
            if (args[i].kind == typecode::kString) {
                frame[i].page = table.CreateStringPage(args[i].text);
            } else if (args[i].kind == typecode::kFloat) {
                std::memcpy(&frame[i].value, &args[i].real, 4);
            } else {
                frame[i].value = static_cast<std::uint32_t>(args[i].number);
            }
        }
        ryn3vm::ScriptValue result;
        EXPECT_EQ(tamber::TamberSoundEngineDispatch(&result, function, &frame), &result);
        return result;
    }

    int Int(int function, std::vector<SArg> args)
    {
        const auto result = Call(function, std::move(args));
        EXPECT_TRUE(result.type == typecode::kInt || result.type == typecode::kBool) << result.type;
        return static_cast<int>(result.value);
    }

    float Float(int function, std::vector<SArg> args)
    {
        const auto result = Call(function, std::move(args));
        EXPECT_EQ(result.type, typecode::kFloat);
        float value = 0.0f;
        std::memcpy(&value, &result.value, 4);
        return value;
    }

    ryn3vm::CPageTable table{nullptr, nullptr};
};

TEST_F(TamberLibrary, WithoutAnEngineChannelFunctionsAnswerFalseOrZero)
{
    tamber::ReleaseSoundEngine();
    EXPECT_EQ(Int(9, {1, "bgm", "", true}), 0);
    EXPECT_EQ(Int(23, {1}), 0);
    EXPECT_EQ(Int(28, {"bgm"}), 0);
    EXPECT_FLOAT_EQ(Float(29, {0}), 1.0f);
    EXPECT_EQ(Call(0, {true}).type, 0);
    // Answers without an engine: 3000000 * 3000 / 1000. The full product, 9000000000, is past 32
    // bits, yet the result must be exact.
    EXPECT_EQ(Int(30, {3000000, 3000}), 9000000);
}

TEST_F(TamberLibrary, NumbersAndGroups)
{
    soundtest::CSoundGame game;
    game.SetDefinitions(
        "Ｅ＿サウンドグループ設定 ( key int 番号, float デフォルトボリューム ) {\n0, 1.0;\n1, 0.5;\n2, "_sj
        "0.8;\n}\n");
    game.WriteArchive("Sound.qpa",
                      {{"se.wav", soundtest::WaveFile(2, 44100, 16, std::vector<std::uint8_t>(400))}});
    ASSERT_TRUE(game.StartEngine(CAudioDevice::OpenUnpulled()));

    EXPECT_EQ(Int(28, {"nobody"}), 2);
    EXPECT_EQ(Int(28, {"se"}), 2);
    EXPECT_EQ(Int(30, {3000000, 3000}), 9000000);
    EXPECT_EQ(Int(30, {-7, 1000}), -7);
    // -1.999 is cut toward zero, not rounded to -2.
    EXPECT_EQ(Int(30, {-1999, 1}), -1);
    EXPECT_EQ(Int(31, {}), 3);
    EXPECT_EQ(Int(37, {3, 50}), 0);  // the group count is not a group
    EXPECT_EQ(game.Engine()->GetGroupVolume(3), 80);
    // 150 is accepted but held at 100.
    EXPECT_EQ(Int(37, {2, 150}), 1);
    EXPECT_EQ(game.Engine()->GetGroupVolume(2), 100);
    EXPECT_EQ(Int(37, {-1, 10}), 0);
    EXPECT_EQ(Int(33, {1, 5}), 0);  // not a reference
    // A group never mentioned passes through the master alone.
    EXPECT_EQ(Int(38, {0, false}), 1);
    EXPECT_FLOAT_EQ(Float(29, {40}), 1.0f);
    // Group 0 is the master: at 50 it halves group 40 as well.
    EXPECT_EQ(Int(37, {0, 50}), 1);
    EXPECT_FLOAT_EQ(Float(29, {40}), 0.5f);
    EXPECT_EQ(Call(39, {}).type, -1);

    EXPECT_EQ(Int(2, {7}), 1);
    EXPECT_EQ(Int(3, {7, 0, false}), 1);
    EXPECT_EQ(Int(2, {7}), 0);
    // 7 is taken by now, so the range 7 to 9 answers 8.
    EXPECT_EQ(Int(1, {7, 9}), 8);
    EXPECT_EQ(Int(4, {7, "se", ""}), 1);
    EXPECT_EQ(Int(6, {7}), 1);
    EXPECT_EQ(Int(5, {7}), 1);
    EXPECT_EQ(Int(6, {7}), 0);

    EXPECT_EQ(Int(9, {1, "se", "", true}), 1);
    EXPECT_EQ(Int(8, {1}), 1);
    EXPECT_EQ(Int(7, {1, 3}), 2);
    EXPECT_EQ(Int(25, {1}), 1);
    EXPECT_EQ(Int(9, {1, "se", "", false}), 1);  // stays a streaming channel
    EXPECT_EQ(Int(15, {1}), 0);
    // Function 14 sets what function 15 reads: 0 before, 2 after.
    EXPECT_EQ(Int(14, {1, 2}), 1);
    EXPECT_EQ(Int(15, {1}), 2);
    EXPECT_EQ(Int(19, {1, 0, 0.5f, false, 0}), 1);
    EXPECT_EQ(Int(21, {1}), 0);
    EXPECT_EQ(Int(10, {1}), 1);
    EXPECT_EQ(Int(8, {1}), 0);
    EXPECT_EQ(Int(11, {1}), 0);
}

}  // namespace
