// QJF pictures: a JPEG colour stream and a zlib-packed alpha mask, each with a scrambled head.
#pragma once

#include <cstdint>

#include "images/cg_decoder.h"

namespace decodecg {

class CDecodeQJF : public common::SuicideRefCounter<ICGDecoder> {
public:
    // Works on copies of the streams, so the caller's bytes are never touched and several decodes may
    // share them. A file with neither stream fails.
    ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) override;
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;
};

}  // namespace decodecg
