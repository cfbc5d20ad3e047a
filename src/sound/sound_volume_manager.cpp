/*
 * Works out how loud each channel plays, from the player's group settings and the game's
 * definitions. CSoundVolumeManager keeps volumes of 0 to 100 with mutes, saves them, and tells its
 * listeners of changes. CVolumeChanger is such a listener: it keeps the values as factors in
 * CGroupVolume and sets the listed channels again. CGroupTree supplies parent groups, default
 * volumes and internal volumes, with fallbacks while the definitions are not there. Loading and
 * resetting tell no listener, so they do not reach the channels by themselves.
 */
#include "sound/sound_volume_manager.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "sound/channel_manager.h"
#include "sound/sound_channel.h"
#include "vmlib/savedata/save_data.h"

namespace tamber {

namespace {

constexpr auto& kGroupTable = "Ｅ＿サウンドグループ設定"_sj;
constexpr auto& kDefaultVolumeColumn = "デフォルトボリューム"_sj;
constexpr auto& kVoiceGroupColumn = "対応音声グループ番号"_sj;
constexpr auto& kInternalBgm = "Ｅ＿サウンド＿内部ボリューム＿ＢＧＭ"_sj;
constexpr auto& kInternalEffect = "Ｅ＿サウンド＿内部ボリューム＿効果音"_sj;
constexpr auto& kInternalVoice = "Ｅ＿サウンド＿内部ボリューム＿音声"_sj;
constexpr auto& kInternalMovie = "Ｅ＿サウンド＿内部ボリューム＿ムービー"_sj;
constexpr auto& kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;
constexpr auto& kParseFailed = "セーブファイル【 %s 】\nの解析に失敗しました"_sj;
constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;
// Groups up to this one hang directly below group 0.
constexpr int kLastTopGroup = 5;
constexpr int kVoiceParentGroup = 5;
constexpr int kOtherParentGroup = 3;

int ClampVolume(int volume)
{
    return volume >= 100 ? 100 : (volume <= 0 ? 0 : volume);
}

}  // namespace

// Null both without a list and when the list does not offer the tree interface; callers pick their
// fallbacks from this.
IEXTreeReader* CGroupTree::Tree() const
{
    return m_list ? dynamic_cast<IEXTreeReader*>(m_list.Get()) : nullptr;
}

IEXTableReader* CGroupTree::Table() const
{
    IEXTreeReader* tree = Tree();
    return tree != nullptr ? tree->GetTable(kGroupTable) : nullptr;
}

// Counts from 0 up to the first number without a row or a default volume: with groups 0, 1, 2 and
// 4 defined, the result is 3.
int CGroupTree::GetGroupCount()
{
    IEXTableReader* table = Table();
    if (table == nullptr) {
        return 0;
    }
    const int column = table->GetColumnIndex(kDefaultVolumeColumn);
    int n = 0;
    // The table has finitely many rows, so the count ends.
    for (;; ++n) {
        const int row = table->FindRowByInt(n);
        if (row < 0 || column < 0 || !table->Exists(row, column)) {
            return n;
        }
    }
}

// Groups up to 5 lie under 0, higher ones under 5 if they name a voice group, otherwise under 3.
// Group 12 with a voice group thus leads to 5, then to 0.
int CGroupTree::GetParentGroup(int group)
{
    if (group <= kLastTopGroup) {
        return 0;
    }
    int value = -1;
    if (Tree() != nullptr) {
        IEXTableReader* table = Table();
        if (table == nullptr) {
            value = 0;
        } else {
            const int row = table->FindRowByInt(group);
            const int column = table->GetColumnIndex(kVoiceGroupColumn);
            if (row >= 0 && column >= 0 && table->Exists(row, column)) {
                value = table->GetInt(row, column, -1);
            }
        }
    }
    return value >= 0 ? kVoiceParentGroup : kOtherParentGroup;
}

float CGroupTree::GetInternalVolume(int group)
{
    if (group == 0) {
        return 1.0f;
    }
    const char* name = group == 1 ? kInternalBgm : (group == 2 ? kInternalEffect : kInternalVoice);
    const float fallback = group == 1 || group == 2 ? 0.5f : 1.0f;
    IEXTreeReader* tree = Tree();
    if (tree == nullptr || !tree->Exists(name)) {
        return fallback;
    }
    return tree->GetFloat(name, fallback);
}

float CGroupTree::GetDefaultVolume(int group)
{
    if (Tree() == nullptr) {
        return 0.8f;
    }
    IEXTableReader* table = Table();
    if (table == nullptr) {
        return 0.0f;
    }
    const int row = table->FindRowByInt(group);
    const int column = table->GetColumnIndex(kDefaultVolumeColumn);
    if (row < 0 || column < 0) {
        return 0.8f;
    }
    return table->GetFloat(row, column, 0.8f);
}

float CGroupTree::GetMovieVolume()
{
    IEXTreeReader* tree = Tree();
    if (tree == nullptr || !tree->Exists(kInternalMovie)) {
        return 0.5f;
    }
    return tree->GetFloat(kInternalMovie, 0.5f);
}

// The count decides how many groups Serialise writes; the setters accept all 64 whatever it is.
void CSoundVolumeManager::SetGroupCount(int count)
{
    if (count >= 0 && count <= kVolumeGroupCount) {
        m_groupCount = count;
    }
}

void CSoundVolumeManager::SetGroupName(int group, const std::string& text)
{
    if (InRange(group)) {
        m_groups[group].name = text;
    }
}

void CSoundVolumeManager::SetGroupVolume(int group, int volume)
{
    if (!InRange(group)) {
        return;
    }
    const int clamped = ClampVolume(volume);
    // Stored before the listeners run, so one that asks back gets the new value, already clamped:
    // 130 arrives as 100.
    m_groups[group].volume = clamped;
    for (IChangeVolumeCallback* listener : m_listeners) {
        listener->OnVolume(group, clamped);
    }
}

void CSoundVolumeManager::SetGroupMute(int group, bool mute)
{
    if (!InRange(group)) {
        return;
    }
    m_groups[group].mute = mute;
    for (IChangeVolumeCallback* listener : m_listeners) {
        listener->OnMute(group, mute);
    }
}

std::optional<std::string> CSoundVolumeManager::GetGroupName(int group)
{
    if (!InRange(group)) {
        return std::nullopt;
    }
    return m_groups[group].name;
}

int CSoundVolumeManager::GetGroupVolume(int group)
{
    return InRange(group) ? m_groups[group].volume : 0;
}

int CSoundVolumeManager::GetGroupDefaultVolume(int group)
{
    return InRange(group) ? m_groups[group].defaultVolume : 0;
}

bool CSoundVolumeManager::GetGroupMute(int group)
{
    return InRange(group) && m_groups[group].mute;
}

// Holds the bare pointer, so a listener must outlive its place in the list, which ends with
// DropCallbacks. One added twice is told twice.
void CSoundVolumeManager::AddCallback(IChangeVolumeCallback* listener)
{
    if (listener != nullptr) {
        m_listeners.push_back(listener);
    }
}

// Replaces all 64 volumes but leaves the mutes alone. It must come before Load, whose volumes it
// would overwrite.
void CSoundVolumeManager::ResetFromGroupTree()
{
    for (int g = 0; g < kVolumeGroupCount; ++g) {
        const float fraction = m_groupTree != nullptr ? m_groupTree->GetDefaultVolume(g) : 0.8f;
        const float scaled = fraction * 100.0f;
        // Held inside int before the cast: a definition may hold any float.
        const int truncated =
            !(scaled > -1000.0f) ? -1000 : (scaled > 1000.0f ? 1000 : static_cast<int>(scaled));
        // The default keeps the value before clamping: a fraction of 1.5 gives a default of 150
        // but a volume of 100. A NaN fails the first comparison and becomes -1000, so volume 0.
        m_groups[g].defaultVolume = truncated;
        m_groups[g].volume = ClampVolume(truncated);
    }
}

void CSoundVolumeManager::SetLoadedVolume(int group, int volume, bool mute)
{
    if (InRange(group)) {
        m_groups[group].volume = ClampVolume(volume);
        m_groups[group].mute = mute;
    }
}

bool CSoundVolumeManager::Parse(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 2) {
        return false;
    }
    const std::size_t n = bytes[1];
    for (std::size_t i = 0; i < n; ++i) {
        // Records of 3 bytes follow a 2-byte head: volume, mute flag and a byte that is not read.
        // Record 1 starts at 5 and needs bytes 5 to 7. Records beyond the 64 groups are dropped in
        // SetLoadedVolume.
        const std::size_t at = 2 + 3 * i;
        if (at + 2 >= bytes.size()) {
            return false;
        }
        SetLoadedVolume(static_cast<int>(i), bytes[at], bytes[at + 1] != 0);
    }
    return true;
}

// The layout must match Parse; 5 groups make 2 + 3 * 5 = 17 bytes. The casts lose nothing, as the
// count is at most 64 and a volume at most 100.
std::vector<std::uint8_t> CSoundVolumeManager::Serialise() const
{
    std::vector<std::uint8_t> bytes = {0, static_cast<std::uint8_t>(m_groupCount)};
    for (int g = 0; g < m_groupCount; ++g) {
        bytes.push_back(static_cast<std::uint8_t>(m_groups[g].volume));
        bytes.push_back(m_groups[g].mute ? 1 : 0);
        bytes.push_back(0);
    }
    return bytes;
}

bool CSoundVolumeManager::Load()
{
    if (!savedata::SaveFileExists(kVolumeFileName)) {
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (!savedata::ReadSaveFile(kVolumeFileName, bytes) || bytes.empty()) {
        return usernotice::Error(common::Format(kReadFailed, kVolumeFileName));
    }
    if (!Parse(bytes)) {
        return usernotice::Error(common::Format(kParseFailed, kVolumeFileName));
    }
    return true;
}

bool CSoundVolumeManager::Save()
{
    if (!savedata::WriteSaveFile(kVolumeFileName, Serialise())) {
        return usernotice::Error(common::Format(kSaveFailed, kVolumeFileName));
    }
    return true;
}

float CGroupVolume::Factor(int group) const
{
    const auto found = m_entries.find(group);
    if (found == m_entries.end()) {
        return 1.0f;
    }
    return found->second.muted ? 0.0f : found->second.factor;
}

float CGroupVolume::GetVolume(int group, IGroupTree* tree) const
{
    std::vector<int> chain;
    for (int x = group; x != 0;) {
        // A group met twice ends the walk, so a tree with a loop cannot hang it.
        if (std::find(chain.begin(), chain.end(), x) != chain.end()) {
            break;
        }
        chain.push_back(x);
        if (tree == nullptr) {
            break;
        }
        x = tree->GetParentGroup(x);
        if (x == -1) {
            break;
        }
    }
    // Group 0 never enters the chain and is multiplied in once here. With factors 0.8 for group 0,
    // 0.5 for group 5 and 1.0 for group 12 below it, the result is 0.4. One muted ancestor makes
    // it 0.
    float v = Factor(0);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        v = Factor(*it) * v;
    }
    return v;
}

CVolumeChanger::CVolumeChanger(bool playInBackground, bool windowActive, IGroupTree* tree)
    : m_tree(tree), m_playInBackground(playInBackground), m_windowActive(windowActive)
{
}

void CVolumeChanger::OnVolume(int group, int volume)
{
    m_groupVolumes.Entry(group).factor = static_cast<float>(volume) * 0.01f;
    if (m_channels != nullptr) {
        // All channels are set again, because a group's factor also counts for the groups below
        // it.
        ApplyAll();
    }
}

void CVolumeChanger::OnMute(int group, bool mute)
{
    m_groupVolumes.Entry(group).muted = mute;
    ApplyAll();
}

// The setters for the channel list and the two flags only store, so call this afterwards for a
// change to be heard. Volumes told before a list is set are kept as factors.
void CVolumeChanger::ApplyAll()
{
    if (m_channels == nullptr) {
        return;
    }
    m_channels->ForEach([this](CSoundChannel& channel) { ApplyToChannel(channel); });
}

void CVolumeChanger::ApplyToChannel(CSoundChannel& channel)
{
    channel.Fade(ComputeChannelVolume(&channel), 0, false, 0);
}

float CVolumeChanger::GetGroupVolumeFactor(int group) const
{
    if (!m_playInBackground && !m_windowActive) {
        return 0.0f;
    }
    return m_groupVolumes.GetVolume(group, m_tree);
}

float CVolumeChanger::ComputeChannelVolume(const CSoundChannel* channel) const
{
    if (channel == nullptr) {
        return 1.0f;
    }
    const float group = GetGroupVolumeFactor(channel->GetGroup());
    float internal = 1.0f;
    if (m_tree != nullptr) {
        // Only a streaming channel without a name takes the movie volume. A named channel at 1.0
        // in group 1, with a group factor of 0.4 and the internal fallback of 0.5, ends at 0.2.
        internal = !channel->GetName().empty() || !channel->IsStreaming()
                       ? m_tree->GetInternalVolume(channel->GetGroup())
                       : m_tree->GetMovieVolume();
    }
    return channel->GetVolume() * group * internal;
}

}  // namespace tamber
