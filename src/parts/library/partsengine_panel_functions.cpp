// The panel, form, form group and user component functions: each makes the part the
// control it drives (a part of another type starts again as a new control),
// then stores or reads one property of the control's model.
#include <algorithm>
#include <string>
#include <vector>

#include "parts/controls/form_group_view.h"
#include "parts/controls/form_view.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/controls/user_component_view.h"
#include "parts/library/partsengine_control_support.h"

namespace partsengine::library {

namespace {

// A getter goes through here too, so even reading a panel property turns a part of another type
// into a panel. The result can be null and each caller tests it.
CGUIPanelView* PanelOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUIPanelView>(call, kControlPanel);
}

CGUIFormView* FormOf(const ryn3vm::CCallFrame& call)
{
    return ControlOf<CGUIFormView>(call, kControlForm);
}

// Points at the model inside the view, or is null when there is no form. Handlers use it within
// the one call and do not store it. Functions that need the view itself, such as those for the
// scroll bars, call FormOf instead.
CGUIFormModel* FormModelOf(const ryn3vm::CCallFrame& call)
{
    auto* view = FormOf(call);
    return view != nullptr ? &view->Model() : nullptr;
}

// The form's own scroll bar of that type, made one first when it is not.
CGUIScrollbarView* FormScrollbarOf(const ryn3vm::CCallFrame& call, int32_t type)
{
    // Three things can be missing on the way: the form, its inner part for the bar, and the scroll
    // bar view of that part. Each gives null, so callers need a single test.
    auto* form = FormOf(call);
    if (form == nullptr) {
        return nullptr;
    }
    // The two choices in this function test opposite constants, here the vertical one and at the
    // end the horizontal one. They agree because the templates below are used with these two types
    // only; a third type would take the horizontal inner part but ask it for a vertical view.
    const auto& bar = form->GetInner(type == kControlVScrollbar ? CGUIFormView::kVerticalScrollbar
                                                                : CGUIFormView::kHorizontalScrollbar);
    if (!bar) {
        return nullptr;
    }
    return type == kControlHScrollbar ? bar->GetHorizontalScrollbarView() : bar->GetVerticalScrollbarView();
}

template <int32_t Type>
ScriptValue SetFormScrollPos(const ryn3vm::CCallFrame& call)
{
    // Type is fixed at compile time by the handler, so the program's arguments are just the part
    // and, in argument 1, the position.
    if (auto* bar = FormScrollbarOf(call, Type)) {
        bar->Model().SetScrollPos(call.Int(1));
    }
    return Void();
}

template <int32_t Type>
ScriptValue GetFormScrollPos(const ryn3vm::CCallFrame& call)
{
    // The position is read straight from the bar's model, while the total and visible amounts go
    // through GetPartsLength because a linked part may supply them.
    auto* bar = FormScrollbarOf(call, Type);
    return bar != nullptr ? ResultOf(bar->Model().position) : Default(call);
}

// The amount in use: the length of the linked part when there is one.
template <int32_t Type, int32_t CGUIScrollbarModel::*Link, int32_t CGUIScrollbarModel::*Amount>
ScriptValue GetFormScrollAmount(const ryn3vm::CCallFrame& call)
{
    // Link and Amount are pointers to members of the scroll bar's model and must be a matching
    // pair, such as totalLink with total. Both values go to GetPartsLength at each call, so
    // nothing is cached here.
    auto* bar = FormScrollbarOf(call, Type);
    if (bar == nullptr) {
        return Default(call);
    }
    const CGUIScrollbarModel& m = bar->Model();
    return ResultOf(bar->GetPartsLength(m.*Link, m.*Amount));
}

CGUIFormGroupModel* FormGroupOf(const ryn3vm::CCallFrame& call)
{
    auto* view = ControlOf<CGUIFormGroupView>(call, kControlFormGroup);
    return view != nullptr ? &view->Model() : nullptr;
}

CGUIUserComponentModel* UserComponentOf(const ryn3vm::CCallFrame& call)
{
    auto* view = ControlOf<CGUIUserComponentView>(call, kControlUserComponent);
    return view != nullptr ? &view->Model() : nullptr;
}

// A band narrower than a pixel is no band.
template <std::size_t Edge>
ScriptValue SetGradation(const ryn3vm::CCallFrame& call)
{
    // Edge is 0 for top, 1 for bottom, 2 for left and 3 for right, as the handlers further down
    // fix it; GetGradation must be used with the same numbers.
    if (auto* panel = PanelOf(call)) {
        CGUIPanelModel& m = panel->Model();
        // The size is clamped before it is compared. With a stored 0, setting -5 becomes 0, equals
        // what is there and marks no change; a later read gives 0, not -5.
        const int32_t size = std::max(call.Int(1), 0);
        // The field is written directly, without a setter of the model, so the change has to be
        // marked here, and only when the value differs.
        if (m.gradation[Edge] != size) {
            m.gradation[Edge] = size;
            m.SetChanged(true);
        }
    }
    return Void();
}

template <std::size_t Edge>
ScriptValue GetGradation(const ryn3vm::CCallFrame& call)
{
    auto* panel = PanelOf(call);
    return panel != nullptr ? ResultOf(panel->Model().gradation[Edge]) : Default(call);
}

template <std::size_t Channel>
ScriptValue GetPanelColour(const ryn3vm::CCallFrame& call)
{
    // Channel is 0 for red, 1 for green, 2 for blue and 3 for alpha, as the four handlers below
    // use it.
    auto* panel = PanelOf(call);
    return panel != nullptr ? ResultOf(panel->Model().colour[Channel]) : Default(call);
}

// Gives null for an index outside the list, with the negative case tested before the cast to an
// unsigned type. The pointer leads into the vector itself, so it must not be used after a table
// list has been added or erased; look it up again instead.
CGUIFormGroupModel::CTableList* TableListAt(CGUIFormGroupModel& group, int32_t list)
{
    return list >= 0 && static_cast<std::size_t>(list) < group.tables.size()
               ? &group.tables[static_cast<std::size_t>(list)]
               : nullptr;
}

// Takes the form out of the first table list that holds it, from every
// column there; columns and the list itself go when that empties them.
void TakeOutOfFirstTableList(CGUIFormGroupModel& group, int32_t form)
{
    // Only the first list that contains the form is changed; a later list that also holds it keeps
    // it.
    const auto table = std::find_if(group.tables.begin(), group.tables.end(),
                                    [form](const auto& list) { return list.Contains(form); });
    if (table == group.tables.end()) {
        return;
    }
    // A reference into the found list, so the steps below edit the group itself. It is no longer
    // valid once that list is erased.
    auto& columns = table->columns;
    // Every occurrence goes, also when a column holds the form twice. The columns stay in place
    // for now, even those left empty, so the loop does not change the vector it walks over.
    for (auto& column : columns) {
        column.erase(std::remove(column.begin(), column.end(), form), column.end());
    }
    // Sweeps out every empty column, including any that was empty beforehand. Taking form 7 out of
    // {7}, {7, 8}, {} first leaves {}, {8}, {} and then just {8}, so the column that was index 1
    // is now index 0.
    columns.erase(std::remove_if(columns.begin(), columns.end(), [](const auto& c) { return c.empty(); }),
                  columns.end());
    // Erasing the list moves the later ones down by one, which changes the index under which the
    // program knows them.
    if (columns.empty()) {
        group.tables.erase(table);
    }
}

}  // namespace

namespace fn {

// Size and colour of a panel are set through the view, unlike those of a form, which go to the
// model.
ScriptValue PanelSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* panel = PanelOf(call)) {
        panel->SetSize(call.Int(1), call.Int(2));
    }
    return Void();
}

ScriptValue PanelSetColor(const ryn3vm::CCallFrame& call)
{
    if (auto* panel = PanelOf(call)) {
        panel->SetColor(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    }
    return Void();
}

ScriptValue PanelGetColorR(const ryn3vm::CCallFrame& call)
{
    return GetPanelColour<0>(call);
}

ScriptValue PanelGetColorG(const ryn3vm::CCallFrame& call)
{
    return GetPanelColour<1>(call);
}

ScriptValue PanelGetColorB(const ryn3vm::CCallFrame& call)
{
    return GetPanelColour<2>(call);
}

ScriptValue PanelGetColorA(const ryn3vm::CCallFrame& call)
{
    return GetPanelColour<3>(call);
}

// The four setters and four getters for the gradation differ only in the edge number, which has to
// be the same in both members of a pair.
ScriptValue PanelSetAlphaGradationTop(const ryn3vm::CCallFrame& call)
{
    return SetGradation<0>(call);
}

ScriptValue PanelSetAlphaGradationBottom(const ryn3vm::CCallFrame& call)
{
    return SetGradation<1>(call);
}

ScriptValue PanelSetAlphaGradationLeft(const ryn3vm::CCallFrame& call)
{
    return SetGradation<2>(call);
}

ScriptValue PanelSetAlphaGradationRight(const ryn3vm::CCallFrame& call)
{
    return SetGradation<3>(call);
}

ScriptValue PanelGetAlphaGradationTop(const ryn3vm::CCallFrame& call)
{
    return GetGradation<0>(call);
}

ScriptValue PanelGetAlphaGradationBottom(const ryn3vm::CCallFrame& call)
{
    return GetGradation<1>(call);
}

ScriptValue PanelGetAlphaGradationLeft(const ryn3vm::CCallFrame& call)
{
    return GetGradation<2>(call);
}

ScriptValue PanelGetAlphaGradationRight(const ryn3vm::CCallFrame& call)
{
    return GetGradation<3>(call);
}

// The program cannot pass a step of its own: this handler sets 1 and FormClearCloseStep sets 0.
ScriptValue FormSetCloseStep(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetCloseStep(1);
    }
    return Void();
}

ScriptValue FormClearCloseStep(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetCloseStep(0);
    }
    return Void();
}

ScriptValue FormSetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetSize(call.Int(1), call.Int(2));
    }
    return Void();
}

// The two limits are set together but read one at a time, through FormGetMinWidth and
// FormGetMinHeight. The maximum size works in the same way.
ScriptValue FormSetMinSize(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetMinSize(call.Int(1), call.Int(2));
    }
    return Void();
}

// FormModelOf may give null, while the lambda takes a reference; the null therefore has to be
// dealt with in Get, before the lambda runs.
ScriptValue FormGetMinWidth(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.minWidth; });
}

ScriptValue FormGetMinHeight(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.minHeight; });
}

ScriptValue FormSetMaxSize(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetMaxSize(call.Int(1), call.Int(2));
    }
    return Void();
}

ScriptValue FormGetMaxWidth(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.maxWidth; });
}

ScriptValue FormGetMaxHeight(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.maxHeight; });
}

ScriptValue FormSetResizable(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetResizeAllowed(call.Bool(1));
    }
    return Void();
}

ScriptValue FormGetResizable(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.resizeAllowed; });
}

ScriptValue FormSetTitleBarGrowth(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetTitleBarIncrease(call.Int(1));
    }
    return Void();
}

ScriptValue FormGetTitleBarGrowth(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.titleBarIncrease; });
}

ScriptValue FormSetIcon(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetIcon(call.String(1));
    }
    return Void();
}

ScriptValue FormGetIcon(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.icon; });
}

ScriptValue FormSetTitle(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetTitle(call.String(1));
    }
    return Void();
}

ScriptValue FormGetTitle(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.title; });
}

// Three channels and no alpha, in arguments 1 to 3; each getter below reads one of them by index
// 0, 1 or 2.
ScriptValue FormSetCaptionColor(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetCaptionColor(call.Int(1), call.Int(2), call.Int(3));
    }
    return Void();
}

ScriptValue FormGetCaptionColorR(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.captionColor[0]; });
}

ScriptValue FormGetCaptionColorG(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.captionColor[1]; });
}

ScriptValue FormGetCaptionColorB(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.captionColor[2]; });
}

ScriptValue FormSetClientColor(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetClientColor(call.Int(1), call.Int(2), call.Int(3));
    }
    return Void();
}

ScriptValue FormGetClientColorR(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.clientColor[0]; });
}

ScriptValue FormGetClientColorG(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.clientColor[1]; });
}

ScriptValue FormGetClientColorB(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.clientColor[2]; });
}

ScriptValue FormSetFolded(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetFolded(call.Bool(1));
    }
    return Void();
}

ScriptValue FormGetFolded(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.folded; });
}

ScriptValue FormSetCloseButton(const ryn3vm::CCallFrame& call)
{
    if (auto* form = FormModelOf(call)) {
        form->SetCloseButtonEnabled(call.Bool(1));
    }
    return Void();
}

ScriptValue FormGetCloseButton(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormModelOf(call), [](const CGUIFormModel& m) { return m.closeButtonEnabled; });
}

ScriptValue FormSetVScrollPos(const ryn3vm::CCallFrame& call)
{
    return SetFormScrollPos<kControlVScrollbar>(call);
}

ScriptValue FormGetVScrollPos(const ryn3vm::CCallFrame& call)
{
    return GetFormScrollPos<kControlVScrollbar>(call);
}

// Must name totalLink together with total. Crossing it with a member of the visible pair would
// compile, as all four have the same type, and give a wrong amount.
ScriptValue FormGetVScrollTotal(const ryn3vm::CCallFrame& call)
{
    return GetFormScrollAmount<kControlVScrollbar, &CGUIScrollbarModel::totalLink,
                               &CGUIScrollbarModel::total>(call);
}

ScriptValue FormGetVScrollVisible(const ryn3vm::CCallFrame& call)
{
    return GetFormScrollAmount<kControlVScrollbar, &CGUIScrollbarModel::visibleLink,
                               &CGUIScrollbarModel::visible>(call);
}

ScriptValue FormSetHScrollPos(const ryn3vm::CCallFrame& call)
{
    return SetFormScrollPos<kControlHScrollbar>(call);
}

ScriptValue FormGetHScrollPos(const ryn3vm::CCallFrame& call)
{
    return GetFormScrollPos<kControlHScrollbar>(call);
}

ScriptValue FormGetHScrollTotal(const ryn3vm::CCallFrame& call)
{
    return GetFormScrollAmount<kControlHScrollbar, &CGUIScrollbarModel::totalLink,
                               &CGUIScrollbarModel::total>(call);
}

ScriptValue FormGetHScrollVisible(const ryn3vm::CCallFrame& call)
{
    return GetFormScrollAmount<kControlHScrollbar, &CGUIScrollbarModel::visibleLink,
                               &CGUIScrollbarModel::visible>(call);
}

// List indexes taken by the functions below run from 0 to one less than this count. The count can
// drop after FormGroupMovePartsToColumn, so it should not be remembered across such a call.
ScriptValue FormGroupGetTableListCount(const ryn3vm::CCallFrame& call)
{
    return Get(call, FormGroupOf(call),
               [](const CGUIFormGroupModel& m) { return static_cast<int32_t>(m.tables.size()); });
}

// Argument 1 is the list and the four flags go back through arguments 2 to 5, the same places from
// which FormGroupSetScreenSnap reads them. Without a form group the program's variables are left
// as they were.
ScriptValue FormGroupGetScreenSnap(const ryn3vm::CCallFrame& call)
{
    if (auto* group = FormGroupOf(call)) {
        bool flags[4];
        group->GetSnapFlags(call.Int(1), flags[0], flags[1], flags[2], flags[3]);
        for (std::size_t i = 0; i < 4; ++i) {
            call.SetBool(2 + i, flags[i]);
        }
    }
    return Void();
}

ScriptValue FormGroupGetColumnCount(const ryn3vm::CCallFrame& call)
{
    auto* group = FormGroupOf(call);
    return group != nullptr ? ResultOf(group->GetColumnCount(call.Int(1))) : Default(call);
}

ScriptValue FormGroupGetColumnPartsCount(const ryn3vm::CCallFrame& call)
{
    auto* group = FormGroupOf(call);
    return group != nullptr ? ResultOf(group->GetFormCount(call.Int(1), call.Int(2))) : Default(call);
}

// The three numbers narrow down step by step: the list, the column in it, and the place in that
// column.
ScriptValue FormGroupGetColumnParts(const ryn3vm::CCallFrame& call)
{
    auto* group = FormGroupOf(call);
    return group != nullptr ? ResultOf(group->GetFormNumber(call.Int(1), call.Int(2), call.Int(3)))
                            : Default(call);
}

ScriptValue FormGroupClearTableLists(const ryn3vm::CCallFrame& call)
{
    if (auto* group = FormGroupOf(call)) {
        group->ClearTableLists();
    }
    return Void();
}

// The group is tested before it is dereferenced for TableListAt. A missing group and a list index
// out of range both end with nothing done and no sign of it to the program.
ScriptValue FormGroupSetScreenSnap(const ryn3vm::CCallFrame& call)
{
    auto* group = FormGroupOf(call);
    if (auto* list = group != nullptr ? TableListAt(*group, call.Int(1)) : nullptr) {
        list->SetSnapFlags(call.Bool(2), call.Bool(3), call.Bool(4), call.Bool(5));
    }
    return Void();
}

// Adds to an existing list only and makes no new one. The new column lasts only until a form is
// taken out of this list, because TakeOutOfFirstTableList sweeps empty columns away.
ScriptValue FormGroupAddColumn(const ryn3vm::CCallFrame& call)
{
    auto* group = FormGroupOf(call);
    if (auto* list = group != nullptr ? TableListAt(*group, call.Int(1)) : nullptr) {
        list->AddColumn();
    }
    return Void();
}

// Taking the form out may remove table lists, so the program's list index
// is looked up again afterwards: it may then name the next list or none.
ScriptValue FormGroupMovePartsToColumn(const ryn3vm::CCallFrame& call)
{
    auto* group = FormGroupOf(call);
    const int32_t list = call.Int(1);
    // Checked before the form is taken out, so a call with a bad list index leaves the form where
    // it is.
    if (group == nullptr || TableListAt(*group, list) == nullptr) {
        return Void();
    }
    const int32_t form = call.Int(3);
    TakeOutOfFirstTableList(*group, form);
    // Say form 9 is alone in list 0 of three and is to go to list 1. Taking it out erases list 0,
    // the former list 2 now has index 1, and that is the list which receives the form. The column
    // number in argument 2 likewise counts the columns as they stand after the removal.
    if (auto* target = TableListAt(*group, list)) {
        target->AppendToColumn(call.Int(2), form);
    }
    return Void();
}

// Stores the name straight in the model's field; this handler marks no change and starts nothing
// else.
ScriptValue UserComponentSetUserComponentName(const ryn3vm::CCallFrame& call)
{
    if (auto* component = UserComponentOf(call)) {
        component->name = call.String(1);
    }
    return Void();
}

ScriptValue UserComponentGetUserComponentName(const ryn3vm::CCallFrame& call)
{
    return Get(call, UserComponentOf(call), [](const CGUIUserComponentModel& m) { return m.name; });
}

// Argument 1 is the key, by which UserComponentGetData asks for the data again, and argument 2 is
// the value.
ScriptValue UserComponentSetData(const ryn3vm::CCallFrame& call)
{
    if (auto* component = UserComponentOf(call)) {
        component->SetData(call.String(1), call.String(2));
    }
    return Void();
}

// Default(call) covers only a missing component; what a key without data gives is decided by the
// model's GetData.
ScriptValue UserComponentGetData(const ryn3vm::CCallFrame& call)
{
    auto* component = UserComponentOf(call);
    return component != nullptr ? ResultOf(component->GetData(call.String(1))) : Default(call);
}

}  // namespace fn

}  // namespace partsengine::library
