// The editing state shared by the one-line and the multi-line text box: the
// text on each side of the caret, the selection, the modifier keys and the
// key tables, over Shift_JIS characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "parts/controls/virtual_keys.h"

namespace partsengine {

// Shift_JIS walks. A character is two bytes when its first byte is a lead
// byte and a byte follows it; a lead byte that ends a text is a character of
// its own, so no walk reads past a text.
size_t SJISCharSize(const std::string& text, size_t at);
int32_t SJISCharCount(const std::string& text);
// The byte offset of character n: 0 for n <= 0, the size from the count on.
size_t SJISCharOffset(const std::string& text, int32_t n);
// The first n characters: empty for n <= 0, the whole text when n is at least
// its byte length.
std::string SJISCutToCharacters(const std::string& text, int32_t n);
// The byte offset itself when a character starts there, else the end of the
// character that holds it.
size_t SJISSnapToBoundary(const std::string& text, size_t offset);

// What the clipboard and the text input bring in and what copy puts out.
// One line: tab and line feed become a space, every other byte 0-31 and 127 goes.
std::string FilterPastedLine(const std::string& text);
// Several lines: tab becomes a space, line feeds stay, other controls go.
std::string FilterPastedLines(const std::string& text);
// Every line feed that no carriage return precedes gets one.
std::string ToCRLF(const std::string& text);
std::string RemoveLineFeeds(const std::string& text);

enum class EKeyEvent { Trigger, Down, Press, Up };

class CTextEdit;

// What the box around the editing state lends it.
class ITextEditHost {
public:
    virtual ~ITextEditHost() = default;
    virtual bool IsReadOnly() const = 0;
    virtual int32_t GetMaxCharacters() const = 0;
    // The model takes the whole text after an edit or a select-all.
    virtual void OnTextEdited(const std::string& whole) = 0;
    // Puts the caret under the mouse cursor (the anchor is left alone).
    virtual void PlaceCaretAtCursor(CTextEdit& edit) = 0;
    // The characters a deletion took out, with the text after the caret as
    // it now stands.
    virtual void OnRangeDeleted(const std::string&, const std::string&) {}
    virtual void OpenIME() {}
};

class CTextEdit {
public:
    std::string Whole() const { return before_ + after_; }
    const std::string& Before() const { return before_; }
    const std::string& After() const { return after_; }
    // Characters before the caret.
    int32_t Caret() const { return SJISCharCount(before_); }
    int32_t Length() const { return SJISCharCount(before_) + SJISCharCount(after_); }
    // The text split at a byte offset, moved forward to a character boundary.
    void SetSplit(const std::string& whole, size_t offset);
    // Caret at the start, the selection left alone.
    void TakeText(const std::string& text) { SetSplit(text, 0); }
    void SetCaret(int32_t character);

    int32_t GetAnchor() const { return anchor_; }
    void SetAnchor(int32_t anchor) { anchor_ = anchor; }
    bool HasSelection() const { return anchor_ >= 0; }
    int32_t GetHighlightedCaret() const { return highlightedCaret_; }
    void SetHighlightedCaret(int32_t caret) { highlightedCaret_ = caret; }
    void EndSelection()
    {
        anchor_ = -1;
        highlightedCaret_ = -1;
    }
    // The selection's characters; empty without one.
    std::string SelectedText() const;
    // The whole text selected, caret at the end; the text is left alone.
    void SelectAll();

    // Removes characters lo .. hi - 1 of a and b; the caret stands at lo.
    // Nothing for a == b. Returns the removed text.
    std::string DeleteRange(int32_t a, int32_t b, ITextEditHost& host);
    // The selection's range, else the character before (after) the caret.
    void DeleteBackward(ITextEditHost& host);
    void DeleteForward(ITextEditHost& host);
    // Replaces the selection, keeps the whole within the maximum.
    void Insert(const std::string& text, ITextEditHost& host);
    void Copy(bool crlf) const;
    void Cut(bool crlf, ITextEditHost& host);
    void Paste(bool multiLine, ITextEditHost& host);

    bool MoveLeft();
    bool MoveRight();
    void MoveToStart() { SetSplit(Whole(), 0); }
    void MoveToEnd() { SetSplit(Whole(), std::string::npos); }
    // By byte columns, a column inside a two-byte character lands after it.
    void MoveUp();
    void MoveDown();
    void MoveToLineStart();
    void MoveToLineEnd();

    // The key tables of the one-line box. Every event is first the host's;
    // while the input method is busy only Shift's release counts.
    void OnSingleLineKey(EKeyEvent event, int32_t key, bool imeBusy, ITextEditHost& host);
    // The multi-line box's, which asks for scrolling instead.
    void OnMultiLineKey(EKeyEvent event, int32_t key, bool imeBusy, ITextEditHost& host);

    bool shiftHeld = false;
    bool ctrlHeld = false;
    bool returnArmed = false;
    bool fixedPending = false;
    // Scroll to the caret at the next shown frame (multi-line).
    bool scrollRequest = false;
    // Scroll to the caret now (multi-line, after a key press).
    bool scrollNow = false;
    int32_t blinkClock = 0;

private:
    void AfterMove();

    std::string before_;
    std::string after_;
    int32_t anchor_ = -1;
    int32_t highlightedCaret_ = -1;
};

// Widths of single characters with a font; 0 for one that cannot be measured.
using CharWidthFunction = std::function<int32_t(const std::string& character)>;

// Each character's width plus the spacing, never below 0; one spacing less
// when the trailing one is left out and the text is not empty.
int32_t MeasureCharacters(const std::string& text, int32_t spacing, bool leaveOutTrailing,
                          const CharWidthFunction& widthOf);

// A click at x from the text area's left: characters go before the caret while
// x lies more than a quarter cell past their left edge.
void PlaceCaretAtX(CTextEdit& edit, int32_t x, int32_t offset, int32_t quarter, int32_t spacing,
                   const CharWidthFunction& widthOf);
// The multi-line form: lines of `pitch`, scrolled by (scrollX, scrollY).
void PlaceCaretAtPoint(CTextEdit& edit, int32_t px, int32_t py, int32_t scrollX, int32_t scrollY,
                       int32_t quarter, int32_t pitch, int32_t spacing, const CharWidthFunction& widthOf);

}  // namespace partsengine
