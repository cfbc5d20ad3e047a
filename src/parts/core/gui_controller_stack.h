// A scene's layers: a base layer drawn last and never popped, and a stack of
// up to 10000 layers the program pushes and pops like dialog levels; one of
// them is active. The stack owns the scene's parts registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/core/gui_controller.h"
#include "parts/core/parts_registry.h"
#include "parts/core/typed_views.h"

namespace partsengine {

class CGUIComponent;

inline constexpr int32_t kMaxLayers = 10000;

class CGUIControllerStack : public IMakeGUIComponent {
public:
    explicit CGUIControllerStack(CPartsServices* services = nullptr);
    ~CGUIControllerStack() override;
    CGUIControllerStack(const CGUIControllerStack&) = delete;
    CGUIControllerStack& operator=(const CGUIControllerStack&) = delete;

    CPartsRegistry& Registry() { return registry_; }
    CGUIController* GetBaseLayer() const { return base_.get(); }
    int32_t GetLayerCount() const { return static_cast<int32_t>(layers_.size()); }
    CGUIController* GetLayer(int32_t index) const;
    // Active, else the top layer (made when there is none).
    CGUIController& GetActiveOrTop();

    // Ignored at 10000 layers; a position below 0 is just above the active layer.
    void PushLayer(int32_t auxiliaryNumber, int32_t rootNumber, int32_t position);
    void PushLayerAfter(int32_t auxiliaryNumber, int32_t rootNumber, int32_t afterRootNumber);
    // Two fresh numbers, the auxiliary first; the new root number, or -1 when
    // the numbers have run out.
    int32_t PushNewLayerAfter(int32_t afterRootNumber);
    // The last layer is never popped. values receives the value A of every
    // part under the popped root, pre-order.
    void PopLayer(std::vector<int32_t>& values, int32_t index);
    void PopLayerByRoot(std::vector<int32_t>& values, int32_t rootNumber);
    void MoveLayer(int32_t rootNumber, int32_t position);
    int32_t GetRootNumberAt(int32_t index) const;
    CGUIController* FindLayerByRoot(int32_t rootNumber) const;
    void SetActiveLayer(CGUIController* layer) { active_ = layer; }
    CGUIController* GetActiveLayer() const { return active_; }
    int32_t GetActiveIndex() const;
    CGUIController& GetTopController();
    // Drops every part and layer; the base layer goes too until a load.
    void Clear();
    bool HasBaseLayer() const { return base_ != nullptr; }

    // Without a base layer it writes up to the active layer and answers false.
    bool Save(fileimage::CFileImageMaker& maker, const PartsSaveFilter& keep) const;
    // False at the first block that does not read; the stack then holds what
    // was read, so callers load into a stack of their own.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    // True when the parts below the layers' two parts form trees: no part is
    // met twice (a loop, or a part under two parents) and none lies deeper than
    // kMaxPartsDepth. `replaced`, when given, is judged with `children` as its
    // child list instead of its own.
    bool IsSoundTree(const CGUIComponent* replaced = nullptr,
                     const std::vector<int32_t>* children = nullptr) const;

    // Every layer bottom to top, then the base layer; a stack without layers
    // makes its top layer first.
    void Update(int32_t elapsed, int32_t spedUpElapsed, bool messageWindowShown, float colourFactor,
                float alphaFactor);
    void UpdateDrawStates(bool messageWindowShown, float colourFactor, float alphaFactor);
    // The base layer first, then bottom to top; stopping runs the other way.
    void StartAllInputControllers();
    void StopAllInputControllers();
    // The program's nesting of input starts (functions 14 and 15).
    void BeginInput();
    void EndInput();
    // The index of the layer with that root, -1 when none has it.
    int32_t FindLayerIndex(int32_t rootNumber) const;

    std::shared_ptr<CGUIComponent> GetComponent(int32_t number)
    {
        return registry_.GetOrCreateComponent(number);
    }
    std::shared_ptr<CGUIComponent> FindComponent(int32_t number) const
    {
        return registry_.FindComponent(number);
    }
    // The number's part made (when missing) and made that type; null below 1
    // or when no view of that class could be made. The control getters are
    // defined with the controls (typed_views.h).
    CGUIButtonView* GetButtonView(int32_t number);
    CGUICheckBoxView* GetCheckBoxView(int32_t number);
    CGUIScrollbarView* GetVerticalScrollbarView(int32_t number);
    CGUIScrollbarView* GetHorizontalScrollbarView(int32_t number);
    CGUITextBoxView* GetTextBoxView(int32_t number);
    CGUIListBoxView* GetListBoxView(int32_t number);
    CGUIComboBoxView* GetComboBoxView(int32_t number);
    CGUIMultiTextBoxView* GetMultiTextBoxView(int32_t number);
    CGUILayoutBoxView* GetLayoutBoxView(int32_t number);
    CGUIRadioButtonBoxView* GetRadioButtonBoxView(int32_t number);
    CGUIMessageWindowView* GetMessageWindowView(int32_t number);
    CGUISpinBoxView* GetSpinBoxView(int32_t number);
    CGUIPanelView* GetPanelView(int32_t number);
    CGUIFormView* GetFormView(int32_t number);
    CGUIFormGroupView* GetFormGroupView(int32_t number);
    CGUIUserComponentView* GetUserComponentView(int32_t number);
    CGUIPartsView* GetPartsView(int32_t number);
    template <class View>
    View* GetTypedView(int32_t number, int32_t type);
    // True, with a debug line, for a layer's own parts.
    bool IsSystemLocked(int32_t number) const;
    std::shared_ptr<CGUIComponent> GetComponentUnlessLocked(int32_t number) const;

    void AttachToActiveRoot(CGUIComponent& part) override;

    const std::string& GetClickSound() const { return clickSound_; }
    void SetClickSound(const std::string& name) { clickSound_ = name; }
    int32_t GetInputStartCount() const { return inputStartCount_; }
    void SetInputStartCount(int32_t count) { inputStartCount_ = count; }
    bool IsInputEnabled() const { return inputEnabled_; }
    void SetInputEnabled(bool enabled) { inputEnabled_ = enabled; }

private:
    std::unique_ptr<CGUIController> MakeLayer(int32_t auxiliaryNumber, int32_t rootNumber);
    bool LoadBlocks(int32_t version, fileimage::CFileImageAnalyser& in);
    bool LoadLayerParts(fileimage::CFileImageAnalyser& in, int32_t& auxiliary, int32_t& root);
    int32_t IndexOf(const CGUIController* layer) const;

    CPartsRegistry registry_;
    std::unique_ptr<CGUIController> base_;
    std::vector<std::unique_ptr<CGUIController>> layers_;
    CGUIController* active_ = nullptr;
    std::string clickSound_;
    int32_t inputStartCount_ = 0;
    bool inputEnabled_ = true;
};

}  // namespace partsengine
