// The scroll bar functions: one set of operations written once and bound
// twice, to the vertical bar (type 2) and to the horizontal one (type 3). Each
// makes the part a scroll bar of its direction first, so a bar of the other
// direction starts again with a new model.
#include <string>
#include <type_traits>

#include "parts/controls/gui_control_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine::library {

namespace {

// Left undefined on purpose: naming Type for anything the specialisation below doesn't match is a
// compile error, so a setter of an unexpected shape can't be bound by accident.
template <typename>
struct SetterArgument;
// Matches a pointer to a non-const member function that returns void and takes exactly one
// parameter, and yields that parameter's type as written, reference and const included. Set strips
// those before it reads the argument. A setter that returns a value, is marked const or noexcept,
// or takes two parameters finds no match here and needs its own specialisation or handler.
template <typename Class, typename Argument>
struct SetterArgument<void (Class::*)(Argument)> {
    using Type = Argument;
};

// Type is one of the control constants, not a C++ type, and is fixed at compile time for each
// bound function. Getters come through here as well as setters, so whatever the view getter does
// to the part also happens on a mere read. The result is null when the call names no part; callers
// use the pointer within the same call and don't keep it.
template <int32_t Type>
CGUIScrollbarView* ScrollbarOf(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return nullptr;
    }
    // Only kControlHScrollbar is tested, so any other value of Type selects the vertical view. A
    // third direction would need its own branch here as well as a new binding at the end of the
    // file.
    return Type == kControlHScrollbar ? part->GetHorizontalScrollbarView() : part->GetVerticalScrollbarView();
}

// Passes the null of ScrollbarOf on instead of dereferencing it, so callers test this one pointer
// and need no check of the part or the view. The address points into the view itself: writes
// through it change the live bar, not a copy.
template <int32_t Type>
CGUIScrollbarModel* ScrollbarModelOf(const ryn3vm::CCallFrame& call)
{
    auto* view = ScrollbarOf<Type>(call);
    return view != nullptr ? &view->Model() : nullptr;
}

// The width runs across a vertical bar and along a horizontal one.
template <int32_t Type>
ScriptValue SetSize(const ryn3vm::CCallFrame& call)
{
    if (auto* m = ScrollbarModelOf<Type>(call)) {
        const bool vertical = Type == kControlVScrollbar;
        // The script always passes width in slot 1 and height in slot 2, while the model thinks in
        // thickness and length, so the slots swap for a horizontal bar. With arguments 16 and 200,
        // a vertical bar gets SetWidth(16) and SetLength(200); a horizontal one gets SetWidth(200)
        // and SetLength(16).
        m->SetWidth(vertical ? call.Int(1) : call.Int(2));
        m->SetLength(vertical ? call.Int(2) : call.Int(1));
    }
    return Void();
}

// A setter of the model taking the argument in slot 1.
template <int32_t Type, auto Setter>
ScriptValue Set(const ryn3vm::CCallFrame& call)
{
    // The setter is a template argument, so the type to read from slot 1 follows from its
    // signature and can't drift from it. For a setter taking const std::string&, Argument becomes
    // std::string; without remove_cvref_t, ArgumentAs would be asked for a reference type. A
    // temporary it returns lives until the setter has finished, so a reference parameter is valid
    // for the whole call. An overloaded setter can't be passed, as the auto parameter couldn't
    // tell which one is meant.
    if (auto* m = ScrollbarModelOf<Type>(call)) {
        using Argument = std::remove_cvref_t<typename SetterArgument<decltype(Setter)>::Type>;
        (m->*Setter)(ArgumentAs<Argument>(call, 1));
    }
    return Void();
}

// Field is a pointer to a data member, so one template serves fields of different types and reads
// them straight from the model, with no getter in between. What comes back is the stored value;
// for an amount that can follow a link, GetLinkedAmount is used instead.
template <int32_t Type, auto Field>
ScriptValue GetField(const ryn3vm::CCallFrame& call)
{
    auto* m = ScrollbarModelOf<Type>(call);
    // The call goes along with the value and also with the default, so both results are formed for
    // the function that was called. A missing part therefore still yields a result here, unlike
    // the setters, which return Void in either case.
    return m != nullptr ? DeclaredResult(call, m->*Field) : Default(call);
}

// A link names the part whose size is the amount; the model has no setter of
// its own for it, as only scripts and saved data change it.
template <int32_t Type, int32_t CGUIScrollbarModel::*Link>
ScriptValue SetLink(const ryn3vm::CCallFrame& call)
{
    if (auto* m = ScrollbarModelOf<Type>(call)) {
        const int32_t number = call.Int(1);
        // Since the field is written directly, the changed flag has to be raised by hand, and only
        // for a real change. With a link of 0, a call with 5 stores 5 and raises the flag; a
        // second call with 5 leaves both as they are. The number is stored without looking the
        // part up, so a link may be set before its part exists.
        if (m->*Link != number) {
            m->*Link = number;
            m->changed = true;
        }
    }
    return Void();
}

// The amount in use: the linked part's length when it exists (not made here),
// else the stored amount, which the view overwrites on its own next update.
template <int32_t Type, int32_t CGUIScrollbarModel::*Link, int32_t CGUIScrollbarModel::*Amount>
ScriptValue GetLinkedAmount(const ryn3vm::CCallFrame& call)
{
    // The view is fetched rather than the model because GetPartsLength belongs to the view. The
    // model is then reached through it, which keeps both from the same lookup.
    auto* view = ScrollbarOf<Type>(call);
    if (view == nullptr) {
        return Default(call);
    }
    const CGUIScrollbarModel& m = view->Model();
    // Link and Amount must be the pair that belongs together, such as totalLink with total; both
    // are plain int32_t members, so the compiler accepts a mixed pair. With a link of 7 and a
    // stored total of 100, the call is GetPartsLength(7, 100), where 100 is the fallback. The
    // result isn't written back here, so a script may read a total other than the one it set.
    return ScriptValue::MakeInt(view->GetPartsLength(m.*Link, m.*Amount));
}

}  // namespace

namespace fn {

// Prefix is pasted onto each function name and Type is handed to the templates above. GetTotal and
// GetVisible go through GetLinkedAmount, while the other getters read their field as stored. The
// bodies sit in fn and find Set, GetField, SetSize and SetLink in the enclosing namespace, so a
// function of one of those names added to fn would hide the template. Don't put a line comment
// inside the macro: the continued lines are joined first, and it would swallow the rest.
#define VEYRA_SCROLLBAR(Prefix, Type)                                                                       \
    ScriptValue Prefix##SetSize(const ryn3vm::CCallFrame& call)                                             \
    {                                                                                                       \
        return SetSize<Type>(call);                                                                         \
    }                                                                                                       \
    ScriptValue Prefix##SetPrevSize(const ryn3vm::CCallFrame& call)                                         \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetPrevSize>(call);                                           \
    }                                                                                                       \
    ScriptValue Prefix##SetNextSize(const ryn3vm::CCallFrame& call)                                         \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetNextSize>(call);                                           \
    }                                                                                                       \
    ScriptValue Prefix##GetPrevSize(const ryn3vm::CCallFrame& call)                                         \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::prevSize>(call);                                         \
    }                                                                                                       \
    ScriptValue Prefix##GetNextSize(const ryn3vm::CCallFrame& call)                                         \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::nextSize>(call);                                         \
    }                                                                                                       \
    ScriptValue Prefix##SetTotal(const ryn3vm::CCallFrame& call)                                            \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetTotal>(call);                                              \
    }                                                                                                       \
    ScriptValue Prefix##SetVisible(const ryn3vm::CCallFrame& call)                                          \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetVisible>(call);                                            \
    }                                                                                                       \
    ScriptValue Prefix##SetScrollPos(const ryn3vm::CCallFrame& call)                                        \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetScrollPos>(call);                                          \
    }                                                                                                       \
    ScriptValue Prefix##SetScrollRate(const ryn3vm::CCallFrame& call)                                       \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetScrollRate>(call);                                         \
    }                                                                                                       \
    ScriptValue Prefix##SetClickStep(const ryn3vm::CCallFrame& call)                                        \
    {                                                                                                       \
        return Set<Type, &CGUIScrollbarModel::SetClickStep>(call);                                          \
    }                                                                                                       \
    ScriptValue Prefix##GetTotal(const ryn3vm::CCallFrame& call)                                            \
    {                                                                                                       \
        return GetLinkedAmount<Type, &CGUIScrollbarModel::totalLink, &CGUIScrollbarModel::total>(call);     \
    }                                                                                                       \
    ScriptValue Prefix##GetVisible(const ryn3vm::CCallFrame& call)                                          \
    {                                                                                                       \
        return GetLinkedAmount<Type, &CGUIScrollbarModel::visibleLink, &CGUIScrollbarModel::visible>(call); \
    }                                                                                                       \
    ScriptValue Prefix##GetScrollPos(const ryn3vm::CCallFrame& call)                                        \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::position>(call);                                         \
    }                                                                                                       \
    ScriptValue Prefix##GetScrollRate(const ryn3vm::CCallFrame& call)                                       \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::rate>(call);                                             \
    }                                                                                                       \
    ScriptValue Prefix##GetClickStep(const ryn3vm::CCallFrame& call)                                        \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::clickStep>(call);                                        \
    }                                                                                                       \
    ScriptValue Prefix##SetTotalLink(const ryn3vm::CCallFrame& call)                                        \
    {                                                                                                       \
        return SetLink<Type, &CGUIScrollbarModel::totalLink>(call);                                         \
    }                                                                                                       \
    ScriptValue Prefix##SetVisibleLink(const ryn3vm::CCallFrame& call)                                      \
    {                                                                                                       \
        return SetLink<Type, &CGUIScrollbarModel::visibleLink>(call);                                       \
    }                                                                                                       \
    ScriptValue Prefix##GetTotalLink(const ryn3vm::CCallFrame& call)                                        \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::totalLink>(call);                                        \
    }                                                                                                       \
    ScriptValue Prefix##GetVisibleLink(const ryn3vm::CCallFrame& call)                                      \
    {                                                                                                       \
        return GetField<Type, &CGUIScrollbarModel::visibleLink>(call);                                      \
    }

// The name is needed in two spellings because the preprocessor can't change the case of a letter.
// VScrollbar with CGName and cgName gives VScrollbarSetCGName, which calls SetCGName, and
// VScrollbarGetCGName, which reads cgName. Nothing ties the two together: a wrong field of the
// model still compiles, and the getter then reports a different property from the one set.
#define VEYRA_SCROLLBAR_NAME(Prefix, Type, Name, field)           \
    ScriptValue Prefix##Set##Name(const ryn3vm::CCallFrame& call) \
    {                                                             \
        return Set<Type, &CGUIScrollbarModel::Set##Name>(call);   \
    }                                                             \
    ScriptValue Prefix##Get##Name(const ryn3vm::CCallFrame& call) \
    {                                                             \
        return GetField<Type, &CGUIScrollbarModel::field>(call);  \
    }

// One line here binds a name for both directions, since the list is expanded once per bar. A new
// entry needs a setter in the model that follows the Set##Name pattern and a field to read back.
#define VEYRA_SCROLLBAR_NAMES(Prefix, Type)                                                  \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, CGName, cgName)                                       \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwritePrevCGName, overwritePrevCGName)             \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwriteNextCGName, overwriteNextCGName)             \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwriteBarCGName, overwriteBarCGName)               \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwriteBackgroundCGName, overwriteBackgroundCGName) \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, FlatName, flatName)                                   \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwritePrevFlatName, overwritePrevFlatName)         \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwriteNextFlatName, overwriteNextFlatName)         \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwriteBarFlatName, overwriteBarFlatName)           \
    VEYRA_SCROLLBAR_NAME(Prefix, Type, OverwriteBackgroundFlatName, overwriteBackgroundFlatName)

// Each line expands to complete function definitions, so no semicolon follows. Prefix and constant
// must agree: HScrollbar paired with the vertical constant would compile and make the horizontal
// functions work on the vertical view.
VEYRA_SCROLLBAR(VScrollbar, kControlVScrollbar)
VEYRA_SCROLLBAR(HScrollbar, kControlHScrollbar)
VEYRA_SCROLLBAR_NAMES(VScrollbar, kControlVScrollbar)
VEYRA_SCROLLBAR_NAMES(HScrollbar, kControlHScrollbar)

#undef VEYRA_SCROLLBAR_NAMES
#undef VEYRA_SCROLLBAR_NAME
#undef VEYRA_SCROLLBAR

}  // namespace fn

}  // namespace partsengine::library
