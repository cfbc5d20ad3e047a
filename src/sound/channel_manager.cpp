/*
 * Finds sounds by name in folders and an archive, loads them into channels and controls their
 * playback by number or by set. CChannelList owns the channels, while CChannelMap and
 * CMultiChannelSet hold plain pointers into it, so a channel must leave its map whenever the list
 * destroys it. CChannelManager opens the sound sources first and attaches the buffer factory after
 * them; without a factory no channel can be made. A load by name fetches the bytes, then sets the
 * group and loop points, then the volume. The list and both number maps have locks, but a single
 * set relies on the lock of the map holding it.
 */
#include "sound/channel_manager.h"

#include <algorithm>

#include "base/debug_output.h"
#include "base/ex_reader.h"
#include "base/file.h"
#include "base/main_system_services.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "data/ex_reader_factory.h"
#include "data/qpa_factory.h"
#include "platform/host_fs.h"
#include "sound/sound_volume_manager.h"

namespace tamber {

namespace {

constexpr char kSoundArchive[] = "Sound.qpa";
constexpr char kVoiceArchive[] = "Voice.qpa";
constexpr char kTimeMapPrefix[] = "timemap_";
constexpr char kSoundInfoTable[] = "SoundInfo";
constexpr char kSoundFolder[] = "Sound";
constexpr auto& kArchiveFailed = "QPAファイル【 %s 】の読み込みに失敗しました"_sj;

}  // namespace

CChannelList::~CChannelList()
{
    DestroyAll();
}

void CChannelList::SetFactory(const SoundBufferFactoryPtr& factory, ITimer* clock)
{
    m_factory = factory;
    m_clock = clock;
}

// Gives null until SetFactory has supplied a factory. The list keeps ownership, so the returned
// pointer is good only until DestroyChannel or DestroyAll removes the channel.
CSoundChannel* CChannelList::CreateChannel(bool streaming)
{
    thread::CCriticalLock lock(m_channels.Section());
    if (!m_factory) {
        return nullptr;
    }
    auto channel = std::make_unique<CSoundChannel>(m_factory->CreateBuffer(streaming), m_clock, streaming);
    // Taken before the move below, which leaves the unique_ptr empty.
    CSoundChannel* made = channel.get();
    m_channels.Value().push_back(std::move(channel));
    return made;
}

// The channel is looked up by address alone, so null or a pointer the list does not hold returns
// false without being dereferenced. False can also mean that the buffer failed to clear; the
// channel is gone even then.
bool CChannelList::DestroyChannel(CSoundChannel* channel)
{
    thread::CCriticalLock lock(m_channels.Section());
    auto& list = m_channels.Value();
    const auto found =
        std::find_if(list.begin(), list.end(), [channel](const auto& held) { return held.get() == channel; });
    if (found == list.end()) {
        return false;
    }
    channel->StopFade();
    channel->Buffer()->Stop();
    const bool cleared = channel->Buffer()->Clear();
    list.erase(found);
    return cleared;
}

// The lock is held while visit runs, and visit must not remove the channel it is given, because
// the loop still stands on that element.
void CChannelList::ForEach(const std::function<void(CSoundChannel&)>& visit)
{
    thread::CCriticalLock lock(m_channels.Section());
    for (const auto& channel : m_channels.Value()) {
        visit(*channel);
    }
}

void CChannelList::DestroyAll()
{
    {
        thread::CCriticalLock lock(m_channels.Section());
        auto& list = m_channels.Value();
        while (!list.empty()) {
            CSoundChannel* channel = list.front().get();
            channel->StopFade();
            channel->Buffer()->Stop();
            channel->Buffer()->Clear();
            list.pop_front();
        }
    }
    // The factory is released after the buffers it made, and CreateChannel returns null from here
    // on.
    m_factory.Reset();
}

// Searches from first up to but not including last: with 1 and 2 in use, the range 1 to 4 gives 3.
// Zero means that none is free, so first should be above 0. The number is not reserved; it counts
// as used only once GetOrCreate has stored a channel under it.
int CChannelMap::FindFreeNumber(int first, int last)
{
    thread::CCriticalLock lock(m_channels.Section());
    for (int n = first; n < last; ++n) {
        if (m_channels.Value().count(n) == 0) {
            return n;
        }
    }
    return 0;
}

CSoundChannel* CChannelMap::Find(int number)
{
    thread::CCriticalLock lock(m_channels.Section());
    const auto found = m_channels.Value().find(number);
    return found != m_channels.Value().end() ? found->second : nullptr;
}

// The streaming flag matters only when the channel is made; an existing channel is returned as it
// is, whichever kind was asked for.
CSoundChannel* CChannelMap::GetOrCreate(int number, bool streaming)
{
    thread::CCriticalLock lock(m_channels.Section());
    auto& map = m_channels.Value();
    const auto found = map.find(number);
    if (found != map.end()) {
        return found->second;
    }
    CSoundChannel* channel = m_list->CreateChannel(streaming);
    // A null channel is not stored, so Find does not report the number as used and a later call
    // can try again.
    if (channel != nullptr) {
        map[number] = channel;
    }
    return channel;
}

// The entry is erased before the channel is destroyed, so Find cannot hand out a pointer to a
// channel that is being torn down.
bool CChannelMap::Release(int number)
{
    CSoundChannel* channel = nullptr;
    {
        thread::CCriticalLock lock(m_channels.Section());
        auto& map = m_channels.Value();
        const auto found = map.find(number);
        if (found == map.end()) {
            return false;
        }
        channel = found->second;
        map.erase(found);
    }
    return m_list->DestroyChannel(channel);
}

void CChannelMap::ForEach(const std::function<void(int, CSoundChannel&)>& visit)
{
    thread::CCriticalLock lock(m_channels.Section());
    for (const auto& [number, channel] : m_channels.Value()) {
        visit(number, *channel);
    }
}

CMultiChannelSet::CMultiChannelSet(CChannelList* list, int minimumIntervalMs, bool overlap)
    : minimumInterval(minimumIntervalMs), allowOverlap(overlap), m_list(list)
{
}

CMultiChannelSet::~CMultiChannelSet()
{
    DestroyAll();
}

// Picks the channel for one more playing of key. The result is null when the same sound started
// too recently, the stopped existing channel when overlap is not allowed, and otherwise a new
// channel. Each path also purges channels that have finished, which keeps the set from growing
// with each sound played.
template <class Map, class Key>
CSoundChannel* CMultiChannelSet::Select(Map& map, const Key& key)
{
    const auto range = map.equal_range(key);
    if (range.first != range.second && minimumInterval > 0) {
        for (auto it = range.first; it != range.second; ++it) {
            ISoundBuffer* buffer = it->second->Buffer();
            // With an interval of 100, a copy playing at 40 ms refuses the new one and a copy at
            // 100 ms does not. The unsigned casts turn a negative position into a very large one,
            // so it never counts as recent.
            if (buffer->IsPlaying() && static_cast<std::uint32_t>(buffer->GetPosition()) <
                                           static_cast<std::uint32_t>(minimumInterval)) {
                Purge(nullptr);
                return nullptr;
            }
        }
    }
    if (range.first != range.second && !allowOverlap) {
        CSoundChannel* first = range.first->second;
        // The channel is spared because it may have finished playing; purging it would destroy the
        // very channel about to be returned. The pointer is copied out of the range first, since
        // Purge may erase other entries of that range.
        Purge(first);
        first->Buffer()->Stop();
        return first;
    }
    Purge(nullptr);
    CSoundChannel* channel = m_list->CreateChannel(false);
    if (channel != nullptr) {
        map.emplace(key, channel);
    }
    return channel;
}

CSoundChannel* CMultiChannelSet::SelectByName(const std::string& name)
{
    return Select(m_byName, name);
}

// The key is the address and not the contents, so equal bytes at another address count as a
// different sound for the interval and overlap rules.
CSoundChannel* CMultiChannelSet::SelectByData(const void* bytes)
{
    return Select(m_byData, bytes);
}

// Destroys the channels in both maps that are not playing, except spared; null spares none. A
// channel that was selected but not yet started also counts as not playing.
void CMultiChannelSet::Purge(const CSoundChannel* spared)
{
    const auto purge = [&](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            CSoundChannel* channel = it->second;
            if (channel != spared && !channel->Buffer()->IsPlaying()) {
                m_list->DestroyChannel(channel);
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    purge(m_byName);
    purge(m_byData);
}

// The pointers in the maps dangle once the list has destroyed the channels, so both maps are
// emptied straight afterwards. The interval and overlap settings stay, and the set can be used
// again.
void CMultiChannelSet::DestroyAll()
{
    for (const auto& [name, channel] : m_byName) {
        m_list->DestroyChannel(channel);
    }
    for (const auto& [bytes, channel] : m_byData) {
        m_list->DestroyChannel(channel);
    }
    m_byName.clear();
    m_byData.clear();
}

bool CMultiChannelSet::IsPlaying()
{
    bool playing = false;
    ForEach([&](CSoundChannel& channel) { playing = playing || channel.Buffer()->IsPlaying(); });
    return playing;
}

void CMultiChannelSet::ForEach(const std::function<void(CSoundChannel&)>& visit)
{
    for (const auto& [name, channel] : m_byName) {
        visit(*channel);
    }
    for (const auto& [bytes, channel] : m_byData) {
        visit(*channel);
    }
}

CMultiChannelSetMap::~CMultiChannelSetMap()
{
    DestroyAll();
}

// Works like CChannelMap::FindFreeNumber: last is excluded, 0 means none, and a set whose channels
// were destroyed still holds its number.
int CMultiChannelSetMap::FindFreeNumber(int first, int last)
{
    thread::CCriticalLock lock(m_sets.Section());
    for (int n = first; n < last; ++n) {
        if (m_sets.Value().count(n) == 0) {
            return n;
        }
    }
    return 0;
}

CMultiChannelSet* CMultiChannelSetMap::GetOrCreate(int number)
{
    thread::CCriticalLock lock(m_sets.Section());
    // Indexing inserts an empty entry for a new number, which is filled at once. A new set starts
    // with no minimum interval and with overlap allowed.
    auto& held = m_sets.Value()[number];
    if (!held) {
        held = std::make_unique<CMultiChannelSet>(m_list, 0, true);
    }
    return held.get();
}

CMultiChannelSet* CMultiChannelSetMap::Find(int number)
{
    thread::CCriticalLock lock(m_sets.Section());
    const auto found = m_sets.Value().find(number);
    return found != m_sets.Value().end() ? found->second.get() : nullptr;
}

bool CMultiChannelSetMap::IsPlaying(int number)
{
    // Find takes the same lock again, so the section must allow re-entry by its own thread. The
    // lock is held through the set's IsPlaying because the set has none and its maps could change
    // meanwhile.
    thread::CCriticalLock lock(m_sets.Section());
    CMultiChannelSet* set = Find(number);
    return set != nullptr && set->IsPlaying();
}

void CMultiChannelSetMap::ForEach(const std::function<void(int, CMultiChannelSet&)>& visit)
{
    thread::CCriticalLock lock(m_sets.Section());
    for (const auto& [number, set] : m_sets.Value()) {
        visit(number, *set);
    }
}

void CMultiChannelSetMap::DestroyAll()
{
    thread::CCriticalLock lock(m_sets.Section());
    // Erasing a set runs its destructor, which gives its channels back to the CChannelList, so
    // that list must still exist here.
    m_sets.Value().clear();
}

CChannelManager::CChannelManager(CVolumeChanger* changer) : m_changer(changer) {}

CChannelManager::~CChannelManager()
{
    // The order matters: the sets return their channels to the list, the number map drops its
    // pointers, and only then does the list destroy what remains. The changer is then told to
    // forget the list, which is a member of this object and about to die.
    m_sets.DestroyAll();
    m_channels.Clear();
    m_list.DestroyAll();
    if (m_changer != nullptr) {
        m_changer->SetChannelList(nullptr);
    }
    CloseSoundSources();
}

bool CChannelManager::Init(const SoundBufferFactoryPtr& factory, ITimer* clock)
{
    // The steps run from left to right and stop at the first failure, so the factory is attached
    // only after the sources have opened. A second call after success returns false and changes
    // nothing.
    return !m_initialised && OpenSoundSources() && Attach(factory, clock);
}

bool CChannelManager::Init(const SoundBufferFactoryPtr& factory, ITimer* clock,
                           const std::string& programBaseName, bool developmentMode)
{
    return !m_initialised && OpenSoundSources(programBaseName, developmentMode) && Attach(factory, clock);
}

bool CChannelManager::Attach(const SoundBufferFactoryPtr& factory, ITimer* clock)
{
    if (m_list.HasFactory()) {
        return false;
    }
    m_list.SetFactory(factory, clock);
    if (m_changer != nullptr) {
        m_changer->SetChannelList(&m_list);
    }
    m_initialised = true;
    return true;
}

bool CChannelManager::OpenSoundSources()
{
    // The settings interface is required, while a missing debug interface only means that
    // development mode is off. A null code name gives an empty base name, so the archives are then
    // looked for as plain "Sound.qpa" and "Voice.qpa".
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (settings == nullptr) {
        return false;
    }
    const char* codeName = settings->GetCodeName();
    auto* debugMode = static_cast<IDebugMode*>(common::QueryProvidedInterface(IID_IDebugMode));
    return OpenSoundSources(common::RemoveExtension(codeName != nullptr ? codeName : ""),
                            debugMode != nullptr && debugMode->IsDebugMode());
}

bool CChannelManager::OpenSoundSources(const std::string& programBaseName, bool developmentMode)
{
    if (m_archive || !OpenArchives(programBaseName) || !LoadTimeMaps()) {
        return false;
    }
    // The two loose folders are scanned in development mode only.
    if (developmentMode) {
        filesystem::CFilePath first;
        first.SetDebugFirstFolder();
        first.AddSeparator();
        m_firstFolder.Scan(first.path + kSoundFolder, -1);
        filesystem::CFilePath last;
        last.SetDebugLastFolder();
        last.AddSeparator();
        m_lastFolder.Scan(last.path + kSoundFolder, -1);
    }
    return true;
}

bool CChannelManager::OpenArchives(const std::string& programBaseName)
{
    IQPAFactory* factory = qpafactory::GetFactory();
    if (factory == nullptr) {
        return false;
    }
    // A base name of "Hello" looks for "HelloSound.qpa" and "HelloVoice.qpa". A file that does not
    // exist is skipped; one that exists but fails to load ends the start with a notice. Both load
    // under the same archive kind, so one m_archive serves sounds and voices.
    for (const char* suffix : {kSoundArchive, kVoiceArchive}) {
        const std::string name = programBaseName + suffix;
        if (filesystem::GameFileExists(name) && !factory->Load(qpafactory::kArchiveSound, name.c_str())) {
            return usernotice::Error(common::Format(kArchiveFailed, platform::ShownHostPath(name)));
        }
    }
    m_archive = factory->Get(qpafactory::kArchiveSound);
    return true;
}

// Having no archive, or an archive without time map entries, is not an error. When such entries
// exist, at least one must contain the sound table, or the result is false.
bool CChannelManager::LoadTimeMaps()
{
    if (!m_archive) {
        return true;
    }
    const int found = m_archive->FindStartingWith(kTimeMapPrefix);
    std::vector<std::string> names;
    for (int i = 0; i < found; ++i) {
        common::CStringWrapper name;
        m_archive->GetFoundName(&name, i);
        names.push_back(name.GetString());
    }
    if (names.empty()) {
        return true;
    }
    int withTable = 0;
    for (const std::string& name : names) {
        auto bytes = m_archive->Read(name.c_str());
        // An empty or unreadable entry is passed over, whereas one whose bytes give no reader
        // stops the whole load.
        if (!bytes || bytes->GetSize() <= 0) {
            continue;
        }
        auto reader =
            exfile::CreateReaderFromBinary(bytes->GetData(), static_cast<std::size_t>(bytes->GetSize()));
        if (!reader) {
            return false;
        }
        auto* tree = dynamic_cast<IEXTreeReader*>(reader.Get());
        IEXTableReader* table = tree != nullptr ? tree->GetTable(kSoundInfoTable) : nullptr;
        if (table == nullptr) {
            continue;
        }
        ++withTable;
        // The columns are name, group, loop start and loop end, and a missing number reads as 0. A
        // name that occurs again, in this table or a later one, replaces the earlier entry.
        for (int row = 0; row < table->GetRowCount(); ++row) {
            common::CStringWrapper soundName;
            table->GetString(&soundName, row, 0, "");
            SSoundInfo info;
            info.group = table->GetInt(row, 1, 0);
            info.loopStart = table->GetInt(row, 2, 0);
            info.loopEnd = table->GetInt(row, 3, 0);
            // The key is stored in lower case because FindSoundInfo lowers the name it looks for.
            m_soundInfo[common::ToLower(soundName.GetString())] = info;
        }
    }
    return withTable > 0;
}

void CChannelManager::CloseSoundSources()
{
    m_firstFolder.Clear();
    m_lastFolder.Clear();
    m_soundInfo.clear();
    m_archive.Reset();
}

// The first folder overrides the archive, and the last folder only supplies what neither of them
// has. The result is null when no source has the name.
common::CInterfacePtr<IMemory> CChannelManager::FindSound(const std::string& name)
{
    if (auto bytes = m_firstFolder.Read(name)) {
        return bytes;
    }
    if (m_archive) {
        if (auto bytes = m_archive->Read(name.c_str())) {
            return bytes;
        }
    }
    return m_lastFolder.Read(name);
}

bool CChannelManager::SoundExists(const std::string& name)
{
    return (m_archive && m_archive->Exists(name.c_str())) || m_firstFolder.Exists(name) ||
           m_lastFolder.Exists(name);
}

// The pointer leads into m_soundInfo and must not be kept past CloseSoundSources, which empties
// that map.
const SSoundInfo* CChannelManager::FindSoundInfo(const std::string& name) const
{
    const auto found = m_soundInfo.find(common::ToLower(name));
    return found != m_soundInfo.end() ? &found->second : nullptr;
}

// Follows the same order as FindSound but searches on its own, so the first source with an entry
// for the name wins even if the bytes come from another.
const SSoundInfo* CChannelManager::LookUpInfo(const std::string& name) const
{
    if (const SSoundInfo* info = m_firstFolder.FindInfo(name)) {
        return info;
    }
    if (const SSoundInfo* info = FindSoundInfo(name)) {
        return info;
    }
    return m_lastFolder.FindInfo(name);
}

// Minus one means that no source has an entry; the two loop getters below do the same. LoadByName
// relies on this to keep the default group and leave the loop points alone.
int CChannelManager::GetSoundGroup(const std::string& name)
{
    const SSoundInfo* info = LookUpInfo(name);
    return info != nullptr ? info->group : -1;
}

int CChannelManager::GetSoundLoopStart(const std::string& name)
{
    const SSoundInfo* info = LookUpInfo(name);
    return info != nullptr ? info->loopStart : -1;
}

int CChannelManager::GetSoundLoopEnd(const std::string& name)
{
    const SSoundInfo* info = LookUpInfo(name);
    return info != nullptr ? info->loopEnd : -1;
}

int CChannelManager::GetSoundLength(const std::string& name)
{
    auto bytes = FindSound(name);
    if (!bytes || bytes->GetSize() <= 0) {
        return 0;
    }
    CWaveFormat format;
    auto data =
        CreateSoundDataFromMemory(bytes->GetData(), static_cast<std::size_t>(bytes->GetSize()), &format);
    if (!data) {
        return 0;
    }
    const std::uint64_t size = data->GetSize();
    const std::uint64_t average = format.GetAvgBytesPerSec();
    // 88200 bytes at 176400 bytes per second give 88200 * 1000 / 176400 = 500 ms. The product is
    // taken in 64 bits, as 32 would overflow beyond about 4.29 million bytes. An average of 0
    // cannot be divided by, so the length then comes from the format.
    const std::uint64_t length = average != 0 ? size * 1000 / average : BytesToMilliseconds(format, size);
    // Limits the length to the largest int, so the cast cannot turn a very long sound negative.
    return static_cast<int>(std::min<std::uint64_t>(length, 0x7FFFFFFF));
}

void CChannelManager::ApplyVolume(CSoundChannel& channel)
{
    if (m_changer != nullptr) {
        m_changer->ApplyToChannel(channel);
    }
}

bool CChannelManager::Exists(int number)
{
    return m_channels.Find(number) != nullptr;
}

bool CChannelManager::LoadByName(CSoundChannel* channel, const std::string& name, const std::string& effect)
{
    // Null is an ordinary case here: the channel could not be made, or Select refused a sound that
    // started too recently.
    if (channel == nullptr) {
        return false;
    }
    auto bytes = FindSound(name);
    if (!bytes || !channel->LoadNamed(name, bytes.Get(), effect)) {
        return false;
    }
    const int group = GetSoundGroup(name);
    channel->SetGroup(group == -1 ? channel->DefaultGroup() : group);
    const int loopStart = GetSoundLoopStart(name);
    const int loopEnd = GetSoundLoopEnd(name);
    // Both points must be known before a loop is set; 0 is a valid point, so only negative values
    // mean none.
    if (loopStart >= 0 && loopEnd >= 0) {
        channel->Buffer()->SetLoopPoints(loopStart, loopEnd);
    }
    ApplyVolume(*channel);
    return true;
}

bool CChannelManager::LoadSound(int number, const std::string& name, const std::string& effect,
                                bool streaming)
{
    // The channel is made before the name is looked up, so after a failed load the number stays in
    // use and Exists returns true for it.
    return LoadByName(m_channels.GetOrCreate(number, streaming), name, effect);
}

bool CChannelManager::LoadFromMemory(int number, const std::uint8_t* bytes, std::size_t size, int group)
{
    // A new channel is made as a streaming one, but a channel already under this number keeps its
    // kind.
    CSoundChannel* channel = m_channels.GetOrCreate(number, true);
    if (channel == nullptr || !channel->LoadFromMemory(bytes, size, "")) {
        return false;
    }
    channel->SetGroup(group < 0 ? channel->DefaultGroup() : group);
    ApplyVolume(*channel);
    return true;
}

bool CChannelManager::SetPlayCount(int number, int count)
{
    CSoundChannel* channel = m_channels.GetOrCreate(number, true);
    // The comma makes the expression true after the call. Since the channel is created when
    // missing, a play count can be set before the sound is loaded.
    return channel != nullptr && (channel->Buffer()->SetPlayCount(count), true);
}

int CChannelManager::GetPlayCount(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr ? channel->Buffer()->GetPlayCount() : 0;
}

bool CChannelManager::Play(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    if (channel == nullptr) {
        return false;
    }
    // While a fade runs, the level is left to the fade; applying the settled volume here would
    // interfere with it.
    if (!channel->IsFading()) {
        ApplyVolume(*channel);
    }
    return channel->Play();
}

bool CChannelManager::Stop(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->Buffer()->Stop();
}

bool CChannelManager::IsPlaying(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->Buffer()->IsPlaying();
}

bool CChannelManager::Pause(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->Buffer()->Pause();
}

bool CChannelManager::Resume(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->Buffer()->Resume();
}

bool CChannelManager::IsPaused(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->Buffer()->IsPaused();
}

bool CChannelManager::Fade(int number, int durationMs, float volume, bool stopAtEnd, int type)
{
    CSoundChannel* channel = m_channels.Find(number);
    if (channel == nullptr) {
        return false;
    }
    // The wanted volume is stored first, so the changer can work out the output level from it, and
    // the fade then heads for that output level. Without a changer the volume itself is the
    // target.
    channel->SetVolume(volume);
    const float output = m_changer != nullptr ? m_changer->ComputeChannelVolume(channel) : volume;
    return channel->Fade(output, durationMs, stopAtEnd, type);
}

bool CChannelManager::StopFade(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->StopFade();
}

bool CChannelManager::IsFading(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->IsFading();
}

bool CChannelManager::SetPosition(int number, int milliseconds)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr && channel->SetPosition(milliseconds);
}

int CChannelManager::GetPosition(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr ? channel->Buffer()->GetPosition() : 0;
}

int CChannelManager::GetLength(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr ? channel->Buffer()->GetLength() : 0;
}

int CChannelManager::GetGroup(int number)
{
    CSoundChannel* channel = m_channels.Find(number);
    return channel != nullptr ? channel->GetGroup() : 0;
}

bool CChannelManager::PlayByName(int set, const std::string& name, const std::string& effect)
{
    CSoundChannel* channel = nullptr;
    {
        // The lock covers both finding the set and selecting in it, because the set has no lock of
        // its own. It is released before the slower lookup and load.
        thread::CCriticalLock lock(m_sets.Section());
        channel = m_sets.GetOrCreate(set)->SelectByName(name);
    }
    return LoadByName(channel, name, effect) && channel->Play();
}

bool CChannelManager::PlayFromMemory(int set, const std::uint8_t* bytes, std::size_t size, int startMs)
{
    // Rejected before a set is looked up, so a bad call does not create one.
    if (bytes == nullptr || size == 0) {
        return false;
    }
    CSoundChannel* channel = nullptr;
    {
        thread::CCriticalLock lock(m_sets.Section());
        channel = m_sets.GetOrCreate(set)->SelectByData(bytes);
    }
    if (channel == nullptr || !channel->LoadFromMemory(bytes, size, "")) {
        return false;
    }
    // The start position can only be set once the data is loaded, and it must be set before Play.
    // Its result is ignored, so a failed seek does not stop the sound from playing.
    channel->SetPosition(startMs);
    ApplyVolume(*channel);
    return channel->Play();
}

// Creates the set when needed. The new values are read at the next selection, so sounds already
// playing carry on unchanged.
bool CChannelManager::ConfigureMultiChannelSet(int set, int minimumInterval, bool allowOverlap)
{
    thread::CCriticalLock lock(m_sets.Section());
    CMultiChannelSet* made = m_sets.GetOrCreate(set);
    made->minimumInterval = minimumInterval;
    made->allowOverlap = allowOverlap;
    return true;
}

bool CChannelManager::ReleaseMultiChannelSet(int set)
{
    thread::CCriticalLock lock(m_sets.Section());
    CMultiChannelSet* found = m_sets.Find(set);
    if (found == nullptr) {
        return false;
    }
    // Only the channels go; the set stays in the map with its interval and overlap settings, and
    // pointers to it remain valid.
    found->DestroyAll();
    return true;
}

}  // namespace tamber
