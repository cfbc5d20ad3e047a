// The typed view getters of the parts core (parts/core/typed_views.h): the
// core declares them, and they are defined here, where the control classes
// are known, so that the core never depends on the controls.
#include "parts/core/typed_views.h"

#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/combo_box_view.h"
#include "parts/controls/form_group_view.h"
#include "parts/controls/form_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/list_box_view.h"
#include "parts/controls/message_window_view.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/radio_button_box.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/spin_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/controls/user_component_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_engine.h"

namespace partsengine {

namespace {

// The class is checked as well as the type: a part whose view could not be
// made keeps its old one, which is no view of that class.
template <class View>
View* AsType(CGUIComponent& part, int32_t type)
{
    // A part with neither a positive number nor an owner gets no typed view, and the return comes
    // before SetType, so its type stays as it was. One of the two is enough: number 0 with an
    // owner goes on, and so does number 5 without one.
    if (part.GetNumber() < 1 && part.GetOwner() == nullptr) {
        return nullptr;
    }
    // The getters are not plain reads: asking for a view first asks the part to take on that type.
    // A check box part asked for its button view is told to become a button, so a caller that only
    // wants to look must check the type beforehand.
    part.SetType(type, 1);
    // The cast gives null both for a part without a view and for a view of another class, so
    // callers have a single failure value to test. The pointer owns nothing and is good only while
    // the part keeps this view; a later getter for another type may replace it.
    return dynamic_cast<View*>(part.GetView());
}

// Takes the result of a lookup by number. An empty pointer ends here as null, so the reference
// form above is not entered without a part.
template <class View>
View* AsType(const std::shared_ptr<CGUIComponent>& part, int32_t type)
{
    return part ? AsType<View>(*part, type) : nullptr;
}

// The lookup shared by the free functions at the end. Without an engine the answer is null, the
// same as for an unknown part, so callers need no test of their own for the engine.
template <class View>
View* OfMainScene(int32_t number, int32_t type)
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr ? engine->MainScene().Stack().GetTypedView<View>(number, type) : nullptr;
}

}  // namespace

// The definition needs the complete view classes for its dynamic_cast, which is why it stands here
// and not beside its declaration. A source file that sees only the declaration cannot instantiate
// it for a further class; such a getter has to be added here.
template <class View>
View* CGUIControllerStack::GetTypedView(int32_t number, int32_t type)
{
    return AsType<View>(GetComponent(number), type);
}

// These members work on the part itself, so a part without a number can be asked too, as long as
// it has an owner. Class and constant must name the same control: the compiler does not check the
// pair, and a wrong one would change the part's type and then fail the cast.
CGUIButtonView* CGUIComponent::GetButtonView()
{
    return AsType<CGUIButtonView>(*this, kControlButton);
}
CGUICheckBoxView* CGUIComponent::GetCheckBoxView()
{
    return AsType<CGUICheckBoxView>(*this, kControlCheckBox);
}
// Both scrollbar getters return the same class, so the cast cannot tell the two directions apart;
// only the constant does.
CGUIScrollbarView* CGUIComponent::GetVerticalScrollbarView()
{
    return AsType<CGUIScrollbarView>(*this, kControlVScrollbar);
}
CGUIScrollbarView* CGUIComponent::GetHorizontalScrollbarView()
{
    return AsType<CGUIScrollbarView>(*this, kControlHScrollbar);
}
CGUITextBoxView* CGUIComponent::GetTextBoxView()
{
    return AsType<CGUITextBoxView>(*this, kControlTextBox);
}
CGUIListBoxView* CGUIComponent::GetListBoxView()
{
    return AsType<CGUIListBoxView>(*this, kControlListBox);
}
CGUIComboBoxView* CGUIComponent::GetComboBoxView()
{
    return AsType<CGUIComboBoxView>(*this, kControlComboBox);
}
CGUIMultiTextBoxView* CGUIComponent::GetMultiTextBoxView()
{
    return AsType<CGUIMultiTextBoxView>(*this, kControlMultiTextBox);
}
CGUILayoutBoxView* CGUIComponent::GetLayoutBoxView()
{
    return AsType<CGUILayoutBoxView>(*this, kControlLayoutBox);
}
CGUIRadioButtonBoxView* CGUIComponent::GetRadioButtonBoxView()
{
    return AsType<CGUIRadioButtonBoxView>(*this, kControlRadioButtonBox);
}
CGUIMessageWindowView* CGUIComponent::GetMessageWindowView()
{
    return AsType<CGUIMessageWindowView>(*this, kControlMessageWindow);
}
CGUISpinBoxView* CGUIComponent::GetSpinBoxView()
{
    return AsType<CGUISpinBoxView>(*this, kControlSpinBox);
}
CGUIPanelView* CGUIComponent::GetPanelView()
{
    return AsType<CGUIPanelView>(*this, kControlPanel);
}
CGUIFormView* CGUIComponent::GetFormView()
{
    return AsType<CGUIFormView>(*this, kControlForm);
}
CGUIFormGroupView* CGUIComponent::GetFormGroupView()
{
    return AsType<CGUIFormGroupView>(*this, kControlFormGroup);
}
CGUIUserComponentView* CGUIComponent::GetUserComponentView()
{
    return AsType<CGUIUserComponentView>(*this, kControlUserComponent);
}

// The same getters by part number. They go through GetTypedView, so they change the part's type
// just as the members above do, and a number without a part gives null.
CGUIButtonView* CGUIControllerStack::GetButtonView(int32_t n)
{
    return GetTypedView<CGUIButtonView>(n, kControlButton);
}
CGUICheckBoxView* CGUIControllerStack::GetCheckBoxView(int32_t n)
{
    return GetTypedView<CGUICheckBoxView>(n, kControlCheckBox);
}
CGUIScrollbarView* CGUIControllerStack::GetVerticalScrollbarView(int32_t n)
{
    return GetTypedView<CGUIScrollbarView>(n, kControlVScrollbar);
}
CGUIScrollbarView* CGUIControllerStack::GetHorizontalScrollbarView(int32_t n)
{
    return GetTypedView<CGUIScrollbarView>(n, kControlHScrollbar);
}
CGUITextBoxView* CGUIControllerStack::GetTextBoxView(int32_t n)
{
    return GetTypedView<CGUITextBoxView>(n, kControlTextBox);
}
CGUIListBoxView* CGUIControllerStack::GetListBoxView(int32_t n)
{
    return GetTypedView<CGUIListBoxView>(n, kControlListBox);
}
CGUIComboBoxView* CGUIControllerStack::GetComboBoxView(int32_t n)
{
    return GetTypedView<CGUIComboBoxView>(n, kControlComboBox);
}
CGUIMultiTextBoxView* CGUIControllerStack::GetMultiTextBoxView(int32_t n)
{
    return GetTypedView<CGUIMultiTextBoxView>(n, kControlMultiTextBox);
}
CGUILayoutBoxView* CGUIControllerStack::GetLayoutBoxView(int32_t n)
{
    return GetTypedView<CGUILayoutBoxView>(n, kControlLayoutBox);
}
CGUIRadioButtonBoxView* CGUIControllerStack::GetRadioButtonBoxView(int32_t n)
{
    return GetTypedView<CGUIRadioButtonBoxView>(n, kControlRadioButtonBox);
}
CGUIMessageWindowView* CGUIControllerStack::GetMessageWindowView(int32_t n)
{
    return GetTypedView<CGUIMessageWindowView>(n, kControlMessageWindow);
}
CGUISpinBoxView* CGUIControllerStack::GetSpinBoxView(int32_t n)
{
    return GetTypedView<CGUISpinBoxView>(n, kControlSpinBox);
}
CGUIPanelView* CGUIControllerStack::GetPanelView(int32_t n)
{
    return GetTypedView<CGUIPanelView>(n, kControlPanel);
}
CGUIFormView* CGUIControllerStack::GetFormView(int32_t n)
{
    return GetTypedView<CGUIFormView>(n, kControlForm);
}
CGUIFormGroupView* CGUIControllerStack::GetFormGroupView(int32_t n)
{
    return GetTypedView<CGUIFormGroupView>(n, kControlFormGroup);
}
CGUIUserComponentView* CGUIControllerStack::GetUserComponentView(int32_t n)
{
    return GetTypedView<CGUIUserComponentView>(n, kControlUserComponent);
}

// Shortcuts for callers that hold no stack. They search the main scene only, so a part of another
// scene has to be asked for through its own stack.
CGUIButtonView* GetButtonViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUIButtonView>(n, kControlButton);
}
CGUICheckBoxView* GetCheckBoxViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUICheckBoxView>(n, kControlCheckBox);
}
CGUITextBoxView* GetTextBoxViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUITextBoxView>(n, kControlTextBox);
}
CGUIListBoxView* GetListBoxViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUIListBoxView>(n, kControlListBox);
}
CGUIComboBoxView* GetComboBoxViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUIComboBoxView>(n, kControlComboBox);
}
CGUIMultiTextBoxView* GetMultiTextBoxViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUIMultiTextBoxView>(n, kControlMultiTextBox);
}
CGUISpinBoxView* GetSpinBoxViewOfMainScene(int32_t n)
{
    return OfMainScene<CGUISpinBoxView>(n, kControlSpinBox);
}

}  // namespace partsengine
