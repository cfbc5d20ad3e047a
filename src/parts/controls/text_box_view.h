// Parts type 4: a one-line text input field. Three inner parts draw it (the
// background, the text and the caret); the player edits with the keys, the
// mouse and the window's text input, and the box reports Changed and Fixed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/controls/gui_model_view.h"
#include "parts/controls/text_box_model.h"
#include "parts/controls/text_edit.h"

namespace partsengine {

class CConstructionSprite;
class CGUIEditBoxModel;
class CTextSprite;

// Whether the part's layer is the main scene's active one: only there do the
// text boxes show their caret and take typed text.
bool IsInActiveMainLayer(CGUIComponent& part);
// Ceiling of a float held inside int; 0 for a value that is not a number.
int32_t CeilToInt(float value);
// A projected screen position to the nearest pixel, held inside int: the
// projection leaves a whole pixel a hair short.
int32_t RoundToInt(float value);
// The key events' code as the editing takes it, and their key.
EKeyEvent KeyEventOf(int32_t code);
int32_t KeyCodeOf(const IEventArgs& args);
// The member's text sprite of the normal state, made one first.
CTextSprite* MemberTextSprite(CGUIComponent& member);
// A text box's background member: the named picture on a surface grown to it,
// else the box's fill (its read-only colour when read-only) inside a frame two
// pixels thick, on a pixel-only surface when asked.
void BuildBoxBackground(CConstructionSprite& background, const CGUIEditBoxModel& model,
                        const std::string& cgName, bool pixelOnly);

class CGUITextBoxView : public CGUIModelView<CGUITextBoxModel>, private ITextEditHost {
public:
    explicit CGUITextBoxView(CGUIComponent& owner);
    ~CGUITextBoxView() override;

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    // The model's size, grown to the CG's.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void OnFocus() override;
    void OnLostFocus() override;
    // Key events go to the observers, then to the editing.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

    // Opens or closes the input method at once, focused or not.
    void SetInputState(bool on);
    // The whole text selected, the caret at the end.
    void SelectAll();
    const CTextEdit& Edit() const { return edit_; }
    int32_t GetHorizontalOffset() const { return offset_; }
    // Drawing follows the box height, not the stored font size.
    int32_t GetDrawSize() const;
    textsurface::CTextSurfaceProperty GetDrawFont() const;

protected:
    void OnModelLoaded() override;

private:
    void BuildImages();
    void Refresh(const SPartsDrawState& state);
    void TakeTypedText(const textsurface::CTextSurfaceProperty& font);
    void UpdateSelectionHighlight(CTextSprite& sprite);
    void SendTextEvents();
    void ScrollToCaret(int32_t caretX, int32_t width);
    int32_t CharWidth(const std::string& character) const;
    bool IsIMEBusy() const;

    bool IsReadOnly() const override { return model_.readOnly; }
    int32_t GetMaxCharacters() const override { return model_.maxCharacters; }
    void OnTextEdited(const std::string& whole) override { model_.SetText(whole); }
    void PlaceCaretAtCursor(CTextEdit& edit) override;
    void OnRangeDeleted(const std::string& removed, const std::string& afterCaret) override;

    std::shared_ptr<CGUIComponent> background_;
    std::shared_ptr<CGUIComponent> text_;
    std::shared_ptr<CGUIComponent> caret_;
    CTextEdit edit_;
    std::string lastText_;
    int32_t offset_ = 0;
    int32_t originX_ = 0;
};

}  // namespace partsengine
