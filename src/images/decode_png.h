// PNG pictures through libpng: grey and 8-bit palette files are masks, RGB and RGBA are colour.
#pragma once

#include <cstdint>
#include <string>

#include "images/cg_decoder.h"

namespace decodecg {

class CDecodePNG : public common::SuicideRefCounter<ICGDecoder> {
public:
    // A palette file's indices become the alpha of white pixels; its palette is not used. 16-bit
    // samples keep their high byte; 16-bit RGBA, grey with alpha and palettes below 8 bits fail.
    ICGSurface* Decode(const uint8_t* data, int length, ISurfaceFactory* factory) override;
    // The IHDR fields, read without libpng.
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;

    // libpng's text for the last failure, for the debug output of callers and for tests.
    const std::string& GetErrorText() const { return error_text_; }

    // What the read callback consumes: the bytes not yet handed to libpng.
    struct ReadSource {
        const uint8_t* cursor;
        size_t remaining;
    };

private:
    ReadSource source_{nullptr, 0};
    std::string error_text_;
};

}  // namespace decodecg
