/*
 * Edits Shift-JIS text for one-line and multi-line boxes. The text is held as two halves,
 * `before_` and `after_`, and the caret is the cut between them; a selection runs from `anchor_`
 * to the caret, and a negative anchor means none. The key handlers turn key events into moves and
 * edits, and the edits go through DeleteRange or Insert, which tell the host. The anchor and caret
 * are counted in characters but the cuts are made in bytes, so the SJIS helpers convert by walking
 * from the front, which keeps two-byte characters whole.
 */
#include "parts/controls/text_edit.h"

#include <algorithm>
#include <limits>

#include "base/string_util.h"
#include "platform/clipboard.h"

namespace partsengine {

namespace {

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsLineFeedAt(const std::string& text, size_t at)
{
    return at < text.size() && text[at] == '\n';
}

// The start of the line holding byte offset `at`: just after the last line
// feed character that ends before it.
size_t LineStartOf(const std::string& text, size_t at)
{
    size_t start = 0;
    // A line feed at `at` itself is not counted: in "ab\ncd" offset 2 gives 0 and offset 3 gives
    // 3. MoveUp relies on this.
    for (size_t i = 0; i < at && i < text.size(); i += SJISCharSize(text, i)) {
        if (text[i] == '\n') {
            start = i + 1;
        }
    }
    return start;
}

// The first line feed character at or after `from`, which must be a boundary;
// the size when there is none.
size_t LineEndFrom(const std::string& text, size_t from)
{
    size_t i = from;
    while (i < text.size() && text[i] != '\n') {
        i += SJISCharSize(text, i);
    }
    return std::min(i, text.size());
}

// Tabs become spaces, line feeds stay or become spaces, and the other control characters and byte
// 127 are dropped. A carriage return and line feed pair therefore gives one space, or one line
// feed when those are kept.
std::string FilterControls(const std::string& text, bool keepLineFeeds)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t size = SJISCharSize(text, i);
        if (size == 2) {
            out.append(text, i, 2);
        } else {
            // Unsigned, because one-byte katakana lie above 127 and would be negative in a signed
            // char, failing the test against 32.
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte == '\t' || (byte == '\n' && !keepLineFeeds)) {
                out.push_back(' ');
            } else if (byte == '\n') {
                out.push_back('\n');
            } else if (byte >= 32 && byte != 127) {
                out.push_back(static_cast<char>(byte));
            }
        }
        i += size;
    }
    return out;
}

}  // namespace

// A lead byte with nothing after it counts as one byte, so a walk does not run past the end. The
// result is 0 only at or past the end; a loop must test for that itself, or it would stop
// advancing.
size_t SJISCharSize(const std::string& text, size_t at)
{
    if (at >= text.size()) {
        return 0;
    }
    return common::IsSJISLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

int32_t SJISCharCount(const std::string& text)
{
    int64_t count = 0;
    for (size_t i = 0; i < text.size(); i += SJISCharSize(text, i)) {
        ++count;
    }
    return Saturate(count);
}

size_t SJISCharOffset(const std::string& text, int32_t n)
{
    size_t i = 0;
    for (int32_t k = 0; k < n && i < text.size(); ++k) {
        i += SJISCharSize(text, i);
    }
    return i;
}

std::string SJISCutToCharacters(const std::string& text, int32_t n)
{
    if (n <= 0) {
        return {};
    }
    // A text never has more characters than bytes, so nothing needs cutting here.
    if (static_cast<uint64_t>(n) >= text.size()) {
        return text;
    }
    return text.substr(0, SJISCharOffset(text, n));
}

// An offset inside a two-byte character moves forward to its end: with a one-byte character
// followed by a two-byte one, offset 2 gives 3. An offset past the text, npos included, gives its
// size.
size_t SJISSnapToBoundary(const std::string& text, size_t offset)
{
    if (offset >= text.size()) {
        return text.size();
    }
    size_t i = 0;
    while (i < offset) {
        i += SJISCharSize(text, i);
    }
    return i;
}

std::string FilterPastedLine(const std::string& text)
{
    return FilterControls(text, false);
}

std::string FilterPastedLines(const std::string& text)
{
    return FilterControls(text, true);
}

// Adds a carriage return only where one is missing, so existing pairs are not doubled. Going byte
// by byte works because 0x0A is never the second byte of a Shift-JIS character.
std::string ToCRLF(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.push_back('\r');
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string RemoveLineFeeds(const std::string& text)
{
    std::string out = text;
    out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
    return out;
}

// `whole` must not be `before_` itself, which is overwritten before the second half is cut. The
// anchor is left alone.
void CTextEdit::SetSplit(const std::string& whole, size_t offset)
{
    const size_t at = SJISSnapToBoundary(whole, offset);
    before_ = whole.substr(0, at);
    after_ = whole.substr(at);
}

void CTextEdit::SetCaret(int32_t character)
{
    const std::string whole = Whole();
    SetSplit(whole, SJISCharOffset(whole, character));
}

std::string CTextEdit::SelectedText() const
{
    if (anchor_ < 0) {
        return {};
    }
    const int32_t caret = Caret();
    const std::string whole = Whole();
    // The anchor may lie on either side of the caret, so the two are put in order before they
    // become byte offsets.
    const size_t lo = SJISCharOffset(whole, std::min(anchor_, caret));
    const size_t hi = SJISCharOffset(whole, std::max(anchor_, caret));
    return whole.substr(lo, hi - lo);
}

// Leaves the caret at the end and the anchor at the start. The host is not told here; the key
// handlers do that.
void CTextEdit::SelectAll()
{
    before_ += after_;
    after_.clear();
    anchor_ = 0;
}

// Takes the ends in either order: 4 and 1 on "abcdef" remove "bcd" and leave the caret after "a".
// An empty range returns without telling the host or ending the selection.
std::string CTextEdit::DeleteRange(int32_t a, int32_t b, ITextEditHost& host)
{
    const std::string whole = Whole();
    const size_t lo = SJISCharOffset(whole, std::max(0, std::min(a, b)));
    const size_t hi = SJISCharOffset(whole, std::max(0, std::max(a, b)));
    if (lo >= hi) {
        return {};
    }
    std::string removed = whole.substr(lo, hi - lo);
    SetSplit(whole.substr(0, lo) + whole.substr(hi), lo);
    // The split comes first, because the host is handed the new `after_`, the text that now
    // follows the caret.
    host.OnRangeDeleted(removed, after_);
    host.OnTextEdited(Whole());
    EndSelection();
    return removed;
}

void CTextEdit::DeleteBackward(ITextEditHost& host)
{
    const int32_t caret = Caret();
    if (anchor_ >= 0 && anchor_ != caret) {
        DeleteRange(anchor_, caret, host);
    } else if (caret > 0) {
        DeleteRange(caret - 1, caret, host);
    }
    // Still needed when nothing was deleted, such as at the start of the text with the anchor at
    // the caret.
    EndSelection();
}

void CTextEdit::DeleteForward(ITextEditHost& host)
{
    const int32_t caret = Caret();
    if (anchor_ >= 0 && anchor_ != caret) {
        DeleteRange(anchor_, caret, host);
    } else if (!after_.empty()) {
        DeleteRange(caret, caret + 1, host);
    }
    EndSelection();
}

// The selection goes first, which frees its characters for the limit. With a limit of 10 and 8
// characters around the caret, a piece of 5 is cut to 2; with no room left it becomes empty, and
// the host is told even then.
void CTextEdit::Insert(const std::string& text, ITextEditHost& host)
{
    if (anchor_ >= 0 && anchor_ != Caret()) {
        DeleteRange(anchor_, Caret(), host);
    }
    EndSelection();
    std::string piece = text;
    const int64_t around = int64_t{SJISCharCount(before_)} + SJISCharCount(after_);
    const int64_t max = host.GetMaxCharacters();
    if (around + SJISCharCount(piece) > max) {
        piece = SJISCutToCharacters(piece, Saturate(max - around));
    }
    const size_t caret = before_.size() + piece.size();
    SetSplit(before_ + piece + after_, caret);
    host.OnTextEdited(Whole());
}

void CTextEdit::Copy(bool crlf) const
{
    const std::string text = SelectedText();
    if (text.empty()) {
        return;
    }
    platform::SetClipboardText(crlf ? ToCRLF(text) : text);
}

void CTextEdit::Cut(bool crlf, ITextEditHost& host)
{
    if (SelectedText().empty()) {
        return;
    }
    Copy(crlf);
    DeleteRange(anchor_, Caret(), host);
}

// Goes through Insert, so the selection is replaced and the limit holds. Empty clipboard text
// still deletes the selection.
void CTextEdit::Paste(bool multiLine, ITextEditHost& host)
{
    const std::string text = platform::GetClipboardText();
    Insert(multiLine ? FilterPastedLines(text) : FilterPastedLine(text), host);
}

bool CTextEdit::MoveLeft()
{
    if (before_.empty()) {
        return false;
    }
    size_t last = 0;
    // The last character is found from the front: a second byte can have the value of a lead byte
    // or a letter, so stepping back from the end could split a character.
    for (size_t i = 0; i < before_.size(); i += SJISCharSize(before_, i)) {
        last = i;
    }
    after_.insert(0, before_, last, std::string::npos);
    before_.resize(last);
    return true;
}

bool CTextEdit::MoveRight()
{
    if (after_.empty()) {
        return false;
    }
    const size_t size = SJISCharSize(after_, 0);
    before_.append(after_, 0, size);
    after_.erase(0, size);
    return true;
}

// Columns are byte counts. In "ab\ncdef" with the caret at the end, the line starts at 3 and the
// column is 4; the line above has 2 bytes, so the caret lands at 2. SetSplit moves a column that
// falls inside a two-byte character to that character's end.
void CTextEdit::MoveUp()
{
    const std::string whole = Whole();
    const size_t caret = before_.size();
    const size_t lineStart = LineStartOf(whole, caret);
    if (lineStart == 0) {
        return;
    }
    const size_t column = caret - lineStart;
    const size_t previousStart = LineStartOf(whole, lineStart - 1);
    const size_t previousLength = lineStart - 1 - previousStart;
    SetSplit(whole, previousStart + std::min(column, previousLength));
}

// In "abcd\nef" a caret at 4 goes to the smaller of 4 and 2 bytes into the line starting at 5, so
// to 7. On the last line nothing moves. A text that ends in a line feed has an empty last line,
// which the caret can enter.
void CTextEdit::MoveDown()
{
    const std::string whole = Whole();
    const size_t caret = before_.size();
    const size_t lineEnd = LineEndFrom(whole, caret);
    if (lineEnd >= whole.size()) {
        return;
    }
    const size_t column = caret - LineStartOf(whole, caret);
    const size_t nextStart = lineEnd + 1;
    const size_t nextLength = LineEndFrom(whole, nextStart) - nextStart;
    SetSplit(whole, nextStart + std::min(column, nextLength));
}

void CTextEdit::MoveToLineStart()
{
    const std::string whole = Whole();
    SetSplit(whole, LineStartOf(whole, before_.size()));
}

void CTextEdit::MoveToLineEnd()
{
    const std::string whole = Whole();
    SetSplit(whole, LineEndFrom(whole, before_.size()));
}

// With shift held the anchor stays, and the move extends the selection.
void CTextEdit::AfterMove()
{
    if (!shiftHeld) {
        EndSelection();
    }
}

void CTextEdit::OnSingleLineKey(EKeyEvent event, int32_t key, bool imeBusy, ITextEditHost& host)
{
    // The keys belong to the input method for now. The release of shift is still taken, so that
    // shift does not stay held after the composition.
    if (imeBusy) {
        if (event == EKeyEvent::Up && key == kKeyShift) {
            shiftHeld = false;
        }
        return;
    }
    switch (event) {
        case EKeyEvent::Trigger:
            // With shift held the old anchor is kept, so the caret placed by the Down case extends
            // the selection.
            if (key == kKeyLeftButton && !shiftHeld) {
                host.PlaceCaretAtCursor(*this);
                anchor_ = Caret();
            } else if (key == kKeyReturn) {
                // A Return pressed while the input method is busy never gets here, so releasing
                // the Return that confirmed a composition does not fix the text.
                returnArmed = true;
            }
            break;
        case EKeyEvent::Down:
            switch (key) {
                case kKeyLeftButton:
                    // While the button is down the caret follows the cursor and the anchor stays,
                    // which makes a drag select.
                    host.PlaceCaretAtCursor(*this);
                    blinkClock = 0;
                    break;
                case kKeyBack:
                case kKeyReturn:
                case kKeyEnd:
                case kKeyHome:
                case kKeyLeft:
                case kKeyRight:
                case kKeyDelete:
                    blinkClock = 0;
                    break;
                case kKeyShift:
                    // An anchor already there is kept, so shift can extend an existing selection.
                    if (anchor_ < 0) {
                        anchor_ = Caret();
                    }
                    shiftHeld = true;
                    break;
                case kKeyControl:
                    ctrlHeld = true;
                    break;
                default:
                    break;
            }
            break;
        case EKeyEvent::Press:
            switch (key) {
                case kKeyBack:
                    if (!host.IsReadOnly()) {
                        DeleteBackward(host);
                    }
                    break;
                case kKeyDelete:
                    if (!host.IsReadOnly()) {
                        DeleteForward(host);
                    }
                    break;
                case kKeyEnd:
                    MoveToEnd();
                    AfterMove();
                    break;
                case kKeyHome:
                    MoveToStart();
                    AfterMove();
                    break;
                case kKeyLeft:
                    MoveLeft();
                    AfterMove();
                    break;
                case kKeyRight:
                    MoveRight();
                    AfterMove();
                    break;
                case kKeyA:
                    if (ctrlHeld) {
                        SelectAll();
                        host.OnTextEdited(Whole());
                    }
                    break;
                case kKeyC:
                    if (ctrlHeld) {
                        Copy(false);
                    }
                    break;
                case kKeyV:
                    if (ctrlHeld && !host.IsReadOnly()) {
                        Paste(false, host);
                    }
                    break;
                case kKeyX:
                    if (ctrlHeld && !host.IsReadOnly()) {
                        Cut(false, host);
                    }
                    break;
                default:
                    break;
            }
            break;
        case EKeyEvent::Up:
            switch (key) {
                case kKeyLeftButton:
                    if (Caret() == anchor_) {
                        EndSelection();
                    }
                    break;
                case kKeyReturn:
                    fixedPending = returnArmed;
                    returnArmed = false;
                    break;
                case kKeyShift:
                    if (Caret() == anchor_) {
                        EndSelection();
                    }
                    shiftHeld = false;
                    break;
                case kKeyControl:
                    ctrlHeld = false;
                    break;
                default:
                    break;
            }
            break;
    }
}

// Works like OnSingleLineKey with these differences: Return inserts a line feed instead of fixing
// the text, the up and down keys move between lines, copied text gets carriage returns, a click
// opens the input method, and `scrollRequest` and `scrollNow` are raised along the way.
void CTextEdit::OnMultiLineKey(EKeyEvent event, int32_t key, bool imeBusy, ITextEditHost& host)
{
    if (imeBusy) {
        if (event == EKeyEvent::Up && key == kKeyShift) {
            shiftHeld = false;
        }
        return;
    }
    switch (event) {
        case EKeyEvent::Trigger:
            if (key == kKeyLeftButton && !shiftHeld) {
                host.OpenIME();
                host.PlaceCaretAtCursor(*this);
                anchor_ = Caret();
            }
            break;
        case EKeyEvent::Down:
            switch (key) {
                case kKeyLeftButton:
                    host.PlaceCaretAtCursor(*this);
                    scrollRequest = true;
                    break;
                case kKeyBack:
                case kKeyReturn:
                case kKeyEnd:
                case kKeyHome:
                case kKeyLeft:
                case kKeyUp:
                case kKeyRight:
                case kKeyDown:
                case kKeyDelete:
                    blinkClock = 0;
                    scrollRequest = true;
                    break;
                case kKeyShift:
                    if (anchor_ < 0) {
                        anchor_ = Caret();
                    }
                    shiftHeld = true;
                    break;
                case kKeyControl:
                    ctrlHeld = true;
                    break;
                default:
                    break;
            }
            break;
        case EKeyEvent::Press:
            // This break leaves the outer switch, so the mouse button does not raise `scrollNow`,
            // while the other keys do, even those without a case.
            if (key == kKeyLeftButton) {
                blinkClock = 0;
                break;
            }
            switch (key) {
                case kKeyBack:
                    if (!host.IsReadOnly()) {
                        DeleteBackward(host);
                    }
                    break;
                case kKeyReturn:
                    if (!host.IsReadOnly()) {
                        Insert("\n", host);
                        scrollRequest = true;
                    }
                    break;
                case kKeyDelete:
                    if (!host.IsReadOnly()) {
                        DeleteForward(host);
                    }
                    break;
                case kKeyEnd:
                    // At the end there is nothing to move, but AfterMove below still drops the
                    // selection unless shift is held.
                    if (!after_.empty()) {
                        if (ctrlHeld) {
                            MoveToEnd();
                        } else {
                            MoveToLineEnd();
                        }
                    }
                    AfterMove();
                    break;
                case kKeyHome:
                    if (!before_.empty()) {
                        if (ctrlHeld) {
                            MoveToStart();
                        } else {
                            MoveToLineStart();
                        }
                    }
                    AfterMove();
                    break;
                case kKeyLeft:
                    MoveLeft();
                    AfterMove();
                    break;
                case kKeyUp:
                    MoveUp();
                    AfterMove();
                    break;
                case kKeyRight:
                    MoveRight();
                    AfterMove();
                    break;
                case kKeyDown:
                    MoveDown();
                    AfterMove();
                    break;
                case kKeyA:
                    if (ctrlHeld) {
                        SelectAll();
                        host.OnTextEdited(Whole());
                    }
                    break;
                case kKeyC:
                    if (ctrlHeld) {
                        Copy(true);
                    }
                    break;
                case kKeyV:
                    if (ctrlHeld && !host.IsReadOnly()) {
                        Paste(true, host);
                        scrollRequest = true;
                    }
                    break;
                case kKeyX:
                    if (ctrlHeld && !host.IsReadOnly()) {
                        Cut(true, host);
                    }
                    break;
                default:
                    break;
            }
            scrollNow = true;
            break;
        case EKeyEvent::Up:
            switch (key) {
                case kKeyLeftButton:
                    if (Caret() == anchor_) {
                        EndSelection();
                    }
                    break;
                case kKeyShift:
                    if (Caret() == anchor_) {
                        EndSelection();
                    }
                    shiftHeld = false;
                    break;
                case kKeyControl:
                    ctrlHeld = false;
                    break;
                default:
                    break;
            }
            break;
    }
}

// Three characters of 12 pixels with spacing 2 give 42, or 40 when the trailing spacing is left
// out. The sum is made in 64 bits and held inside int at the end.
int32_t MeasureCharacters(const std::string& text, int32_t spacing, bool leaveOutTrailing,
                          const CharWidthFunction& widthOf)
{
    int64_t sum = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t size = SJISCharSize(text, i);
        sum += int64_t{widthOf(text.substr(i, size))} + spacing;
        i += size;
    }
    sum = std::max<int64_t>(sum, 0);
    if (leaveOutTrailing && !text.empty()) {
        sum -= spacing;
    }
    return Saturate(sum);
}

// A character is passed once `x` lies more than `quarter` beyond its left edge. With offset 0,
// quarter 6 and 12-pixel characters without spacing, an `x` of 6 leaves the caret before the first
// and 7 puts it after. A point right of the text gives its end. The anchor is not touched.
void PlaceCaretAtX(CTextEdit& edit, int32_t x, int32_t offset, int32_t quarter, int32_t spacing,
                   const CharWidthFunction& widthOf)
{
    const std::string whole = edit.Whole();
    int64_t left = offset;
    size_t at = 0;
    while (at < whole.size() && x > left + quarter) {
        const size_t size = SJISCharSize(whole, at);
        left += int64_t{widthOf(whole.substr(at, size))} + spacing;
        at += size;
    }
    edit.SetSplit(whole, at);
}

void PlaceCaretAtPoint(CTextEdit& edit, int32_t px, int32_t py, int32_t scrollX, int32_t scrollY,
                       int32_t quarter, int32_t pitch, int32_t spacing, const CharWidthFunction& widthOf)
{
    const std::string whole = edit.Whole();
    int64_t left = -int64_t{scrollX};
    int64_t lineBottom = int64_t{pitch} + quarter - scrollY;
    size_t at = 0;
    // Characters on lines above the point are passed whatever their column. With pitch 24, quarter
    // 6 and no scrolling, the first line's bottom is 30; a `py` of 40 passes that whole line, its
    // line feed moves the bottom to 54, and from there the column decides. A point below the last
    // line gives the end of the text.
    while (at < whole.size() && (px > left + quarter || py > lineBottom)) {
        const size_t size = SJISCharSize(whole, at);
        const bool lineFeed = IsLineFeedAt(whole, at) && size == 1;
        // The point lies right of its line's last character, so the caret stops before the line
        // feed instead of going to the next line.
        if (lineFeed && py <= lineBottom) {
            break;
        }
        if (lineFeed) {
            lineBottom += pitch;
            left = -int64_t{scrollX};
        } else {
            left += int64_t{widthOf(whole.substr(at, size))} + spacing;
        }
        at += size;
    }
    edit.SetSplit(whole, at);
}

}  // namespace partsengine
