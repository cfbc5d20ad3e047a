// BMP pictures: 8-bit masks, 24-bit colour and 32-bit colour, rows stored bottom-up.
#pragma once

#include <cstdint>

#include "images/cg_decoder.h"

namespace decodecg {

class CDecodeBMP : public common::SuicideRefCounter<ICGDecoder> {
public:
    // An 8-bit file is a mask: each byte is the alpha of a white pixel and the palette is skipped.
    // The fourth byte of a 32-bit pixel is not alpha; every alpha comes out 255.
    ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) override;
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;

private:
    bool ParseHeader(const uint8_t* data, int length);

    int bits_per_pixel_ = 0;
    int width_ = 0;
    int height_ = 0;
    const uint8_t* pixels_ = nullptr;
    int64_t available_ = 0;
};

}  // namespace decodecg
