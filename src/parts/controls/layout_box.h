// The layout box (parts type 8): draws nothing, arranges its child parts every frame in a column or a
// row (wrapping when allowed), aligned to one of nine anchors and inset by a padding, and measures what it
// arranged as its own size.
#pragma once

#include <cstdint>
#include <string>

#include "parts/controls/gui_model_view.h"

namespace partsengine {

class CDumpText;

// The first save version that stores the layout type and alignment as bytes.
inline constexpr int32_t kLayoutBoxByteFieldsVersion = 39;

class CGUILayoutBoxModel {
public:
    virtual ~CGUILayoutBoxModel() = default;

    // The stored alignment as the layout type and wrap allow it.
    uint8_t GetAlignment() const;

    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    // `version` is the definition's own; the rate flag is read above 4 only.
    bool LoadEX(const common::CEXTreeReader& tree, int32_t version);

    uint8_t layoutType = 1;
    bool wrapAllowed = false;
    float wrapSize = 200.0f;
    bool wrapSizeIsRate = false;
    uint8_t alignment = 1;
    int32_t padding[4] = {0, 0, 0, 0};  // top, bottom, left, right
    bool changed = true;
};

class CGUILayoutBoxView : public CGUIModelView<CGUILayoutBoxModel> {
public:
    explicit CGUILayoutBoxView(CGUIComponent& owner);

    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override;
    int32_t GetSize(int32_t& width, int32_t& height, int32_t state) const override;
    void SetFocus(bool) override {}
    void CollectSprites(LLPartsList&, bool) override { measureRequest_ = true; }
    bool HitTest(int32_t, int32_t, int32_t) override { return false; }

    bool IsAlignedLeft() const;
    bool IsAlignedRight() const;
    bool IsAlignedTop() const;
    bool IsAlignedBottom() const;
    float GetWrapSizePixels() const;
    void SetWrapSizePixels(float pixels, bool wrapAllowed);

private:
    struct SChild;
    // The wrap limit along the main axis.
    double WrapLimit() const;
    float MainAxisScreenSize() const;
    void Measure(bool messageWindowShown, double& width, double& height) const;
    void ArrangeFree();
    void ArrangeLine(bool vertical, bool messageWindowShown);

    mutable bool measureRequest_ = true;
    mutable int32_t measuredWidth_ = 0;
    mutable int32_t measuredHeight_ = 0;
};

}  // namespace partsengine
