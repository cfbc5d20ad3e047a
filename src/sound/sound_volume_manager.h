// Volume groups: the player's table of 64 groups saved in "Volume.sav", the
// group definitions of the game's definition data, and the arithmetic that
// turns a channel's own volume into the volume its buffer gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "data/ex_reader_list.h"

namespace tamber {

class CChannelList;
class CSoundChannel;

inline constexpr int kVolumeGroupCount = 64;
inline constexpr char kVolumeFileName[] = "Volume.sav";

struct SVolumeGroup {
    int volume = 100;
    int defaultVolume = 100;
    bool mute = false;
    std::string name;
};

class IChangeVolumeCallback {
public:
    virtual void OnVolume(int group, int volume) = 0;
    virtual void OnMute(int group, bool mute) = 0;
    virtual ~IChangeVolumeCallback() = default;
};

class IGroupTree {
public:
    virtual int GetGroupCount() = 0;
    virtual int GetParentGroup(int group) = 0;
    virtual float GetInternalVolume(int group) = 0;
    virtual float GetDefaultVolume(int group) = 0;
    virtual float GetMovieVolume() = 0;
    virtual ~IGroupTree() = default;
};

// The group definitions, read through the main definition reader list.
class CGroupTree : public IGroupTree {
public:
    void SetReaderList(common::CInterfacePtr<IEXReaderList> list) { m_list = std::move(list); }
    void ResetReaderList() { m_list.Reset(); }

    int GetGroupCount() override;
    int GetParentGroup(int group) override;
    float GetInternalVolume(int group) override;
    float GetDefaultVolume(int group) override;
    float GetMovieVolume() override;

private:
    IEXTreeReader* Tree() const;
    IEXTableReader* Table() const;

    common::CInterfacePtr<IEXReaderList> m_list;
};

class IVolumeValancer {
public:
    virtual void SetGroupCount(int count) = 0;
    virtual void SetGroupName(int group, const std::string& text) = 0;
    virtual void SetGroupVolume(int group, int volume) = 0;
    virtual void SetGroupMute(int group, bool mute) = 0;
    virtual int GetGroupCount() = 0;
    virtual std::optional<std::string> GetGroupName(int group) = 0;
    virtual int GetGroupVolume(int group) = 0;
    virtual int GetGroupDefaultVolume(int group) = 0;
    virtual bool GetGroupMute(int group) = 0;
    virtual void AddCallback(IChangeVolumeCallback* listener) = 0;
    virtual ~IVolumeValancer() = default;
};

class CSoundVolumeManager : public IVolumeValancer {
public:
    void SetGroupCount(int count) override;
    void SetGroupName(int group, const std::string& text) override;
    void SetGroupVolume(int group, int volume) override;
    void SetGroupMute(int group, bool mute) override;
    int GetGroupCount() override { return m_groupCount; }
    std::optional<std::string> GetGroupName(int group) override;
    int GetGroupVolume(int group) override;
    int GetGroupDefaultVolume(int group) override;
    bool GetGroupMute(int group) override;
    void AddCallback(IChangeVolumeCallback* listener) override;
    void DropCallbacks() { m_listeners.clear(); }

    void SetGroupTree(IGroupTree* tree) { m_groupTree = tree; }
    void ResetFromGroupTree();
    // A missing file, or no save folder, is no failure; a file that cannot be
    // read or parsed shows its notice.
    bool Load();
    bool Save();
    // Applies the records of "Volume.sav" without telling the listeners; false
    // at the first incomplete record (those before it stay applied).
    bool Parse(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> Serialise() const;

private:
    void SetLoadedVolume(int group, int volume, bool mute);
    static bool InRange(int group) { return static_cast<unsigned>(group) < kVolumeGroupCount; }

    SVolumeGroup m_groups[kVolumeGroupCount];
    int m_groupCount = 0;
    std::vector<IChangeVolumeCallback*> m_listeners;
    IGroupTree* m_groupTree = nullptr;
};

// The factors the volume changer was told, per group.
class CGroupVolume {
public:
    struct SEntry {
        bool muted = false;
        float factor = 1.0f;
    };

    SEntry& Entry(int group) { return m_entries[group]; }
    // Group 0's factor times that of the group and each of its ancestors.
    float GetVolume(int group, IGroupTree* tree) const;

private:
    float Factor(int group) const;

    std::unordered_map<int, SEntry> m_entries;
};

class CVolumeChanger : public IChangeVolumeCallback {
public:
    CVolumeChanger(bool playInBackground, bool windowActive, IGroupTree* tree);

    void OnVolume(int group, int volume) override;
    void OnMute(int group, bool mute) override;
    void ApplyAll();
    void ApplyToChannel(CSoundChannel& channel);
    float ComputeChannelVolume(const CSoundChannel* channel) const;
    // The group volume, or 0.0 while both flags are clear.
    float GetGroupVolumeFactor(int group) const;

    void SetChannelList(CChannelList* list) { m_channels = list; }
    void SetPlayInBackground(bool value) { m_playInBackground = value; }
    void SetWindowActive(bool value) { m_windowActive = value; }

private:
    CGroupVolume m_groupVolumes;
    IGroupTree* m_tree;
    CChannelList* m_channels = nullptr;
    bool m_playInBackground;
    bool m_windowActive;
};

}  // namespace tamber
