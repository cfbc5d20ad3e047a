// TGA pictures: uncompressed and run-length true colour of 24 or 32 bits.
#pragma once

#include <cstdint>

#include "images/cg_decoder.h"

namespace decodecg {

class CDecodeTGA : public common::SuicideRefCounter<ICGDecoder> {
public:
    // The first stored row always becomes the bottom row: the descriptor's origin bits are not read,
    // and game data relies on that. Run-length packets may run on into the next row.
    ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) override;
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;

private:
    int image_type_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bits_per_pixel_ = 0;
};

}  // namespace decodecg
