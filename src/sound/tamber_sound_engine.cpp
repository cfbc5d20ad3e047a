/*
 * Builds and tears down the process's one sound engine, and keeps a snapshot of the channels'
 * state for a debug reader. Start-up loads the volume groups, makes the volume changer and the
 * channel manager that points to it, and last registers a finalizer with the host's callback list.
 * Shutdown is reached from a failed start, from the finalizer's release and from the destructor.
 * Once finalised, an engine cannot be started again.
 */
#include "sound/tamber_sound_engine.h"

#include <mutex>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "data/main_ex_file.h"
#include "sound/direct_sound.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine_library.h"

namespace tamber {

namespace {

CTamberSoundEngine* g_engine = nullptr;
std::vector<SChannelInfo> g_channelInfo;
// The channels' records are read while the mixer and the fade threads run;
// the list itself is only swapped and copied under this.
std::mutex g_channelInfoLock;

}  // namespace

int32_t CFinalizer::Release()
{
    if (m_engine != nullptr) {
        // The pointer is cleared before the call, so a release that arrives while Finalize runs
        // finds null and does not finalise twice.
        IFinalizable* engine = m_engine;
        m_engine = nullptr;
        engine->Finalize();
    }
    return SuicideRefCounter<IInterface>::Release();
}

CTamberSoundEngine::CTamberSoundEngine() : m_finalizer(new CFinalizer(this)) {}

CTamberSoundEngine::~CTamberSoundEngine()
{
    Shutdown();
    // Detached first, so a finalizer that others still hold keeps no pointer to the dead engine;
    // the base Release then gives up the engine's own reference.
    m_finalizer->Detach();
    m_finalizer->SuicideRefCounter<IInterface>::Release();
}

bool CTamberSoundEngine::Init()
{
    SSoundEngineHost host;
    // With any flag set the host stays empty: the overload below answers from the flags before it
    // looks at the host, and no second output factory is made.
    if (!m_finalised && !m_initialised && !m_initialising) {
        host.clock = static_cast<ITimer*>(common::QueryProvidedInterface(IID_ITimer));
        host.readerList = MainEXFile::GetReaderList();
        host.callbacks = static_cast<ISetCallback*>(common::QueryProvidedInterface(IID_ISetCallback));
        if (host.clock != nullptr) {
            host.factory = CreateSoundBufferFactory();
        }
    }
    return Init(std::move(host));
}

bool CTamberSoundEngine::Init(SSoundEngineHost host)
{
    if (m_finalised) {
        return false;
    }
    if (m_initialised) {
        return true;
    }
    if (m_initialising) {
        return false;
    }
    m_initialising = true;
    if (host.clock == nullptr) {
        return false;
    }
    // The tests run left to right, so CreateCore can rely on the group count. Shutdown then drops
    // whatever part was built.
    if (!InitVolumeGroups(host.readerList) || !host.factory || !CreateCore(host) ||
        host.callbacks == nullptr) {
        Shutdown();
        return false;
    }
    m_factory = host.factory;
    host.callbacks->Add(m_finalizer);
    m_initialised = true;
    m_initialising = false;
    return true;
}

bool CTamberSoundEngine::InitVolumeGroups(const common::CInterfacePtr<IEXReaderList>& list)
{
    if (!list) {
        return false;
    }
    m_groupTree.SetReaderList(list);
    SetGroupTree(&m_groupTree);
    ResetFromGroupTree();
    Load();
    // Raised only after Load, so Shutdown does not save settings that were never read.
    m_volumeFileRead = true;
    SetGroupCount(m_groupTree.GetGroupCount());
    return true;
}

bool CTamberSoundEngine::CreateCore(const SSoundEngineHost& host)
{
    // The changer starts with the flags as they stand, so values set before start-up are not lost.
    m_changer = std::make_unique<CVolumeChanger>(m_playInBackground, m_windowActive, &m_groupTree);
    m_channels = std::make_unique<CChannelManager>(m_changer.get());
    const bool opened =
        host.haveProgramBaseName
            ? m_channels->Init(host.factory, host.clock, host.programBaseName, host.developmentMode)
            : m_channels->Init(host.factory, host.clock);
    if (!opened) {
        return false;
    }
    // The changer is added as a callback only below, so the loaded volumes and mutes are handed to
    // it here, group by group.
    for (int g = 0; g < GetGroupCount(); ++g) {
        m_changer->OnVolume(g, GetGroupVolume(g));
        m_changer->OnMute(g, GetGroupMute(g));
    }
    AddCallback(m_changer.get());
    return true;
}

void CTamberSoundEngine::Shutdown()
{
    // The channel manager was given a plain pointer to the changer, so it goes first. The
    // callbacks are dropped before the changer is destroyed, or a later group change could call a
    // dead object. A second run finds empty pointers and a cleared file flag, so it does not save
    // again.
    m_channels.reset();
    DropCallbacks();
    m_changer.reset();
    m_factory.Reset();
    m_groupTree.ResetReaderList();
    if (m_volumeFileRead) {
        Save();
        m_volumeFileRead = false;
    }
    m_initialised = false;
}

void CTamberSoundEngine::Finalize()
{
    Shutdown();
    m_finalised = true;
}

bool CTamberSoundEngine::SetPlayCount(int number, int count)
{
    return m_channels && m_channels->SetPlayCount(number, count);
}

bool CTamberSoundEngine::ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap)
{
    return m_channels && m_channels->ConfigureMultiChannelSet(set, minimumInterval, allowOverlap);
}

void CTamberSoundEngine::SetPlayInBackground(bool enable)
{
    if (enable == m_playInBackground) {
        return;
    }
    m_playInBackground = enable;
    if (m_changer) {
        m_changer->SetPlayInBackground(enable);
        m_changer->ApplyAll();
    }
}

void CTamberSoundEngine::SetWindowActive(bool active)
{
    if (active == m_windowActive) {
        return;
    }
    m_windowActive = active;
    if (m_changer) {
        m_changer->SetWindowActive(active);
        m_changer->ApplyAll();
    }
}

// A refused call leaves the output untouched. A valid group without a name succeeds with an empty
// string, so true does not mean that a name was set.
bool CTamberSoundEngine::GetGroupNameChecked(int group, std::string* name)
{
    if (!IsGroup(group) || name == nullptr) {
        return false;
    }
    *name = GetGroupName(group).value_or(std::string());
    return true;
}

bool CTamberSoundEngine::GetGroupVolumeChecked(int group, int* volume)
{
    if (!IsGroup(group) || volume == nullptr) {
        return false;
    }
    *volume = GetGroupVolume(group);
    return true;
}

bool CTamberSoundEngine::GetGroupDefaultVolumeChecked(int group, int* volume)
{
    if (!IsGroup(group) || volume == nullptr) {
        return false;
    }
    *volume = GetGroupDefaultVolume(group);
    return true;
}

bool CTamberSoundEngine::GetGroupMuteChecked(int group, bool* mute)
{
    if (!IsGroup(group) || mute == nullptr) {
        return false;
    }
    *mute = GetGroupMute(group);
    return true;
}

bool CTamberSoundEngine::SetGroupNameChecked(int group, const std::string& name)
{
    if (!IsGroup(group)) {
        return false;
    }
    SetGroupName(group, name);
    return true;
}

bool CTamberSoundEngine::SetGroupVolumeChecked(int group, int volume)
{
    if (!IsGroup(group)) {
        return false;
    }
    SetGroupVolume(group, volume);
    return true;
}

bool CTamberSoundEngine::SetGroupMuteChecked(int group, bool mute)
{
    if (!IsGroup(group)) {
        return false;
    }
    SetGroupMute(group, mute);
    return true;
}

void CTamberSoundEngine::CollectChannelInfo(std::vector<SChannelInfo>& list)
{
    if (!m_channels) {
        return;
    }
    list.clear();
    // For a set's channels the number is the set's, so several records may share it; `numbered`
    // tells the two kinds apart.
    const auto record = [&list](bool numbered, int number, CSoundChannel& channel) {
        ISoundBuffer* buffer = channel.Buffer();
        list.push_back({numbered, number, channel.GetName(), channel.GetGroup(), buffer->IsPlaying(),
                        buffer->GetVolume(), buffer->GetPosition(), buffer->GetLength()});
    };
    m_channels->ChannelRegistry().ForEach(
        [&](int number, CSoundChannel& channel) { record(true, number, channel); });
    m_channels->SetRegistry().ForEach([&](int number, CMultiChannelSet& set) {
        set.ForEach([&](CSoundChannel& channel) { record(false, number, channel); });
    });
}

CTamberSoundEngine* GetSoundEngine()
{
    return g_engine;
}

void CollectChannelInfo()
{
    if (g_engine == nullptr || g_engine->Channels() == nullptr) {
        return;
    }
    // The records are gathered into a local list first, so the list lock is held only for the
    // swap. The guard is destroyed before `list`, so the old records are freed after the lock is
    // released.
    std::vector<SChannelInfo> list;
    g_engine->CollectChannelInfo(list);
    std::lock_guard guard(g_channelInfoLock);
    g_channelInfo.swap(list);
}

const std::vector<SChannelInfo>& GetChannelInfoList()
{
    return g_channelInfo;
}

std::vector<SChannelInfo> CopyChannelInfoList()
{
    std::lock_guard guard(g_channelInfoLock);
    return g_channelInfo;
}

bool CreateSoundEngine()
{
    // The old engine is gone before the new one exists, and its channel records go too. The new
    // engine has no channel manager until InitSoundEngine starts it.
    delete g_engine;
    g_engine = nullptr;
    {
        std::lock_guard guard(g_channelInfoLock);
        g_channelInfo.clear();
    }
    g_engine = new CTamberSoundEngine();
    return true;
}

void ReleaseSoundEngine()
{
    delete g_engine;
    g_engine = nullptr;
}

bool InitSoundEngine()
{
    return g_engine != nullptr && g_engine->Init();
}

bool IsWindowActive()
{
    // Without an engine the window counts as active, the same value a new engine starts with.
    return g_engine == nullptr || g_engine->GetWindowActive();
}

void SetWindowActive(bool active)
{
    if (g_engine != nullptr) {
        g_engine->SetWindowActive(active);
    }
}

}  // namespace tamber
