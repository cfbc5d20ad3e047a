#include "platform/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

using namespace platform;

class TextInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartVideo().started);
        std::string error;
        ASSERT_TRUE(window.Create(WindowDescription{}, error)) << error;
        window.Show();
        Drain();
    }
    // The messages of the kinds this test watches, in order; WM_CHAR as 0x102
    // followed by its byte.
    std::vector<std::uint32_t> Drain()
    {
        std::vector<std::uint32_t> seen;
        Message message;
        while (window.PeekMessage(message)) {
            if (message.message == WM_IME_STARTCOMPOSITION || message.message == WM_IME_ENDCOMPOSITION) {
                seen.push_back(message.message);
            } else if (message.message == WM_CHAR) {
                seen.push_back(message.message);
                seen.push_back(static_cast<std::uint32_t>(message.wParam));
            }
        }
        return seen;
    }

    Window window;
};

TEST_F(TextInputTest, CompositionTextBracketsTheCommittedCharacters)
{
    const auto* composing = reinterpret_cast<const char*>(u8"にほん");
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), composing));
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), reinterpret_cast<const char*>(u8"日本")));
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{WM_IME_STARTCOMPOSITION})) << "one start per composition";
    ASSERT_TRUE(synthetic::Text(window, reinterpret_cast<const char*>(u8"日本")));
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), ""));
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{WM_IME_ENDCOMPOSITION, WM_CHAR, 0x93, WM_CHAR, 0xFA,
                                                   WM_CHAR, 0x96, WM_CHAR, 0x7B}));
    // Another window's composition is not this one's.
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle() + 1000, composing));
    EXPECT_TRUE(Drain().empty());
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), composing));
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), ""));
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{WM_IME_STARTCOMPOSITION, WM_IME_ENDCOMPOSITION}));
}

TEST_F(TextInputTest, TheInputMethodOpensAndCloses)
{
    textinput::Close();
    EXPECT_FALSE(textinput::IsOpen());
    textinput::Open();
    EXPECT_TRUE(textinput::IsOpen());
    // The point is the host's to use; a far one is taken without harm.
    textinput::SetCompositionPoint(-5, 1 << 30);
}

}  // namespace
