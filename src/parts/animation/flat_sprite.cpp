/*
 * Connects one flat animation to the part system: it picks the flat, keeps the replacement pairs
 * and the speed, and passes drawing, hit tests and seeking to its player. A flat arrives either at
 * once through SetFlatName or from the worker, whose result waits in m_pending until Tick takes it
 * over on the main thread. The player holds a pointer to the sprite's settings, so pairs are
 * changed there first and the main time line is then told which name to look up again.
 * InstallFlatSprites sets the manager that the part system's callbacks share.
 */
#include "parts/animation/flat_sprite.h"

#include <algorithm>
#include <cstring>

#include "base/debug_output.h"
#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "graphics/sprite.h"
#include "images/cg_manager.h"
#include "parts/animation/flat_manager.h"
#include "parts/core/draw_state.h"
#include "parts/core/flat_parts_size.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_sound.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

// LoadEX looks these keys up, and Dump prints the name and pair list titles from the same
// constants, so a change to one of those alters both.
constexpr auto& kNameKey = "フラット名"_sj;
constexpr auto& kStartSeekKey = "開始時シーク量"_sj;
constexpr auto& kAreaKey = "サーフェイスエリア"_sj;
constexpr auto& kStartSeekLine = "開始時シーク量 = %d"_sj;
constexpr auto& kCGPairsKey = "ＣＧ名ペアリスト"_sj;
constexpr auto& kSoundPairsKey = "サウンド名ペアリスト"_sj;
constexpr auto& kPairLine = "*\tペア%d = [\"%s\", \"%s\"]"_sj;
constexpr auto& kSpeedKey = "FPS";
constexpr auto& kSpeedLine = "FPS = %f";

// Set by InstallFlatSprites and not owned here. While it is null, no flat sprite is made and the
// size query leaves its outputs as they were.
CFlatManager* g_manager = nullptr;

// Play uses the sound without a check, so a cue may only be built around a sound that exists;
// MakeEngineCue returns no cue otherwise.
class CEngineSoundCue : public IFlatSoundCue {
public:
    explicit CEngineSoundCue(SoundPtr sound) : m_sound(std::move(sound)) {}
    void Play() override { m_sound->Play(); }

private:
    SoundPtr m_sound;
};

// The flat's own bytes when it has them, else a sound of the sound sources by name.
std::shared_ptr<IFlatSoundCue> MakeEngineCue(const std::string& name,
                                             const common::CInterfacePtr<IMemory>& bytes)
{
    SoundPtr sound = bytes ? MakeSoundFromMemory(bytes) : MakeSoundByName(name);
    if (!sound) {
        return nullptr;
    }
    return std::make_shared<CEngineSoundCue>(std::move(sound));
}

// Pairs in name order, so saves and dumps come out the same every time.
std::vector<std::pair<std::string, const SFlatNamePair*>> Sorted(const SFlatSettings::PairTable& table)
{
    // The pair pointers are borrowed from the table, so the list is used up before the table
    // changes.
    std::vector<std::pair<std::string, const SFlatNamePair*>> pairs;
    pairs.reserve(table.size());
    for (const auto& [name, pair] : table) {
        pairs.emplace_back(name, pair.get());
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

// Writes the count, then the name and replacement of each pair, which is the layout Load reads
// back. The name written is the normalised key, not the spelling the caller first used.
void WritePairs(fileimage::CFileImageMaker& maker, const SFlatSettings::PairTable& table)
{
    maker.WriteInt(static_cast<int32_t>(table.size()));
    for (const auto& [name, pair] : Sorted(table)) {
        maker.WriteString(name);
        maker.WriteString(pair->replacement);
    }
}

void DumpPairs(std::string& out, const std::string& prefix, const char* title,
               const SFlatSettings::PairTable& table)
{
    AddDumpLine(out, prefix, title);
    // The numbers follow the sorted order and start at 0, so adding a pair can renumber those
    // after it.
    int32_t index = 0;
    for (const auto& [name, pair] : Sorted(table)) {
        AddDumpLine(out, prefix,
                    common::Format(kPairLine, index++, EscapeDumpString(name).c_str(),
                                   EscapeDumpString(pair->replacement).c_str()));
    }
}

// Each child of the list is an array of name and replacement; the child's own name serves only to
// find that array. A missing list stores nothing. Pairs are stored in entry order, so a later one
// with the same normalised name takes the place of an earlier one.
template <class Store>
void ReadEXPairs(const common::CEXTreeReader& reader, const char* key, Store store)
{
    const common::CEXTreeReader list(reader.FindEntry(key));
    if (list.Get() == nullptr) {
        return;
    }
    const int32_t count = list.Get()->GetValueEntryCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::string child = list.GetValueEntryName(i);
        const common::CEXArrayReader pair(list.GetArray(child.c_str()));
        store(pair.GetString(0, ""), pair.GetString(1, ""));
    }
}

SpritePtr MakeFlatSprite(CLLParts& owner)
{
    if (g_manager == nullptr) {
        return {};
    }
    return SpritePtr(new CFlatSprite(&owner, *g_manager));
}

bool IsFlatWorkerBusy()
{
    return g_manager != nullptr && g_manager->IsWorkPending();
}

void FlatPartsSize(const std::string& name, int32_t& width, int32_t& height)
{
    if (g_manager != nullptr) {
        g_manager->GetFlatPartsSize(name, width, height);
    }
}

}  // namespace

// The player is given the cue maker and the address of m_settings while it is built, so both must
// stay declared before m_player in the class: members are built in the order they are declared.
// The maker passed on is m_soundMaker, since the parameter may have been moved from by then.
CFlatSprite::CFlatSprite(CLLParts* owner, CFlatManager& manager, FlatSoundCueMaker soundMaker)
    : m_manager(manager),
      m_soundMaker(soundMaker ? std::move(soundMaker) : FlatSoundCueMaker(&MakeEngineCue)),
      m_player(m_soundMaker, &m_settings),
      m_owner(owner)
{
}

CFlatSprite::~CFlatSprite()
{
    // Runs before any member is destroyed, so the player gives up its flat while the settings it
    // points to still exist.
    m_player.Reset();
}

void CFlatSprite::ClearDirty()
{
    // Does more than drop the flag: this is the one place in the class that calls the player's
    // Advance. Tick merely hands over the elapsed time.
    m_player.Advance();
    m_dirty = false;
}

void CFlatSprite::QueueSprites()
{
    m_player.AppendToDrawList();
}

void CFlatSprite::Place(const SPartsDrawState& state)
{
    // Works on a copy, so the caller's state keeps its own display area while the player sees the
    // sprite's surface area. Without an owner the projection is made with no component.
    SPartsDrawState own = state;
    own.displayArea = {m_area.pos.x, m_area.pos.y, m_area.size.cx, m_area.size.cy};
    m_player.UpdateProjection(own, m_owner != nullptr ? m_owner->GetComponent() : nullptr);
}

bool CFlatSprite::HasSprite() const
{
    return m_player.HasSprite();
}

bool CFlatSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    // The projection is redone for the state passed in, so the test answers for that placement and
    // not for the one last drawn.
    Place(state);
    return m_player.HitTest(x, y, pixelTest);
}

int32_t CFlatSprite::Width() const
{
    // This is the parts size stored in the flat, whatever the surface area or the size of a
    // replacement picture; 0 without a flat.
    return m_player.GetData() ? m_player.GetData()->partsWidth : 0;
}

int32_t CFlatSprite::Height() const
{
    return m_player.GetData() ? m_player.GetData()->partsHeight : 0;
}

void CFlatSprite::Show()
{
    m_player.Show();
}

void CFlatSprite::Hide()
{
    m_player.Hide();
}

void CFlatSprite::Tick(int32_t elapsed)
{
    // A finished background load is taken over before the time is passed on, so the elapsed time
    // already goes to the new flat.
    TakeLoadedFlat();
    m_player.Tick(elapsed, m_settings.speed);
}

void CFlatSprite::Restart()
{
    // The player is marked even when there is no main time line; only the time line's own restart
    // depends on one.
    m_player.SetRestart();
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        main->Restart();
    }
}

bool CFlatSprite::SetFlatName(const std::string& name)
{
    if (name == m_name) {
        return true;
    }
    if (name.empty()) {
        m_player.Reset();
        m_name.clear();
        m_dirty = true;
        return true;
    }
    std::shared_ptr<CFlatData> data = m_manager.GetFlatData(name);
    // m_name is set only after the flat is there. After a failure it still names the old flat, so
    // a second call with the wanted name is not cut short by the comparison above and asks the
    // manager again.
    if (!data) {
        common::DebugOutputLine(common::Format(kFlatNotLoaded, name.c_str()));
        return false;
    }
    m_player.SetData(std::move(data));
    m_name = name;
    m_dirty = true;
    return true;
}

bool CFlatSprite::SetFlatNameAsync(const std::string& name)
{
    if (name == m_name) {
        return true;
    }
    if (name.empty()) {
        // The waiting request is dropped as well, or TakeLoadedFlat could put a flat back into the
        // sprite that was just emptied.
        m_pending.Clear();
        return SetFlatName(name);
    }
    // The request is recorded before the job is queued, because the worker may start on it at
    // once. A true result speaks for the queued job and says nothing about whether the flat will
    // load.
    m_pending.Request(name);
    return m_manager.AddLoadJob(this, &CFlatSprite::LoadInBackground);
}

bool CFlatSprite::LoadInBackground()
{
    // Touches only the pending load and the manager. The player, m_name and m_dirty belong to the
    // main thread and must not be used here.
    return m_pending.Load(m_manager);
}

void CFlatSprite::TakeLoadedFlat()
{
    std::string name;
    std::shared_ptr<CFlatData> data;
    if (!m_pending.TakeOver(name, data)) {
        return;
    }
    // Name and flat change together here, so m_name goes on naming the old flat for as long as
    // that one is shown.
    m_player.SetData(std::move(data));
    m_name = std::move(name);
    m_dirty = true;
}

void CFlatSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x < 0 || y < 0 || width < 0 || height < 0) {
        return;
    }
    m_area = common::CRect(x, y, width, height);
    m_dirty = true;
}

void CFlatSprite::SeekFrame(int32_t frame)
{
    m_player.SeekFrame(frame);
}

bool CFlatSprite::SeekToEnd()
{
    CFlatTimeLinePlayer* main = m_player.GetMainTimeLine();
    if (main == nullptr || !m_player.GetData() || !m_player.GetData()->mainTimeLine) {
        return false;
    }
    // endFrame is the last frame itself and not a length: a time line of 30 frames from 0 seeks to
    // 29.
    main->Seek(m_player.GetData()->mainTimeLine->endFrame);
    return true;
}

int32_t CFlatSprite::GetLabelFrame(const std::string& label) const
{
    // 0 can mean that there is no flat or that the label sits on frame 0. SeekLabel asks the flat
    // data itself, so that it can tell a missing flat from the -1 of an unknown label.
    return m_player.GetData() ? m_player.GetData()->FindLabelFrame(label) : 0;
}

void CFlatSprite::SeekLabel(const std::string& label)
{
    if (!m_player.GetData()) {
        return;
    }
    const int32_t frame = m_player.GetData()->FindLabelFrame(label);
    if (frame != -1) {
        SeekFrame(frame);
    }
}

int32_t CFlatSprite::GetCurrentFrame() const
{
    const CFlatTimeLinePlayer* main = m_player.GetMainTimeLine();
    if (main == nullptr) {
        return 0;
    }
    // Adds the player's pending count to the frame of the time line: frame 12 with 3 pending reads
    // as 15. The sum is made in 64 bits and clamped, so extreme values cannot overflow.
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{main->currentFrame} + m_player.GetPendingCount(), INT32_MIN, INT32_MAX));
}

int32_t CFlatSprite::GetEndFrame() const
{
    const auto& data = m_player.GetData();
    // The -1 returned without a flat is also the end frame of a time line that has no layers.
    return data && data->mainTimeLine ? data->mainTimeLine->endFrame : -1;
}

bool CFlatSprite::IsAtEnd() const
{
    const auto& data = m_player.GetData();
    // No flat counts as being at the end, so a wait for the end finishes at once. A flat without a
    // main time line is never at the end.
    if (!data) {
        return true;
    }
    const CFlatTimeLinePlayer* main = m_player.GetMainTimeLine();
    if (main == nullptr || !data->mainTimeLine) {
        return false;
    }
    // The pending count is left out here. With frame 12, 3 pending and end frame 15,
    // GetCurrentFrame already gives 15 while this is still false.
    return main->currentFrame == data->mainTimeLine->endFrame;
}

int32_t CFlatSprite::GetFlatFPS() const
{
    return m_player.GetData() ? m_player.GetData()->fps : 0;
}

int32_t CFlatSprite::GetViewWidth() const
{
    return m_player.GetData() ? m_player.GetData()->viewWidth : 0;
}

int32_t CFlatSprite::GetViewHeight() const
{
    return m_player.GetData() ? m_player.GetData()->viewHeight : 0;
}

std::vector<std::string> CFlatSprite::GetTextureNames() const
{
    std::vector<std::string> names;
    if (m_player.GetData()) {
        m_player.GetData()->GetPictureNames(names);
    }
    return names;
}

int32_t CFlatSprite::GetTextureCount() const
{
    // Builds the whole list just to count it; a caller that needs the names too should fetch them
    // once and take the size from there.
    return static_cast<int32_t>(GetTextureNames().size());
}

std::vector<std::string> CFlatSprite::GetSoundNames() const
{
    std::vector<std::string> names;
    if (m_player.GetData()) {
        m_player.GetData()->GetSoundNames(names);
    }
    return names;
}

int32_t CFlatSprite::GetSoundCount() const
{
    return static_cast<int32_t>(GetSoundNames().size());
}

std::string CFlatSprite::GetInfoText()
{
    return m_player.GetInfoText();
}

void CFlatSprite::SetLayerFlagByName(const std::string& name, bool flag)
{
    // The flag lives in the main time line and nothing is remembered here, so a call made while
    // there is none has no effect later.
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        main->SetLayerFlagByName(name, flag);
    }
}

bool CFlatSprite::GetLayerFlagByName(const std::string& name) const
{
    const CFlatTimeLinePlayer* main = m_player.GetMainTimeLine();
    return main != nullptr && main->GetLayerFlagByName(name);
}

// Only fills the table; telling the main time line is left to AddCGNamePair. A pair whose picture
// did not load is stored all the same, so its replacement name can still be queried and saved.
void CFlatSprite::StoreCGPair(const std::string& name, const std::string& replacement)
{
    auto pair = std::make_unique<SFlatNamePair>();
    pair->replacement = replacement;
    pair->surface = cgmanager::LoadCGSurface(replacement);
    // The assignment frees a pair stored earlier under the same normalised name, so a pointer from
    // FindCGPair must not be kept across it.
    m_settings.cgPairs[NormalizeFlatName(name)] = std::move(pair);
}

void CFlatSprite::StoreSoundPair(const std::string& name, const std::string& replacement)
{
    auto pair = std::make_unique<SFlatNamePair>();
    pair->replacement = replacement;
    // Empty bytes make the default maker look the sound up by the replacement name. The cue may be
    // null, and the pair is kept even then.
    pair->cue = m_soundMaker(replacement, {});
    m_settings.soundPairs[NormalizeFlatName(name)] = std::move(pair);
}

void CFlatSprite::AddCGNamePair(const std::string& name, const std::string& replacement)
{
    // The table must change first: the time line is told only the name and has to find the pair
    // through the settings.
    StoreCGPair(name, replacement);
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        main->ApplyCGNamePair(name);
    }
}

void CFlatSprite::RemoveCGNamePair(const std::string& name)
{
    m_settings.cgPairs.erase(NormalizeFlatName(name));
    // The same call as for adding, but now without a pair to find, which leaves the flat's own
    // picture for that name.
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        main->ApplyCGNamePair(name);
    }
}

void CFlatSprite::ClearCGNamePairs()
{
    m_settings.cgPairs.clear();
    CFlatTimeLinePlayer* main = m_player.GetMainTimeLine();
    if (main == nullptr) {
        return;
    }
    // The table is already empty, so the names come from the flat. Pictures that had no
    // replacement are applied again too.
    for (const std::string& name : GetTextureNames()) {
        main->ApplyCGNamePair(name);
    }
}

std::string CFlatSprite::GetCGNamePairReplacement(const std::string& name) const
{
    const SFlatNamePair* pair = m_settings.FindCGPair(name);
    // Empty both without a pair and for a pair whose replacement is the empty string;
    // HasCGNamePair in the settings tells the two apart.
    return pair != nullptr ? pair->replacement : std::string();
}

void CFlatSprite::AddSoundNamePair(const std::string& name, const std::string& replacement)
{
    StoreSoundPair(name, replacement);
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        main->ApplySoundNamePair(name);
    }
}

void CFlatSprite::RemoveSoundNamePair(const std::string& name)
{
    m_settings.soundPairs.erase(NormalizeFlatName(name));
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        main->ApplySoundNamePair(name);
    }
}

void CFlatSprite::ClearSoundNamePairs()
{
    m_settings.soundPairs.clear();
    ApplyAllSoundNames();
}

void CFlatSprite::ApplyAllSoundNames()
{
    CFlatTimeLinePlayer* main = m_player.GetMainTimeLine();
    if (main == nullptr) {
        return;
    }
    // Goes by the sounds of the loaded flat, so a pair for a name the flat lacks is never passed
    // on.
    for (const std::string& name : GetSoundNames()) {
        main->ApplySoundNamePair(name);
    }
}

std::string CFlatSprite::GetSoundNamePairReplacement(const std::string& name) const
{
    const SFlatNamePair* pair = m_settings.FindSoundPair(name);
    return pair != nullptr ? pair->replacement : std::string();
}

bool CFlatSprite::Save(fileimage::CFileImageMaker& maker) const
{
    // The order is name, area, picture pairs, sound pairs, speed, and Load must read the same. The
    // current frame, the hold, the start seek and the layer flags are not written.
    maker.WriteString(m_name);
    WriteArea(maker, m_area);
    WritePairs(maker, m_settings.cgPairs);
    WritePairs(maker, m_settings.soundPairs);
    uint32_t bits = 0;
    // The speed is stored as its bit pattern in an integer, so it comes back exactly: 1.0 is
    // written as 1065353216.
    std::memcpy(&bits, &m_settings.speed, sizeof bits);
    maker.WriteInt(static_cast<int32_t>(bits));
    return true;
}

// Name and area are read first but applied last, so the pairs are in place when SetFlatName hands
// the player its flat. A failure part way returns false with the old pairs already gone and
// perhaps some of the new ones stored.
bool CFlatSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    if (textureSuspended) {
        Hide();
    } else {
        Show();
    }
    std::string name;
    common::CRect area;
    if (!analyser.ReadString(name) || !ReadArea(analyser, area)) {
        return false;
    }
    m_settings.cgPairs.clear();
    m_settings.soundPairs.clear();
    // The first pass reads the picture pairs and the second the sound pairs, in the order Save
    // wrote them. A count of 0 or less stores nothing for that list.
    for (int list = 0; list < 2; ++list) {
        int32_t count = 0;
        if (!analyser.ReadInt(count)) {
            return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            std::string pairName, replacement;
            if (!analyser.ReadString(pairName) || !analyser.ReadString(replacement)) {
                return false;
            }
            if (list == 0) {
                StoreCGPair(pairName, replacement);
            } else {
                StoreSoundPair(pairName, replacement);
            }
        }
    }
    int32_t bits = 0;
    if (!analyser.ReadInt(bits)) {
        return false;
    }
    std::memcpy(&m_settings.speed, &bits, sizeof bits);
    if (!SetFlatName(name)) {
        return false;
    }
    // An area with a negative value is ignored, and the sprite keeps the one it had.
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    m_player.FastForward();
    m_dirty = true;
    return true;
}

bool CFlatSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, DumpStringLine(kNameKey, m_name));
    AddDumpLine(out, prefix, DumpAreaLine(m_area));
    // The start seek shows up here although Save does not write it; it comes from LoadEX or
    // SetStartSeek.
    AddDumpLine(out, prefix, common::Format(kStartSeekLine, m_startSeek));
    DumpPairs(out, prefix, kCGPairsKey, m_settings.cgPairs);
    DumpPairs(out, prefix, kSoundPairsKey, m_settings.soundPairs);
    AddDumpLine(out, prefix, common::Format(kSpeedLine, static_cast<double>(m_settings.speed)));
    return true;
}

bool CFlatSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    if (textureSuspended) {
        Hide();
    } else {
        Show();
    }
    m_settings.cgPairs.clear();
    m_settings.soundPairs.clear();
    ReadEXPairs(reader, kCGPairsKey, [this](const std::string& name, const std::string& replacement) {
        StoreCGPair(name, replacement);
    });
    ReadEXPairs(reader, kSoundPairsKey, [this](const std::string& name, const std::string& replacement) {
        StoreSoundPair(name, replacement);
    });
    // Definition data without the key plays at the speed a new sprite has.
    m_settings.speed = reader.GetFloat(kSpeedKey, 1.0f);
    // The result is not checked: when the flat does not load, the rest of the definition is still
    // applied to the flat the sprite had, and the method returns true. Load returns false in that
    // case.
    SetFlatName(reader.GetString(kNameKey, ""));
    if (reader.GetArray(kAreaKey) == nullptr) {
        // A definition without an area resets it directly. One that is present goes through
        // SetSurfaceArea, so negative values leave the old area standing.
        m_area = common::CRect();
    } else {
        const common::CRect area = ReadEXArea(reader);
        SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    }
    m_startSeek = reader.GetInt(kStartSeekKey, 0);
    if (CFlatTimeLinePlayer* main = m_player.GetMainTimeLine()) {
        // When the name is the one already set, SetFlatName leaves the player alone, so a time
        // line that had stopped must be released here before it is sent to the start frame.
        main->stopped = false;
        m_player.SeekFrame(m_startSeek);
    }
    m_dirty = true;
    return true;
}

void CFlatSprite::CollectSprites(EngineSpriteList& out) const
{
    m_player.CollectSprites(out);
}

bool CFlatSprite::GetDrawnCorners(float (&corners)[8]) const
{
    // A flat is many pictures: the box around those shown stands for them all.
    EngineSpriteList sprites;
    m_player.CollectSprites(sprites);
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const auto& sprite : sprites) {
        // Pictures not in use are left out, or their corners would widen the box.
        if (!sprite || sprite->use == 0) {
            continue;
        }
        for (const auto& corner : sprite->screenCorners) {
            // The first corner sets all four sides. Starting from the zeros above would pull the
            // box to the origin: a picture from 100 to 200 would give 0 to 200.
            if (!any) {
                left = right = corner.x;
                top = bottom = corner.y;
                any = true;
            }
            left = std::min(left, corner.x);
            right = std::max(right, corner.x);
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
        }
    }
    if (!any) {
        return false;
    }
    // The corners go out as x and y pairs in the order top left, top right, bottom left, bottom
    // right. Pictures spanning 10 to 50 and 30 to 80 across give left 10 and right 80. The box is
    // upright even when the pictures are turned.
    const float box[8] = {left, top, right, top, left, bottom, right, bottom};
    std::copy(box, box + 8, corners);
    return true;
}

// Sprites already made hold a reference to the manager they were built with, so it has to outlive
// them even after null is installed here.
void InstallFlatSprites(CFlatManager* manager)
{
    g_manager = manager;
    SetSpriteKindMaker(kSpriteKindFlat, manager != nullptr ? &MakeFlatSprite : nullptr);
    SetFlatPartsSizeQuery(manager != nullptr ? &FlatPartsSize : nullptr);
    if (manager != nullptr) {
        AddWorkerBusyQuery(&IsFlatWorkerBusy);
    } else {
        RemoveWorkerBusyQuery(&IsFlatWorkerBusy);
    }
}

CFlatManager* GetFlatSpriteManager()
{
    return g_manager;
}

}  // namespace partsengine
