// What every part's view answers, whatever its type: the parts view of the
// plain parts and the views of the GUI controls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "parts/core/parts_sprite.h"

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CGUIComponent;
class CPartsRegistry;
class IEventArgs;
class IEventSender;
class CPartsServices;
struct SPartsDrawState;

// The frame's draw list: borrowed, as its parts views keep their objects for
// the whole frame and nothing it calls changes the parts tree.
using LLPartsList = std::vector<ILLParts*>;

class CGUIView : public IInterface {
public:
    // The control type, or for the parts view the sprite kind of the slot.
    virtual int32_t GetPartsType(int32_t state) const = 0;
    virtual int32_t GetViewType() const = 0;
    // While an event bubbles from a descendant: the child on the path.
    virtual void OnChildEvent(CGUIComponent& child) = 0;
    // The same with the event itself, for the views that act on their
    // children's events; by default only the child is told.
    virtual void OnDescendantEvent(CGUIComponent& child, IEventSender* sender, IEventArgs& args)
    {
        (void)sender, (void)args;
        OnChildEvent(child);
    }
    virtual int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) = 0;
    virtual bool IsFocused() const = 0;
    virtual void SetFocus(bool on) = 0;
    virtual int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const = 0;
    virtual int32_t GetWidth(int32_t state) const = 0;
    virtual int32_t GetHeight(int32_t state) const = 0;
    virtual void SetState(int32_t state) = 0;
    virtual int32_t GetState() const = 0;
    virtual void OnFocus() = 0;
    virtual void OnLostFocus() = 0;
    // With the flag the low-level parts objects the layer draws; without,
    // each state sprite updates itself.
    virtual void CollectSprites(LLPartsList& out, bool objects) = 0;
    // The sprites a state shows, for bounds and the parts viewer.
    virtual void CollectStateSprites(std::vector<SpritePtr>& out, int32_t state) const = 0;
    virtual bool HitTest(int32_t x, int32_t y, int32_t state) = 0;
    virtual bool IsOnCursor() const = 0;
    virtual void ShowStateSprites() = 0;
    virtual void HideStateSprites() = 0;
    virtual bool Save(fileimage::CFileImageMaker& maker) const = 0;
    virtual bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser) = 0;
    virtual bool LoadEX(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader) = 0;
    virtual bool Dump(const std::string& prefix, std::string& out) const = 0;
    // Definition data names the other parts a view refers to, where the rest
    // of the engine numbers them: the views that refer to parts override these.
    virtual bool LoadEXWithNames(int32_t partsVersion, int32_t exVersion, const common::CEXTreeReader& reader,
                                 const std::function<int32_t(const std::string&)>& numberOf)
    {
        (void)numberOf;
        return LoadEX(partsVersion, exVersion, reader);
    }
    virtual bool DumpWithNames(const std::string& prefix, std::string& out,
                               const std::function<std::string(int32_t)>& nameOf) const
    {
        (void)nameOf;
        return Dump(prefix, out);
    }
    // Once every part of one load exists, so that a view can bind to parts
    // loaded after it.
    virtual void FinishLoad() {}
    // The inner parts of a control, which take the layers' input in its place.
    virtual void ForEachMember(const std::function<void(CGUIComponent&)>& visit) const { (void)visit; }
    // What parts linked to a scroll bar or a check box follow; the other
    // views have neither and answer false.
    virtual bool GetScrollValue(int32_t& position, float& alphaRate) const
    {
        (void)position, (void)alphaRate;
        return false;
    }
    virtual bool GetCheckState(bool& checked) const
    {
        (void)checked;
        return false;
    }

protected:
    ~CGUIView() = default;
};

using GUIViewPtr = common::CInterfacePtr<CGUIView>;

// Makes the view of a GUI control type 0-15 for a component; the controls
// install theirs at start-up. Null while none is installed or for a type it
// does not make, and the part then keeps the view it has.
using ControlViewFactory = CGUIView* (*)(int32_t type, CGUIComponent& component);
void SetControlViewFactory(ControlViewFactory factory);
CGUIView* MakeControlView(int32_t type, CGUIComponent& component);

}  // namespace partsengine
