// The view of a plain part: four state slots of sprites held by a low-level
// parts object, one of them shown at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/interface.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_controller.h"
#include "parts/core/parts_events.h"

namespace partsengine {

// A slot's sprite as its own class, held for as long as the holder lives. The
// class need only be complete where the sprite is used.
template <class Sprite>
class CSlotSprite {
public:
    CSlotSprite() = default;
    CSlotSprite(SpritePtr held, Sprite* sprite) : held_(std::move(held)), sprite_(sprite) {}

    Sprite* Get() const { return sprite_; }
    Sprite* operator->() const { return sprite_; }
    Sprite& operator*() const { return *sprite_; }
    explicit operator bool() const { return sprite_ != nullptr; }

private:
    SpritePtr held_;
    Sprite* sprite_ = nullptr;
};

class CGUIPartsView : public common::SuicideRefCounter<CGUIView>,
                      public IPartsControllerView,
                      public IEventObserver,
                      public IEventSender {
public:
    explicit CGUIPartsView(CGUIComponent& component);
    ~CGUIPartsView() override;

    int32_t GetPartsType(int32_t state) const override;
    int32_t GetViewType() const override { return kPartsViewType; }
    void OnChildEvent(CGUIComponent&) override {}
    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    bool IsFocused() const override { return controller_->IsFocused(); }
    void SetFocus(bool on) override;
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    int32_t GetWidth(int32_t state) const override;
    int32_t GetHeight(int32_t state) const override;
    void SetState(int32_t state) override;
    int32_t GetState() const override;
    void OnFocus() override {}
    void OnLostFocus() override {}
    void CollectSprites(LLPartsList& out, bool objects) override;
    void CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const override;
    bool HitTest(int32_t x, int32_t y, int32_t state) override;
    bool IsOnCursor() const override { return controller_->IsCursorOn(); }
    void ShowStateSprites() override;
    void HideStateSprites() override;
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser) override;
    bool LoadEX(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader) override;
    bool Dump(const std::string& prefix, std::string& out) const override;

    // A slot outside 0-3 names no sprite: it reads as a missing one and
    // nothing changes.
    void EnsureSlotKind(int32_t kind, int32_t slot);
    // The slot's sprite made the kind first; empty outside 0-3. The sprite
    // operations of the program go through here.
    SpritePtr GetStateSprite(int32_t kind, int32_t slot);
    SpritePtr GetSprite(int32_t slot) const;
    // The first steps of every sprite-slot operation: the slot made the kind
    // (a sprite of another kind goes, with its values), then its sprite as
    // that kind's class. Empty outside 0-3, and then nothing has changed.
    template <class Sprite>
    CSlotSprite<Sprite> GetSlotSprite(int32_t kind, int32_t slot)
    {
        SpritePtr sprite = GetStateSprite(kind, slot);
        // The class is checked as well as the kind: a stand-in of that kind
        // is no sprite of that class.
        auto* typed = sprite && sprite->Kind() == kind ? dynamic_cast<Sprite*>(sprite.Get()) : nullptr;
        if (typed == nullptr) {
            return {};
        }
        return CSlotSprite<Sprite>(std::move(sprite), typed);
    }
    // The drawer of a 3-D layer shown in the normal state (slot 1); a slot of
    // another kind is left as it is and answers false.
    bool Set3DLayerDrawer(IDrawD3DPlugin* plugin);
    bool Clear3DLayerDrawer();
    // Takes the plug-in off when the 3-D layer holds that one: true then.
    bool Remove3DLayerDrawer(IDrawD3DPlugin* plugin);
    LLPartsPtr GetLLParts() const { return llParts_; }
    std::shared_ptr<CPartsController> GetController() const { return controller_; }
    CEventSubject& Subject() { return subject_; }
    bool GetClickNumberFlag() const { return clickNumber_; }
    void SetClickNumberFlag(bool on) { clickNumber_ = on; }

    // The input state's side.
    void PlayOnCursorSound() override;
    void PlayClickSound() override;
    CGUIComponent* GetComponent() override { return &component_; }
    bool IsClickNumberOn() override { return clickNumber_; }
    // The input state's events go on to the component, but for focus, which
    // the layer's focus tracking sends the component.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;
    const CGUIComponent* GetSenderComponent() const override { return &component_; }

private:
    CEventSubject subject_;
    bool clickNumber_ = true;
    LLPartsPtr llParts_;
    std::shared_ptr<CPartsController> controller_;
    CGUIComponent& component_;
};

// Lets the layers' input reach the controllers of the parts views.
void InstallPartsViewControllerLink();

}  // namespace partsengine
