// JPEG pictures through libjpeg: three-component files only, decoded to colour-only surfaces.
#pragma once

#include <cstdint>

#include "images/cg_decoder.h"

namespace decodecg {

class CDecodeJPEG : public common::SuicideRefCounter<ICGDecoder> {
public:
    // Grey files fail, and so does a file that ends before its last scanline.
    ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) override;
    // Always false: the size of a JPEG is read from its markers by the CG manager.
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;
};

// Decodes into a new factory surface (one reference for the caller); shared with the QJF decoder.
ISurface* DecodeJPEGSurface(const uint8_t* data, int length, ISurfaceFactory& factory);

}  // namespace decodecg
