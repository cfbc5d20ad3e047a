// One loaded activity: the names and numbers of the parts it built, its flags
// and end keys, and its extension text, with the building of parts from a
// definition (binary or text) and the definition text written back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ex_reader.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIScene;

// The format the writer writes and the parts data version of its properties.
inline constexpr int32_t kActivityFormatVersion = 6;
inline constexpr int32_t kActivityPartsVersion = 45;

class CActivityData {
public:
    CActivityData() = default;
    ~CActivityData();
    CActivityData(CActivityData&& other) noexcept;
    CActivityData& operator=(CActivityData&& other) noexcept;
    CActivityData(const CActivityData&) = delete;
    CActivityData& operator=(const CActivityData&) = delete;

    // Into an empty record. A failure takes out of the scene every part the
    // load registered (parts of the layers excepted) and frees their numbers;
    // the record is then to be discarded.
    bool LoadFromEX(const std::vector<uint8_t>& bytes, CGUIScene& scene, bool includeAll);
    // Appends the definition text; the output keeps what came before a failure.
    bool WriteText(std::string& out, CGUIScene& scene) const;

    // 0 for a name not in the activity.
    int32_t GetPartsNumber(const std::string& name) const;
    // "" for a number not in the activity.
    std::string GetPartsName(int32_t number) const;
    // False when the name or the number is already in the activity.
    bool AddParts(const std::string& name, int32_t number);
    bool HasNumber(int32_t number) const;
    // In name order.
    bool GetEntry(int32_t index, std::string& name, int32_t& number) const;
    void DetachAllParts();
    // Registers a reader over the text (when it parses) for the program.
    void SetExtension(const std::string& text);
    // Removes the parts (a layer's own excepted) and collects their first
    // tag values; the end keys stay.
    void DestroyParts(CGUIScene& scene, std::vector<int32_t>& tagValues);
    // The part's children, in order, that belong to the activity.
    bool CollectChildNumbers(int32_t number, CGUIScene& scene, std::vector<int32_t>& out) const;

    // The record inside the parts save data, version 6.
    void Save(fileimage::CFileImageMaker& maker) const;
    // Into an empty record; versions 1 to 6. Counts are checked against the
    // bytes left before anything is reserved.
    bool Load(fileimage::CFileImageAnalyser& in);
    // A restored record meets its definition again: parts that left it go,
    // new ones are built and linked; the parts the save restored keep theirs.
    bool Rebuild(const std::vector<uint8_t>& bytes, CGUIScene& scene);

    // Ordered by name so that every walk over the parts is stable.
    std::map<std::string, int32_t>& PartNames() { return partNames_; }
    const std::map<std::string, int32_t>& PartNames() const { return partNames_; }
    std::set<std::string>& ClosedNames() { return closedNames_; }
    const std::set<std::string>& ClosedNames() const { return closedNames_; }
    std::set<std::string>& LockedNames() { return lockedNames_; }
    const std::set<std::string>& LockedNames() const { return lockedNames_; }
    std::set<std::string>& RemovedNames() { return removedNames_; }
    const std::set<std::string>& RemovedNames() const { return removedNames_; }
    std::set<int32_t>& EndKeys() { return endKeys_; }
    const std::set<int32_t>& EndKeys() const { return endKeys_; }
    int32_t GetExtensionReaderId() const { return extensionReaderId_; }
    const std::string& GetExtensionText() const { return extensionText_; }
    const std::string& GetBackgroundImage() const { return backgroundImage_; }
    void SetBackgroundImage(const std::string& name) { backgroundImage_ = name; }

private:
    struct SBuild;

    void ReleaseExtensionReader();
    void ReadHeader(const common::CInterfacePtr<IEXReader>& reader);
    bool RegisterParts(const common::CEXTreeReader& node, CGUIScene& scene, int32_t number,
                       const std::string& name, SBuild& build);

    std::map<std::string, int32_t> partNames_;
    std::set<std::string> closedNames_;
    std::set<std::string> lockedNames_;
    std::set<std::string> removedNames_;
    std::set<int32_t> endKeys_;
    int32_t extensionReaderId_ = -1;
    std::string extensionText_;
    std::string backgroundImage_;
};

}  // namespace partsengine
