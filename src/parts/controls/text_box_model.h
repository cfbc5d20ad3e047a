// The persistent properties of a one-line text box: the fields of every text
// box and whether the input method opens, with their save, dump and
// definition forms.
#pragma once

#include <cstdint>
#include <string>

#include "parts/controls/edit_box_model.h"

namespace partsengine {

class CGUITextBoxModel : public CGUIEditBoxModel {
public:
    CGUITextBoxModel();

    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that cannot be read; the fields read before it
    // keep their new values.
    bool ReadFields(fileimage::CFileImageAnalyser& analyser);
    bool Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    // Whether the input method opens when the box takes the focus.
    bool inputState = true;
};

}  // namespace partsengine
