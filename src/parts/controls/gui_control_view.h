// What the views of the GUI controls (parts types 0-15) share: the event
// subject that speaks for the control to its part, the member set of inner
// parts that draw it, the frame's update in its common order, and the table
// of the views each control type is made with.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/interface.h"
#include "parts/core/component_set.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_events.h"
#include "parts/core/parts_types.h"

namespace textsurface {
class CTextSurfaceProperty;
}

namespace partsengine {

class CConstructionSprite;
class CGUIComponent;
class CGUIPartsView;

// The value events of inner parts, which must not appear as the control's own.
inline constexpr std::initializer_list<int32_t> kInnerValueEvents = {kEventScroll, kEventChanged,
                                                                     kEventChangedFlg, kEventSelected};

class CGUIControlView : public common::SuicideRefCounter<CGUIView>,
                        public IEventObserver,
                        public IEventSender {
public:
    // Without a member set the control has no inner parts at all.
    CGUIControlView(int32_t type, CGUIComponent& owner, bool withMemberSet = true);
    ~CGUIControlView() override;
    CGUIControlView(const CGUIControlView&) = delete;
    CGUIControlView& operator=(const CGUIControlView&) = delete;

    int32_t GetPartsType(int32_t) const override { return type_; }
    int32_t GetViewType() const override { return type_; }
    void OnChildEvent(CGUIComponent&) override {}
    // Growth into the model, the control's hover, the rebuild when the model
    // changed, the members' configuration while shown, their update, Created.
    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    bool IsFocused() const override;
    // The first member takes the focus.
    void SetFocus(bool on) override;
    // For state 1, whatever state is asked.
    int32_t GetWidth(int32_t state) const override;
    int32_t GetHeight(int32_t state) const override;
    void SetState(int32_t) override {}
    int32_t GetState() const override { return IsOnCursor() ? 2 : 1; }
    void OnFocus() override {}
    void OnLostFocus() override {}
    void CollectSprites(LLPartsList& out, bool objects) override;
    void CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const override;
    bool HitTest(int32_t x, int32_t y, int32_t state) override;
    bool IsOnCursor() const override;
    void ShowStateSprites() override;
    void HideStateSprites() override;
    // Marks Created as delivered: a restored control was created long ago.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser) override;
    void ForEachMember(const std::function<void(CGUIComponent&)>& visit) const override;

    // The members' events, as the member set passes them: on to the part
    // with the member as sender.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;
    const CGUIComponent* GetSenderComponent() const override { return &owner_; }

    CEventSubject& Subject() { return subject_; }
    CGUIComponent& GetOwnerComponent() const { return owner_; }
    CComponentSet* GetMemberSet() const { return memberSet_.get(); }

protected:
    // The type's model block, after the view has marked Created.
    virtual bool LoadModel(int32_t version, fileimage::CFileImageAnalyser& analyser) = 0;
    // The steps of the common update; the defaults do nothing.
    virtual void Grow(int32_t dx, int32_t dy) { (void)dx, (void)dy; }
    virtual void RebuildIfChanged() {}
    virtual void ConfigureMembers() {}

    // For a view that turns into another type of its family (a scroll bar
    // laid horizontally).
    void SetViewType(int32_t type) { type_ = type; }
    void MuteEvents(std::initializer_list<int32_t> codes);
    std::shared_ptr<CGUIComponent> CreateMember();
    // The owner's on-cursor and click sounds, or none for a disabled control.
    void CopySounds(CGUIComponent& member, bool enabled) const;
    // The member becomes a plain part whose input speaks for the control.
    CGUIPartsView* PreparePlainMember(CGUIComponent& member) const;
    void SetMemberState(CGUIComponent& member, int32_t state) const;
    // The member an event comes from, through the inner parts of a member that
    // is a control itself; null for anything else.
    const CGUIComponent* MemberOf(const IEventSender* sender) const;

    CEventSubject subject_;
    std::unique_ptr<CComponentSet> memberSet_;
    CGUIComponent& owner_;

private:
    int32_t type_;
};

// Adds the drawing of a generated image to a construction sprite that holds
// its pixel-only surface.
using GeneratedImageSteps = std::function<void(CConstructionSprite& sprite, int32_t width, int32_t height)>;

// A generated state image: a pixel-only surface of width x height, the
// drawing, the text at (x, y), built at once. A side below 1, or above the
// largest surface the factory makes, builds nothing and leaves the slot as
// it was.
struct SControlText {
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
    const textsurface::CTextSurfaceProperty* font = nullptr;
    int32_t characterSpacing = 0;
    int32_t lineSpacing = 0;
};
bool BuildGeneratedImage(CGUIPartsView& view, int32_t slot, int32_t width, int32_t height,
                         const GeneratedImageSteps& steps, const SControlText& text);

// 0 .. half of the extent; an extent below 0 allows no margin at all.
int32_t LimitMargin(int32_t margin, int32_t extent);
// Whether a surface of width x height can be made: both sides from 1 to the
// largest the surface factory makes.
bool FitsSurface(int64_t width, int64_t height);
// The member's construction sprite of the normal state, made one first; null
// without a parts view.
CConstructionSprite* MemberConstruction(CGUIComponent& member);

// Where the controls' flats come from; the flat animation installs its own.
// Without one no flat exists and flats have no size.
class IControlFlats {
public:
    virtual ~IControlFlats() = default;
    virtual bool Exists(const std::string& name) = 0;
    virtual void GetPartsSize(const std::string& name, int32_t& width, int32_t& height) = 0;
    // The view's slot becomes a flat sprite playing the flat.
    virtual void Show(CGUIPartsView& view, const std::string& name, int32_t slot) = 0;
};
void SetControlFlats(IControlFlats* flats);
IControlFlats* GetControlFlats();
bool ControlFlatExists(const std::string& name);
// 0 x 0 for a flat that cannot be had.
void GetControlFlatSize(const std::string& name, int32_t& width, int32_t& height);

// The views each control type is made with; a type without one leaves the
// part as it is.
using ControlViewMaker = CGUIView* (*)(CGUIComponent& owner);
void SetControlViewMaker(int32_t type, ControlViewMaker maker);
// Installs the table as the parts' control factory.
void InstallControlViewTable();
// The table with every control view built so far, installed.
void InstallControlViews();

}  // namespace partsengine
