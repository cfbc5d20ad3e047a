// The text boxes' editing: Shift_JIS walks, the caret strings, selections,
// deletion and insertion under the maximum, the clipboard and both key tables,
// driven as the views drive them, with fixed character widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "parts/controls/text_edit.h"
#include "platform/clipboard.h"

namespace {

using namespace partsengine;

// One-byte characters 8 pixels wide, two-byte characters 16.
int32_t FixedWidth(const std::string& character)
{
    // A lone lead byte arrives as a string of one byte and so counts as 8 wide.
    return character.size() == 2 ? 16 : 8;
}

// Stands in for a view: it answers the questions of the editing and records what the editing
// reports. The tests compare model with the text on both sides of the caret to see that each edit
// was passed on.
class CHost : public ITextEditHost {
public:
    bool IsReadOnly() const override { return readOnly; }
    int32_t GetMaxCharacters() const override { return max; }
    void OnTextEdited(const std::string& whole) override { model = whole; }
    void PlaceCaretAtCursor(CTextEdit& edit) override
    {
        if (multiLine) {
            // The 4 is the quarter cell used to pick a side of a character, and 16 is the height
            // of a line. The click cases in the tables are worked out from these two numbers.
            PlaceCaretAtPoint(edit, cursorX, cursorY, 0, 0, 4, 16, 0, FixedWidth);
        } else {
            PlaceCaretAtX(edit, cursorX, 0, 4, 0, FixedWidth);
        }
    }
    // Adds up the removed text over several deletions and ignores the second argument.
    void OnRangeDeleted(const std::string& removed, const std::string&) override { deleted += removed; }
    void OpenIME() override { imeOpened = true; }

    bool readOnly = false;
    bool multiLine = false;
    int32_t max = 2000;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    std::string model;
    std::string deleted;
    bool imeOpened = false;
};

TEST(TextBox, ShiftJISWalksTreatATrailingLeadByteAsOneCharacter)
{
    // Three characters in four bytes: the letter at 0, the two-byte character at 1 and 2, and b at
    // 3. The offsets below follow from this.
    const std::string mixed = std::string("a") + "日"_sj + "b";
    EXPECT_EQ(SJISCharCount(mixed), 3);
    EXPECT_EQ(SJISCharOffset(mixed, 2), 3u);
    // A character index beyond the end gives the length in bytes, so the result can still be used
    // as a position.
    EXPECT_EQ(SJISCharOffset(mixed, 9), 4u);
    EXPECT_EQ(SJISCutToCharacters(mixed, 2), std::string("a") + "日"_sj);
    EXPECT_EQ(SJISCutToCharacters(mixed, 0), "");
    // A negative count gives an empty text, just as zero does.
    EXPECT_EQ(SJISCutToCharacters(mixed, -3), "");
    EXPECT_EQ(SJISCutToCharacters(mixed, 4), mixed);

    const std::string trailing = "ab\x82";
    EXPECT_EQ(SJISCharCount(trailing), 3);
    // The lead byte has no partner, so it counts as one byte. At the end of the text the size is
    // 0, so a loop that advances by this size alone would stand still there.
    EXPECT_EQ(SJISCharSize(trailing, 2), 1u);
    EXPECT_EQ(SJISCharSize(trailing, 3), 0u);
    EXPECT_EQ(SJISCutToCharacters(trailing, 3), trailing);
    // Offset 2 falls between the two bytes of a character and moves forward to 3, not back to 1.
    EXPECT_EQ(SJISSnapToBoundary(mixed, 2), 3u);
    EXPECT_EQ(SJISSnapToBoundary(mixed, 1), 1u);
    // Three characters of 8, each followed by a spacing of 2, less the spacing after the last one,
    // make 28. The flag leaves that last spacing out.
    EXPECT_EQ(MeasureCharacters(trailing, 2, true, FixedWidth), 3 * 10 - 2);
    EXPECT_EQ(MeasureCharacters("", 2, true, FixedWidth), 0);
    // With the last spacing kept, 8 - 20 would be -12; the width is held at 0 instead.
    EXPECT_EQ(MeasureCharacters("a", -20, false, FixedWidth), 0);
}

TEST(TextBox, TrailingLeadByteIsOneCharacterForCaretAndDeletion)
{
    CHost host;
    CTextEdit edit;
    edit.TakeText("a\x82");
    edit.MoveToEnd();
    // The caret counts characters, and the lone lead byte is one of them.
    EXPECT_EQ(edit.Caret(), 2);
    EXPECT_TRUE(edit.MoveLeft());
    EXPECT_EQ(edit.After(), "\x82");
    edit.MoveToEnd();
    edit.DeleteBackward(host);
    EXPECT_EQ(host.model, "a");
    // The host is told just what was removed, here the single byte.
    EXPECT_EQ(host.deleted, "\x82");

    // Text typed after a lone lead byte pairs with it: the caret lands after
    // the character that now holds both, never between its bytes.
    edit.TakeText("a\x82");
    edit.MoveToEnd();
    // The text is now three bytes but still two characters, since b completes the pair. Moving the
    // caret on by the one character typed would put it at 3, past the end.
    edit.Insert("b", host);
    // The literal is split because b is a hex digit and would otherwise become part of the escape
    // before it.
    EXPECT_EQ(edit.Before(),
              "a\x82"
              "b");
    EXPECT_EQ(edit.Caret(), 2);
}

TEST(TextBox, PastedTextFiltering)
{
    // A tab and a CRLF each become one space, and the control characters 1 and 7f vanish. The
    // split literal keeps the d out of the hex escape.
    EXPECT_EQ(FilterPastedLine("a\tb\r\nc\x01\x7f"
                               "d"),
              "a b c"
              "d");
    // The filter for several lines keeps the break but turns the CRLF into a plain line feed.
    EXPECT_EQ(FilterPastedLines("a\tb\r\nc\x1f"), "a b\nc");
    // A trail byte in the control range belongs to its character.
    const std::string kana = "\x83\x40";
    EXPECT_EQ(FilterPastedLine(kana + "\n"), kana + " ");
    // Lone line feeds gain a carriage return, while a CRLF already there is not doubled.
    EXPECT_EQ(ToCRLF("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    // Typed line feeds are dropped without a space in their place, unlike pasted ones.
    EXPECT_EQ(RemoveLineFeeds("a\nb\n"), "ab");
}

// One step of a table: a key going down (trigger, down, press), a repeat
// press, a key going up, typed text, the cursor, or the input method busy.
struct SStep {
    // What value holds depends on the kind: a key code, the cursor's x, or 1 and 0 for busy. The
    // text field holds typed text, or the cursor's y for a Cursor step.
    enum Kind { KeyDown, Repeat, KeyUp, Type, Cursor, Busy } kind;
    int32_t value = 0;
    std::string text;
};
SStep Down(int32_t key)
{
    return {SStep::KeyDown, key, {}};
}
SStep Up(int32_t key)
{
    return {SStep::KeyUp, key, {}};
}
// Sends no trigger, so the editing can tell a held key or button from a new one. The drag case
// relies on this to move the caret without setting a new anchor.
SStep Repeat(int32_t key)
{
    return {SStep::Repeat, key, {}};
}
SStep Type(std::string text)
{
    return {SStep::Type, 0, std::move(text)};
}
SStep CursorAt(int32_t x, int32_t y = 0)
{
    // The step has one number field, so y travels as decimal text and RunCase turns it back with
    // stoi.
    return {SStep::Cursor, x, std::to_string(y)};
}
SStep Busy(bool on)
{
    return {SStep::Busy, on ? 1 : 0, {}};
}

// One row of a table: the starting state, the steps, and the state expected afterwards. Caret and
// anchor count characters, not bytes, and an anchor of -1 means that nothing is selected. The
// clipboard is checked in each row, so a row that does not copy expects its own starting text
// back.
struct SEditCase {
    const char* name;
    std::string text;
    int32_t caret;
    bool readOnly;
    int32_t max;
    std::string clipboard;
    std::vector<SStep> steps;
    std::string before;
    std::string after;
    int32_t anchor;
    std::string clipboardAfter;
};

void RunCase(const SEditCase& c, bool multiLine, CTextEdit& edit, CHost& host)
{
    host.readOnly = c.readOnly;
    host.max = c.max;
    host.multiLine = multiLine;
    // Set by hand, because the editing reports to the host only when text changes. A case without
    // an edit would otherwise compare an empty model with its text.
    host.model = c.text;
    // The clipboard outlives a single case, so each one puts its own text there first.
    platform::SetClipboardText(c.clipboard);
    edit.TakeText(c.text);
    // Must follow TakeText, which starts the caret at 0.
    edit.SetCaret(c.caret);
    bool busy = false;
    // Takes busy by reference, so a Busy step affects the keys that come after it in the same
    // case.
    auto key = [&](EKeyEvent e, int32_t k) {
        if (multiLine) {
            edit.OnMultiLineKey(e, k, busy, host);
        } else {
            edit.OnSingleLineKey(e, k, busy, host);
        }
    };
    for (const SStep& s : c.steps) {
        switch (s.kind) {
            case SStep::KeyDown:
                // The order matters: the trigger marks a fresh stroke, and the down and press
                // events that follow are also what a repeat sends.
                key(EKeyEvent::Trigger, s.value);
                key(EKeyEvent::Down, s.value);
                key(EKeyEvent::Press, s.value);
                break;
            case SStep::Repeat:
                key(EKeyEvent::Down, s.value);
                key(EKeyEvent::Press, s.value);
                break;
            case SStep::KeyUp:
                key(EKeyEvent::Up, s.value);
                break;
            case SStep::Type:
                // Insert is called directly here, so the driver does the read-only check for typed
                // text. Keys reach the editing unchecked, and there the editing has to ask the
                // host.
                if (!host.readOnly) {
                    // A box of one line gets its typed text without line feeds; the multi-line box
                    // keeps them.
                    edit.Insert(multiLine ? s.text : RemoveLineFeeds(s.text), host);
                }
                break;
            case SStep::Cursor:
                host.cursorX = s.value;
                host.cursorY = std::stoi(s.text);
                break;
            case SStep::Busy:
                busy = s.value != 0;
                break;
        }
    }
}

void Tap(std::vector<SStep>& steps, int32_t key)
{
    steps.push_back(Down(key));
    steps.push_back(Up(key));
}

// Each key is released before the next goes down. Cases that need overlapping keys write their
// steps out in full.
std::vector<SStep> Taps(std::initializer_list<int32_t> keys)
{
    std::vector<SStep> steps;
    for (int32_t k : keys) {
        Tap(steps, k);
    }
    return steps;
}

std::vector<SStep> WithCtrl(int32_t key)
{
    // Control goes up last, so it is held through the whole stroke of the other key.
    return {Down(kKeyControl), Down(key), Up(key), Up(kKeyControl)};
}

// These strings have to stay above the tables that use them: within one source file such objects
// are initialised in the order they are defined.
const std::string kA = "a";
const std::string kNichi = "日"_sj;
const std::string kHon = "本"_sj;
// One-byte, two-byte, one-byte: caret positions 0 to 3.
const std::string kMixed = kA + kNichi + "b";

class TextBoxEditing : public ::testing::TestWithParam<SEditCase> {};

TEST_P(TextBoxEditing, Table)
{
    const SEditCase& c = GetParam();
    CTextEdit edit;
    CHost host;
    RunCase(c, false, edit, host);
    EXPECT_EQ(edit.Before(), c.before);
    EXPECT_EQ(edit.After(), c.after);
    EXPECT_EQ(edit.GetAnchor(), c.anchor);
    // Joins both sides of the caret, which shows that the last text reported to the host is the
    // one the editing holds.
    EXPECT_EQ(host.model, c.before + c.after);
    EXPECT_EQ(platform::GetClipboardText(), c.clipboardAfter);
}

// The characters of kMixed begin at pixels 0, 8 and 24. A click at 13 is past 8 + 4 and puts the
// caret at 2, while one at exactly 12 is not past it and gives 1. The drag starts at 5, which sets
// the anchor at 1, and ends at 30, past 24 + 4, with the caret at 3. In CtrlVCutToMaximum two
// characters are already there and the limit is 4, so two of the three pasted ones get in.
const SEditCase kSingleLineCases[] = {
    {"LeftWalksCharacters", kMixed, 3, false, 2000, "", Taps({kKeyLeft}), kA + kNichi, "b", -1, ""},
    {"LeftTwice", kMixed, 3, false, 2000, "", Taps({kKeyLeft, kKeyLeft}), kA, kNichi + "b", -1, ""},
    {"LeftStopsAtStart", kMixed, 1, false, 2000, "", Taps({kKeyLeft, kKeyLeft}), "", kMixed, -1, ""},
    {"BackRemovesBothBytes", kMixed, 2, false, 2000, "", Taps({kKeyBack}), kA, "b", -1, ""},
    {"BackAtStartNothing", kMixed, 0, false, 2000, "", Taps({kKeyBack}), "", kMixed, -1, ""},
    {"DeleteAtEndNothing", kMixed, 3, false, 2000, "", Taps({kKeyDelete}), kMixed, "", -1, ""},
    {"DeleteTwoByte", kMixed, 1, false, 2000, "", Taps({kKeyDelete}), kA, "b", -1, ""},
    {"HomeEnd", kMixed, 1, false, 2000, "", Taps({kKeyEnd}), kMixed, "", -1, ""},
    {"UpDownDoNothing", kMixed, 1, false, 2000, "", Taps({kKeyUp, kKeyDown}), kA, kNichi + "b", -1, ""},
    {"ShiftSelectsAndBackDeletesRange",
     kMixed,
     3,
     false,
     2000,
     "",
     {Down(kKeyShift), Down(kKeyLeft), Up(kKeyLeft), Down(kKeyLeft), Up(kKeyLeft), Up(kKeyShift),
      Down(kKeyBack), Up(kKeyBack)},
     kA,
     "",
     -1,
     ""},
    {"ShiftReleasedOnAnchorEndsSelection",
     kMixed,
     1,
     false,
     2000,
     "",
     {Down(kKeyShift), Up(kKeyShift)},
     kA,
     kNichi + "b",
     -1,
     ""},
    {"ShiftSelectionKeptAfterRelease",
     kMixed,
     1,
     false,
     2000,
     "",
     {Down(kKeyShift), Down(kKeyRight), Up(kKeyRight), Up(kKeyShift)},
     kA + kNichi,
     "b",
     1,
     ""},
    {"MoveWithoutShiftEndsSelection",
     kMixed,
     1,
     false,
     2000,
     "",
     {Down(kKeyShift), Down(kKeyRight), Up(kKeyShift), Down(kKeyRight)},
     kMixed,
     "",
     -1,
     ""},
    {"MouseDragSelects",
     kMixed,
     0,
     false,
     2000,
     "",
     {CursorAt(5), Down(kKeyLeftButton), CursorAt(30), Repeat(kKeyLeftButton), Up(kKeyLeftButton)},
     kMixed,
     "",
     1,
     ""},
    {"MouseClickWithoutDragEndsSelection",
     kMixed,
     0,
     false,
     2000,
     "",
     {CursorAt(13), Down(kKeyLeftButton), Up(kKeyLeftButton)},
     kA + kNichi,
     "b",
     -1,
     ""},
    // A click lands after a character once it lies more than a quarter cell
    // (4 px here) past that character's left edge.
    {"ClickQuarterCell",
     kMixed,
     0,
     false,
     2000,
     "",
     {CursorAt(12), Down(kKeyLeftButton), Up(kKeyLeftButton)},
     kA,
     kNichi + "b",
     -1,
     ""},
    {"ShiftClickKeepsAnchor",
     kMixed,
     0,
     false,
     2000,
     "",
     {Down(kKeyShift), CursorAt(40), Down(kKeyLeftButton), Up(kKeyLeftButton), Up(kKeyShift)},
     kMixed,
     "",
     0,
     ""},
    {"TypeInsertsAtCaret", kMixed, 1, false, 2000, "", {Type(kHon)}, kA + kHon, kNichi + "b", -1, ""},
    {"TypedLineFeedsDropped", "", 0, false, 2000, "", {Type("x\ny\n")}, "xy", "", -1, ""},
    {"MaximumCutsTyping",
     "",
     0,
     false,
     5,
     "",
     {Type(kNichi + kNichi + kNichi + kNichi + kNichi + kNichi), Type(kHon)},
     kNichi + kNichi + kNichi + kNichi + kNichi,
     "",
     -1,
     ""},
    {"MaximumZeroInsertsNothing", "", 0, false, 0, "", {Type("abc")}, "", "", -1, ""},
    {"TypingReplacesSelection",
     kMixed,
     0,
     false,
     2000,
     "",
     {Down(kKeyShift), Down(kKeyRight), Down(kKeyRight), Up(kKeyShift), Type("z")},
     "z",
     "b",
     -1,
     ""},
    {"CtrlASelectsAll", kMixed, 1, false, 2000, "", WithCtrl(kKeyA), kMixed, "", 0, ""},
    {"CtrlCCopiesSelection",
     kMixed,
     1,
     false,
     2000,
     "old",
     {Down(kKeyShift), Down(kKeyRight), Up(kKeyShift), Down(kKeyControl), Down(kKeyC), Up(kKeyC),
      Up(kKeyControl)},
     kA + kNichi,
     "b",
     1,
     kNichi},
    {"CtrlCWithoutSelectionNothing", kMixed, 1, false, 2000, "old", WithCtrl(kKeyC), kA, kNichi + "b", -1,
     "old"},
    {"CtrlXCuts",
     kMixed,
     0,
     false,
     2000,
     "",
     {Down(kKeyControl), Down(kKeyA), Down(kKeyX), Up(kKeyControl)},
     "",
     "",
     -1,
     kMixed},
    {"CtrlVPastesFiltered", "ab", 1, false, 2000, "x\ty\r\nz", WithCtrl(kKeyV), "ax y z", "b", -1,
     "x\ty\r\nz"},
    {"CtrlVCutToMaximum", "ab", 1, false, 4, kNichi + kHon + kNichi, WithCtrl(kKeyV), "a" + kNichi + kHon,
     "b", -1, kNichi + kHon + kNichi},
    {"VWithoutCtrlNothing", "ab", 1, false, 2000, "x", Taps({kKeyV}), "a", "b", -1, "x"},
    {"ReadOnlyIgnoresEdits",
     kMixed,
     2,
     true,
     2000,
     "p",
     {Down(kKeyBack), Down(kKeyDelete), Type("x"), Down(kKeyControl), Down(kKeyV), Down(kKeyX),
      Up(kKeyControl)},
     kA + kNichi,
     "b",
     -1,
     "p"},
    {"ReadOnlyMovesAndCopies",
     kMixed,
     2,
     true,
     2000,
     "p",
     {Down(kKeyLeft), Down(kKeyControl), Down(kKeyA), Down(kKeyC), Up(kKeyControl)},
     kMixed,
     "",
     0,
     kMixed},
    {"BusyInputMethodIgnoresKeys",
     kMixed,
     3,
     false,
     2000,
     "",
     {Busy(true), Down(kKeyBack), Down(kKeyLeft), Down(kKeyDelete), Busy(false)},
     kMixed,
     "",
     -1,
     ""},
};

// The last argument makes the name of a row part of the test's name. GoogleTest wants these names
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(TextBox, TextBoxEditing, ::testing::ValuesIn(kSingleLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextBox, ReturnArmsFixedOnlyWhileInputMethodIdle)
{
    CHost host;
    CTextEdit edit;
    // Pressing Return only arms. It is the release below that turns this into a pending Fixed and
    // takes the armed state back.
    edit.OnSingleLineKey(EKeyEvent::Trigger, kKeyReturn, false, host);
    EXPECT_TRUE(edit.returnArmed);
    edit.OnSingleLineKey(EKeyEvent::Up, kKeyReturn, false, host);
    EXPECT_TRUE(edit.fixedPending);
    EXPECT_FALSE(edit.returnArmed);

    // The Return that confirms a composition arms nothing.
    CTextEdit composing;
    // The input method is busy when the key goes down but idle when it comes up. The release finds
    // nothing armed, so it must not ask for Fixed by itself.
    composing.OnSingleLineKey(EKeyEvent::Trigger, kKeyReturn, true, host);
    composing.OnSingleLineKey(EKeyEvent::Up, kKeyReturn, false, host);
    EXPECT_FALSE(composing.fixedPending);

    // Shift's release counts even while composing.
    composing.OnSingleLineKey(EKeyEvent::Down, kKeyShift, false, host);
    EXPECT_TRUE(composing.shiftHeld);
    // If a busy input method held this event back, Shift would seem held from then on and later
    // moves would select text.
    composing.OnSingleLineKey(EKeyEvent::Up, kKeyShift, true, host);
    EXPECT_FALSE(composing.shiftHeld);
}

class MultiTextBoxEditing : public ::testing::TestWithParam<SEditCase> {};

TEST_P(MultiTextBoxEditing, Table)
{
    const SEditCase& c = GetParam();
    CTextEdit edit;
    CHost host;
    // The same driver and checks as for the single line; the flag switches the key table, the
    // caret placement and the treatment of typed line feeds.
    RunCase(c, true, edit, host);
    EXPECT_EQ(edit.Before(), c.before);
    EXPECT_EQ(edit.After(), c.after);
    EXPECT_EQ(edit.GetAnchor(), c.anchor);
    EXPECT_EQ(host.model, c.before + c.after);
    EXPECT_EQ(platform::GetClipboardText(), c.clipboardAfter);
}

// Fourteen characters, as each line feed counts as one: the second line starts at position 8 and
// the third at 12. Caret 10 is thus column 2 of the second line, and 13 stands behind the two-byte
// character.
const std::string kLines = "abcdefg\nxyz\n" + kNichi + "q";

// Moving up from position 10 keeps column 2 and lands after ab; with Shift held, the anchor stays
// at 10. Return inserts a line feed here, which counts towards the maximum: a limit of 3 keeps a,
// the line feed and b. Copying writes each line end as CRLF, also where the text mixes both kinds.
// The last row does not release the button, so the anchor set by the click is still there, at the
// end of the text.
const SEditCase kMultiLineCases[] = {
    {"ReturnInsertsLineFeed", "", 0, false, 2000, "", Taps({kKeyReturn}), "\n", "", -1, ""},
    {"ReturnReadOnlyNothing", "ab", 1, true, 2000, "", Taps({kKeyReturn}), "a", "b", -1, ""},
    {"BackJoinsLines", "ab\ncd", 3, false, 2000, "", Taps({kKeyBack}), "ab", "cd", -1, ""},
    // Byte column 5 into a line of 3 bytes: the end of that line.
    {"UpIntoShorterLine", "xyz\nabcdefg", 9, false, 2000, "", Taps({kKeyUp}), "xyz", "\nabcdefg", -1, ""},
    {"UpKeepsColumn", kLines, 10, false, 2000, "", Taps({kKeyUp}), "ab", "cdefg\nxyz\n" + kNichi + "q", -1,
     ""},
    // Column 1 into a line starting with a two-byte character: after it.
    {"DownIntoTwoByteLandsAfter", kLines, 9, false, 2000, "", Taps({kKeyDown}), "abcdefg\nxyz\n" + kNichi,
     "q", -1, ""},
    {"UpOnFirstLineNothing", kLines, 3, false, 2000, "", Taps({kKeyUp}), "abc", "defg\nxyz\n" + kNichi + "q",
     -1, ""},
    {"DownOnLastLineNothing", kLines, 13, false, 2000, "", Taps({kKeyDown}), "abcdefg\nxyz\n" + kNichi, "q",
     -1, ""},
    {"HomeEndWithinLine", kLines, 9, false, 2000, "", Taps({kKeyHome}), "abcdefg\n", "xyz\n" + kNichi + "q",
     -1, ""},
    {"EndWithinLine", kLines, 9, false, 2000, "", Taps({kKeyEnd}), "abcdefg\nxyz", "\n" + kNichi + "q", -1,
     ""},
    {"CtrlHome", kLines, 9, false, 2000, "", WithCtrl(kKeyHome), "", kLines, -1, ""},
    {"CtrlEnd", kLines, 9, false, 2000, "", WithCtrl(kKeyEnd), kLines, "", -1, ""},
    {"LeftCountsLineFeed", "a\nb", 2, false, 2000, "", Taps({kKeyLeft}), "a", "\nb", -1, ""},
    {"CopyWritesCRLF",
     "a\nb\r\nc",
     0,
     false,
     2000,
     "",
     {Down(kKeyControl), Down(kKeyA), Down(kKeyC), Up(kKeyControl)},
     "a\nb\r\nc",
     "",
     0,
     "a\r\nb\r\nc"},
    {"PasteKeepsLineFeeds", "", 0, false, 2000, "a\tb\r\nc\x02", WithCtrl(kKeyV), "a b\nc", "", -1,
     "a\tb\r\nc\x02"},
    {"TypedLineFeedsKept", "", 0, false, 2000, "", {Type("x\ny")}, "x\ny", "", -1, ""},
    {"MaximumCountsLineFeed", "", 0, false, 3, "", {Type("a\nbc")}, "a\nb", "", -1, ""},
    {"ShiftUpSelectsLines",
     kLines,
     10,
     false,
     2000,
     "",
     {Down(kKeyShift), Down(kKeyUp), Up(kKeyShift)},
     "ab",
     "cdefg\nxyz\n" + kNichi + "q",
     10,
     ""},
    // The second line starts a quarter cell (4) below the first line's
    // boundary at 16; x 19 lies past the quarter of the second 8-pixel character.
    {"ClickPlacesOnLine",
     kLines,
     0,
     false,
     2000,
     "",
     {CursorAt(19, 21), Down(kKeyLeftButton), Up(kKeyLeftButton)},
     "abcdefg\nxy",
     "z\n" + kNichi + "q",
     -1,
     ""},
    {"ClickRightOfLineEndsBeforeLineFeed",
     kLines,
     0,
     false,
     2000,
     "",
     {CursorAt(200, 21), Down(kKeyLeftButton), Up(kKeyLeftButton)},
     "abcdefg\nxyz",
     "\n" + kNichi + "q",
     -1,
     ""},
    {"ClickBelowTextGoesToEnd",
     kLines,
     0,
     false,
     2000,
     "",
     {CursorAt(0, 400), Down(kKeyLeftButton)},
     kLines,
     "",
     SJISCharCount(kLines),
     ""},
};

INSTANTIATE_TEST_SUITE_P(MultiTextBox, MultiTextBoxEditing, ::testing::ValuesIn(kMultiLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MultiTextBox, KeyPressesAskForScrolling)
{
    CHost host;
    CTextEdit edit;
    // The text is empty, so the caret cannot move, yet the key still asks for scrolling.
    edit.OnMultiLineKey(EKeyEvent::Down, kKeyLeft, false, host);
    EXPECT_TRUE(edit.scrollRequest);
    // Has to come before the Q below: the flag must still be false after the press of a mouse
    // button.
    edit.OnMultiLineKey(EKeyEvent::Press, kKeyLeftButton, false, host);
    EXPECT_FALSE(edit.scrollNow);
    // Q is not an editing key, but its press asks for scrolling at once.
    edit.OnMultiLineKey(EKeyEvent::Press, 'Q', false, host);
    EXPECT_TRUE(edit.scrollNow);
    // Going down, the left button also asks the host to open the input method.
    edit.OnMultiLineKey(EKeyEvent::Trigger, kKeyLeftButton, false, host);
    EXPECT_TRUE(host.imeOpened);
}

}  // namespace
