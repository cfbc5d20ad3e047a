// A panel: a rectangle of one colour and alpha, faded toward any edge by
// alpha bands, that other parts are placed on as its children.
#pragma once

#include <cstdint>
#include <memory>

#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CDumpText;

class CGUIPanelModel {
public:
    virtual ~CGUIPanelModel() = default;

    bool Save(fileimage::CFileImageMaker& maker) const;
    // Ten ints taken as stored; false at the first one missing.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    // Missing arrays and elements read as 0: no "色" is a transparent black panel.
    bool LoadEX(const common::CEXTreeReader& tree);

    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    int32_t width = 200;
    int32_t height = 200;
    // Red, green, blue, alpha.
    int32_t colour[4] = {220, 220, 220, 255};
    // Band widths at the top, bottom, left and right.
    int32_t gradation[4] = {0, 0, 0, 0};

private:
    bool changed_ = true;
};

class CGUIPanelView : public CGUIModelView<CGUIPanelModel, EDefinedCreated::kRaised> {
public:
    explicit CGUIPanelView(CGUIComponent& owner);

    std::shared_ptr<CGUIComponent> GetMember() const { return member_; }

    // Mark the change only when a value differs.
    void SetSize(int32_t width, int32_t height);
    void SetColor(int32_t r, int32_t g, int32_t b, int32_t a);
    // The member as a plain part, for the program's sprite operations.
    CGUIPartsView* GetPartsView();

    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;

protected:
    void Grow(int32_t dx, int32_t dy) override { GrowModelSize(dx, dy); }
    void RebuildIfChanged() override;
    void ConfigureMembers() override;

private:
    std::shared_ptr<CGUIComponent> member_;
};

}  // namespace partsengine
