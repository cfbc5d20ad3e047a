// Parts type 7: a text area of several lines with a vertical and a horizontal
// scroll bar. Lines end only at line feeds; the bars scroll the laid-out text
// and follow the caret.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/controls/gui_model_view.h"
#include "parts/controls/multi_text_box_model.h"
#include "parts/controls/text_edit.h"

namespace partsengine {

class CGUIScrollbarModel;
class CTextSprite;

class CGUIMultiTextBoxView : public CGUIModelView<CGUIMultiTextBoxModel>, private ITextEditHost {
public:
    // Thickness of a bar whose background picture gives none.
    static constexpr int32_t kDefaultBarThickness = 16;

    explicit CGUIMultiTextBoxView(CGUIComponent& owner);
    ~CGUIMultiTextBoxView() override;

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void OnFocus() override;
    void OnLostFocus() override;
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

    void SelectAll();
    const CTextEdit& Edit() const { return edit_; }
    // Null until the bar member is made a scroll bar.
    CGUIScrollbarModel* VerticalBar();
    CGUIScrollbarModel* HorizontalBar();
    // The character cell and the distance between lines.
    int32_t GetCell() const;
    int32_t GetLinePitch() const;
    // The text's extent: widest line and all lines, spacings taken off once.
    void MeasureContent(const std::string& text, int32_t& width, int32_t& height) const;

    struct SCaret {
        int32_t x = 0;
        int32_t y = 0;
        bool visible = false;
    };
    // The caret in the box (before the origin offset) and whether it shows in
    // the text area.
    SCaret PlaceCaret();

protected:
    void OnModelLoaded() override;

private:
    struct SArea {
        int64_t left = 0;
        int64_t top = 0;
        int64_t right = 0;
        int64_t bottom = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    void BuildFrameImages();
    void Refresh(const SPartsDrawState& state);
    void TakeTypedText();
    void PlaceCompositionWindow();
    void ScrollToCaret();
    void SendChanged();
    void OnWheel(const IEventArgs& args);
    SArea TextArea() const;
    void OriginOffset(int32_t& x, int32_t& y) const;
    int32_t BarThickness(CGUIScrollbarModel* bar, bool vertical) const;
    int32_t CharWidth(const std::string& character) const;
    bool IsIMEBusy() const;
    bool IsBarMember(const IEventSender* sender) const;

    bool IsReadOnly() const override { return model_.readOnly; }
    int32_t GetMaxCharacters() const override { return model_.maxCharacters; }
    void OnTextEdited(const std::string& whole) override { model_.SetText(whole); }
    void PlaceCaretAtCursor(CTextEdit& edit) override;
    void OpenIME() override;

    std::shared_ptr<CGUIComponent> background_;
    std::shared_ptr<CGUIComponent> text_;
    std::shared_ptr<CGUIComponent> caret_;
    std::shared_ptr<CGUIComponent> verticalBar_;
    std::shared_ptr<CGUIComponent> horizontalBar_;
    CTextEdit edit_;
    std::string lastText_;
};

}  // namespace partsengine
