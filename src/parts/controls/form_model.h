// The properties of a form: its size with its bounds, the caption's icon,
// title and colours, folding, closing and whether its edges may be dragged.
#pragma once

#include <cstdint>
#include <string>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

class CGUIFormModel {
public:
    // The caption strip's height, and what a folded form shows of itself.
    static constexpr int32_t kCaptionHeight = 20;
    static constexpr int32_t kFoldedHeight = 24;
    static constexpr int32_t kSmallestWidth = 50;
    static constexpr int32_t kSmallestHeight = 24;
    static constexpr int32_t kLargestSide = 2000;

    virtual ~CGUIFormModel() = default;

    // Clamped to the minimum and maximum; marks the change on a difference.
    void SetSize(int32_t width, int32_t height);
    // The bounds stay within 50 x 24 .. 2000 x 2000 and never cross each
    // other; the size is clamped into them again.
    void SetMinSize(int32_t width, int32_t height);
    void SetMaxSize(int32_t width, int32_t height);
    void SetIcon(const std::string& name);
    void SetTitle(const std::string& text);
    // 1 asks for closing, 0 cancels a close under way; neither is a change
    // of the look.
    void SetCloseStep(int32_t step) { closeStep = step; }
    void SetResizeAllowed(bool allowed) { resizeAllowed = allowed; }
    void SetTitleBarIncrease(int32_t amount);
    void SetCaptionColor(int32_t r, int32_t g, int32_t b);
    void SetClientColor(int32_t r, int32_t g, int32_t b);
    void SetCloseButtonEnabled(bool enabled);
    // Folding keeps the height to come back to; unfolding brings it back.
    void SetFolded(bool folded);

    // What the form shows: only its caption while folded.
    int32_t GetDisplayedHeight() const { return folded ? kFoldedHeight : height; }

    bool Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that runs past the end; the fields read
    // before it keep their new values.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    // Missing keys read as the form's definition defaults: no "サイズ" is
    // 0 x 0, which the first frame raises to the minimum.
    bool LoadEX(const common::CEXTreeReader& tree);

    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed) { changed_ = changed; }

    int32_t closeStep = 0;
    int32_t width = 200;
    int32_t height = 200;
    int32_t storedHeight = 200;
    int32_t minWidth = kSmallestWidth;
    int32_t minHeight = kSmallestHeight;
    int32_t maxWidth = kLargestSide;
    int32_t maxHeight = kLargestSide;
    bool resizeAllowed = false;
    int32_t titleBarIncrease = 0;
    std::string icon;
    std::string title;
    int32_t captionColor[3] = {50, 50, 50};
    int32_t clientColor[3] = {120, 120, 120};
    bool folded = false;
    bool closeButtonEnabled = true;

private:
    bool changed_ = true;
};

// The larger of the lower bound and the smaller of value and upper bound,
// so that bounds that cross each other from saved data give the lower one.
int32_t ClampFormSide(int32_t value, int32_t lower, int32_t upper);

}  // namespace partsengine
