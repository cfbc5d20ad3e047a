// The list box and combo box functions: each makes the part the control it
// drives (a part of another type starts again as a new one), then stores or
// reads a property. A combo box keeps its own rows and those of its drop-down
// list member equal, so every row function changes both.
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "parts/controls/combo_box_view.h"
#include "parts/controls/gui_control_view.h"
#include "parts/controls/list_box_view.h"
#include "parts/library/partsengine_control_support.h"

namespace partsengine::library {

namespace {

// The list box functions, getters included, get their view here, so even a read can turn the part
// into a list box. The result may be null, and callers test it before touching the model.
CGUIListBoxView* ListBoxOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUIListBoxView>(call, kControlListBox);
}

// Same contract as ListBoxOf, for the combo box. The view type and the control constant belong
// together: the constant picks the control, and the template argument decides which view class the
// callers see.
CGUIComboBoxView* ComboBoxOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUIComboBoxView>(call, kControlComboBox);
}

// Shared body of the plain getters. Field is a pointer to a member of the view's model, fixed at
// compile time, so each getter names only its field and a field of the wrong model does not
// compile. A null view gives the function's declared default instead of a read.
template <typename View, auto Field>
ScriptValue ModelField(const ryn3vm::CCallFrame& call, View* view)
{
    return view != nullptr ? DeclaredResult(call, view->Model().*Field) : Default(call);
}

// Fits answers that lie in the list box model as a single field. Answers that are computed,
// indexed or held by the view (item count, item text, hover row) are written out in their own
// functions.
template <auto Field>
ScriptValue ListGet(const ryn3vm::CCallFrame& call)
{
    return ModelField<CGUIListBoxView, Field>(call, ListBoxOf(call));
}

// Reads the combo box's own model, never that of its drop-down list member, also for the fields
// whose names begin with list.
template <auto Field>
ScriptValue ComboGet(const ryn3vm::CCallFrame& call)
{
    return ModelField<CGUIComboBoxView, Field>(call, ComboBoxOf(call));
}

// The text of a row, "" outside the rows.
ScriptValue RowText(const std::vector<std::string>& rows, int32_t index)
{
    // The sign is tested before the cast to an unsigned type, so the comparison with the size sees
    // only real row numbers. With three rows, 0 to 2 are inside, while -1 and 3 are outside.
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < rows.size();
    return ScriptValue::MakeString(inside ? rows[static_cast<std::size_t>(index)] : std::string());
}

}  // namespace

namespace fn {

// A negative side is no size: nothing is stored.
ScriptValue ListBoxSetSize(const ryn3vm::CCallFrame& call)
{
    // Both sides must pass or neither is stored: (0, 40) goes through, (-1, 40) leaves width and
    // height alone. ListBoxOf runs before the tests, so a refused size still makes the part a list
    // box.
    if (auto* list = ListBoxOf(call); list != nullptr && call.Int(1) >= 0 && call.Int(2) >= 0) {
        StoreInts(list->Model(), call, {&CGUIListBoxModel::width, &CGUIListBoxModel::height});
    }
    return Void();
}

ScriptValue ListBoxSetRowHeight(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        // The height is raised to at least 1 before it is stored: 0 and -5 both become 1, 24 stays
        // 24. StoreChanged is handed the model's changed flag along with the field.
        StoreChanged(list->Model().rowHeight, std::max(call.Int(1), 1), list->Model().changed);
    }
    return Void();
}

ScriptValue ListBoxGetRowHeight(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::rowHeight>(call);
}

// No sign test stands here, unlike for the size: negative margins are handed on as given.
ScriptValue ListBoxSetMargin(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        StoreInts(list->Model(), call, {&CGUIListBoxModel::marginX, &CGUIListBoxModel::marginY});
    }
    return Void();
}

ScriptValue ListBoxGetMarginX(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::marginX>(call);
}

ScriptValue ListBoxGetMarginY(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::marginY>(call);
}

ScriptValue ListBoxSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        list->Model().SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue ListBoxGetCGName(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::cgName>(call);
}

ScriptValue ListBoxSetScrollPos(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        // Goes through the view instead of storing the model's scrollPos here; the getter below
        // reads that field from the model.
        list->SetScrollPos(call.Int(1));
    }
    return Void();
}

ScriptValue ListBoxGetScrollPos(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::scrollPos>(call);
}

ScriptValue ListBoxAddItem(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        list->Model().items.push_back(call.String(1));
        // The row is pushed straight into the vector, past the model's own methods, so the flag
        // has to be raised by hand. Without it nothing here would mark the model as altered.
        list->Model().changed = true;
    }
    return Void();
}

ScriptValue ListBoxInsertItem(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        // The index is handed on unchecked, so the model's InsertItem decides what an index
        // outside the rows does. SetItem and EraseItem are called in the same way.
        list->Model().InsertItem(call.Int(1), call.String(2));
    }
    return Void();
}

ScriptValue ListBoxSetItem(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        list->Model().SetItem(call.Int(1), call.String(2));
    }
    return Void();
}

ScriptValue ListBoxGetItemCount(const ryn3vm::CCallFrame& call)
{
    auto* list = ListBoxOf(call);
    return list != nullptr ? ScriptValue::MakeInt(list->Model().GetItemCount()) : Default(call);
}

ScriptValue ListBoxGetItem(const ryn3vm::CCallFrame& call)
{
    auto* list = ListBoxOf(call);
    // Two different fallbacks: without a list box the answer is the declared default, while a list
    // box with no such row answers the empty text from RowText.
    return list != nullptr ? RowText(list->Model().items, call.Int(1)) : Default(call);
}

ScriptValue ListBoxEraseItem(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        list->Model().EraseItem(call.Int(1));
    }
    return Void();
}

// The selection, the scroll position and the hover row stay as they were.
ScriptValue ListBoxClearItems(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        list->Model().items.clear();
        // As in ListBoxAddItem, the vector is changed directly and the flag must follow.
        list->Model().changed = true;
    }
    return Void();
}

ScriptValue ListBoxGetHoverIndex(const ryn3vm::CCallFrame& call)
{
    auto* list = ListBoxOf(call);
    // The hover row is asked of the view, not read from a model field, so ListGet cannot serve it.
    return list != nullptr ? ScriptValue::MakeInt(list->GetHoverRow()) : Default(call);
}

ScriptValue ListBoxGetHoverItem(const ryn3vm::CCallFrame& call)
{
    auto* list = ListBoxOf(call);
    // The row number comes from the view and the text from the model, and clearing the items does
    // not reset the hover row. RowText's bounds test covers that gap: a hover row of 4 over an
    // emptied list answers the empty text.
    return list != nullptr ? RowText(list->Model().items, list->GetHoverRow()) : Default(call);
}

ScriptValue ListBoxSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        // The font values are read from argument 1 on, the place where the other setters here also
        // find their first value.
        list->Model().SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue ListBoxGetFont(const ryn3vm::CCallFrame& call)
{
    // Tested before ListBoxOf, so a call without the references to write into ends early and
    // leaves the part as it was, without making it a list box.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* list = ListBoxOf(call)) {
        WriteFontRecord(call, list->Model().font);
    }
    return Void();
}

// Reports Selected on every call, also when the selection stays.
ScriptValue ListBoxSelect(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        // Selecting goes through the view because it also reports the selection; storing
        // selectedIndex directly would skip the report.
        list->SelectRow(call.Int(1));
    }
    return Void();
}

ScriptValue ListBoxGetSelectIndex(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::selectedIndex>(call);
}

ScriptValue ListBoxSetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* list = ListBoxOf(call)) {
        StoreInts(list->Model(), call, {&CGUIListBoxModel::characterSpacing});
    }
    return Void();
}

ScriptValue ListBoxGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return ListGet<&CGUIListBoxModel::characterSpacing>(call);
}

ScriptValue ComboBoxSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        // Both sides are handed on without the sign test that ListBoxSetSize makes.
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::width, &CGUIComboBoxModel::height});
    }
    return Void();
}

ScriptValue ComboBoxSetMargin(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::marginX, &CGUIComboBoxModel::marginY});
    }
    return Void();
}

ScriptValue ComboBoxGetMarginX(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::marginX>(call);
}

ScriptValue ComboBoxGetMarginY(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::marginY>(call);
}

ScriptValue ComboBoxSetCGName(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->Model().SetCGName(call.String(1));
    }
    return Void();
}

ScriptValue ComboBoxGetCGName(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::cgName>(call);
}

ScriptValue ComboBoxSetText(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->Model().SetText(call.String(1));
    }
    return Void();
}

ScriptValue ComboBoxGetText(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::text>(call);
}

ScriptValue ComboBoxSetFont(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->Model().SetTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue ComboBoxGetFont(const ryn3vm::CCallFrame& call)
{
    // Same order as in ListBoxGetFont: the references are tested first, so a call that cannot be
    // answered does not touch the part.
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* box = ComboBoxOf(call)) {
        WriteFontRecord(call, box->Model().font);
    }
    return Void();
}

ScriptValue ComboBoxSetCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::characterSpacing});
    }
    return Void();
}

ScriptValue ComboBoxGetCharSpace(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::characterSpacing>(call);
}

ScriptValue ComboBoxSetListSize(const ryn3vm::CCallFrame& call)
{
    // A negative size is dropped and the stored one stays; 0 is accepted. The part is made a combo
    // box in either case.
    if (auto* box = ComboBoxOf(call); box != nullptr && call.Int(1) >= 0) {
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::listSize});
    }
    return Void();
}

ScriptValue ComboBoxSetListRowHeight(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        // Same lower limit of 1 as for a list box's rows. Only the combo box's model is written
        // here; the list member is not addressed.
        StoreChanged(box->Model().listRowHeight, std::max(call.Int(1), 1), box->Model().changed);
    }
    return Void();
}

ScriptValue ComboBoxGetListSize(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::listSize>(call);
}

ScriptValue ComboBoxGetListRowHeight(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::listRowHeight>(call);
}

ScriptValue ComboBoxSetListMargin(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::listMarginX, &CGUIComboBoxModel::listMarginY});
    }
    return Void();
}

ScriptValue ComboBoxGetListMarginX(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::listMarginX>(call);
}

ScriptValue ComboBoxGetListMarginY(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::listMarginY>(call);
}

// The list is scrolled also to an equal position: the player may have
// scrolled the open list since.
ScriptValue ComboBoxSetListScrollPos(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::listScrollPos});
        // List() may give null. The position is then kept in the combo box's model alone.
        if (CGUIListBoxView* list = box->List()) {
            list->SetScrollPos(call.Int(1));
        }
    }
    return Void();
}

ScriptValue ComboBoxGetListScrollPos(const ryn3vm::CCallFrame& call)
{
    // Answers the position held in the combo box's model, without asking the list member where it
    // stands.
    return ComboGet<&CGUIComboBoxModel::listScrollPos>(call);
}

ScriptValue ComboBoxAddItem(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        // The text is read once and pushed to both row sets, so the combo box and its list get the
        // same string.
        const std::string text = call.String(1);
        box->Model().items.push_back(text);
        box->Model().changed = true;
        // Both models carry their own changed flag, so the list's must be raised as well as the
        // combo box's.
        if (CGUIListBoxView* list = box->List()) {
            list->Model().items.push_back(text);
            list->Model().changed = true;
        }
    }
    return Void();
}

ScriptValue ComboBoxInsertItem(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->Model().InsertItem(call.Int(1), call.String(2));
        // The list gets the same index and text as the combo box. As both held equal rows before
        // the call, the same operation keeps them equal; changing only one side would shift every
        // later index between them.
        if (CGUIListBoxView* list = box->List()) {
            list->Model().InsertItem(call.Int(1), call.String(2));
        }
    }
    return Void();
}

ScriptValue ComboBoxSetItem(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->Model().SetItem(call.Int(1), call.String(2));
        // The replacement is repeated in the list member, or the open list would go on holding the
        // old text for that row.
        if (CGUIListBoxView* list = box->List()) {
            list->Model().SetItem(call.Int(1), call.String(2));
        }
    }
    return Void();
}

ScriptValue ComboBoxGetItemCount(const ryn3vm::CCallFrame& call)
{
    auto* box = ComboBoxOf(call);
    // Counted from the combo box's own rows, which also serve when there is no list member.
    return box != nullptr ? ScriptValue::MakeInt(box->Model().GetItemCount()) : Default(call);
}

ScriptValue ComboBoxGetItem(const ryn3vm::CCallFrame& call)
{
    auto* box = ComboBoxOf(call);
    return box != nullptr ? RowText(box->Model().items, call.Int(1)) : Default(call);
}

ScriptValue ComboBoxEraseItem(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->Model().EraseItem(call.Int(1));
        // The erasure must reach both sides: a row left over in the list would make its row
        // numbers disagree with those ComboBoxGetItem answers by.
        if (CGUIListBoxView* list = box->List()) {
            list->Model().EraseItem(call.Int(1));
        }
    }
    return Void();
}

ScriptValue ComboBoxClearItems(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        // Left to the view as a whole, unlike ListBoxClearItems, which empties the model's vector
        // itself.
        box->ClearItems();
    }
    return Void();
}

ScriptValue ComboBoxSetListFont(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        // The list's font is stored in the combo box's model apart from the box's own:
        // ComboBoxSetFont goes through SetTextProperty, and ComboBoxGetListFont reads listFont
        // back.
        box->Model().SetListTextProperty(FontArguments(call, 1));
    }
    return Void();
}

ScriptValue ComboBoxGetListFont(const ryn3vm::CCallFrame& call)
{
    if (!HasFontRecordReferences(call)) {
        return Void();
    }
    if (auto* box = ComboBoxOf(call)) {
        WriteFontRecord(call, box->Model().listFont);
    }
    return Void();
}

// The list reports Selected on every call, also when the selection stays.
ScriptValue ComboBoxSelect(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        box->SetSelectedIndex(call.Int(1));
    }
    return Void();
}

ScriptValue ComboBoxGetListSelectIndex(const ryn3vm::CCallFrame& call)
{
    // The selection is read from the combo box's model, not from the list member.
    return ComboGet<&CGUIComboBoxModel::selectedIndex>(call);
}

ScriptValue ComboBoxSetListCharSpace(const ryn3vm::CCallFrame& call)
{
    if (auto* box = ComboBoxOf(call)) {
        StoreInts(box->Model(), call, {&CGUIComboBoxModel::listCharacterSpacing});
    }
    return Void();
}

ScriptValue ComboBoxGetListCharSpace(const ryn3vm::CCallFrame& call)
{
    return ComboGet<&CGUIComboBoxModel::listCharacterSpacing>(call);
}

ScriptValue ComboBoxGetListShown(const ryn3vm::CCallFrame& call)
{
    auto* box = ComboBoxOf(call);
    if (box == nullptr) {
        return Default(call);
    }
    const auto list = box->GetListMember();
    // True only when a list member exists and both of its flags are set: shown with shownInEditor
    // off answers false. A missing list member also answers false, whereas a missing combo box
    // answers the declared default above.
    return ScriptValue::MakeBool(list && list->Model().shown && list->Model().shownInEditor);
}

}  // namespace fn

}  // namespace partsengine::library
