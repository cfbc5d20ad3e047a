// Source pictures for the encoder: 8-bit Y, Cb and Cr planes, 4:2:0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmovenc {

struct SFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> y;   // width x height
    std::vector<uint8_t> cb;  // (width + 1) / 2 x (height + 1) / 2
    std::vector<uint8_t> cr;

    // Sizes the planes; Y 16 and chroma 128 (black).
    void Allocate(uint32_t w, uint32_t h);
    uint32_t ChromaWidth() const { return (width + 1) / 2; }
    uint32_t ChromaHeight() const { return (height + 1) / 2; }
};

// Studio-range BT.601 from 8-bit RGB rows (3 bytes a pixel, rows packed);
// chroma is the average of each 2x2 square.
void FrameFromRgb(const uint8_t* rgb, uint32_t width, uint32_t height, SFrame& frame);

// A PNG file of any colour type, read through libpng. False, with the
// reason in error, when the file cannot be read.
bool LoadPngFrame(const std::string& hostPath, SFrame& frame, std::string& error);

}  // namespace qmovenc
