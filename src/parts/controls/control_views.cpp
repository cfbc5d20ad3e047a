// The control types and the views they are made with.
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

namespace partsengine {

namespace {

// One function is stamped out for each view class, all with the same signature, so their addresses
// can be handed to SetControlViewMaker.
template <class View>
CGUIView* Make(CGUIComponent& owner)
{
    // The view is made with plain new and handed out as its base pointer; nothing here keeps or
    // deletes it.
    return new View(owner);
}

// Both scrollbar types share one view class. The vertical type uses the view as constructed, while
// this maker switches it to horizontal before anyone else gets hold of it.
CGUIView* MakeHorizontalScrollbar(CGUIComponent& owner)
{
    auto* view = new CGUIScrollbarView(owner);
    view->SetHorizontal();
    return view;
}

}  // namespace

// Pairs each of the sixteen control types with the function that makes its view. A new control
// type needs its own line here, and a view that needs setting up after construction needs its own
// maker in place of the template.
void InstallControlViews()
{
    SetControlViewMaker(kControlButton, &Make<CGUIButtonView>);
    SetControlViewMaker(kControlCheckBox, &Make<CGUICheckBoxView>);
    SetControlViewMaker(kControlVScrollbar, &Make<CGUIScrollbarView>);
    SetControlViewMaker(kControlHScrollbar, &MakeHorizontalScrollbar);
    SetControlViewMaker(kControlRadioButtonBox, &Make<CGUIRadioButtonBoxView>);
    SetControlViewMaker(kControlLayoutBox, &Make<CGUILayoutBoxView>);
    SetControlViewMaker(kControlMessageWindow, &Make<CGUIMessageWindowView>);
    SetControlViewMaker(kControlTextBox, &Make<CGUITextBoxView>);
    SetControlViewMaker(kControlListBox, &Make<CGUIListBoxView>);
    SetControlViewMaker(kControlComboBox, &Make<CGUIComboBoxView>);
    SetControlViewMaker(kControlMultiTextBox, &Make<CGUIMultiTextBoxView>);
    SetControlViewMaker(kControlForm, &Make<CGUIFormView>);
    SetControlViewMaker(kControlFormGroup, &Make<CGUIFormGroupView>);
    SetControlViewMaker(kControlSpinBox, &Make<CGUISpinBoxView>);
    SetControlViewMaker(kControlPanel, &Make<CGUIPanelView>);
    SetControlViewMaker(kControlUserComponent, &Make<CGUIUserComponentView>);
    // Called last, when all the makers above have been set.
    InstallControlViewTable();
}

}  // namespace partsengine
