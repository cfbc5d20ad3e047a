// Activities of the main scene by the program's names: building them from
// files and text, their text and files, their parts, marks and end keys; and
// the part under the cursor and the parts' animation sounds.
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "parts/animation/activity_data.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/activity_store.h"
#include "parts/core/gui_controller.h"
#include "parts/core/input_controller.h"
#include "parts/core/parts_sound.h"
#include "parts/library/partsengine_handlers.h"
#include "sound/channel_manager.h"
#include "sound/tamber_sound_engine.h"
#include "vm/page_interfaces.h"

namespace partsengine::library::fn {

namespace {

// Activity handlers look the program's name up in the main scene's store on each call and keep no
// pointer afterwards, so an activity erased by one call is simply not found by the next. Plain
// readers go through Answer, which turns a lambda's value into a script value or falls back to the
// function's default; plain writers go through Change, which does nothing without the activity.
// Handlers that build, save or destroy use the store directly, because they add or remove entries
// or need the scene. Results that leave through reference arguments are written only after those
// references have been tested.
CActivityStore* Store()
{
    CGUIEngine* engine = GetGUIEngine();
    // The pointer form of dynamic_cast gives null instead of throwing, so callers test one pointer
    // for both a missing engine and activities that are no CActivityStore.
    return engine != nullptr ? dynamic_cast<CActivityStore*>(&engine->MainScene().Activities()) : nullptr;
}

// The activity named by the argument at `slot`; null without one.
CActivityData* ActivityOf(const ryn3vm::CCallFrame& call, std::size_t slot = 0)
{
    CActivityStore* store = Store();
    CActivityStoreEntry* entry = store != nullptr ? store->Find(call.String(slot)) : nullptr;
    // The result points into the store's own entry and must not be used after Erase of that name.
    return entry != nullptr ? &entry->activity : nullptr;
}

// The result of a reader of the activity, or the function's default without one.
template <typename F>
ScriptValue Answer(const ryn3vm::CCallFrame& call, F read)
{
    const CActivityData* activity = ActivityOf(call);
    // The lambda runs only with an activity. The counting readers cast size() to int32_t first, so
    // ResultOf is given a 32-bit int and not a size_t.
    return activity != nullptr ? ResultOf(read(*activity)) : Default(call);
}

// A change of the activity; nothing without one.
template <typename F>
ScriptValue Change(const ryn3vm::CCallFrame& call, F change)
{
    // The program gets Void either way and cannot tell a missing activity from a change that was
    // made.
    if (CActivityData* activity = ActivityOf(call)) {
        change(*activity);
    }
    return Void();
}

// Hands the values to the program's array and tells whether all of them arrived. Three values ask
// Realloc for three elements and fill indexes 0, 1 and 2.
bool WriteValues(const std::vector<int32_t>& values, IVMArray* array)
{
    // Nothing to hand over is a success before the array is looked at: a null array is accepted
    // here, and an existing one keeps its old contents.
    if (values.empty()) {
        return true;
    }
    // The count is compared with the int limit before the cast below, because Realloc and SetInt
    // take int and a larger count would wrap to a wrong size.
    if (array == nullptr || values.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !array->Realloc(static_cast<int>(values.size()))) {
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // A refused element ends the copy; the elements before it stay written.
        if (!array->SetInt(static_cast<int>(i), values[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

ScriptValue GetNumberUnderCursor(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    if (engine == nullptr) {
        return Default(call);
    }
    // Only the one layer that GetActiveOrTop picks is asked. A layer without an input controller
    // gives 0, a missing engine the declared default.
    const CGUIInputController* input = engine->MainScene().Stack().GetActiveOrTop().GetInput();
    return ResultOf(input != nullptr ? input->GetCursorNumber() : 0);
}

ScriptValue ReleasePartsSounds(const ryn3vm::CCallFrame&)
{
    tamber::CTamberSoundEngine* sound = tamber::GetSoundEngine();
    // Without a sound engine or channel manager there is nothing to release. The call names the
    // parts' animation set alone.
    if (tamber::CChannelManager* channels = sound != nullptr ? sound->Channels() : nullptr) {
        channels->ReleaseMultiChannelSet(kAnimationSoundSet);
    }
    return Void();
}

ScriptValue ExistsActivity(const ryn3vm::CCallFrame& call)
{
    // No default is needed: a missing engine, store or name all come out as false.
    return ResultOf(ActivityOf(call) != nullptr);
}

ScriptValue CreateActivity(const ryn3vm::CCallFrame& call)
{
    CActivityStore* store = Store();
    // The && keeps CreateEmpty from running without a store, which then counts as a failure.
    return ResultOf(store != nullptr && store->CreateEmpty(call.String(0)));
}

// The order matters: the parts are destroyed while the entry still holds them, the entry is erased
// next, and the collected tags are written last. So false can also mean that the activity is gone
// but the array could not take the tags.
ScriptValue DestroyActivity(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    CActivityStore* store = Store();
    const std::string name = call.String(0);
    CActivityStoreEntry* entry = store != nullptr ? store->Find(name) : nullptr;
    if (entry == nullptr) {
        return Default(call);
    }
    // Each part goes as by function 0: the registry frees a number of its own range.
    std::vector<int32_t> tags;
    // A found entry implies a store and a store implies an engine, so engine needs no test of its
    // own here.
    entry->activity.DestroyParts(engine->MainScene(), tags);
    // entry must not be touched from here on; tags is a separate vector and still valid.
    store->Erase(name);
    return ResultOf(WriteValues(tags, call.Array(1)));
}

ScriptValue GetActivityText(const ryn3vm::CCallFrame& call)
{
    CGUIEngine* engine = GetGUIEngine();
    // The name is argument 1, because argument 0 is the reference that receives the text.
    const CActivityData* activity = ActivityOf(call, 1);
    std::string text;
    // The reference is tested before WriteText, so no text is built that could not be delivered.
    // The engine is dereferenced last, when the found activity has already proved that it exists.
    if (activity == nullptr || call.RefString(0) == nullptr ||
        !activity->WriteText(text, engine->MainScene())) {
        return Default(call);
    }
    return ResultOf(call.SetString(0, text));
}

ScriptValue BuildActivityFromText(const ryn3vm::CCallFrame& call)
{
    CActivityStore* store = Store();
    // GetGUIEngine() may be dereferenced because it is reached only behind a store, and Store()
    // gives null without an engine. Loading and saving below rely on the same order.
    return ResultOf(store != nullptr && store->LoadFromText(call.String(0), call.String(1),
                                                            GetGUIEngine()->MainScene(), call.Bool(2)));
}

ScriptValue LoadActivity(const ryn3vm::CCallFrame& call)
{
    CActivityStore* store = Store();
    return ResultOf(store != nullptr && store->LoadByName(call.String(0), call.String(1),
                                                          GetGUIEngine()->MainScene(), call.Bool(2)));
}

ScriptValue SaveActivity(const ryn3vm::CCallFrame& call)
{
    CActivityStore* store = Store();
    return ResultOf(store != nullptr &&
                    store->WriteText(call.String(0), call.String(1), GetGUIEngine()->MainScene()));
}

ScriptValue ExistsActivityFile(const ryn3vm::CCallFrame& call)
{
    CActivityEngineExtension* extension = GetActivityEngineExtension();
    // Asks the files of the extension and not the store, so the answer says nothing about whether
    // an activity of that name is loaded.
    return ResultOf(extension != nullptr && extension->Files().Exists(call.String(0)));
}

ScriptValue AddActivityPart(const ryn3vm::CCallFrame& call)
{
    CActivityData* activity = ActivityOf(call);
    // With an activity the answer is AddParts' own; the default covers only the missing activity.
    return activity != nullptr ? ResultOf(activity->AddParts(call.String(1), call.Int(2))) : Default(call);
}

// Takes the name out of the activity without destroying the part in the scene. True means that the
// activity was found, even when it never held the name.
ScriptValue DetachActivityPart(const ryn3vm::CCallFrame& call)
{
    CActivityData* activity = ActivityOf(call);
    if (activity == nullptr) {
        return Default(call);
    }
    const std::string name = call.String(1);
    // erase gives the number of entries removed, so only a name that was really present is noted
    // as removed. An unknown name, or a second detach of the same one, changes neither container.
    if (activity->PartNames().erase(name) != 0) {
        activity->RemovedNames().insert(name);
    }
    return ResultOf(true);
}

ScriptValue DetachAllActivityParts(const ryn3vm::CCallFrame& call)
{
    CActivityData* activity = ActivityOf(call);
    if (activity == nullptr) {
        return Default(call);
    }
    activity->DetachAllParts();
    return ResultOf(true);
}

ScriptValue GetActivityPartCount(const ryn3vm::CCallFrame& call)
{
    return Answer(call, [](const CActivityData& a) { return static_cast<int32_t>(a.PartNames().size()); });
}

ScriptValue GetActivityPartAt(const ryn3vm::CCallFrame& call)
{
    // Argument 0 is the index here and the activity's name comes second; 2 and 3 receive the
    // part's name and number.
    const CActivityData* activity = ActivityOf(call, 1);
    std::string name;
    int32_t number = 0;
    // Both references are tested and the entry is fetched into locals before either is written, so
    // an index that GetEntry refuses leaves the program's variables as they were.
    if (activity == nullptr || call.RefString(2) == nullptr || call.RefInt(3) == nullptr ||
        !activity->GetEntry(call.Int(0), name, number)) {
        return Default(call);
    }
    call.SetString(2, name);
    call.SetInt(3, number);
    return ResultOf(true);
}

ScriptValue HasActivityPartName(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    // Capturing by reference is sound because Answer runs the lambda before it returns, while name
    // still exists.
    return Answer(call, [&](const CActivityData& a) { return a.PartNames().count(name) != 0; });
}

ScriptValue HasActivityPartNumber(const ryn3vm::CCallFrame& call)
{
    const int32_t number = call.Int(1);
    return Answer(call, [&](const CActivityData& a) { return a.HasNumber(number); });
}

ScriptValue GetActivityPartNumber(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    // For a name the activity does not hold, the answer is whatever GetPartsNumber gives, not the
    // function's default.
    return Answer(call, [&](const CActivityData& a) { return a.GetPartsNumber(name); });
}

ScriptValue GetActivityPartName(const ryn3vm::CCallFrame& call)
{
    const int32_t number = call.Int(1);
    return Answer(call, [&](const CActivityData& a) { return a.GetPartsName(number); });
}

ScriptValue GetActivityExtensionReader(const ryn3vm::CCallFrame& call)
{
    return Answer(call, [](const CActivityData& a) { return a.GetExtensionReaderId(); });
}

ScriptValue SetActivityExtension(const ryn3vm::CCallFrame& call)
{
    const std::string text = call.String(1);
    return Change(call, [&](CActivityData& a) { a.SetExtension(text); });
}

ScriptValue GetActivityExtension(const ryn3vm::CCallFrame& call)
{
    return Answer(call, [](const CActivityData& a) { return a.GetExtensionText(); });
}

ScriptValue SetActivityBackground(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    return Change(call, [&](CActivityData& a) { a.SetBackgroundImage(name); });
}

ScriptValue GetActivityBackground(const ryn3vm::CCallFrame& call)
{
    return Answer(call, [](const CActivityData& a) { return a.GetBackgroundImage(); });
}

ScriptValue CloseActivityPart(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    // The name is not checked against PartNames, so it can be marked before a part of that name is
    // added. Only the mark is stored; the part itself is not touched here.
    return Change(call, [&](CActivityData& a) { a.ClosedNames().insert(name); });
}

ScriptValue IsActivityPartClosed(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    return Answer(call, [&](const CActivityData& a) { return a.ClosedNames().count(name) != 0; });
}

ScriptValue LockActivityPart(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    // Locked and closed names are kept apart: locking a part does not change what
    // IsActivityPartClosed answers.
    return Change(call, [&](CActivityData& a) { a.LockedNames().insert(name); });
}

ScriptValue IsActivityPartLocked(const ryn3vm::CCallFrame& call)
{
    const std::string name = call.String(1);
    return Answer(call, [&](const CActivityData& a) { return a.LockedNames().count(name) != 0; });
}

ScriptValue AddActivityEndKey(const ryn3vm::CCallFrame& call)
{
    const int32_t key = call.Int(1);
    return Change(call, [&](CActivityData& a) { a.EndKeys().insert(key); });
}

ScriptValue RemoveActivityEndKey(const ryn3vm::CCallFrame& call)
{
    const int32_t key = call.Int(1);
    // Removing a key that is not there changes nothing.
    return Change(call, [&](CActivityData& a) { a.EndKeys().erase(key); });
}

ScriptValue HasActivityEndKey(const ryn3vm::CCallFrame& call)
{
    const int32_t key = call.Int(1);
    return Answer(call, [&](const CActivityData& a) { return a.EndKeys().count(key) != 0; });
}

ScriptValue GetActivityEndKeyCount(const ryn3vm::CCallFrame& call)
{
    // This count bounds GetActivityEndKey, whose valid indexes run from 0 to the count less one.
    return Answer(call, [](const CActivityData& a) { return static_cast<int32_t>(a.EndKeys().size()); });
}

ScriptValue GetActivityEndKey(const ryn3vm::CCallFrame& call)
{
    const int32_t index = call.Int(1);
    return Answer(call, [&](const CActivityData& a) {
        // The sign is tested first, because the cast would turn -1 into a huge size. With two
        // keys, 0 and 1 pass and 2 gives 0.
        if (index < 0 || static_cast<size_t>(index) >= a.EndKeys().size()) {
            // Spelled as int32_t so that both returns of the lambda have one type. A stored key
            // may be 0 too, so the count is the sure way to know the end.
            return int32_t{0};
        }
        // The keys are reached by stepping from the beginning, in the container's own order.
        // Adding or removing a key can therefore shift the indexes of others.
        return *std::next(a.EndKeys().begin(), index);
    });
}

}  // namespace partsengine::library::fn
