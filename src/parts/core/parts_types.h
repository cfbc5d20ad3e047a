// The parts types: what a part's view is (a GUI control 0-15, or the parts
// view 16) and what the state slots of the parts view hold (sprite kinds
// 17-28), with the classes of them that several places test.
#pragma once

#include <cstdint>

namespace partsengine {

// Control types of the views and models.
enum : int32_t {
    kControlButton = 0,
    kControlCheckBox = 1,
    kControlVScrollbar = 2,
    kControlHScrollbar = 3,
    kControlTextBox = 4,
    kControlListBox = 5,
    kControlComboBox = 6,
    kControlMultiTextBox = 7,
    kControlLayoutBox = 8,
    kControlRadioButtonBox = 9,
    kControlMessageWindow = 10,
    kControlSpinBox = 11,
    kControlPanel = 12,
    kControlForm = 13,
    kControlFormGroup = 14,
    kControlUserComponent = 15,
    kControlTypeCount = 16,
};

// The view code of the parts view; 0-15 are the GUI controls.
inline constexpr int32_t kPartsViewType = 16;

// Sprite kinds, the parts types a state slot can hold.
inline constexpr int32_t kSpriteKindCG = 17;
inline constexpr int32_t kSpriteKindLoopCG = 18;
inline constexpr int32_t kSpriteKindText = 19;
inline constexpr int32_t kSpriteKindHGauge = 20;
inline constexpr int32_t kSpriteKindVGauge = 21;
inline constexpr int32_t kSpriteKindNumeral = 22;
inline constexpr int32_t kSpriteKindRectangleDetection = 23;
inline constexpr int32_t kSpriteKindConstruction = 24;
inline constexpr int32_t kSpriteKindCGDetection = 25;
inline constexpr int32_t kSpriteKindFlat = 26;
inline constexpr int32_t kSpriteKind3DLayer = 27;
inline constexpr int32_t kSpriteKindMovie = 28;

// The controls that are a box of their own (button to multi-line text box,
// spin box, panel and form) and the rectangle hit area.
constexpr bool IsBoxLikePartsType(int32_t type)
{
    return (type >= kControlButton && type <= kControlMultiTextBox) ||
           (type >= kControlSpinBox && type <= kControlForm) || type == kSpriteKindRectangleDetection;
}

// A panel or a form: its children are clipped to it and grow with it.
constexpr bool IsPanelOrFormViewType(int32_t type)
{
    return type == kControlPanel || type == kControlForm;
}

}  // namespace partsengine
