// Draws the dash-line surfaces that text uses for dashes spanning several characters.
#pragma once

#include "images/text_creater_base.h"

namespace textsurface {

class CDashTextSurfaceCreater : public CTextCreaterBase {
public:
    // A width x height surface with a horizontal bar in the property's colour,
    // thickened and outlined by its weight and edge weight (not limited by the size).
    // Empty without a factory or pixel operations, or when the weight leaves no room.
    common::CInterfacePtr<ISurface> Create(int32_t width, int32_t height,
                                           const CTextSurfaceProperty& property);
};

}  // namespace textsurface
