/*
 * Connects script calls to the sound engine. The table pairs each function number with a script
 * name, a signature and a handler; the dispatcher hands a call to the table, and the handler reads
 * its arguments by position from the call frame. Channel and set handlers go through BoolOf or
 * IntOf, which fetch the channel manager anew and give false or 0 when there is none. Group
 * handlers ask the engine itself, and those with a ref parameter write the value back to the
 * script and return whether that worked.
 */
#include "sound/tamber_sound_engine_library.h"

#include <cstdint>
#include <string>

#include "sound/tamber_sound_engine.h"
#include "vm/library_table.h"

namespace tamber {

namespace soundenginelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Looked up on every call and not cached: the global engine can be replaced, and its channel
// manager exists only from CreateCore until Shutdown.
CChannelManager* Manager()
{
    CTamberSoundEngine* engine = GetSoundEngine();
    return engine != nullptr ? engine->Channels() : nullptr;
}

// A channel or set operation: false (or 0) without a channel manager.
template <class Body>
ScriptValue BoolOf(Body body)
{
    CChannelManager* m = Manager();
    return ScriptValue::MakeBool(m != nullptr && body(*m));
}

// The 0 for a missing manager cannot be told from a 0 that the body itself returns.
template <class Body>
ScriptValue IntOf(Body body)
{
    CChannelManager* m = Manager();
    return ScriptValue::MakeInt(m != nullptr ? body(*m) : 0);
}

ScriptValue SetPlayInBackground(const CCallFrame& call)
{
    // An engine that has not started yet still keeps the value for its start; without an engine
    // the value is dropped.
    if (CTamberSoundEngine* engine = GetSoundEngine()) {
        engine->SetPlayInBackground(call.Bool(0));
    }
    return ScriptValue::MakeTyped(0);
}

// Sets and channels live in separate registries, so a number found free here may still be in use
// by a channel.
ScriptValue FindFreeSetNumber(const CCallFrame& call)
{
    return IntOf(
        [&](CChannelManager& m) { return m.SetRegistry().FindFreeNumber(call.Int(0), call.Int(1)); });
}

// Whether the number names no set yet, so the program may take it.
ScriptValue TestSetNumber(const CCallFrame& call)
{
    // Without a manager this gives false, the same answer as for a number in use, so a program
    // does not take a number it could not configure.
    return BoolOf([&](CChannelManager& m) { return m.SetRegistry().Find(call.Int(0)) == nullptr; });
}

ScriptValue ConfigureSet(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) {
        return m.ConfigureMultiChannelSet(call.Int(0), call.Int(1), call.Bool(2));
    });
}

ScriptValue PlayInSet(const CCallFrame& call)
{
    // The set number, not a channel number, is the handle here: IsSetPlaying and ReleaseSet take
    // the same one.
    return BoolOf(
        [&](CChannelManager& m) { return m.PlayByName(call.Int(0), call.String(1), call.String(2)); });
}

ScriptValue ReleaseSet(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.ReleaseMultiChannelSet(call.Int(0)); });
}

ScriptValue IsSetPlaying(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.SetRegistry().IsPlaying(call.Int(0)); });
}

ScriptValue FindFreeChannelNumber(const CCallFrame& call)
{
    return IntOf(
        [&](CChannelManager& m) { return m.ChannelRegistry().FindFreeNumber(call.Int(0), call.Int(1)); });
}

ScriptValue ChannelExists(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.Exists(call.Int(0)); });
}

ScriptValue LoadSound(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) {
        return m.LoadSound(call.Int(0), call.String(1), call.String(2), call.Bool(3));
    });
}

ScriptValue ReleaseChannel(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.ChannelRegistry().Release(call.Int(0)); });
}

ScriptValue Play(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.Play(call.Int(0)); });
}

ScriptValue Stop(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.Stop(call.Int(0)); });
}

ScriptValue IsPlaying(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.IsPlaying(call.Int(0)); });
}

ScriptValue SetPlayCount(const CCallFrame& call)
{
    // Asks the manager directly; the engine's own SetPlayCount makes the same null test and the
    // same call.
    return BoolOf([&](CChannelManager& m) { return m.SetPlayCount(call.Int(0), call.Int(1)); });
}

ScriptValue GetPlayCount(const CCallFrame& call)
{
    return IntOf([&](CChannelManager& m) { return m.GetPlayCount(call.Int(0)); });
}

ScriptValue Pause(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.Pause(call.Int(0)); });
}

ScriptValue Resume(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.Resume(call.Int(0)); });
}

ScriptValue IsPaused(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.IsPaused(call.Int(0)); });
}

ScriptValue Fade(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) {
        // The order follows the signature in the table: channel, duration, volume, stop flag,
        // type. A swap of two integers would still compile.
        return m.Fade(call.Int(0), call.Int(1), call.Float(2), call.Bool(3), call.Int(4));
    });
}

ScriptValue StopFade(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.StopFade(call.Int(0)); });
}

ScriptValue IsFading(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.IsFading(call.Int(0)); });
}

ScriptValue SetPosition(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.SetPosition(call.Int(0), call.Int(1)); });
}

ScriptValue GetPosition(const CCallFrame& call)
{
    return IntOf([&](CChannelManager& m) { return m.GetPosition(call.Int(0)); });
}

ScriptValue GetLength(const CCallFrame& call)
{
    return IntOf([&](CChannelManager& m) { return m.GetLength(call.Int(0)); });
}

ScriptValue GetGroup(const CCallFrame& call)
{
    return IntOf([&](CChannelManager& m) { return m.GetGroup(call.Int(0)); });
}

ScriptValue SoundExists(const CCallFrame& call)
{
    return BoolOf([&](CChannelManager& m) { return m.SoundExists(call.String(0)); });
}

ScriptValue GetSoundLength(const CCallFrame& call)
{
    return IntOf([&](CChannelManager& m) { return m.GetSoundLength(call.String(0)); });
}

// A name no source knows plays in the effects group.
ScriptValue GetSoundGroup(const CCallFrame& call)
{
    return IntOf([&](CChannelManager& m) {
        // The -1 is turned into the default group only when a manager exists; without one IntOf
        // gives 0 before this line is reached.
        const int group = m.GetSoundGroup(call.String(0));
        return group == -1 ? kWholeSoundDefaultGroup : group;
    });
}

ScriptValue GetGroupVolumeFactor(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    // The neutral factor 1.0 stands in while there is no changer, so a script that multiplies by
    // it leaves its volume unchanged. The group number is passed on unchecked.
    if (engine == nullptr || engine->Changer() == nullptr) {
        return ScriptValue::MakeFloat(1.0f);
    }
    return ScriptValue::MakeFloat(engine->Changer()->GetGroupVolumeFactor(call.Int(0)));
}

ScriptValue MulDiv1000(const CCallFrame& call)
{
    // Widened before the multiplication: 3000000 * 2000 is 6000000000, which does not fit 32 bits,
    // yet the result 6000000 does. The division drops the fraction towards zero, so -7 * 150 gives
    // -1. A quotient too large for 32 bits keeps its low bits: 2000000000 * 3000 ends as
    // 1705032704.
    const std::int64_t product = static_cast<std::int64_t>(call.Int(0)) * call.Int(1);
    return ScriptValue::MakeInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(product / 1000)));
}

ScriptValue GetGroupCount(const CCallFrame&)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    // The count comes from the engine's volume groups and not from the channel manager, so this
    // does not use IntOf.
    return ScriptValue::MakeInt(engine != nullptr ? engine->GetGroupCount() : 0);
}

ScriptValue GetGroupName(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    std::string name;
    // The second argument must be a string reference, which is tested before the engine is asked.
    // The name goes through a local string, so a refused group leaves the script's variable as it
    // was.
    if (engine == nullptr || call.RefString(1) == nullptr ||
        !engine->GetGroupNameChecked(call.Int(0), &name)) {
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(call.SetString(1, name));
}

// The getter is a template argument, so each use in the table is a plain function of its own,
// while one body serves both the current and the default volume. The script's variable is written
// only after the getter has accepted the group: with 4 groups, group 4 is refused and the variable
// keeps its value.
template <bool (CTamberSoundEngine::*kGet)(int, int*)>
ScriptValue GetGroupInt(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    int value = 0;
    if (engine == nullptr || call.RefInt(1) == nullptr || !(engine->*kGet)(call.Int(0), &value)) {
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(call.SetInt(1, value));
}

ScriptValue GetGroupMute(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    bool mute = false;
    // The starting value of `mute` does not reach the script unless the getter succeeds.
    if (engine == nullptr || call.RefBool(1) == nullptr || !engine->GetGroupMuteChecked(call.Int(0), &mute)) {
        return ScriptValue::MakeBool(false);
    }
    return ScriptValue::MakeBool(call.SetBool(1, mute));
}

ScriptValue SetGroupName(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    return ScriptValue::MakeBool(engine != nullptr &&
                                 engine->SetGroupNameChecked(call.Int(0), call.String(1)));
}

ScriptValue SetGroupVolume(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    // Only the group number is checked on the way to the engine's setter; the volume is passed on
    // as given.
    return ScriptValue::MakeBool(engine != nullptr &&
                                 engine->SetGroupVolumeChecked(call.Int(0), call.Int(1)));
}

ScriptValue SetGroupMute(const CCallFrame& call)
{
    CTamberSoundEngine* engine = GetSoundEngine();
    return ScriptValue::MakeBool(engine != nullptr && engine->SetGroupMuteChecked(call.Int(0), call.Bool(1)));
}

// Each row's position equals its number, and the handlers' argument indexes rely on the
// signatures: ConfigureSet reads Int(0), Int(1) and Bool(2) for its int, int and bool. Change a
// signature and its handler together. Rows with a ref parameter are those whose handlers write a
// value back.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "SetPlayInBackground", "void SetPlayInBackground(bool enable)", &SetPlayInBackground},
    {1, "FindFreeSetNumber", "int FindFreeSetNumber(int first, int last)", &FindFreeSetNumber},
    {2, "TestSetNumber", "bool TestSetNumber(int set)", &TestSetNumber},
    {3, "ConfigureSet", "bool ConfigureSet(int set, int minimumInterval, bool allowOverlap)", &ConfigureSet},
    {4, "PlayInSet", "bool PlayInSet(int set, string name, string effect)", &PlayInSet},
    {5, "ReleaseSet", "bool ReleaseSet(int set)", &ReleaseSet},
    {6, "IsSetPlaying", "bool IsSetPlaying(int set)", &IsSetPlaying},
    {7, "FindFreeChannelNumber", "int FindFreeChannelNumber(int first, int last)", &FindFreeChannelNumber},
    {8, "ChannelExists", "bool ChannelExists(int channel)", &ChannelExists},
    {9, "LoadSound", "bool LoadSound(int channel, string name, string effect, bool streaming)", &LoadSound},
    {10, "ReleaseChannel", "bool ReleaseChannel(int channel)", &ReleaseChannel},
    {11, "Play", "bool Play(int channel)", &Play},
    {12, "Stop", "bool Stop(int channel)", &Stop},
    {13, "IsPlaying", "bool IsPlaying(int channel)", &IsPlaying},
    {14, "SetPlayCount", "bool SetPlayCount(int channel, int count)", &SetPlayCount},
    {15, "GetPlayCount", "int GetPlayCount(int channel)", &GetPlayCount},
    {16, "Pause", "bool Pause(int channel)", &Pause},
    {17, "Resume", "bool Resume(int channel)", &Resume},
    {18, "IsPaused", "bool IsPaused(int channel)", &IsPaused},
    {19, "Fade", "bool Fade(int channel, int duration, float volume, bool stopAtEnd, int type)", &Fade},
    {20, "StopFade", "bool StopFade(int channel)", &StopFade},
    {21, "IsFading", "bool IsFading(int channel)", &IsFading},
    {22, "SetPosition", "bool SetPosition(int channel, int position)", &SetPosition},
    {23, "GetPosition", "int GetPosition(int channel)", &GetPosition},
    {24, "GetLength", "int GetLength(int channel)", &GetLength},
    {25, "GetGroup", "int GetGroup(int channel)", &GetGroup},
    {26, "SoundExists", "bool SoundExists(string name)", &SoundExists},
    {27, "GetSoundLength", "int GetSoundLength(string name)", &GetSoundLength},
    {28, "GetSoundGroup", "int GetSoundGroup(string name)", &GetSoundGroup},
    {29, "GetGroupVolumeFactor", "float GetGroupVolumeFactor(int group)", &GetGroupVolumeFactor},
    {30, "MulDiv1000", "int MulDiv1000(int a, int b)", &MulDiv1000},
    {31, "GetGroupCount", "int GetGroupCount()", &GetGroupCount},
    {32, "GetGroupName", "bool GetGroupName(int group, ref string name)", &GetGroupName},
    {33, "GetGroupVolume", "bool GetGroupVolume(int group, ref int volume)",
     &GetGroupInt<&CTamberSoundEngine::GetGroupVolumeChecked>},
    {34, "GetGroupDefaultVolume", "bool GetGroupDefaultVolume(int group, ref int volume)",
     &GetGroupInt<&CTamberSoundEngine::GetGroupDefaultVolumeChecked>},
    {35, "GetGroupMute", "bool GetGroupMute(int group, ref bool mute)", &GetGroupMute},
    {36, "SetGroupName", "bool SetGroupName(int group, string name)", &SetGroupName},
    {37, "SetGroupVolume", "bool SetGroupVolume(int group, int volume)", &SetGroupVolume},
    {38, "SetGroupMute", "bool SetGroupMute(int group, bool mute)", &SetGroupMute},
};

const ryn3vm::CLibraryTable kTable(kLibraryName, kFunctions);
// Its constructor takes kTable, so it must stay below it: objects in one file are constructed in
// the order of their definitions.
const ryn3vm::CDirectHandlers kDirect(&TamberSoundEngineDispatch, kTable);

}  // namespace
}  // namespace soundenginelibrary

const ryn3vm::CLibraryTable& TamberSoundEngineLibrary()
{
    return soundenginelibrary::kTable;
}

ryn3vm::ScriptValue* TamberSoundEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame)
{
    // The result, number and frame go on unchanged and the table picks the handler, so a new
    // function needs a handler and a row but no change here.
    return soundenginelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace tamber
