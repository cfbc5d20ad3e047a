// The persistent properties of a multi-line text box: the fields of every
// text box, with the scroll positions and visibility of its two scroll bars,
// the line spacing, the inner margins and the pictures named after one base
// name. Unlike the one-line box, the stored size is the drawing size.
#pragma once

#include <cstdint>
#include <string>

#include "parts/controls/edit_box_model.h"

namespace partsengine {

class CGUIMultiTextBoxModel : public CGUIEditBoxModel {
public:
    CGUIMultiTextBoxModel();

    // Also names the scroll bars' and the background's pictures.
    void SetCGName(const std::string& name) override;

    void Save(fileimage::CFileImageMaker& maker) const;
    // Neither load cuts the text: the cut waits for the next different text.
    bool ReadFields(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    int32_t verticalScrollPos = 0;
    int32_t horizontalScrollPos = 0;
    bool verticalBarShown = true;
    bool horizontalBarShown = true;
    std::string horizontalBarCGName;
    std::string verticalBarCGName;
    std::string backgroundCGName;
    int32_t lineSpacing = 0;
    // Top, bottom, left, right.
    int32_t padding[4] = {3, 3, 3, 3};
};

}  // namespace partsengine
