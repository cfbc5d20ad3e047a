// The views of the GUI control types 0-15, as the typed getters of a part,
// a controller stack and the main scene hand them out. The getters are
// declared with the core's classes and defined with the controls
// (src/parts/controls/typed_views.cpp), which the core never links: only
// code that links the controls may call them.
#pragma once

namespace partsengine {

class CGUIButtonView;
class CGUICheckBoxView;
class CGUIScrollbarView;
class CGUITextBoxView;
class CGUIListBoxView;
class CGUIComboBoxView;
class CGUIMultiTextBoxView;
class CGUILayoutBoxView;
class CGUIRadioButtonBoxView;
class CGUIMessageWindowView;
class CGUISpinBoxView;
class CGUIPanelView;
class CGUIFormView;
class CGUIFormGroupView;
class CGUIUserComponentView;
class CGUIPartsView;

}  // namespace partsengine
