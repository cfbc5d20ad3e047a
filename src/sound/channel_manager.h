// The channels of the sound engine: the list that owns them, the registry of
// numbered channels, the multi-channel sets, and the manager that loads and
// plays sounds found by name in the sound sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/thread.h"
#include "data/qpa_file.h"
#include "sound/sound_buffer.h"
#include "sound/sound_channel.h"
#include "sound/sound_folder_table.h"

class ITimer;

namespace tamber {

class CVolumeChanger;

class CChannelList {
public:
    ~CChannelList();

    bool HasFactory() const { return static_cast<bool>(m_factory); }
    void SetFactory(const SoundBufferFactoryPtr& factory, ITimer* clock);
    // None without a factory.
    CSoundChannel* CreateChannel(bool streaming);
    // Stops the channel's fade and buffer, clears it and deletes it; the
    // buffer's clear result.
    bool DestroyChannel(CSoundChannel* channel);
    // Under the list's section.
    void ForEach(const std::function<void(CSoundChannel&)>& visit);
    // Every channel goes, then the factory.
    void DestroyAll();

private:
    SoundBufferFactoryPtr m_factory;
    ITimer* m_clock = nullptr;
    thread::CCriticalObject<std::list<std::unique_ptr<CSoundChannel>>> m_channels;
};

class CChannelMap {
public:
    explicit CChannelMap(CChannelList* list) : m_list(list) {}

    // First n with first <= n < last that has no channel; 0 when none.
    int FindFreeNumber(int first, int last);
    CSoundChannel* Find(int number);
    CSoundChannel* GetOrCreate(int number, bool streaming);
    bool Release(int number);
    void ForEach(const std::function<void(int, CSoundChannel&)>& visit);
    void Clear() { m_channels.Value().clear(); }

private:
    CChannelList* m_list;
    thread::CCriticalObject<std::unordered_map<int, CSoundChannel*>> m_channels;
};

class CMultiChannelSet {
public:
    CMultiChannelSet(CChannelList* list, int minimumInterval, bool allowOverlap);
    ~CMultiChannelSet();

    CSoundChannel* SelectByName(const std::string& name);
    CSoundChannel* SelectByData(const void* bytes);
    // Destroys every channel that does not play, except `spared`.
    void Purge(const CSoundChannel* spared);
    void DestroyAll();
    bool IsPlaying();
    void ForEach(const std::function<void(CSoundChannel&)>& visit);
    std::size_t ChannelCount() const { return m_byName.size() + m_byData.size(); }

    int minimumInterval;
    bool allowOverlap;

private:
    template <class Map, class Key>
    CSoundChannel* Select(Map& map, const Key& key);

    CChannelList* m_list;
    std::multimap<std::string, CSoundChannel*> m_byName;
    std::multimap<const void*, CSoundChannel*> m_byData;
};

class CMultiChannelSetMap {
public:
    explicit CMultiChannelSetMap(CChannelList* list) : m_list(list) {}
    ~CMultiChannelSetMap();

    int FindFreeNumber(int first, int last);
    // Under the registry's section; made with interval 0 and overlap allowed.
    CMultiChannelSet* GetOrCreate(int number);
    CMultiChannelSet* Find(int number);
    bool IsPlaying(int number);
    thread::CCriticalSection& Section() const { return m_sets.Section(); }
    void ForEach(const std::function<void(int, CMultiChannelSet&)>& visit);
    void DestroyAll();

private:
    CChannelList* m_list;
    thread::CCriticalObject<std::unordered_map<int, std::unique_ptr<CMultiChannelSet>>> m_sets;
};

class CChannelManager {
public:
    explicit CChannelManager(CVolumeChanger* changer);
    ~CChannelManager();
    CChannelManager(const CChannelManager&) = delete;
    CChannelManager& operator=(const CChannelManager&) = delete;

    // Opens the sound sources named by the main system's settings, then takes
    // the factory and the clock; once only.
    bool Init(const SoundBufferFactoryPtr& factory, ITimer* clock);
    bool Init(const SoundBufferFactoryPtr& factory, ITimer* clock, const std::string& programBaseName,
              bool developmentMode);

    // Sound sources.
    bool OpenSoundSources();
    // The same with the program's base name and the development mode given,
    // for callers that know them (and tests).
    bool OpenSoundSources(const std::string& programBaseName, bool developmentMode);
    common::CInterfacePtr<IMemory> FindSound(const std::string& name);
    bool SoundExists(const std::string& name);
    int GetSoundGroup(const std::string& name);
    int GetSoundLoopStart(const std::string& name);
    int GetSoundLoopEnd(const std::string& name);
    int GetSoundLength(const std::string& name);

    // Numbered channels.
    bool Exists(int number);
    bool LoadSound(int number, const std::string& name, const std::string& effect, bool streaming);
    bool LoadFromMemory(int number, const std::uint8_t* bytes, std::size_t size, int group);
    bool SetPlayCount(int number, int count);
    int GetPlayCount(int number);
    bool Play(int number);
    bool Stop(int number);
    bool IsPlaying(int number);
    bool Pause(int number);
    bool Resume(int number);
    bool IsPaused(int number);
    bool Fade(int number, int durationMs, float volume, bool stopAtEnd, int type);
    bool StopFade(int number);
    bool IsFading(int number);
    bool SetPosition(int number, int milliseconds);
    int GetPosition(int number);
    int GetLength(int number);
    int GetGroup(int number);

    // Multi-channel sets.
    bool PlayByName(int set, const std::string& name, const std::string& effect);
    bool PlayFromMemory(int set, const std::uint8_t* bytes, std::size_t size, int startMs);
    bool ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap);
    bool ReleaseMultiChannelSet(int set);

    CChannelList& Channels() { return m_list; }
    CChannelMap& ChannelRegistry() { return m_channels; }
    CMultiChannelSetMap& SetRegistry() { return m_sets; }

private:
    bool Attach(const SoundBufferFactoryPtr& factory, ITimer* clock);
    bool LoadByName(CSoundChannel* channel, const std::string& name, const std::string& effect);
    void ApplyVolume(CSoundChannel& channel);
    const SSoundInfo* FindSoundInfo(const std::string& name) const;
    const SSoundInfo* LookUpInfo(const std::string& name) const;
    bool OpenArchives(const std::string& programBaseName);
    bool LoadTimeMaps();
    void CloseSoundSources();

    common::CInterfacePtr<IQPAFile> m_archive;
    std::unordered_map<std::string, SSoundInfo> m_soundInfo;
    CSoundFolderTable m_lastFolder;
    CSoundFolderTable m_firstFolder;
    // Destroyed in the reverse order: the sets, the registry, then the list.
    CChannelList m_list;
    CChannelMap m_channels{&m_list};
    CMultiChannelSetMap m_sets{&m_list};
    CVolumeChanger* m_changer;
    bool m_initialised = false;
};

}  // namespace tamber
