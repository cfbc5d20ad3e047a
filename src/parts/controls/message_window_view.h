// The message window: the window picture, the message text whose characters
// appear one after another at the speed the program asks for, and the
// key-wait mark. Text the player has read takes the colour the program gives.
#pragma once

#include <memory>

#include "parts/controls/gui_model_view.h"
#include "parts/controls/message_window_model.h"

namespace partsengine {

class CGUIMessageWindowView : public CGUIModelView<CGUIMessageWindowModel> {
public:
    explicit CGUIMessageWindowView(CGUIComponent& owner);

    std::shared_ptr<CGUIComponent> GetWindowMember() const { return window_; }
    std::shared_ptr<CGUIComponent> GetTextMember() const { return text_; }
    std::shared_ptr<CGUIComponent> GetMarkMember() const { return mark_; }
    const int32_t (&GetBrightness() const)[3] { return brightness_; }

    // A new text or number restarts the text; the same again changes nothing.
    void SetText(const std::string& text, int32_t number, const std::string& scenario, int32_t scenarioNumber,
                 int32_t position);
    // Definition data; like a load, it shows the whole text at once and never raises Created.
    bool ReadEXTypeInfo(const common::CEXTreeReader& tree) { return LoadEX(0, 0, tree); }
    void Rebuild();

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    // The flat's or the CG's size by name alone, else 1024 x 256.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    // Passed on with the view as sender.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

protected:
    // Shows the whole text at once: a control read back never types it again.
    void OnModelLoaded() override;

private:
    void BuildWindow();
    void BuildText();
    void BuildMark();
    void ApplyEffects(const SPartsDrawState& state);
    void LayOut();
    void FinishText();

    std::shared_ptr<CGUIComponent> window_;
    std::shared_ptr<CGUIComponent> text_;
    std::shared_ptr<CGUIComponent> mark_;
    int32_t brightness_[3] = {0, 0, 0};
};

// "Ｅ＿メッセージウィンドウ.明るさ乗算色" of the main definition file, 0 where missing.
void GetMessageWindowBrightness(int32_t (&rgb)[3]);

}  // namespace partsengine
