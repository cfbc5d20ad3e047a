// Functions on a part of any type: input and focus, type, position on screen,
// view state and size, the tree of parts, links, labels and sounds.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "parts/core/draw_transform.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_view.h"
#include "parts/core/parts_registry.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine::library::fn {

namespace {

// A point given relative to the part's origin, on the screen of the last frame.
void ToScreen(const CGUIComponent& part, float& x, float& y)
{
    // Works in place: x and y come in as an offset from the part's origin and leave as screen
    // coordinates. The transform is the one kept in the part's draw state, so a position set since
    // that state was filled doesn't show here yet.
    const SPartsDrawState& state = part.GetDrawState();
    ProjectToScreen(x, y, state.transform.centreX, state.transform.centreY, state.transform.matrix,
                    state.GetProjection());
    // Projected coordinates are divided by the display scale, so with a scale of 2 a projected x
    // of 200 is answered as 100. A scale of 1 needs no work, and 0 is left out because the
    // division would give infinity or NaN.
    const float scale = GetPartsDisplayScale();
    if (scale != 1.0f && scale != 0.0f) {
        x /= scale;
        y /= scale;
    }
}

// The corners top-left, top-right, bottom-left, bottom-right as x, y pairs.
void ScreenCorners(CGUIComponent& part, int32_t state, float out[8])
{
    // The size stays 0 by 0 when the part has no view, so all four corners then fall on the one
    // point that the origin mode leaves at 0, 0.
    int32_t width = 0;
    int32_t height = 0;
    if (CGUIView* view = part.GetView()) {
        view->GetSize(width, height, state);
    }
    // The origin modes 1 to 9 form a 3 by 3 grid: the column (left, centre, right) picks the x
    // shift and the row (top, middle, bottom) the y shift. A number outside the grid acts like
    // mode 1. For mode 5 and a size of 101 by 51, the integer halves give left -50 and top -25, so
    // the right edge is 51 and the bottom edge 26.
    const int32_t mode = part.Model().originMode;
    const float left = static_cast<float>(mode == 2 || mode == 5 || mode == 8   ? -(width / 2)
                                          : mode == 3 || mode == 6 || mode == 9 ? -width
                                                                                : 0);
    const float top = static_cast<float>(mode >= 4 && mode <= 6   ? -(height / 2)
                                         : mode >= 7 && mode <= 9 ? -height
                                                                  : 0);
    const float corners[8] = {left, top, left + width, top, left, top + height, left + width, top + height};
    // Each corner is projected by itself, because after rotation or perspective the four points
    // need not form an upright rectangle and can't be derived from two of them.
    for (int i = 0; i < 8; i += 2) {
        out[i] = corners[i];
        out[i + 1] = corners[i + 1];
        ToScreen(part, out[i], out[i + 1]);
    }
}

// Walks the subtree and returns the highest global Z in it, the part's own included. Each child's
// value is its parent's plus its own z: from 10, a child with z 5 stands at 15 and its child with
// z -3 at 12, so the answer is 15.
int32_t MaxGlobalZ(CGUIComponent& part, int32_t globalZ, int depth)
{
    int32_t highest = globalZ;
    // The depth limit ends the recursion even if the tree were to loop back on itself. A part at
    // the limit still counts with its own value, but its children are not visited.
    if (depth < kMaxPartsDepth) {
        part.ForEachChild([&](CGUIComponent& child) {
            // The sum is made in unsigned arithmetic because z values come from scripts and signed
            // overflow would be undefined behaviour; an extreme sum wraps instead.
            highest =
                std::max(highest, MaxGlobalZ(child,
                                             static_cast<int32_t>(static_cast<uint32_t>(globalZ) +
                                                                  static_cast<uint32_t>(child.Model().z)),
                                             depth + 1));
        });
    }
    return highest;
}

// Joins the two null cases, no part and a part without a view, so that callers need a single test.
CGUIView* ViewOf(const std::shared_ptr<CGUIComponent>& part)
{
    return part ? part->GetView() : nullptr;
}

}  // namespace

ScriptValue SetInput(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        // The flag is stored first and then read back: a part that has just been disabled must not
        // keep the focus. Enabling a part never gives it the focus.
        part->Model().enabled = call.Bool(1);
        CGUIView* view = part->GetView();
        if (!part->Model().enabled && view != nullptr && view->IsFocused()) {
            view->SetFocus(false);
        }
    }
    return Void();
}

ScriptValue SetFocus(const ryn3vm::CCallFrame& call)
{
    // The null tests are chained: without a part there is no root, and without a root no layer.
    // The test below looks at layer first, so part is never dereferenced when it is null.
    const auto part = PartOf(call);
    CGUIComponent* root = part ? part->GetLayerRoot() : nullptr;
    CGUIController* layer = root != nullptr ? root->GetOwningController() : nullptr;
    if (layer == nullptr || part->GetView() == nullptr) {
        return Void();
    }
    // The views change silently; the layer's next update sends the events.
    layer->ClearFocusFlags();
    // This has to follow ClearFocusFlags, which would otherwise wipe the flag just set. Clearing
    // first also keeps the previous holder from staying focused beside this part.
    part->GetView()->SetFocus(true);
    return Void();
}

ScriptValue HasFocus(const ryn3vm::CCallFrame& call)
{
    CGUIView* view = ViewOf(PartOf(call));
    return ScriptValue::MakeBool(view != nullptr && view->IsFocused());
}

ScriptValue SetType(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        const int32_t type = call.Int(1);
        // Only the parts types exist; another number would leave the part without a view.
        if (type >= 0 && type < kPartsTypeCount) {
            part->SetType(type, call.Int(2));
        }
    }
    return Void();
}

ScriptValue GetType(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    // A view implies a part, so part can be dereferenced once ViewOf has answered non-null.
    return ViewOf(part) != nullptr ? ScriptValue::MakeInt(part->GetPartsType(call.Int(1))) : Default(call);
}

ScriptValue IsControlType(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (ViewOf(part) == nullptr) {
        return Default(call);
    }
    return ScriptValue::MakeBool(part->IsBoxLikeType());
}

ScriptValue SetOffset(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->SetProgramOffset(call.Float(1), call.Float(2));
    }
    return Void();
}

ScriptValue SetPos(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        // Only the model changes here. The screen position functions read the draw state, so they
        // can go on answering the old place after this call.
        part->Model().posX = call.Float(1);
        part->Model().posY = call.Float(2);
    }
    return Void();
}

ScriptValue GetPosX(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? ScriptValue::MakeFloat(part->Model().posX) : Default(call);
}

ScriptValue GetPosY(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? ScriptValue::MakeFloat(part->Model().posY) : Default(call);
}

ScriptValue GetScreenPos(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        // The point 0, 0 is the part's origin, so projecting it gives the part's own position.
        // Arguments 1 and 2 are references and keep their values when there is no part.
        float x = 0;
        float y = 0;
        ToScreen(*part, x, y);
        call.SetFloat(1, x);
        call.SetFloat(2, y);
    }
    return Void();
}

ScriptValue GetScreenPosX(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return Default(call);
    }
    float x = 0;
    float y = 0;
    ToScreen(*part, x, y);
    return ScriptValue::MakeFloat(x);
}

ScriptValue GetScreenPosY(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return Default(call);
    }
    float x = 0;
    float y = 0;
    ToScreen(*part, x, y);
    return ScriptValue::MakeFloat(y);
}

ScriptValue GetGlobalZ(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? ScriptValue::MakeInt(part->GetGlobalZ()) : Default(call);
}

ScriptValue GetMaxGlobalZ(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    // The walk starts from the part's real global Z at depth 0, so the result already includes
    // what its ancestors contribute.
    return part ? ScriptValue::MakeInt(MaxGlobalZ(*part, part->GetGlobalZ(), 0)) : Default(call);
}

ScriptValue GetScreenCorners(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        float corners[8];
        // Arguments 1 to 8 receive the corners in the order ScreenCorners writes them, x before y,
        // and argument 9 says for which state the size is taken. The bottom-right corner therefore
        // lands in arguments 7 and 8.
        ScreenCorners(*part, call.Int(9), corners);
        for (std::size_t i = 0; i < 8; ++i) {
            call.SetFloat(1 + i, corners[i]);
        }
    }
    return Void();
}

ScriptValue GetScreenTopLeft(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        float corners[8];
        ScreenCorners(*part, call.Int(3), corners);
        call.SetFloat(1, corners[0]);
        call.SetFloat(2, corners[1]);
    }
    return Void();
}

ScriptValue GetScreenLeft(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return Default(call);
    }
    float corners[8];
    ScreenCorners(*part, call.Int(1), corners);
    // This is the x of the projected top-left corner, not the smallest x of the four; on a rotated
    // part another corner can lie further left.
    return ScriptValue::MakeFloat(corners[0]);
}

ScriptValue GetScreenTop(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return Default(call);
    }
    float corners[8];
    ScreenCorners(*part, call.Int(1), corners);
    return ScriptValue::MakeFloat(corners[1]);
}

ScriptValue SetState(const ryn3vm::CCallFrame& call)
{
    if (CGUIView* view = ViewOf(PartOf(call))) {
        view->SetState(call.Int(1));
    }
    return Void();
}

ScriptValue GetState(const ryn3vm::CCallFrame& call)
{
    CGUIView* view = ViewOf(PartOf(call));
    return view != nullptr ? ScriptValue::MakeInt(view->GetState()) : Default(call);
}

ScriptValue GetSize(const ryn3vm::CCallFrame& call)
{
    if (CGUIView* view = ViewOf(PartOf(call))) {
        // The two references are written only when there is a view; without one the script's
        // variables keep what they held. The state comes after them, as argument 3.
        int32_t width = 0;
        int32_t height = 0;
        view->GetSize(width, height, call.Int(3));
        call.SetInt(1, width);
        call.SetInt(2, height);
    }
    return Void();
}

ScriptValue GetWidth(const ryn3vm::CCallFrame& call)
{
    CGUIView* view = ViewOf(PartOf(call));
    return view != nullptr ? ScriptValue::MakeInt(view->GetWidth(call.Int(1))) : Default(call);
}

ScriptValue GetHeight(const ryn3vm::CCallFrame& call)
{
    CGUIView* view = ViewOf(PartOf(call));
    return view != nullptr ? ScriptValue::MakeInt(view->GetHeight(call.Int(1))) : Default(call);
}

ScriptValue SetRotateX(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().rotation[0] = call.Float(1);
    }
    return Void();
}

ScriptValue SetRotateY(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().rotation[1] = call.Float(1);
    }
    return Void();
}

ScriptValue SetRotateZ(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().rotation[2] = call.Float(1);
    }
    return Void();
}

ScriptValue SetClip(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        CGUIModel& model = part->Model();
        const int32_t values[4] = {call.Int(1), call.Int(2), call.Int(3), call.Int(4)};
        // Clipping is switched on only by values that differ from the stored ones. Passing the
        // same four numbers again leaves clipOn as it was.
        if (!std::equal(values, values + 4, model.clip)) {
            std::copy(values, values + 4, model.clip);
            model.clipOn = true;
        }
    }
    return Void();
}

ScriptValue SetAlphaClipper(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    const auto part = PartOf(call);
    const int32_t clipper = call.Int(1);
    // Setting the same clipper again must stop here, or the part would be taken off and added
    // again as a user for no change.
    if (!part || part->Model().alphaClipper == clipper) {
        return Void();
    }
    CAlphaClipperManager& clippers = engine->MainScene().Stack().Registry().AlphaClippers();
    const int32_t old = part->Model().alphaClipper;
    // The old clipper gives up this part before the new one takes it, so the part is counted at
    // one clipper at a time. Numbers below 1 and clippers no longer registered have no user to
    // remove.
    if (old >= 1 && clippers.IsRegistered(old)) {
        clippers.RemoveUser(old);
    }
    clippers.AddUser(clipper);
    part->Model().alphaClipper = clipper;
    return Void();
}

ScriptValue SetOnCursorShowLink(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().followsOnCursor = call.Int(1);
        // The rate is put back to 0 on every call, even when the link number is the one already
        // stored.
        part->Model().alphaRate = 0;
    }
    return Void();
}

ScriptValue SetParent(const ryn3vm::CCallFrame& call)
{
    // The raw number is read instead of calling PartOf, because AddChild takes a number and the
    // parent does the linking. Parent 0 stands for no parent and takes the second path, which
    // moves the part to its layer's root.
    const int32_t number = call.Int(0);
    const int32_t parent = call.Int(1);
    if (parent != 0) {
        if (const auto parentPart = GetComponent(parent)) {
            parentPart->AddChild(number);
        }
        return Void();
    }
    CGUIEngine* engine = GetGUIEngine();
    if (engine == nullptr) {
        return Void();
    }
    if (const auto part = engine->MainScene().GetComponentUnlessLocked(number)) {
        part->MoveToLayerRoot();
    }
    return Void();
}

ScriptValue GetParent(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? ScriptValue::MakeInt(part->Model().parentNumber) : Default(call);
}

ScriptValue HasChild(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    // A missing part answers false here instead of the call's default. IndexOfChild gives a
    // negative number for a part that is not a child, so index 0 counts as found.
    return ScriptValue::MakeBool(part && part->IndexOfChild(call.Int(1)) >= 0);
}

ScriptValue ReleaseChildren(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->DetachAllChildren();
    }
    return Void();
}

ScriptValue AddChild(const ryn3vm::CCallFrame& call)
{
    if (const auto parent = PartOf(call)) {
        parent->AddChild(call.Int(1));
    }
    return Void();
}

ScriptValue InsertChild(const ryn3vm::CCallFrame& call)
{
    if (const auto parent = PartOf(call)) {
        // The script passes its two values in the opposite order to the method: argument 2 goes in
        // first and argument 1 second. Keep the swap when touching either side.
        parent->InsertChild(call.Int(2), call.Int(1));
    }
    return Void();
}

ScriptValue ReleaseChild(const ryn3vm::CCallFrame& call)
{
    if (const auto parent = PartOf(call)) {
        parent->DetachChild(call.Int(1));
    }
    return Void();
}

ScriptValue GetChildCount(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? ScriptValue::MakeInt(static_cast<int32_t>(part->Model().children.size())) : Default(call);
}

ScriptValue GetChildIndex(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? ScriptValue::MakeInt(part->IndexOfChild(call.Int(1))) : Default(call);
}

ScriptValue GetChild(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    if (!part) {
        return Default(call);
    }
    const std::vector<int32_t>& children = part->Model().children;
    // A negative index is rejected before the cast, which would turn it into a huge unsigned
    // number. An index outside the list answers 0, the number SetParent takes as no parent.
    const int32_t index = call.Int(1);
    return ScriptValue::MakeInt(index >= 0 && static_cast<std::size_t>(index) < children.size()
                                    ? children[static_cast<std::size_t>(index)]
                                    : 0);
}

ScriptValue SetLabel(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().SetComment(call.String(1));
    }
    return Void();
}

ScriptValue EndSwipe(const ryn3vm::CCallFrame&)
{
    if (CGUIEngine* engine = GetGUIEngine()) {
        // Takes no part: it acts on the input of the layer that is active, or else on top, and
        // does nothing when that layer has no input controller.
        if (CGUIInputController* input = engine->MainScene().Stack().GetActiveOrTop().GetInput()) {
            input->EndSwipe();
        }
    }
    return Void();
}

ScriptValue SetSoundName(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    // The name comes before the index here, while GetSoundName has the index as argument 1. Both
    // accept 0 to 3, the slots of soundNames; the setter ignores other indices and the getter
    // answers an empty string for them.
    const int32_t index = call.Int(2);
    if (part && index >= 0 && index < 4) {
        part->Model().soundNames[index] = call.String(1);
    }
    return Void();
}

ScriptValue GetSoundName(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    const int32_t index = call.Int(1);
    return ScriptValue::MakeString(part && index >= 0 && index < 4 ? part->Model().soundNames[index]
                                                                   : std::string());
}

ScriptValue SuspendTextures(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        // This only raises a flag in the model; ResumeTextures lowers it again. The calls don't
        // nest: one resume undoes any number of suspends.
        part->Model().textureSuspend = true;
    }
    return Void();
}

ScriptValue ResumeTextures(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().textureSuspend = false;
    }
    return Void();
}

}  // namespace partsengine::library::fn

namespace partsengine::library::words {

void SetPos(std::int32_t n, float x, float y)
{
    // The same assignment as the script function SetPos, but with a plain part number and typed
    // values instead of a call frame. The part object is declared in the if statement, so it lives
    // until both coordinates are stored.
    if (const CCalledPart part(n); part) {
        part->Model().posX = x;
        part->Model().posY = y;
    }
}

}  // namespace partsengine::library::words
