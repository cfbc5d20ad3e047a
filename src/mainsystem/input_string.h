// Typed text for the game's program and the input method that composes it:
// characters are collected between BeginInput and EndInput, and the
// composition window follows the view as it is scaled and moved.
#pragma once

#include <string>
#include <vector>

class IInputString {
public:
    // Appends the text while input is on.
    virtual void AddText(const std::string& text) = 0;
    // The client position of the view's origin and the view's display scale.
    virtual void SetViewPlacement(int x, int y, float scaleX, float scaleY) = 0;
    virtual void SetFont(int size, const std::string& face, int weight) = 0;
    // The composition point in view coordinates.
    virtual void SetPosition(int x, int y) = 0;
    virtual void BeginInput() = 0;
    virtual void EndInput() = 0;
    virtual void OpenIME() = 0;
    virtual void CloseIME() = 0;
    virtual bool IsIMEOpen() = 0;
    virtual std::string GetText() = 0;
    virtual void ClearText() = 0;
    virtual bool IsComposing() = 0;
    virtual bool UpdateCandidates() = 0;
    virtual ~IInputString() = default;
};

namespace mainwindow {

// The composition font as the input method would be given it.
struct SCompositionFont {
    int height = 0;
    int weight = 0;
    // Shift_JIS, 31 bytes at most, never a lead byte without its trail.
    std::string face;

    bool operator==(const SCompositionFont&) const = default;
};

// The text the input method composes: Shift_JIS, and in characters the input
// method's cursor and the segment being converted (length 0 for none).
struct SComposition {
    std::string text;
    int cursor = 0;
    int segmentStart = 0;
    int segmentLength = 0;

    bool operator==(const SComposition&) const = default;
};

class CInputString : public IInputString {
public:
    static constexpr std::size_t kFaceLimit = 31;
    // The composition's line height without a font.
    static constexpr int kDefaultLineHeight = 16;

    void AddText(const std::string& text) override;
    // One character of the window's WM_CHAR: control characters and DEL are
    // not text.
    void AddCharacter(unsigned char character);
    void SetViewPlacement(int x, int y, float scaleX, float scaleY) override;
    void SetFont(int size, const std::string& face, int weight) override;
    void SetPosition(int x, int y) override;
    void BeginInput() override;
    void EndInput() override { inputEnabled_ = false; }
    void OpenIME() override;
    // Closed, keys still type characters; only composing stops.
    void CloseIME() override;
    // The open state OpenIME and CloseIME set; closed at the start.
    bool IsIMEOpen() override { return imeOpen_; }
    std::string GetText() override { return text_; }
    void ClearText() override { text_.clear(); }
    bool IsComposing() override { return composing_; }
    // The host reports no candidates to the program: always false.
    bool UpdateCandidates() override;

    // Set while the input method composes; the window tells. Composing ends
    // with an empty composition.
    void SetComposing(bool composing);
    // The input method's composition as the host reports it now.
    void TakeComposition();
    const SComposition& GetComposition() const { return composition_; }
    // The font and position again after something else moved the input method.
    void Reapply();

    // What the input method was last given: whether a font was set, the font,
    // and the point in client pixels (false before any SetPosition).
    bool HasCompositionFont() const { return fontSet_; }
    const SCompositionFont& GetCompositionFont() const { return font_; }
    bool GetCompositionPoint(int& x, int& y) const;
    // The pixel height of the composition's line: the font's, or the default.
    int GetLineHeight() const;

    // Cuts Shift_JIS text to at most `limit` bytes at a character boundary.
    static std::string CutAtCharacter(const std::string& text, std::size_t limit);

private:
    void ApplyFont();
    void ApplyPosition();
    void ShowArea();

    std::string text_;
    std::vector<std::string> candidates_;
    bool inputEnabled_ = false;
    bool composing_ = false;
    bool imeOpen_ = false;
    SComposition composition_;
    int originX_ = 0;
    int originY_ = 0;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    bool fontSet_ = false;
    int fontSize_ = 0;
    int fontWeight_ = 0;
    std::string fontFace_;
    bool positionSet_ = false;
    int posX_ = 0;
    int posY_ = 0;
    SCompositionFont font_;
    bool pointApplied_ = false;
    int pointX_ = 0;
    int pointY_ = 0;
};

}  // namespace mainwindow
