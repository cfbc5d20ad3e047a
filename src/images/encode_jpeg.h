// Writes surfaces as baseline JPEG at quality 80 for screenshots; alpha is dropped.
#pragma once

#include "images/encode_cg.h"

namespace encodecg {

class CEncodeJPEG : public common::SuicideRefCounter<IEncodeCG> {
public:
    // Reads red, green and blue from 4-byte pixels; null when libjpeg reports an error.
    IMemory* Encode(ISurface* surface) override;
};

}  // namespace encodecg
