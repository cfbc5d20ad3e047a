// A layer: the root part the program hangs its parts under and an auxiliary
// part, both locked system parts that make the layer the owner of its tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/gui_view.h"
#include "parts/core/input_controller.h"

namespace partsengine {

class CGUIComponent;
class CPartsRegistry;
class CProjection;
struct SPartsSortKey;

class CGUIController {
public:
    // A layer without parts, for trees that only need a layer root.
    CGUIController() = default;
    // Makes or finds both parts (the caller detaches the registry first, so
    // that no other layer adopts them) and locks them to this layer.
    CGUIController(CPartsRegistry& registry, int32_t auxiliaryNumber, int32_t rootNumber);
    virtual ~CGUIController();
    CGUIController(const CGUIController&) = delete;
    CGUIController& operator=(const CGUIController&) = delete;

    const std::shared_ptr<CGUIComponent>& GetRoot() const { return root_; }
    const std::shared_ptr<CGUIComponent>& GetAuxiliary() const { return auxiliary_; }
    int32_t GetRootNumber() const;
    int32_t GetAuxiliaryNumber() const;
    std::shared_ptr<CGUIComponent> GetFocused() const { return focused_.lock(); }
    void SetFocused(const std::shared_ptr<CGUIComponent>& part) { focused_ = part; }

    // Null for a layer made without parts.
    CGUIInputController* GetInput() const { return input_.get(); }

    // The root's and then the auxiliary part's whole trees lose the focus.
    void ClearFocusFlags();
    // Its input starts, the focus cleared first, unless it runs already.
    void StartInput();
    void StopInput();
    // The part moves within the layer: when its view has the focus, its tree
    // loses it and it hears the loss; the layer forgets it as its focused part.
    virtual void DropFocus(CGUIComponent& part);
    // The part is going away; nothing may point at it afterwards.
    virtual void ForgetPart(CGUIComponent& part);
    // The first part from the root down (the root included) whose view has the
    // focus becomes the layer's focused part; when that changes, the part
    // before hears the loss and then the new one the focus. Where a view's
    // focus came from, the program or the layer's input, these are the only
    // Focus and LostFocus a part sends for it.
    void TrackFocus();
    // Sorts the layer's parts into drawing order by last frame's positions,
    // then walks the draw states down from the root for this frame.
    void Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown, float colourFactor,
                float alphaFactor);
    // The same; the active layer also takes this frame's input, its auxiliary
    // part carrying the stack's click sound. Every layer then tracks its focus
    // before the walk.
    void Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown, float colourFactor,
                float alphaFactor, bool active, const std::string& clickSound);
    // The walk alone.
    void UpdateDrawStates(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown, float colourFactor,
                          float alphaFactor);
    // The sprites of the sorted parts go to the frame's draw list.
    void QueueSortedParts();
    // The parts in drawing order after the last update.
    const std::vector<SPartsSortKey*>& GetSortedKeys() const { return sortedKeys_; }

    // Removes every part under the root, then the root and the auxiliary part.
    void Destroy();

private:
    // A key's order fields beside its place in the collected list.
    struct SortRecord {
        int32_t globalZ;
        int32_t screenY;
        int32_t screenX;
        uint32_t index;
    };

    // Projects every part to the screen and orders the keys by Z, Y and X.
    void SortByScreenPosition();

    CPartsRegistry* registry_ = nullptr;
    std::shared_ptr<CGUIComponent> root_;
    std::shared_ptr<CGUIComponent> auxiliary_;
    std::weak_ptr<CGUIComponent> focused_;
    std::unique_ptr<CGUIInputController> input_;
    std::vector<SPartsSortKey*> sortedKeys_;
    // Scratch of the sort, kept from frame to frame.
    std::vector<SortRecord> sortRecords_;
    std::vector<SPartsSortKey*> unsortedKeys_;
    LLPartsList drawList_;
    // The root's projection as the last frame copied it: every part's draw
    // state shares it, so handing down the same holder again costs no count.
    std::shared_ptr<const CProjection> rootProjection_;
};

// Told about every component a registry makes, so that a layer can adopt it.
class IMakeGUIComponent {
public:
    virtual ~IMakeGUIComponent() = default;
    virtual void AttachToActiveRoot(CGUIComponent& part) = 0;
};

}  // namespace partsengine
