// Writers of PNG, JPEG, QNT and QJF files for the converter and for picture fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/surface.h"

namespace cgconv {

// Colour and alpha as 8-bit RGBA, colour only as 8-bit RGB, alpha only as an 8-bit grey mask: the
// forms the engine's PNG decoder reads back into the same kind of surface.
bool EncodePNG(ISurface& surface, std::vector<uint8_t>& out);

// Any PNG form from rows of samples already in the file's own layout (big-endian 16-bit samples,
// palette indices, grey and alpha pairs): `samples` holds height rows of the row length libpng gives
// the form. A palette picture gets a 256-entry grey palette.
bool EncodePNGSamples(const uint8_t* samples, int width, int height, int colour_type, int bit_depth,
                      bool interlaced, std::vector<uint8_t>& out);

// Baseline JFIF of packed samples, 1 (grey) or 3 (red, green, blue) bytes a pixel, rows top to bottom.
bool EncodeJPEG(const uint8_t* samples, int width, int height, int components, int quality,
                std::vector<uint8_t>& out);

// A QNT file, through the engine's own encoder.
bool EncodeQNT(ISurface& surface, std::vector<uint8_t>& out);

// A QJF file: a JPEG colour stream when the surface has colour and a packed mask when it has alpha,
// each with its scrambled head. The engine itself never writes QJF.
bool EncodeQJF(ISurface& surface, int quality, std::vector<uint8_t>& out);

// An uncompressed bottom-up BMP of 8 (the alpha map, with a grey palette), 24 (colour) or 32 (colour
// and alpha) bits a pixel, as the engine's BMP decoder reads them.
bool EncodeBMP(ISurface& surface, int bits_per_pixel, std::vector<uint8_t>& out);

// A true-colour TGA of 24 or 32 bits a pixel, bottom-up, raw or run-length encoded, with the
// version 2 footer.
bool EncodeTGA(ISurface& surface, int bits_per_pixel, bool run_length, std::vector<uint8_t>& out);

}  // namespace cgconv
