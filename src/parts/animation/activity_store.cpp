/*
 * Keeps a scene's activities by name and moves them between definitions, text files and the parts
 * save data. A record is built apart from the map and inserted only once it is complete, so a
 * failed load adds no entry for it. The source name kept with each entry decides what a restore
 * does: with one, the record is rebuilt against its file; without one, it stands as it was saved.
 */
#include "parts/animation/activity_store.h"

#include "base/file.h"
#include "base/file_image.h"
#include "base/program_folders.h"
#include "base/sjis_literal.h"
#include "parts/animation/activity_engine.h"
#include "parts/animation/activity_file_source.h"
#include "parts/core/gui_component.h"
#include "vmlib/savedata/save_data.h"

namespace partsengine {

namespace {

// Two strings' zero bytes and the four ints of the shortest record.
constexpr size_t kMinEntrySize = 18;
constexpr auto& kTextSourceLabel = "EXText直読み"_sj;
constexpr auto& kLabelledPart = "ルートパーツ"_sj;

std::vector<uint8_t> BytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A developer sees where the activity of a part came from; players see no label.
void SetRootSourceLabel(CGUIScene& scene, const CActivityData& activity, const std::string& label)
{
    if (auto root = scene.FindComponent(activity.GetPartsNumber(kLabelledPart))) {
        root->Model().SetComment(label);
    }
}

}  // namespace

CActivityFileSource* CActivityStore::Source() const
{
    // A source given to the constructor wins. The engine's is looked up on each call, so a store
    // can be made before the extension exists.
    if (source_ != nullptr) {
        return source_;
    }
    CActivityEngineExtension* extension = GetActivityEngineExtension();
    return extension != nullptr ? &extension->Files() : nullptr;
}

CActivityStoreEntry* CActivityStore::Find(const std::string& name)
{
    // Map entries don't move, so the pointer stays good while other entries come and go, until
    // this one is erased or a restore clears the map.
    auto found = entries_.find(name);
    return found != entries_.end() ? &found->second : nullptr;
}

void CActivityStore::Insert(const std::string& name, const std::string& sourceName, CActivityData&& activity)
{
    // This would overwrite an entry of the same name, so each caller checks for a duplicate first.
    CActivityStoreEntry& entry = entries_[name];
    entry.sourceName = sourceName;
    entry.activity = std::move(activity);
}

bool CActivityStore::CreateEmpty(const std::string& name)
{
    if (entries_.count(name) != 0) {
        return false;
    }
    Insert(name, "", CActivityData());
    return true;
}

bool CActivityStore::LoadFromText(const std::string& name, const std::string& text, CGUIScene& scene,
                                  bool includeAll)
{
    // Checked before anything is built, because LoadFromEX registers parts in the scene and a
    // refused name must leave the scene alone.
    if (entries_.count(name) != 0) {
        return false;
    }
    CActivityData activity;
    if (!activity.LoadFromEX(BytesOf(text), scene, includeAll)) {
        return false;
    }
    SetRootSourceLabel(scene, activity, kTextSourceLabel);
    Insert(name, "", std::move(activity));
    return true;
}

bool CActivityStore::LoadByName(const std::string& name, const std::string& fileName, CGUIScene& scene,
                                bool includeAll)
{
    CActivityFileSource* source = Source();
    std::vector<uint8_t> bytes;
    // The file is read last, only when the name is free and there is a source.
    if (entries_.count(name) != 0 || source == nullptr || !source->Load(fileName, bytes)) {
        return false;
    }
    CActivityData activity;
    if (!activity.LoadFromEX(bytes, scene, includeAll)) {
        return false;
    }
    SetRootSourceLabel(scene, activity, fileName);
    Insert(name, fileName, std::move(activity));
    return true;
}

bool CActivityStore::WriteText(const std::string& name, const std::string& path, CGUIScene& scene)
{
    CActivityStoreEntry* entry = Find(name);
    std::string text;
    // The whole text is made before the path is looked at, so a record that can't be written out
    // never touches the file.
    if (entry == nullptr || !entry->activity.WriteText(text, scene)) {
        return false;
    }
    CActivityFileSource* source = Source();
    std::string resolved;
    if (source == nullptr || !source->IsDevelopmentMode() ||
        !filesystem::IsProgramPathSafe(path, savedata::g_SaveFolderPath, resolved) ||
        text.size() > static_cast<size_t>(INT32_MAX) ||
        !filesystem::WriteFileFromMemory(resolved, text.data(), static_cast<int32_t>(text.size()))) {
        return false;
    }
    // The next save stores this path, and a restore then asks the source for it by that name.
    entry->sourceName = path;
    return true;
}

bool CActivityStore::Save(fileimage::CFileImageMaker& maker) const
{
    // LoadAndBuild reads the same sequence back: the count, then for each entry its name, source
    // name and record. A change here must be matched there.
    maker.WriteInt(static_cast<int32_t>(entries_.size()));
    for (const auto& [name, entry] : entries_) {
        maker.WriteString(name);
        maker.WriteString(entry.sourceName);
        entry.activity.Save(maker);
    }
    return true;
}

bool CActivityStore::RebuildFromFile(CActivityData& activity, const std::string& sourceName, CGUIScene& scene)
{
    CActivityFileSource* source = Source();
    std::vector<uint8_t> bytes;
    return source != nullptr && source->Load(sourceName, bytes) && activity.Rebuild(bytes, scene);
}

bool CActivityStore::LoadAndBuild(fileimage::CFileImageAnalyser& in, CGUIScene& scene)
{
    entries_.clear();
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    // A count of zero or less is a valid, empty store, not a failure.
    if (count <= 0) {
        return true;
    }
    // Stops a damaged count before the loop starts: with 100 bytes left, at most 5 entries of 18
    // bytes fit, so a count of 6 is refused. Dividing the bytes left, instead of multiplying the
    // count, can't overflow.
    if (static_cast<size_t>(count) > in.GetRemaining() / kMinEntrySize) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        std::string sourceName;
        CActivityData activity;
        // A repeated name is refused because Insert would replace the activity already restored
        // under it.
        if (!in.ReadString(name) || !in.ReadString(sourceName) || entries_.count(name) != 0 ||
            !activity.Load(in)) {
            return false;
        }
        // An activity made empty or from text has no file to meet again: its
        // record is all there is.
        if (!sourceName.empty() && !RebuildFromFile(activity, sourceName, scene)) {
            return false;
        }
        Insert(name, sourceName, std::move(activity));
    }
    return true;
}

}  // namespace partsengine
