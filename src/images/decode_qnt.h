// QNT pictures, the engine's lossless format: zlib-packed predicted colour and alpha planes.
#pragma once

#include <cstdint>

#include "images/cg_decoder.h"

namespace decodecg {

class CDecodeQNT : public common::SuicideRefCounter<ICGDecoder> {
public:
    // The surface carries the header's origin. An alpha-only file gives an alpha-only surface whose
    // colour bytes are 0; a file with neither plane gives a colour-only surface of zero bytes.
    ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) override;
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;
};

}  // namespace decodecg
