// The multi-line text box functions: each makes the part a multi-line text
// box (a part of another type starts again as a new one), then stores or
// reads one property of its model. Setters mark the model changed only for a
// different value, so the view rebuilds only then.
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "parts/controls/gui_control_view.h"
#include "parts/controls/multi_text_box_view.h"
#include "parts/controls/text_edit.h"
#include "parts/library/partsengine_control_support.h"

namespace partsengine::library {

namespace {

// Looks up the part the call names and answers the model inside its text box view, or null when
// there is no part or no view. Each caller tests for null, so a setter then does nothing and a
// getter gives a default. Getters come through here as well as setters, so whatever
// GetMultiTextBoxView does to a part of another type also happens on a read.
CGUIMultiTextBoxModel* MultiTextBoxOf(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return nullptr;
    }
    CGUIMultiTextBoxView* view = part->GetMultiTextBoxView();
    // The model belongs to the view, so the pointer is borrowed: use it within the one call and
    // don't keep it.
    return view != nullptr ? &view->Model() : nullptr;
}

// Field is a pointer to member fixed at compile time, so one body serves every property that can
// be read without extra work. The call goes along with the value, and Default(call) answers when
// there is no model.
template <auto Field>
ScriptValue MultiGet(const ryn3vm::CCallFrame& call)
{
    auto* m = MultiTextBoxOf(call);
    return m != nullptr ? DeclaredResult(call, m->*Field) : Default(call);
}

// The same for one element of an array field. Index is not checked against the length of the
// array, so each use must name an element that exists.
template <auto Field, std::size_t Index>
ScriptValue MultiGetAt(const ryn3vm::CCallFrame& call)
{
    auto* m = MultiTextBoxOf(call);
    return m != nullptr ? DeclaredResult(call, (m->*Field)[Index]) : Default(call);
}

// One value in slot 1, in the field's own type.
template <auto Field>
ScriptValue MultiSet(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        using T = std::remove_cvref_t<decltype(m->*Field)>;
        // decltype of m->*Field is a reference, so T strips it to get the plain value type that
        // ArgumentAs is asked for. A new scalar property therefore needs no conversion code of its
        // own.
        StoreChanged(m->*Field, ArgumentAs<T>(call, 1), m->changed);
    }
    return Void();
}

// Every element of an array field from slot 1 on, stored as given.
template <auto Field>
ScriptValue MultiSetAll(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        auto& values = m->*Field;
        // The length of the field decides how many slots are read: a colour of three elements
        // takes slots 1 to 3, the padding of four takes slots 1 to 4. Changing an array's length
        // in the model also changes the arguments the script function must have.
        for (std::size_t i = 0; i < std::size(values); ++i) {
            StoreChanged(values[i], call.Int(1 + i), m->changed);
        }
    }
    return Void();
}

}  // namespace

namespace fn {

// Width and height are compared one by one, so a change to either is enough to mark the model.
// Neither is checked for range here.
ScriptValue MultiTextBoxSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        StoreChanged(m->width, call.Int(1), m->changed);
        StoreChanged(m->height, call.Int(2), m->changed);
    }
    return Void();
}

ScriptValue MultiTextBoxSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        // The font arguments start at slot 1 and go to the model as one value. Nothing is compared
        // or marked here, so that is left to SetTextProperty.
        m->SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue MultiTextBoxGetFont(const ryn3vm::CCallFrame& call)
{
    // Tested before the part is looked up, so a call without usable references returns with the
    // part untouched.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* m = MultiTextBoxOf(call)) {
        WriteFontRecord(call, m->font);
    }
    return Void();
}

ScriptValue MultiTextBoxSetReadOnly(const ryn3vm::CCallFrame& call)
{
    return MultiSet<&CGUIMultiTextBoxModel::readOnly>(call);
}

ScriptValue MultiTextBoxGetReadOnly(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::readOnly>(call);
}

ScriptValue MultiTextBoxSetText(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        // Goes through the model's own setter and not through MultiSet, so this function neither
        // compares the text nor marks a change itself.
        m->SetText(call.String(1));
    }
    return Void();
}

ScriptValue MultiTextBoxGetText(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::text>(call);
}

// The text is cut by Shift_JIS characters; a lead byte that ends it counts as
// one, so the cut never reads past the text.
ScriptValue MultiTextBoxSetMaxLength(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        const int32_t maximum = call.Int(1);
        // Setting the limit already in force does nothing, so the text is not cut again.
        if (maximum != m->maxCharacters) {
            m->maxCharacters = maximum;
            // The cut replaces the stored text and is not undone by a higher limit: ten characters
            // under a limit of 4 become four, and a later limit of 8 still leaves four.
            m->text = SJISCutToCharacters(m->text, maximum);
            m->changed = true;
        }
    }
    return Void();
}

ScriptValue MultiTextBoxGetMaxLength(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::maxCharacters>(call);
}

// Makes one setter and three getters for a colour. The setter fills elements 0, 1 and 2 from slots
// 1, 2 and 3, and the getters ending in R, G and B read those same elements, so the two orders
// must stay in step.
#define VEYRA_MULTI_TEXT_BOX_COLOUR(Name, field)                         \
    ScriptValue MultiTextBoxSet##Name(const ryn3vm::CCallFrame& call)    \
    {                                                                    \
        return MultiSetAll<&CGUIMultiTextBoxModel::field>(call);         \
    }                                                                    \
    ScriptValue MultiTextBoxGet##Name##R(const ryn3vm::CCallFrame& call) \
    {                                                                    \
        return MultiGetAt<&CGUIMultiTextBoxModel::field, 0>(call);       \
    }                                                                    \
    ScriptValue MultiTextBoxGet##Name##G(const ryn3vm::CCallFrame& call) \
    {                                                                    \
        return MultiGetAt<&CGUIMultiTextBoxModel::field, 1>(call);       \
    }                                                                    \
    ScriptValue MultiTextBoxGet##Name##B(const ryn3vm::CCallFrame& call) \
    {                                                                    \
        return MultiGetAt<&CGUIMultiTextBoxModel::field, 2>(call);       \
    }

// The first argument becomes part of the function names, as in MultiTextBoxSetBackColor and
// MultiTextBoxGetBackColorR, so renaming it renames four functions.
VEYRA_MULTI_TEXT_BOX_COLOUR(BackColor, backgroundColour)
VEYRA_MULTI_TEXT_BOX_COLOUR(ReadOnlyBackColor, readOnlyBackgroundColour)
VEYRA_MULTI_TEXT_BOX_COLOUR(FrameColor, frameColour)
VEYRA_MULTI_TEXT_BOX_COLOUR(SelectColor, selectionColour)
#undef VEYRA_MULTI_TEXT_BOX_COLOUR

ScriptValue MultiTextBoxSetVScrollbarShown(const ryn3vm::CCallFrame& call)
{
    return MultiSet<&CGUIMultiTextBoxModel::verticalBarShown>(call);
}

ScriptValue MultiTextBoxSetHScrollbarShown(const ryn3vm::CCallFrame& call)
{
    return MultiSet<&CGUIMultiTextBoxModel::horizontalBarShown>(call);
}

ScriptValue MultiTextBoxGetVScrollbarShown(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::verticalBarShown>(call);
}

ScriptValue MultiTextBoxGetHScrollbarShown(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::horizontalBarShown>(call);
}

ScriptValue MultiTextBoxSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* m = MultiTextBoxOf(call)) {
        // The name is handed to the model's setter and not stored directly, so any work tied to a
        // new CG belongs there.
        m->SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue MultiTextBoxGetCGName(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::cgName>(call);
}

ScriptValue MultiTextBoxSetCharSpace(const ryn3vm::CCallFrame& call)
{
    return MultiSet<&CGUIMultiTextBoxModel::characterSpacing>(call);
}

ScriptValue MultiTextBoxGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::characterSpacing>(call);
}

ScriptValue MultiTextBoxSetLineSpace(const ryn3vm::CCallFrame& call)
{
    return MultiSet<&CGUIMultiTextBoxModel::lineSpacing>(call);
}

ScriptValue MultiTextBoxGetLineSpace(const ryn3vm::CCallFrame& call)
{
    return MultiGet<&CGUIMultiTextBoxModel::lineSpacing>(call);
}

// Slots 1 to 4 are top, bottom, left and right, in that order. The four getters below rely on it
// through their indices 0 to 3.
ScriptValue MultiTextBoxSetPadding(const ryn3vm::CCallFrame& call)
{
    return MultiSetAll<&CGUIMultiTextBoxModel::padding>(call);
}

ScriptValue MultiTextBoxGetPaddingTop(const ryn3vm::CCallFrame& call)
{
    return MultiGetAt<&CGUIMultiTextBoxModel::padding, 0>(call);
}

ScriptValue MultiTextBoxGetPaddingBottom(const ryn3vm::CCallFrame& call)
{
    return MultiGetAt<&CGUIMultiTextBoxModel::padding, 1>(call);
}

ScriptValue MultiTextBoxGetPaddingLeft(const ryn3vm::CCallFrame& call)
{
    return MultiGetAt<&CGUIMultiTextBoxModel::padding, 2>(call);
}

ScriptValue MultiTextBoxGetPaddingRight(const ryn3vm::CCallFrame& call)
{
    return MultiGetAt<&CGUIMultiTextBoxModel::padding, 3>(call);
}

}  // namespace fn

}  // namespace partsengine::library
