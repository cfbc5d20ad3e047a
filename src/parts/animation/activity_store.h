// A scene's activities by the program's names, each with the file it came
// from, saved inside the parts save data and rebuilt against its file when
// loaded back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "parts/animation/activity_data.h"
#include "parts/core/gui_scene.h"

namespace partsengine {

class CActivityFileSource;

struct CActivityStoreEntry {
    // "" for an activity made empty or from text.
    std::string sourceName;
    CActivityData activity;
};

class CActivityStore : public IActivityStore {
public:
    // Without a source the engine's is used.
    explicit CActivityStore(CActivityFileSource* source = nullptr) : source_(source) {}

    // Each refuses a name already in the store.
    bool CreateEmpty(const std::string& name);
    bool LoadFromText(const std::string& name, const std::string& text, CGUIScene& scene, bool includeAll);
    bool LoadByName(const std::string& name, const std::string& fileName, CGUIScene& scene, bool includeAll);
    // Development mode only; the path stays inside the base or save folder and
    // the file is replaced whole or not at all. The entry's source becomes the path.
    bool WriteText(const std::string& name, const std::string& path, CGUIScene& scene);

    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(fileimage::CFileImageAnalyser& in, CGUIScene& scene) override
    {
        return LoadAndBuild(in, scene);
    }
    // Entries read before a failure stay.
    bool LoadAndBuild(fileimage::CFileImageAnalyser& in, CGUIScene& scene);

    CActivityStoreEntry* Find(const std::string& name);
    bool Erase(const std::string& name) { return entries_.erase(name) != 0; }
    size_t GetCount() const { return entries_.size(); }
    const std::map<std::string, CActivityStoreEntry>& Entries() const { return entries_; }

private:
    CActivityFileSource* Source() const;
    void Insert(const std::string& name, const std::string& sourceName, CActivityData&& activity);
    bool RebuildFromFile(CActivityData& activity, const std::string& sourceName, CGUIScene& scene);

    CActivityFileSource* source_;
    std::map<std::string, CActivityStoreEntry> entries_;
};

}  // namespace partsengine
