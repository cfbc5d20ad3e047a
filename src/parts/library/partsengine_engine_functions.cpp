// The engine, its layers, the per-frame update, the scene-wide services, the
// message queue and the tag values.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/file.h"
#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "graphics/sprite_engine.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/save_surface_qnt.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_view.h"
#include "parts/library/partsengine_handlers.h"
#include "vm/page_interfaces.h"

namespace partsengine::library::fn {

namespace {

// Handlers fetch the main scene's layer stack or message list anew on each call and answer a
// missing engine with Void, the declared default or a fixed value such as 0, -1 or false. The
// program knows a layer by the number of its root part, so the layer functions translate between
// root numbers, positions and layers. Message getters read the front message without removing it,
// and PopMessage takes it off, so a program reads all it needs before it pops. The frame functions
// pass their arguments straight to the engine.
CGUIControllerStack* Stack()
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr ? &engine->MainScene().Stack() : nullptr;
}

// Covers the main scene alone; among these functions only ClearMessages also reaches the second
// scene's list.
CGUIMessageList* Messages()
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr ? &engine->MainScene().Messages() : nullptr;
}

// Every layer of the list, then the base layer.
template <typename F>
void ForEachLayer(CGUIControllerStack& stack, F&& f)
{
    for (int32_t i = 0; i < stack.GetLayerCount(); ++i) {
        f(*stack.GetLayer(i));
    }
    // The base layer is held apart from the counted ones, so the loop alone would miss it. It may
    // be absent, hence the test.
    if (CGUIController* base = stack.GetBaseLayer()) {
        f(*base);
    }
}

}  // namespace

ScriptValue Release(const ryn3vm::CCallFrame& call)
{
    const int32_t number = call.Int(0);
    CGUIControllerStack* stack = Stack();
    // Numbers below 1 and numbers locked by the system are refused without a word: the Void result
    // does not tell whether a part went.
    if (stack == nullptr || number < 1 || stack->IsSystemLocked(number)) {
        return Void();
    }
    // Removing the part gives a number from the registry's range back there.
    stack->Registry().Remove(number);
    return Void();
}

// From the registry's own range, above every number a program picks for itself;
// the engine ids of functions 799 and 800 are another pool.
ScriptValue GetFreeNumber(const ryn3vm::CCallFrame&)
{
    CGUIControllerStack* stack = Stack();
    // The -1 of a missing engine is no usable number; Release, for one, refuses it as below 1.
    return ScriptValue::MakeInt(stack != nullptr ? stack->Registry().LayerNumbers().Allocate() : -1);
}

ScriptValue IsExist(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    // A missing engine counts as no part, so the answer is false and not the declared default.
    return ScriptValue::MakeBool(engine != nullptr && engine->MainScene().HasComponent(call.Int(0)));
}

ScriptValue PushController(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    if (stack == nullptr) {
        return Default(call);
    }
    // A full list or no two free numbers: the numbers go back and no root is
    // reported for a layer that was never made.
    const int32_t root = stack->PushNewLayerAfter(call.Int(0));
    // Every negative answer is turned into 0, so the program has one value to test for and does
    // not see the stack's own failure codes.
    if (root < 0) {
        return ScriptValue::MakeInt(0);
    }
    return ScriptValue::MakeInt(root);
}

ScriptValue PopController(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    IVMArray* array = call.Array(0);
    // With fewer than two layers nothing is popped and the array is not touched, so the list is
    // not emptied this way.
    if (stack == nullptr || stack->GetLayerCount() < 2) {
        return Void();
    }
    const int32_t root = call.Int(1);
    CGUIController* layer = stack->FindLayerByRoot(root);
    // An unknown root, or that of the base layer, does not fail the call: the active or top layer
    // is taken in its place.
    if (layer == nullptr || layer == stack->GetBaseLayer()) {
        layer = &stack->GetActiveOrTop();
    }
    std::vector<int32_t> numbers;
    // The numbers are gathered before the pop, because the layer and its parts must not be used
    // after it.
    if (layer->GetRoot()) {
        layer->GetRoot()->CollectNumbers(numbers);
    }
    std::vector<int32_t> values;
    // The root number is asked of the layer and not taken from the argument, since the fallback
    // above may have chosen another layer.
    stack->PopLayerByRoot(values, layer->GetRootNumber());
    // Without numbers, or without an array that can be resized, the layer is popped all the same
    // and the array is not filled.
    if (!numbers.empty() && array != nullptr && array->Realloc(static_cast<int>(numbers.size()))) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            array->SetInt(static_cast<int>(i), numbers[i]);
        }
    }
    return Void();
}

ScriptValue SetActiveController(const ryn3vm::CCallFrame& call)
{
    if (CGUIControllerStack* stack = Stack()) {
        // An unknown root gives null, which is passed on as it is; there is no fallback to another
        // layer here as in PopController.
        stack->SetActiveLayer(stack->FindLayerByRoot(call.Int(0)));
    }
    return Void();
}

ScriptValue GetActiveController(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    // GetActiveOrTop gives a reference, so once the stack exists there is a layer to ask, and the
    // default stands only for a missing engine.
    return stack != nullptr ? ScriptValue::MakeInt(stack->GetActiveOrTop().GetRootNumber()) : Default(call);
}

ScriptValue MoveController(const ryn3vm::CCallFrame& call)
{
    if (CGUIControllerStack* stack = Stack()) {
        stack->MoveLayer(call.Int(0), call.Int(1));
    }
    return Void();
}

ScriptValue GetControllerIndex(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    // The opposite of GetControllerRoot below: from a root number to a position. Here a missing
    // engine gives -1, since 0 would be a valid position.
    return ScriptValue::MakeInt(engine != nullptr ? engine->FindLayerIndex(call.Int(0)) : -1);
}

ScriptValue GetControllerRoot(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    return stack != nullptr ? ScriptValue::MakeInt(stack->GetRootNumberAt(call.Int(0))) : Default(call);
}

ScriptValue GetControllerCount(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    // Counts the listed layers. The base layer is asked for separately, through
    // GetBaseControllerRoot.
    return stack != nullptr ? ScriptValue::MakeInt(stack->GetLayerCount()) : Default(call);
}

ScriptValue GetBaseControllerRoot(const ryn3vm::CCallFrame&)
{
    CGUIControllerStack* stack = Stack();
    CGUIController* base = stack != nullptr ? stack->GetBaseLayer() : nullptr;
    // 0 covers both a missing engine and a stack without a base layer.
    return ScriptValue::MakeInt(base != nullptr ? base->GetRootNumber() : 0);
}

ScriptValue Update(const ryn3vm::CCallFrame& call)
{
    if (CGUIEngine* engine = GetGUIEngine()) {
        // The arguments are read by position and type, two ints, a bool and two floats, and that
        // order must stay in step with the program's declaration.
        engine->Update(call.Int(0), call.Int(1), call.Bool(2), call.Float(3), call.Float(4));
    }
    return Void();
}

ScriptValue UpdateWithoutInput(const ryn3vm::CCallFrame& call)
{
    if (CGUIEngine* engine = GetGUIEngine()) {
        // Takes no leading ints, so the bool and the two floats stand at 0 to 2 instead of 2 to 4
        // as in Update.
        engine->UpdateDrawStates(call.Bool(0), call.Float(1), call.Float(2));
    }
    return Void();
}

ScriptValue BeginInput(const ryn3vm::CCallFrame&)
{
    if (CGUIControllerStack* stack = Stack()) {
        stack->BeginInput();
    }
    return Void();
}

ScriptValue EndInput(const ryn3vm::CCallFrame&)
{
    if (CGUIControllerStack* stack = Stack()) {
        stack->EndInput();
    }
    return Void();
}

ScriptValue SetInputEnabled(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    const bool enabled = call.Bool(0);
    // Setting the state that is already in force does nothing, so a program may disable input in
    // every frame without resetting the controllers each time.
    if (stack == nullptr || stack->IsInputEnabled() == enabled) {
        return Void();
    }
    stack->SetInputEnabled(enabled);
    // Only disabling resets the layers; enabling just switches the flag. The flag is changed
    // first, so the resets run with input already off.
    if (!enabled) {
        ForEachLayer(*stack, [](CGUIController& layer) {
            if (CGUIInputController* input = layer.GetInput()) {
                // Read before Reset, which may clear it. A controller that was started is started
                // again, so a layer between its begin and end of input stays in that state, while
                // one that was not started stays stopped.
                const bool started = input->IsStarted();
                input->Reset();
                if (started) {
                    input->Start();
                }
            }
        });
    }
    return Void();
}

ScriptValue IsInputEnabled(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    return stack != nullptr ? ScriptValue::MakeBool(stack->IsInputEnabled()) : Default(call);
}

ScriptValue GetFocusedNumber(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    if (stack == nullptr) {
        return Default(call);
    }
    const auto focused = stack->GetActiveOrTop().GetFocused();
    // 0 means that nothing has the focus in this layer; the focus of other layers is not looked
    // at.
    return ScriptValue::MakeInt(focused ? focused->GetNumber() : 0);
}

// Captures the screen at full size, shrinks the picture to the wanted width and saves it as a QNT
// file under the game's path. Each failure gives false, but only a missing surface factory also
// shows the user a message.
ScriptValue SaveThumbnail(const ryn3vm::CCallFrame& call)
{
    const std::string fileName = call.String(0);
    auto factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        usernotice::Error("グラフィックライブラリの初期化に失敗しました"_sj);
        return ScriptValue::MakeBool(false);
    }
    const int32_t screenWidth = GetPartsScreenWidth();
    const int32_t screenHeight = GetPartsScreenHeight();
    // Never wider than the screen, so a large width makes no oversized surface.
    const int32_t width = std::clamp(call.Int(1), 1, std::max(screenWidth, 1));
    int32_t height = 0;
    vosket::CSpriteEngine* sprites = vosket::GetSpriteEngine();
    auto graph = graph::GetGraph();
    // CaptureHeight fills height, which the surfaces below need. The file name is tested here as
    // well, before any surface is made and before MakeGamePath uses it.
    if (!CaptureHeight(screenWidth, screenHeight, width, height) || sprites == nullptr || !graph ||
        !IsGameRelativeName(fileName)) {
        return ScriptValue::MakeBool(false);
    }
    common::CInterfacePtr<ISurface> screen(factory->CreatePixelSurface(screenWidth, screenHeight, 32));
    common::CInterfacePtr<ISurface> reduced(factory->CreatePixelSurface(width, height, 32));
    // The order of the tests matters: the capture runs only when both surfaces exist.
    if (!screen || !reduced || !sprites->CaptureScreen(screen.Get())) {
        return ScriptValue::MakeBool(false);
    }
    // The source is the whole screen and the target the whole reduced surface, so nothing is
    // cropped.
    graph->StretchColour(reduced.Get(), 0, 0, width, height, screen.Get(), 0, 0,
                         static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    return ScriptValue::MakeBool(vosket::SaveSurfaceAsQNT(filesystem::MakeGamePath(fileName), reduced.Get()));
}

ScriptValue SetClickSound(const ryn3vm::CCallFrame& call)
{
    if (CGUIControllerStack* stack = Stack()) {
        stack->SetClickSound(call.String(0));
    }
    return Void();
}

ScriptValue GetClickSound(const ryn3vm::CCallFrame& call)
{
    CGUIControllerStack* stack = Stack();
    return stack != nullptr ? ScriptValue::MakeString(stack->GetClickSound()) : Default(call);
}

ScriptValue ClearMessages(const ryn3vm::CCallFrame&)
{
    if (CGUIEngine* engine = GetGUIEngine()) {
        // The getters see only the main scene's list, so the second scene's messages have to be
        // cleared here as well.
        engine->SecondScene().Messages().Clear();
        engine->MainScene().Messages().Clear();
    }
    return Void();
}

ScriptValue PopMessage(const ryn3vm::CCallFrame&)
{
    if (CGUIMessageList* messages = Messages()) {
        messages->PopFront();
    }
    return Void();
}

ScriptValue BringMessagesToFront(const ryn3vm::CCallFrame& call)
{
    if (CGUIMessageList* messages = Messages()) {
        // The getters look at the front alone, so this call decides which messages they see next.
        messages->BringToFront(call.Int(0));
    }
    return Void();
}

ScriptValue GetMessageNumber(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    // Reading leaves the message in place: a second call gives the same answer until the list is
    // changed.
    return messages != nullptr ? ScriptValue::MakeInt(messages->GetFrontNumber()) : Default(call);
}

ScriptValue GetMessageTagA(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    return messages != nullptr ? ScriptValue::MakeInt(messages->GetFrontValueA()) : Default(call);
}

ScriptValue GetMessageTagB(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    return messages != nullptr ? ScriptValue::MakeInt(messages->GetFrontValueB()) : Default(call);
}

ScriptValue GetMessageCode(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    return messages != nullptr ? ScriptValue::MakeInt(messages->GetFrontCode()) : Default(call);
}

ScriptValue GetMessageInt(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    // The index goes to the list unchecked by this handler, so the answer to an index the message
    // lacks comes from the list; the default covers only a missing engine. The other typed getters
    // below work alike.
    return messages != nullptr ? ScriptValue::MakeInt(messages->GetFrontInt(call.Int(0))) : Default(call);
}

ScriptValue GetMessageFloat(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    return messages != nullptr ? ScriptValue::MakeFloat(messages->GetFrontFloat(call.Int(0))) : Default(call);
}

ScriptValue GetMessageBool(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    return messages != nullptr ? ScriptValue::MakeBool(messages->GetFrontBool(call.Int(0))) : Default(call);
}

ScriptValue GetMessageString(const ryn3vm::CCallFrame& call)
{
    CGUIMessageList* messages = Messages();
    return messages != nullptr ? ScriptValue::MakeString(messages->GetFrontString(call.Int(0)))
                               : Default(call);
}

ScriptValue SetTags(const ryn3vm::CCallFrame& call)
{
    // Without a part both values are dropped, and the program is not told.
    if (const auto part = PartOf(call)) {
        part->Model().valueA = call.Int(1);
        part->Model().valueB = call.Int(2);
    }
    return Void();
}

ScriptValue GetTagA(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    // Goes by number through the scene and not through PartOf, so for a number without a part the
    // answer is that of GetModelValueA.
    return engine != nullptr ? ScriptValue::MakeInt(engine->MainScene().GetModelValueA(call.Int(0)))
                             : Default(call);
}

}  // namespace partsengine::library::fn
