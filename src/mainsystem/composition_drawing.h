// The input method's composition as the engine draws it over the frame: the
// text at the composition point in the composition font, on white, underlined,
// with the segment being converted marked and the input method's cursor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mainsystem/input_string.h"
#include "mainsystem/main_view.h"

namespace platform {
class CFontFace;
}

namespace mainwindow {

class CCompositionDrawing {
public:
    static constexpr uint32_t kBackground = 0xFFFFFFFFu;
    static constexpr uint32_t kInk = 0xFF000000u;
    static constexpr uint32_t kSegment = 0xFF3366CCu;
    static constexpr uint32_t kSegmentInk = 0xFFFFFFFFu;
    // Larger lines are drawn this high: a composition never needs a bigger
    // bitmap than a screen.
    static constexpr int kMaxLineHeight = 512;
    // Points further off than this are drawn this far off.
    static constexpr int kFarPoint = 1 << 24;

    explicit CCompositionDrawing(const CInputString& input);
    ~CCompositionDrawing();
    CCompositionDrawing(const CCompositionDrawing&) = delete;
    CCompositionDrawing& operator=(const CCompositionDrawing&) = delete;

    // The boxes of the composition under way in client pixels, in drawing
    // order: the background, the segment's mark, the text's ink a pixel row
    // at a time, the underline and the cursor. Empty while nothing is composed.
    const std::vector<SOverlayBox>& Boxes();

private:
    struct SLook {
        SComposition composition;
        SCompositionFont font;
        int lineHeight = 0;
        int x = 0;
        int y = 0;

        bool operator==(const SLook&) const = default;
    };
    platform::CFontFace* FaceFor(const SCompositionFont& font, int lineHeight);
    void Build(const SLook& look);

    const CInputString& input_;
    std::unique_ptr<platform::CFontFace> face_;
    std::string faceName_;
    SLook built_;
    std::vector<SOverlayBox> boxes_;
};

}  // namespace mainwindow
