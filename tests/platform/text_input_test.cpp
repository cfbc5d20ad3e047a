/*
 * Tests how an input method's work reaches a window as messages. Synthetic calls play the host's
 * reports, Drain turns the window's queue into a flat list of numbers to compare, and
 * GetComposition gives the text being composed with its cursor and segment. Whether the input
 * method is open is not kept in the window object, so the fixture opens it before each test and
 * closes it afterwards.
 */
#include "platform/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

using namespace platform;

// In C++20 a u8 literal has its own character type, which does not convert to const char*. Only
// the pointer's type changes here; the bytes stay UTF-8.
const char* Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class TextInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartVideo().started);
        std::string error;
        ASSERT_TRUE(window.Create(WindowDescription{}, error)) << error;
        window.Show();
        textinput::Open();
        // Whatever showing the window and opening the input method queued is thrown away, so a
        // test's first Drain sees only what the test caused.
        Drain();
    }
    void TearDown() override
    {
        // Closing during a composition queues an end message; it is taken here while the window
        // still exists.
        textinput::Close();
        Drain();
    }
    // The messages of the kinds this test watches, in order; WM_CHAR as 0x102
    // followed by its byte.
    std::vector<std::uint32_t> Drain()
    {
        std::vector<std::uint32_t> seen;
        Message message;
        // Messages of other kinds are removed too and dropped, so the queue is empty when this
        // returns.
        while (window.PeekMessage(message)) {
            if (message.message == WM_IME_STARTCOMPOSITION || message.message == WM_IME_ENDCOMPOSITION ||
                message.message == WM_IME_COMPOSITION) {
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
    const char* composing = Utf8(u8"にほん");
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), composing));
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), Utf8(u8"日本")));
    EXPECT_EQ(Drain(),
              (std::vector<std::uint32_t>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION}))
        << "one start per composition";
    EXPECT_EQ(textinput::GetComposition().utf8, Utf8(u8"日本"));
    ASSERT_TRUE(synthetic::Text(window, Utf8(u8"日本")));
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), ""));
    // In Shift-JIS the two characters are 0x93 0xFA and 0x96 0x7B, and each byte comes as a
    // WM_CHAR of its own. The committed text ends the composition before its characters arrive, so
    // the empty Compose after it adds no second end.
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{WM_IME_ENDCOMPOSITION, WM_CHAR, 0x93, WM_CHAR, 0xFA,
                                                   WM_CHAR, 0x96, WM_CHAR, 0x7B}));
    EXPECT_EQ(textinput::GetComposition().utf8, "");
    // Another window's composition is not this one's.
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle() + 1000, composing));
    EXPECT_TRUE(Drain().empty());
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), composing));
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), ""));
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                                                   WM_IME_ENDCOMPOSITION}));
}

// Closing the input method stops its composing, never typing: keys type
// directly and what the input method commits still arrives.
TEST_F(TextInputTest, KeysTypeWhetherTheInputMethodIsOpenOrClosed)
{
    struct Step {
        bool compose;
        const char* utf8;
        std::vector<std::uint32_t> open;
        std::vector<std::uint32_t> closed;
    };
    // The steps run in this order and build on each other: the second composing step expects no
    // new start, and the typed character after it ends the composition first. With the input
    // method closed, composing steps give no messages and typed ones give just their characters.
    const Step steps[] = {
        {false, "a", {WM_CHAR, 'a'}, {WM_CHAR, 'a'}},
        {true, Utf8(u8"に"), {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION}, {}},
        {true, Utf8(u8"日"), {WM_IME_COMPOSITION}, {}},
        {false,
         Utf8(u8"日"),
         {WM_IME_ENDCOMPOSITION, WM_CHAR, 0x93, WM_CHAR, 0xFA},
         {WM_CHAR, 0x93, WM_CHAR, 0xFA}},
        {false, Utf8(u8"〜"), {WM_CHAR, 0x81, WM_CHAR, 0x60}, {WM_CHAR, 0x81, WM_CHAR, 0x60}},
    };
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (open) {
            textinput::Open();
        } else {
            textinput::Close();
        }
        EXPECT_EQ(textinput::IsOpen(), open);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.utf8);
            if (step.compose) {
                ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), step.utf8));
            } else {
                ASSERT_TRUE(textinput::synthetic::Type(window.Handle(), step.utf8)) << "the host types";
            }
            EXPECT_EQ(Drain(), open ? step.open : step.closed);
            // Text is being composed only after a composing step with the input method open; a
            // typed step leaves none behind.
            EXPECT_EQ(textinput::GetComposition().utf8.empty(), !(open && step.compose));
        }
    }
}

TEST_F(TextInputTest, ClosingCancelsTheCompositionUnderWay)
{
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), Utf8(u8"にほん")));
    Drain();
    ASSERT_FALSE(textinput::GetComposition().utf8.empty());
    textinput::Close();
    // Asked before the queue is drained, so Close itself must clear the text.
    EXPECT_EQ(textinput::GetComposition().utf8, "");
    // The input method's next report is not a composition either.
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), Utf8(u8"にほんご")));
    // The single end message comes from Close; the report made while closed adds neither a start
    // nor a composition.
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(textinput::GetComposition().utf8, "");
}

// The host names the segment being converted (start and length) or, without
// a length, the cursor; both count characters, not bytes.
TEST_F(TextInputTest, TheCompositionKeepsItsCursorAndSegment)
{
    struct Case {
        const char* name;
        const char* utf8;
        int start;
        int length;
        int cursor;
        int segmentStart;
        int segmentLength;
    };
    // The cursor stands at start plus length, held to the text's end, and a missing start puts it
    // at the end. In "segment cut at the end" the text has 4 characters, so start 2 and length 7
    // leave a segment of 2 and the cursor at 4. Without a length there is no segment, and both its
    // fields are 0.
    const Case cases[] = {
        {"cursor inside", Utf8(u8"にほんご"), 2, 0, 2, 0, 0},
        {"no cursor given", Utf8(u8"にほんご"), -1, -1, 4, 0, 0},
        {"cursor past the end", Utf8(u8"にほん"), 9, 0, 3, 0, 0},
        {"segment", Utf8(u8"日本語を"), 0, 3, 3, 0, 3},
        {"segment cut at the end", Utf8(u8"日本語を"), 2, 7, 4, 2, 2},
        {"mixed widths", Utf8(u8"aにb"), 1, 1, 2, 1, 1},
        // Longer than the host's fixed event: it comes whole.
        {"long", Utf8(u8"きょうはとてもいいてんきですね"), 4, 3, 7, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the composition of the one before without ending it, so a cursor or
        // segment carried over would show here.
        ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), c.utf8, c.start, c.length));
        Drain();
        const textinput::SComposition composition = textinput::GetComposition();
        EXPECT_EQ(composition.utf8, c.utf8);
        EXPECT_EQ(composition.cursor, c.cursor);
        EXPECT_EQ(composition.segmentStart, c.segmentStart);
        EXPECT_EQ(composition.segmentLength, c.segmentLength);
    }
    ASSERT_TRUE(textinput::synthetic::Compose(window.Handle(), ""));
    Drain();
}

TEST_F(TextInputTest, TheInputMethodOpensAndCloses)
{
    textinput::Close();
    EXPECT_FALSE(textinput::IsOpen());
    textinput::Open();
    EXPECT_TRUE(textinput::IsOpen());
    // The area is the host's to use; a far one is taken without harm.
    textinput::SetCompositionArea(-5, 1 << 30, 0, 1 << 30);
}

}  // namespace
