// A user component: a named container the game's program defines itself,
// with a table of strings for the program. It shows nothing, takes its size
// from its first child and hands its origin mode down to it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CDumpText;

class CGUIUserComponentModel {
public:
    virtual ~CGUIUserComponentModel() = default;

    void SetData(const std::string& key, const std::string& value) { data[key] = value; }
    // Empty when the key is absent.
    std::string GetData(const std::string& key) const;

    bool Save(fileimage::CFileImageMaker& maker) const;
    // The entries are read one by one as long as the data lasts: a count
    // says nothing about how many there are. Entries read before a failure stay.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    // "データ" holds key, value pairs; an odd count fails before any entry.
    bool LoadEX(const common::CEXTreeReader& tree);

    std::string name;
    std::map<std::string, std::string> data;
};

class CGUIUserComponentView : public CGUIModelView<CGUIUserComponentModel, EDefinedCreated::kRaised> {
public:
    explicit CGUIUserComponentView(CGUIComponent& owner);

    // The first child's origin mode follows the owner's; then Created.
    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    // 200 x 200 without a first child, else the child's.
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    int32_t GetState() const override { return 1; }
    // Passed on with the view as sender.
    void OnEvent(IEventSender* sender, IEventArgs* args) override;

private:
    std::shared_ptr<CGUIComponent> GetFirstChild() const;
};

}  // namespace partsengine
