// Flat animations, construction steps, 3-D layers and movies in the state
// slots of plain parts, and the loaders' and sound cues' questions.
#include <cstdint>
#include <string>
#include <vector>

#include "base/string_util.h"
#include "images/text_surface_property.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/construction/construction_sprite.h"
#include "parts/core/gui_parts_view.h"
#include "parts/library/partsengine_handlers.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/layer3d_sprite.h"
#include "parts/sprites/movie_sprite.h"
#include "vm/page_interfaces.h"

namespace partsengine::library::fn {

namespace {

// The sprite of the kind in the slot the call's last argument names, the part
// and the kind made on first use. A number below 1 or a state outside the
// four slots finds nothing and makes nothing.
template <typename T>
class CCallSlotSprite {
public:
    // The state is the last argument and the part the first; whatever a handler wants for itself
    // sits between them, read by fixed index from 1. FlatIsAtEnd takes only part and state, so its
    // state is argument 1; FlatSetSurfaceArea takes four numbers as well, so its state is argument
    // 5. A new parameter must therefore go before the state.
    CCallSlotSprite(const ryn3vm::CCallFrame& call, int32_t kind)
    {
        const int32_t state = call.Int(call.Count() - 1);
        // Both tests stand before the lookup, because the lookup is what makes the part and the
        // sprite. Returning here leaves sprite_ null, so the object tests false.
        if (!IsStateSlot(state) || call.Int(0) < 1) {
            return;
        }
        if (CGUIPartsView* view = GetPartsViewOfMainScene(call.Int(0))) {
            // The slot is asked for a given kind, so this is not a neutral look at what it holds.
            // IsPictureLoading uses GetSprite for that reason.
            holder_ = view->GetStateSprite(kind, state);
            // The cast gives null for a sprite of another class, which leaves the object false
            // just as a bad part number does; handlers need only one test for all these cases.
            sprite_ = dynamic_cast<T*>(holder_.Get());
        }
    }

    // Must be tested before -> or * is used, since both hand out sprite_ with no check. Although
    // explicit, it still works in an if and before a ?: operator.
    explicit operator bool() const { return sprite_ != nullptr; }
    T* operator->() const { return sprite_; }
    T& operator*() const { return *sprite_; }

private:
    // Keeps hold of what the slot returned while sprite_ points to it, so a handler names the
    // object as a local and makes its calls within that scope.
    SpritePtr holder_;
    T* sprite_ = nullptr;
};

using CFlat = CCallSlotSprite<CFlatSprite>;
using CConstruction = CCallSlotSprite<CConstructionSprite>;
using CLayer3D = CCallSlotSprite<C3DLayerSprite>;
using CMovie = CCallSlotSprite<CMovieSprite>;

// The kind constant and the sprite class of the return type must belong together, here and in the
// three functions below. With a mismatched pair the cast would fail, and every handler built on it
// would answer as if there were no part.
CFlat FlatOf(const ryn3vm::CCallFrame& call)
{
    return CFlat(call, kSpriteKindFlat);
}

CConstruction ConstructionOf(const ryn3vm::CCallFrame& call)
{
    return CConstruction(call, kSpriteKindConstruction);
}

CLayer3D Layer3DOf(const ryn3vm::CCallFrame& call)
{
    return CLayer3D(call, kSpriteKind3DLayer);
}

CMovie MovieOf(const ryn3vm::CCallFrame& call)
{
    return CMovie(call, kSpriteKindMovie);
}

ScriptValue Bool(bool value)
{
    return ScriptValue::MakeBool(value);
}

ScriptValue Int(int32_t value)
{
    return ScriptValue::MakeInt(value);
}

ScriptValue Text(const std::string& value)
{
    return ScriptValue::MakeString(value);
}

// An index into a list of names; a negative index touches no part at all.
template <typename Names>
ScriptValue NameAt(const ryn3vm::CCallFrame& call, Names names)
{
    // With three names in the list, index 2 gives the third, index 3 gives an empty string, and
    // index -1 gives the call's default result.
    const int32_t index = call.Int(1);
    if (index < 0) {
        return Default(call);
    }
    CFlat flat = FlatOf(call);
    if (!flat) {
        return Default(call);
    }
    // Fetched once into a local, so the size test and the element read below see the same list.
    const std::vector<std::string> list = names(*flat);
    return Text(static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : std::string());
}

}  // namespace

// The pattern for handlers that answer a value: the sprite's own answer is wrapped for the
// program, and Default(call) stands in when there is no sprite. Handlers with nothing to answer
// return Void() either way, so the program cannot tell from them whether a sprite was found.
ScriptValue FlatSetFlatName(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Bool(flat->SetFlatName(call.String(1))) : Default(call);
}

// The hold is set only after the name has been accepted; a refused name answers false and SetHold
// is not called.
ScriptValue FlatSetFlatNameHeld(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    if (!flat) {
        return Default(call);
    }
    if (!flat->SetFlatName(call.String(1))) {
        return Bool(false);
    }
    flat->SetHold(true);
    return Bool(true);
}

// The answer is what SetFlatNameAsync returned for the request. To follow the load, the program
// can call IsPictureLoading with the same part and state, which reads this sprite's IsLoading.
ScriptValue FlatSetFlatNameAsync(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Bool(flat->SetFlatNameAsync(call.String(1))) : Default(call);
}

ScriptValue FlatGetFlatName(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Text(flat->GetFlatName()) : Default(call);
}

// True means only that a flat sprite was there, since SetHold gives nothing back: holding twice
// answers true both times. FlatRelease answers in the same way.
ScriptValue FlatHold(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    if (!flat) {
        return Default(call);
    }
    flat->SetHold(true);
    return Bool(true);
}

ScriptValue FlatRelease(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    if (!flat) {
        return Default(call);
    }
    flat->SetHold(false);
    return Bool(true);
}

ScriptValue FlatIsAtEnd(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Bool(flat->IsAtEnd()) : Default(call);
}

ScriptValue FlatIsHeld(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Bool(flat->IsHeld()) : Default(call);
}

ScriptValue FlatGetCurrentFrame(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetCurrentFrame()) : Default(call);
}

// As with FlatHold, true says that there was a sprite to restart. FlatSeekToEnd and FlatSeekFrame
// pass on the verdict of the seek itself.
ScriptValue FlatRestart(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    if (!flat) {
        return Default(call);
    }
    flat->Restart();
    return Bool(true);
}

ScriptValue FlatSeekToEnd(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Bool(flat->SeekToEnd()) : Default(call);
}

ScriptValue FlatSeekFrame(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    // The player's own seek tells whether a flat is there to seek in.
    return flat ? Bool(flat->Player().SeekFrame(call.Int(1))) : Default(call);
}

ScriptValue FlatGetEndFrame(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetEndFrame()) : Default(call);
}

ScriptValue FlatSetStartSeek(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->SetStartSeek(call.Int(1));
    }
    return Void();
}

ScriptValue FlatGetStartSeek(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetStartSeek()) : Default(call);
}

ScriptValue FlatGetLabelFrame(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetLabelFrame(call.String(1))) : Default(call);
}

ScriptValue FlatSeekLabel(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->SeekLabel(call.String(1));
    }
    return Void();
}

ScriptValue FlatSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->SetSurfaceArea(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    }
    return Void();
}

// The results go back through the call's reference arguments. Without a sprite nothing is written,
// so the program's variables keep what they held.
ScriptValue FlatGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        // Bound by reference; flat stays in scope to the end of the if, so the sprite is still
        // held while the numbers are read.
        const common::CRect& area = flat->GetSurfaceArea();
        SetAreaReferences(call, area);
    }
    return Void();
}

ScriptValue FlatGetTextureCount(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetTextureCount()) : Default(call);
}

// NameAt does the index handling and the lambda only chooses the list; FlatGetSoundName differs in
// nothing but that choice.
ScriptValue FlatGetTextureName(const ryn3vm::CCallFrame& call)
{
    return NameAt(call, [](CFlatSprite& flat) { return flat.GetTextureNames(); });
}

// The first name is the key: looking up a replacement and removing a pair are both done with that
// name alone. The sound name pairs further down take their arguments in the same order.
ScriptValue FlatAddCGNamePair(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->AddCGNamePair(call.String(1), call.String(2));
    }
    return Void();
}

ScriptValue FlatGetCGNamePairReplacement(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Text(flat->GetCGNamePairReplacement(call.String(1))) : Default(call);
}

ScriptValue FlatRemoveCGNamePair(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->RemoveCGNamePair(call.String(1));
    }
    return Void();
}

ScriptValue FlatClearCGNamePairs(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->ClearCGNamePairs();
    }
    return Void();
}

ScriptValue FlatGetSoundCount(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetSoundCount()) : Default(call);
}

ScriptValue FlatGetSoundName(const ryn3vm::CCallFrame& call)
{
    return NameAt(call, [](CFlatSprite& flat) { return flat.GetSoundNames(); });
}

ScriptValue FlatAddSoundNamePair(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->AddSoundNamePair(call.String(1), call.String(2));
    }
    return Void();
}

ScriptValue FlatGetSoundNamePairReplacement(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Text(flat->GetSoundNamePairReplacement(call.String(1))) : Default(call);
}

ScriptValue FlatRemoveSoundNamePair(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->RemoveSoundNamePair(call.String(1));
    }
    return Void();
}

ScriptValue FlatClearSoundNamePairs(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->ClearSoundNamePairs();
    }
    return Void();
}

ScriptValue FlatSetSpeed(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->SetSpeed(call.Float(1));
    }
    return Void();
}

ScriptValue FlatGetSpeed(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? ScriptValue::MakeFloat(flat->GetSpeed()) : Default(call);
}

ScriptValue FlatGetFPS(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetFlatFPS()) : Default(call);
}

ScriptValue FlatSetLayerEnabled(const ryn3vm::CCallFrame& call)
{
    if (CFlat flat = FlatOf(call)) {
        flat->SetLayerFlagByName(call.String(1), call.Bool(2));
    }
    return Void();
}

ScriptValue FlatGetLayerEnabled(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Bool(flat->GetLayerFlagByName(call.String(1))) : Default(call);
}

ScriptValue FlatGetViewWidth(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetViewWidth()) : Default(call);
}

ScriptValue FlatGetViewHeight(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Int(flat->GetViewHeight()) : Default(call);
}

ScriptValue FlatGetInfoText(const ryn3vm::CCallFrame& call)
{
    CFlat flat = FlatOf(call);
    return flat ? Text(flat->GetInfoText()) : Default(call);
}

// Argument 0 is a flat's name here, not a part number, and no state follows: the manager is asked,
// so the question makes no part or sprite. The tests run left to right, so Exists is reached only
// with a manager and a non-empty name; otherwise the answer is false, not Default.
ScriptValue FlatExists(const ryn3vm::CCallFrame& call)
{
    CFlatManager* manager = GetFlatSpriteManager();
    const std::string name = call.String(0);
    return Bool(manager != nullptr && !name.empty() && manager->Exists(name));
}

namespace {

// One construction step travels as 40 ints, 2 floats, 2 strings and the point
// list. The program may hand shorter arrays: what they lack reads as 0, 0.0
// and the empty string.
constexpr int kStepValueCount = 40;
// StepTo sizes the arrays by these counts while StepFrom reads by literal index, so a new field
// means changing the count and both functions together.
constexpr int kStepFloatCount = 2;
constexpr int kStepTextCount = 2;

// Wraps four arrays that stand side by side in the call, starting at argument first.
// ConstructionAddStep starts at 1 and uses arguments 1 to 4; ConstructionGetStep has the step
// number in 1 and uses 2 to 5. The same class serves for reading a step and for writing one back.
class CStepArrays {
public:
    CStepArrays(const ryn3vm::CCallFrame& call, std::size_t first)
        : values(call.Array(first)),
          floats(call.Array(first + 1)),
          texts(call.Array(first + 2)),
          points(call.Array(first + 3))
    {
    }

    // Has to be true before the readers below or StepTo run, as they go through the pointers
    // unchecked.
    bool Given() const
    {
        return values != nullptr && floats != nullptr && texts != nullptr && points != nullptr;
    }

    // A null element pointer is how a short array shows itself: with 20 values given, entries 20
    // to 39 read as 0.
    int32_t Value(int index) const
    {
        const int32_t* element = values->GetIntPointer(index);
        return element != nullptr ? *element : 0;
    }
    float Float(int index) const
    {
        const float* element = floats->GetFloatPointer(index);
        return element != nullptr ? *element : 0.0f;
    }
    // Either the element or its text can be null, and building a std::string from a null char
    // pointer is undefined, so both are tested.
    std::string Text(int index) const
    {
        IString* element = texts->GetString(index);
        const char* text = element != nullptr ? element->GetText() : nullptr;
        return text != nullptr ? std::string(text) : std::string();
    }

    // Plain pointers: the class releases none of them, and its objects are locals that end with
    // the handler.
    IVMArray* values;
    IVMArray* floats;
    IVMArray* texts;
    IVMArray* points;
};

// Taking the target as a reference to an array of four lets the compiler refuse any other length.
// With first at 12, values 12 to 15 are read.
void ReadFour(const CStepArrays& arrays, int first, int32_t (&out)[4])
{
    for (int i = 0; i < 4; ++i) {
        out[i] = arrays.Value(first + i);
    }
}

// The literal indexes are the format shared with the program and must match the table in StepTo
// entry by entry: 2 to 5 source, 6 to 11 destination, 12 to 19 the two colours, 20 to 29 spacing
// and font, 30 to 39 the rest. A field inserted in one place only would shift everything after it.
CConstructionProcess StepFrom(const CStepArrays& in)
{
    CConstructionProcess step;
    step.command = in.Value(0);
    // Only the low byte is kept: 257 becomes 1 and -1 becomes 255.
    step.interpolation = static_cast<uint8_t>(in.Value(1) & 0xFF);
    ReadFour(in, 2, step.source);
    // The destination has six numbers, so ReadFour does not fit; they fill indexes 6 to 11 and the
    // next field starts at 12.
    for (int i = 0; i < 6; ++i) {
        step.destination[i] = in.Value(6 + i);
    }
    ReadFour(in, 12, step.color1);
    ReadFour(in, 16, step.color2);
    step.characterSpacing = in.Value(20);
    step.lineSpacing = in.Value(21);
    step.textProperty.SetFontType(in.Value(22));
    step.textProperty.SetSize(in.Value(23));
    // Font and edge colours go through Clamp255, whereas color1 and color2 are stored as they
    // come.
    step.textProperty.SetColour(Clamp255(in.Value(24)), Clamp255(in.Value(25)), Clamp255(in.Value(26)));
    step.textProperty.SetEdgeColour(Clamp255(in.Value(27)), Clamp255(in.Value(28)), Clamp255(in.Value(29)));
    // Any non-zero value counts as true, and StepTo writes true as 1, so a 5 handed in comes back
    // as 1. The same holds for round1 and round2.
    step.whole = in.Value(30) != 0;
    step.blur = in.Value(31);
    step.radiusX = in.Value(32);
    step.radiusY = in.Value(33);
    step.lineWidth = in.Value(34);
    step.round1 = in.Value(35) != 0;
    step.round2 = in.Value(36) != 0;
    step.rotation = in.Value(37);
    step.arcStart = in.Value(38);
    step.arcSweep = in.Value(39);
    step.textProperty.SetWeight(in.Float(0));
    step.textProperty.SetEdgeWeight(in.Float(1));
    step.text = in.Text(0);
    step.cgName = in.Text(1);
    // The count is signed. A negative one is turned into 0 before the cast, since as a size_t it
    // would ask reserve for an enormous amount.
    const int count = in.points->GetCount();
    step.points.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        // An element that gives no int still takes its place, as 0, so the points after it keep
        // their positions.
        const int32_t* point = in.points->GetIntPointer(i);
        step.points.push_back(point != nullptr ? *point : 0);
    }
    return step;
}

void StepTo(const CConstructionProcess& step, const CStepArrays& out)
{
    const textsurface::CTextSurfaceProperty& font = step.textProperty;
    // The position in this table is the index the program sees. With four entries to a row, the
    // fourth row is 12 to 15, color1, just as StepFrom reads it. One entry too many fails to
    // compile, but one too few would silently leave a 0 at the end.
    const int32_t values[kStepValueCount] = {
        step.command,          step.interpolation,    step.source[0],      step.source[1],
        step.source[2],        step.source[3],        step.destination[0], step.destination[1],
        step.destination[2],   step.destination[3],   step.destination[4], step.destination[5],
        step.color1[0],        step.color1[1],        step.color1[2],      step.color1[3],
        step.color2[0],        step.color2[1],        step.color2[2],      step.color2[3],
        step.characterSpacing, step.lineSpacing,      font.GetFontType(),  font.GetSize(),
        font.GetColour(0),     font.GetColour(1),     font.GetColour(2),   font.GetEdgeColour(0),
        font.GetEdgeColour(1), font.GetEdgeColour(2), step.whole ? 1 : 0,  step.blur,
        step.radiusX,          step.radiusY,          step.lineWidth,      step.round1 ? 1 : 0,
        step.round2 ? 1 : 0,   step.rotation,         step.arcStart,       step.arcSweep,
    };
    // Each array is given its size first, so nothing is written past the end
    // of a shorter one.
    if (out.values->Realloc(kStepValueCount)) {
        for (int i = 0; i < kStepValueCount; ++i) {
            out.values->SetInt(i, values[i]);
        }
    }
    // Each array stands on its own: one that cannot be resized is skipped and the others are still
    // written.
    if (out.floats->Realloc(kStepFloatCount)) {
        out.floats->SetFloat(0, font.GetWeight());
        out.floats->SetFloat(1, font.GetEdgeWeight());
    }
    if (out.texts->Realloc(kStepTextCount)) {
        out.texts->SetString(0, step.text.c_str());
        out.texts->SetString(1, step.cgName.c_str());
    }
    // The size is compared before it is cast to int, so a list too long for an int leaves the
    // array untouched. Otherwise the array takes exactly the step's length: three points make it
    // three long, whatever it was before.
    if (step.points.size() <= static_cast<size_t>(INT32_MAX) &&
        out.points->Realloc(static_cast<int>(step.points.size()))) {
        for (size_t i = 0; i < step.points.size(); ++i) {
            out.points->SetInt(static_cast<int>(i), step.points[i]);
        }
    }
}

}  // namespace

ScriptValue ConstructionClearSteps(const ryn3vm::CCallFrame& call)
{
    CConstruction sprite = ConstructionOf(call);
    if (!sprite) {
        return Default(call);
    }
    sprite->ClearSteps();
    return Bool(true);
}

// Adding steps and building are separate requests: the handler that adds a step asks for no build,
// so the program does so here or through ConstructionBuildAsync.
ScriptValue ConstructionBuild(const ryn3vm::CCallFrame& call)
{
    CConstruction sprite = ConstructionOf(call);
    return sprite ? Bool(sprite->Build()) : Default(call);
}

ScriptValue ConstructionBuildAsync(const ryn3vm::CCallFrame& call)
{
    CConstruction sprite = ConstructionOf(call);
    return sprite ? Bool(sprite->BuildAsync()) : Default(call);
}

ScriptValue ConstructionSetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    if (CConstruction sprite = ConstructionOf(call)) {
        sprite->SetSurfaceArea(call.Int(1), call.Int(2), call.Int(3), call.Int(4));
    }
    return Void();
}

ScriptValue ConstructionGetSurfaceArea(const ryn3vm::CCallFrame& call)
{
    if (CConstruction sprite = ConstructionOf(call)) {
        const auto& area = sprite->GetSurfaceArea();
        SetAreaReferences(call, area[0], area[1], area[2], area[3]);
    }
    return Void();
}

ScriptValue ConstructionGetSteps(const ryn3vm::CCallFrame& call)
{
    CConstruction sprite = ConstructionOf(call);
    return sprite ? Int(sprite->GetStepCount()) : Default(call);
}

// The arrays are checked before the slot is touched, so a call that lacks one neither makes the
// part nor changes the kind in its slot.
ScriptValue ConstructionAddStep(const ryn3vm::CCallFrame& call)
{
    const CStepArrays arrays(call, 1);
    if (!arrays.Given()) {
        return Void();
    }
    if (CConstruction sprite = ConstructionOf(call)) {
        sprite->AddStep(StepFrom(arrays));
    }
    return Void();
}

// Here the arrays are the output: StepTo resizes them, so neither their length nor their old
// contents matter.
ScriptValue ConstructionGetStep(const ryn3vm::CCallFrame& call)
{
    const CStepArrays arrays(call, 2);
    if (!arrays.Given()) {
        return Void();
    }
    if (CConstruction sprite = ConstructionOf(call)) {
        StepTo(sprite->GetStep(call.Int(1)), arrays);
    }
    return Void();
}

// The lookup only puts a layer sprite in the slot; creating its plugin is a second step, asked for
// here.
ScriptValue Layer3DCreate(const ryn3vm::CCallFrame& call)
{
    CLayer3D layer = Layer3DOf(call);
    return layer ? Bool(layer->CreatePlugin()) : Default(call);
}

ScriptValue Layer3DGetPluginNumber(const ryn3vm::CCallFrame& call)
{
    CLayer3D layer = Layer3DOf(call);
    return layer ? Int(layer->GetPluginNumber()) : Default(call);
}

ScriptValue Layer3DRelease(const ryn3vm::CCallFrame& call)
{
    CLayer3D layer = Layer3DOf(call);
    return layer ? Bool(layer->ReleasePlugin()) : Default(call);
}

// Six arguments stand between part and state, so the state is argument 7.
ScriptValue MovieOpen(const ryn3vm::CCallFrame& call)
{
    CMovie movie = MovieOf(call);
    return movie ? Bool(movie->Create(call.String(1), call.Int(2), call.Int(3), call.Int(4), call.Int(5),
                                      call.Int(6)))
                 : Default(call);
}

ScriptValue MovieClose(const ryn3vm::CCallFrame& call)
{
    CMovie movie = MovieOf(call);
    return movie ? Bool(movie->ReleaseMovie()) : Default(call);
}

ScriptValue MoviePlay(const ryn3vm::CCallFrame& call)
{
    CMovie movie = MovieOf(call);
    return movie ? Bool(movie->Play(call.Int(1))) : Default(call);
}

ScriptValue MovieStop(const ryn3vm::CCallFrame& call)
{
    if (CMovie movie = MovieOf(call)) {
        movie->Stop(call.Int(1));
    }
    return Void();
}

ScriptValue MovieIsEnd(const ryn3vm::CCallFrame& call)
{
    CMovie movie = MovieOf(call);
    return movie ? Bool(movie->IsEnd()) : Default(call);
}

ScriptValue MovieGetLength(const ryn3vm::CCallFrame& call)
{
    CMovie movie = MovieOf(call);
    return movie ? Int(movie->GetLength()) : Default(call);
}

ScriptValue MovieGetTime(const ryn3vm::CCallFrame& call)
{
    CMovie movie = MovieOf(call);
    return movie ? Int(movie->GetTime()) : Default(call);
}

// The sprite may be of any class, so CCallSlotSprite, which asks for one kind, cannot be used and
// its two tests are repeated here. The state is read at fixed index 1.
ScriptValue IsPictureLoading(const ryn3vm::CCallFrame& call)
{
    const int32_t state = call.Int(1);
    if (!IsStateSlot(state) || call.Int(0) < 1) {
        return Default(call);
    }
    CGUIPartsView* view = GetPartsViewOfMainScene(call.Int(0));
    // The slot keeps its kind: this only looks.
    const SpritePtr sprite = view != nullptr ? view->GetSprite(state) : SpritePtr();
    if (!sprite) {
        return Default(call);
    }
    // A still picture counts as loading while its surface is empty, so a slot whose picture has
    // not been filled at all answers true as well. A construction is judged in the same way, a
    // flat by its own IsLoading.
    if (auto* cg = dynamic_cast<CCGSprite*>(sprite.Get())) {
        return Bool(cg->Surface().IsSurfaceEmpty());
    }
    if (auto* construction = dynamic_cast<CConstructionSprite*>(sprite.Get())) {
        return Bool(construction->GetSurface().IsSurfaceEmpty());
    }
    if (auto* flat = dynamic_cast<CFlatSprite*>(sprite.Get())) {
        return Bool(flat->IsLoading());
    }
    // A sprite that matches none of the casts above is reported as not loading.
    return Bool(false);
}

// Asks about the workers of the whole engine, so true may be due to some other part;
// IsPictureLoading is the question for a single slot.
ScriptValue IsLoaderBusy(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    return engine != nullptr ? Bool(engine->IsAnyWorkerBusy()) : Default(call);
}

// The kind is checked first, so a number other than 2 or 3 returns before any part is looked up.
ScriptValue PlaySoundCue(const ryn3vm::CCallFrame& call)
{
    const int32_t kind = call.Int(1);
    if (kind != 2 && kind != 3) {
        return Void();
    }
    CGUIPartsView* view = GetPartsViewOfMainScene(call.Int(0));
    if (view == nullptr) {
        return Void();
    }
    // On the else branch the kind can only be 3. When GetLLParts gives nothing, no sound is played
    // and the program is not told.
    if (kind == 2) {
        view->PlayOnCursorSound();
    } else if (LLPartsPtr parts = view->GetLLParts()) {
        parts->PlaySound();
    }
    return Void();
}

}  // namespace partsengine::library::fn
