// The sound engine's one global object: the volume-group table, the output
// device, the volume changer and the channel manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "data/ex_reader_list.h"
#include "sound/channel_manager.h"
#include "sound/sound_buffer.h"
#include "sound/sound_volume_manager.h"

class ITimer;
class ISetCallback;

namespace tamber {

class IFinalizable {
public:
    virtual void Finalize() = 0;
    virtual ~IFinalizable() = default;
};

// Sits in the main system's callback list: its release finalises the engine the
// first time. It is counted so the list may outlive the engine: the engine
// detaches it when it goes.
class CFinalizer : public common::SuicideRefCounter<IInterface> {
public:
    explicit CFinalizer(IFinalizable* engine) : m_engine(engine) {}
    int32_t Release() override;
    void Detach() { m_engine = nullptr; }

private:
    IFinalizable* m_engine;
};

// What initialisation takes from the main system; tests give their own.
struct SSoundEngineHost {
    ITimer* clock = nullptr;
    common::CInterfacePtr<IEXReaderList> readerList;
    SoundBufferFactoryPtr factory;
    ISetCallback* callbacks = nullptr;
    // The compiled program's name without its extension; opened from the
    // start-up settings when not given.
    bool haveProgramBaseName = false;
    std::string programBaseName;
    bool developmentMode = false;
};

struct SChannelInfo {
    bool numbered = false;
    int number = 0;
    std::string name;
    int group = 0;
    bool playing = false;
    float volume = 0.0f;
    int position = 0;
    int length = 0;
};

class CTamberSoundEngine : public IFinalizable, public CSoundVolumeManager {
public:
    CTamberSoundEngine();
    ~CTamberSoundEngine() override;
    CTamberSoundEngine(const CTamberSoundEngine&) = delete;
    CTamberSoundEngine& operator=(const CTamberSoundEngine&) = delete;

    // With the main system's clock, definitions, output and callback list.
    bool Init();
    bool Init(SSoundEngineHost host);
    void Finalize() override;

    bool IsInitialised() const { return m_initialised; }
    CChannelManager* Channels() { return m_channels.get(); }
    CVolumeChanger* Changer() { return m_changer.get(); }

    bool SetPlayCount(int number, int count);
    bool ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap);

    bool GetPlayInBackground() const { return m_playInBackground; }
    // Both re-apply every channel when the value changes.
    void SetPlayInBackground(bool enable);
    bool GetWindowActive() const { return m_windowActive; }
    void SetWindowActive(bool active);

    // The group operations of the script library: false for a group outside
    // 0 .. count - 1.
    bool GetGroupNameChecked(int group, std::string* name);
    bool GetGroupVolumeChecked(int group, int* volume);
    bool GetGroupDefaultVolumeChecked(int group, int* volume);
    bool GetGroupMuteChecked(int group, bool* mute);
    bool SetGroupNameChecked(int group, const std::string& name);
    bool SetGroupVolumeChecked(int group, int volume);
    bool SetGroupMuteChecked(int group, bool mute);

    // Under the registries' sections; the list stays as it was without a
    // channel manager.
    void CollectChannelInfo(std::vector<SChannelInfo>& list);
    // The group definitions' parents, for the sound viewer.
    IGroupTree& GroupTree() { return m_groupTree; }

private:
    bool InitVolumeGroups(const common::CInterfacePtr<IEXReaderList>& list);
    bool CreateCore(const SSoundEngineHost& host);
    void Shutdown();
    bool IsGroup(int group) { return group >= 0 && group < GetGroupCount(); }

    bool m_initialised = false;
    bool m_finalised = false;
    bool m_initialising = false;
    bool m_playInBackground = true;
    bool m_windowActive = true;
    bool m_volumeFileRead = false;
    CGroupTree m_groupTree;
    SoundBufferFactoryPtr m_factory;
    std::unique_ptr<CVolumeChanger> m_changer;
    std::unique_ptr<CChannelManager> m_channels;
    CFinalizer* m_finalizer;
};

// The process-wide engine; null before CreateSoundEngine.
CTamberSoundEngine* GetSoundEngine();
// Refreshes the channel list that the sound debug tool reads.
void CollectChannelInfo();
// Main thread only; CopyChannelInfoList may be read from anywhere.
const std::vector<SChannelInfo>& GetChannelInfoList();
// The list as the last refill left it, copied under its lock.
std::vector<SChannelInfo> CopyChannelInfoList();

}  // namespace tamber
