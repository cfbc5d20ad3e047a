// The button and text box functions: each makes the part the control it
// drives (a part of another type starts again as a new control), then stores
// or reads one property of the control's model.
#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/text_box_view.h"
#include "parts/controls/text_edit.h"
#include "parts/library/partsengine_control_support.h"

namespace partsengine::library {

namespace {

// Handlers turn argument 0 into a control and the arguments from 1 on into values for its model.
// The lookups at the top go through ControlOf, which sets the part's type before it asks for the
// view, so even a getter converts a part of another type. They give null without a part or when
// the view is not of the wanted class; setters then do nothing, and getters are given the call to
// fall back on its default. Most setters work on the model, while checking a box, input state and
// selection go through the view. Two groups of macros generate the repetitive colour and property
// handlers.
constexpr int32_t kButtonType = 0;
// Each number is paired with the view class of the lookup that uses it. A wrong pair would convert
// the part first and then fail the cast, so the handler would see null.
constexpr int32_t kCheckBoxType = 1;
constexpr int32_t kTextBoxType = 4;

// The model is reached through the view, so the pointer must not be kept past the handler: a later
// call that gives the part another type starts it as a new control.
CGUIButtonModel* ButtonOf(const ryn3vm::CCallFrame& call)
{
    auto* view = ControlOf<CGUIButtonView>(call, kButtonType);
    return view != nullptr ? &view->Model() : nullptr;
}

// Kept apart from the model lookup because the image size getters and CheckBoxSetCheck need the
// view itself.
CGUICheckBoxView* CheckBoxOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUICheckBoxView>(call, kCheckBoxType);
}

// A null view becomes a null model here, so the callers have a single test to make.
CGUICheckBoxModel* CheckBoxModelOf(const ryn3vm::CCallFrame& call)
{
    auto* view = CheckBoxOf(call);
    return view != nullptr ? &view->Model() : nullptr;
}

CGUITextBoxView* TextBoxOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUITextBoxView>(call, kTextBoxType);
}

// A colour stored as given; changed when any component differs.
void SetColour(int32_t (&colour)[3], const ryn3vm::CCallFrame& call, bool& changed)
{
    // Component i comes from argument 1 + i, since argument 0 is the part. With 10, 20, 30 stored
    // and 10, 25, 30 given, only the middle one is written and changed is raised. The flag is
    // never lowered here, so a change noted earlier survives an equal colour.
    for (std::size_t i = 0; i < 3; ++i) {
        if (colour[i] != call.Int(1 + i)) {
            colour[i] = call.Int(1 + i);
            changed = true;
        }
    }
}

}  // namespace

namespace fn {

ScriptValue ButtonSetSize(const ryn3vm::CCallFrame& call)
{
    // The lookup has already turned the part into a button before the size is stored, so this call
    // can also serve to create one.
    if (auto* button = ButtonOf(call)) {
        button->SetSize(call.Int(1), call.Int(2));
    }
    return Void();
}

ScriptValue ButtonSetEnabled(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        button->SetEnabled(call.Bool(1));
    }
    return Void();
}

ScriptValue ButtonGetEnabled(const ryn3vm::CCallFrame& call)
{
    // Asking converts too: a part of another type is a button after this call, and the answer is
    // the new button's value.
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.enabled; });
}

ScriptValue ButtonSetButtonColor(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        // This is the model's own method and not the SetColour helper above, which serves the text
        // box.
        button->SetColour(call.Int(1), call.Int(2), call.Int(3));
    }
    return Void();
}

ScriptValue ButtonGetButtonColorR(const ryn3vm::CCallFrame& call)
{
    // Indexes 0, 1 and 2 hold red, green and blue, in the order in which the setter takes them.
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.colour[0]; });
}

ScriptValue ButtonGetButtonColorG(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.colour[1]; });
}

ScriptValue ButtonGetButtonColorB(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.colour[2]; });
}

ScriptValue ButtonSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        // The font arguments begin at slot 1, right after the part.
        button->SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue ButtonGetFont(const ryn3vm::CCallFrame& call)
{
    // Tested before ButtonOf, so a call that could not receive the record does not turn the part
    // into a button.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    // Without a button the program's references stay unwritten, and the Void result does not tell.
    if (auto* button = ButtonOf(call)) {
        WriteFontRecord(call, button->font);
    }
    return Void();
}

ScriptValue ButtonSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        button->SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue ButtonGetCGName(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.cgName; });
}

ScriptValue ButtonSetFlatName(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        button->SetFlatName(call.String(1));
    }
    return Void();
}

ScriptValue ButtonGetFlatName(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.flatName; });
}

ScriptValue ButtonSetText(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        button->SetText(call.String(1));
    }
    return Void();
}

ScriptValue ButtonGetText(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.text; });
}

ScriptValue ButtonSetTextPosition(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        // The argument is read as an 8-bit value, unlike the spacings below, which are passed as
        // plain ints.
        button->SetTextPosition(ArgumentAs<uint8_t>(call, 1));
    }
    return Void();
}

ScriptValue ButtonGetTextPosition(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.textPosition; });
}

ScriptValue ButtonSetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        button->SetCharacterSpacing(call.Int(1));
    }
    return Void();
}

ScriptValue ButtonGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.characterSpacing; });
}

ScriptValue ButtonSetLineSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* button = ButtonOf(call)) {
        button->SetLineSpacing(call.Int(1));
    }
    return Void();
}

ScriptValue ButtonGetLineSpace(const ryn3vm::CCallFrame& call)
{
    return Get(call, ButtonOf(call), [](const CGUIButtonModel& m) { return m.lineSpacing; });
}

ScriptValue TextBoxSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        CGUITextBoxModel& m = box->Model();
        // Both stores share one flag. If the width goes from 100 to 120 and the height stays 40,
        // only the width is written and changed is raised; if both are equal, the model is left
        // alone.
        StoreChanged(m.width, call.Int(1), m.changed);
        StoreChanged(m.height, call.Int(2), m.changed);
    }
    return Void();
}

ScriptValue TextBoxSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        box->Model().SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue TextBoxGetFont(const ryn3vm::CCallFrame& call)
{
    // As with the button, the references are tested first, so a call that cannot take the record
    // leaves the part's type alone.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* box = TextBoxOf(call)) {
        WriteFontRecord(call, box->Model().font);
    }
    return Void();
}

ScriptValue TextBoxSetReadOnly(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        // StoreChanged deduces one type from both the field and the value, so the reader chosen
        // here has to match the field's type exactly.
        StoreChanged(box->Model().readOnly, call.Bool(1), box->Model().changed);
    }
    return Void();
}

ScriptValue TextBoxGetReadOnly(const ryn3vm::CCallFrame& call)
{
    auto* box = TextBoxOf(call);
    // The null view is turned into a null model by hand, because Model() must not be called on a
    // null view. The text box getters below repeat this.
    return Get(call, box != nullptr ? &box->Model() : nullptr,
               [](const CGUITextBoxModel& m) { return m.readOnly; });
}

ScriptValue TextBoxSetText(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        box->Model().SetText(call.String(1));
    }
    return Void();
}

ScriptValue TextBoxGetText(const ryn3vm::CCallFrame& call)
{
    auto* box = TextBoxOf(call);
    return Get(call, box != nullptr ? &box->Model() : nullptr,
               [](const CGUITextBoxModel& m) { return m.text; });
}

// The text is cut by Shift_JIS characters; a lead byte that ends it counts as
// one, so the cut never reads past the text.
ScriptValue TextBoxSetMaxLength(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        CGUITextBoxModel& m = box->Model();
        const int32_t maximum = call.Int(1);
        // Only a different limit acts; setting the same one again neither cuts the text nor marks
        // the model.
        if (maximum != m.maxCharacters) {
            m.maxCharacters = maximum;
            // Limit and text are changed together, so the text kept after a lowering fits the new
            // limit. The limit counts characters and not bytes: with a limit of 3, five two-byte
            // characters are cut from 10 bytes to 6. Raising the limit later does not bring the
            // cut characters back.
            m.text = SJISCutToCharacters(m.text, maximum);
            // Raised for the new limit itself, even when the text was short enough to stay whole.
            m.changed = true;
        }
    }
    return Void();
}

ScriptValue TextBoxGetMaxLength(const ryn3vm::CCallFrame& call)
{
    auto* box = TextBoxOf(call);
    return Get(call, box != nullptr ? &box->Model() : nullptr,
               [](const CGUITextBoxModel& m) { return m.maxCharacters; });
}

// Generates a setter and three component readers for one colour. Name is pasted into the handler
// names, so FrameColor gives TextBoxSetFrameColor and TextBoxGetFrameColorR, G and B; a search for
// a full name will not find it here. field must be an array of exactly three int32_t in the text
// box model, because SetColour takes it by reference with its length.
#define VEYRA_TEXT_BOX_COLOUR(Name, field)                                \
    ScriptValue TextBoxSet##Name(const ryn3vm::CCallFrame& call)          \
    {                                                                     \
        if (auto* box = TextBoxOf(call)) {                                \
            SetColour(box->Model().field, call, box->Model().changed);    \
        }                                                                 \
        return Void();                                                    \
    }                                                                     \
    ScriptValue TextBoxGet##Name##R(const ryn3vm::CCallFrame& call)       \
    {                                                                     \
        auto* box = TextBoxOf(call);                                      \
        return Get(call, box != nullptr ? &box->Model() : nullptr,        \
                   [](const CGUITextBoxModel& m) { return m.field[0]; }); \
    }                                                                     \
    ScriptValue TextBoxGet##Name##G(const ryn3vm::CCallFrame& call)       \
    {                                                                     \
        auto* box = TextBoxOf(call);                                      \
        return Get(call, box != nullptr ? &box->Model() : nullptr,        \
                   [](const CGUITextBoxModel& m) { return m.field[1]; }); \
    }                                                                     \
    ScriptValue TextBoxGet##Name##B(const ryn3vm::CCallFrame& call)       \
    {                                                                     \
        auto* box = TextBoxOf(call);                                      \
        return Get(call, box != nullptr ? &box->Model() : nullptr,        \
                   [](const CGUITextBoxModel& m) { return m.field[2]; }); \
    }

// Four uses make sixteen handlers. The macro is undefined right after them, so a further text box
// colour has to be added within this group.
VEYRA_TEXT_BOX_COLOUR(BackColor, backgroundColour)
VEYRA_TEXT_BOX_COLOUR(ReadOnlyBackColor, readOnlyBackgroundColour)
VEYRA_TEXT_BOX_COLOUR(FrameColor, frameColour)
VEYRA_TEXT_BOX_COLOUR(SelectColor, selectionColour)
#undef VEYRA_TEXT_BOX_COLOUR

ScriptValue TextBoxSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        box->Model().SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue TextBoxGetCGName(const ryn3vm::CCallFrame& call)
{
    auto* box = TextBoxOf(call);
    return Get(call, box != nullptr ? &box->Model() : nullptr,
               [](const CGUITextBoxModel& m) { return m.cgName; });
}

ScriptValue TextBoxSetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        // Stored straight into the field with the flag raised by hand, where the button uses a
        // setter of its model.
        StoreChanged(box->Model().characterSpacing, call.Int(1), box->Model().changed);
    }
    return Void();
}

ScriptValue TextBoxGetCharSpace(const ryn3vm::CCallFrame& call)
{
    auto* box = TextBoxOf(call);
    return Get(call, box != nullptr ? &box->Model() : nullptr,
               [](const CGUITextBoxModel& m) { return m.characterSpacing; });
}

ScriptValue TextBoxSetInputState(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        // Handed to the view instead of being stored in the model's field, so that the view takes
        // part in the switch. The getter below only reads the field.
        box->SetInputState(call.Bool(1));
    }
    return Void();
}

ScriptValue TextBoxGetInputState(const ryn3vm::CCallFrame& call)
{
    auto* box = TextBoxOf(call);
    return Get(call, box != nullptr ? &box->Model() : nullptr,
               [](const CGUITextBoxModel& m) { return m.inputState; });
}

ScriptValue TextBoxSelectAll(const ryn3vm::CCallFrame& call)
{
    if (auto* box = TextBoxOf(call)) {
        // The selection is asked of the view and not of the model, so this handler needs the view
        // pointer itself.
        box->SelectAll();
    }
    return Void();
}

ScriptValue CheckBoxSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* box = CheckBoxModelOf(call)) {
        box->SetSize(call.Int(1), call.Int(2));
    }
    return Void();
}

ScriptValue CheckBoxGetWidth(const ryn3vm::CCallFrame& call)
{
    auto* box = CheckBoxOf(call);
    // The width is that of the image as the view reports it, so it need not equal the width last
    // given to CheckBoxSetSize. The height below follows the same rule.
    return box != nullptr ? ScriptValue::MakeInt(box->GetImageWidth()) : Default(call);
}

ScriptValue CheckBoxGetHeight(const ryn3vm::CCallFrame& call)
{
    auto* box = CheckBoxOf(call);
    return box != nullptr ? ScriptValue::MakeInt(box->GetImageHeight()) : Default(call);
}

// Goes through the view, which refuses it while disabled and tells the
// observers of a change.
ScriptValue CheckBoxSetCheck(const ryn3vm::CCallFrame& call)
{
    if (auto* box = CheckBoxOf(call)) {
        // The program is not told of a refusal; CheckBoxGetCheck reads the model's field and shows
        // whether the state was taken.
        box->SetCheck(call.Bool(1));
    }
    return Void();
}

ScriptValue CheckBoxSetButtonColor(const ryn3vm::CCallFrame& call)
{
    if (auto* box = CheckBoxModelOf(call)) {
        box->SetColour(call.Int(1), call.Int(2), call.Int(3));
    }
    return Void();
}

ScriptValue CheckBoxSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* box = CheckBoxModelOf(call)) {
        // Read from slot 1 on, as for the button and the text box.
        box->SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue CheckBoxGetFont(const ryn3vm::CCallFrame& call)
{
    // Again before the lookup, so that a call without usable references does not make the part a
    // check box.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* box = CheckBoxModelOf(call)) {
        WriteFontRecord(call, box->font);
    }
    return Void();
}

ScriptValue CheckBoxSetTextPosition(const ryn3vm::CCallFrame& call)
{
    if (auto* box = CheckBoxModelOf(call)) {
        // Written out by hand because the setter macro below reads its argument with a method of
        // the call, while ArgumentAs is a free function.
        box->SetTextPosition(ArgumentAs<uint8_t>(call, 1));
    }
    return Void();
}

// Generates a setter with one argument. setter is a method of the model and reader the method of
// the call that reads argument 1, so the choice of Bool, Int or String fixes the argument's type:
// CharSpace becomes box->SetCharacterSpacing(call.Int(1)). Setters with several arguments, or
// those that need the view, cannot use it and are written out above.
#define VEYRA_CHECK_BOX_SET(Name, setter, reader)                 \
    ScriptValue CheckBoxSet##Name(const ryn3vm::CCallFrame& call) \
    {                                                             \
        if (auto* box = CheckBoxModelOf(call)) {                  \
            box->setter(call.reader(1));                          \
        }                                                         \
        return Void();                                            \
    }
// Generates a getter of one model field. field is pasted after the dot, so an element such as
// colour[0] works as well as a plain name. Like the other getters, the result turns the part into
// a check box when it was something else.
#define VEYRA_CHECK_BOX_GET(Name, field)                                                             \
    ScriptValue CheckBoxGet##Name(const ryn3vm::CCallFrame& call)                                    \
    {                                                                                                \
        return Get(call, CheckBoxModelOf(call), [](const CGUICheckBoxModel& m) { return m.field; }); \
    }

// Check, TextPosition and the three colour components appear only as getters, because their
// setters are written out above. A new property with a plain setter needs one line of each kind,
// placed before the two #undef lines.
VEYRA_CHECK_BOX_SET(Enabled, SetEnabled, Bool)
VEYRA_CHECK_BOX_GET(Enabled, enabled)
VEYRA_CHECK_BOX_GET(Check, checked)
VEYRA_CHECK_BOX_GET(ButtonColorR, colour[0])
VEYRA_CHECK_BOX_GET(ButtonColorG, colour[1])
VEYRA_CHECK_BOX_GET(ButtonColorB, colour[2])
VEYRA_CHECK_BOX_SET(CGName, SetCGName, String)
VEYRA_CHECK_BOX_GET(CGName, cgName)
VEYRA_CHECK_BOX_SET(OverwriteCGName, SetOverwriteCGName, String)
VEYRA_CHECK_BOX_GET(OverwriteCGName, overwriteCGName)
VEYRA_CHECK_BOX_SET(OverwriteCheckCGName, SetOverwriteCheckCGName, String)
VEYRA_CHECK_BOX_GET(OverwriteCheckCGName, overwriteCheckCGName)
VEYRA_CHECK_BOX_SET(FlatName, SetFlatName, String)
VEYRA_CHECK_BOX_GET(FlatName, flatName)
VEYRA_CHECK_BOX_SET(OverwriteFlatName, SetOverwriteFlatName, String)
VEYRA_CHECK_BOX_GET(OverwriteFlatName, overwriteFlatName)
VEYRA_CHECK_BOX_SET(OverwriteCheckFlatName, SetOverwriteCheckFlatName, String)
VEYRA_CHECK_BOX_GET(OverwriteCheckFlatName, overwriteCheckFlatName)
VEYRA_CHECK_BOX_SET(Text, SetText, String)
VEYRA_CHECK_BOX_GET(Text, text)
VEYRA_CHECK_BOX_GET(TextPosition, textPosition)
VEYRA_CHECK_BOX_SET(ButtonMode, SetButtonMode, Bool)
VEYRA_CHECK_BOX_GET(ButtonMode, buttonMode)
VEYRA_CHECK_BOX_SET(CharSpace, SetCharacterSpacing, Int)
VEYRA_CHECK_BOX_GET(CharSpace, characterSpacing)
VEYRA_CHECK_BOX_SET(LineSpace, SetLineSpacing, Int)
VEYRA_CHECK_BOX_GET(LineSpace, lineSpacing)
#undef VEYRA_CHECK_BOX_SET
#undef VEYRA_CHECK_BOX_GET

}  // namespace fn

namespace words {

// Takes the part's number directly instead of a call frame, so it finds the part itself and
// answers with a plain bool. It shares the rule of the handlers: asking makes the part a button.
bool ButtonGetEnabled(std::int32_t parts)
{
    const CCalledPart part(parts);
    // Dereferencing the part picks the ControlOf overload that takes a component, and the test
    // before it keeps an absent part from being dereferenced. part stays in scope until the model
    // has been read.
    const auto* button = part ? ControlOf<CGUIButtonView>(*part, kButtonType) : nullptr;
    // Without a button the declared default, false.
    return button != nullptr && button->Model().enabled;
}

}  // namespace words

}  // namespace partsengine::library
