#include "mainsystem/input_string.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "mainsystem/component_supplier.h"
#include "mainsystem/input_components.h"
#include "mainsystem/input_string_library.h"
#include "mainsystem/window_interfaces.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/library_fixture.h"

namespace {

namespace typecode = ryn3vm::typecode;
using mainwindow::CInputString;

TEST(InputStringTest, TextCountsOnlyBetweenBeginAndEnd)
{
    CInputString input;
    input.AddText("a");
    EXPECT_EQ(input.GetText(), "");
    input.BeginInput();
    input.AddText("bc");
    input.EndInput();
    input.AddText("d");
    EXPECT_EQ(input.GetText(), "bc");
    // Ending an input keeps its text readable; it is the next BeginInput that discards "bc".
    input.BeginInput();
    EXPECT_EQ(input.GetText(), "") << "a new input starts empty";
    // Control bytes below 0x20 and 0x7F are dropped. Bytes from 0x80 up must pass, since they form
    // the halves of two-byte characters.
    for (const unsigned char character : {0x08, 0x0D, 0x1F, 0x7F, 0x20, 0x41, 0x80, 0xFF}) {
        input.AddCharacter(character);
    }
    EXPECT_EQ(input.GetText(), "\x20\x41\x80\xFF");
    input.ClearText();
    EXPECT_EQ(input.GetText(), "");
}

TEST(InputStringTest, TheFontHeightFollowsTheHorizontalScale)
{
    struct Case {
        float scale;
        int height;
    };
    // The height is the size times the scale, cut toward zero and negated: 24 * 0.7 = 16.8 gives
    // -16, not -17.
    for (const Case test : {Case{1.0f, -24}, Case{1.5f, -36}, Case{0.5f, -12}, Case{0.7f, -16}}) {
        CInputString input;
        input.SetViewPlacement(0, 0, test.scale, 1.0f);
        input.SetFont(24, "ＭＳ ゴシック"_sj, 400);
        EXPECT_EQ(input.GetCompositionFont().height, test.height) << test.scale;
        EXPECT_EQ(input.GetCompositionFont().weight, 400);
        EXPECT_EQ(input.GetCompositionFont().face, "ＭＳ ゴシック"_sj);
    }
}

TEST(InputStringTest, ThePositionIsScaledAndMovedToTheViewsOrigin)
{
    CInputString input;
    int x = 0;
    int y = 0;
    // There is no point to report before a position has been set.
    EXPECT_FALSE(input.GetCompositionPoint(x, y));
    input.SetViewPlacement(10, 20, 0.5f, 0.5f);
    input.SetPosition(100, 50);
    ASSERT_TRUE(input.GetCompositionPoint(x, y));
    // Only the position is scaled, the origin is added as it is: 10 + 100 * 0.5 = 60 and 20 + 50 *
    // 0.5 = 45.
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 45);
}

TEST(InputStringTest, ANewPlacementMovesAndResizesWithoutANewCall)
{
    CInputString input;
    input.SetFont(24, "face", 700);
    input.SetPosition(100, 50);
    // Font and position are kept unscaled, so a later placement applies to both: 8 + 100 * 2 =
    // 208, 4 + 50 * 1.5 = 79. The height takes the horizontal factor, hence -48 and not -36.
    input.SetViewPlacement(8, 4, 2.0f, 1.5f);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(input.GetCompositionPoint(x, y));
    EXPECT_EQ(x, 208);
    EXPECT_EQ(y, 79);
    EXPECT_EQ(input.GetCompositionFont().height, -48);
    // A scale nobody could measure gives no undefined conversion.
    input.SetViewPlacement(0, 0, std::numeric_limits<float>::quiet_NaN(), 1e30f);
    ASSERT_TRUE(input.GetCompositionPoint(x, y));
    // NaN ends as 0, while 50 * 1e30, far beyond an int, must stay a large positive number and not
    // wrap to a negative one.
    EXPECT_EQ(x, 0);
    EXPECT_GT(y, 1 << 30);
}

TEST(InputStringTest, LongFaceNamesAreCutAtACharacter)
{
    CInputString input;
    // 15 two-byte characters and one more: the 31st byte would split it.
    const std::string face = std::string(15, 'a') + "あいうえおかきくけこさしすせそた"_sj;
    input.SetFont(12, face, 400);
    const std::string& cut = input.GetCompositionFont().face;
    // 15 single bytes and eight two-byte characters make 31 bytes.
    EXPECT_EQ(cut, std::string(15, 'a') + "あいうえおかきく"_sj);
    EXPECT_LE(cut.size(), CInputString::kFaceLimit);
    EXPECT_EQ(CInputString::CutAtCharacter(std::string(300, 'x'), 31), std::string(31, 'x'));
    // A lead byte at the very end has no trail to keep it company.
    EXPECT_EQ(CInputString::CutAtCharacter("ab\x82", 31), "ab\x82");
    EXPECT_EQ(CInputString::CutAtCharacter("", 31), "");
}

TEST(InputStringTest, TheInputMethodOpensClosesAndHasNoCandidates)
{
    ASSERT_TRUE(platform::StartVideo().started);
    // Another object may have left the host's input method open: this one
    // still starts closed.
    platform::textinput::Open();
    CInputString input;
    EXPECT_FALSE(input.IsIMEOpen()) << "closed until OpenIME";
    input.SetComposing(true);
    input.OpenIME();
    EXPECT_TRUE(input.IsIMEOpen());
    input.CloseIME();
    EXPECT_FALSE(input.IsIMEOpen());
    // The open state is shared with the host, so closing here must close it there too.
    EXPECT_FALSE(platform::textinput::IsOpen());
    EXPECT_FALSE(input.IsComposing()) << "closing cancels the composition";
    EXPECT_TRUE(input.GetComposition().text.empty());
    EXPECT_FALSE(input.UpdateCandidates());
}

TEST(InputStringTest, TypedJapaneseArrivesAsShiftJIS)
{
    ASSERT_TRUE(platform::StartVideo().started);
    platform::Window window;
    std::string error;
    platform::WindowDescription description;
    ASSERT_TRUE(window.Create(description, error)) << error;
    window.Show();
    CInputString input;
    input.BeginInput();
    ASSERT_TRUE(platform::synthetic::Text(window, reinterpret_cast<const char*>(u8"日本")));
    platform::Message message;
    // Draining the queue also yields messages other than characters, which are skipped. Each
    // WM_CHAR carries one byte, so the two characters arrive as four messages.
    while (window.PeekMessage(message)) {
        if (message.message == platform::WM_CHAR) {
            input.AddCharacter(static_cast<unsigned char>(message.wParam));
        }
    }
    EXPECT_EQ(input.GetText(), "\x93\xFA\x96\x7B");
}

// The window's text-input object as the library finds it.
class CTextInputWindow : public IMainSystem {
public:
    void* GetInterface(const common::InterfaceId& id) override
    {
        ++asked;
        // The cast to the interface comes before the conversion to void*, because the receiver
        // casts back to IInputString* and the base may lie at another address than the object.
        return id == IID_IInputString ? static_cast<IInputString*>(&input) : nullptr;
    }
    const char* GetVersionString() override { return ""; }
    void ClearCallbacks() override {}
    void RequestRestart() override {}
    bool IsRestartRequested() override { return false; }
    void SetRestarted(bool) override {}
    bool IsRestarted() override { return false; }

    CInputString input;
    int asked = 0;
};

class InputStringLibraryTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        ASSERT_TRUE(inputstring::CreateInputString());
    }
    void TearDown() override
    {
        // The component goes first, as it may still hold the pointer obtained from the window.
        inputstring::ReleaseInputString();
        mainsystem::SetInterfaceProvider(nullptr);
        LibraryTest::TearDown();
    }
    template <class... A>
    ryn3vm::ScriptValue Run(int function, A&&... arguments)
    {
        return Call(&inputstring::InputStringDispatch, function, std::forward<A>(arguments)...);
    }

    CTextInputWindow window;
};

TEST_F(InputStringLibraryTest, FunctionsReachTheWindowsTextInput)
{
    // SetUp has already created the component, so this works only because the window is looked up
    // at the first call, not at creation.
    mainsystem::SetInterfaceProvider(&window);
    EXPECT_EQ(TextOf(Run(7)), "") << "nothing typed yet";
    window.input.SetViewPlacement(0, 0, 1.5f, 1.0f);
    EXPECT_EQ(Run(0, Int(24), String("face"), Int(400)).type, typecode::kVoid);
    EXPECT_EQ(window.input.GetCompositionFont().height, -36);
    Run(1, Int(3), Int(4));
    int x = 0;
    int y = 0;
    ASSERT_TRUE(window.input.GetCompositionPoint(x, y));
    // 3 * 1.5 = 4.5 is cut to 4.
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
    Run(2);
    window.input.AddText("\x93\xFA\x96\x7B");
    EXPECT_EQ(TextOf(Run(7)), "\x93\xFA\x96\x7B");
    Run(8);
    EXPECT_EQ(TextOf(Run(7)), "");
    Run(3);
    window.input.AddText("x");
    EXPECT_EQ(TextOf(Run(7)), "");
    window.input.SetComposing(true);
    EXPECT_TRUE(BoolOf(Run(9)));
    EXPECT_FALSE(BoolOf(Run(10)));
    // A number without a function is answered with type -1, which differs from the void type of a
    // call that succeeded.
    EXPECT_EQ(Run(11).type, -1);
    EXPECT_EQ(window.asked, 1) << "the object is fetched once per run";
}

TEST_F(InputStringLibraryTest, WithoutTheWindowFunctionsAnswerEmpty)
{
    EXPECT_EQ(Run(0, Int(24), String("face"), Int(400)).type, typecode::kVoid);
    EXPECT_FALSE(BoolOf(Run(6)));
    EXPECT_EQ(TextOf(Run(7)), "");
    EXPECT_FALSE(BoolOf(Run(9)));
    // A restart makes the component anew, which asks again.
    mainsystem::SetInterfaceProvider(&window);
    inputstring::ReleaseInputString();
    // With the component released, calls still answer empty and do not reach the provider,
    // although one is now set.
    EXPECT_EQ(TextOf(Run(7)), "");
    EXPECT_EQ(window.asked, 0);
    ASSERT_TRUE(inputstring::CreateInputString());
    Run(2);
    EXPECT_EQ(window.asked, 1);
}

}  // namespace
