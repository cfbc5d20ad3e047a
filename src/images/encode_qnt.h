// Writes surfaces as QNT version 2: the colour plane when the surface has colour, the alpha plane when
// it has alpha, the origin always (0, 0).
#pragma once

#include "images/encode_cg.h"

namespace encodecg {

class CEncodeQNT : public common::SuicideRefCounter<IEncodeCG> {
public:
    IMemory* Encode(ISurface* surface) override;
};

}  // namespace encodecg
